/*
 * Checks the rules that turn a meeting's data into what its list row shows, and the built-in
 * example transcript. The row rules are plain functions, so most cases are tables of inputs and
 * expected results that need neither a database nor a view model. Texts depend on the shared
 * language setting, so tests that compare translated words set the language first.
 */
#include "localization/LocalizationService.h"
#include "presentation/library/ExampleTranscript.h"
#include "presentation/library/TranscriptionRowRules.h"
#include "services/store/DemoModeService.h"

#include <gtest/gtest.h>

#include <limits>

namespace R = TranscriptionRowRules;
using S = TranscriptionStatus;

TEST(TranscriptionRowRulesTest, DotByStatus)
{
    // Uploading and analyzing share one dot, the only one here with the flag set; the finished and
    // waiting states differ from each other in tone alone.
    const struct {
        S status;
        R::Dot dot;
    } cases[] = {
        {S::uploading, {R::Tone::primary, 0.6, true}},
        {S::analyzing, {R::Tone::primary, 0.6, true}},
        {S::needsSpeakerAssignment, {R::Tone::warning, 0.4, false}},
        {S::complete, {R::Tone::success, 0.4, false}},
        {S::failed, {R::Tone::error, 0.4, false}},
    };
    // The status is printed as a number so that a failing row of the table can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(R::dot(c.status), c.dot) << int(c.status);
}

TEST(TranscriptionRowRulesTest, DetailLineParts)
{
    // The first name is shown and the others are counted: three companies give "Acme +2", a single
    // one gets no suffix.
    EXPECT_EQ(R::companyText({}), QString());
    EXPECT_EQ(R::companyText({QStringLiteral("Acme")}), QStringLiteral("Acme"));
    EXPECT_EQ(R::companyText({QStringLiteral("Acme"), QStringLiteral("Beta"), QStringLiteral("Gamma")}), QStringLiteral("Acme +2"));

    // 3725 seconds are 1 hour, 2 minutes and 5 seconds. Hours appear only when there are some, and
    // zero, negative or undefined lengths give no text instead of "0:00".
    const struct {
        double seconds;
        std::optional<QString> text;
    } durations[] = {
        {3725, QStringLiteral("1:02:05")},
        {59, QStringLiteral("0:59")},
        {0, std::nullopt},
        {-4, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& d : durations)
        EXPECT_EQ(R::durationText(d.seconds), d.text) << d.seconds;

    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    // The second value tells whether the placeholder stands in for a missing title.
    EXPECT_EQ(R::shownTitle(QString()), std::make_pair(QStringLiteral("Unbenannt"), true));
    EXPECT_EQ(R::shownTitle(QStringLiteral("Weekly")), std::make_pair(QStringLiteral("Weekly"), false));
    // Demo mode: the same record always gets the same pseudonym, never an empty title.
    const QUuid id = QUuid::createUuid();
    // In demo mode the pseudonym depends on the id and replaces even an empty title; with demo
    // mode off the real title passes through.
    EXPECT_EQ(R::displayTitle(QString(), id, true), DemoModeService::meetingTitle(id));
    EXPECT_FALSE(R::displayTitle(QString(), id, true).isEmpty());
    EXPECT_EQ(R::displayTitle(QStringLiteral("Geheim"), id, false), QStringLiteral("Geheim"));
    EXPECT_EQ(R::displayCompanyName(QStringLiteral("Acme"), id, true), DemoModeService::companyName(id));
}

TEST(TranscriptionRowRulesTest, SummaryEntryAndSuccessCue)
{
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    // An empty summary counts as none and offers to create one. Being logged out or already
    // analyzing removes the entry, even if a summary exists.
    const struct {
        S status;
        bool loggedIn;
        std::optional<QString> summary;
        std::optional<QString> entry;
    } cases[] = {
        {S::complete, true, QStringLiteral("Text"), QStringLiteral("Analyse neu generieren")},
        {S::complete, true, QString(), QStringLiteral("Zusammenfassung erstellen")},
        {S::failed, true, std::nullopt, QStringLiteral("Zusammenfassung erstellen")},
        {S::failed, false, std::nullopt, std::nullopt},
        {S::analyzing, true, QStringLiteral("Text"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(R::summaryEntry(c.status, c.loggedIn, c.summary), c.entry) << int(c.status) << c.loggedIn;

    // The cue needs a change into "complete": staying complete or leaving it does not count. The
    // last argument says that the row has already had its cue.
    EXPECT_TRUE(R::startsSuccessCue(S::transcribing, S::complete, false));
    EXPECT_FALSE(R::startsSuccessCue(S::transcribing, S::complete, true)); // once per row
    EXPECT_FALSE(R::startsSuccessCue(S::complete, S::complete, false));
    EXPECT_FALSE(R::startsSuccessCue(S::complete, S::analyzing, false));
}

TEST(TranscriptionRowRulesTest, ExampleTranscriptInTheInterfaceLanguage)
{
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    const ExampleTranscript e = ExampleTranscript::make();
    // An ASSERT, because the lines below index up to the fourth utterance.
    ASSERT_EQ(e.utterances.size(), 4);
    EXPECT_EQ(e.utterances[3].text, QStringLiteral("Then let's get started right away and start the first recording."));
    EXPECT_EQ(e.shownName(QStringLiteral("B")), QStringLiteral("Ben"));
    // A speaker without a name is shown by its letter.
    EXPECT_EQ(e.shownName(QStringLiteral("C")), QStringLiteral("C"));
    EXPECT_EQ(ExampleTranscript::timeStamp(e.utterances[0].start), QStringLiteral("[0:00]"));
    EXPECT_EQ(ExampleTranscript::timeStamp(e.utterances[2].start), QStringLiteral("[0:13]"));
    // Made anew each time: new ids.
    EXPECT_NE(ExampleTranscript::make().utterances[0].id, e.utterances[0].id);
    // The texts are chosen when make() runs, so the language has to be switched before the new
    // transcript is built.
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    EXPECT_TRUE(ExampleTranscript::make().utterances[0].text.startsWith(QStringLiteral("Willkommen zum Beispiel-Transkript — ")));
}
