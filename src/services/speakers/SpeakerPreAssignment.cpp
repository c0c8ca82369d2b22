/*
 * Gives detected speakers their first people and later checks whether two of them were mixed up.
 * prefillSpeakerMappings makes one mapping per detected label and fills in the person that
 * SpeakerAssignmentResolver finds among the attendees. crossCheckSpeakerSwap works on such
 * mappings once both of two speakers have a person, and exchanges the two when the verdict is
 * Swap. judgeScores turns two mention scores into that verdict and logs the ratio behind it.
 */
#include "services/speakers/SpeakerPreAssignment.h"

#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContext.h"
#include "platform/AppLogger.h"
#include "services/attendees/AttendeeDefaultResolver.h"
#include "services/speakers/SpeakerAssignmentResolver.h"
#include "core/TextRules.h"

#include <QLocale>

#include <algorithm>

namespace SpeakerPreAssignment {

static constexpr auto kLogSource = "Halvora/SpeakerPreAssignment";

// Larger score divided by the smaller, with the divisor raised to at least 1 so that a zero score
// cannot divide: 6 and 2 give 3.0, 4 and 0 give 4.0, and two zeros give 0.0.
double swapRatio(int agreement, int swapScore)
{
    const int high = std::max(agreement, swapScore);
    if (high == 0)
        return 0.0;
    return double(high) / double(std::max(std::min(agreement, swapScore), 1));
}

QString formatRatio(double ratio)
{
    // The shortest form that reads back as the same double, so 2.5 stays "2.5" while 3.0 comes out
    // as "3" and gets its ".0" back below.
    QString text = QString::number(ratio, 'g', QLocale::FloatingPointShortest);
    const bool plainInteger = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.isDigit() || c == QLatin1Char('-');
    });
    // A text with a point, an exponent or letters such as "inf" fails the digit test and is left
    // as it is.
    if (plainInteger)
        text += QStringLiteral(".0");
    return text;
}

SwapVerdict judgeScores(int agreement, int swapScore,
                        const QString& label0, const QString& name0,
                        const QString& label1, const QString& name1)
{
    const double a = agreement;
    const double b = swapScore;
    const QString ratio = formatRatio(swapRatio(agreement, swapScore));

    QString expectedForLabel0;
    // One side must reach three times the other and at least 1. Scores 3 and 1 decide for name0, 1
    // and 3 for name1, 2 and 1 stay undecided. The lower limit of 1 keeps 0 and 0 undecided, since
    // 0 >= 3 * 0 would hold. A single mention against none is enough to decide.
    if (agreement >= 1 && a >= 3.0 * b) {
        expectedForLabel0 = name0;
    } else if (swapScore >= 1 && b >= 3.0 * a) {
        expectedForLabel0 = name1;
    } else {
        AppLogger::shared().info(QStringLiteral("speaker-crosscheck: unklar (ratio %1) — keine Aenderung").arg(ratio),
                                 kLogSource);
        return SwapVerdict::Undecided;
    }

    // Two people with canonically equal names score alike on both sides and
    // never get here with a swap verdict; comparing names still keeps a swap
    // from "exchanging" two identical names.
    if (TextRules::canonicallyEqual(expectedForLabel0, name0)) {
        AppLogger::shared().info(QStringLiteral("speaker-crosscheck: agree (ratio %1) — Auto-Confirm bleibt").arg(ratio),
                                 kLogSource);
        return SwapVerdict::Agree;
    }
    AppLogger::shared().info(QStringLiteral("speaker-crosscheck: OVERRIDE swap (ratio %1) — %2->%3, %4->%5")
                                 .arg(ratio, label0, name1, label1, name0),
                             kLogSource);
    return SwapVerdict::Swap;
}

QString describeLabelMap(const QHash<QString, QString>& speakerMapping)
{
    QStringList entries;
    entries.reserve(speakerMapping.size());
    for (auto it = speakerMapping.cbegin(); it != speakerMapping.cend(); ++it)
        entries.append(it.key() + QStringLiteral("->") + it.value());
    // QHash iterates in no defined order; sorting makes the log line the same for equal maps.
    std::sort(entries.begin(), entries.end(), TextRules::scalarLess);
    return entries.join(QStringLiteral(", "));
}

void prefillSpeakerMappings(Transcription& transcription, const QStringList& detectedSpeakers,
                            const QHash<QString, QString>& speakerMapping, ModelContext& context)
{
    // The attendees are the candidates, so the defaults from the expected
    // names must be in place first.
    AttendeeDefaultResolver::applyIfNeeded(transcription, context);
    const QList<StoredParticipant*> attendees = transcription.attendees();

    AppLogger::shared().info(
        QStringLiteral("speaker-prefill: AssemblyAI Label->Name = [%1]").arg(describeLabelMap(speakerMapping)), kLogSource);

    QVector<SpeakerAssignmentResolver::Candidate> candidates;
    candidates.reserve(attendees.size());
    // Only the attendees are offered, so a spoken name that belongs to a stored person outside
    // this meeting stays unmatched.
    for (StoredParticipant* p : attendees)
        candidates.append({p->id(), p->name()});
    const QHash<QString, QUuid> resolved = SpeakerAssignmentResolver::resolve(detectedSpeakers, speakerMapping, candidates);

    QList<SpeakerMapping*> mappings;
    mappings.reserve(detectedSpeakers.size());
    int matched = 0;
    for (qsizetype i = 0; i < detectedSpeakers.size(); ++i) {
        const QString& label = detectedSpeakers.at(i);
        // Each label gets a mapping, even when no person was found; it then keeps a null
        // participant. The position in detectedSpeakers becomes the order index, by which
        // crossCheckSpeakerSwap and the confirmation sort later.
        const std::shared_ptr<SpeakerMapping> mapping = SpeakerMapping::create(label, qint64(i), nullptr);
        // The local shared pointer ends with each pass, while the list below keeps only raw
        // pointers, so the mapping is handed to the context first.
        context.insert(mapping);
        const auto it = resolved.constFind(label);
        if (it != resolved.cend()) {
            // The resolver returns ids, so the person is looked up again in the same attendee list
            // the candidates came from.
            const auto person = std::find_if(attendees.cbegin(), attendees.cend(),
                                             [&](StoredParticipant* p) { return p->id() == it.value(); });
            if (person != attendees.cend()) {
                mapping->setParticipant(*person);
                ++matched;
            }
        }
        mappings.append(mapping.get());
    }
    // The list is set in one call after the loop, so the transcription receives matched and open
    // labels together.
    transcription.setSpeakerMappings(mappings);

    AppLogger::shared().info(
        QStringLiteral("speaker-prefill: matched %1/%2").arg(matched).arg(detectedSpeakers.size()), kLogSource);
}

// Returns true only when the two people were exchanged. The change is made on the mapping objects
// in memory; this function does not save it.
bool crossCheckSpeakerSwap(Transcription& transcription)
{
    if (transcription.isWorkshopMode())
        return false;
    QList<SpeakerMapping*> mappings = transcription.speakerMappings();
    std::stable_sort(mappings.begin(), mappings.end(),
                     [](const SpeakerMapping* a, const SpeakerMapping* b) { return a->orderIndex() < b->orderIndex(); });
    // The comparison sets one speaker's mentions against the other's, so it needs exactly two
    // mappings.
    if (mappings.size() != 2)
        return false;
    SpeakerMapping* m0 = mappings.at(0);
    SpeakerMapping* m1 = mappings.at(1);
    StoredParticipant* p0 = m0->participant();
    StoredParticipant* p1 = m1->participant();
    // Both labels need a person, and two different ones: exchanging one person with himself would
    // change nothing.
    if (!p0 || !p1 || p0->id() == p1->id())
        return false;

    const SwapVerdict verdict = checkSwap(m0->speakerLabel(), p0->name(), m1->speakerLabel(), p1->name(),
                                          transcription.utterances());
    if (verdict != SwapVerdict::Swap)
        return false;
    // p0 and p1 were read before the first write, so the second call still sets the original
    // person of the first label.
    m0->setParticipant(p1);
    m1->setParticipant(p0);
    return true;
}
}
