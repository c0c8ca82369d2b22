// Every road that writes a file before its result is whole, killed half-way
// for real: the road runs in a child process of this test (this program,
// this case) and gets SIGKILL once its partial file is there; the next start's
// sweep then finds nothing left, and never touches a meeting's audio.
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

namespace {
constexpr auto kRoadVar = "HALVORA_TEST_PARTIAL_ROAD";
constexpr auto kDataVar = "HALVORA_TEST_PARTIAL_DATA";
constexpr auto kHomeVar = "HALVORA_TEST_PARTIAL_HOME";

struct Road {
    const char* name;
    // Where its partial file appears (relative to the parent's home), and
    // the part of a name that tells it.
    const char* folder;
    const char* marker;
};

const Road kRoads[] = {
    // Dropped data waiting in its form. First: this road starts the whole
    // application state, whose start sweeps what earlier children left.
    {"drop", ".local/share/Halvora/tmp/Halvora-drop", "Diktat.wav"},
    // The MP3 of a saved recording, beside the name it is to take.
    {"save", "Aufnahmen", ".Termin.partial-"},
    // A file of an unusual kind converted before the import form.
    {"import", ".local/share/Halvora/tmp", ".Gespräch.partial-"},
    // A cut kept as a new file for the import form.
    {"trim", ".local/share/Halvora/tmp", "Lang_trimmed_"},
    // A meeting's audio trimmed in place: its cut, beside it until it takes its place.
    {"trimInPlace", "in", ".Ganz.partial-"},
    // "Audio zusammenführen" into the user's own folder.
    {"merge", "Musik", ".Zusammen.partial-"},
    // The compressed copy before an upload, in a folder of its own in the
    // temporary folder.
    {"compress", ".local/share/Halvora/tmp", "Lang_compressed"},
    // The voice-memo window's copy of a large catalogue, in a folder of its
    // own in the temporary folder.
    {"catalogue", ".local/share/Halvora/tmp", "CloudRecordings.db"},
};

// Long enough that every conversion of it runs for seconds.
QString longSound(const QString& home)
{
    return makeAudio(home + QStringLiteral("/in/Lang.wav"), QStringLiteral("sine=frequency=440:duration=900:sample_rate=8000"));
}

// In the child: starts the road on the parent's files and lets it run until killed.
void runRoad(const QString& road, const QString& home)
{
    const QString sound = home + QStringLiteral("/in/Lang.wav");
    std::optional<ConverterError> failed;
    MP3ConverterService converter;
    if (road == QLatin1String("save")) {
        converter.convert(sound, home + QStringLiteral("/Aufnahmen/Termin.mp3"), {}, [&](auto e) { failed = e; });
    } else if (road == QLatin1String("import")) {
        QFile::copy(sound, home + QStringLiteral("/in/Gespräch.qta"));
        converter.convertToStandardFormat(home + QStringLiteral("/in/Gespräch.qta"), [&](auto, auto e) { failed = e; });
    } else if (road == QLatin1String("trim")) {
        converter.trimAudio(sound, 1, 899, false, {}, [&](auto, auto e) { failed = e; });
    } else if (road == QLatin1String("trimInPlace")) {
        converter.trimAudio(home + QStringLiteral("/in/Ganz.wav"), 1, 899, true, {}, [&](auto, auto e) { failed = e; });
    } else if (road == QLatin1String("merge")) {
        AudioMergeService().mergeAudioFiles({sound, sound}, QStringLiteral("Zusammen"), home + QStringLiteral("/Musik"), {},
            [&](auto, auto e) { failed = e ? std::optional(ConverterError(ConverterError::Case::fileError)) : std::nullopt; });
    } else if (road == QLatin1String("compress")) {
        converter.compressForUpload(sound, {}, [&](auto, auto e) { failed = e; });
    } else if (road == QLatin1String("catalogue")) {
        VoiceMemosCatalog::loadFromDatabase(home + QStringLiteral("/Memos"));
    } else if (road == QLatin1String("drop")) {
        static ManualClock clock;
        static ManualClock::Scope scope {clock};
        static AppState state {std::make_unique<IdleRecorder>()};
        static MainWindowViewModel window {state};
        static AudioImportIntake intake {state, window};
        QFile f(sound);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QMimeData data;
        data.setData(QStringLiteral("audio/wav"), f.readAll());
        data.setData(QString::fromLatin1(AudioImportIntake::suggestedFileNameFormat), "Diktat.wav");
        intake.handleDrop(data);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return intake.isImportSheetPresented(); }, 60000))
            << (state.errorNotice() ? state.errorNotice()->text.toStdString() : std::string("no notice"));
        std::cout << "form open" << std::endl;
    }
    // Killed long before this ends.
    TestEnvironment::waitUntil([&] { return failed.has_value(); }, 120000);
    ADD_FAILURE() << "the road ended by itself: " << (failed ? failed->description().toStdString() : "no failure");
}

// Starts this test again in a child that runs `road` on the parent's data
// folder and files, to be killed or to end there.
void startRoad(QProcess& child, const QString& road, const QString& home)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRoadVar), road);
    env.insert(QString::fromLatin1(kDataVar), Paths::xdgDataHome());
    env.insert(QString::fromLatin1(kHomeVar), home);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()))});
}

// Every file under `folder`, and in the folders a road made there, whose
// name holds `marker`.
QStringList matching(const QString& folder, const QString& marker)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().contains(marker))
            found << it.filePath();
    }
    return found;
}
}

TEST(PartialFilesRoadsTest, EachRoadKilledHalfWayLeavesNothingAfterTheNextStart)
{
    if (!qEnvironmentVariableIsEmpty(kRoadVar)) {
        // The child: the parent's data folder (journal, temporary folder) and files.
        qputenv("XDG_DATA_HOME", qgetenv(kDataVar));
        runRoad(qEnvironmentVariable(kRoadVar), qEnvironmentVariable(kHomeVar));
        return;
    }
    const QString home = TestEnvironment::home();
    const QString sound = longSound(home);
    QDir().mkpath(home + QStringLiteral("/Musik"));
    QDir().mkpath(home + QStringLiteral("/Aufnahmen"));
    const QString whole = home + QStringLiteral("/in/Ganz.wav");
    ASSERT_TRUE(QFile::copy(sound, whole));
    const QByteArray wholeBytes = [&] { QFile f(whole); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // A catalogue large enough that its copy takes a while.
    {
        QFile catalogue(TestEnvironment::writeFile(QStringLiteral("Memos/CloudRecordings.db"), "SQLite format 3"));
        ASSERT_TRUE(catalogue.open(QIODevice::ReadWrite) && catalogue.resize(400LL * 1024 * 1024));
    }

    QStringList left;
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        QProcess child;
        startRoad(child, QString::fromLatin1(road.name), home);
        ASSERT_TRUE(child.waitForStarted(10000));
        const QString folder = home + QLatin1Char('/') + QString::fromUtf8(road.folder);
        const QString marker = QString::fromUtf8(road.marker);
        QStringList partial;
        QByteArray output;
        // Half-way: the partial file holds something, or the form waits.
        const bool halfWay = TestEnvironment::waitUntil([&] {
            partial = matching(folder, marker);
            const bool written = !partial.isEmpty() && QFileInfo(partial.first()).size() > 0;
            return child.state() == QProcess::NotRunning
                || (written && (road.name != QLatin1String("drop") || (output += child.readAll()).contains("form open")));
        }, 60000);
        ASSERT_TRUE(halfWay && child.state() == QProcess::Running) << output.toStdString() << partial.join(QStringLiteral(", ")).toStdString();
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        EXPECT_TRUE(QFile::exists(partial.first())) << "the kill left it";
        left << partial;
    }
    // Nothing, half-written or empty, ever stood under the recording's name.
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/Aufnahmen/Termin.mp3")));
    // The children's ffmpeg died with them (the parent-death signal); the
    // next start removes what they left, and leaves a meeting's audio.
    const QString dropped = matching(home + QStringLiteral("/.local/share/Halvora/tmp/Halvora-drop"), QStringLiteral("Diktat")).value(0);
    ASSERT_FALSE(dropped.isEmpty());
    auto meeting = Transcription::create(QStringLiteral("Diktat"), QDateTime::currentDateTime(), QStringLiteral("de"));
    meeting->setAudioURL(QUrl::fromLocalFile(dropped));
    DatabaseService::shared().modelContext().insert(meeting);
    DatabaseService::shared().save();
    TempFolderSweep::sweepAtStart().waitForFinished();
    for (const QString& file : std::as_const(left))
        EXPECT_EQ(QFile::exists(file), file == dropped) << file.toStdString();
    for (const Road& road : kRoads) {
        const QStringList rest = matching(home + QLatin1Char('/') + QString::fromUtf8(road.folder), QString::fromUtf8(road.marker));
        EXPECT_EQ(rest, road.name == QLatin1String("drop") ? QStringList {dropped} : QStringList {}) << road.name;
    }
    EXPECT_EQ(matching(Paths::tempDir(), QStringLiteral("Gespräch")), QStringList {}) << "nor the import's reserved name";
    EXPECT_EQ(QDir(Paths::tempDir()).entryList({QStringLiteral("halvora-vm-catalog-*")}, QDir::Dirs), QStringList {})
        << "nor the catalogue copy's folder";
    EXPECT_EQ(QDir(home + QStringLiteral("/Musik")).entryList(QDir::Files | QDir::Hidden), QStringList {});
    EXPECT_EQ(QDir(home + QStringLiteral("/Aufnahmen")).entryList(QDir::Files | QDir::Hidden), QStringList {});
    EXPECT_TRUE(QFile::exists(sound));
    QFile trimmed(whole);
    ASSERT_TRUE(trimmed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(trimmed.readAll() == wholeBytes) << "the meeting's audio as it was";
}

// A dump the quit could not wait for: the process ends (std::_Exit, as the
// quit does past its bound) while the dump's temporary file is written; the
// next start removes it, and only it.
TEST(PartialFilesRoadsTest, ADumpTheQuitCouldNotWaitForIsRemovedAtTheNextStart)
{
    const QString home = TestEnvironment::home();
    const QString dumps = home + QStringLiteral("/Dumps");
    const QString name = QStringLiteral("2026-05-04_10-00-00_database-dump.md");
    if (!qEnvironmentVariableIsEmpty(kRoadVar)) {
        qputenv("XDG_DATA_HOME", qgetenv(kDataVar));
        const QString folder = qEnvironmentVariable(kHomeVar) + QStringLiteral("/Dumps");
        WorkPool::shared().run([folder, name] {
            WritableOwnFile::replaceFile(folder + QLatin1Char('/') + name, QByteArray(400 * 1024 * 1024, 'x'),
                WritableOwnFile::Replacement {.journaled = true});
        });
        for (;;) {
            const QStringList partial = matching(folder, QStringLiteral(".2026-05-04_10-00-00_database-dump.partial-"));
            if (!partial.isEmpty() && QFileInfo(partial.first()).size() > 0)
                std::_Exit(0);
            if (QFile::exists(folder + QLatin1Char('/') + name))
                break;
        }
        ADD_FAILURE() << "the dump ended before the quit";
        return;
    }
    QDir().mkpath(dumps);
    const QString earlier = TestEnvironment::writeFile(QStringLiteral("Dumps/2026-05-03_09-00-00_database-dump.md"), "frueher");
    QProcess child;
    startRoad(child, QStringLiteral("dump"), home);
    ASSERT_TRUE(child.waitForFinished(60000));
    const QStringList left = matching(dumps, QStringLiteral(".partial-"));
    ASSERT_EQ(left.size(), 1) << child.readAll().toStdString();
    EXPECT_FALSE(QFile::exists(dumps + QLatin1Char('/') + name));
    ASSERT_TRUE(DatabaseService::shared().save()) << "the library is open, as at a start";
    TempFolderSweep::sweepAtStart().waitForFinished();
    EXPECT_EQ(QDir(dumps).entryList(QDir::Files | QDir::Hidden), QStringList {QFileInfo(earlier).fileName()});
}
