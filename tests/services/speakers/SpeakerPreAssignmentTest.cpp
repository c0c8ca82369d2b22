/*
 * Tests how speaker labels are tied to people: prefilling one mapping per detected label from the
 * names given for the labels, and swapping two mappings when the spoken names contradict them. The
 * first test feeds literal lines to the verdict and ratio functions; the others work on meetings
 * in the real store, which the fixture starts before and resets after each test. Results are read
 * from the mappings and from the tail of the log, so a log check has to follow the call it judges
 * before anything else writes a line.
 */
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "services/store/DatabaseService.h"
#include "services/speakers/SpeakerPreAssignment.h"
#include "support/TestEnvironment.h"

#include <QVector>

#include "support/SpeakerFixtures.h"

#include <gtest/gtest.h>

namespace {
// Holds just the speaker and the text, which is enough for checkSwap(), so the verdict cases need
// no stored meeting.
struct Line {
    QString speaker;
    QString text;
};

// Empty parts are skipped so that a newline at the end of the log does not count as a line of its
// own.
QStringList logLines()
{
    return TestEnvironment::readLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString lastLogLine()
{
    // With an empty log this gives an empty string, so a missing message fails the caller's
    // endsWith() check instead of reading from an empty list.
    const QStringList lines = logLines();
    return lines.isEmpty() ? QString() : lines.last();
}

// A meeting in the real store with the given attendees.
class PreAssignmentStoreTest : public ::testing::Test {
protected:
    // start() hands back an error when it fails and nothing when it succeeds, hence the assertion
    // on false.
    void SetUp() override { ASSERT_FALSE(DatabaseService::start()); }
    void TearDown() override { DatabaseService::resetForTesting(); }

    ModelContext& context() { return DatabaseService::shared().modelContext(); }

    // The local handle ends with this method, so the returned raw pointer relies on the context
    // holding the inserted object. It must not be used once TearDown() has reset the service.
    StoredParticipant* person(const QString& name)
    {
        auto p = StoredParticipant::create(name, std::nullopt, std::nullopt, nullptr);
        context().insert(p);
        return p.get();
    }

    // The last argument turns the duplicate guard off, so each call yields a record of its own.
    // Attendees are set afterwards because creation takes none.
    Transcription* meeting(const QList<StoredParticipant*>& attendees)
    {
        auto t = DatabaseService::shared().createTranscription(QStringLiteral("Weekly %1").arg(++meetings_),
                                                               QDateTime::currentDateTimeUtc(), nullptr, std::nullopt,
                                                               QStringLiteral("de"), false);
        t->setAttendees(attendees);
        return t.get();
    }

    void assign(Transcription* t, const QList<QPair<QString, StoredParticipant*>>& labels) { SpeakerFixtures::assign(t, labels); }

    int meetings_ = 0;
};

// Tells three outcomes apart: the person's name, an empty string for a mapping with nobody on it,
// and "<no mapping>" when the label has no mapping at all.
QString personAt(const QList<SpeakerMapping*>& mappings, const QString& label)
{
    for (SpeakerMapping* m : mappings)
        if (m->speakerLabel() == label)
            return m->participant() ? m->participant()->name() : QString();
    return QStringLiteral("<no mapping>");
}
}

TEST(SpeakerPreAssignmentTest, SwapVerdictFromWhoNamesWhom)
{
    using SpeakerPreAssignment::SwapVerdict;
    // Label A is assigned to Alice, label B to Bob. A = mentions of the other
    // person, B = mentions of the person assigned to the speaker's own label.
    QVector<Line> fillers(30, Line{QStringLiteral("A"), QStringLiteral("Guten Morgen zusammen")});
    QVector<Line> lateMentions = fillers;
    // As the 31st line this is label A naming its own person three times. Were it counted, the
    // result would be A=0 B=3 and a swap rather than undecided.
    lateMentions.append({QStringLiteral("A"), QStringLiteral("Alice Alice Alice")});

    struct Case {
        const char* what;
        QVector<Line> lines;
        SwapVerdict verdict;
        QString logLine;
    };
    // In the first case A says Bob twice and B says Alice once, which makes three mentions of the
    // other person, against one "Ich bin Alice" from A itself: 3 to 1, ratio 3.0, and the
    // assignment stands. At 2 to 1 the lead is too small to decide.
    const Case cases[] = {
        {"A=3 B=1 stands",
         {{"A", "Hallo Bob, danke Bob."}, {"B", "Gern, Alice."}, {"A", "Ich bin Alice."}},
         SwapVerdict::Agree, "speaker-crosscheck: agree (ratio 3.0) — Auto-Confirm bleibt"},
        {"A=2 B=1 is undecided",
         {{"A", "Bob?"}, {"B", "Ja, Alice."}, {"B", "Hier ist Bob."}},
         SwapVerdict::Undecided, "speaker-crosscheck: unklar (ratio 2.0) — keine Aenderung"},
        {"A=0 B=1 swaps",
         {{"A", "Hier spricht Alice."}},
         SwapVerdict::Swap, "speaker-crosscheck: OVERRIDE swap (ratio 1.0) — A->Bob, B->Alice"},
        {"A=0 B=0 is undecided",
         {{"A", "Guten Morgen"}, {"B", "Morgen"}},
         SwapVerdict::Undecided, "speaker-crosscheck: unklar (ratio 0.0) — keine Aenderung"},
        {"the 31st utterance never counts", lateMentions,
         SwapVerdict::Undecided, "speaker-crosscheck: unklar (ratio 0.0) — keine Aenderung"},
    };
    for (const Case& c : cases) {
        const SwapVerdict verdict = SpeakerPreAssignment::checkSwap(QStringLiteral("A"), QStringLiteral("Alice"),
                                                                    QStringLiteral("B"), QStringLiteral("Bob"), c.lines);
        EXPECT_EQ(verdict, c.verdict) << c.what;
        // Only the end of the line is compared, so whatever the log puts before the level tag does
        // not matter.
        EXPECT_TRUE(lastLogLine().endsWith(QStringLiteral("[INFO] [SpeakerPreAssignment] ") + c.logLine))
            << c.what << ": " << lastLogLine().toStdString();
    }

    struct RatioCase { int a, b; QString text; };
    // The larger count is divided by the smaller, whichever side it is on, and a zero divides as
    // one: 5 and 2 give 2.5, 0 and 1 give 1.0. The ratio therefore carries no direction, and the
    // verdict needs the counts too. The text keeps full double precision and at least one decimal.
    const RatioCase ratios[] = {{5, 2, "2.5"}, {0, 1, "1.0"}, {1, 0, "1.0"}, {10, 3, "3.3333333333333335"}, {0, 0, "0.0"}};
    for (const RatioCase& r : ratios)
        EXPECT_EQ(SpeakerPreAssignment::formatRatio(SpeakerPreAssignment::swapRatio(r.a, r.b)), r.text);
}

TEST_F(PreAssignmentStoreTest, PrefillMakesOneMappingPerDetectedLabel)
{
    StoredParticipant* anna = person(QStringLiteral("Anna Schmidt"));
    StoredParticipant* bernd = person(QStringLiteral("Bernd"));
    Transcription* t = meeting({anna, bernd});

    // Keys inserted B first: the log still lists A first.
    QHash<QString, QString> labelToName;
    // Lower case on purpose: the name still has to find the attendee "Anna Schmidt". Xaver matches
    // no attendee and C gets no name, so one label of three is matched.
    labelToName.insert(QStringLiteral("B"), QStringLiteral("anna schmidt"));
    labelToName.insert(QStringLiteral("A"), QStringLiteral("Xaver"));
    SpeakerPreAssignment::prefillSpeakerMappings(*t, {"A", "B", "C"}, labelToName, context());

    QList<SpeakerMapping*> mappings = t->speakerMappings();
    ASSERT_EQ(mappings.size(), 3);
    // Sorted by order index first, because the checks below are about the index each label
    // received and not about the order of the list.
    std::sort(mappings.begin(), mappings.end(), [](auto* a, auto* b) { return a->orderIndex() < b->orderIndex(); });
    EXPECT_EQ(mappings[0]->speakerLabel(), "A");
    EXPECT_EQ(mappings[1]->speakerLabel(), "B");
    EXPECT_EQ(mappings[2]->speakerLabel(), "C");
    EXPECT_EQ(mappings[2]->orderIndex(), 2);
    EXPECT_EQ(mappings[0]->participant(), nullptr);
    EXPECT_EQ(mappings[1]->participant(), anna);
    EXPECT_EQ(mappings[2]->participant(), nullptr);
    // A prefilled person is only a proposal, so the mapping must not count as locked by the user.
    for (SpeakerMapping* m : mappings)
        EXPECT_FALSE(m->userLocked());

    const QStringList lines = logLines();
    // Guards the index two from the end. The lines are addressed from the end because earlier
    // steps may have logged as well.
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].endsWith("speaker-prefill: AssemblyAI Label->Name = [A->Xaver, B->anna schmidt]"))
        << lines[lines.size() - 2].toStdString();
    EXPECT_TRUE(lines.last().endsWith("[INFO] [SpeakerPreAssignment] speaker-prefill: matched 1/3"));

    // Saved by the caller; the mappings are real rows afterwards.
    DatabaseService::shared().save();
    EXPECT_EQ(context().fetchCount<SpeakerMapping>(), 3);

    // Without detected labels no mapping is made, yet both log lines are still written, with an
    // empty list and 0/0.
    Transcription* empty = meeting({anna});
    SpeakerPreAssignment::prefillSpeakerMappings(*empty, {}, {}, context());
    EXPECT_TRUE(empty->speakerMappings().isEmpty());
    const QStringList after = logLines();
    EXPECT_TRUE(after[after.size() - 2].endsWith("speaker-prefill: AssemblyAI Label->Name = []"));
    EXPECT_TRUE(after.last().endsWith("speaker-prefill: matched 0/0"));
}

TEST_F(PreAssignmentStoreTest, DefaultAttendeesAreTheCandidates)
{
    StoredParticipant* anna = person(QStringLiteral("Anna Schmidt"));
    person(QStringLiteral("Bernd"));
    // The meeting starts without attendees, so prefilling has to take them from the expected
    // participants before it can match any name.
    Transcription* t = meeting({});
    // The form hands its people on by who they are; a part of a name finds nobody.
    t->setExpectedParticipants({QStringLiteral("Anna Schmidt")});
    t->setExpectedParticipantIDs({anna->id()});

    SpeakerPreAssignment::prefillSpeakerMappings(*t, {"A", "B"}, {{"A", "Anna Schmidt"}, {"B", "Bernd"}}, context());
    EXPECT_TRUE(t->smartDefaultApplied());
    EXPECT_EQ(t->attendees(), QList<StoredParticipant*>{anna});
    // Bernd is stored but no attendee, so B stays open.
    EXPECT_EQ(personAt(t->speakerMappings(), "A"), "Anna Schmidt");
    // Empty means that B has a mapping without a person; a missing mapping would read "<no
    // mapping>".
    EXPECT_EQ(personAt(t->speakerMappings(), "B"), "");
    EXPECT_TRUE(lastLogLine().endsWith("speaker-prefill: matched 1/2"));
}

TEST_F(PreAssignmentStoreTest, CrossCheckGuardsAndSwap)
{
    StoredParticipant* alice = person(QStringLiteral("Alice Adler"));
    StoredParticipant* bob = person(QStringLiteral("Bob Berger"));
    StoredParticipant* carl = person(QStringLiteral("Carl"));
    // The speaker of A says her own name, B says his: the labels are the
    // other way round, whatever the guards let through.
    const QList<Utterance> selfNaming = {Utterance("A", "Hier ist Alice.", 0, 1), Utterance("B", "Und hier Bob.", 1, 2)};

    struct Guard { const char* what; std::function<void(Transcription*)> setUp; };
    // Apart from the workshop case, each setup breaks the precondition of exactly two mappings
    // with two different people. The workshop has valid mappings and is held back by its mode
    // alone.
    const Guard guards[] = {
        {"workshop", [&](Transcription* t) { assign(t, {{"A", alice}, {"B", bob}}); t->setIsWorkshopMode(true); }},
        {"one mapping", [&](Transcription* t) { assign(t, {{"A", alice}}); }},
        {"three mappings", [&](Transcription* t) { assign(t, {{"A", alice}, {"B", bob}, {"C", carl}}); }},
        {"a mapping without a person", [&](Transcription* t) { assign(t, {{"A", alice}, {"B", nullptr}}); }},
        {"one person on both labels", [&](Transcription* t) { assign(t, {{"A", alice}, {"B", alice}}); }},
    };
    for (const Guard& g : guards) {
        Transcription* t = meeting({alice, bob, carl});
        t->setUtterances(selfNaming);
        g.setUp(t);
        // Counted after the setup, so that lines logged while creating the meeting are not blamed
        // on the cross-check. A guarded call must stay silent.
        const qsizetype linesBefore = logLines().size();
        EXPECT_FALSE(SpeakerPreAssignment::crossCheckSpeakerSwap(*t)) << g.what;
        EXPECT_EQ(logLines().size(), linesBefore) << g.what;
        EXPECT_EQ(personAt(t->speakerMappings(), "A"), "Alice Adler") << g.what;
    }

    // The order index decides which mapping is "first", not the list order.
    Transcription* t = meeting({alice, bob});
    t->setUtterances(selfNaming);
    assign(t, {{"B", bob}, {"A", alice}});
    // B comes first in the list but gets index 1, A gets index 0. The log line below names A
    // first, which shows that the index was used.
    t->speakerMappings()[0]->setOrderIndex(1);
    t->speakerMappings()[1]->setOrderIndex(0);
    EXPECT_TRUE(SpeakerPreAssignment::crossCheckSpeakerSwap(*t));
    EXPECT_EQ(personAt(t->speakerMappings(), "A"), "Bob Berger");
    EXPECT_EQ(personAt(t->speakerMappings(), "B"), "Alice Adler");
    EXPECT_TRUE(lastLogLine().endsWith("speaker-crosscheck: OVERRIDE swap (ratio 2.0) — A->Bob Berger, B->Alice Adler"))
        << lastLogLine().toStdString();
    // The swap is automatic as well, so it leaves both mappings unlocked.
    for (SpeakerMapping* m : t->speakerMappings())
        EXPECT_FALSE(m->userLocked());
}
