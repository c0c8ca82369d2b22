#pragma once

#include "services/speakers/AddressingHeuristic.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <ranges>

class ModelContext;
class Transcription;

// What happens to the service's speaker labels right after a transcription:
// one speaker mapping per detected label, pre-assigned to the meeting's
// attendees, and for two people a check whether they were assigned the wrong
// way round. Called by the transcription job; saves nothing itself.
namespace SpeakerPreAssignment {

// One new mapping per detected label (order index = position in the list),
// each pre-assigned to the attendee the service's label-to-name guess names,
// after the default attendees were applied. The mappings replace the
// transcription's list; new objects are inserted into `context`, not saved.
void prefillSpeakerMappings(Transcription& transcription, const QStringList& detectedSpeakers,
                            const QHash<QString, QString>& speakerMapping, ModelContext& context);

// For exactly two mappings with two different people: exchanges the people
// when who-names-whom in the first utterances says they are the other way
// round. True exactly when it exchanged them. Saves nothing.
bool crossCheckSpeakerSwap(Transcription& transcription);

// The label-to-name map as logged: "label->name" entries in ascending order.
QString describeLabelMap(const QHash<QString, QString>& speakerMapping);

// Only the start of a meeting is read: greetings and introductions are where
// people name each other, and the work stays bounded for long meetings.
inline constexpr int kCrossCheckUtterances = 30;

enum class SwapVerdict { Undecided, Agree, Swap };

// max(A, B) / max(min(A, B), 1), or 0 when both are 0.
double swapRatio(int agreement, int swapScore);
// Shortest text that reads back as the same double, with at least one digit
// after the point: 3.0, 2.5, 0.0.
QString formatRatio(double ratio);

// Decides from the agreement score A (each label's speaker names the other
// person) and the swap score B (each names the person assigned to themselves);
// one side must lead 3 to 1. Logs the verdict.
SwapVerdict judgeScores(int agreement, int swapScore,
                        const QString& label0, const QString& name0,
                        const QString& label1, const QString& name1);

// The scores over the first utterances, then judgeScores. Pure apart from
// the log line.
template <typename Range>
    requires AddressingUtterance<std::ranges::range_value_t<Range>>
SwapVerdict checkSwap(const QString& label0, const QString& name0,
                      const QString& label1, const QString& name1,
                      const Range& utterances)
{
    using U = std::ranges::range_value_t<Range>;
    QVector<U> head;
    for (const auto& u : utterances) {
        if (head.size() >= kCrossCheckUtterances)
            break;
        head.append(u);
    }
    const QStringList tokens0 = AddressingHeuristic::nameTokens(name0);
    const QStringList tokens1 = AddressingHeuristic::nameTokens(name1);
    const int c1 = AddressingHeuristic::countMentions(tokens1, label0, head);
    const int c2 = AddressingHeuristic::countMentions(tokens0, label1, head);
    const int c3 = AddressingHeuristic::countMentions(tokens0, label0, head);
    const int c4 = AddressingHeuristic::countMentions(tokens1, label1, head);
    return judgeScores(c1 + c2, c3 + c4, label0, name0, label1, name1);
}
}
