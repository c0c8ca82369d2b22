#pragma once

#include "models/Utterance.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A finished cloud transcription as the pipeline stores it.
struct TranscriptionResult {
    QString text;
    QList<Utterance> utterances;
    double duration = 0;
    QStringList detectedSpeakers;
    std::optional<QString> language;
    std::optional<QHash<QString, QString>> speakerMapping;
};
