#pragma once

#include "services/audio/AudioImportCheck.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// One recording of the Voice Memos folder.
struct VoiceMemo {
    QUuid id;
    QString url;
    QString name;
    QDateTime date;
    double duration = 0;
    qint64 fileSize = 0;
    // Why its length could not be read, when it could not: the import's own
    // reason, so the list says it instead of showing "0:00".
    std::optional<AudioImportCheck::Problem> problem;
};
