/*
 * Runs AppState through recording, the save sheet, file names, notifications and the workshop
 * flags. Some tests record from the real capture; the others replace the recorder with one that
 * fails or hold the opening of the stream back with a semaphore. Timed behaviour is stepped with a
 * manual clock, while work done on other threads is awaited through waitUntil(). Several tests
 * also compare log lines and user messages word for word, so changing those texts in the
 * application breaks them.
 */
#include "app/AppState.h"
#include "app/RecordingClock.h"
#include "models/Transcription.h"
#include "models/TranscriptionStatus.h"
#include "models/Utterance.h"
#include "services/store/DatabaseService.h"
#include "platform/Paths.h"
#include "platform/audio/AudioCapture.h"
#include "services/audio/AudioRecorderService.h"
#include "platform/UserDefaults.h"
#include "support/CollectingNotifications.h"
#include <QCoreApplication>
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {
// A recorder whose start or stop fails, for the failure paths a real sound
// server cannot be made to produce on demand.
class FailingRecorder final : public RecordingBackend {
public:
    // Tests switch this between calls to let one start fail and the next succeed; stopping fails
    // in either case.
    bool failStart = true;
    // The answer is given inside the call, so a test can check the outcome on the very next line
    // without waiting.
    void startRecording(StartDone done) override { done(failStart ? QStringLiteral("device busy") : QString()); }
    void pauseRecording() override { }
    void resumeRecording() override { }
    void stopRecording(StopDone done) override { done({QString(), QStringLiteral("file missing")}); }
    void startMonitoring() override { ++monitorStarts; }
    // Counts how often monitoring is asked for, which is how a test sees that it resumes after a
    // discarded recording.
    int monitorStarts = 0;
};

// A sound server that holds every stream open until the test lets it go, and
// then opens it or refuses it.
class SlowServer {
public:
    ~SlowServer() { gate_.release(100); }
    // The returned function refers to this object, so the server has to be declared before the
    // AppState that uses it: locals are destroyed in reverse order.
    AudioRecorderService::CaptureOpener opener()
    {
        return [this](AudioCapture& capture, const QString& path, int channels, QString* error) {
            // Raised before the wait, so the test can tell that the opener has been entered. It
            // and refuse are atomic because the opener runs on another thread than the test.
            holding_.store(true);
            // Bounded: a start that waited on the caller's thread shows as a
            // server that answered before the test released it.
            gate_.tryAcquire(1, 20000);
            holding_.store(false);
            if (refuse.load()) {
                *error = QStringLiteral("Audio-Eingang konnte nicht geöffnet werden");
                return false;
            }
            // When not refused, the real capture is opened, so the file and its length in these
            // tests are genuine.
            return capture.start(path, channels, error);
        };
    }
    bool holding() const { return holding_.load(); }
    void release() { gate_.release(); }
    std::atomic<bool> refuse {false};

private:
    QSemaphore gate_;
    std::atomic<bool> holding_ {false};
};

// Lists file names without their directory, which callers put in front again.
QStringList tempRecordings()
{
    return QDir(TestEnvironment::home() + QStringLiteral("/.local/share/Halvora"))
        .entryList({QStringLiteral("temp_recording_*.wav")}, QDir::Files);
}

enum class S { Idle, Recording, Paused };
// A paused recording still counts as recording, so isRecording() is asked first and isPaused()
// decides only among the active states.
S stateOf(const AppState& a)
{
    if (!a.isRecording())
        return S::Idle;
    return a.isPaused() ? S::Paused : S::Recording;
}
}

// Three states times four operations give the twelve rows, so each combination has a defined
// result. Operations that do not fit, such as pausing while idle or starting while paused, have to
// leave the state as it was and report no error.
TEST(AppStateTest, RecordingStateMachine)
{
    enum class Op { Start, Pause, Resume, Stop };
    struct Case { S from; Op op; S to; };
    const Case cases[] = {
        {S::Idle, Op::Start, S::Recording},     {S::Idle, Op::Pause, S::Idle},
        {S::Idle, Op::Resume, S::Idle},         {S::Idle, Op::Stop, S::Idle},
        {S::Recording, Op::Start, S::Recording}, {S::Recording, Op::Pause, S::Paused},
        {S::Recording, Op::Resume, S::Recording}, {S::Recording, Op::Stop, S::Idle},
        {S::Paused, Op::Start, S::Paused},       {S::Paused, Op::Pause, S::Paused},
        {S::Paused, Op::Resume, S::Recording},   {S::Paused, Op::Stop, S::Idle},
    };
    ManualClock clock;
    // Entered before the state is created, so that the state works under the manual clock from its
    // construction on.
    ManualClock::Scope scope(clock);
    AppState state;
    for (const Case& c : cases) {
        // Brings the state to the row's starting point: nothing for idle, a start for recording, a
        // start and a pause for paused.
        if (c.from != S::Idle)
            state.startRecording();
        if (c.from == S::Paused)
            state.pauseRecording();
        // Ends the test if the preparation failed, since the row's result would mean nothing from
        // a wrong starting state.
        ASSERT_EQ(stateOf(state), c.from) << state.lastError().value_or(QString()).toStdString();
        switch (c.op) {
        case Op::Start: state.startRecording(); break;
        case Op::Pause: state.pauseRecording(); break;
        case Op::Resume: state.resumeRecording(); break;
        case Op::Stop: state.stopRecording(); break;
        }
        EXPECT_EQ(stateOf(state), c.to) << int(c.from) << " op " << int(c.op);
        // The reminder is tied to the paused state exactly: it appears on pausing and goes on
        // resume and on stop.
        EXPECT_EQ(state.isPauseReminderShown(), c.to == S::Paused);
        EXPECT_FALSE(state.lastError().has_value());
        // One AppState serves all rows, so each has to end idle. For a row that is idle already
        // this is the harmless stop the table itself covers.
        state.stopRecording();
    }
}

// Two seconds before the pause and three after it give 5; the ten seconds in between must not
// count, or the result would be 15.
TEST(AppStateTest, ClockStandsStillWhilePausedAndContinuesAfterResume)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    AppState state;
    state.startRecording();
    ASSERT_TRUE(state.isRecording());
    clock.advance(2000);
    state.pauseRecording();
    clock.advance(10000);
    // The clock is advanced in milliseconds while the duration is in whole seconds, so 2000 reads
    // as 2.
    EXPECT_EQ(state.recordingClock().duration(), 2);
    state.resumeRecording();
    clock.advance(3000);
    state.stopRecording();
    EXPECT_EQ(state.recordingClock().duration(), 5);
    clock.advance(5000);
    EXPECT_EQ(state.recordingClock().duration(), 5) << "the clock keeps its value after the stop";
}

// Runs without the manual clock, because the growth of the file depends on real audio arriving.
// The bounds are generous waits and not exact times.
TEST(AppStateTest, RealRecordingGrowsAndStopHandsTheWavToTheSaveSheet)
{
    AppState state;
    // Given out of order on purpose: the file name checked further down has the names sorted.
    state.setExtraParticipants(QStringLiteral("Zeta, Alpha"));
    state.startRecording();
    ASSERT_TRUE(state.isRecording()) << state.lastError().value_or(QString()).toStdString();
    ASSERT_TRUE(TestEnvironment::waitUntil([] { return tempRecordings().size() == 1; })) << "the file is made when the server answers";
    const QString path = TestEnvironment::home() + QStringLiteral("/.local/share/Halvora/") + tempRecordings().first();
    EXPECT_TRUE(QFileInfo(tempRecordings().first()).fileName().contains(QRegularExpression(
        QStringLiteral("^temp_recording_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.wav$"))));
    // Past the 44 bytes of the header, so a file that holds nothing but its header does not count
    // as recorded.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return QFileInfo(path).size() > 44 + 20000; }, 10000)) << "the sine source fills the file";
    const qint64 grown = QFileInfo(path).size();
    // A second, larger size shows that the data keeps coming and was not a single block written at
    // the start.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return QFileInfo(path).size() > grown; }, 10000));

    // Stopping from the paused state is the less common path; the log line expected below with
    // isPaused=true depends on this order.
    state.pauseRecording();
    state.stopRecording();
    EXPECT_FALSE(state.isRecording());
    EXPECT_FALSE(state.isPaused());
    ASSERT_TRUE(state.pendingWavURL().has_value());
    EXPECT_EQ(*state.pendingWavURL(), path);
    // Only the end is compared, since the name begins with the date of the recording.
    EXPECT_TRUE(state.pendingFilename().endsWith(QStringLiteral(" - Alpha - Zeta - Meeting")));

    QFile wav(path);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray header = wav.read(44);
    EXPECT_EQ(header.left(4), QByteArray("RIFF"));
    // In a plain 44 byte WAV header the last four bytes hold the length of the audio data, stored
    // little-endian. Adding the header's 44 has to give the file size; a header not updated at the
    // stop would fail here.
    const quint32 dataBytes = qFromLittleEndian<quint32>(header.constData() + 40);
    EXPECT_EQ(qint64(dataBytes) + 44, wav.size()) << "the header describes the whole file";

    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("[AppState] stopRecording: starting (isRecording=true, isPaused=true)")));
    EXPECT_TRUE(log.contains(QStringLiteral("[AppState] stopRecording: success — wav=%1, filename=%2")
                                 .arg(QFileInfo(path).fileName(), state.pendingFilename())));
}

// The review sheet is held back until the main window has had time to open. Only the delay runs on
// the manual clock; the WAV comes from the real recorder and has to be awaited first.
TEST(AppStateTest, SaveSheetFollowsAfterHalfASecondWhenTheMainWindowMustBeOpened)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    AppState state;
    state.startRecording();
    state.stopRecording();
    // Stopped before the server answered the start: handed on once it has.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state.pendingWavURL().has_value(); }));
    // No window is wider than 400 px here: the main window has to be opened first.
    EXPECT_TRUE(state.shouldOpenMainWindow());
    // One step short of the delay and then the last one: 499 + 1 = 500. This catches a sheet that
    // comes too early as well as one that comes too late.
    clock.advance(499);
    EXPECT_FALSE(state.showReviewSheet());
    clock.advance(1);
    EXPECT_TRUE(state.showReviewSheet());
    EXPECT_FALSE(state.shouldOpenMainWindow());
}

// Pauses or stops while the stream is still being opened, once with a server that then agrees and
// once with one that refuses. The user's action has to show at once in the state, although the
// recorder can only follow it later.
TEST(AppStateTest, StartingNeverWaitsForASlowSoundServer)
{
    enum class During { Pause, Stop };
    struct Case { During during; bool refuse; };
    const Case cases[] = {
        {During::Pause, false}, {During::Stop, false}, {During::Pause, true}, {During::Stop, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "during " << (c.during == During::Pause ? "pause" : "stop") << ", refused " << c.refuse);
        // Files left by an earlier case would spoil the check that a refused start leaves none
        // behind.
        for (const QString& f : tempRecordings())
            QFile::remove(TestEnvironment::home() + QStringLiteral("/.local/share/Halvora/") + f);
        SlowServer server;
        server.refuse = c.refuse;
        AppState state;
        // Has to be set before the start, which is what makes the recorder call the opener.
        state.audioRecorder().setCaptureOpener(server.opener());
        state.startRecording();
        // Back on the main thread while the server still holds the stream.
        ASSERT_TRUE(state.isRecording());
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return server.holding(); }));
        bool turned = false;
        // A timer of zero fires on the next pass of the event loop, so it can only turn the flag
        // if the start has not blocked this thread.
        QTimer::singleShot(0, [&] { turned = true; });
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return turned; })) << "the event loop runs meanwhile";
        // Checked again after the event loop ran: otherwise the steps below might act on a stream
        // that is already open and test nothing special.
        ASSERT_TRUE(server.holding());

        if (c.during == During::Pause) {
            state.pauseRecording();
            EXPECT_TRUE(state.isPaused());
        } else {
            state.stopRecording();
            EXPECT_FALSE(state.isRecording());
            EXPECT_FALSE(state.pendingWavURL().has_value()) << "nothing to hand on before the server answers";
        }
        // One permit lets exactly one waiting open call continue; each case creates its own server
        // and so starts with none.
        server.release();

        if (c.refuse) {
            // Reported as any failed start; the state is idle again.
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state.lastError().has_value(); }));
            // The application's own prefix followed by the text the opener put into its error
            // argument, which shows that the reason is passed through unchanged.
            EXPECT_EQ(state.lastError(), QStringLiteral("Aufnahme konnte nicht gestartet werden: Audio-Eingang konnte nicht geöffnet werden"));
            EXPECT_FALSE(state.isRecording());
            EXPECT_FALSE(state.isPaused());
            EXPECT_FALSE(state.isPauseReminderShown());
            EXPECT_FALSE(state.pendingWavURL().has_value());
            EXPECT_TRUE(tempRecordings().isEmpty());
            // The checks below need a recording, and a refused start has none.
            continue;
        }
        if (c.during == During::Pause) {
            // The pause reached the stream once it was open; the recording goes on after it.
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state.audioRecorder().isRecordingActive() && !server.holding(); }));
            state.resumeRecording();
            // Waits for frames written after the resume, so that the size check at the end has a
            // known lower bound.
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state.audioRecorder().framesWritten() > 4410; }));
            state.stopRecording();
        }
        // No recording is lost: the WAV reaches the save sheet, complete.
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state.pendingWavURL().has_value(); }));
        EXPECT_FALSE(state.lastError().has_value());
        QFile wav(*state.pendingWavURL());
        ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
        // Even a recording stopped before the stream opened has to have a full header whose length
        // field matches the file.
        const QByteArray header = wav.read(44);
        ASSERT_EQ(header.size(), 44);
        EXPECT_EQ(qint64(qFromLittleEndian<quint32>(header.constData() + 40)) + 44, wav.size());
        // At 4 bytes a frame, 4410 frames and the header make 17684 bytes. The stop case is left
        // out, as it may end with next to no audio.
        if (c.during == During::Pause)
            EXPECT_GT(wav.size(), 44 + 4410 * 4);
    }
}

// First a start that fails, then a stop that fails after a good start. Both have to end idle with
// a message for the user; the failed stop must also not open the save sheet or leave a pending
// WAV.
TEST(AppStateTest, RecorderFailuresAreReportedAndLeaveTheStateIdle)
{
    auto owned = std::make_unique<FailingRecorder>();
    // The state takes over ownership below, so this plain pointer is how the test still reaches
    // the recorder; it is valid while the state lives.
    FailingRecorder* recorder = owned.get();
    AppState state(std::move(owned));
    state.startRecording();
    EXPECT_FALSE(state.isRecording());
    EXPECT_EQ(state.lastError(), QStringLiteral("Aufnahme konnte nicht gestartet werden: device busy"));

    recorder->failStart = false;
    state.startRecording();
    ASSERT_TRUE(state.isRecording());
    EXPECT_FALSE(state.lastError().has_value()) << "a successful start clears the error";
    // Pausing first means the failed stop also has to clear the pause and its reminder, not just
    // the recording flag.
    state.pauseRecording();
    state.stopRecording();
    EXPECT_FALSE(state.isRecording());
    EXPECT_FALSE(state.isPaused());
    EXPECT_FALSE(state.isPauseReminderShown());
    EXPECT_FALSE(state.showReviewSheet());
    EXPECT_FALSE(state.pendingWavURL().has_value());
    EXPECT_EQ(state.lastError(), QStringLiteral("Fehler beim Stoppen: file missing"));
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("[ERROR] [AppState] Recording start failed: device busy")));
    EXPECT_TRUE(log.contains(QStringLiteral("[ERROR] [AppState] stopRecording: failed — file missing")));
}

// The rows spell out the naming rules: date, sorted names, then the title, or "Meeting" if none is
// given. Extra names are split at commas and hyphens, and blank parts are dropped. Characters such
// as a slash or a colon are removed without a substitute, so "Review / Planung" keeps two spaces
// and a title made of them alone leaves nothing after the last separator.
TEST(AppStateTest, FileNameFromDateNamesAndMeetingTitle)
{
    const QDate day(2025, 5, 2);
    struct Case { QStringList selected; QString extra; std::optional<QString> title; QString expected; };
    const Case cases[] = {
        {{}, QString(), std::nullopt, QStringLiteral("2025-05-02 - Meeting")},
        {{QStringLiteral("Zeta"), QStringLiteral("Alpha")}, QString(), std::nullopt, QStringLiteral("2025-05-02 - Alpha - Zeta - Meeting")},
        {{}, QStringLiteral("Alpha - Beta, , Gamma"), std::nullopt, QStringLiteral("2025-05-02 - Alpha - Beta - Gamma - Meeting")},
        {{}, QStringLiteral("Alpha-Beta"), std::nullopt, QStringLiteral("2025-05-02 - Alpha - Beta - Meeting")},
        {{QStringLiteral("Özil"), QStringLiteral("Maier")}, QString(), QStringLiteral("Quartals-Review / Planung"),
            QStringLiteral("2025-05-02 - Maier - Özil - Quartals-Review  Planung")},
        {{QStringLiteral("?*:")}, QStringLiteral("  "), QStringLiteral("Review: Q3"), QStringLiteral("2025-05-02 - Review Q3")},
        {{}, QString(), QStringLiteral("<>|"), QStringLiteral("2025-05-02 - ")},
        {{QStringLiteral("bob"), QStringLiteral("Anna")}, QStringLiteral("Anna"), QStringLiteral("Straße"),
            QStringLiteral("2025-05-02 - Anna - Anna - bob - Straße")},
    };
    for (const Case& c : cases) {
        // A set has no order of its own, so the expected order can only come from the function's
        // sorting. That sorting puts "bob" after "Anna" and "Özil" after "Maier"; a name both
        // selected and typed appears twice.
        const QSet<QString> selected(c.selected.begin(), c.selected.end());
        EXPECT_EQ(AppState::generateFilename(day, selected, c.extra, c.title), c.expected) << c.expected.toStdString();
    }
}

// Start-up settings are read when the state is constructed, so the test needs two objects: one on
// untouched defaults and one after both keys are set.
TEST(AppStateTest, StartUpReadsOnboardingAndDemoModeAndWritesDemoModeBack)
{
    {
        // The inner braces end this state before the settings change, so only the second one can
        // react to them.
        AppState fresh;
        EXPECT_TRUE(fresh.isInOnboarding());
        EXPECT_FALSE(fresh.isDemoMode());
        EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("app.demoMode")), false);
    }
    UserDefaults::standard().setBool(QStringLiteral("onboarding.completed"), true);
    UserDefaults::standard().setBool(QStringLiteral("app.demoMode"), true);
    AppState state;
    EXPECT_FALSE(state.isInOnboarding());
    EXPECT_TRUE(state.isDemoMode());
    // Switching the mode off has to reach the stored settings too, or the next start would be in
    // demo mode again.
    state.setIsDemoMode(false);
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("app.demoMode")), false);
}

// Covers both sides of one switch: without a notification service the text goes to the log and
// nothing is posted, and with one an error is posted although no window exists to show it.
TEST(AppStateTest, NotificationsWithoutAServerOnlyLog)
{
    CollectingNotifications notifications;
    notifications.available = false;
    // Replaces the shared service for the whole process, so the last line takes it back before the
    // local object goes out of scope.
    NotificationService::setShared(&notifications);
    AppState state;
    state.showNotification(QStringLiteral("Halvora"), QStringLiteral("Text"));
    EXPECT_TRUE(notifications.posted.isEmpty());
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("[INFO] [AppState] Notification (no bundle): Halvora - Text")));
    notifications.available = true;
    // No window at all: the error goes out as a notification titled with the app's name.
    state.presentUserError(QStringLiteral("Upload fehlgeschlagen"));
    ASSERT_EQ(notifications.posted.size(), 1);
    EXPECT_EQ(notifications.posted.first(), qMakePair(QStringLiteral("Halvora"), QStringLiteral("Upload fehlgeschlagen")));
    // The notification stands in for the notice inside a window, so the same error is not kept to
    // be shown a second time.
    EXPECT_FALSE(state.errorNotice().has_value());
    NotificationService::setShared(nullptr);
}

// Contrasts the two ways out of the save sheet: cancelling closes it and keeps file and name, so
// the recording can still be saved, while discarding deletes the file and clears both.
TEST(AppStateTest, SaveSheetExits)
{
    auto owned = std::make_unique<FailingRecorder>();
    FailingRecorder* recorder = owned.get();
    AppState state(std::move(owned));
    // The file is written by hand and the pending values are set directly, so no recording is
    // needed to reach the save sheet.
    const QString wav = TestEnvironment::writeFile(QStringLiteral(".local/share/Halvora/temp_recording_X.wav"), "RIFF");
    state.setPendingWavURL(wav);
    state.setPendingFilename(QStringLiteral("2025-05-02 - Meeting"));
    state.setShowReviewSheet(true);
    state.cancelSave();
    EXPECT_FALSE(state.showReviewSheet());
    EXPECT_TRUE(QFile::exists(wav));
    EXPECT_EQ(state.pendingFilename(), QStringLiteral("2025-05-02 - Meeting")) << "the name stays while a WAV is pending";

    // Taken as a starting value because the state may have asked for monitoring before; what
    // counts is that discarding adds exactly one.
    const int before = recorder->monitorStarts;
    state.discardRecording();
    EXPECT_FALSE(QFile::exists(wav));
    EXPECT_FALSE(state.pendingWavURL().has_value());
    EXPECT_TRUE(state.pendingFilename().isEmpty());
    EXPECT_EQ(recorder->monitorStarts, before + 1);
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("cancelSave: review sheet geschlossen (non-destruktiv, WAV bleibt erhalten)")));
    EXPECT_TRUE(log.contains(QStringLiteral("discardRecording: WAV bewusst geloescht — temp_recording_X.wav")));
}

// Starts with two static checks on single records, then changes stored records and finally reads
// them back from a newly opened store.
TEST(AppStateTest, WorkshopFlags)
{
    using S = TranscriptionStatus;
    struct Case { QString statusRaw; bool withUtterances; bool convertible; bool retranscribable; };
    // Converting needs speech segments and a finished status, which includes one still waiting for
    // its speakers. Transcribing again is offered for failed records and, as the last row shows,
    // for a status text that is not recognised.
    const Case cases[] = {
        {QStringLiteral("complete"), true, true, false},
        {QStringLiteral("complete"), false, false, false},
        {QStringLiteral("needsSpeakerAssignment"), true, true, false},
        {QStringLiteral("transcribing"), true, false, false},
        {QStringLiteral("failed"), true, false, true},
        {QStringLiteral("kaputt"), false, false, true},
    };
    for (const Case& c : cases) {
        auto t = Transcription::create(QStringLiteral("T"), QDateTime::currentDateTime(), QStringLiteral("de"));
        // Set as raw text, since a value outside the enumeration could not be given any other way.
        t->setStatusRaw(c.statusRaw);
        if (c.withUtterances)
            t->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("Hallo"), 0, 1)});
        EXPECT_EQ(AppState::isWorkshopConvertible(*t), c.convertible) << c.statusRaw.toStdString();
        EXPECT_EQ(AppState::isWorkshopRetranscribable(*t), c.retranscribable) << c.statusRaw.toStdString();
    }

    AppState state;
    DatabaseService& store = DatabaseService::shared();
    auto complete = Transcription::create(QStringLiteral("Runde"), QDateTime::currentDateTime(), QStringLiteral("de"));
    complete->setStatus(S::complete);
    store.modelContext().insert(complete);
    auto failed = Transcription::create(QStringLiteral("Kaputt"), QDateTime::currentDateTime(), QStringLiteral("de"));
    failed->setStatus(S::failed);
    store.modelContext().insert(failed);
    store.save();

    // The second argument ends up in autoDetectSpeakers(), as this call and the one with false
    // show. Converting a complete record sends it back to speaker assignment and makes it the one
    // offered there.
    state.convertToWorkshop(complete, true);
    EXPECT_EQ(complete->status(), S::needsSpeakerAssignment);
    EXPECT_TRUE(complete->isWorkshopMode());
    EXPECT_TRUE(complete->autoDetectSpeakers());
    EXPECT_EQ(state.speakerAssignmentTranscription(), complete);
    state.convertToWorkshop(failed, false);
    EXPECT_EQ(failed->status(), S::failed) << "only a complete record changes its status";
    EXPECT_TRUE(failed->isWorkshopMode());
    EXPECT_FALSE(failed->autoDetectSpeakers());
    EXPECT_EQ(state.speakerAssignmentTranscription(), failed);

    // Sets the failed record up as a workshop once more. Reverting then has to clear both flags
    // while status and title stay as they were.
    state.transcribeAsWorkshop(failed, false, true);
    state.revertWorkshop(*failed);
    EXPECT_FALSE(failed->isWorkshopMode());
    EXPECT_FALSE(failed->autoDetectSpeakers());
    EXPECT_EQ(failed->status(), S::failed);
    EXPECT_EQ(failed->title(), QStringLiteral("Kaputt"));

    // What was saved is what a fresh start reads.
    DatabaseService::resetForTesting();
    // Without this flag an empty result would pass, because the checks inside the loop would never
    // run.
    bool found = false;
    for (const auto& t : DatabaseService::shared().fetchAllTranscriptions()) {
        if (t->title() == QStringLiteral("Runde")) {
            found = true;
            EXPECT_TRUE(t->isWorkshopMode());
            EXPECT_EQ(t->status(), S::needsSpeakerAssignment);
        }
    }
    EXPECT_TRUE(found);
}

// Looks for callbacks that fire into a destroyed state. There is little to compare, so the test
// succeeds by reaching its end without a crash.
TEST(AppStateTest, SeveralStatesComeAndGoUnderOneClock)
{
    // Whatever a state leaves queued or scheduled (its start-up work, the
    // recording clock, the meter, the save sheet's delay) must die with it.
    ManualClock clock;
    ManualClock::Scope scope(clock);
    // Two rounds, because each destroys a different state first.
    for (int round = 0; round < 2; ++round) {
        auto first = std::make_unique<AppState>();
        auto second = std::make_unique<AppState>();
        first->startRecording();
        clock.advance(1100);
        first->pauseRecording();
        first->resumeRecording();
        clock.advance(50);
        // Starts the save sheet's delay of 500 ms; with only 75 passing before the reset below, it
        // is still running then.
        first->stopRecording();
        second->startRecording();
        clock.advance(75);
        // Gone while its recording, its save-sheet delay and its clock tick are pending.
        (round % 2 ? first : second).reset();
        clock.advance(2000);
        // One of the two is empty already, and resetting an empty pointer does nothing.
        first.reset();
        second.reset();
        clock.advance(5000);
    }
    // Gone while the recovery scan started at birth is still ending on a worker.
    QDir().mkpath(Paths::dataDir());
    // How far the worker has got at the moment of destruction varies, so the short life is
    // repeated to meet different points of it.
    for (int i = 0; i < 20; ++i) {
        auto state = std::make_unique<AppState>();
        // One pass of the event loop lets the queued start-up work begin before the state goes
        // away.
        QCoreApplication::processEvents();
        state.reset();
    }
    // Gives timers left over from those twenty states a last chance to fire.
    clock.advance(1000);
    SUCCEED();
}
