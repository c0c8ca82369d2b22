/*
 * Checks files by kind and size before they are read, and uses that check to steer Qt's settings
 * away from a file that fails it.
 */
#include "platform/LibrarySideFiles.h"

#include "platform/AppLogger.h"
#include "platform/OutsideFile.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cerrno>

#include <sys/stat.h>

namespace LibrarySideFiles {

QString problem(const QString& path, qint64 maxBytes)
{
    struct stat st {};
    // A missing file is no problem and gives an empty string; other failures of stat are reported.
    // Links are followed, so the target is what gets judged.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? QString() : OutsideFile::describe(OutsideFile::Refusal::unreadable, 0, errno, 0, 0);
    if (!S_ISREG(st.st_mode))
        return OutsideFile::describe(OutsideFile::Refusal::notRegular, st.st_mode, 0, 0, 0);
    // A file of exactly maxBytes still passes.
    if (st.st_size > maxBytes)
        return OutsideFile::describe(OutsideFile::Refusal::tooLarge, st.st_mode, 0, st.st_size, maxBytes);
    return QString();
}

// Has to run before the settings objects it should affect are made, because QSettings::setPath
// does not change existing ones.
void guardQtSettings()
{
    const QString file = Paths::xdgConfigHome() + QStringLiteral("/QtProject.conf");
    QString refused;
    QString why;
    // The first file refused ends the loop, so why and refused belong together in the warning.
    for (const auto& [path, maxBytes] : {std::pair {file, qtSettingsMaxBytes}, std::pair {file + QStringLiteral(".lock"), lockMaxBytes}}) {
        why = problem(path, maxBytes);
        if (!why.isEmpty()) {
            refused = path;
            break;
        }
    }
    if (refused.isEmpty())
        return;
    // A folder of a fresh name, removed at the end of the run; without one,
    // Qt's settings go where nothing can be written.
    Paths::ensurePrivateDir(Paths::tempDir());
    // Static, so the folder outlasts this call and is removed only when the process exits
    // normally.
    static const QTemporaryDir own(Paths::tempDir() + QStringLiteral("/qt-settings-XXXXXX"));
    const QString redirected = own.isValid() ? own.path() : QStringLiteral("/nonexistent");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, redirected);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, redirected);
    AppLogger::shared().warning(QStringLiteral("Qt's own settings not used: %1: %2; this run keeps them in %3").arg(why, refused, redirected),
        "Halvora/LibrarySideFiles");
}
}
