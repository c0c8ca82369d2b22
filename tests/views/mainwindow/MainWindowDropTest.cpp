/*
 * Drives a real main window with synthetic drags, drops and file picker input, and checks which
 * files reach an import form, which are refused in words and what the check banner says meanwhile.
 * Most cases share a rig that holds the application state, the manual clock and a shown window.
 * Delays of the interface pass only when a case advances that clock, while checking, converting
 * and copying run in the background and are awaited with a timeout. The picture cases build their
 * windows inside a render callback instead and mostly assert that no text is clipped. The fake
 * backend lives on across cases, so whoever counts its requests has to clear its log first.
 */
#include "app/AppState.h"
#include "app/ErrorNotice.h"
#include "services/audio/AudioImportCheck.h"
#include "app/SidebarSection.h"
#include "models/Transcription.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "support/FakeBackend.h"
#include "platform/Paths.h"
#include "support/AudioTestUtil.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/importing/AudioImportIntake.h"
#include "presentation/importing/LibraryImportIntake.h"
#include "views/mainwindow/ImportCheckBanner.h"
#include "views/mainwindow/MainWindowView.h"

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using namespace AudioTestUtil;

namespace {
// One backend for the whole process; each case starts with the environment of
// a fresh process and points the client at it again.
FakeBackend& sharedFake()
{
    // The initialiser runs on the first call alone, so account and balance are set up once. The
    // backend is never deleted and stays usable until the process ends.
    static FakeBackend* fake = [] {
        auto* f = new FakeBackend;
        f->addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
        f->setBalanceCents(5000);
        return f;
    }();
    // Outside the initialiser, so it runs again on every call, also when the backend already
    // exists.
    fake->exportAsBackendURL();
    return *fake;
}

// The order of the members matters. The backend address is exported and the manual clock installed
// before AppState is built, and the window comes last because it refers to the state. Destruction
// runs backwards, so the window goes before the state and the state before the clock.
struct Rig {
    FakeBackend& fake = sharedFake();
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    std::unique_ptr<MainWindowView> view;

    // The window is shown and its events are processed here, so that the columns have their final
    // geometry before a case aims a drag at their centre.
    Rig()
    {
        view = std::make_unique<MainWindowView>(state);
        view->resize(1000, 700);
        view->show();
        QApplication::processEvents();
    }
    QWidget* columns() const { return view->findChild<QWidget*>(QStringLiteral("columns")); }
    QWidget* highlight() const { return view->findChild<QWidget*>(QStringLiteral("dropHighlight")); }
    // Looks for a visible form only: a dialog that was closed can remain a child of the window
    // until it is deleted. A null result therefore means that no form is open, which the cases use
    // to wait for its closing.
    QDialog* importSheet() const
    {
        for (QDialog* d : view->findChildren<QDialog*>(QStringLiteral("importSheet")))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // Sends the enter event alone, straight to the columns, and returns once it has been handled.
    // The window is then in its dragged-over state, so the caller has to follow with a drop or a
    // leave event.
    void drag(const QMimeData& data)
    {
        const QPoint at = columns()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(columns(), &enter);
        EXPECT_TRUE(enter.isAccepted());
    }
    // Enters first and then drops, as a real drag would, checking that the highlight shows in
    // between and is gone afterwards. Being accepted says nothing about the file: a text file
    // passes here too and is refused later. The caller keeps ownership of the data, and can use it
    // for another drag.
    void drop(const QMimeData& data)
    {
        drag(data);
        EXPECT_TRUE(highlight()->isVisible());
        QDropEvent event(QPointF(columns()->rect().center()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(columns(), &event);
        EXPECT_TRUE(event.isAccepted());
        EXPECT_FALSE(highlight()->isVisible());
    }
};

// Searches the top-level widgets of the application instead of the window's children. A panel
// already closed but not yet deleted is passed over because it is hidden; null means that none is
// open.
QFileDialog* importPanel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->objectName() == QLatin1String("importFilePicker") && d->isVisible())
            return d;
    return nullptr;
}

// Builds the payload a file manager would deliver, with local paths as file URLs. The caller owns
// the result.
QMimeData* files(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}
}

TEST(MainWindowDropTest, DroppedAudioOpensTheImportFormOnce)
{
    Rig r;
    ASSERT_TRUE(r.highlight());
    EXPECT_FALSE(r.highlight()->isVisible());

    // A text file is welcome while dragged and then refused in words, never
    // let fall without one.
    const QString text = TestEnvironment::writeFile(QStringLiteral("drop/notes.txt"), "Notizen");
    std::unique_ptr<QMimeData> data(files({text}));
    r.drop(*data);
    // The condition never holds, so the full 200 ms pass. A form opened by mistake gets time to
    // appear before its absence is checked.
    TestEnvironment::waitUntil([] { return false; }, 200);
    EXPECT_EQ(r.importSheet(), nullptr);
    ASSERT_TRUE(r.state.errorNotice());
    EXPECT_EQ(r.state.errorNotice()->text, QStringLiteral("„notes.txt“ kann nicht importiert werden. Die Datei ist keine Audio-Datei."));

    // Leaving without a drop takes the highlight away.
    r.drag(*data);
    QDragLeaveEvent leave;
    QApplication::sendEvent(r.columns(), &leave);
    EXPECT_FALSE(r.highlight()->isVisible());

    // A real tone of one second, generated by ffmpeg, so the file has a sound track to be found.
    const QString mp3 = makeAudio(home(QStringLiteral("drop/Kickoff.mp3")), QStringLiteral("sine=duration=1"));
    data.reset(files({mp3}));
    r.drop(*data);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r.importSheet() != nullptr; }));
    QDialog* sheet = r.importSheet();
    EXPECT_EQ(sheet->minimumSize(), QSize(700, 560));
    EXPECT_EQ(sheet->maximumSize(), QSize(1200, 900));

    // Closing the form, however it closes, ends the import.
    sheet->reject();
    // Without this wait the next one, for the memo's form, could be satisfied by the form that is
    // just closing.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r.importSheet() == nullptr; }));

    // A Voice Memo choice now goes straight to a new form.
    const QString memo = makeAudio(home(QStringLiteral("memos/Memo.m4a")), QStringLiteral("sine=duration=1"));
    // Only the state changes here, with neither a drop nor a picker; the window has to react to it
    // by itself.
    r.state.setSelectedVoiceMemoURLs({memo});
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r.importSheet() != nullptr; }));
}

TEST(MainWindowDropTest, TheImportPickerHandsItsFileToTheForm)
{
    Rig r;
    auto panel = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->objectName() == QLatin1String("importFilePicker") && d->isVisible())
                return d;
        // Both return statements of the lambda must yield the same type, and a bare nullptr would
        // not compile beside the QFileDialog pointer above.
        return static_cast<QFileDialog*>(nullptr);
    };
    // The extra arguments force WAVE contents whatever the extension says, which is why the
    // working copy checked at the end is a ".wav".
    const QString qta = makeAudio(home(QStringLiteral("pick/Kundengespräch.qta")), QStringLiteral("sine=duration=1"), {"-f", "wav"});
    r.view->findChild<MainWindowViewModel*>()->requestImportFilePicker();
    // The panel follows a moment after the application came forward.
    EXPECT_EQ(panel(), nullptr);
    // Moves the manual clock only, which lets the delayed opening of the panel fall due. Until
    // then the panel does not exist, as the line before checks.
    r.clock.advance(200);
    QFileDialog* dialog = panel();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Audio-Datei auswählen"));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Auswählen"));
    auto* message = dialog->findChild<QLabel*>(QStringLiteral("importFilePickerMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), QStringLiteral("Wähle eine Audio-Datei für die Transkription"));

    // Cancelling changes nothing.
    dialog->reject();
    // Lets a tenth of a second pass in full, so that a form wrongly following the cancelled panel
    // would be seen.
    TestEnvironment::waitUntil([] { return false; }, 100);
    EXPECT_EQ(r.importSheet(), nullptr);

    r.view->findChild<MainWindowViewModel*>()->requestImportFilePicker();
    r.clock.advance(200);
    dialog = panel();
    ASSERT_TRUE(dialog);
    // Typed as a user would into the panel's name field.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // The name belongs to the text field in Qt's own file dialog. A native dialog of the platform
    // has no such child, and the case would end here.
    ASSERT_TRUE(name);
    name->setText(qta);
    // QFileDialog declares accept() as protected, so it is called by name as a slot. The virtual
    // call still ends in the file dialog's own version, which reads the typed path.
    QMetaObject::invokeMethod(dialog, "accept");
    // Converted first, then offered; the form names the user's file.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r.importSheet() != nullptr; }, 20000));
    // Names with a leading dot count as hidden, and without QDir::Hidden the list would leave them
    // out. Finding exactly one directory also shows that the cancelled panel left none behind.
    const QStringList copies = QDir(Paths::tempDir()).entryList({QStringLiteral(".work-*")}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(copies.size(), 1);
    // Its sound, PCM, copied as it is into a WAVE file.
    EXPECT_TRUE(QFile::exists(Paths::tempDir() + QLatin1Char('/') + copies.first() + QStringLiteral("/Kundengespräch.wav")));
    // The label keeps the name the user chose, "Kundengespräch.qta", although the form works on
    // "Kundengespräch.wav".
    EXPECT_EQ(r.importSheet()->findChild<QLabel*>(QStringLiteral("importFileName"))->text(), QFileInfo(qta).fileName());
}

TEST(MainWindowDropTest, Highlight)
{
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    // Declared outside the callback, so that the payload outlives each drag event that points to
    // it.
    QMimeData data;
    data.setText(QStringLiteral("irgendwas"));
    ScreenShots::render(QStringLiteral("drop-highlight"), [&]() -> QWidget* {
        auto* view = new MainWindowView(state);
        QWidget* columns = view->findChild<QWidget*>(QStringLiteral("columns"));
        // The view has neither been resized nor shown at this point, so a fixed position serves
        // instead of the centre. No leave event follows, which keeps the highlight up for the
        // picture.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(columns, &enter);
        return view;
    }, QSize(1000, 700));
}

// The files of the reports: none may reach the form, be uploaded or stored.
TEST(MainWindowDropTest, WhatIsNotAudioIsRefusedByNameAndNothingIsCharged)
{
    Rig r;
    FakeBackend& fake = r.fake;
    ASSERT_TRUE(TestEnvironment::signIn());
    // The log may hold the sign-in and requests of earlier cases; the counts at the end are to
    // cover this case alone. Being signed in matters too, since otherwise missing uploads could
    // simply be due to the missing session.
    fake.clearLog();

    const QByteArray noise = AudioTestUtil::noiseBytes(64 * 1024);
    struct Case { QString name; QByteArray bytes; QString reason; };
    // All three carry the extension of an audio file, so only a look at their contents can tell
    // them apart: plain text, nothing at all, and 65536 bytes of noise.
    const Case cases[] = {
        {QStringLiteral("Notizen.mp3"), QByteArray("Das ist kein Ton\n"), QStringLiteral("Die Datei enthält keine Tonspur.")},
        {QStringLiteral("Leer.mp3"), QByteArray(), QStringLiteral("Die Datei ist leer.")},
        {QStringLiteral("Rauschen.mp3"), noise, QStringLiteral("Die Datei enthält keine Tonspur.")},
    };
    auto* banner = r.view->findChild<QLabel*>(QStringLiteral("errorBannerText"));
    ASSERT_TRUE(banner);
    for (const Case& c : cases) {
        const QString path = TestEnvironment::writeFile(QStringLiteral("drop/") + c.name, c.bytes);
        // For the empty file this gives: „Leer.mp3“ kann nicht importiert werden. Die Datei ist
        // leer.
        const QString expected = QStringLiteral("„") + c.name + QStringLiteral("“ kann nicht importiert werden. ") + c.reason;
        // Dropped, and chosen in the import picker.
        for (int road = 0; road < 2; ++road) {
            // Both roads expect the same text for a file. A notice left from the drop would
            // satisfy the wait of the picker's round at once, without that road having refused
            // anything.
            r.state.setErrorNotice(std::nullopt);
            if (road == 0) {
                std::unique_ptr<QMimeData> data(files({path}));
                r.drop(*data);
            } else {
                r.view->findChild<MainWindowViewModel*>()->requestImportFilePicker();
                r.clock.advance(200);
                QFileDialog* panel = importPanel();
                ASSERT_TRUE(panel);
                panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
                QMetaObject::invokeMethod(panel, "accept");
            }
            // Waits for either outcome, so a form that opens wrongly is reported right away
            // instead of after the whole timeout.
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r.state.errorNotice() || r.importSheet(); }, 20000));
            if (QDialog* sheet = r.importSheet()) {
                // What the user did in the report: confirm the form.
                if (auto* confirm = sheet->findChild<QAbstractButton*>(QStringLiteral("confirmButton")))
                    confirm->click();
                // Passes in full, so an upload set off by the confirmation would still reach the
                // backend and be counted below. The loop then goes on with the next road or file.
                TestEnvironment::waitUntil([] { return false; }, 1500);
                ADD_FAILURE() << c.name.toStdString() << " reached the import form";
                continue;
            }
            // The state can hold the notice before the banner shows it, so visibility and wording
            // are waited for together.
            EXPECT_TRUE(TestEnvironment::waitUntil([&] { return banner->isVisible() && banner->text() == expected; }))
                << banner->text().toStdString() << " / " << expected.toStdString();
        }
    }
    // Zero is a result that a late request could still overturn, hence the pause before counting.
    TestEnvironment::waitUntil([] { return false; }, 300);
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/transcribe/upload-url")), 0);
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/transcribe/start")), 0);
    EXPECT_EQ(DatabaseService::shared().modelContext().fetchCount<Transcription>(), 0);
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Import abgelehnt (Leer.mp3): Die Datei ist leer.")));
    // The service is shared by the whole process; the session begun for this case ends with it.
    CloudAuthService::shared().logout();
}

// A name that names nothing, Return (the panel says so), Escape: the program
// goes on, without a form.
TEST(MainWindowDropTest, TheImportPanelSurvivesAMissingFileAndEscape)
{
    Rig r;
    r.view->findChild<MainWindowViewModel*>()->requestImportFilePicker();
    r.clock.advance(200);
    // Guarded pointers turn null when the panel or its field is deleted, which may happen while
    // the nested event loop below is running. The closing check accepts a deleted panel as well as
    // a hidden one.
    QPointer<QFileDialog> panel = importPanel();
    ASSERT_TRUE(panel);
    panel->activateWindow();
    // A field takes the keyboard focus only in an active window, so the activation must have
    // arrived before setFocus().
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    QPointer<QLineEdit> name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setFocus();
    QTest::keyClicks(name, home(QStringLiteral("gibt/es/nicht.mp3")));
    // Return: the panel says the file is not there, in a message box with an
    // event loop of its own. Escape reaches the panel while it shows, then the
    // message goes too.
    int messages = 0;
    // The Return below does not come back until the message is closed, so the Escapes have to be
    // sent by a timer, which keeps ticking inside the message's own loop.
    QTimer keys;
    QObject::connect(&keys, &QTimer::timeout, [&] {
        // Ticks before the message appears find no message box and do nothing; the cast copes with
        // a null pointer. The first tick that finds it sends Escape to the panel's field, the
        // second to the message itself. If the field is already gone, the message gets the first
        // one too.
        QWidget* modal = QApplication::activeModalWidget();
        if (!qobject_cast<QMessageBox*>(modal))
            return;
        // The panel's Escape first; the message's own loop turns before the next.
        if (++messages == 1 && name)
            QTest::keyClick(name, Qt::Key_Escape);
        else
            QTest::keyClick(modal, Qt::Key_Escape);
    });
    // A QTimer runs in real time, independent of the rig's manual clock.
    keys.start(20);
    QTest::keyClick(name, Qt::Key_Return);
    keys.stop();
    QApplication::processEvents();
    // processEvents() does not carry out deferred deletions, so they are asked for by type. A
    // panel released with deleteLater() is really gone before the checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // At least two ticks must have found the message; zero would mean that it never appeared and
    // the case had tested nothing.
    EXPECT_GE(messages, 2);
    EXPECT_TRUE(!panel || !panel->isVisible());
    EXPECT_EQ(r.importSheet(), nullptr);
    EXPECT_FALSE(r.state.errorNotice().has_value()) << "nothing was chosen";
}

// The library's own "Audio importieren": its own panel text, the file as it
// is, and the smaller form.
TEST(MainWindowDropTest, TheLibraryImportsThroughItsOwnPickerAndForm)
{
    Rig r;
    // The library and its menu are looked up right after this, so the change of section needs its
    // events processed first.
    r.state.setPendingSidebarSection(SidebarSection::library);
    QApplication::processEvents();
    auto* add = r.view->findChild<QToolButton*>(QStringLiteral("libraryAddMenu"));
    ASSERT_TRUE(add && add->menu());
    QAction* importAudio = nullptr;
    // The entry is found by its German text, so the case relies on the German interface language.
    for (QAction* a : add->menu()->actions())
        if (a->text() == QStringLiteral("Audio importieren"))
            importAudio = a;
    ASSERT_TRUE(importAudio);

    const QString qta = makeAudio(home(QStringLiteral("pick/Werkstatt.qta")), QStringLiteral("sine=duration=1"), {"-f", "wav"});
    importAudio->trigger();
    r.clock.advance(200);
    QFileDialog* panel = importPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Audio-Datei auswählen"));
    auto* message = panel->findChild<QLabel*>(QStringLiteral("importFilePickerMessage"));
    ASSERT_TRUE(message);
    // The title is the same as in the main window's picker; this sentence, which asks for an MP3
    // file, tells the two apart.
    EXPECT_EQ(message->text(), QStringLiteral("Wähle eine MP3-Datei für die Transkription"));
    panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(qta);
    QMetaObject::invokeMethod(panel, "accept");

    // Counterpart of the rig's importSheet() for the library's form, which has an object name of
    // its own. It searches anew on each call, as the waits need.
    const auto librarySheet = [&]() -> QDialog* {
        for (QDialog* d : r.view->findChildren<QDialog*>(QStringLiteral("libraryImportSheet")))
            if (d->isVisible())
                return d;
        return nullptr;
    };
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return librarySheet() != nullptr; }, 20000));
    QDialog* sheet = librarySheet();
    EXPECT_EQ(r.importSheet(), nullptr) << "not the main window's form";
    // Smaller than the main window's form, which ranges from 700 by 560 to 1200 by 900.
    EXPECT_EQ(sheet->minimumSize(), QSize(560, 520));
    EXPECT_EQ(sheet->maximumSize(), QSize(900, 860));
    auto* fileName = sheet->findChild<QLabel*>(QStringLiteral("importFileName"));
    ASSERT_TRUE(fileName);
    EXPECT_EQ(fileName->text(), QStringLiteral("Werkstatt.qta")) << "neither copied nor converted";
    EXPECT_FALSE(QFile::exists(Paths::tempDir() + QStringLiteral("/Werkstatt.m4a")));

    // Closing it lets the file go; the next pick starts from a clean state.
    sheet->reject();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return librarySheet() == nullptr; }));
    importAudio->trigger();
    r.clock.advance(200);
    panel = importPanel();
    ASSERT_TRUE(panel);
    panel->reject();
    // The second panel was cancelled, so a form appearing in this time could only come from the
    // file of the first pick.
    TestEnvironment::waitUntil([] { return false; }, 200);
    EXPECT_EQ(librarySheet(), nullptr);
}

// Draws the error banner with two reasons of different length and expects that neither has its
// text cut off.
TEST(MainWindowDropTest, RefusedImportScreen)
{
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    // The shortest reason, and the longest: a file of several streams no copy could be made of.
    const std::pair<const char*, AudioImportCheck::Problem> reasons[] = {
        {"import-refused", AudioImportCheck::Problem::noAudio},
        {"import-refused-not-singled", AudioImportCheck::Problem::notSingled},
    };
    for (const auto& [name, problem] : reasons) {
        // The init-capture makes a copy because C++17 does not let a lambda capture a structured
        // binding. The name is used outside the lambda only and needs none.
        const QStringList clipped = ScreenShots::renderChecked(QString::fromLatin1(name), [&, problem = problem]() -> QWidget* {
            ErrorNotice notice;
            // The text is worded inside the callback, in the language that holds while this
            // picture is made. Worded once outside, it would keep one language in all of them.
            notice.text = AudioImportCheck::message(QStringLiteral("/tmp/Kundengespräch März.ogg"), problem);
            state.setErrorNotice(notice);
            return new MainWindowView(state);
        }, QSize(1000, 700), [](QWidget& view) { return view.findChild<QWidget*>(QStringLiteral("errorBanner")); }).clipped;
        EXPECT_TRUE(clipped.isEmpty()) << name << ": " << clipped.join(QStringLiteral(", ")).toStdString();
    }
}

TEST(MainWindowDropTest, TheCheckBeforeTheFormShowsAndCanBeCancelled)
{
    Rig r;
    auto* intake = r.view->findChild<AudioImportIntake*>();
    ASSERT_TRUE(intake);
    auto* banner = r.view->findChild<QWidget*>(QStringLiteral("fileCheckBanner"));
    ASSERT_TRUE(banner);
    const QString wav = makeAudio(home(QStringLiteral("drop/Kundengespräch.wav")), QStringLiteral("sine=duration=1"));

    // The user gives up on the file while it is checked: no form follows.
    std::unique_ptr<QMimeData> data(files({wav}));
    r.drop(*data);
    // No events were processed since the drop, so the banner goes up together with the start of
    // the check. That is what lets the click below reach a check still under way.
    EXPECT_TRUE(banner->property("presented").toBool());
    EXPECT_EQ(banner->findChild<QLabel*>(QStringLiteral("fileCheckRunning"))->text(), QStringLiteral("„Kundengespräch.wav“ wird geprüft …"));
    QTest::mouseClick(banner->findChild<QWidget*>(QStringLiteral("fileCheckCancelButton")), Qt::LeftButton);
    // Giving up on a plain check takes effect within the click itself; nothing is waited for.
    EXPECT_FALSE(intake->isChecking());
    EXPECT_FALSE(banner->property("presented").toBool());

    // Dropped again and checked to its end, it goes to the form and the banner goes.
    r.drop(*data);
    EXPECT_TRUE(banner->property("presented").toBool());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r.importSheet() != nullptr; }, 20000));
    EXPECT_FALSE(banner->property("presented").toBool());
    EXPECT_FALSE(r.state.errorNotice().has_value());
    // The first form has to be gone before the ".wma" is tried, since that part ends by expecting
    // no form at all.
    r.importSheet()->reject();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r.importSheet() == nullptr; }));

    // A ".wma" chosen in the import panel is converted before its check, and
    // the banner says so; the user gives up on it there: ffmpeg ends, its
    // copy goes, no form, no error.
    const QString wma = makeAudio(home(QStringLiteral("drop/Übergabe.wma")), QStringLiteral("sine=duration=20"));
    // Handed to the intake directly, which spares the panel and the step of the clock that opens
    // it.
    intake->importPickedFile(wma);
    // Once no meeting holds it, as found beside the window.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return intake->isConverting(); }, 20000));
    EXPECT_TRUE(banner->property("presented").toBool());
    EXPECT_EQ(banner->findChild<QLabel*>(QStringLiteral("fileCheckRunning"))->text(), QStringLiteral("„Übergabe.wma“ wird umgewandelt …"));
    QTest::mouseClick(banner->findChild<QWidget*>(QStringLiteral("fileCheckCancelButton")), Qt::LeftButton);
    // Here the end is waited for, unlike after the plain check: the intake may count as busy until
    // the conversion has stopped.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !intake->isChecking(); }, 20000));
    EXPECT_FALSE(banner->property("presented").toBool());
    TestEnvironment::waitUntil([] { return false; }, 300);
    EXPECT_EQ(r.importSheet(), nullptr);
    EXPECT_FALSE(r.state.errorNotice().has_value());
    EXPECT_FALSE(r.state.lastError().has_value());
    EXPECT_EQ(QDir(Paths::tempDir()).entryList({QStringLiteral("Übergabe*")}, QDir::Files | QDir::Hidden), QStringList());
}

TEST(MainWindowDropTest, FileCheckScreen)
{
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    // Made once, before the callback, so that each window built for a picture can check the same
    // file.
    const QString wav = makeAudio(home(QStringLiteral("drop/Kundengespräch März.wav")), QStringLiteral("sine=duration=1"));
    const QStringList clipped = ScreenShots::renderChecked(QStringLiteral("import-file-check"), [&]() -> QWidget* {
        auto* view = new MainWindowView(state);
        view->findChild<AudioImportIntake*>()->importPickedFile(wav);
        return view;
    }, QSize(1000, 700), [](QWidget& view) { return view.findChild<QWidget*>(QStringLiteral("fileCheckBanner")); }).clipped;
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QStringLiteral(", ")).toStdString();
}

// A file of two sound tracks is mixed into one before its form, which takes
// a while for a long one: the banner names the file and how far the copy has
// come.
TEST(MainWindowDropTest, TheCheckOfAFileToBeCopiedNamesItAndShowsItsProgress)
{
    Rig r;
    auto* banner = r.view->findChild<QWidget*>(QStringLiteral("fileCheckBanner"));
    ASSERT_TRUE(banner);
    // The added arguments bring in a second tone as another input and map both inputs into the
    // output. Without the two "-map" options ffmpeg would choose a single audio stream, and there
    // would be nothing to mix.
    const QString twoTracks = makeAudio(home(QStringLiteral("drop/Bildschirmaufnahme.m4a")), QStringLiteral("sine=f=300:duration=120"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=3000:duration=120"), QStringLiteral("-map"),
            QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("aac")});
    QStringList shown;
    auto* label = banner->findChild<QLabel*>(QStringLiteral("fileCheckRunning"));
    auto* intake = r.view->findChild<AudioImportIntake*>();
    // Connected before the import starts, or the first text would be missed. Qt calls slots in the
    // order of their connection, so this one reads the label after those the window connected to
    // the same signal while it was built.
    QObject::connect(intake, &AudioImportIntake::checkingChanged, label, [&] { shown << label->text(); });
    intake->importPickedFile(twoTracks);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r.importSheet() != nullptr; }, 60000));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), QStringLiteral("„Bildschirmaufnahme.m4a“ wird geprüft …"));
    // Anchored at both ends, so the text must consist of the file name, the wording and a
    // percentage such as "42 %", and nothing else.
    const QRegularExpression progress(QStringLiteral("^„Bildschirmaufnahme\\.m4a“ wird geprüft … \\d{1,3} %$"));
    // One matching text is enough: which percentages come up depends on how fast the copy runs.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const QString& text) { return progress.match(text).hasMatch(); }))
        << shown.join(QStringLiteral(" | ")).toStdString();
    r.importSheet()->reject();
}

TEST(MainWindowDropTest, FileCheckProgressScreen)
{
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    const QStringList clipped = ScreenShots::renderChecked(QStringLiteral("import-file-check-progress"), [&]() -> QWidget* {
        auto* view = new MainWindowView(state);
        auto* banner = view->findChild<ImportCheckBanner*>();
        // Set by hand with no import running, so the picture shows a fixed progress instead of
        // however far a copy has come.
        banner->setState(false, QStringLiteral("Bildschirmaufnahme Kundengespräch März 2026.m4a"), 0.42);
        banner->present();
        return view;
    }, QSize(1000, 700), [](QWidget& view) { return view.findChild<QWidget*>(QStringLiteral("fileCheckBanner")); }).clipped;
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QStringLiteral(", ")).toStdString();
}

TEST(MainWindowDropTest, FileConversionScreen)
{
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    const QString wma = makeAudio(home(QStringLiteral("drop/Übergabe März.wma")), QStringLiteral("sine=duration=20"));
    const QStringList clipped = ScreenShots::renderChecked(QStringLiteral("import-file-converting"), [&]() -> QWidget* {
        auto* view = new MainWindowView(state);
        // The call returns while the import goes on, so the window is handed over for its picture
        // with the banner still up.
        view->findChild<AudioImportIntake*>()->importPickedFile(wma);
        return view;
    }, QSize(1000, 700), [](QWidget& view) { return view.findChild<QWidget*>(QStringLiteral("fileCheckBanner")); }).clipped;
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QStringLiteral(", ")).toStdString();
}

// The library's own import copies a file of several chains into one before
// its form: the list says so while it runs, and "Abbrechen" gives up on it,
// with nothing of the copy left.
TEST(MainWindowDropTest, TheLibrarysCopyOfAFileOfSeveralChainsShowsAndCanBeCancelled)
{
    Rig r;
    r.state.setPendingSidebarSection(SidebarSection::library);
    QApplication::processEvents();
    auto* list = r.view->findChild<QWidget*>(QStringLiteral("transcriptionListView"));
    ASSERT_TRUE(list);
    auto* intake = list->findChild<LibraryImportIntake*>();
    // Searched below the list rather than the window, because the main window has a banner with
    // the same object name for its own imports.
    auto* banner = list->findChild<QWidget*>(QStringLiteral("fileCheckBanner"));
    ASSERT_TRUE(intake && banner);
    const QString chained = makeChainedOgg(home(QStringLiteral("pick/Klausur.ogg")), 120, 120);
    // Reads the directory afresh on each call, so that the wait below can see the working copy
    // disappear.
    const auto copies = [] { return QDir(Paths::tempDir()).entryList({QStringLiteral(".work-*")}, QDir::Dirs | QDir::Hidden); };

    intake->choose(chained);
    EXPECT_TRUE(banner->property("presented").toBool());
    EXPECT_EQ(banner->findChild<QLabel*>(QStringLiteral("fileCheckRunning"))->text(), QStringLiteral("„Klausur.ogg“ wird geprüft …"));
    QTest::mouseClick(banner->findChild<QWidget*>(QStringLiteral("fileCheckCancelButton")), Qt::LeftButton);
    EXPECT_FALSE(intake->isChecking());
    EXPECT_FALSE(banner->property("presented").toBool());
    // The intake is idle right after the click, but the working directory may take longer to go,
    // so its removal is waited for separately.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return copies().isEmpty(); }, 20000)) << copies().join(' ').toStdString();
    EXPECT_FALSE(intake->isImportSheetPresented());

    // Chosen again and copied to its end, its form opens on the copy.
    intake->choose(chained);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return intake->isImportSheetPresented(); }, 60000));
    EXPECT_FALSE(banner->property("presented").toBool());
    // The chosen "Klausur.ogg" has become "Klausur.m4a" here, whereas a file that needs no copy,
    // like the "Werkstatt.qta" above, reaches the library's form under its own name.
    EXPECT_EQ(QFileInfo(*intake->selectedFileURL()).fileName(), QStringLiteral("Klausur.m4a"));
    EXPECT_FALSE(r.state.errorNotice().has_value());
}

TEST(MainWindowDropTest, TheLibrarysFileCheckScreen)
{
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    const QString chained = makeChainedOgg(home(QStringLiteral("pick/Klausur März.ogg")), 120, 120);
    const ScreenShots::Checked checked = ScreenShots::renderChecked(QStringLiteral("library-file-check"), [&]() -> QWidget* {
        auto* view = new MainWindowView(state);
        // Requested anew for every window, as a section request is used up once it has been
        // followed. The events must be processed before the library's intake can be found.
        state.setPendingSidebarSection(SidebarSection::library);
        QApplication::processEvents();
        auto* intake = view->findChild<LibraryImportIntake*>();
        // The ASSERT macros return without a value and cannot be used in a lambda that returns a
        // widget, so a failed expectation is paired with the check below.
        EXPECT_TRUE(intake);
        if (intake)
            intake->choose(chained);
        return view;
    }, QSize(1000, 700), [](QWidget& view) -> QWidget* {
        // Goes through the list for the same reason as in the case before: the window's own banner
        // has the same name. Null is returned if the library is not there.
        auto* list = view.findChild<QWidget*>(QStringLiteral("transcriptionListView"));
        return list ? list->findChild<QWidget*>(QStringLiteral("fileCheckBanner")) : nullptr;
    });
    // An empty list of clipped texts would also result if no picture had been made; the count
    // rules that out.
    EXPECT_EQ(checked.paths.size(), 4);
    EXPECT_TRUE(checked.clipped.isEmpty()) << checked.clipped.join(QStringLiteral(", ")).toStdString();
}
