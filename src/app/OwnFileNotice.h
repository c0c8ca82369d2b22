#pragma once

#include <QString>

#include <optional>

class UserDefaults;

// The program's own files that could not be used at this start (the settings
// file, the log), said once in the main window in plain words: what is wrong
// with which file, what the program does without it, and the way out.
namespace OwnFileNotice {
// Nothing when both are in use.
std::optional<QString> atStart(const UserDefaults& settings, const QString& logProblem, const QString& logPath);
}
