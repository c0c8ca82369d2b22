/*
 * Builds a short sample conversation in memory and turns its speaker labels and start times into
 * display text.
 */
#include "presentation/library/ExampleTranscript.h"

#include "core/DurationFormatter.h"
#include "localization/LocalizationService.h"

ExampleTranscript ExampleTranscript::make()
{
    ExampleTranscript e;
    // The keys must match the labels given to the utterances below, since shownName finds a name
    // by its label.
    e.speakerNames = {{QStringLiteral("A"), QStringLiteral("Anna")}, {QStringLiteral("B"), QStringLiteral("Ben")}};
    // Each utterance starts where the one before ends, so the times run without a gap from 0 to
    // 27.
    e.utterances = {
        Utterance(QStringLiteral("A"), localized("Willkommen zum Beispiel-Transkript — so sieht ein fertiges Meeting in Halvora aus."), 0, 6),
        Utterance(QStringLiteral("B"), localized("Praktisch! Die Sprecher sind sauber getrennt und jede Aussage hat ihren Zeitstempel."), 6, 13),
        Utterance(QStringLiteral("A"),
            localized("Genau. Sobald du dein erstes echtes Meeting aufnimmst, verschwindet dieses Beispiel automatisch."), 13, 21),
        Utterance(QStringLiteral("B"), localized("Dann lass uns direkt loslegen und die erste Aufnahme starten."), 21, 27),
    };
    return e;
}

// The label doubles as the fallback value: "A" gives "Anna", while "C" comes back as "C".
QString ExampleTranscript::shownName(const QString& speakerLabel) const { return speakerNames.value(speakerLabel, speakerLabel); }

QString ExampleTranscript::timeStamp(double startSeconds)
{
    return QLatin1Char('[') + DurationFormatter::hms(startSeconds) + QLatin1Char(']');
}
