// Each action of MeetingActionGate called where it starts (not through an
// entry that would stop it first), in each state the gate refuses it: no
// request reaches the fake backend on 127.0.0.1, the library file, the
// recording and the vault stay byte for byte as they were, and the meeting
// keeps its status and its job. The actions' own refusals are what stands
// here: the entries are disabled, but a road that forgets one must not start.
#include "app/AppState.h"
#include "app/analysis/MeetingSummaryService.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "app/pipeline/TranscriptionQueue.h"
#include "core/SettingsKeys.h"
#include "models/CustomPrompt.h"
#include "models/Transcription.h"
#include "models/TranscriptionStatus.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "presentation/analysis/AIAnalysisViewModel.h"
#include "services/export/ObsidianExportService.h"
#include "services/store/DatabaseService.h"
#include "presentation/RecordingTrims.h"
#include "services/store/MeetingActionGate.h"
#include "services/store/MeetingReadGate.h"
#include "services/store/ProcessedMarker.h"
#include "support/AudioTestUtil.h"
#include "support/DamagedPages.h"
#include "support/FakeBackend.h"
#include "support/IdleRecorder.h"
#include "support/SignedInFixture.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"
#include "views/mainwindow/transcription/DetailScreenHandOffs.h"
#include "views/trimmer/AudioTrimmerView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace {
const QByteArray kMarker = "Zeile-des-Transkripts-";

QString vault() { return TestEnvironment::home() + QStringLiteral("/Notizen"); }
QString storeFile() { return Paths::xdgDataHome() + QStringLiteral("/Halvora/Halvora.store"); }

// Every file the actions could change, each with a hash of its bytes.
QMap<QString, QByteArray> files(const QString& audio)
{
    QStringList paths {storeFile(), storeFile() + QStringLiteral("-wal"), audio};
    for (QDirIterator it(vault(), QDir::Files | QDir::Hidden); it.hasNext();)
        paths << it.next();
    QMap<QString, QByteArray> out;
    for (const QString& path : paths) {
        QFile f(path);
        out.insert(path, f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray());
    }
    return out;
}

class MeetingActionRefusalsTest : public SignedInFixture {
protected:
    QString audio;

    void SetUp() override
    {
        SignedInFixture::SetUp();
        if (HasFatalFailure())
            return;
        fake.setReply(QStringLiteral("/api/transcribe/status"), FakeBackend::Reply::json({{"status", "processing"}}));
        audio = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Aufnahmen/Termin.wav")),
            QStringLiteral("sine=frequency=440:duration=4"));
        QDir().mkpath(vault());
        UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, vault());
        openState();
    }

    // The state after a start, once what the start asks the backend has
    // been asked.
    void openState()
    {
        appState = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
        TestEnvironment::waitUntil([&] {
            clock.advance(100);
            return false;
        }, 300);
    }

    void TearDown() override
    {
        if (QWidget* trimmer = trimmerWindow())
            trimmer->close();
        QApplication::processEvents();
        SignedInFixture::TearDown();
    }

    // A copy of the recording of a meeting's own: no two meetings name one file.
    QString ownCopy()
    {
        const QString copy = AudioTestUtil::home(QStringLiteral("Aufnahmen/Termin-%1.wav").arg(++copies));
        EXPECT_TRUE(QFile::copy(audio, copy));
        return copy;
    }
    int copies = 0;

    std::shared_ptr<Transcription> meeting(const QString& title, const QString& status, const QString& transcript,
        const std::optional<QString>& job = std::nullopt)
    {
        auto t = Transcription::create(title, QDateTime(QDate(2026, 3, 2), QTime(9, 30)), QStringLiteral("de"));
        t->setAudioURL(QUrl::fromLocalFile(ownCopy()));
        t->setDuration(4);
        t->setStatusRaw(status);
        if (!transcript.isEmpty()) {
            t->setTranscriptText(transcript);
            t->setUtterances({Utterance(QStringLiteral("A"), transcript, 0, 4)});
        }
        t->setCloudJobId(job);
        DatabaseService::shared().modelContext().insert(t);
        EXPECT_TRUE(DatabaseService::shared().save());
        return t;
    }

    struct Row {
        const char* action;
        const char* state;
        std::shared_ptr<Transcription> meeting;
        std::function<void(const std::shared_ptr<Transcription>&)> call;
        // The status the action leaves; unchanged when none is named.
        const char* statusAfter = nullptr;
    };

    // Calls each row's action and looks at what it left.
    void expectRefused(const QList<Row>& rows)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.action) + ", " + row.state);
            const auto before = files(row.meeting->audioURL()->toLocalFile());
            const QString status = row.meeting->statusRaw();
            const auto job = row.meeting->cloudJobId();
            const auto verdict = MeetingActionGate::refusalToRun(actionOf(row.action), *row.meeting);
            ASSERT_TRUE(verdict) << "the gate lets it run";
            fake.clearLog();
            appState->setLastError(std::nullopt);
            row.call(row.meeting);
            // A start that was let through reaches the backend within this.
            TestEnvironment::waitUntil([&] {
                clock.advance(100);
                return !fake.requests().isEmpty();
            }, 800);
            QStringList reached;
            for (const FakeBackend::Request& q : fake.requests())
                reached << q.path;
            EXPECT_TRUE(reached.isEmpty()) << reached.join(u", ").toStdString();
            const auto after = files(row.meeting->audioURL()->toLocalFile());
            for (auto it = before.begin(); it != before.end(); ++it)
                EXPECT_EQ(after.value(it.key()), it.value()) << "changed: " << it.key().toStdString();
            EXPECT_EQ(after.keys(), before.keys());
            EXPECT_EQ(row.meeting->statusRaw().toStdString(), row.statusAfter ? row.statusAfter : status.toStdString());
            EXPECT_EQ(row.meeting->cloudJobId(), job);
        }
    }

    static MeetingAction actionOf(const char* name)
    {
        static const QHash<QString, MeetingAction> names {{QStringLiteral("transcribe"), MeetingAction::transcribe},
            {QStringLiteral("as workshop"), MeetingAction::transcribeAsWorkshop}, {QStringLiteral("summary"), MeetingAction::summary},
            {QStringLiteral("prompt"), MeetingAction::prompt},
            {QStringLiteral("export"), MeetingAction::exportNote}, {QStringLiteral("mark"), MeetingAction::markProcessed},
            {QStringLiteral("delete"), MeetingAction::remove}, {QStringLiteral("edit"), MeetingAction::edit},
            {QStringLiteral("trim"), MeetingAction::trim}};
        return names.value(QString::fromLatin1(name).section(QLatin1Char(':'), 0, 0));
    }

    // ---- the entry points -------------------------------------------------
    void retry(const std::shared_ptr<Transcription>& t) { appState->retryTranscription(t); }
    // The job the queue starts, as one queued before the refusal arose: its
    // record marked as the queue marks it, and failed by the refusal.
    void queuedJob(const std::shared_ptr<Transcription>& t)
    {
        t->setStatus(TranscriptionStatus::uploading);
        appState->pipeline().transcriptions().enqueue({t, true, false});
    }
    void asWorkshop(const std::shared_ptr<Transcription>& t, bool asked) { appState->transcribeAsWorkshop(t, true, asked); }
    // The job says the gate's reason: in a damaged library the call to the
    // backend would refuse as well, but with the store's reason, not the
    // meeting's.
    void summaryJob(const std::shared_ptr<Transcription>& t)
    {
        const auto expected = MeetingActionGate::refusalToRun(MeetingAction::summary, *t);
        // Outlives the call: a job let through answers later.
        auto told = std::make_shared<std::optional<QString>>();
        MeetingSummaryService::performAutoSummary(t->id(), DatabaseService::shared().modelContext(), appState.get(),
            [told](Result<void, QString> r) { *told = r ? std::nullopt : std::optional<QString>(r.error()); });
        EXPECT_EQ(*told, expected);
    }
    void analysisTab(const std::shared_ptr<Transcription>& t)
    {
        AIAnalysisViewModel tab(t, appState.get());
        tab.generateSummary();
    }
    void exportNote(const std::shared_ptr<Transcription>& t)
    {
        EXPECT_FALSE(ObsidianExportService::exportTranscription(*t, vault(), true));
    }

    // The trimmer of a meeting, opened while the trim could run; its start
    // is pressed later.
    QWidget* trimmerWindow() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->findChild<AudioTrimmerView*>())
                return w;
        return nullptr;
    }
    QAbstractButton* openTrimmer(const std::shared_ptr<Transcription>& t)
    {
        // The cut takes the meeting's place as the detail view's entries put it.
        DetailScreenHandOffs::trimMeeting(nullptr, t, [t](const QString& staged, double seconds) {
            RecordingTrims::shared().apply(*t, staged, seconds);
        });
        QAbstractButton* trim = nullptr;
        EXPECT_TRUE(TestEnvironment::waitUntil([&] {
            QWidget* w = trimmerWindow();
            trim = w ? w->findChild<QAbstractButton*>(QStringLiteral("trimButton")) : nullptr;
            return trim && trim->isEnabled();
        }, 10000)) << "the trimmer did not load";
        return trim;
    }
    // The trimmer says the gate's reason where the trim starts; it closes
    // after a trim that ran.
    std::function<void(const std::shared_ptr<Transcription>&)> pressTrim(QPointer<QAbstractButton> trim)
    {
        return [this, trim](const std::shared_ptr<Transcription>& t) {
            if (!trim)
                return ADD_FAILURE() << "the trimmer closed as after a trim";
            const auto reason = MeetingActionGate::refusalToRun(MeetingAction::trim, *t);
            trim->click();
            QLabel* said = nullptr;
            ASSERT_TRUE(TestEnvironment::waitUntil([&] {
                QWidget* w = trimmerWindow();
                said = w ? w->findChild<QLabel*>(QStringLiteral("errorText")) : nullptr;
                return !trim || (said && said->isVisible() && !said->text().isEmpty());
            }, 20000));
            ASSERT_TRUE(trim) << "the trimmer closed as after a trim";
            EXPECT_EQ(said->text(), reason.value_or(QString()));
        };
    }
};
}

// In an intact library: the meeting that keeps the job of a quit (its old
// transcript kept from before a new transcription), one being transcribed
// anew, one stored without a transcript.
TEST_F(MeetingActionRefusalsTest, EachActionRefusesWhereItStartsBesideAJobAndWithoutATranscript)
{
    const auto kept = meeting(QStringLiteral("Nach dem Beenden"), QStringLiteral("failed"), QStringLiteral("Alter Text."),
        QStringLiteral("job-laeuft"));
    const auto running = meeting(QStringLiteral("Wird transkribiert"), QStringLiteral("transcribing"), QStringLiteral("Alter Text."),
        QStringLiteral("job-2"));
    const auto bare = meeting(QStringLiteral("Ohne Transkript"), QStringLiteral("complete"), QString());
    const auto trimmed = meeting(QStringLiteral("Zum Kürzen"), QStringLiteral("complete"), QStringLiteral("Text."));
    using T = const std::shared_ptr<Transcription>&;
    expectRefused({
        {"as workshop", "keeps a job, unasked", kept, [&](T t) { asWorkshop(t, false); }},
        {"summary: its job", "keeps a job", kept, [&](T t) { summaryJob(t); }},
        {"summary: its job", "transcribing", running, [&](T t) { summaryJob(t); }},
        {"summary: its job", "complete without transcript", bare, [&](T t) { summaryJob(t); }},
        {"summary: Analysis tab", "keeps a job", kept, [&](T t) { analysisTab(t); }},
        {"summary: Analysis tab", "transcribing", running, [&](T t) { analysisTab(t); }},
        {"summary: Analysis tab", "complete without transcript", bare, [&](T t) { analysisTab(t); }},
        {"export", "transcribing", running, [&](T t) { exportNote(t); }},
        {"export", "complete without transcript", bare, [&](T t) { exportNote(t); }},
    });

    // The trim: opened while it could run, started once the meeting keeps a
    // job (unasked) and once it is being transcribed.
    QPointer<QAbstractButton> trim = openTrimmer(trimmed);
    ASSERT_TRUE(trim);
    trimmed->setCloudJobId(QStringLiteral("job-3"));
    ASSERT_TRUE(DatabaseService::shared().save());
    expectRefused({{"trim", "keeps a job, unasked", trimmed, pressTrim(trim)}});
    trimmed->setCloudJobId(std::nullopt);
    trimmed->setStatusRaw(QStringLiteral("uploading"));
    ASSERT_TRUE(DatabaseService::shared().save());
    expectRefused({{"trim", "uploading", trimmed, pressTrim(trim)}});
    EXPECT_TRUE(trimmerWindow()) << "the trimmer closed as after a trim";
}

// In a damaged library: a meeting whose transcript lies on damaged pages,
// and a readable one beside it.
TEST_F(MeetingActionRefusalsTest, EachActionRefusesWhereItStartsInADamagedLibrary)
{
    const QString damagedTitle = QStringLiteral("Quartalsgespräch");
    {
        QString text;
        for (int i = 0; i < 4000; ++i)
            text += QString::fromLatin1(kMarker) + QString::number(i) + QLatin1Char(' ');
        const auto damaged = meeting(damagedTitle, QStringLiteral("complete"), text);
        ASSERT_TRUE(ObsidianExportService::exportTranscription(*damaged, vault(), false));
        meeting(QStringLiteral("Lesbar"), QStringLiteral("complete"), QStringLiteral("Lesbarer Text."));
        DatabaseService::shared().modelContext().insert(
            CustomPrompt::create(QStringLiteral("Risiken"), QStringLiteral("Nenne die Risiken."), false));
        ASSERT_TRUE(DatabaseService::shared().save());
        appState.reset();
        ASSERT_NO_FATAL_FAILURE(StoreRestarts::quitAndFinishOneTimeWork());
        ASSERT_GT(DamagedPages::overwriteOverflowPagesHolding(storeFile(), kMarker), 0);
        ASSERT_FALSE(DatabaseService::start());
        openState();
    }
    std::shared_ptr<Transcription> unreadable;
    std::shared_ptr<Transcription> readable;
    for (const auto& t : DatabaseService::shared().fetchAllTranscriptions())
        (t->title() == damagedTitle ? unreadable : readable) = t;
    ASSERT_TRUE(unreadable && readable);
    const auto prompts = DatabaseService::shared().modelContext().fetch<CustomPrompt>(
        [](const CustomPrompt& p) { return p.title() == QLatin1String("Risiken"); });
    ASSERT_EQ(prompts.size(), 1u);
    CustomPrompt* prompt = prompts.front().get();
    // The trimmer opens while nothing has met the damage yet.
    QPointer<QAbstractButton> trim = openTrimmer(readable);
    ASSERT_TRUE(trim);
    ASSERT_TRUE(MeetingReadGate::refusalNow(unreadable.get()));
    ASSERT_TRUE(DatabaseService::shared().damage());

    using T = const std::shared_ptr<Transcription>&;
    QList<Row> rows;
    for (const auto& [state, t] : {std::pair {"unreadable", unreadable}, std::pair {"damaged library", readable}}) {
        rows << Row {"transcribe: retry", state, t, [&](T m) { retry(m); }}
             << Row {"transcribe: the queue's job", state, t, [&](T m) { queuedJob(m); }, "failed"}
             << Row {"as workshop", state, t, [&](T m) { asWorkshop(m, true); }}
             << Row {"summary: its job", state, t, [&](T m) { summaryJob(m); }}
             << Row {"summary: Analysis tab", state, t, [&](T m) { analysisTab(m); }}
             << Row {"prompt: Analysis tab", state, t, [&, prompt](T m) { AIAnalysisViewModel(m, appState.get()).runPrompt(prompt); }}
             << Row {"mark", state, t, [&](T m) { ProcessedMarker::umschalten(*m, DatabaseService::shared().modelContext()); }}
             << Row {"delete", state, t, [&](T m) { appState->deleteMeetings(DatabaseService::shared().modelContext(), {m}); }}
             << Row {"edit: as workshop", state, t, [&](T m) { appState->convertToWorkshop(m, true); }}
             << Row {"edit: workshop off", state, t, [&](T m) { appState->revertWorkshop(*m); }};
    }
    rows << Row {"export", "unreadable", unreadable, [&](T m) { exportNote(m); }};
    rows << Row {"trim", "damaged library", readable, pressTrim(trim)};
    expectRefused(rows);
    EXPECT_EQ(DatabaseService::shared().fetchAllTranscriptions().size(), 2);
}
