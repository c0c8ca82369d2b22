// Each road that writes a file before its result is whole, killed by strace
// at each of its own stages (see below).
#include "app/AppState.h"
#include "app/pipeline/TempFolderSweep.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/WorkPool.h"
#include "platform/WritableOwnFile.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/RecordingTrims.h"
#include "presentation/importing/AudioImportIntake.h"
#include "platform/AppLogger.h"
#include "platform/PartialFiles.h"
#include "services/audio/AudioMergeService.h"
#include "services/audio/MP3ConverterService.h"
#include "services/store/DatabaseService.h"
#include "services/store/DebugExportService.h"
#include "services/store/DumpLedger.h"
#include "services/voicememos/VoiceMemosCatalog.h"
#include "support/AudioRoads.h"
#include "support/AudioTestUtil.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>

#include <sys/prctl.h>

using namespace AudioTestUtil;

// Each road killed at each of its own stages, learnt from what the road
// really does: one run under strace names every call of the program's own
// threads that changes the file system's names (a file made, renamed,
// linked or removed; a folder made or removed) and the library's commit
// (the sync of its write-ahead log); then one run for each of them, killed
// by strace exactly there (the call is not made). ffmpeg's own calls are not
// among them: ffmpeg writes only its output, and the kill half-way above
// stands for every moment it writes. After each kill the next start's
// recovery runs (the journal's replacements, the sweep); every meeting's
// audio is then as it was or the road's new whole file with its record,
// nothing the road made is left but a whole result of its own, and the files
// at the other roads' names (planted there, someone else's) are untouched.
// A quit is no separate row: it runs between two of the main thread's
// steps, which are among these kill points, and removes only what the run
// names, as the start after a kill does (MeetingAudioTest has the quit
// during each road).
namespace {
constexpr auto kStagedVar = "HALVORA_TEST_STAGED_ROAD";
constexpr auto kStagedHomeVar = "HALVORA_TEST_STAGED_HOME";

// The inputs of the roads MeetingAudioTest runs, in the test's home.
namespace Staged {
QString source() { return AudioTestUtil::home(QStringLiteral("in/Besprechung.m4a")); }
QString recording() { return AudioTestUtil::home(QStringLiteral("in/temp_recording.wav")); }
QString meetingFile() { return AudioTestUtil::home(QStringLiteral("in/Termin.m4a")); }
AudioRoads::Inputs inputs() { return {source(), recording(), meetingFile()}; }
QStringList folders() { return {AudioTestUtil::home(QStringLiteral("in")), MP3ConverterService::defaultDirectory(), Paths::tempDir()}; }

// Each `seconds` long.
void makeInputs(int seconds)
{
    const QString length = QStringLiteral(":duration=%1").arg(seconds);
    AudioTestUtil::makeAudio(source(), QStringLiteral("sine=frequency=300") + length);
    AudioTestUtil::makeAudio(recording(), QStringLiteral("sine=frequency=500") + length);
    AudioTestUtil::makeAudio(meetingFile(), QStringLiteral("sine=frequency=700") + length);
}
}

// The roads of the stage table: those MeetingAudioTest runs, the merge, a
// dropped file's copy for the import form and the library's dump (both
// written on a thread of the pool).
std::vector<std::string> stagedRoads()
{
    std::vector<std::string> names;
    for (const AudioRoads::Road& road : AudioRoads::all())
        names.emplace_back(road.name);
    names.emplace_back("merge");
    names.emplace_back("drop");
    names.emplace_back("dump");
    return names;
}

QString musik() { return TestEnvironment::home() + QStringLiteral("/Musik"); }

// The folders the staged roads write in, beyond those MeetingAudioTest watches.
QStringList watchedFolders() { return Staged::folders() << musik() << DebugExportService::dumpFolder(); }

std::shared_ptr<Transcription> meetingOf(const QString& audio)
{
    for (const auto& t : DatabaseService::shared().modelContext().fetch<Transcription>())
        if (t->audioURL() && t->audioURL()->toLocalFile() == audio)
            return t;
    return nullptr;
}

// In the child: the parent's home as its own, the library open and the pool's
// threads started (strace follows the threads there are at the go), then the
// road to its end once the parent says go.
void runStaged(const QString& road)
{
    TestHome::applyEnvironment(qEnvironmentVariable(kStagedHomeVar));
    DatabaseService::resetForTesting();
    PartialFiles::resetForTesting();
    ASSERT_TRUE(meetingOf(Staged::meetingFile()));
    // Each job holds its thread until all have one, so that the pool makes
    // as many; bounded, where a thread is busy with something else.
    std::atomic<int> started = 0;
    std::atomic<int> ended = 0;
    const QDeadlineTimer bound(2000);
    for (int i = 0; i < 8; ++i)
        WorkPool::shared().run([&] {
            ++started;
            while (started < 8 && !bound.hasExpired())
                QThread::yieldCurrentThread();
            ++ended;
        });
    while (ended < 8)
        QThread::yieldCurrentThread();
    // The drop goes through the window's intake, on the application state,
    // whose start (and its sweep) is over before the go.
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindowViewModel> window;
    std::unique_ptr<AudioImportIntake> intake;
    QByteArray dropped;
    if (road == QLatin1String("drop")) {
        static ManualClock clock;
        static ManualClock::Scope scope {clock};
        state = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
        window = std::make_unique<MainWindowViewModel>(*state);
        intake = std::make_unique<AudioImportIntake>(*state, *window);
        state->pipeline().startSweep().waitForFinished();
        QCoreApplication::processEvents();
        QFile f(Staged::recording());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        dropped = f.readAll();
    }
    // The parent's strace attaches to this process, which is not its own
    // child: allowed where ptrace is limited to descendants (Yama).
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);

    bool done = false;
    if (road == QLatin1String("drop")) {
        QMimeData data;
        data.setData(QStringLiteral("audio/wav"), dropped);
        data.setData(QString::fromLatin1(AudioImportIntake::suggestedFileNameFormat), "Diktat.wav");
        intake->handleDrop(data);
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return intake->isImportSheetPresented(); }, 60000))
            << (state->errorNotice() ? state->errorNotice()->text.toStdString() : std::string("no notice"));
        done = true;
    } else if (road == QLatin1String("dump")) {
        // A fixed moment: the same name and text in every run.
        static ManualClock clock;
        static ManualClock::Scope scope {clock};
        DebugExportService::exportDatabaseDumpInBackground();
        // Not waited for at once: the wait would run a job not begun yet on
        // this thread instead of the pool's.
        const QDir dumps(DebugExportService::dumpFolder());
        done = TestEnvironment::waitUntil([&] { return !dumps.entryList({QStringLiteral("*_database-dump.md")}, QDir::Files).isEmpty(); }, 60000);
        DebugExportService::waitForBackgroundDumps();
    } else if (road == QLatin1String("merge")) {
        AudioMergeService().mergeAudioFiles({Staged::source(), Staged::recording()}, QStringLiteral("Zusammen"), musik(), {},
            [&](auto, auto) { done = true; });
    } else {
        for (const AudioRoads::Road& r : AudioRoads::all()) {
            if (road != QLatin1String(r.name))
                continue;
            r.start(Staged::inputs(), [&](std::optional<QString> path, std::optional<ConverterError> error) {
                EXPECT_TRUE(path) << (error ? error->description().toStdString() : "");
                // The cut takes the meeting's place together with its record.
                if (path && road == QLatin1String("trimInPlace"))
                    EXPECT_FALSE(RecordingTrims::shared().apply(*meetingOf(Staged::meetingFile()), *path, 2));
                done = true;
            });
        }
    }
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return done; }, 60000));
    std::cout << "finished" << std::endl;
    AppLogger::shared().flush();
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

// One call strace saw: its thread, the syscall, what it names, and which
// call of that syscall it was in its thread (strace counts per thread).
struct Call {
    QString thread;
    QString syscall;
    QString what;
    int ordinal = 0;
    bool changes = false;
};

// The random part of a name (a partial file's tag, a folder of its own, a
// cut's tag) as a mark: the same step in another run names the same.
QString normalized(QString what)
{
    static const QRegularExpression tags(
        QStringLiteral("(partial-[0-9A-F]{8}|\\.work-[A-Za-z0-9]{6}|_trimmed_[0-9A-Fa-f]{8}|\\.[a-z0-9]{1,13}(?=\\.tmp(?: |$)))"));
    return what.replace(tags, QStringLiteral("<tag>"));
}

QList<Call> readCalls(const QString& log)
{
    QFile f(log);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << log.toStdString();
    static const QRegularExpression line(QStringLiteral("^(?:(\\d+) +)?(\\w+)\\((.*)$"));
    static const QRegularExpression quoted(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    static const QRegularExpression fdPath(QStringLiteral("^\\d+<([^>]*)>"));
    QList<Call> calls;
    QMap<QPair<QString, QString>, int> counts;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(raw));
        if (!m.hasMatch())
            continue;
        Call c;
        c.thread = m.captured(1);
        c.syscall = m.captured(2);
        const QString args = m.captured(3);
        c.ordinal = ++counts[{c.thread, c.syscall}];
        QStringList paths;
        for (auto it = quoted.globalMatch(args); it.hasNext();)
            paths << it.next().captured(1);
        // A call that failed changed nothing (strace shows its result on
        // the line when no other thread came in between).
        static const QRegularExpression failed(QStringLiteral("\\) += -1 [A-Z]+ \\(.*\\)$"));
        if (failed.match(args).hasMatch()) {
            c.changes = false;
        } else if (c.syscall == QLatin1String("openat")) {
            c.changes = args.contains(QLatin1String("O_CREAT"));
        } else if (c.syscall == QLatin1String("fdatasync") || c.syscall == QLatin1String("fsync")) {
            paths << fdPath.match(args).captured(1);
            c.changes = paths.last().endsWith(QLatin1String("-wal"));
        } else {
            c.changes = true;
        }
        // The program's settings and its log are no road's: only what lies in
        // the home (the user's folders, the data folder with the library).
        const QString home = TestEnvironment::home() + QLatin1Char('/');
        c.changes = c.changes && std::any_of(paths.cbegin(), paths.cend(), [&](const QString& p) {
            return p.startsWith(home) && !p.startsWith(home + QStringLiteral(".config/")) && !p.startsWith(home + QStringLiteral(".local/state/"));
        });
        c.what = c.syscall + QLatin1Char(' ') + normalized(paths.join(QStringLiteral(" → ")));
        calls << c;
    }
    return calls;
}

// Every regular file and folder under the watched folders: path → bytes
// (a folder's are empty).
QMap<QString, QByteArray> snapshot()
{
    const QStringList watched = watchedFolders();
    QMap<QString, QByteArray> all = AudioRoads::files(watched);
    for (const QString& folder : watched) {
        QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            all.insert(it.next() + QLatin1Char('/'), QByteArray());
    }
    // The data folder's hidden files: the journal's own copies before their rename.
    const QDir data(Paths::dataDir());
    for (const QString& name : data.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.startsWith(QLatin1Char('.')))
            all.insert(data.filePath(name), QByteArray());
    // The list of the dumps written: whether it is there (its entries name
    // inodes, new at each run), so each run starts without it as the first.
    if (QFileInfo::exists(DumpLedger::defaultPath()))
        all.insert(DumpLedger::defaultPath(), QByteArray());
    return all;
}

// The next start: the library opened again, the journal read again, the
// replacements an earlier run left finished and the sweep run.
void nextStart()
{
    DatabaseService::resetForTesting();
    PartialFiles::resetForTesting();
    DatabaseService::shared();
    TempFolderSweep::sweepAtStart().waitForFinished();
}

double recordedLength()
{
    const auto meeting = meetingOf(Staged::meetingFile());
    return meeting ? meeting->duration() : -1;
}

// Puts every watched file back as `before` says, and the meeting's record.
void restore(const QMap<QString, QByteArray>& before)
{
    const QMap<QString, QByteArray> now = snapshot();
    for (auto it = now.constEnd(); it != now.constBegin();) {
        --it;
        if (before.contains(it.key()))
            continue;
        if (it.key().endsWith(QLatin1Char('/')))
            QDir().rmdir(it.key());
        else
            QFile::remove(it.key());
    }
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (it.key().endsWith(QLatin1Char('/')) || now.value(it.key()) == it.value())
            continue;
        QFile f(it.key());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(it.value()) == it.value().size());
    }
    const auto meeting = meetingOf(Staged::meetingFile());
    ASSERT_TRUE(meeting);
    meeting->setDuration(3);
    ASSERT_TRUE(DatabaseService::shared().save());
}

// Processes still working on the test's files (a killed child's ffmpeg dies
// with it, a moment later).
bool othersAtWork(const QString& home)
{
    const QByteArray mark = QFile::encodeName(home);
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid == self || pid.toInt() == 0)
            continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(mark))
            return true;
    }
    return false;
}

struct StagedRun {
    bool killed = false;
    QString output;
    QList<Call> calls;
    // The child's main thread (its process id).
    QString main;
};

// The threads strace attaches to: the main thread or the others (the pool's).
enum class Threads { all, main, others };

// Runs `road` in a child under strace, attached to its threads once it is
// ready; `inject` kills it at a call.
StagedRun runUnderStrace(const QString& road, const QString& inject, Threads which = Threads::all)
{
    // The library closed, its log written into it: each run starts on the
    // same files (SQLite makes the log and syncs the folder at the first
    // write when there is none).
    DatabaseService::checkpoint();
    DatabaseService::resetForTesting();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kStagedVar), road);
    env.insert(QString::fromLatin1(kStagedHomeVar), TestEnvironment::home());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()))});
    StagedRun run;
    const bool ready = child.waitForStarted(10000) && TestEnvironment::waitUntil([&] {
        run.output += QString::fromUtf8(child.readAll());
        return run.output.contains(QLatin1String("ready\n")) || child.state() == QProcess::NotRunning;
    }, 60000);
    EXPECT_TRUE(ready && child.state() == QProcess::Running) << run.output.toStdString();
    if (child.state() != QProcess::Running)
        return run;
    // Attached to each thread there is at the go, without following new
    // ones: strace counts a syscall's calls per thread for `when=`, from the
    // attach on (the start's own calls do not count), and a followed ffmpeg
    // would reach any count first with the opens of its libraries. A call of
    // the pool's is hit with the main thread left out, whose own calls of
    // the syscall would reach the count first.
    const QString log = TestEnvironment::home() + QStringLiteral("/strace.log");
    QStringList args {QStringLiteral("-o"), log, QStringLiteral("-y"), QStringLiteral("-e"),
        QStringLiteral("trace=openat,mkdir,mkdirat,rmdir,rename,renameat,renameat2,link,linkat,unlink,unlinkat,fsync,fdatasync")};
    if (!inject.isEmpty())
        args << QStringLiteral("-e") << QStringLiteral("inject=") + inject;
    run.main = QString::number(child.processId());
    QStringList threads = QDir(QStringLiteral("/proc/%1/task").arg(child.processId())).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    threads.removeIf([&](const QString& tid) { return which != Threads::all && (tid == run.main) != (which == Threads::main); });
    for (const QString& tid : threads)
        args << QStringLiteral("-p") << tid;
    QProcess strace;
    strace.start(QStringLiteral("strace"), args);
    QByteArray said;
    const bool attached = strace.waitForStarted(10000) && TestEnvironment::waitUntil([&] {
        said += strace.readAllStandardError();
        return said.count("attached") == threads.size() || strace.state() == QProcess::NotRunning;
    }, 30000);
    EXPECT_TRUE(attached && strace.state() == QProcess::Running) << said.toStdString();
    child.write("go\n");
    EXPECT_TRUE(child.waitForFinished(60000));
    run.output += QString::fromUtf8(child.readAll());
    run.killed = child.exitStatus() == QProcess::CrashExit;
    EXPECT_TRUE(strace.waitForFinished(10000));
    EXPECT_TRUE(TestEnvironment::waitUntil([] { return !othersAtWork(TestEnvironment::home()); }, 10000));
    run.calls = readCalls(log);
    QFile::remove(log);
    return run;
}

class PartialFilesStagesTest : public ::testing::TestWithParam<std::string> {};
}

TEST_P(PartialFilesStagesTest, KilledAtEachOfItsStagesTheRoadLeavesEveryMeetingWhole)
{
    const QString road = QString::fromStdString(GetParam());
    if (!qEnvironmentVariableIsEmpty(kStagedVar)) {
        runStaged(qEnvironmentVariable(kStagedVar));
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        GTEST_SKIP() << "strace is not installed";
    Staged::makeInputs(3);
    for (const QString& folder : watchedFolders())
        QDir().mkpath(folder);
    auto meeting = DatabaseService::shared().createTranscription(
        QStringLiteral("Termin"), QDateTime::currentDateTimeUtc(), nullptr, std::nullopt, QStringLiteral("de"), false);
    meeting->setAudioURL(QUrl::fromLocalFile(Staged::meetingFile()));
    meeting->setDuration(3);
    ASSERT_TRUE(DatabaseService::shared().save());
    meeting.reset();

    // Someone else's file at every name the other roads write.
    const QMap<QString, QSet<QString>> names = AudioRoads::learnNamesOfEach(Staged::inputs(), {AudioTestUtil::home(QStringLiteral("in"))});
    int n = 0;
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        if (it.key() == road)
            continue;
        for (const QString& name : it.value()) {
            if (names.value(road).contains(name))
                continue;
            QDir().mkpath(QFileInfo(name).absolutePath());
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("jemand anderes " + QByteArray::number(++n)) > 0);
        }
    }
    nextStart();
    const QMap<QString, QByteArray> before = snapshot();

    // The road to its end: its stages, and what stays of it (after the
    // next start) as its whole result.
    const StagedRun learnt = runUnderStrace(road, {});
    ASSERT_FALSE(learnt.killed) << learnt.output.toStdString();
    ASSERT_TRUE(learnt.output.contains(QLatin1String("finished"))) << learnt.output.toStdString();
    nextStart();
    const QMap<QString, QByteArray> whole = snapshot();
    const double wholeLength = recordedLength();
    if (road == QLatin1String("trimInPlace"))
        ASSERT_EQ(wholeLength, 2);
    QList<Call> stages;
    for (const Call& c : learnt.calls) {
        if (!c.changes)
            continue;
        // strace counts per thread: a step is hit exactly only where no other
        // thread it attaches to makes as many calls of the syscall before it.
        const auto main = [&](const Call& call) { return call.thread == learnt.main; };
        const bool first = std::none_of(learnt.calls.cbegin(), learnt.calls.cend(), [&](const Call& o) {
            return &o < &c && o.thread != c.thread && main(o) == main(c) && o.syscall == c.syscall && o.ordinal == c.ordinal;
        });
        EXPECT_TRUE(first) << c.what.toStdString() << " in a thread of its own";
        if (first)
            stages << c;
    }
    ASSERT_FALSE(stages.isEmpty());

    // A road whose children end at moments of their own (the merge's two
    // conversions) may order its calls of one syscall otherwise in a run:
    // the count then meets another of its steps. Such a run is checked all
    // the same, and the step is tried again.
    constexpr int kTries = 3;
    for (const Call& stage : std::as_const(stages)) {
        for (int attempt = 1; attempt <= kTries; ++attempt) {
            SCOPED_TRACE((road + QStringLiteral(": killed before ") + stage.what).toStdString());
            restore(before);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            const StagedRun killed = runUnderStrace(road, QStringLiteral("%1:error=EIO:signal=SIGKILL:when=%2").arg(stage.syscall).arg(stage.ordinal),
                stage.thread == learnt.main ? Threads::main : Threads::others);
            // Such a run may also end before its count reaches the step, on a
            // machine busy enough to order its threads' calls otherwise.
            if (!killed.killed && attempt < kTries)
                continue;
            ASSERT_TRUE(killed.killed) << "the stage was not reached in each of " << kTries << " runs: " << killed.output.toStdString();
            // Where it was killed: the last call strace saw of that syscall.
            const auto hit = std::find_if(killed.calls.crbegin(), killed.calls.crend(), [&](const Call& c) { return c.syscall == stage.syscall; });
            ASSERT_NE(hit, killed.calls.crend());
            const bool landed = hit->what == stage.what;
            if (attempt == kTries)
                EXPECT_EQ(hit->what.toStdString(), stage.what.toStdString()) << "killed at another step in each of " << kTries << " runs";

            nextStart();
            const QMap<QString, QByteArray> after = snapshot();
            const double length = recordedLength();
            for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
                if (it.key() == Staged::meetingFile() && road == QLatin1String("trimInPlace")) {
                    const bool old = after.value(it.key()) == it.value() && length == 3;
                    const bool cut = after.value(it.key()) == whole.value(it.key()) && length == wholeLength;
                    EXPECT_TRUE(old || cut) << "the meeting's audio and record disagree: " << length << " s";
                } else {
                    EXPECT_TRUE(after.contains(it.key()) && after.value(it.key()) == it.value()) << "changed: " << it.key().toStdString();
                }
            }
            if (road != QLatin1String("trimInPlace"))
                EXPECT_EQ(length, 3);
            for (auto it = after.constBegin(); it != after.constEnd(); ++it)
                if (!before.contains(it.key()))
                    EXPECT_TRUE(whole.contains(it.key()) && whole.value(it.key()) == it.value()) << "left: " << it.key().toStdString();
            if (landed)
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, PartialFilesStagesTest, ::testing::ValuesIn(stagedRoads()),
    [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
