#pragma once

#include "models/Utterance.h"

#include <QHash>
#include <QList>
#include <QString>

// The built-in example of a finished transcript that a new user can look at
// before the first recording. Lives in memory only; made anew for each showing,
// in the interface language of that moment.
struct ExampleTranscript {
    QHash<QString, QString> speakerNames;
    QList<Utterance> utterances;

    static ExampleTranscript make();
    // The speaker's shown name; a label without one shows as itself.
    QString shownName(const QString& speakerLabel) const;
    // "[0:06]": the start as the transcript shows it.
    static QString timeStamp(double startSeconds);
};
