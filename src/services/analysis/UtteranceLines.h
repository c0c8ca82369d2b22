#pragma once

#include "models/Utterance.h"

#include <QList>
#include <QString>

// The plain transcript the backend reads when a meeting has no formatted text:
// one line per utterance with its start time and the service's speaker label.
namespace UtteranceLines {
// "[m:ss] LABEL: text" lines joined with "\n"; without the speaker
// ("[m:ss] text") the lines are joined with a blank line.
QString build(const QList<Utterance>& utterances, bool withSpeaker = true);
}
