// The roads that make or change a meeting's audio, started where the user
// starts them: a file picked through the sidebar's "Audio importieren" or
// dropped on the real main window and saved in its import form, "Neu transkribieren" and "Audio trimmen" in a meeting's "…"
// menu, "Vorher kürzen", the import form's trim, each trim stopped with the
// trimmer's "Abbrechen" while "Wird getrimmt..." shows. Real ffmpeg; the fake
// backend on 127.0.0.1 keeps what it receives. Every row leaves every file
// as it was: each meeting's audio with its record, and a stranger's file at
// every name the roads write for these files' names (learnt from the roads).
#include "app/pipeline/TranscriptionPipeline.h"
#include "localization/L10n.h"
#include "presentation/ImportReviewModel.h"
#include "models/Transcription.h"
#include "presentation/importing/AudioImportIntake.h"
#include "presentation/workshop/WorkshopStartViewModel.h"
#include "platform/FileIdentity.h"
#include "platform/Paths.h"
#include "services/audio/FFmpegDuration.h"
#include "services/store/DatabaseService.h"
#include "support/AudioRoads.h"
#include "support/AudioTestUtil.h"
#include "support/ui/ImportWindow.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

using namespace AudioTestUtil;
using namespace ImportWindow;

namespace {
class MeetingAudioRoadsTest : public ImportWindowTest {
protected:
    // The refusal comes from beside the window; a few turns more let
    // anything that would wrongly follow it (a check, a form) show.
    bool refusalSaid()
    {
        if (!TestEnvironment::waitUntil([&] {
                tick();
                return appState->lastError().has_value();
            }, 30000))
            return false;
        for (int i = 0; i < 20; ++i)
            tick();
        return true;
    }
};
}

TEST_F(MeetingAudioRoadsTest, EveryRoadFromTheWindowLeavesEveryOtherFileAndACancelLeavesItsOwn)
{
    // 30 s of the user's own, and a cut file whose header states 125 s.
    const QString wma = makeAudio(inbox(QStringLiteral("Besprechung_upload.wma")), QStringLiteral("sine=frequency=300:duration=30"));
    const QString whole = makeAudio(home(QStringLiteral("Ganz/Besprechung.m4a")), QStringLiteral("sine=frequency=600:duration=125"),
        {"-c:a", "aac", "-b:a", "64k", "-movflags", "+faststart"});
    const QString cut = cutCopy(whole, inbox(QStringLiteral("Besprechung.m4a")), 20.0 / 125);
    ASSERT_NEAR(durationOf(cut), 125, 1) << "the cut file still states the whole";
    const double cutHolds = FFmpegDuration::decodedSeconds(cut).value_or(-1);
    ASSERT_GT(cutHolds, 15);
    ASSERT_LT(cutHolds, 21);
    // 40 s MP3s of the user's own.
    auto mp3 = [](const QString& name) { return makeAudio(inbox(name), QStringLiteral("sine=frequency=800:duration=40"), {"-b:a", "64k"}); };
    const QString ownMp3 = mp3(QStringLiteral("Interview.mp3"));
    const QString formMp3 = mp3(QStringLiteral("Kundentermin.mp3"));
    // Named as the cut file is: its cut takes one of the names learnt.
    const QString formMp3b = mp3(QStringLiteral("zwei/Besprechung.mp3"));

    // The names every road writes for the two imports' names, learnt from
    // the roads on files of the same names.
    QSet<QString> names;
    const QString recording = makeAudio(learning(QStringLiteral("temp_recording.wav")), QStringLiteral("sine=duration=3"));
    const QString meetingFile = makeAudio(learning(QStringLiteral("Termin.m4a")), QStringLiteral("sine=duration=3"));
    for (const QString& name : {QStringLiteral("Besprechung_upload.wma"), QStringLiteral("Besprechung.m4a")}) {
        const QString source = makeAudio(learning(name), QStringLiteral("sine=duration=3"));
        names.unite(AudioRoads::learnNames({source, recording, meetingFile}, folders()));
    }
    ASSERT_FALSE(HasFailure());

    // Meeting A: the WMA file, converted, its copy A's audio (an Ogg
    // file is converted by the check's copy, in a folder of its own).
    QDialog* form = pick(wma);
    ASSERT_TRUE(form);
    const auto a = save(form, QStringLiteral("Besprechung A"), true);
    ASSERT_TRUE(a);
    ASSERT_NE(a->statusRaw(), QStringLiteral("failed")) << a->errorMessage().value_or(QString()).toStdString();
    const QString audioA = a->audioURL()->toLocalFile();
    // In a folder of its own in the temporary folder, which no stranger's
    // file can stand in.
    ASSERT_EQ(QFileInfo(audioA).fileName(), QStringLiteral("Besprechung_upload.m4a"));
    ASSERT_EQ(QFileInfo(QFileInfo(audioA).absolutePath()).absolutePath(), Paths::tempDir());
    const QByteArray hashA = hashOfFile(audioA);
    const double secondsA = a->duration();
    EXPECT_NEAR(secondsA, 30, 1);
    EXPECT_EQ(hashOf(lastUpload().body), hashA) << "A's upload is A's audio";

    // Someone else's file at every other name a road writes.
    int n = 0;
    for (const QString& name : std::as_const(names)) {
        if (QFileInfo::exists(name))
            continue;
        QDir().mkpath(QFileInfo(name).absolutePath());
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("die Datei eines anderen " + QByteArray::number(++n)) > 0) << name.toStdString();
    }
    ASSERT_GT(n, 0);

    struct Row {
        const char* name;
        std::function<void()> act;
    };
    const Row rows[] = {
        {"a cut file imported with transcription uploads its own stream copy", [&] {
             fake.clearLog();
             QDialog* f = drop(cut);
             ASSERT_TRUE(f);
             const auto b = save(f, QStringLiteral("Besprechung B"), true);
             ASSERT_TRUE(b);
             EXPECT_NE(b->statusRaw(), QStringLiteral("failed")) << b->errorMessage().value_or(QString()).toStdString();
             const FakeBackend::Request upload = lastUpload();
             ASSERT_EQ(upload.body.size(), upload.bodySize);
             EXPECT_NEAR(statedLength(upload.body, QStringLiteral("m4a")), cutHolds, 1.0) << "B's upload states what B holds";
             EXPECT_NE(hashOf(upload.body), hashA);
             EXPECT_NEAR(b->duration(), cutHolds, 1.0);
         }},
        {"\"Neu transkribieren\" on A uploads A's own audio", [&] {
             fake.clearLog();
             ASSERT_NO_FATAL_FAILURE(showDetail(a));
             ASSERT_NO_FATAL_FAILURE(chooseInMoreMenu(QStringLiteral("reTranscribe")));
             ASSERT_NO_FATAL_FAILURE(answer(QStringLiteral("Fortfahren")));
             ASSERT_TRUE(TestEnvironment::waitUntil([&] {
                 tick();
                 return fake.requestCount(QStringLiteral("/api/transcribe/result")) > 0 && settled(a->title());
             }, 90000));
             EXPECT_NE(a->statusRaw(), QStringLiteral("failed")) << a->errorMessage().value_or(QString()).toStdString();
             EXPECT_EQ(hashOf(lastUpload().body), hashA) << "the upload is A's own audio";
         }},
        {"\"Audio trimmen\" in A's \"…\" menu, \"Abbrechen\" while it trims", [&] {
             ASSERT_NO_FATAL_FAILURE(showDetail(a));
             ASSERT_NO_FATAL_FAILURE(chooseInMoreMenu(QStringLiteral("trimAudio")));
             ASSERT_NO_FATAL_FAILURE(trim(true));
             waitForNoCutBeside(audioA);
         }},
        {"\"Vorher kürzen\" on the user's own MP3, \"Abbrechen\" while it trims", [&] {
             QDialog* f = drop(ownMp3);
             ASSERT_TRUE(f);
             const auto c = save(f, QStringLiteral("Interview"), false);
             ASSERT_TRUE(c);
             ASSERT_EQ(c->audioURL()->toLocalFile(), ownMp3) << "a standard format is imported as it is";
             const double seconds = c->duration();
             ASSERT_NO_FATAL_FAILURE(showDetail(c));
             QWidget* trimFirst = detail()->findChild<QWidget*>(QStringLiteral("trimFirstButton"));
             ASSERT_NO_FATAL_FAILURE(click(trimFirst));
             ASSERT_NO_FATAL_FAILURE(trim(true));
             waitForNoCutBeside(ownMp3);
             EXPECT_EQ(c->duration(), seconds);
         }},
        {"the import form's trim, \"Abbrechen\" while it trims, then saved: the whole file", [&] {
             QDialog* f = drop(formMp3);
             ASSERT_TRUE(f);
             const QString shown = f->findChild<QLabel*>(QStringLiteral("importFileDetail"))->text();
             click(f->findChild<QWidget*>(QStringLiteral("trimButton")));
             ASSERT_NO_FATAL_FAILURE(trim(true));
             waitForNoCut(Paths::tempDir(), QStringLiteral("Kundentermin_trimmed_*"));
             EXPECT_FALSE(f->findChild<QWidget*>(QStringLiteral("trimmedRow"))->isVisible()) << "no cut is in use";
             EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("importFileDetail"))->text(), shown);
             const auto d = save(f, QStringLiteral("Kundentermin"), false);
             ASSERT_TRUE(d);
             EXPECT_EQ(d->audioURL()->toLocalFile(), formMp3);
             EXPECT_NEAR(d->duration(), 40, 0.5);
         }},
        {"the import form's finished trim, then the form's \"Abbrechen\": nothing imported", [&] {
             const size_t count = meetings().size();
             QDialog* f = drop(formMp3b);
             ASSERT_TRUE(f);
             click(f->findChild<QWidget*>(QStringLiteral("trimButton")));
             ASSERT_NO_FATAL_FAILURE(trim(false));
             ASSERT_TRUE(TestEnvironment::waitUntil([&] {
                 tick();
                 return f->findChild<QWidget*>(QStringLiteral("trimmedRow"))->isVisible();
             }, 5000)) << "the cut is in use";
             const QPointer<QDialog> open(f);
             click(f->findChild<QWidget*>(QStringLiteral("cancelButton")));
             ASSERT_TRUE(TestEnvironment::waitUntil([&] {
                 tick();
                 return !open || !open->isVisible();
             }, 5000));
             for (int i = 0; i < 10; ++i)
                 tick();
             EXPECT_EQ(meetings().size(), count);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QMap<QString, QByteArray> before = AudioRoads::files(folders());
        const QMap<QString, Record> recordsBefore = records();
        row.act();
        // Every file as it was: each meeting's audio, each stranger's file;
        // nothing was left behind.
        const QMap<QString, QByteArray> after = AudioRoads::files(folders());
        for (auto it = before.constBegin(); it != before.constEnd(); ++it)
            EXPECT_TRUE(after.contains(it.key()) && after.value(it.key()) == it.value())
                << (after.contains(it.key()) ? "changed: " : "gone: ") << it.key().toStdString();
        for (const QString& path : after.keys())
            EXPECT_TRUE(before.contains(path)) << "left behind: " << path.toStdString();
        // Each meeting still names its own file with its own length.
        const QMap<QString, Record> recordsAfter = records();
        for (auto it = recordsBefore.constBegin(); it != recordsBefore.constEnd(); ++it) {
            EXPECT_EQ(recordsAfter.value(it.key()).audio, it->audio) << it.key().toStdString();
            EXPECT_NEAR(recordsAfter.value(it.key()).seconds, it->seconds, 0.5) << it.key().toStdString();
        }
        EXPECT_EQ(hashOfFile(audioA), hashA);
    }
    EXPECT_NEAR(a->duration(), secondsA, 0.5);
}

namespace {
// Two sound tracks of two minutes: a copy of them mixes and encodes anew.
QString twoTracks(const QString& path)
{
    return makeAudio(path, QStringLiteral("sine=frequency=300:duration=120"),
        {"-f", "lavfi", "-i", "sine=frequency=3000:duration=120", "-map", "0", "-map", "1", "-c:a", "aac"});
}

// Whether the main window's import road ever checks or copies from now on.
struct CheckWatch {
    bool ran = false;
    QMetaObject::Connection connection;
    explicit CheckWatch(MainWindowView& window)
    {
        auto* intake = window.findChild<AudioImportIntake*>();
        connection = QObject::connect(intake, &AudioImportIntake::checkingChanged, intake, [this, intake] {
            ran |= intake->isChecking() && !intake->asksFirst();
        });
    }
    ~CheckWatch() { QObject::disconnect(connection); }
};
}

// A recording imported before, brought again (the same MKA picked, the same
// voice memo chosen, a hard link of a file of two tracks): refused in words
// before anything is copied of it, and the first meeting opens. No form, no
// conversion or copy, no second meeting, upload or start, nothing left in
// the temporary folder.
TEST_F(MeetingAudioRoadsTest, ARecordingImportedBeforeIsRefusedBeforeAnythingIsCopied)
{
    const QString mka = makeAudio(inbox(QStringLiteral("Interview.mka")), QStringLiteral("sine=frequency=500:duration=8"),
        {"-c:a", "libvorbis"});
    const QString qta = makeAudio(inbox(QStringLiteral("Sprachmemo.qta")), QStringLiteral("sine=frequency=700:duration=8"),
        {"-f", "mov", "-c:a", "aac"});
    const QString screen = twoTracks(inbox(QStringLiteral("Bildschirm.m4a")));
    const QString link = inbox(QStringLiteral("Bildschirm-Verknüpfung.m4a"));
    ASSERT_EQ(::link(QFile::encodeName(screen).constData(), QFile::encodeName(link).constData()), 0);
    const auto uploads = [this] {
        int n = 0;
        for (const FakeBackend::Request& r : fake.requests())
            n += r.path.startsWith(kUpload);
        return n;
    };
    const auto memo = [this](const QString& file) {
        appState->setSelectedVoiceMemoURLs({file});
        QApplication::processEvents();
    };
    struct Road {
        const char* name;
        QString file;
        std::function<QDialog*()> first;
        std::function<void()> again;
    };
    const Road roads[] = {
        {"picked", mka, [&] { return pick(mka); }, [&] { ASSERT_TRUE(choose(mka)); }},
        {"a voice memo", qta, [&] {
             memo(qta);
             return formFor(qta);
         }, [&] { memo(qta); }},
        {"a hard link of a file of two tracks", screen, [&] { return pick(screen); }, [&] { ASSERT_TRUE(choose(link)); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        QDialog* form = road.first();
        ASSERT_TRUE(form);
        const auto first = save(form, QStringLiteral("Erstes ") + QFileInfo(road.file).fileName(), true);
        ASSERT_TRUE(first);
        ASSERT_NE(first->statusRaw(), QStringLiteral("failed")) << first->errorMessage().value_or(QString()).toStdString();
        const int starts = fake.requestCount(QStringLiteral("/api/transcribe/start"));
        const int sent = uploads();
        const size_t count = meetings().size();
        const QMap<QString, QByteArray> before = AudioRoads::files(folders());
        appState->setLastError(std::nullopt);

        const CheckWatch watch(*window);
        road.again();
        ASSERT_TRUE(refusalSaid());
        EXPECT_EQ(*appState->lastError(), L10n::audioAlreadyImported(first->title()));
        EXPECT_FALSE(watch.ran) << "checked or copied before it was refused";
        EXPECT_EQ(importForm(), nullptr);
        EXPECT_EQ(meetings().size(), count);
        EXPECT_EQ(fake.requestCount(QStringLiteral("/api/transcribe/start")), starts);
        EXPECT_EQ(uploads(), sent);
        const QMap<QString, QByteArray> after = AudioRoads::files(folders());
        for (const QString& path : after.keys())
            EXPECT_TRUE(before.contains(path)) << "left behind: " << path.toStdString();
        EXPECT_TRUE(QFileInfo::exists(first->audioURL()->toLocalFile()));
    }
}

// A file renamed once it has been read for its import: the form names it as
// it was chosen and tells the size it was read with, not "0,0 MB" from a
// name nothing stands at any more.
TEST_F(MeetingAudioRoadsTest, AFileRenamedAfterItWasReadKeepsItsSizeInTheForm)
{
    const QString screen = twoTracks(inbox(QStringLiteral("Aufzeichnung.m4a")));
    const QString mka = makeAudio(inbox(QStringLiteral("Gespräch.mka")), QStringLiteral("sine=frequency=500:duration=8"), {"-c:a", "libvorbis"});
    auto* intake = window->findChild<AudioImportIntake*>();
    for (const QString& file : {screen, mka}) {
        SCOPED_TRACE(file.toStdString());
        const qint64 bytes = QFileInfo(file).size();
        const QString renamed = file + QStringLiteral(".alt");
        const QMetaObject::Connection c = QObject::connect(intake, &AudioImportIntake::importSheetChanged, intake, [&] {
            if (intake->isImportSheetPresented() && QFile::exists(file))
                ASSERT_TRUE(QFile::rename(file, renamed));
        });
        QDialog* form = pick(file);
        QObject::disconnect(c);
        ASSERT_TRUE(form);
        ASSERT_TRUE(QFile::exists(renamed));
        EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("importFileName"))->text(), QFileInfo(file).fileName());
        EXPECT_TRUE(form->findChild<QLabel*>(QStringLiteral("importFileDetail"))
                        ->text()
                        .startsWith(ImportReviewModel::sizeText(bytes) + QStringLiteral(" · ")))
            << form->findChild<QLabel*>(QStringLiteral("importFileDetail"))->text().toStdString();
        click(form->findChild<QWidget*>(QStringLiteral("cancelButton")));
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            tick();
            return importForm() == nullptr;
        }, 5000));
    }
}

// A file is the same recording by what it holds, whichever road took it:
// picked again unchanged it is refused; written over in place with another
// recording (the same path and inode) it is a new one, on the road that
// takes the file as it is (an MP3) as on the one that converts it (an MKA).
TEST_F(MeetingAudioRoadsTest, AFileIsTheSameRecordingByWhatItHolds)
{
    struct Road {
        const char* name;
        QString file;
        QString other;
    };
    const auto sound = [](const QString& path, int frequency) {
        return makeAudio(path, QStringLiteral("sine=frequency=%1:duration=6").arg(frequency),
            path.endsWith(QLatin1String(".mka")) ? QStringList {"-c:a", "libvorbis"} : QStringList {"-b:a", "64k"});
    };
    const Road roads[] = {
        {"taken as it is", sound(inbox(QStringLiteral("Notiz.mp3")), 400), sound(learning(QStringLiteral("Andere.mp3")), 900)},
        {"converted", sound(inbox(QStringLiteral("Notiz.mka")), 400), sound(learning(QStringLiteral("Andere.mka")), 900)},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        QDialog* form = pick(road.file);
        ASSERT_TRUE(form);
        const auto first = save(form, QStringLiteral("Zuerst ") + road.name, false);
        ASSERT_TRUE(first);
        // Noted as it was imported, once its length is read.
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            tick();
            return first->audioIdentity().has_value();
        }, 30000));

        appState->setLastError(std::nullopt);
        ASSERT_TRUE(choose(road.file));
        ASSERT_TRUE(refusalSaid());
        EXPECT_EQ(appState->lastError().value_or(QString()), L10n::audioAlreadyImported(first->title()));
        EXPECT_EQ(importForm(), nullptr);

        const auto inode = [](const QString& path) { return FileIdentity::of(path).value_or(FileIdentity {}).inode; };
        const quint64 before = inode(road.file);
        QFile file(road.file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray other = [&] {
            QFile f(road.other);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        ASSERT_EQ(file.write(other), other.size());
        file.close();
        ASSERT_EQ(inode(road.file), before) << "written over in place";
        const size_t count = meetings().size();
        // Past the store's guard against a double save of one file.
        clock.advance(qint64(DatabaseService::duplicateWindowSeconds * 1000) + 1000);
        form = pick(road.file);
        ASSERT_TRUE(form) << "written over with another recording, it was refused as the same";
        const auto second = save(form, QStringLiteral("Danach ") + road.name, false);
        ASSERT_TRUE(second);
        EXPECT_NE(second, first);
        EXPECT_EQ(meetings().size(), count + 1);
    }
}

// The import form confirmed while the Workshop starts the same file (or a
// second window confirms it): each start asks beside the window whether a
// meeting holds the recording, one after the other, so one meeting is made
// and one job charged; the other is told why in words, and its copy goes.
TEST_F(MeetingAudioRoadsTest, AFormConfirmedWhileTheWorkshopStartsTheSameFileMakesOneMeeting)
{
    const QString mka = makeAudio(inbox(QStringLiteral("Zweimal.mka")), QStringLiteral("sine=frequency=600:duration=6"),
        {"-c:a", "libvorbis"});
    const QMap<QString, QByteArray> before = AudioRoads::files(folders());
    QDialog* form = pick(mka);
    ASSERT_TRUE(form);
    WorkshopStartViewModel workshop(*appState, DatabaseService::shared().modelContext());
    workshop.setMode(WorkshopStartViewModel::WorkshopMode::open);
    workshop.handleImportResult({mka});
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        tick();
        return !workshop.isChecking() && workshop.pickedURL();
    }, 60000));
    workshop.setTitleText(QStringLiteral("Aus dem Workshop"));
    ASSERT_TRUE(workshop.canStart());
    const int starts = fake.requestCount(QStringLiteral("/api/transcribe/start"));
    appState->setLastError(std::nullopt);

    workshop.startWorkshopTranscription();
    confirm(form, QStringLiteral("Aus dem Formular"), true);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        tick();
        return appState->lastError().has_value() && !appState->pipeline().isClaiming();
    }, 60000));
    ASSERT_EQ(meetings().size(), 1u);
    const std::shared_ptr<Transcription> made = meetings().front();
    const QString refusals[] = {L10n::audioAlreadyImported(made->title()), QStringLiteral("Diese Aufnahme wartet bereits oder wird transkribiert")};
    EXPECT_TRUE(std::find(std::begin(refusals), std::end(refusals), *appState->lastError()) != std::end(refusals))
        << appState->lastError()->toStdString();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        tick();
        return settled(made->title());
    }, 90000));
    for (int i = 0; i < 20; ++i)
        tick();
    EXPECT_EQ(meetings().size(), 1u);
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/transcribe/start")), starts + 1);
    for (const QString& path : AudioRoads::files(folders()).keys())
        EXPECT_TRUE(before.contains(path) || path == made->audioURL()->toLocalFile()) << "left behind: " << path.toStdString();
}
