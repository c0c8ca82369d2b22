/*
 * Follows two meetings from the backend's answer to the state the user finds them in. A fake
 * backend returns the same conversation both times and only swaps the names it suggests for
 * speakers A and B. AppState runs the transcription job on it, and the test then reads the stored
 * mappings, the log and the usage counts. Names that fit the conversation are confirmed
 * automatically; names the wrong way round are corrected but wait for the user. The second meeting
 * builds on the counts the first one left, so their order matters.
 */
#include "app/AppState.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/WindowRegistry.h"
#include "services/store/DatabaseService.h"
#include "services/speakers/SpeakerConfirmationService.h"
#include "services/speakers/SpeakerConfirmationTicker.h"
#include "core/TextRules.h"
#include "support/CollectingNotifications.h"
#include "support/IdleRecorder.h"
#include "support/FakeBackend.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Reports a single main window and ignores requests to open, close, move or focus one, so the test
// touches no real window.
class Windows final : public WindowRegistry {
public:
    QList<WindowInfo> windows() const override
    {
        return {{1, QStringLiteral("main"), QStringLiteral("Halvora"), true, QRect(0, 0, 1000, 700)}};
    }
    void open(const QString&) override { }
    void close(quintptr) override { }
    void bringToFront(quintptr) override { }
    void setFrame(quintptr, const QRect&) override { }
    void activateApplication() override { }
};

// The name may hold a subfolder, as in "import/Weekly.mp3". It is made first because ffmpeg does
// not create folders. The call blocks until ffmpeg ends, for at most 30 seconds, so the job does
// not start on a half-written file.
QString makeAudio(const QString& name)
{
    const QString path = QDir(Paths::tempDir()).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                       "sine=frequency=440:duration=2", "-ac", "1", path});
    p.waitForFinished(30000);
    return path;
}

QJsonObject utterance(const char* speaker, const char* text, double start, double end)
{
    return {{"speaker", speaker}, {"text", text}, {"start", start}, {"end", end}};
}

// Compares only the end of each line, so whatever the logger puts in front does not matter, but
// extra text after the message does. A match does not tell which meeting wrote the line.
bool logHas(const QString& line)
{
    for (const QString& l : TestEnvironment::readLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (l.endsWith(line))
            return true;
    return false;
}
}

// The conversation is fixed: A greets Ben and B greets Anna, so A must be Anna and B must be Ben.
// Only the suggested mapping varies, which lets a caller send names that agree with the talk or
// contradict it. The new balance is the 5000 cents set in the test less the cost of 3, and it is
// the same in both answers.
QJsonObject resultWith(const QJsonObject& speakerMapping)
{
    return QJsonObject{{"text", "Hallo Ben. Morgen Anna."},
                       {"utterances", QJsonArray{utterance("A", "Hallo Ben, schön dass du da bist.", 0.0, 2.0),
                                                 utterance("B", "Morgen Anna!", 2.4, 3.1)}},
                       {"duration", 3.1},
                       {"detected_speakers", QJsonArray{"A", "B"}},
                       {"speaker_mapping", speakerMapping},
                       {"language", "de"},
                       {"cost_cents", 3},
                       {"new_balance_cents", 4997}};
}

// From the backend's answer to the meeting's final state, through the real
// transcription job: pre-assignment, swap check and automatic confirmation.
TEST(SpeakerEndToEndTest, ServiceNamesBecomeConfirmedSpeakersOrACorrectionToConfirm)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    FakeBackend fake;
    CollectingNotifications notes;
    Windows windows;
    fake.exportAsBackendURL();
    fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
    fake.setBalanceCents(5000);
    NotificationService::setShared(&notes);
    WindowRegistry::setShared(&windows);
    ASSERT_FALSE(DatabaseService::start());
    {
        // The inner block ends the AppState before the store is reset and before the shared
        // notification and window objects, which are locals of this test, are taken away.
        AppState state(std::make_unique<IdleRecorder>());
        ASSERT_TRUE(TestEnvironment::signIn());

        ModelContext& ctx = DatabaseService::shared().modelContext();
        auto anna = StoredParticipant::create(QStringLiteral("Anna Berg"), std::nullopt, std::nullopt, nullptr);
        auto ben = StoredParticipant::create(QStringLiteral("Ben Kurz"), std::nullopt, std::nullopt, nullptr);
        ctx.insert(anna);
        ctx.insert(ben);
        // Both people are stored before the first job runs, so that the suggested names have
        // participants to match.
        DatabaseService::shared().save();

        // Runs one job and returns its meeting once it has settled, or null if none was found. The
        // reply has to be set before the start, and each title must be new, because the meeting is
        // looked up by title and exactly one is expected. The checks inside are EXPECT, since a
        // gtest ASSERT cannot be used in a lambda that returns a value; callers assert the result
        // instead.
        const auto transcribe = [&](const QString& title, const QJsonObject& speakerMapping) {
            fake.setReply(QStringLiteral("/api/transcribe/result"), FakeBackend::Reply::json(resultWith(speakerMapping)));
            state.startTranscription(makeAudio(QStringLiteral("import/%1.mp3").arg(title)), title, std::nullopt,
                                     std::nullopt, false);
            EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !state.pipeline().isClaiming(); }));
            const auto found = ctx.fetch<Transcription>([&](const Transcription& t) { return t.title() == title; });
            EXPECT_EQ(found.size(), 1u);
            const std::shared_ptr<Transcription> meeting = found.empty() ? nullptr : found.front();
            if (!meeting)
                return meeting;
            // The people picked for the recording, by who they are, become its attendees.
            meeting->setExpectedParticipants({QStringLiteral("Anna Berg"), QStringLiteral("Ben Kurz")});
            meeting->setExpectedParticipantIDs({anna->id(), ben->id()});
            // Failed counts as settled too, so a broken job shows up in the caller's status check
            // without waiting out the 30 seconds.
            EXPECT_TRUE(TestEnvironment::waitUntil(
                [&] {
                    return QStringList{"analyzing", "complete", "failed", "needsSpeakerAssignment"}.contains(
                        meeting->statusRaw());
                },
                30000));
            return meeting;
        };
        // Sorted by orderIndex, so that entry 0 is speaker A and entry 1 is speaker B in the
        // checks below.
        const auto sortedMappings = [](const Transcription& t) {
            QList<SpeakerMapping*> mappings = t.speakerMappings();
            std::sort(mappings.begin(), mappings.end(), [](auto* a, auto* b) { return a->orderIndex() < b->orderIndex(); });
            return mappings;
        };

        // Both speakers known, and who names whom agrees.
        const auto meeting = transcribe(QStringLiteral("Weekly"), QJsonObject{{"A", "Anna Berg"}, {"B", "Ben Kurz"}});
        ASSERT_TRUE(meeting);
        EXPECT_EQ(meeting->statusRaw(), "analyzing");
        QList<SpeakerMapping*> mappings = sortedMappings(*meeting);
        ASSERT_EQ(mappings.size(), 2);
        EXPECT_EQ(mappings[0]->participant(), anna.get());
        EXPECT_EQ(mappings[1]->participant(), ben.get());
        // Automatic confirmation locks the mapping just as if the user had chosen it. The
        // corrected meeting further down stays unlocked.
        EXPECT_TRUE(mappings[0]->userLocked());
        EXPECT_TRUE(logHas("speaker-prefill: AssemblyAI Label->Name = [A->Anna Berg, B->Ben Kurz]"));
        EXPECT_TRUE(logHas("speaker-prefill: matched 2/2"));
        EXPECT_TRUE(logHas("speaker-crosscheck: agree (ratio 2.0) — Auto-Confirm bleibt"));
        EXPECT_TRUE(logHas("auto-confirm: alle 2 Sprecher eindeutig — automatisch bestätigt"));
        EXPECT_TRUE(SpeakerConfirmationService::autoConfirmedIDs().contains(TextRules::uuidString(meeting->id())));
        EXPECT_EQ(anna->usageCount(), 1);
        EXPECT_EQ(ben->usageCount(), 1);
        // The stored text already carries the confirmed name in place of the label A.
        EXPECT_TRUE(meeting->transcriptText().value_or(QString()).startsWith("[0:00] **Anna Berg:** "));
        EXPECT_EQ(state.speakerConfirmationTicker().revision(), 1);

        // The service guessed the names the wrong way round: the speaker of A
        // greets Ben, so A is Anna. The correction waits for the user.
        const auto swapped = transcribe(QStringLiteral("Daily"), QJsonObject{{"A", "Ben Kurz"}, {"B", "Anna Berg"}});
        ASSERT_TRUE(swapped);
        EXPECT_EQ(swapped->statusRaw(), "needsSpeakerAssignment");
        mappings = sortedMappings(*swapped);
        ASSERT_EQ(mappings.size(), 2);
        // Same people as in the first meeting although the service sent them swapped: the
        // correction is already filled in, and only the confirmation is still open.
        EXPECT_EQ(mappings[0]->participant(), anna.get());
        EXPECT_EQ(mappings[1]->participant(), ben.get());
        EXPECT_FALSE(mappings[0]->userLocked());
        EXPECT_TRUE(logHas("speaker-crosscheck: OVERRIDE swap (ratio 2.0) — A->Anna Berg, B->Ben Kurz"));
        EXPECT_TRUE(logHas("speaker-crosscheck: Vorbelegung korrigiert — Bestaetigung angefordert"));
        EXPECT_FALSE(SpeakerConfirmationService::autoConfirmedIDs().contains(TextRules::uuidString(swapped->id())));
        // Still 1 from the first meeting: a correction that nobody has confirmed counts as no use
        // and does not move the ticker's revision.
        EXPECT_EQ(anna->usageCount(), 1);
        EXPECT_EQ(state.speakerConfirmationTicker().revision(), 1);
    }
    DatabaseService::resetForTesting();
    NotificationService::setShared(nullptr);
    WindowRegistry::setShared(nullptr);
}
