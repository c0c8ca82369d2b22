/*
 * Checks what confirming a meeting's speakers does to the store, the log, the settings and the
 * summary start. Confirming locks the mappings that have a person, counts that person's use, adds
 * mapped people to the attendees, rebuilds the transcript, sets the next status and saves; then
 * the ticker moves, and a summary may be queued for the event loop. The plain tests cover the
 * settings, the ticker, the summary starter and the line formatter alone, while the fixture tests
 * run against a real store. Account, summary handler and store are shared by the process, so the
 * fixture resets them after each test.
 */
#include "app/AppState.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/SqliteDatabase.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "services/analysis/MeetingSummaryStarter.h"
#include "app/AppStateSpeakerConfirmation.h"
#include "services/speakers/SpeakerConfirmationTicker.h"
#include "models/SpeakerContextFormatter.h"
#include "services/speakers/SpeakerPreAssignment.h"
#include "core/TextRules.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>

#include "support/SpeakerFixtures.h"

#include <gtest/gtest.h>

namespace {

QStringList logLines()
{
    return TestEnvironment::readLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Compares the end of a line, so callers can leave out whatever the log puts in front. The whole
// log is searched; tests that must prove a line absent note the line count first and look only at
// what follows.
bool logHas(const QString& line)
{
    for (const QString& l : logLines())
        if (l.endsWith(line))
            return true;
    return false;
}

// Reads through a second, read-only connection, so it sees what was really written and not objects
// changed in memory. A failure gives -1, which no COUNT can return.
qint64 sqlCount(const QString& sql)
{
    SqliteDatabase db;
    if (!db.open(Paths::xdgDataHome() + QStringLiteral("/Halvora/Halvora.store"), SqliteDatabase::Mode::ReadOnly))
        return -1;
    return db.scalarInt(sql).value_or(-1);
}

class ConfirmationStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A true result here means the start failed; the fatal assertion in SetUp then keeps the
        // test body from running without a store.
        ASSERT_FALSE(DatabaseService::start());
        MeetingSummaryStarter::setHandler([this](const QUuid& id, AppState*) { summaries.append(id); });
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it has to go before the fixture is destroyed.
        MeetingSummaryStarter::setHandler({});
        DatabaseService::resetForTesting();
        // The account is the process's; the next case starts signed out.
        if (CloudAuthService::shared().isLoggedIn())
            CloudAuthService::shared().logout();
    }

    ModelContext& context() { return DatabaseService::shared().modelContext(); }

    // The local handle ends with this call; the raw pointer stays usable because the context has
    // taken the object in.
    StoredParticipant* person(const QString& name)
    {
        auto p = StoredParticipant::create(name, std::nullopt, std::nullopt, nullptr);
        context().insert(p);
        return p.get();
    }

    // Gives each meeting its own numbered title, which lets a query pick out one row. The second
    // utterance starts at 65.9 to show that times are cut, not rounded: [1:05], not [1:06].
    Transcription* meeting()
    {
        auto t = DatabaseService::shared().createTranscription(QStringLiteral("Meeting %1").arg(++meetings_),
                                                               QDateTime::currentDateTimeUtc(), nullptr, std::nullopt,
                                                               QStringLiteral("de"), false);
        t->setStatus(TranscriptionStatus::needsSpeakerAssignment);
        t->setUtterances({Utterance("A", "Hallo zusammen", 0, 2), Utterance("B", "Guten Morgen", 65.9, 67)});
        DatabaseService::shared().save();
        return t.get();
    }

    void assign(Transcription* t, const QList<QPair<QString, StoredParticipant*>>& labels) { SpeakerFixtures::assign(t, labels); }

    // Saving a session is enough to count as signed in; TearDown logs out again.
    static void signIn() { CloudAuthService::shared().saveSession("access", "refresh", "anna@example.org", "u-1"); }

    SpeakerConfirmationTicker ticker;
    // Filled by the handler from SetUp, in the order in which summaries are started.
    QList<QUuid> summaries;
    int meetings_ = 0;
};
}

TEST(SpeakerConfirmationServiceTest, AutoConfirmedListOnlyGrows)
{
    auto& defaults = UserDefaults::standard();
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();

    EXPECT_TRUE(SpeakerConfirmationService::autoConfirmedIDs().isEmpty());
    SpeakerConfirmationService::markAutoConfirmed(first);
    // Marking the same id again must not add a second entry; the expected list below has two ids
    // after three calls.
    SpeakerConfirmationService::markAutoConfirmed(first);
    SpeakerConfirmationService::markAutoConfirmed(second);
    const QStringList expected{TextRules::uuidString(first), TextRules::uuidString(second)};
    EXPECT_EQ(defaults.stringList(QStringLiteral("speakers.autoConfirmed")), expected);
    // 36 characters are 32 hex digits and 4 hyphens, so the stored form has no braces, and it is
    // in upper case.
    EXPECT_EQ(expected.first().size(), 36);
    EXPECT_EQ(expected.first(), expected.first().toUpper());

    // A value that is not a list of texts reads as empty and is replaced.
    defaults.setString(QStringLiteral("speakers.autoConfirmed"), QStringLiteral("kaputt"));
    EXPECT_TRUE(SpeakerConfirmationService::autoConfirmedIDs().isEmpty());
    // A single element that is not text makes the whole list read as empty, so "A" is lost too
    // when the next id is written.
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
    // Text that cannot be read as a Boolean falls back to the default, on, rather than to off.
    defaults.setString(QStringLiteral("analysis.autoSummary"), QStringLiteral("vielleicht"));
    EXPECT_TRUE(SpeakerConfirmationService::autoSummaryEnabled());
}

TEST(SpeakerConfirmationServiceTest, TickerAndSummaryStart)
{
    SpeakerConfirmationTicker ticker;
    EXPECT_EQ(ticker.revision(), 0);
    int announced = 0;
    QObject::connect(&ticker, &SpeakerConfirmationTicker::revisionChanged, [&announced] { ++announced; });
    // One change of the revision must be announced exactly once.
    ticker.setRevision(ticker.revision() + 1);
    EXPECT_EQ(ticker.revision(), 1);
    EXPECT_EQ(announced, 1);

    // Without an installed summary a start is a no-op; with one, the summary
    // runs from the event loop, after the caller has returned.
    MeetingSummaryStarter::start(QUuid::createUuid(), nullptr);
    // Runs whatever the first start may have queued, so that it cannot reach the handler installed
    // next and add a second id to the list.
    QCoreApplication::processEvents();
    QList<QUuid> started;
    MeetingSummaryStarter::setHandler([&started](const QUuid& id, AppState*) { started.append(id); });
    const QUuid id = QUuid::createUuid();
    MeetingSummaryStarter::start(id, nullptr);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !started.isEmpty(); }, 2000));
    EXPECT_EQ(started, QList<QUuid>{id});
    // The handler holds a reference to the local list, so it must be removed before the list goes
    // out of scope.
    MeetingSummaryStarter::setHandler({});
}

TEST_F(ConfirmationStoreTest, LocksCountsOncePerPersonAndSavesOnce)
{
    StoredParticipant* p1 = person(QStringLiteral("Anna Schmidt"));
    Transcription* t = meeting();
    // One person under two labels and one label without a person: this separates counting per
    // person from counting per label.
    assign(t, {{"A", p1}, {"B", p1}, {"C", nullptr}});
    // Saved before the counter is connected, so that the single save counted below belongs to
    // confirm alone.
    DatabaseService::shared().save();
    const QString id = TextRules::uuidString(t->id());

    int saves = 0;
    QObject::connect(&context(), &ModelContext::didSave, [&saves] { ++saves; });
    // The ticker moves only after the store holds the confirmation.
    qint64 storedWhenTicked = -1;
    // Runs inside the ticker's signal. Finding both locked rows through the separate connection at
    // that moment proves that the save came first; with the order reversed the count would not be
    // 2.
    QObject::connect(&ticker, &SpeakerConfirmationTicker::revisionChanged, [&] {
        storedWhenTicked = sqlCount("SELECT COUNT(*) FROM ZSPEAKERMAPPING WHERE ZUSERLOCKED = 1");
    });

    EXPECT_FALSE(SpeakerConfirmationService::confirm(*t, ticker, nullptr));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(storedWhenTicked, 2);
    EXPECT_EQ(ticker.revision(), 1);
    QList<SpeakerMapping*> mappings = t->speakerMappings();
    // Sorted by order index so that the positions below stand for A, B and C; the list itself is
    // not relied on for order.
    std::sort(mappings.begin(), mappings.end(), [](auto* a, auto* b) { return a->orderIndex() < b->orderIndex(); });
    EXPECT_TRUE(mappings[0]->userLocked());
    EXPECT_TRUE(mappings[1]->userLocked());
    // C has no person, so it stays open and the log says 2/3.
    EXPECT_FALSE(mappings[2]->userLocked());
    EXPECT_EQ(p1->usageCount(), 1);
    EXPECT_TRUE(logHas("[INFO] [SpeakerConfirmationService] saveMappings: 2/3 Sprecher zugeordnet, transcription=" + id));
    EXPECT_TRUE(logHas("saveMappings: Status → .complete"));
    // Nobody is signed in here, so the status goes straight to complete and confirm returns false.
    EXPECT_EQ(t->statusRaw(), "complete");
    EXPECT_EQ(t->transcriptText().value_or(QString()),
              "[0:00] **Anna Schmidt:** Hallo zusammen\n\n[1:05] **Anna Schmidt:** Guten Morgen");

    // Again: everything repeats, but the same meeting is still one use.
    SpeakerConfirmationService::confirm(*t, ticker, nullptr);
    EXPECT_EQ(p1->usageCount(), 1);
    EXPECT_EQ(ticker.revision(), 2);
    // Checked in the store as well, since the count in memory could be right without having been
    // saved.
    EXPECT_EQ(sqlCount("SELECT ZUSAGECOUNT FROM ZSTOREDPARTICIPANT"), 1);
    EXPECT_EQ(sqlCount("SELECT COUNT(*) FROM ZTRANSCRIPTION WHERE ZSTATUSRAW = 'complete'"), 1);
}

TEST_F(ConfirmationStoreTest, WithoutMappingsStillRebuildsAndMovesOn)
{
    Transcription* t = meeting();
    // Marks the end of the log so far, so that the checks below see only the lines this confirm
    // writes.
    const qsizetype before = logLines().size();
    SpeakerConfirmationService::confirm(*t, ticker, nullptr);
    const QStringList lines = logLines().mid(before);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().endsWith("saveMappings: 0/0 Sprecher zugeordnet, transcription=" + TextRules::uuidString(t->id())));
    for (const QString& l : lines)
        EXPECT_FALSE(l.contains("P77 union: "));
    // With no mapping to supply a name, the raw labels stand in the transcript.
    EXPECT_EQ(t->transcriptText().value_or(QString()), "[0:00] **A:** Hallo zusammen\n\n[1:05] **B:** Guten Morgen");
    EXPECT_EQ(t->statusRaw(), "complete");
    EXPECT_EQ(ticker.revision(), 1);
}

TEST_F(ConfirmationStoreTest, SummaryStartsOnlyWhenSignedInAndNotTurnedOff)
{
    struct Case {
        const char* what;
        bool signedIn;
        std::optional<QString> setting; // raw text in the settings file
        QString status;
    };
    // A summary needs both a signed-in account and a setting that is not off. An absent or
    // unreadable setting counts as on, so "ja bitte" leads to analyzing just as no value does.
    const Case cases[] = {
        {"signed out, setting absent", false, std::nullopt, "complete"},
        {"signed out, setting on", false, QStringLiteral("true"), "complete"},
        {"setting absent", true, std::nullopt, "analyzing"},
        {"setting off", true, QStringLiteral("false"), "complete"},
        {"setting unreadable as a Boolean", true, QStringLiteral("ja bitte"), "analyzing"},
    };
    for (const Case& c : cases) {
        if (c.signedIn)
            signIn();
        else
            CloudAuthService::shared().logout();
        if (c.setting)
            UserDefaults::standard().setString(QStringLiteral("analysis.autoSummary"), *c.setting);
        else
            UserDefaults::standard().remove(QStringLiteral("analysis.autoSummary"));
        Transcription* t = meeting();
        summaries.clear();
        // The ticker lives through all cases of this test, so each one compares with the value
        // before its own call.
        const int revision = ticker.revision();
        const bool started = SpeakerConfirmationService::confirm(*t, ticker, nullptr);
        EXPECT_EQ(t->statusRaw(), c.status) << c.what;
        EXPECT_EQ(started, c.status == "analyzing") << c.what;
        EXPECT_EQ(ticker.revision(), revision + 1) << c.what;
        // Started from the event loop, never inside confirm.
        EXPECT_TRUE(summaries.isEmpty()) << c.what;
        // Delivers the queued start, if there is one. The list must then hold this meeting's id,
        // or stay empty when confirm returned false.
        QCoreApplication::processEvents();
        EXPECT_EQ(summaries, started ? QList<QUuid>{t->id()} : QList<QUuid>{}) << c.what;
        // The numbered title limits the count to this case's meeting; rows from earlier cases with
        // the same status do not add to it.
        EXPECT_EQ(sqlCount("SELECT COUNT(*) FROM ZTRANSCRIPTION WHERE ZTITLE = '" + t->title() + "' AND ZSTATUSRAW = '" + c.status + "'"), 1)
            << c.what;
    }
    EXPECT_TRUE(logHas("saveMappings: Status → .analyzing (Auto-Summary aktiviert)"));
}

TEST_F(ConfirmationStoreTest, TwoKnownSpeakersAreConfirmedAtOnce)
{
    // The transcription job's path once the service answered with labels A
    // and B and its names for them: pre-assignment, swap check, and, as every
    // label has its own person, the automatic confirmation.
    StoredParticipant* anna = person(QStringLiteral("Anna Schmidt"));
    StoredParticipant* bernd = person(QStringLiteral("Bernd Müller"));
    Transcription* t = meeting();
    t->setAttendees({anna, bernd});
    // Each speaker addresses the other by name, A saying Bernd and B saying Anna. That supports
    // the mapping A to Anna and B to Bernd, so the swap check below returns false.
    t->setUtterances({Utterance("A", "Hallo Bernd, schön dass du da bist.", 0, 3), Utterance("B", "Danke Anna!", 3, 4)});
    // The names differ from the stored ones in case and in the form of the ü, yet both must match.
    const QHash<QString, QString> labelToName{{"A", "anna schmidt"}, {"B", "Bernd Mu\u0308ller"}};

    // The order matters: the prefill creates the mappings that the swap check examines and that
    // confirm then locks.
    SpeakerPreAssignment::prefillSpeakerMappings(*t, t->detectedSpeakers(), labelToName, context());
    EXPECT_TRUE(logHas("speaker-prefill: matched 2/2"));
    EXPECT_FALSE(SpeakerPreAssignment::crossCheckSpeakerSwap(*t));
    EXPECT_TRUE(logHas("speaker-crosscheck: agree (ratio 2.0) — Auto-Confirm bleibt"));

    signIn();
    AppState appState;
    AppState* summaryState = nullptr;
    // Replaces the fixture's handler, because this test needs the AppState that is passed along
    // rather than the meeting id.
    MeetingSummaryStarter::setHandler([&summaryState](const QUuid&, AppState* s) { summaryState = s; });
    SpeakerConfirmationService::markAutoConfirmed(t->id());
    // This overload takes the ticker from the AppState and hands the same AppState on to the
    // summary, as the two checks below show.
    EXPECT_TRUE(SpeakerConfirmationService::confirm(*t, appState));
    EXPECT_EQ(appState.speakerConfirmationTicker().revision(), 1);
    // Waiting here also makes sure that the queued start has run while appState and summaryState
    // still exist.
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return summaryState != nullptr; }, 2000));
    EXPECT_EQ(summaryState, &appState);

    EXPECT_TRUE(SpeakerConfirmationService::autoConfirmedIDs().contains(TextRules::uuidString(t->id())));
    EXPECT_EQ(anna->usageCount(), 1);
    EXPECT_EQ(bernd->usageCount(), 1);
    EXPECT_TRUE(t->transcriptText().value_or(QString()).startsWith("[0:00] **Anna Schmidt:** "));
    // Signed in with the summary on by default: it waits in "analyzing" for
    // the summary.
    EXPECT_EQ(t->statusRaw(), "analyzing");
    EXPECT_EQ(sqlCount("SELECT COUNT(*) FROM ZSPEAKERMAPPING WHERE ZUSERLOCKED = 1 AND ZPARTICIPANT IS NOT NULL"), 2);
}

TEST_F(ConfirmationStoreTest, MappedPeopleBecomeAttendeesExceptInAWorkshop)
{
    StoredParticipant* p1 = person(QStringLiteral("Anna"));
    StoredParticipant* p2 = person(QStringLiteral("Bernd"));

    Transcription* t = meeting();
    t->setAttendees({p1});
    assign(t, {{"A", p2}, {"B", p1}, {"C", nullptr}});
    SpeakerConfirmationService::confirm(*t, ticker, nullptr);
    // Existing attendees keep their place and new ones follow. Anna is already there and C has no
    // person, so Bernd is the one addition the log reports.
    EXPECT_EQ(t->attendees(), (QList<StoredParticipant*>{p1, p2}));
    EXPECT_TRUE(logHas("[INFO] [SpeakerConfirmationService] P77 union: 1 Anwesende ergaenzt, transcription="
                       + TextRules::uuidString(t->id())));

    Transcription* workshop = meeting();
    workshop->setIsWorkshopMode(true);
    workshop->setAttendees({p1});
    assign(workshop, {{"A", p2}});
    const qsizetype before = logLines().size();
    SpeakerConfirmationService::confirm(*workshop, ticker, nullptr);
    // In workshop mode the attendee list stays as it was, although Bernd is mapped; locking,
    // status and usage count go on as usual.
    EXPECT_EQ(workshop->attendees(), QList<StoredParticipant*>{p1});
    for (const QString& l : logLines().mid(before))
        EXPECT_FALSE(l.contains("P77 union: ")) << l.toStdString();
    EXPECT_EQ(workshop->statusRaw(), "complete");
    // One use from each of the two meetings: being left off the workshop's attendee list does not
    // stop the count.
    EXPECT_EQ(p2->usageCount(), 2);

    // Both lists as stored, read back from a fresh start of the store (which
    // keeps the members of a to-many relation, not their order).
    const QUuid meetingId = t->id();
    const QUuid workshopId = workshop->id();
    // The ids are copied above because the meeting and person pointers belong to the store that is
    // closed here and must not be used afterwards.
    DatabaseService::resetForTesting();
    ASSERT_FALSE(DatabaseService::start());
    QHash<QUuid, QStringList> attendeeNames;
    for (const auto& m : DatabaseService::shared().fetchAllTranscriptions())
        for (StoredParticipant* p : m->attendees())
            attendeeNames[m->id()].append(p->name());
    attendeeNames[meetingId].sort();
    EXPECT_EQ(attendeeNames.value(meetingId), (QStringList{"Anna", "Bernd"}));
    EXPECT_EQ(attendeeNames.value(workshopId), QStringList{"Anna"});
}

TEST(SpeakerContextFormatterTest, LinesKeepTimeAndTextOnly)
{
    struct Case { double start; const char* timestamp; };
    // Fractions are cut off, hours appear only when needed, and negative times become zero: 3723
    // is 1 * 3600 + 2 * 60 + 3, hence [1:02:03].
    const Case cases[] = {{65.9, "[1:05]"}, {3723, "[1:02:03]"}, {0, "[0:00]"}, {-4, "[0:00]"}};
    for (const Case& c : cases)
        EXPECT_EQ(SpeakerContextFormatter::line(Utterance("A", "x", c.start, c.start + 1)).timestamp, c.timestamp) << c.start;

    const auto lines = SpeakerContextFormatter::lines({Utterance("A", "Hallo", 0, 1), Utterance("B", "Tschüss", 65.9, 70)});
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1].speaker, "B");
    // A line still carries its speaker, but the rendered text leaves it out and puts a blank line
    // between entries.
    EXPECT_EQ(SpeakerContextFormatter::render(lines), "[0:00] Hallo\n\n[1:05] Tschüss");
}
