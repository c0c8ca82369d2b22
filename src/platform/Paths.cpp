/*
 * Builds each path afresh on every call, from the environment, the home folder or Qt's standard
 * locations. The XDG roots pass through envDir, the user's own folders through standardOr. Of the
 * functions that return a path, only dataDir and tempDir create their folder, through
 * ensurePrivateDir; the others merely name a place, which may not exist yet.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {
QString envDir(const char* var, const QString& fallbackUnderHome)
{
    const QString v = qEnvironmentVariable(var);
    // Relative XDG values are invalid by the base-directory rules and must be ignored.
    if (!v.isEmpty() && QDir::isAbsolutePath(v))
        return QDir::cleanPath(v);
    // Unset, empty and relative values all end here: XDG_DATA_HOME=data gives .local/share under
    // the home folder.
    return QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
}

QString standardOr(QStandardPaths::StandardLocation loc, const char* fallback)
{
    const QString p = QStandardPaths::writableLocation(loc);
    return p.isEmpty() ? QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback) : p;
}
}

namespace Paths {

QString xdgDataHome() { return envDir("XDG_DATA_HOME", QStringLiteral(".local/share")); }
QString xdgStateHome() { return envDir("XDG_STATE_HOME", QStringLiteral(".local/state")); }
QString xdgConfigHome() { return envDir("XDG_CONFIG_HOME", QStringLiteral(".config")); }

bool isOwnFolder(const QString& path)
{
    struct stat st {};
    // lstat reports on a link itself, where stat would follow it to the target; a missing path
    // fails the call and gives false.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// True does not promise mode 0700: a link to a folder, or another user's folder, is accepted
// unchanged.
bool ensurePrivateDir(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    // Only the folder itself at the program's path is made private: a link
    // there leads to a user's own folder, whose mode is the user's.
    if (!isOwnFolder(path))
        return true;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString dataDir()
{
    const QString p = xdgDataHome() + QStringLiteral("/Halvora");
    ensurePrivateDir(p);
    return p;
}

QString logDir() { return xdgStateHome() + QStringLiteral("/Halvora/logs"); }

QString tempDir()
{
    // Going through dataDir makes the parent private first; mkpath alone would create it with the
    // default mode.
    const QString p = dataDir() + QStringLiteral("/tmp");
    ensurePrivateDir(p);
    return p;
}

QString documentsDir() { return standardOr(QStandardPaths::DocumentsLocation, "Documents"); }
QString downloadsDir() { return standardOr(QStandardPaths::DownloadLocation, "Downloads"); }
QString desktopDir() { return standardOr(QStandardPaths::DesktopLocation, "Desktop"); }
QString homeDir() { return QDir::homePath(); }
QString settingsFile() { return xdgConfigHome() + QStringLiteral("/Halvora/Halvora.conf"); }

QString formerDataDir() { return xdgDataHome() + QStringLiteral("/Merowind"); }
QString formerLogDir() { return xdgStateHome() + QStringLiteral("/Merowind/logs"); }
QString formerSettingsFile() { return xdgConfigHome() + QStringLiteral("/Merowind/Merowind.conf"); }

}
