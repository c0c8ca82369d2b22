#include "views/HalvoraCommands.h"

#include "app/AppState.h"
#include "app/SidebarSection.h"
#include "app/WindowIdentifiers.h"
#include "localization/LocalizationService.h"
#include "platform/WindowRegistry.h"
#include "views/shared/ButtonTitle.h"
#include "views/shared/FindResponder.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

namespace {
QAction* command(QObject* parent, const char* name, const QKeySequence& shortcut)
{
    auto* action = new QAction(parent);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    return action;
}

// The library search, whose key a view that searches its own content may
// take first. Chosen from the menu it always searches the library: the item
// says so.
class SearchLibraryAction : public QAction {
public:
    using QAction::QAction;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Shortcut) {
            if (QWidget* window = QApplication::activeWindow(); window && FindResponder::dispatch(*window))
                return true;
        }
        return QAction::event(event);
    }
};
}

HalvoraCommands::HalvoraCommands(AppState& appState, OpenWindow openWindow, QObject* parent)
    : QObject(parent)
    , appState_(appState)
    , openWindow_(std::move(openWindow))
{
    settings_ = command(this, "settingsCommand", QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings_->setMenuRole(QAction::PreferencesRole);
    connect(settings_, &QAction::triggered, this, &HalvoraCommands::openSettings);
    newRecording_ = command(this, "newRecordingCommand", QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(newRecording_, &QAction::triggered, this, &HalvoraCommands::newRecording);
    toggleRecording_ = command(this, "toggleRecordingCommand", QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(toggleRecording_, &QAction::triggered, this, &HalvoraCommands::toggleRecording);
    search_ = new SearchLibraryAction(this);
    search_->setObjectName(QStringLiteral("searchLibraryCommand"));
    search_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(search_, &QAction::triggered, this, &HalvoraCommands::searchLibrary);

    connect(&appState_, &AppState::isRecordingChanged, this, &HalvoraCommands::retitle);
    connect(&LocalizationService::shared(), &LocalizationService::currentLanguageChanged, this, &HalvoraCommands::retitle);
    retitle();
}

void HalvoraCommands::addMenus(QMenuBar& menuBar, QMenu& appMenu)
{
    appMenu.insertAction(appMenu.actions().value(0), settings_);
    if (appMenu.actions().size() > 1)
        appMenu.insertSeparator(appMenu.actions().value(1));

    QMenu* recording = menuBar.addMenu(QString());
    recording->setObjectName(QStringLiteral("recordingMenu"));
    recording->addAction(newRecording_);
    recording->addAction(toggleRecording_);
    recordingMenus_.append(recording);

    // The standard text-editing commands live in the widgets themselves; the
    // library search joins them in a menu of their name.
    QMenu* edit = menuBar.addMenu(QString());
    edit->setObjectName(QStringLiteral("editMenu"));
    edit->addAction(search_);
    editMenus_.append(edit);
    retitle();
}

void HalvoraCommands::reachFrom(QWidget& window)
{
    for (QAction* action : actions()) {
        if (!window.actions().contains(action))
            window.addAction(action);
    }
}

QList<QAction*> HalvoraCommands::actions() const { return {settings_, newRecording_, toggleRecording_, search_}; }

QString HalvoraCommands::recordingToggleTitle(bool isRecording)
{
    return isRecording ? localized("Aufnahme stoppen") : localized("Aufnahme starten");
}

void HalvoraCommands::retitle()
{
    settings_->setText(ButtonTitle::plain(localized("Einstellungen")));
    newRecording_->setText(ButtonTitle::plain(localized("Neue Aufnahme")));
    toggleRecording_->setText(ButtonTitle::plain(recordingToggleTitle(appState_.isRecording())));
    search_->setText(ButtonTitle::plain(localized("In Bibliothek suchen")));
    recordingMenus_.removeAll(nullptr);
    editMenus_.removeAll(nullptr);
    for (QMenu* menu : std::as_const(recordingMenus_))
        menu->setTitle(ButtonTitle::plain(localized("Aufnahme")));
    for (QMenu* menu : std::as_const(editMenus_))
        menu->setTitle(ButtonTitle::plain(localized("Bearbeiten")));
}

void HalvoraCommands::openSettings()
{
    // The request first: a main window that the call opens finds it set.
    appState_.setPendingSidebarSection(SidebarSection::settings);
    appState_.focusOrOpenMainWindow();
}

void HalvoraCommands::newRecording()
{
    WindowRegistry& windows = WindowRegistry::shared();
    if (const std::optional<WindowInfo> recorder = AppState::existingRecorderWindow()) {
        // The application first: activating it raises the window that is
        // active now (this one), which would cover the recorder again.
        windows.activateApplication();
        windows.bringToFront(recorder->handle);
        return;
    }
    if (openWindow_)
        openWindow_(WindowIdentifiers::recorderWindow);
    else
        windows.open(WindowIdentifiers::recorderWindow);
}

void HalvoraCommands::toggleRecording()
{
    if (!appState_.isRecording()) {
        // Refused, the command shows the recorder, which says why, rather
        // than doing nothing where the user pressed it.
        if (appState_.recordingRefusal())
            newRecording();
        else
            appState_.startRecording();
        return;
    }
    // The menu returns at once; the stop follows on the event loop. A second
    // press before it finds the recording stopped and does nothing.
    QPointer<AppState> state(&appState_);
    QTimer::singleShot(0, &appState_, [state] {
        if (state)
            state->stopRecording();
    });
}

void HalvoraCommands::searchLibrary()
{
    appState_.setPendingSidebarSection(SidebarSection::library);
    appState_.setFocusLibrarySearchRequested(true);
    appState_.focusOrOpenMainWindow();
}
