#pragma once

#include "platform/AppLogger.h"
#include "platform/UserDefaults.h"

#include <QString>
#include <QStringList>

// What the files of the store service share: the source their log lines go
// under, the settings that hold the flags of its one-time work, and the side
// files SQLite keeps beside the store.
namespace StoreService {
inline constexpr auto kLogSource = "Halvora/DatabaseService";
inline void logInfo(const QString& m) { AppLogger::shared().info(m, kLogSource); }
inline void logWarning(const QString& m) { AppLogger::shared().warning(m, kLogSource); }
inline void logError(const QString& m) { AppLogger::shared().error(m, kLogSource); }

inline UserDefaults& defaults() { return UserDefaults::standard(); }
inline bool flag(const QString& key) { return defaults().boolOr(key, false); }

inline const QStringList kSideFileSuffixes{QStringLiteral("-wal"), QStringLiteral("-shm")};
}
