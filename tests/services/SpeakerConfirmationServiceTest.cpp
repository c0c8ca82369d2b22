/*
 * Plants values in the shared UserDefaults and reads them back through SpeakerConfirmationService,
 * for the list of auto-confirmed ids and the auto-summary switch. The first two tests assert the
 * state before any write, so they need defaults that do not yet hold those keys. The last one
 * checks that the ticker announces a new revision and that MeetingSummaryStarter calls its handler
 * from the event loop, not from within start.
 */
#include "platform/UserDefaults.h"
#include "services/MeetingSummaryStarter.h"
#include "services/SpeakerConfirmationService.h"
#include "services/SpeakerConfirmationTicker.h"
#include "services/TextRules.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

TEST(SpeakerConfirmationServiceTest, AutoConfirmedListOnlyGrows)
{
    auto& defaults = UserDefaults::standard();
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();

    EXPECT_TRUE(SpeakerConfirmationService::autoConfirmedIDs().isEmpty());
    SpeakerConfirmationService::markAutoConfirmed(first);
    // Marking the same id again adds nothing and the order is that of first marking, so three
    // calls leave two entries.
    SpeakerConfirmationService::markAutoConfirmed(first);
    SpeakerConfirmationService::markAutoConfirmed(second);
    const QStringList expected{TextRules::uuidString(first), TextRules::uuidString(second)};
    EXPECT_EQ(defaults.stringList(QStringLiteral("speakers.autoConfirmed")), expected);
    // The stored form is 32 hex digits and four hyphens, without the braces that QUuid::toString
    // adds by default.
    EXPECT_EQ(expected.first().size(), 36);
    EXPECT_EQ(expected.first(), expected.first().toUpper());

    // A value that is not a list of texts reads as empty and is replaced.
    defaults.setString(QStringLiteral("speakers.autoConfirmed"), QStringLiteral("kaputt"));
    EXPECT_TRUE(SpeakerConfirmationService::autoConfirmedIDs().isEmpty());
    // One entry of the wrong type voids the whole list: the valid "A" is not salvaged, and the
    // next marking starts from empty.
    defaults.setString(QStringLiteral("speakers.autoConfirmed"), QStringLiteral("[\"A\", 3]"));
    EXPECT_TRUE(SpeakerConfirmationService::autoConfirmedIDs().isEmpty());
    SpeakerConfirmationService::markAutoConfirmed(first);
    EXPECT_EQ(SpeakerConfirmationService::autoConfirmedIDs(), QStringList{TextRules::uuidString(first)});
}

TEST(SpeakerConfirmationServiceTest, AutoSummarySettingDefaultsToOn)
{
    auto& defaults = UserDefaults::standard();
    EXPECT_TRUE(SpeakerConfirmationService::autoSummaryEnabled());
    defaults.setBool(QStringLiteral("analysis.autoSummary"), false);
    EXPECT_FALSE(SpeakerConfirmationService::autoSummaryEnabled());
    defaults.setBool(QStringLiteral("analysis.autoSummary"), true);
    EXPECT_TRUE(SpeakerConfirmationService::autoSummaryEnabled());
    defaults.setString(QStringLiteral("analysis.autoSummary"), QStringLiteral("vielleicht"));
    EXPECT_TRUE(SpeakerConfirmationService::autoSummaryEnabled());
}

TEST(SpeakerConfirmationServiceTest, TickerAndSummaryStart)
{
    SpeakerConfirmationTicker ticker;
    EXPECT_EQ(ticker.revision(), 0);
    int announced = 0;
    QObject::connect(&ticker, &SpeakerConfirmationTicker::revisionChanged, [&announced] { ++announced; });
    ticker.setRevision(ticker.revision() + 1);
    EXPECT_EQ(ticker.revision(), 1);
    EXPECT_EQ(announced, 1);

    // Without an installed summary a start is a no-op; with one, the summary
    // runs from the event loop, after the caller has returned.
    MeetingSummaryStarter::start(QUuid::createUuid(), nullptr);
    QCoreApplication::processEvents();
    QList<QUuid> started;
    MeetingSummaryStarter::setHandler([&started](const QUuid& id, AppState*) { started.append(id); });
    const QUuid id = QUuid::createUuid();
    MeetingSummaryStarter::start(id, nullptr);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !started.isEmpty(); }, 2000));
    EXPECT_EQ(started, QList<QUuid>{id});
    // The handler outlives this test and holds a reference to the local list, so it has to be
    // removed before that list goes out of scope.
    MeetingSummaryStarter::setHandler({});
}
