/*
 * Builds the tabbed settings screen around one view model, which the screen owns and hands to the
 * transcription, export and advanced pages by reference. The model holds the selected tab: a tab
 * click writes it there, and changed() brings the tab widget back in line. A language change
 * replaces this screen, so the tab is remembered first and a later callback passes it on through a
 * file-wide variable that the constructor reads.
 */
#include "views/settings/SettingsView.h"

#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "platform/Clock.h"
#include "views/account/AccountTabView.h"
#include "views/settings/SettingsAboutTab.h"
#include "views/settings/SettingsAdvancedTab.h"
#include "views/settings/SettingsExportTab.h"
#include "views/settings/SettingsTranscriptionTab.h"
#include "views/shared/SymbolIcon.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// A language change rebuilds every window's content from scratch; the tab the
// user chose the language on is handed to the settings screen built next.
std::optional<SettingsViewModel::SettingsTab> g_tabAfterLanguageChange;
}

SettingsView::SettingsView(AppState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , model_(new SettingsViewModel(g_tabAfterLanguageChange.value_or(SettingsViewModel::SettingsTab::konto), this))
{
    setObjectName(QStringLiteral("SettingsView"));
    setWindowTitle(localized("Einstellungen"));
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("settingsTabs"));
    tabs_->setDocumentMode(true);
    tabs_->setMinimumHeight(500);
    tabs_->tabBar()->setExpanding(false);
    layout->addWidget(tabs_);

    // Tab indices and SettingsTab values are cast into each other further down, so tabs() has to
    // list the tabs in the order of the enum, starting at 0.
    for (const SettingsViewModel::TabInfo& info : SettingsViewModel::tabs()) {
        QWidget* page = nullptr;
        // A new SettingsTab needs its own case, because scrolled() reads the page's object name
        // and cannot take a null page.
        switch (info.tab) {
        case SettingsViewModel::SettingsTab::konto: page = kontoTab(); break;
        case SettingsViewModel::SettingsTab::transkription: page = new SettingsTranscriptionTab(*model_); break;
        case SettingsViewModel::SettingsTab::export_: page = new SettingsExportTab(*model_); break;
        case SettingsViewModel::SettingsTab::erweitert: page = new SettingsAdvancedTab(*model_); break;
        case SettingsViewModel::SettingsTab::ueber: page = new SettingsAboutTab(); break;
        }
        tabs_->addTab(scrolled(page), SymbolIcon::icon(info.symbol), localized(info.label));
    }
    // Set before the connection below, so the starting tab is not reported back to the model as a
    // choice.
    tabs_->setCurrentIndex(int(model_->selectedTab()));
    connect(tabs_, &QTabWidget::currentChanged, this,
        [this](int index) { model_->setSelectedTab(SettingsViewModel::SettingsTab(index)); });
    connect(model_, &SettingsViewModel::changed, this, [this] {
        // Once the index is set it equals the model's tab, so the currentChanged() this causes
        // writes back the same value and the exchange ends.
        if (tabs_->currentIndex() != int(model_->selectedTab()))
            tabs_->setCurrentIndex(int(model_->selectedTab()));
    });
    connect(&LocalizationService::shared(), &LocalizationService::currentLanguageChanged, this,
        &SettingsView::keepPlaceAcrossLanguageChange);
}

QWidget* SettingsView::kontoTab() { return new AccountTabView(); }

QWidget* SettingsView::scrolled(QWidget* page)
{
    auto* scroll = new QScrollArea();
    // The name builds on the page's own, which must be set by now: "transkriptionTab" gives
    // "transkriptionTabScroll".
    scroll->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(page);
    return scroll;
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // No field of the screen holds the keyboard focus when it opens.
    QPointer<SettingsView> self(this);
    Clock::shared().singleShot(100, this, [self] {
        if (!self)
            return;
        // Only a focused widget inside this screen loses the focus; one elsewhere in the
        // application keeps it.
        if (QWidget* focused = QApplication::focusWidget(); focused && self->isAncestorOf(focused))
            focused->clearFocus();
    });
}

void SettingsView::keepPlaceAcrossLanguageChange()
{
    // The window's content is rebuilt for the new language and this screen
    // with it. Once the old content is gone, the rebuilt window is sent back
    // to the settings, on the tab the user was on.
    const SettingsViewModel::SettingsTab tab = model_->selectedTab();
    QPointer<AppState> state(&state_);
    // The timer is tied to the app state and the tab is captured by value, because this screen may
    // be gone when the callback runs.
    Clock::shared().singleShot(0, &state_, [state, tab] {
        if (!state)
            return;
        // The variable is set only around this call. A settings screen built during it opens on
        // the remembered tab, and one built later starts on the account tab again.
        g_tabAfterLanguageChange = tab;
        state->setPendingSidebarSection(SidebarSection::settings);
        g_tabAfterLanguageChange.reset();
    });
}
