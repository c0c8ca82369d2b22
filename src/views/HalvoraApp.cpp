#include "views/HalvoraApp.h"
#include "views/HalvoraCommands.h"
#include "core/SettingsKeys.h"

#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/WindowIdentifiers.h"
#include "localization/LocalizationService.h"
#include "localization/QtTranslations.h"
#include "models/Transcription.h"
#include "platform/SingleInstance.h"
#include "platform/UnixSignalWatcher.h"
#include "platform/UserDefaults.h"
#include "platform/AppLogger.h"
#include "platform/persistence/ModelContext.h"
#include "platform/persistence/EntityEvents.h"
#include "presentation/SaveFailureNotice.h"
#include "services/analysis/AnalysisCalls.h"
#include "services/store/DatabaseService.h"
#include "views/AppWindowRegistry.h"
#include "views/MenuBarLabel.h"
#include "views/recorder/PauseReminderWindow.h"
#include "views/recorder/RecorderView.h"
#include "views/RootView.h"
#include "views/shared/PlainMessageBox.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/ScreenPlacement.h"
#include "views/WindowGeometryKeeper.h"
#include "views/recorder/VoiceMemoPickerSheet.h"
#include "views/speakers/SpeakerAssignmentWindow.h"
#include "views/shared/ButtonTitle.h"
#include "views/shared/QuitShortcut.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWindow>

namespace {
// The main window's frame between starts: "x y width height maximised".
const QString kMainWindowFrameKey = QStringLiteral("window.mainFrame");

constexpr auto kLogSource = "Halvora/HalvoraApp";

bool isSceneWindow(const QString& identifier)
{
    return identifier == WindowIdentifiers::mainWindow || identifier == WindowIdentifiers::speakerAssignment
        || identifier == WindowIdentifiers::recorderWindow || identifier == WindowIdentifiers::voiceMemos;
}

QString titleFor(const QString& identifier)
{
    if (identifier == WindowIdentifiers::mainWindow)
        return QStringLiteral("Halvora");
    if (identifier == WindowIdentifiers::speakerAssignment)
        return localized("Sprecher zuordnen");
    if (identifier == WindowIdentifiers::recorderWindow)
        return localized("Neue Aufnahme");
    if (identifier == WindowIdentifiers::voiceMemos)
        return localized("Sprachmemos");
    return QString();
}
}

HalvoraApp::HalvoraApp(QObject* parent)
    : HalvoraApp(Options {}, parent)
{
}

HalvoraApp::HalvoraApp(Options options, QObject* parent)
    : QObject(parent)
    , windows_(std::make_unique<AppWindowRegistry>())
    , trayEnabled_(options.trayEnabled)
{
    WindowRegistry::setShared(windows_.get());
    QtTranslations::followInterfaceLanguage();
    // The tray keeps the application alive with every window closed; without a
    // tray, closing the last window takes the quit road (quitIfLastWindowClosed).
    QApplication::setQuitOnLastWindowClosed(false);

    appState_ = new AppState(std::move(options.recorder), this);
    delegate_ = new AppDelegate(this);
    delegate_->setAppState(appState_);
    delegate_->confirmQuitWhileRecording = [] {
        std::unique_ptr<QMessageBox> alert(makeQuitAlert());
        alert->exec();
        return alert->buttonRole(alert->clickedButton()) == QMessageBox::AcceptRole;
    };
    delegate_->confirmQuitWhileAnalysisOut = [](const QStringList& what) {
        std::unique_ptr<QMessageBox> alert(makeAnalysisQuitAlert(what));
        // The answers it warns of may all arrive while it stands open: then
        // nothing is lost, and the quit the user asked for goes on as one
        // with nothing out would. Looked at once the change has settled.
        // Until then it names what is out at each moment: a call whose
        // answer came, or whose meeting went, is named no more.
        bool arrived = false;
        QMessageBox* box = alert.get();
        const auto look = [&arrived, box] {
            QMetaObject::invokeMethod(box, [&arrived, box] {
                if (arrived || !DatabaseService::isStarted())
                    return;
                const QStringList out = AnalysisCalls::namesInFlight(DatabaseService::shared().modelContext());
                // The titles are the user's: the box made there keeps them plain.
                if (!out.isEmpty())
                    return static_cast<PlainMessageBox*>(box)->setInformativeText(analysisQuitText(out));
                arrived = true;
                box->done(QDialog::Accepted);
            }, Qt::QueuedConnection);
        };
        if (DatabaseService::isStarted()) {
            EntityEvents& events = DatabaseService::shared().modelContext().events<Transcription>();
            connect(&events, &EntityEvents::objectChanged, box, look);
            connect(&events, &EntityEvents::removed, box, look);
        }
        alert->exec();
        return arrived || alert->buttonRole(alert->clickedButton()) == QMessageBox::AcceptRole;
    };
    delegate_->askAboutUnsavedChanges = [this] {
        std::unique_ptr<QMessageBox> alert(makeUnsavedChangesAlert(windows_->window(WindowIdentifiers::mainWindow)));
        alert->exec();
        const QString chosen = alert->clickedButton() ? alert->clickedButton()->objectName() : QString();
        if (chosen == QLatin1String("retrySaveButton"))
            return AppDelegate::UnsavedChangesAnswer::retry;
        if (chosen == QLatin1String("quitWithoutSavingButton"))
            return AppDelegate::UnsavedChangesAnswer::quitAnyway;
        return AppDelegate::UnsavedChangesAnswer::stay;
    };
    delegate_->handCallbacksToGoogleSignIn();
    menuBarLabel_ = new MenuBarLabel(*appState_, this);

    commands_ = new HalvoraCommands(*appState_, [this](const QString& identifier) { windows_->open(identifier); }, this);
    FocusedControlKeys::install();
    quit_ = new QAction(this);
    quit_->setObjectName(QStringLiteral("quitCommand"));
    // Ctrl+Q also where the platform's theme knows no quit keys (a theme
    // of the Windows scheme, the offscreen platform).
    quit_->setShortcuts(QuitShortcut::keys());
    quit_->setMenuRole(QAction::QuitRole);
    connect(quit_, &QAction::triggered, delegate_, [this] { delegate_->requestQuit(); });
    const auto retitleQuit = [this] { quit_->setText(ButtonTitle::plain(localized("Beenden"))); };
    retitleQuit();
    connect(&LocalizationService::shared(), &LocalizationService::currentLanguageChanged, this, retitleQuit);
    // A window receives the commands when it first becomes the active one;
    // dialogs and sheets stay without them, as their modality asks, but the
    // quit reaches every one of them: a sheet that blocks its window must
    // not keep the user from quitting.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        if (!focused)
            return;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->windowHandle() != focused)
                continue;
            const Qt::WindowType type = window->windowType();
            if (type == Qt::Window)
                reachCommandsFrom(*window);
            else if ((type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool) && !window->actions().contains(quit_))
                window->addAction(quit_);
        }
    });

    registerScenes();

    connect(windows_.get(), &WindowRegistry::windowShown, this, [this](const QString& id) {
        if (isSceneWindow(id)) {
            // Installing again only moves the filter to the front.
            if (QWidget* w = windows_->window(id))
                w->installEventFilter(this);
        }
        if (id == WindowIdentifiers::mainWindow)
            delegate_->mainWindowDidAppear(appState_);
    });
    connect(windows_.get(), &WindowRegistry::windowHidden, this, [this](const QString& id) {
        if (id == WindowIdentifiers::mainWindow)
            delegate_->mainWindowDidDisappear();
    });
    // However the recorder comes in front (a menu, the welcome page, the
    // tray, the wizard), the keyboard waits on its next step, not on the
    // "Übersicht" that sent the user to the main window last time.
    connect(windows_.get(), &AppWindowRegistry::broughtForward, this, [](QWidget* window) {
        auto* view = qobject_cast<RecorderView*>(window);
        if (!view)
            view = window->findChild<RecorderView*>();
        if (view)
            view->focusNextStep();
    });
    connect(appState_, &AppState::pauseReminderRequested, this, &HalvoraApp::showPauseReminderWindow);
    connect(appState_, &AppState::pauseReminderDismissed, this, &HalvoraApp::closePauseReminderWindow);
    // The recorder panel may not exist (no tray, window closed), so the
    // request to open the main window is served here for every panel.
    connect(appState_, &AppState::shouldOpenMainWindowChanged, this, [this] {
        if (!appState_->shouldOpenMainWindow())
            return;
        windows_->open(WindowIdentifiers::mainWindow);
        // Logged under the recorder panel's name, like the onboarding hand-over below.
        AppLogger::shared().info(QStringLiteral("REC-03: openWindow(id:'main') — kein Hauptfenster war offen"),
            QStringLiteral("Halvora/RecorderView"));
    });
    connect(appState_, &AppState::showRecorderFromOnboardingChanged, this, [this] {
        if (!appState_->showRecorderFromOnboarding())
            return;
        appState_->setShowRecorderFromOnboarding(false);
        windows_->activateApplication();
        if (const std::optional<WindowInfo> recorder = AppState::existingRecorderWindow()) {
            windows_->bringToFront(recorder->handle);
            windows_->activateApplication();
        } else {
            windows_->open(WindowIdentifiers::recorderWindow);
        }
        // Logged under the recorder panel's name: this observer does its job for every panel, open or not.
        AppLogger::shared().info(QStringLiteral("APP-25: focusOrOpenRecorderWindow nach Onboarding"), QStringLiteral("Halvora/RecorderView"));
    });
    connect(&LocalizationService::shared(), &LocalizationService::currentLanguageChanged, this, &HalvoraApp::retitleWindows);
}

HalvoraApp::~HalvoraApp()
{
    // Stopping the recorder below runs a nested event loop inside Qt's sound
    // backend; a quit check still queued must not reach an object half gone.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    if (tray_)
        tray_->hide();
    delete trayPopup_;
    delete trayMenu_;
    delete pauseReminder_;
    for (const WindowInfo& w : windows_->windows())
        delete windows_->widget(w.handle);
    WindowRegistry::setShared(nullptr);
}

PauseReminderWindow* HalvoraApp::pauseReminder() const { return pauseReminder_; }

bool HalvoraApp::eventFilter(QObject* watched, QEvent* event)
{
    // Looked at once the close has run its course: a window that refused to
    // close is still there, and the hide that follows an accepted close is done.
    if (event->type() == QEvent::Close)
        QMetaObject::invokeMethod(this, &HalvoraApp::quitIfLastWindowClosed, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

bool HalvoraApp::hasTrayHost() const
{
    return tray_ && tray_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void HalvoraApp::quitIfLastWindowClosed()
{
    // With a tray the application lives on behind its icon. Without one, a
    // process with no window would hold the microphone out of everyone's reach.
    if (hasTrayHost() || delegate_->isTerminating())
        return;
    for (const WindowInfo& w : windows_->windows()) {
        const QWidget* widget = windows_->widget(w.handle);
        if (isSceneWindow(w.identifier) && widget && widget->isVisible())
            return;
    }
    AppLogger::shared().info(QStringLiteral("Last window closed and no tray to stay in - quitting"), kLogSource);
    delegate_->requestQuit();
    // Quitting was called off (the recording goes on): the user needs a window to
    // reach it. The closed one only waits for its deletion; a fresh one replaces it.
    if (!delegate_->isTerminating()) {
        if (QWidget* closed = windows_->window(WindowIdentifiers::mainWindow); closed && !closed->isVisible())
            delete closed;
        windows_->open(WindowIdentifiers::mainWindow);
    }
}

void HalvoraApp::registerScenes()
{
    windows_->registerScene(WindowIdentifiers::mainWindow, [this]() -> QWidget* {
        auto* window = new QMainWindow();
        window->setWindowTitle(titleFor(WindowIdentifiers::mainWindow));
        window->setCentralWidget(new RootView(*appState_, window));
        QMenu* menu = window->menuBar()->addMenu(QStringLiteral("Halvora"));
        menu->addAction(quit_);
        commands_->addMenus(*window->menuBar(), *menu);
        // F10 gives the keyboard to the menu bar, as Alt alone does.
        auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), window);
        connect(menuKey, &QShortcut::activated, window, [bar = window->menuBar()] {
            if (!bar->actions().isEmpty())
                bar->setActiveAction(bar->actions().first());
        });
        window->resize(1000, 700);
        new WindowGeometryKeeper(window, kMainWindowFrameKey);
        return window;
    });
    windows_->registerScene(WindowIdentifiers::speakerAssignment, [this]() -> QWidget* {
        auto* window = new SpeakerAssignmentWindow(*appState_);
        window->setWindowTitle(titleFor(WindowIdentifiers::speakerAssignment));
        window->resize(900, 700);
        // Whole on the screen, over the main window it belongs to (maximized or not).
        ScreenPlacement::fitOnScreen(window, windows_->window(WindowIdentifiers::mainWindow));
        return window;
    });
    windows_->registerScene(WindowIdentifiers::recorderWindow, [this]() -> QWidget* {
        auto* window = new RecorderView(*appState_, true);
        window->setWindowTitle(titleFor(WindowIdentifiers::recorderWindow));
        window->resize(340, 500);
        // Whole on the screen it opens on, beside the main window if one is shown.
        ScreenPlacement::fitOnScreen(window, windows_->window(WindowIdentifiers::mainWindow));
        return window;
    });
    windows_->registerScene(WindowIdentifiers::voiceMemos, [this]() -> QWidget* {
        auto* window = new VoiceMemoPickerSheet([this](const QStringList& paths) {
            appState_->setSelectedVoiceMemoURLs(paths);
            for (const WindowInfo& w : windows_->windows()) {
                if (w.identifier == WindowIdentifiers::voiceMemos) {
                    windows_->close(w.handle);
                    break;
                }
            }
        });
        window->setWindowTitle(titleFor(WindowIdentifiers::voiceMemos));
        window->resize(480, 520);
        return window;
    });
}

void HalvoraApp::reachCommandsFrom(QWidget& window)
{
    commands_->reachFrom(window);
    if (!window.actions().contains(quit_))
        window.addAction(quit_);
}

void HalvoraApp::retitleWindows()
{
    for (const WindowInfo& w : windows_->windows()) {
        const QString title = titleFor(w.identifier);
        if (!title.isEmpty())
            windows_->widget(w.handle)->setWindowTitle(title);
    }
}

void HalvoraApp::launch()
{
    windows_->open(WindowIdentifiers::mainWindow);
    if (trayEnabled_)
        setUpTray();
    delegate_->applicationDidFinishLaunching();
}

void HalvoraApp::attach(SingleInstance& instance)
{
    connect(&instance, &SingleInstance::reopenRequested, this, [this] {
        bool anyVisible = false;
        for (const WindowInfo& w : windows_->windows())
            anyVisible = anyVisible || w.visible;
        delegate_->applicationShouldHandleReopen(anyVisible);
    });
    connect(&instance, &SingleInstance::urlReceived, delegate_, &AppDelegate::handleOpenUrl);
}

void HalvoraApp::attachSystemQuit()
{
    connect(&UnixSignalWatcher::shared(), &UnixSignalWatcher::terminationRequested, delegate_,
        [this] { delegate_->requestQuit(AppDelegate::QuitSource::System); });
    // A signal that came while nobody listened yet (a box of the start, the
    // window being made) still ends the program, once its event loop runs.
    if (UnixSignalWatcher::endRequested())
        QMetaObject::invokeMethod(delegate_, [this] { delegate_->requestQuit(AppDelegate::QuitSource::System); }, Qt::QueuedConnection);
    connect(qApp, &QGuiApplication::commitDataRequest, delegate_, [this](QSessionManager&) {
        delegate_->requestQuit(AppDelegate::QuitSource::System);
    });
}

std::optional<HalvoraApp::ColorScheme> HalvoraApp::preferredColorScheme(const QString& setting)
{
    if (setting == QLatin1String("light"))
        return ColorScheme::Light;
    if (setting == QLatin1String("dark"))
        return ColorScheme::Dark;
    return std::nullopt;
}

std::optional<HalvoraApp::ColorScheme> HalvoraApp::preferredColorScheme() const
{
    return preferredColorScheme(UserDefaults::standard().stringOr(SettingsKeys::appearanceColorScheme, QStringLiteral("system")));
}

QMessageBox* HalvoraApp::makeQuitAlert(QWidget* parent)
{
    auto* alert = new PlainMessageBox(parent);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Halvora"));
    alert->setText(localized("Aufnahme läuft"));
    alert->setInformativeText(localized(
        "Es läuft gerade eine Aufnahme. Die Aufnahme wird gestoppt und beim nächsten Start zur Wiederherstellung angeboten."));
    QPushButton* stop = alert->addButton(ButtonTitle::plain(localized("Aufnahme stoppen & beenden")), QMessageBox::AcceptRole);
    QPushButton* cancel = alert->addButton(ButtonTitle::plain(localized("Abbrechen")), QMessageBox::RejectRole);
    // Return keeps the recording: ending it takes a deliberate choice.
    stop->setObjectName(QStringLiteral("stopAndQuitButton"));
    cancel->setObjectName(QStringLiteral("cancelQuitButton"));
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    return alert;
}

QString HalvoraApp::analysisQuitText(const QStringList& what)
{
    return localized("Halvora wartet noch auf die Antwort des Servers: %1. Die Anfrage wird womöglich "
                     "berechnet. Wenn du jetzt beendest, geht ihre Antwort verloren, und eine neue "
                     "Anfrage wird erneut berechnet.")
        .arg(what.join(QStringLiteral("; ")));
}

QMessageBox* HalvoraApp::makeAnalysisQuitAlert(const QStringList& what, QWidget* parent)
{
    auto* alert = new PlainMessageBox(parent);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Halvora"));
    alert->setText(localized("Analyse läuft"));
    alert->setInformativeText(analysisQuitText(what));
    QPushButton* quit = alert->addButton(ButtonTitle::plain(localized("Trotzdem beenden")), QMessageBox::AcceptRole);
    QPushButton* cancel = alert->addButton(ButtonTitle::plain(localized("Abbrechen")), QMessageBox::RejectRole);
    quit->setObjectName(QStringLiteral("quitAnywayButton"));
    cancel->setObjectName(QStringLiteral("cancelQuitButton"));
    // Return waits for the answer: losing a paid one takes a deliberate choice.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    return alert;
}

QMessageBox* HalvoraApp::makeUnsavedChangesAlert(QWidget* parent)
{
    auto* alert = new PlainMessageBox(parent);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Halvora"));
    alert->setText(localized("Änderungen nicht gespeichert"));
    QString why;
    if (DatabaseService::isStarted()) {
        if (const auto& failure = DatabaseService::shared().modelContext().saveFailure())
            why = SaveFailureNotice::headline(*failure) + QStringLiteral(". ") + SaveFailureNotice::cause(failure->kind) + QLatin1Char(' ');
    }
    alert->setInformativeText(why + localized("Wenn du jetzt beendest, gehen sie verloren."));
    QPushButton* retry = alert->addButton(ButtonTitle::plain(localized("Erneut versuchen")), QMessageBox::AcceptRole);
    QPushButton* quit = alert->addButton(ButtonTitle::plain(localized("Ohne Speichern beenden")), QMessageBox::DestructiveRole);
    QPushButton* stay = alert->addButton(ButtonTitle::plain(localized("Abbrechen")), QMessageBox::RejectRole);
    retry->setObjectName(QStringLiteral("retrySaveButton"));
    quit->setObjectName(QStringLiteral("quitWithoutSavingButton"));
    stay->setObjectName(QStringLiteral("cancelQuitButton"));
    // Return tries again; losing the changes takes a deliberate choice.
    alert->setDefaultButton(retry);
    alert->setEscapeButton(stay);
    return alert;
}

void HalvoraApp::setUpTray()
{
    // The menu is made whether or not a tray shows it: its quit is the one
    // quit action, the same that Ctrl+Q triggers in every window and sheet,
    // never a second road that could skip what that one asks.
    auto* menu = new QMenu();
    menu->setObjectName(QStringLiteral("trayMenu"));
    trayMenu_ = menu;
    QAction* record = menu->addAction(QString(), this, [this] { windows_->open(WindowIdentifiers::recorderWindow); });
    QAction* open = menu->addAction(QString(), this, [this] { windows_->open(WindowIdentifiers::mainWindow); });
    menu->addSeparator();
    menu->addAction(quit_);
    const auto retitle = [record, open] {
        record->setText(ButtonTitle::plain(localized("Neue Aufnahme")));
        open->setText(ButtonTitle::plain(localized("Halvora-Fenster öffnen")));
    };
    retitle();
    connect(&LocalizationService::shared(), &LocalizationService::currentLanguageChanged, menu, retitle);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        AppLogger::shared().info(QStringLiteral("No system tray available — Halvora runs through its windows"), kLogSource);
        return;
    }
    tray_ = new QSystemTrayIcon(menuBarLabel_->icon(), this);
    tray_->setToolTip(QStringLiteral("Halvora"));
    connect(menuBarLabel_, &MenuBarLabel::iconChanged, tray_, [this] { tray_->setIcon(menuBarLabel_->icon()); });
    tray_->setContextMenu(menu);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            showTrayPopup();
    });
    tray_->show();
    menuBarLabel_->setShownOnPanel(true);
}

void HalvoraApp::showTrayPopup()
{
    if (trayPopup_ && trayPopup_->isVisible()) {
        trayPopup_->close();
        return;
    }
    if (!trayPopup_) {
        auto* popup = new RecorderView(*appState_, false);
        popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        reachCommandsFrom(*popup);
        trayPopup_ = popup;
        ScreenPlacement::keepBesideTrayIcon(popup, [this] { return tray_ ? tray_->geometry() : QRect(); });
    } else {
        ScreenPlacement::besideTrayIcon(trayPopup_, tray_ ? tray_->geometry() : QRect());
    }
    trayPopup_->show();
}

void HalvoraApp::showPauseReminderWindow()
{
    if (pauseReminder_)
        return;
    auto* reminder = new PauseReminderWindow(*appState_);
    // The recording bar has its own Resume and Stop, which the card must
    // never cover; the rest of the main window it had better leave free too.
    QList<QRect> bar;
    QList<QRect> windows;
    if (QWidget* main = windows_->window(WindowIdentifiers::mainWindow); main && main->isVisible() && !main->isMinimized()) {
        windows << main->frameGeometry();
        if (auto* recordingBar = main->findChild<QWidget*>(QStringLiteral("recordingBar")); recordingBar && recordingBar->isVisible())
            bar << QRect(recordingBar->mapToGlobal(QPoint(0, 0)), recordingBar->size());
    }
    // The tray's panel is a pop-up, drawn over every window: a card under it
    // could be neither seen nor pressed.
    if (trayPopup_ && trayPopup_->isVisible())
        bar << trayPopup_->frameGeometry();
    reminder->placeOnScreen(bar, windows);
    windows_->adopt(reminder, QStringLiteral("pause-reminder"));
    reminder->show();
    pauseReminder_ = reminder;
}

void HalvoraApp::closePauseReminderWindow()
{
    if (!pauseReminder_)
        return;
    pauseReminder_->close();
    pauseReminder_->deleteLater();
    pauseReminder_ = nullptr;
}
