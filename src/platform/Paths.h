#pragma once

#include <QString>

// Every folder the program uses, in one place. Folders that hold private state
// are created 0700 on first use.
namespace Paths {
// $XDG_DATA_HOME/Halvora: the store, the session file, the temporary recordings.
QString dataDir();
// $XDG_STATE_HOME/Halvora/logs
QString logDir();
// The "temporary folder for the current user": $XDG_DATA_HOME/Halvora/tmp, private
// and not wiped at reboot, since files from it can become a meeting's audio.
QString tempDir();
QString documentsDir();
QString downloadsDir();
QString desktopDir();
QString homeDir();
// $XDG_CONFIG_HOME/Halvora/Halvora.conf
QString settingsFile();

// The former product's places, mapped the same way with its name.
QString formerDataDir();
QString formerLogDir();
QString formerSettingsFile();

QString xdgDataHome();
QString xdgStateHome();
QString xdgConfigHome();

// Whether `path` itself is a folder of this user's, not a link to one: only
// there does the program remove what it finds by name.
bool isOwnFolder(const QString& path);
// Creates the folder (and parents) and sets it 0700, unless a link stands at
// the path (its target is left as it is). Returns false on failure.
bool ensurePrivateDir(const QString& path);
}
