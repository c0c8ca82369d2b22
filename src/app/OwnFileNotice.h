#pragma once

#include <QString>

#include <optional>

class UserDefaults;

// The program's own files that could not be used at this start (the settings
// file or its folder, the log, the sign-in session, the former edition's
// library), said once in the main window in plain words: what is wrong with
// which file, what the program does without it, and the way out.
namespace OwnFileNotice {
// The settings and the log; nothing when both are in use. A log that is no
// regular file is told from one that cannot be opened or made by logProblem.
std::optional<QString> atStart(const UserDefaults& settings, const QString& logProblem, const QString& logPath);
// Everything that holds now: the settings in use, the log, the session file
// as it stands, the former edition's library as this start found it; nothing
// when all is well.
std::optional<QString> ofThisStart();
}
