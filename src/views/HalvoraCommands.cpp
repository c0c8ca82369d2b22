#include "views/HalvoraCommands.h"

#include "app/AppState.h"
#include "app/SidebarSection.h"
#include "app/WindowIdentifiers.h"
#include "localization/LocalizationService.h"
#include "platform/WindowRegistry.h"
#include "views/shared/ButtonTitle.h"

#include <QAction>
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
}

HalvoraCommands::HalvoraCommands(AppState& appState, QMenuBar& menuBar, QMenu& appMenu, OpenWindow openWindow)
    : QObject(&menuBar)
    , appState_(appState)
    , openWindow_(std::move(openWindow))
{
    settings_ = command(&appMenu, "settingsCommand", QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings_->setMenuRole(QAction::PreferencesRole);
    appMenu.insertAction(appMenu.actions().value(0), settings_);
    if (appMenu.actions().size() > 1)
        appMenu.insertSeparator(appMenu.actions().value(1));
    connect(settings_, &QAction::triggered, this, &HalvoraCommands::openSettings);

    recordingMenu_ = menuBar.addMenu(QString());
    recordingMenu_->setObjectName(QStringLiteral("recordingMenu"));
    newRecording_ = command(recordingMenu_, "newRecordingCommand", QKeySequence(Qt::CTRL | Qt::Key_N));
    toggleRecording_ = command(recordingMenu_, "toggleRecordingCommand", QKeySequence(Qt::CTRL | Qt::Key_R));
    recordingMenu_->addAction(newRecording_);
    recordingMenu_->addAction(toggleRecording_);
    connect(newRecording_, &QAction::triggered, this, &HalvoraCommands::newRecording);
    connect(toggleRecording_, &QAction::triggered, this, &HalvoraCommands::toggleRecording);

    // The standard text-editing commands live in the widgets themselves; the
    // library search joins them in a menu of their name.
    editMenu_ = menuBar.addMenu(QString());
    editMenu_->setObjectName(QStringLiteral("editMenu"));
    search_ = command(editMenu_, "searchLibraryCommand", QKeySequence(Qt::CTRL | Qt::Key_F));
    editMenu_->addAction(search_);
    connect(search_, &QAction::triggered, this, &HalvoraCommands::searchLibrary);

    connect(&appState_, &AppState::isRecordingChanged, this, &HalvoraCommands::retitle);
    connect(&LocalizationService::shared(), &LocalizationService::currentLanguageChanged, this, &HalvoraCommands::retitle);
    retitle();
}

QString HalvoraCommands::recordingToggleTitle(bool isRecording)
{
    return isRecording ? localized("Aufnahme stoppen") : localized("Aufnahme starten");
}

void HalvoraCommands::retitle()
{
    settings_->setText(ButtonTitle::plain(localized("Einstellungen")));
    recordingMenu_->setTitle(ButtonTitle::plain(localized("Aufnahme")));
    newRecording_->setText(ButtonTitle::plain(localized("Neue Aufnahme")));
    toggleRecording_->setText(ButtonTitle::plain(recordingToggleTitle(appState_.isRecording())));
    editMenu_->setTitle(ButtonTitle::plain(localized("Bearbeiten")));
    search_->setText(ButtonTitle::plain(localized("In Bibliothek suchen")));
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
        windows.bringToFront(recorder->handle);
        windows.activateApplication();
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
