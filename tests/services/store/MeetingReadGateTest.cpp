#include "services/store/MeetingReadGate.h"

#include <gtest/gtest.h>

// Nothing is carried out of a meeting while any of its values cannot be
// read; the refusal names what the user misses first.
TEST(MeetingReadGateTest, AnyUnreadableValueRefusesAndTheNearestIsNamed)
{
    using T = Transcription;
    const QString transcript
        = QStringLiteral("Das Transkript dieses Meetings kann nicht gelesen werden: die Bibliotheksdatei ist beschädigt.");
    const QString summary
        = QStringLiteral("Die Zusammenfassung dieses Meetings kann nicht gelesen werden: die Bibliotheksdatei ist beschädigt.");
    const QString part = QStringLiteral("Ein Teil dieses Meetings kann nicht gelesen werden: die Bibliotheksdatei ist beschädigt.");
    struct Case {
        const char* what;
        QList<T::Attr> unreadable;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"everything read", {}, std::nullopt},
        {"the utterances", {T::UtterancesData}, transcript},
        {"the formatted text", {T::TranscriptText}, transcript},
        {"the raw text", {T::RawTranscriptText}, transcript},
        {"the summary", {T::Summary}, summary},
        {"the review items", {T::ReviewItemsData}, part},
        {"the kept job", {T::CloudJobId}, part},
        {"the compression choice", {T::CompressBeforeUpload}, part},
        {"the key-term suggestions", {T::BoostWordSuggestionsData}, part},
        // Damaged pages take every value behind them in the row along.
        {"the transcript and what follows it", {T::TranscriptText, T::Summary, T::ReviewItemsData, T::CloudJobId}, transcript},
        {"the summary and what follows it", {T::Summary, T::ReviewItemsData, T::CompressBeforeUpload}, summary},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeetingReadGate::refusal(c.unreadable), c.expected) << c.what;
    EXPECT_EQ(MeetingReadGate::refusalNow(nullptr), std::nullopt);
}
