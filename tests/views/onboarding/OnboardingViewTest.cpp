// The first-run wizard and the sheet after it on screen: a fresh start inside
// the main window, the folder panel, the account step against the fake
// backend, the hand-over to the main window and the recorder, and how each
// step looks.
#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/audio/MicrophonePermission.h"
#include "presentation/onboarding/OnboardingViewModel.h"
#include "services/cloud/CloudAuthService.h"
#include "services/cloud/GoogleSignIn.h"
#include "support/CapturingUrlOpener.h"
#include "support/FakeBackend.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/NoSoundServer.h"
#include "support/TestEnvironment.h"
#include "support/ui/ShowActive.h"
#include "support/ui/FindWidget.h"
#include "support/ui/ScreenShots.h"
#include "views/AppWindowRegistry.h"
#include "views/HalvoraApp.h"
#include "views/RootView.h"
#include "views/mainwindow/MainWindowView.h"
#include "views/onboarding/OnboardingView.h"
#include "views/onboarding/PostOnboardingView.h"
#include "views/shared/KitLabel.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <QVBoxLayout>
#include <optional>
#include <gtest/gtest.h>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

// One backend for the whole process; each case starts with the environment of
// a fresh process and points the client at it again.
FakeBackend& backend()
{
    static FakeBackend* fake = [] {
        auto* b = new FakeBackend();
        b->addAccount(u("anna@example.com"), u("geheim123"), u("user-7"));
        return b;
    }();
    fake->exportAsBackendURL();
    return *fake;
}

using UiTest::find;

template <class T = QWidget>
T* topLevel(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->objectName() == name && t->isVisible())
            return t;
    return nullptr;
}

QString labelText(QWidget* root, const char* name) { return find<QLabel>(root, name)->text(); }

void fresh(MicrophoneAuthorizationStatus microphone)
{
    backend();
    CloudAuthService::shared().logout();
    for (const QString& key : {QString(SettingsKeys::onboardingCompleted), QString(SettingsKeys::recordingDefaultFolderPath),
             QString(SettingsKeys::exportObsidianVaultPath)})
        UserDefaults::standard().remove(key);
    QDir(OnboardingViewModel::defaultRecordingFolder()).removeRecursively();
    MicrophonePermission::setStatusForTesting(microphone);
}

struct Launched {
    ManualClock clock;
    ManualClock::Scope scope {clock};
    std::unique_ptr<HalvoraApp> app;

    explicit Launched(MicrophoneAuthorizationStatus microphone = MicrophoneAuthorizationStatus::authorized)
    {
        fresh(microphone);
        app = std::make_unique<HalvoraApp>();
        app->delegate().terminate = [](int) {};
        app->delegate().exportDatabaseDump = [] {};
        app->launch();
        clock.advance(1000);
        QApplication::processEvents();
    }
    ~Launched() { MicrophonePermission::setStatusForTesting(MicrophoneAuthorizationStatus::authorized); }

    QWidget* main() const { return app->windows().window(QStringLiteral("main")); }
    QWidget* wizard() const { return main()->findChild<QWidget*>(QStringLiteral("onboardingWizard")); }
    void click(const char* name) const { find<QAbstractButton>(main(), name)->click(); }
};

// A wizard of its own, outside any main window.
struct Standalone {
    // Before the state, whose start-up restores the session through the shared client.
    bool backendUp = (backend(), true);
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    std::unique_ptr<OnboardingView> view;

    Standalone()
    {
        fresh(MicrophoneAuthorizationStatus::authorized);
        view = std::make_unique<OnboardingView>(state, [](bool) {});
        view->resize(OnboardingView::wizardWidth, OnboardingView::wizardHeight);
        view->show();
        QApplication::processEvents();
    }
    void click(const char* name) const { find<QAbstractButton>(view.get(), name)->click(); }
    // The account step, reached with "Weiter" in the wizard as the active
    // window; null where the window system did not activate it.
    QWidget* accountStep() const
    {
        view->activateWindow();
        if (!QTest::qWaitForWindowActive(view.get()))
            return nullptr;
        click("nextButton");
        click("nextButton");
        return find(view.get(), "cloudAccountStep");
    }
};
}

TEST(OnboardingViewTest, AFreshStartShowsTheWizardUntilTheMicrophoneIsGranted)
{
    Launched l(MicrophoneAuthorizationStatus::notDetermined);
    QWidget* wizard = l.wizard();
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->width(), 520);
    EXPECT_GE(wizard->height(), 600);
    auto* next = find<QAbstractButton>(wizard, "nextButton");
    EXPECT_FALSE(next->isEnabled());
    EXPECT_FALSE(find(wizard, "backButton")->isVisible());
    EXPECT_FALSE(find(wizard, "skipButton")->isVisible());
    EXPECT_TRUE(find(wizard, "microphoneRequiredNotice")->isVisible());
    EXPECT_EQ(labelText(wizard, "microphoneRequiredText"), u("Mikrofon-Zugriff ist erforderlich, um fortzufahren."));
    QWidget* microphone = find(wizard, "microphoneCard");
    QWidget* calendar = find(wizard, "calendarCard");
    EXPECT_TRUE(find(microphone, "requiredBadge")->isVisible());
    EXPECT_FALSE(find(calendar, "requiredBadge")->isVisible());

    find<QAbstractButton>(microphone, "requestButton")->click();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return next->isEnabled(); }));
    EXPECT_TRUE(find(microphone, "grantedMark")->isVisible());
    EXPECT_FALSE(find(microphone, "requiredBadge")->isVisible());
    EXPECT_FALSE(find(wizard, "microphoneRequiredNotice")->isVisible());

    // No calendar source here: the request is refused, and the card points to
    // where calendars come from on this desktop, not to the desktop's settings.
    CapturingUrlOpener opener;
    find<QAbstractButton>(calendar, "requestButton")->click();
    auto* fix = find<QAbstractButton>(calendar, "openSettingsButton");
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fix->isVisible(); }));
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(fix->text(), u("Erneut suchen")) << "no calendar folder to open";
    EXPECT_TRUE(labelText(calendar, "permissionNote").contains(u("~/.calendars"))) << labelText(calendar, "permissionNote").toStdString();
    EXPECT_TRUE(labelText(calendar, "permissionNote").contains(u("Evolution")));
    EXPECT_FALSE(labelText(calendar, "permissionNote").contains(u("Einstellung")));

    // Evolution's calendar that cannot be read (a folder where its file
    // belongs): the link opens Evolution's calendar folder.
    const QString evolution = Paths::xdgDataHome() + u("/evolution/calendar");
    QDir().mkpath(evolution + u("/system/calendar.ics"));
    l.main()->findChild<OnboardingView*>()->model().checkPermissions(); // as on coming back to the window
    EXPECT_EQ(fix->text(), u("Kalenderordner öffnen"));
    fix->click();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QUrl::fromLocalFile(evolution));
    EXPECT_TRUE(opener.opened.first().isLocalFile());

    // A calendar synced into ~/.calendars meanwhile: the next look finds it and names it.
    QDir(evolution).removeRecursively();
    const QString work = TestEnvironment::home() + u("/.calendars/arbeit");
    QDir().mkpath(work);
    QFile name(work + u("/displayname"));
    ASSERT_TRUE(name.open(QIODevice::WriteOnly));
    name.write("Arbeit & Kunden <b>\n");
    name.close();
    fix->click();
    ASSERT_TRUE(find(calendar, "grantedMark")->isVisible());
    EXPECT_FALSE(fix->isVisible());
    EXPECT_EQ(labelText(calendar, "permissionNote"), u("Gefunden: Arbeit & Kunden <b> (~/.calendars)"));
    EXPECT_EQ(opener.opened.size(), 1) << "a calendar found opens nothing";
    EXPECT_TRUE(ScreenShots::clippedTexts(wizard).isEmpty()) << ScreenShots::clippedTexts(wizard).join(u("\n")).toStdString();
    QDir(TestEnvironment::home() + u("/.calendars")).removeRecursively();
}

TEST(OnboardingViewTest, TheFolderPanelFillsTheRowAndSkippingStoresIt)
{
    Standalone s;
    s.click("nextButton");
    QWidget* recordings = find(s.view.get(), "recordingsRow");
    QWidget* exports = find(s.view.get(), "exportsRow");
    EXPECT_EQ(labelText(recordings, "folderHint"), u("Standard: ~/Documents/Halvora/"));
    EXPECT_EQ(labelText(exports, "folderHint"), u("Optional — ideal für Obsidian oder andere Notiz-Apps."));
    EXPECT_TRUE(find(s.view.get(), "skipButton")->isVisible());

    QTemporaryDir chosen;
    find<QAbstractButton>(recordings, "chooseFolderButton")->click();
    auto* panel = topLevel<QFileDialog>(u("folderPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), u("Ordner auswählen"));
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), u("Wählen"));
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    panel->reject();
    QApplication::processEvents();
    EXPECT_TRUE(find(recordings, "folderHint")->isVisible()) << "a cancelled panel changes nothing";

    find<QAbstractButton>(recordings, "chooseFolderButton")->click();
    panel = topLevel<QFileDialog>(u("folderPanel"));
    ASSERT_NE(panel, nullptr);
    panel->setDirectory(QFileInfo(chosen.path()).path());
    panel->selectFile(chosen.path());
    QMetaObject::invokeMethod(panel, "accept");
    QApplication::processEvents();
    EXPECT_EQ(labelText(recordings, "folderPath"), chosen.path());
    EXPECT_FALSE(find(recordings, "folderHint")->isVisible());
    EXPECT_EQ(UserDefaults::standard().string(SettingsKeys::recordingDefaultFolderPath), std::nullopt);

    s.click("skipButton");
    EXPECT_EQ(UserDefaults::standard().string(SettingsKeys::recordingDefaultFolderPath), chosen.path());
    EXPECT_TRUE(find(s.view.get(), "finishButton")->isVisible());
    EXPECT_FALSE(find(s.view.get(), "nextButton")->isVisible());
}

TEST(OnboardingViewTest, TheAccountStepSignsInOrShowsTheBackendsRefusal)
{
    Standalone s;
    QWidget* step = s.accountStep();
    ASSERT_TRUE(step);
    auto* submit = find<QAbstractButton>(step, "cloudSubmit");
    auto* password = find<QLineEdit>(step, "cloudPassword");
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_FALSE(find(step, "signedInCard")->isVisible());

    // By keyboard alone, as a new user signs in: the step opens in the e-mail
    // field, Tab leads to the password, Return sends the form.
    backend().clearLog();
    ASSERT_EQ(QApplication::focusWidget(), find<QLineEdit>(step, "cloudEmail")) << "the step opens in the e-mail field";
    QTest::keyClicks(QApplication::focusWidget(), u("anna@example.com"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // the password is missing: nothing is sent
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), password);
    QTest::keyClicks(password, u("falsch"));
    ASSERT_TRUE(submit->isEnabled());
    QTest::keyClick(password, Qt::Key_Return);
    auto* error = find<QLabel>(step, "cloudError");
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text(), u("E-Mail-Adresse oder Passwort ist falsch."));
    EXPECT_EQ(error->textFormat(), Qt::PlainText);

    // The keypad's Enter sends it as well.
    password->clear();
    QTest::keyClicks(password, u("geheim123"));
    QTest::keyClick(password, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return find(step, "signedInCard")->isVisible(); }));
    EXPECT_FALSE(find(step, "cloudFormCard")->isVisible());
    EXPECT_FALSE(find(step, "cloudHintLine")->isVisible());
    EXPECT_EQ(labelText(step, "signedInTitle"), u("Angemeldet"));
    EXPECT_EQ(labelText(step, "signedInEmail"), u("anna@example.com"));
    EXPECT_TRUE(find(step, "menuBarBox")->isVisible());
    const auto login = backend().requests(u("/api/auth/login"));
    ASSERT_EQ(login.size(), 2) << "one request for each complete form, none for Return without a password";
    EXPECT_FALSE(login[0].hasHeader("Authorization"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return backend().requestCount(u("/api/balance")) == 1; }));
    EXPECT_EQ(backend().requests(u("/api/balance"))[0].header("Authorization"), "Bearer " + backend().accessToken().toUtf8());
    CloudAuthService::shared().logout();
    EXPECT_TRUE(find(step, "cloudFormCard")->isVisible()) << "signing out elsewhere brings the form back";
}

// By keyboard alone the wizard goes forward: the focus rests on the step's
// main button, which Return, the keypad's Enter and Space press; after the
// sign-in it moves to "Los geht's!", not to "Zurück".
TEST(OnboardingViewTest, TheKeyboardFollowsTheMainButtonThroughTheWizard)
{
    Standalone s;
    bool completed = false;
    s.view = std::make_unique<OnboardingView>(s.state, [&](bool done) { completed = done; });
    s.view->resize(OnboardingView::wizardWidth, OnboardingView::wizardHeight);
    s.view->show();
    s.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.view.get()));
    OnboardingViewModel& model = s.view->model();
    auto* next = find<QAbstractButton>(s.view.get(), "nextButton");
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return next->isEnabled(); }));
    ASSERT_EQ(QApplication::focusWidget(), next);
    // Every Tab stop round from "Weiter" is a control the user sees: none is
    // the step's scrolling area, which takes the keyboard without a mark.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* stop = QApplication::focusWidget();
        ASSERT_NE(stop, nullptr);
        if (stop == next)
            break;
        EXPECT_EQ(qobject_cast<QAbstractScrollArea*>(stop), nullptr) << "an invisible stop after " << i << " Tabs";
        EXPECT_FALSE(stop->visibleRegion().isEmpty()) << stop->objectName().toStdString();
    }
    ASSERT_EQ(QApplication::focusWidget(), next);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(model.currentStep(), 1);
    ASSERT_EQ(QApplication::focusWidget(), next);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(model.currentStep(), 2);

    QWidget* step = find(s.view.get(), "cloudAccountStep");
    ASSERT_EQ(QApplication::focusWidget(), find<QLineEdit>(step, "cloudEmail"));
    QTest::keyClicks(QApplication::focusWidget(), u("anna@example.com"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), u("geheim123"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return find(step, "signedInCard")->isVisible(); }));
    auto* finish = find<QAbstractButton>(s.view.get(), "finishButton");
    ASSERT_EQ(QApplication::focusWidget(), finish) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    QTest::keyClick(finish, Qt::Key_Space);
    EXPECT_EQ(model.currentStep(), 2) << "no step back";
    EXPECT_TRUE(completed);
    CloudAuthService::shared().logout();
}

// While the Google sign-in waits for the browser, the keyboard rests on the
// step: Return there neither sends the user a step back nor starts anything.
// When the wait ends, the Google button has it again.
TEST(OnboardingViewTest, TheGoogleWaitKeepsTheKeyboardOnTheStep)
{
    Standalone s;
    CapturingUrlOpener browser;
    QWidget* step = s.accountStep();
    ASSERT_TRUE(step);
    OnboardingViewModel& model = s.view->model();
    auto* google = find<QAbstractButton>(step, "cloudGoogle");
    // Reached by Tab, pressed with Space, as a keyboard user does.
    while (QApplication::focusWidget() != google && step->isAncestorOf(QApplication::focusWidget()))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), google);
    QTest::keyClick(google, Qt::Key_Space);
    ASSERT_TRUE(model.googleIsWaiting());
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_FALSE(google->isEnabled());
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus, step) << focus->objectName().toStdString();
    QTest::keyClick(focus, Qt::Key_Return);
    QTest::keyClick(focus, Qt::Key_Space);
    EXPECT_EQ(model.currentStep(), 2) << "no step back";
    EXPECT_TRUE(model.googleIsWaiting());

    CloudAuthService::shared().googleSignIn().cancel();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model.googleIsWaiting(); }));
    EXPECT_EQ(QApplication::focusWidget(), google);
}

// The Google sign-in's wait says what it waits for and has a way out: its
// "Abbrechen" ends the wait and frees the Google button; the e-mail sign-in
// is never held by it. A browser that does not start ends the wait, saying so.
TEST(OnboardingViewTest, TheGoogleWaitSaysWhatItWaitsForAndEndsByCancelOrAFailedBrowser)
{
    Standalone s;
    CapturingUrlOpener browser;
    QWidget* step = s.accountStep();
    ASSERT_TRUE(step);
    OnboardingViewModel& model = s.view->model();
    auto* google = find<QAbstractButton>(step, "cloudGoogle");
    QWidget* wait = find(step, "cloudGoogleWait");
    EXPECT_FALSE(wait->isVisible());

    google->setFocus(Qt::TabFocusReason);
    QTest::keyClick(google, Qt::Key_Space);
    ASSERT_TRUE(model.googleIsWaiting());
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(labelText(step, "cloudGoogleWaitText"), u("Halvora wartet auf die Anmeldung im Browser …"));
    // In the main window at its default size (1000 x 700 with the menu bar)
    // the wait's line makes the step no taller: the tray's card below stays
    // whole, nothing scrolls.
    {
        s.view->resize(1000, 670);
        QApplication::processEvents();
        auto* scroll = qobject_cast<QScrollArea*>(find<QStackedWidget>(s.view.get(), "onboardingSteps")->currentWidget());
        ASSERT_NE(scroll, nullptr);
        QWidget* tray = find(step, "menuBarBox");
        // The wizard takes its new height once the window's layout has run.
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return scroll->verticalScrollBar()->maximum() == 0; }, 2000));
        const QRect card(tray->mapTo(scroll->viewport(), QPoint(0, 0)), tray->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(card)) << card.bottom() << " below " << scroll->viewport()->height();
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    }
    EXPECT_FALSE(find(step, "cloudActivity")->isVisible()) << "no busy bar beside the e-mail form's button";
    // The e-mail form stays open meanwhile.
    QTest::keyClicks(find(step, "cloudEmail"), u("anna@example.com"));
    QTest::keyClicks(find(step, "cloudPassword"), u("geheim123"));
    EXPECT_TRUE(find(step, "cloudSubmit")->isEnabled());
    // Tab from the step reaches "Abbrechen"; Space on it ends the wait.
    QWidget* cancel = find(step, "cloudGoogleCancel");
    for (int i = 0; i < 20 && QApplication::focusWidget() != cancel; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), cancel);
    QTest::keyClick(cancel, Qt::Key_Space);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model.googleIsWaiting(); }));
    EXPECT_FALSE(wait->isVisible());
    EXPECT_TRUE(google->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), google);
    EXPECT_FALSE(find(step, "cloudError")->isVisible()) << "a cancel is no failure";

    // The desktop's opener, found but not started: said once, in the
    // wizard and as what failed (no server was asked); the main window,
    // where it would stay after the wizard, gets no banner of it.
    {
        struct FailingDesktopOpener final : UrlOpener {
            UrlOpener* before = &UrlOpener::shared();
            FailingDesktopOpener() { UrlOpener::setShared(this); }
            ~FailingDesktopOpener() override { UrlOpener::setShared(before); }
            bool open(const QUrl& url) override { return openWatched(url, {}); }
            bool openWatched(const QUrl& url, std::function<void()> failed) override
            {
                return startDesktopOpener(url, [](const QString&, const QStringList&) { return false; }, std::move(failed));
            }
        } desktop;
        QTest::keyClick(google, Qt::Key_Space);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model.googleIsWaiting(); }));
        QApplication::processEvents();
        EXPECT_TRUE(google->isEnabled());
        EXPECT_EQ(labelText(step, "cloudError"), u("Anmeldung über Google fehlgeschlagen: Der Browser konnte nicht geöffnet werden."));
        EXPECT_FALSE(s.state.errorNotice().has_value()) << s.state.errorNotice()->text.toStdString();
    }
    // A new attempt takes the failure's line away.
    QTest::keyClick(google, Qt::Key_Space);
    ASSERT_TRUE(model.googleIsWaiting());
    EXPECT_FALSE(find(step, "cloudError")->isVisible());
    CloudAuthService::shared().googleSignIn().cancel();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model.googleIsWaiting(); }));

    ScreenShots::render(u("onboarding-account-google-wait"), [&]() -> QWidget* {
        auto* view = new OnboardingView(s.state, {});
        view->model().appear();
        view->model().goNext();
        view->model().goNext();
        view->model().submitGoogleAuth();
        return view;
    }, QSize(1000, 670));
    CloudAuthService::shared().googleSignIn().cancel();
}

// The step area grows with a tall window: the calendar card with its note
// shows whole without scrolling, and a short window scrolls instead.
TEST(OnboardingViewTest, TheStepAreaGrowsWithTheWindow)
{
    Standalone s;
    QWidget* calendar = find(s.view.get(), "calendarCard");
    find<QAbstractButton>(calendar, "requestButton")->click();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return find(calendar, "openSettingsButton")->isVisible(); }));
    s.view->resize(1400, 1000);
    QApplication::processEvents();
    QWidget* wizard = find(s.view.get(), "onboardingWizard");
    EXPECT_EQ(wizard->width(), OnboardingView::wizardWidth);
    EXPECT_GE(wizard->height(), OnboardingView::wizardHeight);
    auto* scroll = qobject_cast<QScrollArea*>(find<QStackedWidget>(s.view.get(), "onboardingSteps")->currentWidget());
    ASSERT_NE(scroll, nullptr);
    const QRect card(calendar->mapTo(scroll->viewport(), QPoint(0, 0)), calendar->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(card)) << card.bottom() << " below " << scroll->viewport()->height();
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());

    s.view->resize(800, 420);
    QApplication::processEvents();
    EXPECT_LE(wizard->height(), 420);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible()) << "a short window scrolls the step";
}

TEST(OnboardingViewTest, FinishingHandsOverToTheMainWindowAndItsSheet)
{
    Launched l;
    l.click("nextButton");
    l.click("nextButton");
    l.click("finishButton");
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QString folder = TestEnvironment::home() + u("/Documents/Halvora");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(UserDefaults::standard().string(SettingsKeys::recordingDefaultFolderPath), folder);
    EXPECT_TRUE(UserDefaults::standard().boolOr(SettingsKeys::onboardingCompleted, false));
    EXPECT_EQ(l.wizard(), nullptr);
    EXPECT_NE(l.main()->findChild<MainWindowView*>(), nullptr);

    auto* sheet = topLevel<PostOnboardingView>(u("PostOnboardingView"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->size(), QSize(520, 460));
    EXPECT_EQ(labelText(sheet, "postOnboardingTitle"), u("Einrichtung abgeschlossen"));
    EXPECT_LE(find(sheet, "postOnboardingButtons")->width(), 320);
    EXPECT_TRUE(ScreenShots::clippedTexts(sheet).isEmpty()) << ScreenShots::clippedTexts(sheet).join(u("\n")).toStdString();

    // "Später" only closes.
    find<QAbstractButton>(sheet, "laterButton")->click();
    QApplication::processEvents();
    EXPECT_FALSE(l.app->appState().showPostOnboarding());
    EXPECT_EQ(topLevel<PostOnboardingView>(u("PostOnboardingView")), nullptr);
    EXPECT_EQ(l.app->windows().window(u("recorder-window")), nullptr);

    // The first recording: the sheet goes, the recorder comes, nothing records.
    l.app->appState().setShowPostOnboarding(true);
    QApplication::processEvents();
    sheet = topLevel<PostOnboardingView>(u("PostOnboardingView"));
    ASSERT_NE(sheet, nullptr);
    // Pressed with Return, the key the sheet opened ready for.
    auto* start = find<QAbstractButton>(sheet, "startFirstRecordingButton");
    ASSERT_EQ(sheet->focusWidget(), start);
    QTest::keyClick(start, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(l.app->appState().showPostOnboarding());
    EXPECT_FALSE(l.app->appState().showRecorderFromOnboarding());
    QWidget* recorder = l.app->windows().window(u("recorder-window"));
    ASSERT_NE(recorder, nullptr);
    EXPECT_TRUE(recorder->isVisible());
    EXPECT_FALSE(l.app->appState().isRecording());
    // The recorder opens ready to record: Return or Space presses RECORD, and
    // the ring says so; "Übersicht" would only bring the main window up.
    QWidget* focus = recorder->focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName(), u("recordButton"));
    EXPECT_TRUE(recorder->testAttribute(Qt::WA_KeyboardFocusChange)) << "the ring is drawn";
    AppLogger::shared().flush();
    EXPECT_TRUE(TestEnvironment::readLog().contains(u("[INFO] [RecorderView] APP-25: focusOrOpenRecorderWindow nach Onboarding")));

    // An open recorder is brought forward, never doubled.
    l.app->appState().setShowRecorderFromOnboarding(true);
    QApplication::processEvents();
    int recorders = 0;
    for (const WindowInfo& w : l.app->windows().windows())
        recorders += w.identifier == u("recorder-window") ? 1 : 0;
    EXPECT_EQ(recorders, 1);
}

TEST(OnboardingViewTest, StartWithTheWizardDoneNeverShowsIt)
{
    fresh(MicrophoneAuthorizationStatus::authorized);
    UserDefaults::standard().setBool(SettingsKeys::onboardingCompleted, true);
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    RootView root(state);
    EXPECT_EQ(root.findChild<OnboardingView*>(), nullptr);
    EXPECT_NE(root.findChild<MainWindowView*>(), nullptr);
}

TEST(OnboardingViewTest, EachStepAndTheSheetLook)
{
    backend();
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    const QSize size(OnboardingView::wizardWidth, OnboardingView::wizardHeight);
    const auto wizardAt = [&](int step) {
        return [&state, step]() -> QWidget* {
            auto* view = new OnboardingView(state, {});
            view->model().appear();
            for (int i = 0; i < step; ++i)
                view->model().goNext();
            return view;
        };
    };

    fresh(MicrophoneAuthorizationStatus::notDetermined);
    ScreenShots::render(u("onboarding-permissions"), wizardAt(0), size);
    fresh(MicrophoneAuthorizationStatus::authorized);
    // One vdir calendar: the card names what it found.
    QDir().mkpath(TestEnvironment::home() + u("/.calendars/arbeit"));
    ScreenShots::render(u("onboarding-permissions-granted"), wizardAt(0), size);
    QDir(TestEnvironment::home() + u("/.calendars")).removeRecursively();

    UserDefaults::standard().setString(SettingsKeys::recordingDefaultFolderPath,
        u("/home/anna/Nextcloud/Kunden/Projekte/2026/Aufnahmen und Mitschnitte/Halvora"));
    ScreenShots::render(u("onboarding-folders"), wizardAt(1), size);
    fresh(MicrophoneAuthorizationStatus::authorized);
    ScreenShots::render(u("onboarding-folders-empty"), wizardAt(1), size);

    ScreenShots::render(u("onboarding-account"), [&]() -> QWidget* {
        auto* view = static_cast<OnboardingView*>(wizardAt(2)());
        view->model().setCloudEmail(u("anna@example.com"));
        view->model().setCloudPassword(u("falsch"));
        view->model().performCloudAuth();
        TestEnvironment::waitUntil([view] { return !view->model().cloudIsLoading(); });
        return view;
    }, size);
    CloudAuthService::shared().saveSession(backend().accessToken(), backend().refreshToken(), u("anna@example.com"), u("user-7"));
    ScreenShots::render(u("onboarding-account-signed-in"), wizardAt(2), size);
    CloudAuthService::shared().logout();

    ASSERT_TRUE(state.isInOnboarding());
    ScreenShots::render(u("onboarding-in-main-window"), [&]() -> QWidget* { return new RootView(state); }, QSize(1000, 700));

    ScreenShots::render(u("post-onboarding"), [&]() -> QWidget* { return new PostOnboardingView(state); },
        QSize(PostOnboardingView::sheetWidth, PostOnboardingView::sheetHeight));

    for (int step = 0; step < 3; ++step) {
        std::unique_ptr<QWidget> view(wizardAt(step)());
        view->resize(size);
        view->show();
        EXPECT_TRUE(ScreenShots::clippedTexts(view.get()).isEmpty())
            << step << ": " << ScreenShots::clippedTexts(view.get()).join(u("\n")).toStdString();
    }

    // In the main window at its default size: the permissions and the folders
    // show whole, with no scroll bar (the account step, with its form and the
    // card under it, is taller and scrolls), and the footer stays where it is
    // from step to step.
    std::optional<int> footerY;
    for (int step = 0; step < 3; ++step) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = static_cast<OnboardingView*>(wizardAt(step)());
        layout->addWidget(view);
        window.resize(1000, 700);
        window.show();
        QApplication::processEvents();
        const QWidget* footer = find(view, "footerView");
        const int y = footer->mapTo(&window, QPoint(0, 0)).y();
        if (!footerY)
            footerY = y;
        EXPECT_EQ(y, *footerY) << "step " << step;
        for (auto* scroll : view->findChildren<QScrollArea*>())
            if (scroll->isVisible() && step < 2)
                EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "step " << step;
    }
}

// Signing in shortens the account step; in either language the footer
// stays where it was, in the main window at its default size.
TEST(OnboardingViewTest, TheFooterStaysPutWhenTheSignInEnds)
{
    Standalone s;
    for (const char* language : {"de", "en"}) {
        SCOPED_TRACE(language);
        LocalizationService::shared().setLanguage(QString::fromLatin1(language));
        CloudAuthService::shared().logout();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new OnboardingView(s.state, {});
        layout->addWidget(view);
        window.resize(1000, 700);
        window.show();
        view->model().goNext();
        view->model().goNext();
        QApplication::processEvents();
        const QWidget* footer = find(view, "footerView");
        const int before = footer->mapTo(&window, QPoint(0, 0)).y();
        view->model().setCloudEmail(u("anna@example.com"));
        view->model().setCloudPassword(u("geheim123"));
        view->model().performCloudAuth();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return find(view, "signedInCard")->isVisible(); }));
        QApplication::processEvents();
        EXPECT_EQ(footer->mapTo(&window, QPoint(0, 0)).y(), before);
    }
    CloudAuthService::shared().logout();
    LocalizationService::shared().setLanguage(u("de"));
}

// With no sound server the wizard says so in words on the microphone card,
// which shows no check mark, and its link looks again.
TEST(OnboardingViewTest, WithoutASoundServerTheMicrophoneCardSaysSo)
{
    const NoSoundServer noServer;
    Standalone wizard;
    OnboardingViewModel& model = wizard.view->model();
    model.appear();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return model.soundServerAnswers() == false; }));
    QWidget* card = find<QWidget>(wizard.view.get(), "microphoneCard");
    EXPECT_EQ(labelText(card, "permissionNote"),
        u("Kein Sound-Server antwortet (PulseAudio oder PipeWire). Ohne ihn kann Halvora nicht aufnehmen: "
          "starte ihn und prüfe dann erneut."));
    EXPECT_FALSE(find<QWidget>(card, "grantedMark")->isVisible());
    auto* again = find<QAbstractButton>(card, "openSettingsButton");
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(again->text(), u("Erneut prüfen"));

    // In the main window at its first size, the longer card still leaves the
    // calendar card whole above the footer.
    {
        Launched l;
        QWidget* wizardInWindow = l.wizard();
        ASSERT_NE(wizardInWindow, nullptr);
        auto* steps = find<QStackedWidget>(wizardInWindow, "onboardingSteps");
        auto* scroll = qobject_cast<QScrollArea*>(steps->currentWidget());
        ASSERT_NE(scroll, nullptr);
        QWidget* mic = find(wizardInWindow, "microphoneCard");
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return find(mic, "permissionNote")->isVisible(); }));
        QApplication::processEvents();
        QWidget* calendar = find(wizardInWindow, "calendarCard");
        const QRect shown(calendar->mapTo(scroll->viewport(), QPoint(0, 0)), calendar->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown))
            << shown.bottom() << " below " << scroll->viewport()->height() << " in a window of " << l.main()->height();
    }

    const QSize size(OnboardingView::wizardWidth, OnboardingView::wizardHeight);
    const QStringList clipped = ScreenShots::renderChecked(u("onboarding-no-sound-server"), [&]() -> QWidget* {
        auto* view = new OnboardingView(wizard.state, {});
        view->model().appear();
        TestEnvironment::waitUntil([view] { return view->model().soundServerAnswers().has_value(); });
        return view;
    }, size).clipped;
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(u("\n")).toStdString();
}

// The sheet after the wizard opens with the keyboard on its main button, and
// says so with the focus ring: Return presses it.
TEST(OnboardingViewTest, TheSheetAfterTheWizardShowsWhereTheKeyboardIs)
{
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    PostOnboardingView sheet(state);
    ASSERT_TRUE(UiTest::showActive(sheet, QSize(PostOnboardingView::sheetWidth, PostOnboardingView::sheetHeight)));
    auto* start = find<QAbstractButton>(&sheet, "startFirstRecordingButton");
    EXPECT_TRUE(start->hasFocus());
    EXPECT_TRUE(sheet.testAttribute(Qt::WA_KeyboardFocusChange)) << "the ring is drawn";
    QTest::keyClick(start, Qt::Key_Return);
    EXPECT_TRUE(state.showRecorderFromOnboarding());
}

