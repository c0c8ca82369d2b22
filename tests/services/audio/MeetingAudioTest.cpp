// Every road that writes a file which is or becomes a meeting's audio, with
// real ffmpeg on real files: finished, cancelled at its start and failed. A
// finished road makes its new whole file and touches nothing else; a
// cancelled or failed one leaves every file as it was. The names the roads
// write are learnt by running each once; then each road runs again with a
// file of someone else's (another meeting's audio) at every one of them.
#include "app/QuitSequence.h"
#include "app/pipeline/TempFolderSweep.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "platform/ChildProcesses.h"
#include "platform/PartialFiles.h"
#include "platform/Paths.h"
#include "platform/WorkPool.h"
#include "platform/persistence/ModelContext.h"
#include "services/audio/MeetingAudio.h"
#include "services/audio/SharedAudioReport.h"
#include "services/audio/MP3ConverterService.h"
#include "services/store/DatabaseService.h"
#include "support/AudioRoads.h"
#include "support/AudioTestUtil.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QUrl>

#include <algorithm>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace AudioTestUtil;

namespace {
using AudioRoads::Outcome;
using AudioRoads::Road;

QString source() { return home(QStringLiteral("in/Besprechung.m4a")); }
QString recording() { return home(QStringLiteral("in/temp_recording.wav")); }
QString meetingFile() { return home(QStringLiteral("in/Termin.m4a")); }

AudioRoads::Inputs inputs() { return {source(), recording(), meetingFile()}; }

// Every file the roads may write or read: the inputs, the recordings
// folder, the temporary folder; path → bytes.
QMap<QString, QByteArray> files() { return AudioRoads::files({home(QStringLiteral("in"))}); }

Outcome run(const Road& road, bool cancel) { return AudioRoads::run(road, inputs(), cancel); }
}

TEST(MeetingAudioTest, EveryRoadWritesOnlyItsOwnNewFileAndACancelOrFailureNothing)
{
    makeAudio(source(), QStringLiteral("sine=frequency=300:duration=3"));
    makeAudio(recording(), QStringLiteral("sine=frequency=500:duration=3"));
    makeAudio(meetingFile(), QStringLiteral("sine=frequency=700:duration=3"));

    // The names each road writes, learnt from the roads themselves.
    const QSet<QString> names = AudioRoads::learnNames(inputs(), {home(QStringLiteral("in"))});
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_FALSE(names.isEmpty());

    // Someone else's file at each of them: another meeting's audio.
    int n = 0;
    for (const QString& name : std::as_const(names)) {
        QDir().mkpath(QFileInfo(name).absolutePath());
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("eine andere Besprechung " + QByteArray::number(++n)) > 0);
    }

    for (const char* mode : {"finish", "cancel", "fail"}) {
        const std::string m(mode);
        std::unique_ptr<FakeFFmpeg> fake;
        if (m == "fail")
            fake = std::make_unique<FakeFFmpeg>(writeScript(home(QStringLiteral("bin/failing")), "echo broken >&2\nexit 1\n"));
        for (const Road& road : AudioRoads::all()) {
            if (m == "cancel" && (QLatin1String(road.name) == QLatin1String("import") || QLatin1String(road.name) == QLatin1String("mergeCopy")))
                continue; // no cancel: they run to their end
            SCOPED_TRACE(std::string(road.name) + ", " + m);
            const QMap<QString, QByteArray> before = files();
            const Outcome o = run(road, m == "cancel");
            QMap<QString, QByteArray> after = files();
            if (m == "finish") {
                // A new whole file under a name nobody held, and nothing else changed.
                ASSERT_TRUE(o.path) << (o.error ? o.error->description().toStdString() : "");
                EXPECT_FALSE(before.contains(*o.path)) << o.path->toStdString();
                EXPECT_GT(durationOf(*o.path), 1.5);
                after.remove(*o.path);
                AudioRoads::letGo(*o.path);
            } else {
                EXPECT_FALSE(o.path);
                ASSERT_TRUE(o.error);
                EXPECT_EQ(o.error->kind() == ConverterError::Case::cancelled, m == "cancel") << o.error->description().toStdString();
            }
            EXPECT_EQ(after.keys(), before.keys());
            for (auto it = before.constBegin(); it != before.constEnd(); ++it)
                EXPECT_TRUE(after.value(it.key()) == it.value()) << "changed: " << it.key().toStdString();
        }
    }
}

// The quit while each road runs: the pool and every child end, what the run
// still names goes (QuitSequence), and every file is as it was before.
TEST(MeetingAudioTest, AQuitDuringAnyRoadLeavesEveryFileAsItWas)
{
    makeAudio(source(), QStringLiteral("sine=frequency=300:duration=30"));
    makeAudio(recording(), QStringLiteral("sine=frequency=500:duration=30"));
    makeAudio(meetingFile(), QStringLiteral("sine=frequency=700:duration=30"));
    for (const Road& road : AudioRoads::all()) {
        SCOPED_TRACE(road.name);
        const QMap<QString, QByteArray> before = files();
        {
            // The run's own owners: the quit's stop is one-way.
            ChildProcesses children;
            WorkPool pool;
            bool done = false;
            road.start(inputs(), [&done](auto, auto) { done = true; });
            // Once ffmpeg writes, where the road gets that far before the quit.
            TestEnvironment::waitUntil([&] {
                const QMap<QString, QByteArray> now = files();
                return done || std::any_of(now.keyBegin(), now.keyEnd(), [&](const QString& p) { return !before.contains(p); });
            }, 10000);
            QuitSequence::finish();
            TestEnvironment::waitUntil([&] { return done; }, 2000);
        }
        const QMap<QString, QByteArray> after = files();
        EXPECT_EQ(after.keys(), before.keys());
        for (auto it = before.constBegin(); it != before.constEnd(); ++it)
            EXPECT_TRUE(after.value(it.key()) == it.value()) << "changed: " << it.key().toStdString();
    }
}

// The trim in place takes the meeting's file only together with its record:
// a library that takes no save leaves both as they were, and the cut goes.
TEST(MeetingAudioTest, ACutReplacesTheMeetingsAudioOnlyWithItsRecord)
{
    const QString audio = makeAudio(meetingFile(), QStringLiteral("sine=frequency=700:duration=3"));
    QFile original(audio);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    auto meeting = DatabaseService::shared().createTranscription(
        QStringLiteral("Termin"), QDateTime::currentDateTimeUtc(), nullptr, std::nullopt, QStringLiteral("de"), false);
    meeting->setAudioURL(QUrl::fromLocalFile(audio));
    meeting->setDuration(3);
    meeting->setCloudJobId(QStringLiteral("job-1"));
    ASSERT_TRUE(DatabaseService::shared().save());

    auto cut = [&] {
        Outcome o;
        MP3ConverterService().trimAudio(audio, 0.5, 1.5, true, {}, [&o](auto p, auto e) {
            o.path = p;
            o.error = e;
            o.done = true;
        });
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return o.done; }, 60000));
        return o.path.value_or(QString());
    };

    // A damaged library takes no save from now on.
    const QString staged = cut();
    ASSERT_FALSE(staged.isEmpty());
    DatabaseService::shared().modelContext().container().noteFailure(11 /* SQLITE_CORRUPT */, QStringLiteral("database disk image is malformed"));
    EXPECT_TRUE(MeetingAudio::replace(*meeting, staged, 1));
    EXPECT_EQ(meeting->duration(), 3);
    EXPECT_EQ(meeting->cloudJobId(), QStringLiteral("job-1"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_TRUE(original.readAll() == bytes);
    original.close();
    EXPECT_FALSE(QFile::exists(staged));
    EXPECT_FALSE(PartialFiles::shared().names(staged));
}

// A run that ended between the record's save and the rename: the next start
// puts the cut in place when the record holds its length, and drops it when
// the record was not saved; either way the meeting and its file agree. That
// work runs beside the window, and a quit during it leaves it, named, to the
// start after. A large library's records are read there from the file, as
// its meetings wait for the window.
TEST(MeetingAudioTest, AnEndBetweenTheRecordAndTheRenameIsFinishedAsTheRecordSays)
{
    struct Case {
        const char* name;
        bool saved;
        bool quitDuringStart;
        bool meetingsWait = false;
    };
    // The quit's case last: its stop stays for the rest of the run.
    for (const Case& c : {Case {"record saved", true, false}, Case {"record not saved", false, false},
             Case {"record saved, the meetings wait", true, false, true}, Case {"record not saved, the meetings wait", false, false, true},
             Case {"record saved, a quit during the start", true, true}}) {
        SCOPED_TRACE(c.name);
        const bool saved = c.saved;
        // A file of its own for each case: a second meeting on one file could not be cut.
        const QString audio = makeAudio(home(QStringLiteral("in/%1%2.m4a").arg(saved ? QStringLiteral("Gespeichert") : QStringLiteral("Offen"),
                                            c.meetingsWait ? QStringLiteral(" (gross)") : QString())),
            QStringLiteral("sine=frequency=700:duration=3"));
        auto meeting = DatabaseService::shared().createTranscription(
            QStringLiteral("Termin"), QDateTime::currentDateTimeUtc(), nullptr, std::nullopt, QStringLiteral("de"), false);
        meeting->setAudioURL(QUrl::fromLocalFile(audio));
        meeting->setDuration(3);
        ASSERT_TRUE(DatabaseService::shared().save());
        QFile original(audio);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray before = original.readAll();
        original.close();
        Outcome o;
        MP3ConverterService().trimAudio(audio, 0.5, 1.5, true, {}, [&o](auto p, auto e) {
            o.path = p;
            o.error = e;
            o.done = true;
        });
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return o.done; }, 60000));
        ASSERT_TRUE(o.path) << (o.error ? (o.error->description() + QLatin1Char(' ') + o.error->detail()).toStdString() : std::string());
        QFile cut(*o.path);
        ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
        const QByteArray cutBytes = cut.readAll();
        cut.close();
        // MeetingAudio::replace up to its save, and the run ends there.
        PartialFiles::shared().intendsToReplace(*o.path, audio, 1);
        if (saved) {
            meeting->setDuration(1);
            ASSERT_TRUE(DatabaseService::shared().save());
        }
        PartialFiles::resetForTesting();
        const qint64 bar = ModelContext::setReadAfterOpeningFromRowsForTesting(c.meetingsWait ? 1 : 10000);
        const auto back = qScopeGuard([bar] { ModelContext::setReadAfterOpeningFromRowsForTesting(bar); });
        if (c.meetingsWait) {
            // The next start, with the meetings left for the window.
            DatabaseService::resetForTesting();
            ASSERT_FALSE(DatabaseService::start());
            ASSERT_TRUE(DatabaseService::shared().modelContext().waitsToRead(Transcription::entityDescription().index));
        }
        if (c.quitDuringStart) {
            // The quit's stop, raised before the work got its turn.
            WorkPool quitting;
            quitting.askToStop();
            TempFolderSweep::sweepAtStart().waitForFinished();
            ASSERT_TRUE(original.open(QIODevice::ReadOnly));
            EXPECT_TRUE(original.readAll() == before);
            original.close();
            EXPECT_TRUE(QFile::exists(*o.path));
            PartialFiles::resetForTesting();
        }
        TempFolderSweep::sweepAtStart().waitForFinished();
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_TRUE(original.readAll() == (saved ? cutBytes : before));
        original.close();
        EXPECT_FALSE(QFile::exists(*o.path));
        if (c.meetingsWait)
            EXPECT_TRUE(DatabaseService::shared().modelContext().waitsToRead(Transcription::entityDescription().index))
                << "the look beside the window read no meeting into memory";
    }
}

// Meetings that name one file (by one path, a link or a second hard link,
// as a library from before could): a cut of it is refused for each of them,
// before and where it is put in place, and the start names them in the log.
// A meeting whose file is missing has nothing to cut.
TEST(MeetingAudioTest, AFileSeveralMeetingsNameIsReplacedForNone)
{
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    const QString audio = makeAudio(meetingFile(), QStringLiteral("sine=frequency=700:duration=3"));
    const QString link = home(QStringLiteral("in/Verweis.m4a"));
    ASSERT_TRUE(QFile::link(audio, link));
    const QString second = home(QStringLiteral("in/Zweitname.m4a"));
    ASSERT_EQ(::link(QFile::encodeName(audio).constData(), QFile::encodeName(second).constData()), 0);
    QFile original(audio);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    auto make = [](const QString& title, const QString& path) {
        auto t = DatabaseService::shared().createTranscription(title, QDateTime::currentDateTimeUtc(), nullptr, std::nullopt,
            QStringLiteral("de"), false);
        t->setAudioURL(QUrl::fromLocalFile(path));
        t->setDuration(3);
        return t;
    };
    auto first = make(QStringLiteral("Termin"), audio);
    auto own = make(QStringLiteral("Eigene"), makeAudio(home(QStringLiteral("in/Eigene.m4a")), QStringLiteral("sine=duration=3")));
    auto missing = make(QStringLiteral("Fehlt"), home(QStringLiteral("in/nie geschrieben.mp3")));
    ASSERT_TRUE(DatabaseService::shared().save());
    EXPECT_FALSE(MeetingAudio::refusalToReplace(*own));
    EXPECT_EQ(MeetingAudio::refusalToReplace(*missing), QStringLiteral("Keine Audio-Datei vorhanden"));

    for (const QString& path : {audio, link, second}) {
        SCOPED_TRACE(path.toStdString());
        auto other = make(QStringLiteral("Termin zwei"), path);
        ASSERT_TRUE(DatabaseService::shared().save());
        EXPECT_EQ(MeetingAudio::refusalToReplace(*other), L10n::audioSharedWith(QStringLiteral("Termin")));
        EXPECT_EQ(MeetingAudio::refusalToReplace(*first), L10n::audioSharedWith(QStringLiteral("Termin zwei")));
        Outcome o;
        MP3ConverterService().trimAudio(path, 0.5, 1.5, true, {}, [&o](auto p, auto e) {
            o.path = p;
            o.error = e;
            o.done = true;
        });
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return o.done; }, 60000));
        ASSERT_TRUE(o.path);
        EXPECT_EQ(MeetingAudio::replace(*other, *o.path, 1), L10n::audioSharedWith(QStringLiteral("Termin")));
        EXPECT_FALSE(QFile::exists(*o.path));
        EXPECT_EQ(other->duration(), 3);
        EXPECT_EQ(first->duration(), 3);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_TRUE(original.readAll() == bytes);
        original.close();
        TempFolderSweep::sweepAtStart().waitForFinished();
        EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("2 meetings name one audio file, ")));
        QCoreApplication::processEvents();
        ASSERT_EQ(SharedAudioReport::shared().files().size(), 1);
        EXPECT_EQ(SharedAudioReport::shared().files().front().titles, (QStringList {QStringLiteral("Termin"), QStringLiteral("Termin zwei")}));
        DatabaseService::shared().modelContext().remove(other.get());
        ASSERT_TRUE(DatabaseService::shared().save());
    }
    TempFolderSweep::sweepAtStart().waitForFinished();
    QCoreApplication::processEvents();
    EXPECT_FALSE(SharedAudioReport::shared().found());
    EXPECT_FALSE(MeetingAudio::refusalToReplace(*first));
}

// A copy of ours stands for the file it was made from by what that file
// held, not where it lay: a copy of the same bytes read from elsewhere (a
// stick plugged in again, a copy of the file) is likely the same recording,
// the very file the same outright. A copy an earlier edition made, whose
// folder carries a digest of the file's device and inode with its content,
// is still known by that very file.
TEST(MeetingAudioTest, ACopyIsKnownByWhatItsSourceHeld)
{
    const QString interview = TestEnvironment::writeFile(QStringLiteral("in/Interview.mka"), QByteArray(300 * 1024, 'i'));
    const QString identity = MeetingAudio::identityOf(interview).value_or(QString());
    ASSERT_FALSE(identity.isEmpty());
    const QStringList parts = identity.split(QLatin1Char(':'));
    const QString oldFolder = Paths::tempDir() + QStringLiteral("/.work-abcdef-from-%1-%2-%3")
                                  .arg(parts[0], parts[1],
                                      QString::fromLatin1(QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha1).toHex().left(16)));
    ASSERT_TRUE(QDir().mkpath(oldFolder));
    const QString oldCopy = oldFolder + QStringLiteral("/Interview.m4a");
    {
        QFile f(oldCopy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("alt") == 3);
    }
    const std::optional<QString> newCopy = MeetingAudio::scratchInTemp(QStringLiteral("Interview.m4a"), interview);
    ASSERT_TRUE(newCopy);
    const auto meetingOf = [](const QString& title, const QString& audio) {
        auto m = DatabaseService::shared().createTranscription(title, QDateTime::currentDateTimeUtc(), nullptr, std::nullopt, QStringLiteral("de"), false);
        m->setAudioURL(QUrl::fromLocalFile(audio));
        return m;
    };
    const auto older = meetingOf(QStringLiteral("Früher"), oldCopy);
    const auto newer = meetingOf(QStringLiteral("Neu"), *newCopy);
    ASSERT_TRUE(DatabaseService::shared().save());
    const auto titles = [](const QList<std::shared_ptr<Transcription>>& meetings) {
        QStringList all;
        for (const auto& m : meetings)
            all << m->title();
        all.sort();
        return all;
    };

    const MeetingAudio::RecordingCandidates same = MeetingAudio::recordingCandidates(interview, MeetingAudio::meetingFiles());
    EXPECT_EQ(titles(MeetingAudio::meetingsOfRecording(same)), (QStringList {QStringLiteral("Früher"), QStringLiteral("Neu")}));

    // The same bytes as another file: another inode, as on a stick mounted again.
    const QString elsewhere = TestEnvironment::writeFile(QStringLiteral("stick/Interview.mka"), QByteArray(300 * 1024, 'i'));
    const MeetingAudio::RecordingCandidates like = MeetingAudio::recordingCandidates(elsewhere, MeetingAudio::meetingFiles());
    EXPECT_EQ(titles(MeetingAudio::meetingsOfRecording(like)), QStringList());
    EXPECT_EQ(titles(MeetingAudio::meetingsLikelyOf(like)), QStringList {QStringLiteral("Neu")});

    // Other bytes of the same size: nothing.
    const QString other = TestEnvironment::writeFile(QStringLiteral("stick/Anders.mka"), QByteArray(300 * 1024, 'o'));
    const MeetingAudio::RecordingCandidates none = MeetingAudio::recordingCandidates(other, MeetingAudio::meetingFiles());
    EXPECT_TRUE(MeetingAudio::meetingsOfRecording(none).isEmpty());
    EXPECT_TRUE(MeetingAudio::meetingsLikelyOf(none).isEmpty());
}

// Two recordings of one size whose start, middle and end are the same
// silence, with the voice elsewhere: a sample of the content cannot tell
// them apart. With the meeting's own file gone, the other one is at most
// asked about; the meeting never follows it as its moved file.
TEST(MeetingAudioTest, ADifferentRecordingThatOnlySamplesTheSameIsNeverTakenForTheMovedFile)
{
    const auto speechAt = [](const QString& name, int second) {
        return makeAudio(home(QStringLiteral("in/") + name),
            QStringLiteral("aevalsrc='if(between(t,%1,%2),sin(2*PI*440*t),0)':s=16000:d=12").arg(second).arg(second + 1),
            {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
    };
    const QString first = speechAt(QStringLiteral("Montag.wav"), 3);
    const QString other = speechAt(QStringLiteral("Dienstag.wav"), 8);
    const std::optional<QString> firstId = MeetingAudio::identityOf(first);
    const std::optional<QString> otherId = MeetingAudio::identityOf(other);
    ASSERT_TRUE(firstId && otherId);
    // The fixture is what it means to be: one size, the same samples.
    ASSERT_EQ(firstId->section(QLatin1Char(':'), 2), otherId->section(QLatin1Char(':'), 2));

    auto meeting = DatabaseService::shared().createTranscription(
        QStringLiteral("Montag"), QDateTime::currentDateTimeUtc(), nullptr, std::nullopt, QStringLiteral("de"), false);
    meeting->setAudioURL(QUrl::fromLocalFile(first));
    meeting->setDuration(12);
    MeetingAudio::noteIdentity(*meeting, *firstId);
    ASSERT_TRUE(DatabaseService::shared().save());
    ASSERT_TRUE(QFile::remove(first));

    const MeetingAudio::RecordingCandidates found = MeetingAudio::recordingCandidates(other, MeetingAudio::meetingFiles());
    EXPECT_TRUE(MeetingAudio::meetingsOfRecording(found).isEmpty());
    EXPECT_TRUE(MeetingAudio::followMoved(found, other).isEmpty());
    EXPECT_EQ(meeting->audioURL()->toLocalFile(), first);

    // Two meetings of the same bytes (a copy confirmed as a meeting of its
    // own), both files gone: the one renamed is followed by its meeting only.
    const QString kept = speechAt(QStringLiteral("Mittwoch.wav"), 5);
    const QString copy = home(QStringLiteral("in/Mittwoch Kopie.wav"));
    ASSERT_TRUE(QFile::copy(kept, copy));
    const auto meetingOf = [](const QString& title, const QString& audio) {
        auto m = DatabaseService::shared().createTranscription(title, QDateTime::currentDateTimeUtc(), nullptr, std::nullopt, QStringLiteral("de"), false);
        m->setAudioURL(QUrl::fromLocalFile(audio));
        m->setDuration(12);
        MeetingAudio::noteIdentity(*m, MeetingAudio::identityOf(audio).value_or(QString()));
        return m;
    };
    const auto own = meetingOf(QStringLiteral("Mittwoch"), kept);
    const auto ofCopy = meetingOf(QStringLiteral("Mittwoch Kopie"), copy);
    ASSERT_TRUE(DatabaseService::shared().save());
    const QString renamed = home(QStringLiteral("in/Mittwoch umbenannt.wav"));
    ASSERT_TRUE(QFile::remove(copy));
    ASSERT_TRUE(QFile::rename(kept, renamed));
    const MeetingAudio::RecordingCandidates again = MeetingAudio::recordingCandidates(renamed, MeetingAudio::meetingFiles());
    EXPECT_EQ(MeetingAudio::followMoved(again, renamed), QList<std::shared_ptr<Transcription>> {own});
    EXPECT_EQ(own->audioURL()->toLocalFile(), renamed);
    EXPECT_EQ(ofCopy->audioURL()->toLocalFile(), copy);
}
