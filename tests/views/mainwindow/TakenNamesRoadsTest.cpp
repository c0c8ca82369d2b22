// The roads that make a meeting's audio or write beside it, started where
// the user starts them on the real main window, each meeting a name that is
// already taken: by another meeting (its title, its file), by a user's own
// file, or by a meeting whose file was never written. A meeting is found by
// its file, never by its title or a free name: no road makes two meetings of
// one file, changes a file another meeting names, or writes over a file that
// stands; a refusal is said on the window.
#include "app/ErrorNotice.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "localization/L10n.h"
#include "services/audio/AudioImportCheck.h"
#include "models/Transcription.h"
#include "services/audio/MP3ConverterService.h"
#include "services/store/DatabaseService.h"
#include "support/AudioRoads.h"
#include "support/AudioTestUtil.h"
#include "support/HeldBalance.h"
#include "support/ui/ImportWindow.h"
#include "support/ui/ScreenShots.h"
#include "views/mainwindow/transcription/DetailScreenHandOffs.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

using namespace AudioTestUtil;
using namespace ImportWindow;

namespace {
class TakenNamesRoadsTest : public ImportWindowTest {
protected:
    // What the window's error banner says; nothing while it is hidden.
    QString banner() const
    {
        // The label stays a child of the window while the banner is hidden, and isVisible() is
        // false as soon as an ancestor is hidden. So an empty string means either no banner or one
        // that does not show, and a wait can poll for the first text that is not empty.
        auto* text = window->findChild<QLabel*>(QStringLiteral("errorBannerText"));
        return text && text->isVisible() ? text->text() : QString();
    }

    // A meeting as a library from before keeps it.
    static std::shared_ptr<Transcription> stored(const QString& title, const QString& audio, const QString& status, double seconds)
    {
        // Written straight into the store, past the import form, so that a test can have what the
        // form refuses: two meetings on one file, or a path where no file stands.
        auto t = Transcription::create(title, QDateTime(QDate(2026, 3, 2), QTime(9, 30)), QStringLiteral("de"));
        t->setAudioURL(QUrl::fromLocalFile(audio));
        t->setDuration(seconds);
        t->setStatusRaw(status);
        DatabaseService::shared().modelContext().insert(t);
        // An ASSERT cannot be used in a function that returns a value. The failure is recorded
        // here, and the test stops on HasFailure() before it runs its rows on such a meeting.
        EXPECT_TRUE(DatabaseService::shared().save());
        return t;
    }

    // The meetings of this title, newest first.
    static std::vector<std::shared_ptr<Transcription>> titled(const QString& title)
    {
        std::vector<std::shared_ptr<Transcription>> found;
        for (const auto& t : meetings())
            if (t->title() == title)
                found.push_back(t);
        return found;
    }

    QMessageBox* openBox(const QString& name)
    {
        // Null when no such box shows within five seconds, so callers check it first. Hidden boxes
        // are passed over because a closed one may still be a child of the window; the trim row
        // asks for the same name twice.
        QMessageBox* box = nullptr;
        TestEnvironment::waitUntil([&] {
            tick();
            for (QMessageBox* b : window->findChildren<QMessageBox*>(name))
                if (b->isVisible())
                    box = b;
            return box != nullptr;
        }, 5000);
        return box;
    }

    // Every meeting's file and length, by its id.
    static QMap<QUuid, Record> recordsById()
    {
        // Keyed by id because neither title nor path tells meetings apart here: two are called
        // "Kundentermin" and two share one file. A meeting without a URL is kept with an empty
        // path, so gaining or losing a file shows in the comparison as well.
        QMap<QUuid, Record> all;
        for (const auto& t : meetings())
            all.insert(t->id(), {t->audioURL() ? t->audioURL()->toLocalFile() : QString(), t->duration()});
        return all;
    }

    // The meeting was saved moments ago (the forms and runs of the test take
    // many steps of its clock): the next save falls within the window in
    // which a save of the same recording counts as a second one.
    void savedMomentsAgo(const std::shared_ptr<Transcription>& t) { t->setCreatedAt(clock.now().addSecs(-5)); }

    QSet<QByteArray> uploadedHashes() const
    {
        // A set tells which contents arrived, not how often; the row that uses it counts the start
        // requests beside it. It covers the requests since the last clearLog().
        QSet<QByteArray> hashes;
        for (const FakeBackend::Request& r : fake.requests())
            if (r.path.startsWith(kUpload))
                hashes << hashOf(r.body);
        return hashes;
    }
};
}

// The rows run in order on one window and one store, so a later row meets the files and meetings
// the earlier ones left. A row's own checks cover what it made; the loop at the end compares the
// files and meetings that stood before it. New ones are allowed there, changed or missing ones are
// not.
TEST_F(TakenNamesRoadsTest, EveryRoadGivesEachMeetingItsOwnFileAndWritesOverNoFileThatStands)
{
    // Each file gets its own length and its own tone. The lengths lie at least a second apart, so
    // the tolerance of 0.5 seconds tells them from one another, and the contents differ, so a hash
    // names the file it came from.
    auto mp3 = [](const QString& name, int seconds, int frequency) {
        return makeAudio(inbox(name), QStringLiteral("sine=frequency=%1:duration=%2").arg(frequency).arg(seconds), {"-b:a", "64k"});
    };
    const QString a = mp3(QStringLiteral("a.mp3"), 12, 400);
    const QString b = mp3(QStringLiteral("b.mp3"), 18, 500);
    const QString monday = mp3(QStringLiteral("Handy/Montag/Besprechung.mp3"), 7, 600);
    const QString tuesday = mp3(QStringLiteral("Handy/Dienstag/Besprechung.mp3"), 9, 700);
    const QString song = mp3(QStringLiteral("Musik/Lied.mp3"), 6, 800);
    const QString waiting = mp3(QStringLiteral("Wartet.mp3"), 5, 900);
    const QString shared = mp3(QStringLiteral("Alt/Geteilt.mp3"), 8, 300);
    const QString recordings = MP3ConverterService::defaultDirectory();
    ASSERT_TRUE(QDir().mkpath(recordings));
    // A meeting whose MP3 was never written (the run ended while it was),
    // and a user's own file at the next name.
    const QString neverWritten = recordings + QStringLiteral("/Probe.mp3");
    const auto probe = stored(QStringLiteral("Probe"), neverWritten, QStringLiteral("failed"), 0);
    const QString usersOwn = TestEnvironment::writeFile(QDir(home(QString())).relativeFilePath(recordings + QStringLiteral("/Probe (1).mp3")),
        "die Datei des Nutzers");
    // Two meetings of a library from before that name one file.
    const auto older = stored(QStringLiteral("Geteilt"), shared, QStringLiteral("complete"), 8);
    const auto sharing = stored(QStringLiteral("Geteilt zwei"), shared, QStringLiteral("complete"), 8);
    ASSERT_FALSE(HasFailure());

    struct Row {
        const char* name;
        std::function<void()> act;
    };
    const Row rows[] = {
        {"import: another file under the title a meeting got moments ago, both transcribed", [&] {
             fake.clearLog();
             QDialog* f = pick(a);
             ASSERT_TRUE(f);
             const auto first = save(f, QStringLiteral("Kundentermin"), true);
             ASSERT_TRUE(first);
             f = pick(b);
             ASSERT_TRUE(f);
             // The second form is already open when the first meeting is dated back to five
             // seconds ago. Done before pick(), the steps of the clock while the form opens could
             // carry the first save out of the window this row is about.
             savedMomentsAgo(first);
             const auto second = save(f, QStringLiteral("Kundentermin"), true);
             ASSERT_TRUE(second);
             ASSERT_NE(second, first) << "the first meeting was taken over";
             EXPECT_EQ(first->audioURL()->toLocalFile(), a);
             EXPECT_EQ(second->audioURL()->toLocalFile(), b);
             EXPECT_NEAR(first->duration(), 12, 0.5);
             EXPECT_NEAR(second->duration(), 18, 0.5);
             EXPECT_NE(first->statusRaw(), QStringLiteral("failed")) << first->errorMessage().value_or(QString()).toStdString();
             // Exactly the two contents, no third and none missing. Had the second meeting sent
             // the first one's file, the set would hold one hash.
             EXPECT_EQ(uploadedHashes(), (QSet<QByteArray> {hashOfFile(a), hashOfFile(b)})) << "each meeting uploads its own file once";
             EXPECT_EQ(fake.requestCount(QStringLiteral("/api/transcribe/start")), 2);
         }},
        {"import: two files of one name from two folders, the form's own title", [&] {
             QDialog* f = drop(monday);
             ASSERT_TRUE(f);
             const auto first = save(f, QStringLiteral("Besprechung"), false);
             ASSERT_TRUE(first);
             f = drop(tuesday);
             ASSERT_TRUE(f);
             savedMomentsAgo(first);
             const auto second = save(f, QStringLiteral("Besprechung"), false);
             ASSERT_TRUE(second);
             ASSERT_NE(second, first);
             EXPECT_EQ(first->audioURL()->toLocalFile(), monday);
             EXPECT_EQ(second->audioURL()->toLocalFile(), tuesday);
             EXPECT_NEAR(first->duration(), 7, 0.5);
             EXPECT_NEAR(second->duration(), 9, 0.5);
         }},
        {"import: a file a meeting already names opens that meeting and says so", [&] {
             QDialog* f = pick(song);
             ASSERT_TRUE(f);
             const auto first = save(f, QStringLiteral("Lied"), false);
             ASSERT_TRUE(first);
             const size_t count = meetings().size();
             // Refused as it is picked, before anything is read or copied of it.
             ASSERT_TRUE(choose(song));
             EXPECT_EQ(importForm(), nullptr);
             ASSERT_TRUE(TestEnvironment::waitUntil([&] {
                 tick();
                 return !banner().isEmpty();
             }, 5000));
             EXPECT_EQ(banner(), L10n::audioAlreadyImported(QStringLiteral("Lied")));
             EXPECT_EQ(meetings().size(), count);
             EXPECT_TRUE(titled(QStringLiteral("Lied zwei")).empty());
             ASSERT_TRUE(TestEnvironment::waitUntil([&] {
                 tick();
                 auto* title = detail() ? detail()->findChild<QLabel*>(QStringLiteral("detailTitle")) : nullptr;
                 return title && title->text() == QLatin1String("Lied");
             }, 5000)) << "the meeting of the file is open";
         }},
        {"import: the same file again while its run waits for the balance", [&] {
             fake.clearLog();
             // Holds the balance answer back until release(), which keeps the first run waiting
             // for as long as the row needs. Waiting for asked() to rise shows that the run has
             // got that far before the file is chosen a second time.
             HeldBalance held(fake);
             QDialog* f = pick(waiting);
             ASSERT_TRUE(f);
             confirm(f, QStringLiteral("Wartet"), true);
             ASSERT_TRUE(TestEnvironment::waitUntil([&] {
                 tick();
                 return held.asked() > 0;
             }, 10000));
             ASSERT_TRUE(choose(waiting));
             EXPECT_EQ(importForm(), nullptr);
             ASSERT_TRUE(TestEnvironment::waitUntil([&] {
                 tick();
                 return !banner().isEmpty();
             }, 5000));
             EXPECT_EQ(banner(), QStringLiteral("Diese Aufnahme wartet bereits oder wird transkribiert"));
             EXPECT_TRUE(titled(QStringLiteral("Wartet noch")).empty());
             held.release();
             ASSERT_TRUE(TestEnvironment::waitUntil([&] {
                 tick();
                 return settled(QStringLiteral("Wartet"));
             }, 90000));
             EXPECT_EQ(fake.requestCount(QStringLiteral("/api/transcribe/start")), 1);
         }},
        {"\"Audio trimmen\" and \"Vorher kürzen\" on a meeting whose file another meeting names", [&] {
             for (const char* entry : {"menu", "trimFirst"}) {
                 SCOPED_TRACE(entry);
                 ASSERT_NO_FATAL_FAILURE(showDetail(sharing));
                 if (QLatin1String(entry) == QLatin1String("menu"))
                     ASSERT_NO_FATAL_FAILURE(chooseInMoreMenu(QStringLiteral("trimAudio")));
                 else
                     ASSERT_NO_FATAL_FAILURE(click(detail()->findChild<QWidget*>(QStringLiteral("trimFirstButton"))));
                 QMessageBox* box = openBox(QStringLiteral("trimRefusal"));
                 ASSERT_TRUE(box) << "no refusal";
                 // The other meeting is named, "Geteilt", not the one on screen, "Geteilt zwei".
                 EXPECT_EQ(box->text(), L10n::audioSharedWith(QStringLiteral("Geteilt")));
                 EXPECT_FALSE(trimmer()) << "the trimmer opened";
                 // Left open, this box would be found again by openBox() in the next pass and hide
                 // a missing refusal there.
                 box->close();
             }
             EXPECT_EQ(older->audioURL()->toLocalFile(), shared);
             EXPECT_EQ(sharing->audioURL()->toLocalFile(), shared);
         }},
        {"the recording's save: a name a meeting holds whose file was never written, the next one a user's file", [&] {
             // No recorder runs: a finished WAV is handed to the app state as the pending
             // recording, and beginSave() takes it from there.
             const QString wav = makeAudio(learning(QStringLiteral("temp_recording_probe.wav")), QStringLiteral("sine=duration=4"));
             appState->setPendingWavURL(wav);
             appState->pipeline().beginSave(QStringLiteral("Probe"), false, QStringLiteral("de"));
             ASSERT_TRUE(TestEnvironment::waitUntil([&] {
                 tick();
                 const auto all = titled(QStringLiteral("Probe"));
                 // Two meetings are titled "Probe" now, the old one and the new. The length is
                 // waited for along with the status because it is compared below.
                 return all.size() == 2 && all.front()->statusRaw() == QLatin1String("complete") && all.front()->duration() > 0;
             }, 60000));
             const auto saved = titled(QStringLiteral("Probe")).front();
             ASSERT_NE(saved, probe);
             // The name is counted up past both kinds of taken: "Probe.mp3" is named by a meeting
             // though no file stands there, "Probe (1).mp3" stands there though no meeting names
             // it, so "Probe (2).mp3" is the first free one.
             EXPECT_EQ(saved->audioURL()->toLocalFile(), recordings + QStringLiteral("/Probe (2).mp3"));
             EXPECT_NEAR(saved->duration(), 4, 0.5);
             EXPECT_FALSE(QFileInfo::exists(neverWritten));
             EXPECT_EQ(probe->audioURL()->toLocalFile(), neverWritten);
         }},
        {"\"Erneut versuchen\" on the meeting whose file was never written", [&] {
             fake.clearLog();
             ASSERT_NO_FATAL_FAILURE(showDetail(probe));
             ASSERT_NO_FATAL_FAILURE(click(detail()->findChild<QWidget*>(QStringLiteral("retryButton"))));
             ASSERT_TRUE(TestEnvironment::waitUntil([&] {
                 tick();
                 return !banner().isEmpty();
             }, 5000));
             EXPECT_EQ(banner(), QStringLiteral("Keine Audio-Datei vorhanden"));
             // Twenty more steps give a run started in spite of the notice the time to send its
             // request; a count of zero right after the banner would prove little.
             for (int i = 0; i < 20; ++i)
                 tick();
             EXPECT_EQ(fake.requestCount(QStringLiteral("/api/transcribe/upload-url")), 0);
             EXPECT_EQ(probe->statusRaw(), QStringLiteral("failed"));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows wait for banner() to be non-empty, so a notice left from the row before would
        // satisfy them at once.
        appState->setErrorNotice(std::nullopt);
        const QMap<QString, QByteArray> before = AudioRoads::files({home(QStringLiteral("Eingang")), recordings});
        const QMap<QUuid, Record> recordsBefore = recordsById();
        // A failed ASSERT inside the row leaves only its lambda. The comparison below still runs,
        // and so do the rows after it.
        row.act();
        // Every file that stood stands as it was, each meeting names its own
        // file with its own length.
        const QMap<QString, QByteArray> after = AudioRoads::files({home(QStringLiteral("Eingang")), recordings});
        // Walks the state before, not the one after: a new file is no failure, a missing or
        // changed one is.
        for (auto it = before.constBegin(); it != before.constEnd(); ++it)
            EXPECT_TRUE(after.contains(it.key()) && after.value(it.key()) == it.value())
                << (after.contains(it.key()) ? "changed: " : "gone: ") << it.key().toStdString();
        const QMap<QUuid, Record> recordsAfter = recordsById();
        for (auto it = recordsBefore.constBegin(); it != recordsBefore.constEnd(); ++it) {
            // Stops at a missing id, because value() would give an empty Record for it and the
            // next two checks would complain about a path and a length nobody set.
            ASSERT_TRUE(recordsAfter.contains(it.key())) << "a meeting went: " << it->audio.toStdString();
            EXPECT_EQ(recordsAfter.value(it.key()).audio, it->audio);
            EXPECT_NEAR(recordsAfter.value(it.key()).seconds, it->seconds, 0.5) << it->audio.toStdString();
        }
    }
    QFile own(usersOwn);
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(own.readAll(), QByteArray("die Datei des Nutzers"));
    // No two meetings of the ones the roads made name one file.
    QMap<QString, QStringList> byFile;
    // The two stored with a shared path are left out; the one whose file was never written stays
    // in, as its path is still its own. The dereference needs each meeting here to have a URL.
    for (const auto& t : meetings())
        if (t != older && t != sharing)
            byFile[t->audioURL()->toLocalFile()] << t->title();
    for (auto it = byFile.constBegin(); it != byFile.constEnd(); ++it)
        EXPECT_EQ(it->size(), 1) << it.key().toStdString() << ": " << it->join(u", ").toStdString();
}

// What the roads say where they refuse: the banner over the main window, and
// the trim's refusal.
TEST(TakenNamesScreensTest, TheRefusalsFitTheirPlaces)
{
    // Declared before the scope and the state, because locals go in reverse order and the scope
    // refers to the clock.
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    const QString title = QStringLiteral("Kundentermin Müller & Partner, Quartalsplanung");
    // The notice is set before the view is built, so the banner is there from the first layout.
    // The last function picks the banner out of the view; the result lists the texts that were
    // cut, and an empty list is a pass.
    const QStringList banner = ScreenShots::renderChecked(QStringLiteral("import-already-a-meeting"), [&]() -> QWidget* {
        ErrorNotice notice;
        notice.text = L10n::audioAlreadyImported(title);
        state.setErrorNotice(notice);
        return new MainWindowView(state);
    }, QSize(1000, 700), [](QWidget& view) { return view.findChild<QWidget*>(QStringLiteral("errorBanner")); }).clipped;
    EXPECT_TRUE(banner.isEmpty()) << banner.join(QStringLiteral(", ")).toStdString();
    // The longest of the check's refusals: the temporary folder takes no copy.
    const QStringList copy = ScreenShots::renderChecked(QStringLiteral("import-copy-not-written"), [&]() -> QWidget* {
        ErrorNotice notice;
        notice.text = AudioImportCheck::message(QStringLiteral("/home/anna/Videos/Bildschirmaufnahme Kundentermin 2026-03-02.mkv"),
            AudioImportCheck::Problem::copyNotWritten);
        state.setErrorNotice(notice);
        return new MainWindowView(state);
    }, QSize(1000, 700), [](QWidget& view) { return view.findChild<QWidget*>(QStringLiteral("errorBanner")); }).clipped;
    EXPECT_TRUE(copy.isEmpty()) << copy.join(QStringLiteral(", ")).toStdString();
    const QStringList box = ScreenShots::renderChecked(QStringLiteral("trim-refused-shared-audio"), [&]() -> QWidget* {
        // The box is built without a parent and rendered without a given size, so it has to find
        // room for the long title by itself.
        return DetailScreenHandOffs::trimRefusal(nullptr, L10n::audioSharedWith(title));
    }).clipped;
    EXPECT_TRUE(box.isEmpty()) << box.join(QStringLiteral(", ")).toStdString();
}
