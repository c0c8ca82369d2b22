// An import started or confirmed in the first seconds after a start, while
// the meetings are still read beside the window: the question whether a
// meeting holds the file waits for that read instead of making it on the
// main thread, the road meanwhile says it checks the file, and the answer is
// the same as once the library is read.
#include "presentation/importing/AudioImportIntake.h"
#include "presentation/importing/LibraryImportIntake.h"

#include "app/AppState.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "localization/L10n.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "platform/PartialFiles.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/MainWindowViewModel.h"
#include "services/audio/AudioImportCheck.h"
#include "services/store/DatabaseService.h"
#include "support/AudioTestUtil.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

using namespace AudioTestUtil;

namespace {
struct Rig {
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    MainWindowViewModel window {state};
    AudioImportIntake intake {state, window};
    LibraryImportIntake library {state};
};

bool meetingsWait() { return DatabaseService::shared().modelContext().waitsToRead(Transcription::entityDescription().index); }
}

TEST(ImportWhileMeetingsAreReadTest, APickWaitsForTheReadAndStillRefusesARecordingImportedBefore)
{
    const QString known = makeAudio(home(QStringLiteral("Aufnahmen/Kundentermin.wav")), QStringLiteral("sine=frequency=500:duration=1"));
    const QString fresh = makeAudio(home(QStringLiteral("Aufnahmen/Neu.wav")), QStringLiteral("sine=frequency=900:duration=1"));
    ModelContext& ctx = DatabaseService::shared().modelContext();
    // Enough meetings that the one holding the file is not the first read.
    for (int i = 0; i < 40; ++i) {
        auto t = Transcription::create(QStringLiteral("Meeting %1").arg(i), QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC).addDays(i),
            QStringLiteral("de"));
        t->setAudioURL(QUrl::fromLocalFile(home(QStringLiteral("Aufnahmen/Meeting %1.m4a").arg(i))));
        ctx.insert(t);
    }
    auto holder = Transcription::create(QStringLiteral("Kundentermin Mai"), QDateTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC), QStringLiteral("de"));
    holder->setAudioURL(QUrl::fromLocalFile(known));
    ctx.insert(holder);
    ASSERT_TRUE(DatabaseService::shared().save());
    const QString refusal = L10n::audioAlreadyImported(QStringLiteral("Kundentermin Mai"));

    struct Road {
        const char* name;
        std::function<void(Rig&, const QString&)> start;
        std::function<bool(Rig&)> checking;
        std::function<bool(Rig&)> offered;
    };
    const auto intakeChecking = [](Rig& r) { return r.intake.isChecking(); };
    const auto intakeOffered = [](Rig& r) { return r.intake.isImportSheetPresented(); };
    const Road roads[] = {
        {"picked", [](Rig& r, const QString& f) { r.intake.importPickedFile(f); }, intakeChecking, intakeOffered},
        {"dropped", [](Rig& r, const QString& f) {
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(f)});
             r.intake.handleDrop(data);
         }, intakeChecking, intakeOffered},
        {"a voice memo", [](Rig& r, const QString& f) { r.state.setSelectedVoiceMemoURLs({f}); }, intakeChecking, intakeOffered},
        {"the library", [](Rig& r, const QString& f) { r.library.choose(f); }, [](Rig& r) { return r.library.isChecking(); },
            [](Rig& r) { return r.library.isImportSheetPresented(); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        for (const bool held : {true, false}) {
            SCOPED_TRACE(held ? "a file a meeting holds" : "a new file");
            ASSERT_NO_FATAL_FAILURE(StoreRestarts::restartWithMeetingsWaiting());
            Rig r;
            road.start(r, held ? known : fresh);
            // Nothing of the library was read for the question, nor anything
            // shown or copied before its answer; the road says it checks.
            EXPECT_TRUE(meetingsWait()) << "the pick read the meetings on the main thread";
            EXPECT_TRUE(road.checking(r));
            EXPECT_FALSE(road.offered(r));
            EXPECT_FALSE(r.state.lastError().has_value());
            if (held) {
                ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r.state.lastError().has_value(); }, 30000));
                EXPECT_EQ(*r.state.lastError(), refusal);
                EXPECT_FALSE(meetingsWait());
                EXPECT_FALSE(road.checking(r));
                EXPECT_FALSE(road.offered(r));
            } else {
                ASSERT_TRUE(TestEnvironment::waitUntil([&] { return road.offered(r); }, 30000));
                EXPECT_FALSE(r.state.lastError().has_value());
            }
        }
    }
}

// Cancelled while it waits for the read, the question's answer is taken by
// nobody: no refusal is said and the next Voice Memo follows.
TEST(ImportWhileMeetingsAreReadTest, ACancelWhileTheReadRunsTakesNoAnswer)
{
    const QString known = makeAudio(home(QStringLiteral("Aufnahmen/Termin.wav")), QStringLiteral("sine=frequency=500:duration=1"));
    const QString next = makeAudio(home(QStringLiteral("Aufnahmen/Danach.wav")), QStringLiteral("sine=frequency=700:duration=1"));
    auto holder = Transcription::create(QStringLiteral("Termin"), QDateTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC), QStringLiteral("de"));
    holder->setAudioURL(QUrl::fromLocalFile(known));
    DatabaseService::shared().modelContext().insert(holder);
    ASSERT_TRUE(DatabaseService::shared().save());
    ASSERT_NO_FATAL_FAILURE(StoreRestarts::restartWithMeetingsWaiting());
    Rig r;
    r.state.setSelectedVoiceMemoURLs({known, next});
    ASSERT_TRUE(r.intake.isChecking());
    EXPECT_EQ(r.intake.checkingName(), QStringLiteral("Termin.wav"));
    r.intake.cancelCheck();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r.intake.isImportSheetPresented(); }, 30000));
    EXPECT_EQ(*r.intake.importFileURL(), next);
    EXPECT_FALSE(r.state.lastError().has_value());
}

// The confirm asks once more, as another road may have made a meeting of the
// file since its pick; with the meetings still being read, that too waits
// for the read beside the window. A recording a meeting holds is refused as
// the pick refuses it, the meeting long past the store's own guard against
// a double save, and the copy made for the import goes.
TEST(ImportWhileMeetingsAreReadTest, AConfirmWaitsForTheReadAndRefusesARecordingImportedBefore)
{
    const QString known = makeAudio(home(QStringLiteral("Aufnahmen/Kundentermin.wav")), QStringLiteral("sine=frequency=500:duration=1"));
    const QString chained = makeChainedOgg(home(QStringLiteral("Aufnahmen/Kette.ogg")));
    const AudioImportCheck::Measurement first = AudioImportCheck::measure(chained);
    ASSERT_FALSE(first.rejection);
    ASSERT_NE(first.file, chained);
    for (const auto& [file, title] : {std::pair {known, QStringLiteral("Kundentermin Mai")}, std::pair {first.file, QStringLiteral("Kette")}}) {
        auto holder = Transcription::create(title, QDateTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC), QStringLiteral("de"));
        holder->setAudioURL(QUrl::fromLocalFile(file));
        holder->setCreatedAt(QDateTime(QDate(2020, 6, 1), QTime(9, 0), Qt::UTC));
        DatabaseService::shared().modelContext().insert(holder);
    }
    ASSERT_TRUE(DatabaseService::shared().save());

    using Confirm = std::function<void(AppState&, const QString&)>;
    const struct {
        const char* name;
        Confirm confirm;
    } confirms[] = {
        {"transcribed", [](AppState& s, const QString& f) { s.startTranscription(f, QStringLiteral("Noch einmal"), std::nullopt, std::nullopt, false); }},
        {"kept without a transcript",
            [](AppState& s, const QString& f) { s.pipeline().storeWithoutTranscription(f, QStringLiteral("Noch einmal"), std::nullopt, std::nullopt); }},
    };
    for (const auto& c : confirms) {
        SCOPED_TRACE(c.name);
        for (const bool copy : {false, true}) {
            SCOPED_TRACE(copy ? "a copy of a file of two chains" : "the user's own file");
            QString file = known;
            if (copy) {
                const AudioImportCheck::Measurement again = AudioImportCheck::measure(chained);
                ASSERT_FALSE(again.rejection);
                file = again.file;
                PartialFiles::shared().handOn(file);
            }
            ASSERT_NO_FATAL_FAILURE(StoreRestarts::restartWithMeetingsWaiting());
            Rig r;
            c.confirm(r.state, file);
            EXPECT_TRUE(meetingsWait()) << "the confirm read the meetings on the main thread";
            EXPECT_TRUE(r.state.pipeline().isClaiming());
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !r.state.pipeline().isClaiming(); }, 30000));
            ASSERT_TRUE(r.state.lastError().has_value());
            EXPECT_EQ(*r.state.lastError(), L10n::audioAlreadyImported(copy ? QStringLiteral("Kette") : QStringLiteral("Kundentermin Mai")));
            EXPECT_EQ(DatabaseService::shared().modelContext().fetchCount<Transcription>(), 2);
            EXPECT_EQ(QFile::exists(file), !copy) << "the refused copy stays behind";
        }
    }
}

// The form's company is deleted in another screen while the confirm still
// waits for the read: the meeting is made without it, and the claim never
// reaches for a company that is gone (the sanitizer build sees a read of
// freed memory where the claim keeps only its address).
TEST(ImportWhileMeetingsAreReadTest, ACompanyDeletedWhileTheConfirmWaitsIsNotTheMeetingsCompany)
{
    const QString file = makeAudio(home(QStringLiteral("Aufnahmen/Neu.wav")), QStringLiteral("sine=frequency=700:duration=1"));
    DatabaseService::shared().modelContext().insert(Customer::create(QStringLiteral("Weg GmbH")));
    DatabaseService::shared().modelContext().insert(Customer::create(QStringLiteral("Bleibt AG")));
    // A meeting for the read to wait on.
    DatabaseService::shared().modelContext().insert(
        Transcription::create(QStringLiteral("Vorher"), QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC), QStringLiteral("de")));
    ASSERT_TRUE(DatabaseService::shared().save());
    ASSERT_NO_FATAL_FAILURE(StoreRestarts::restartWithMeetingsWaiting());
    ModelContext& ctx = DatabaseService::shared().modelContext();
    const auto named = [&ctx](const QString& name) {
        const auto found = ctx.fetch<Customer>([&name](const Customer& c) { return c.name() == name; });
        return found.empty() ? nullptr : found.front();
    };
    std::shared_ptr<Customer> gone = named(QStringLiteral("Weg GmbH"));
    const std::shared_ptr<Customer> stays = named(QStringLiteral("Bleibt AG"));
    ASSERT_TRUE(gone && stays);

    Rig r;
    RecordingSetUp setUp;
    setUp.customers = {gone.get(), stays.get()};
    r.state.pipeline().storeWithoutTranscription(file, QStringLiteral("Neu"), std::nullopt, std::nullopt, setUp);
    ASSERT_TRUE(r.state.pipeline().isClaiming());
    ctx.remove(gone.get());
    ASSERT_TRUE(DatabaseService::shared().save());
    // The form closed at its confirm: nothing but the waiting claim knows
    // the company any more.
    gone.reset();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !r.state.pipeline().isClaiming(); }, 30000));

    const auto made = ctx.fetch<Transcription>([](const Transcription& t) { return t.title() == QStringLiteral("Neu"); });
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made.front()->customer(), stays.get());
    EXPECT_EQ(made.front()->customers(), QList<Customer*> {stays.get()});
}
