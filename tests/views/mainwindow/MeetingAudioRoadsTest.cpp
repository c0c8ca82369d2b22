// The roads that make or change a meeting's audio, started where the user
// starts them: a file picked through the sidebar's "Audio importieren" or
// dropped on the real main window and saved in its import form, "Neu transkribieren" and "Audio trimmen" in a meeting's "…"
// menu, "Vorher kürzen", the import form's trim, each trim stopped with the
// trimmer's "Abbrechen" while "Wird getrimmt..." shows. Real ffmpeg; the fake
// backend on 127.0.0.1 keeps what it receives. Every row leaves every file
// as it was: each meeting's audio with its record, and a stranger's file at
// every name the roads write for these files' names (learnt from the roads).
#include "app/AppState.h"
#include "app/SidebarSection.h"
#include "app/WindowIdentifiers.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/WindowRegistry.h"
#include "services/audio/FFmpegDuration.h"
#include "services/store/DatabaseService.h"
#include "support/AudioRoads.h"
#include "support/AudioTestUtil.h"
#include "support/FakeBackend.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/ui/ShowActive.h"
#include "views/AppWindowRegistry.h"
#include "views/mainwindow/MainWindowView.h"
#include "views/mainwindow/transcription/TranscriptionDetailView.h"
#include "views/shared/BriselButton.h"
#include "views/trimmer/AudioTrimmerView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDropEvent>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace AudioTestUtil;

namespace {
const QString kUpload = QStringLiteral("/storage/upload/");

QString inbox(const QString& name) { return home(QStringLiteral("Eingang/") + name); }
QString learning(const QString& name) { return home(QStringLiteral("Lernen/") + name); }
// The folders the test's files are in, besides the recordings and the
// temporary folder.
const QStringList& folders()
{
    static const QStringList all {home(QStringLiteral("Eingang")), home(QStringLiteral("Lernen"))};
    return all;
}

QByteArray hashOf(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); }

QByteArray hashOfFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? hashOf(f.readAll()) : QByteArray("<missing>");
}

// A meeting's audio as its record names it.
struct Record {
    QString audio;
    double seconds = 0;
};

class MeetingAudioRoadsTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualClock::Scope scope {clock};
    FakeBackend fake;
    AppWindowRegistry windows;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<MainWindowView> window;

    void SetUp() override
    {
        WindowRegistry::setShared(&windows);
        fake.exportAsBackendURL();
        fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
        fake.setBalanceCents(5000);
        fake.setKeptBodyLimit(64 * 1024 * 1024);
        // The result's length is the one the received file states.
        fake.setHandler(QStringLiteral("/api/transcribe/result"), [this](const FakeBackend::Request&) {
            const FakeBackend::Request upload = lastUpload();
            const QJsonObject asked = fake.requests(QStringLiteral("/api/transcribe/upload-url")).last().json();
            const double seconds = statedLength(upload.body, QFileInfo(asked.value(QStringLiteral("file_name")).toString()).suffix());
            const QJsonArray utterances {QJsonObject {{"speaker", "A"}, {"text", "Guten Morgen."}, {"start", 0.5}, {"end", 2.0}}};
            return FakeBackend::Reply::json({{"text", "Guten Morgen."}, {"utterances", utterances}, {"duration", seconds},
                {"detected_speakers", QJsonArray {"A"}}, {"language", "de"}, {"cost_cents", 3}, {"new_balance_cents", 4997}});
        });
        ASSERT_TRUE(TestEnvironment::signIn());
        appState = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
        window = std::make_unique<MainWindowView>(*appState);
        windows.adopt(window.get(), WindowIdentifiers::mainWindow);
        ASSERT_TRUE(UiTest::showActive(*window, {1400, 860}));
        appState->setPendingSidebarSection(SidebarSection::library);
        QApplication::processEvents();
    }

    void TearDown() override
    {
        window.reset();
        appState.reset();
        WindowRegistry::setShared(nullptr);
    }

    FakeBackend::Request lastUpload() const { return fake.lastRequestUnder(kUpload); }

    static std::vector<std::shared_ptr<Transcription>> meetings() { return DatabaseService::shared().fetchAllTranscriptions(); }

    // Every meeting's record by title.
    static QMap<QString, Record> records()
    {
        QMap<QString, Record> all;
        for (const auto& t : meetings())
            all.insert(t->title(), {t->audioURL() ? t->audioURL()->toLocalFile() : QString(), t->duration()});
        return all;
    }

    static std::shared_ptr<Transcription> meeting(const QString& title)
    {
        for (const auto& t : meetings())
            if (t->title() == title)
                return t;
        return nullptr;
    }

    // Lets the pipeline and the views move on.
    void tick()
    {
        clock.advance(200);
        QApplication::processEvents();
    }

    // The meeting's run has ended.
    bool settled(const QString& title)
    {
        const auto t = meeting(title);
        return t && !appState->isTranscribing() && !appState->pipeline().transcriptions().isDraining()
            && QStringList {"failed", "needsSpeakerAssignment", "complete"}.contains(t->statusRaw());
    }

    QDialog* importForm() const
    {
        for (QDialog* d : window->findChildren<QDialog*>(QStringLiteral("importSheet")))
            if (d->isVisible())
                return d;
        return nullptr;
    }

    // The file dropped on the window as a file manager drops it: the import form opens.
    QDialog* drop(const QString& file)
    {
        QWidget* columns = window->findChild<QWidget*>(QStringLiteral("columns"));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        const QPoint at = columns->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(columns, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(columns, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        return formFor(file);
    }

    // The sidebar's "Audio importieren", the file typed into its picker.
    QDialog* pick(const QString& file)
    {
        auto* list = window->findChild<QListView*>(QStringLiteral("sidebarList"));
        QModelIndex entry;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, 0).data(Qt::DisplayRole).toString() == QStringLiteral("Audio importieren"))
                entry = list->model()->index(r, 0);
        EXPECT_TRUE(entry.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(entry).center());
        QFileDialog* picker = nullptr;
        EXPECT_TRUE(TestEnvironment::waitUntil([&] {
            tick();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->objectName() == QLatin1String("importFilePicker") && d->isVisible())
                    picker = d;
            return picker != nullptr;
        }, 5000)) << "no picker";
        if (!picker)
            return nullptr;
        auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        EXPECT_TRUE(name);
        if (!name)
            return nullptr;
        name->setText(file);
        QTest::keyClick(name, Qt::Key_Return);
        return formFor(file);
    }

    // The import form once it opened for `file` and knows the file's length.
    QDialog* formFor(const QString& file)
    {
        TestEnvironment::waitUntil([&] {
            tick();
            return importForm() != nullptr;
        }, 30000);
        QDialog* form = importForm();
        EXPECT_TRUE(form) << "no import form for " << file.toStdString() << ": " << appState->lastError().value_or(QString()).toStdString();
        if (form)
            EXPECT_TRUE(TestEnvironment::waitUntil([&] {
                tick();
                auto* detail = form->findChild<QLabel*>(QStringLiteral("importFileDetail"));
                return detail && !detail->text().endsWith(QStringLiteral("…"));
            }, 30000));
        return form;
    }

    static void click(QWidget* w)
    {
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }

    // The form saved under `title`, transcribed or not; the meeting once its run ended.
    std::shared_ptr<Transcription> save(QDialog* form, const QString& title, bool transcribe)
    {
        auto* field = form->findChild<QLineEdit*>(QStringLiteral("titleField"));
        field->selectAll();
        QTest::keyClicks(field, title);
        auto* toggle = form->findChild<QAbstractButton*>(QStringLiteral("transcribeSwitch"));
        EXPECT_TRUE(toggle);
        if (toggle && toggle->isChecked() != transcribe)
            click(toggle);
        click(form->findChild<QWidget*>(QStringLiteral("confirmButton")));
        EXPECT_TRUE(TestEnvironment::waitUntil([&] {
            tick();
            return settled(title);
        }, 90000)) << title.toStdString();
        return meeting(title);
    }

    TranscriptionDetailView* detail() const
    {
        auto* d = window->findChild<TranscriptionDetailView*>();
        return d && d->isVisible() ? d : nullptr;
    }

    void showDetail(const std::shared_ptr<Transcription>& t)
    {
        appState->setNavigateToTranscription(t);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            tick();
            return detail() != nullptr;
        }, 5000));
    }

    // Chooses the entry of the detail view's "…" menu by the keyboard.
    void chooseInMoreMenu(const QString& entry)
    {
        auto* more = detail()->findChild<QToolButton*>(QStringLiteral("moreMenuButton"));
        ASSERT_TRUE(more);
        bool chosen = false;
        QTimer::singleShot(0, window.get(), [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* a : menu->actions())
                if (a->objectName() == entry && a->isEnabled()) {
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                    chosen = true;
                    return;
                }
            menu->close();
        });
        more->showMenu();
        QApplication::processEvents();
        ASSERT_TRUE(chosen) << "no enabled entry " << entry.toStdString();
    }

    // Answers the question that opened with its button of this text.
    void answer(const QString& button)
    {
        QMessageBox* box = nullptr;
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            QApplication::processEvents();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                    box = b;
            for (QMessageBox* b : window->findChildren<QMessageBox*>())
                if (b->isVisible())
                    box = b;
            return box != nullptr;
        }, 5000)) << "no question";
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button) {
                click(b);
                return;
            }
        FAIL() << "no button " << button.toStdString();
    }

    static QWidget* trimmer()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->findChild<AudioTrimmerView*>())
                return w;
        return nullptr;
    }

    // In the trimmer that opened: the end five seconds earlier, "Audio
    // trimmen", and where `cancel`, "Abbrechen" while "Wird getrimmt..." shows.
    void trim(bool cancel)
    {
        QAbstractButton* start = nullptr;
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            tick();
            start = trimmer() ? trimmer()->findChild<QAbstractButton*>(QStringLiteral("trimButton")) : nullptr;
            return start && start->isEnabled();
        }, 30000)) << "the trimmer did not open";
        const QPointer<QWidget> open(trimmer());
        click(open->findChild<QWidget*>(QStringLiteral("endBoundButton")));
        click(open->findChild<QWidget*>(QStringLiteral("nudgeMinus5")));
        click(start);
        if (cancel) {
            auto* button = qobject_cast<BriselButton*>(start);
            ASSERT_TRUE(button);
            ASSERT_EQ(button->title(), QStringLiteral("Wird getrimmt..."));
            click(open->findChild<QWidget*>(QStringLiteral("cancelButton")));
        }
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            tick();
            return !open || !open->isVisible();
        }, 60000)) << "the trimmer stayed";
    }

    // Until no cut of the trim stands in `folder` any longer (`pattern`):
    // a trim stopped by a cancel has ended by then, and one handed on would
    // have replaced the file or been taken by the form.
    void waitForNoCut(const QString& folder, const QString& pattern)
    {
        const QDir dir(folder);
        EXPECT_TRUE(TestEnvironment::waitUntil([&] {
            tick();
            return dir.entryList({pattern}, QDir::Files | QDir::Hidden).isEmpty();
        }, 60000)) << dir.entryList(QDir::Files | QDir::Hidden).join(u", ").toStdString();
    }
    void waitForNoCutBeside(const QString& audio) { waitForNoCut(QFileInfo(audio).absolutePath(), QStringLiteral(".*.partial-*")); }
};
}

TEST_F(MeetingAudioRoadsTest, EveryRoadFromTheWindowLeavesEveryOtherFileAndACancelLeavesItsOwn)
{
    // 30 s of the user's own, and a cut file whose header states 125 s.
    const QString opus = makeAudio(inbox(QStringLiteral("Besprechung_upload.opus")), QStringLiteral("sine=frequency=300:duration=30"));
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
    for (const QString& name : {QStringLiteral("Besprechung_upload.opus"), QStringLiteral("Besprechung.m4a")}) {
        const QString source = makeAudio(learning(name), QStringLiteral("sine=duration=3"));
        names.unite(AudioRoads::learnNames({source, recording, meetingFile}, folders()));
    }
    ASSERT_FALSE(HasFailure());

    // Meeting A: the opus file, converted, its copy A's audio.
    QDialog* form = pick(opus);
    ASSERT_TRUE(form);
    const auto a = save(form, QStringLiteral("Besprechung A"), true);
    ASSERT_TRUE(a);
    ASSERT_NE(a->statusRaw(), QStringLiteral("failed")) << a->errorMessage().value_or(QString()).toStdString();
    const QString audioA = a->audioURL()->toLocalFile();
    ASSERT_EQ(audioA, Paths::tempDir() + QStringLiteral("/Besprechung_upload.m4a"));
    ASSERT_TRUE(names.contains(audioA)) << "the conversion's name was learnt";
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
