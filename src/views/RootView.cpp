/*
 * Swaps the window's content between the first-run wizard and the main view, and puts modal sheets
 * over it one at a time. Flags in AppState act as requests for a sheet: a change leads to
 * syncSheets, which opens the first one pending, and closing that sheet clears its flag and looks
 * for the next. Showing the view also starts the version check, which merely sets such a flag
 * after a delay and so takes the same path.
 */
#include "views/RootView.h"
#include "core/SettingsKeys.h"

#include "app/AppState.h"
#include "core/AppVersion.h"
#include "localization/LocalizationService.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/WindowRegistry.h"
#include "views/InsufficientBalanceView.h"
#include "views/mainwindow/MainWindowView.h"
#include "views/onboarding/OnboardingView.h"
#include "views/onboarding/PostOnboardingView.h"
#include "views/settings/WhatsNewDialog.h"

#include <QDialog>
#include <QRegularExpression>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
const QString kLastSeenKey = SettingsKeys::whatsNewLastSeenVersion;
}

RootView::RootView(AppState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    rebuild();
    connect(&LocalizationService::shared(), &LocalizationService::currentLanguageChanged, this, &RootView::rebuild);
    connect(&state_, &AppState::isInOnboardingChanged, this, &RootView::rebuild);
    connect(&state_, &AppState::showInsufficientBalanceAlertChanged, this, &RootView::syncSheets);
    connect(&state_, &AppState::showWhatsNewChanged, this, &RootView::syncSheets);
    connect(&state_, &AppState::showPostOnboardingChanged, this, &RootView::syncSheets);
}

void RootView::rebuild()
{
    // A new identity ("root-" + language): everything below starts from scratch.
    if (content_) {
        layout_->removeWidget(content_);
        // Deletion waits for the event loop because the old content may still be running: the
        // wizard's own callback changes the onboarding flag, which leads back here.
        content_->deleteLater();
    }
    if (state_.isInOnboarding()) {
        content_ = new OnboardingView(state_, [this](bool completed) {
            if (completed)
                state_.setIsInOnboarding(false);
        }, this);
    } else {
        content_ = new MainWindowView(state_, this);
    }
    content_->setObjectName(QStringLiteral("root-") + LocalizationService::shared().currentLanguage());
    layout_->addWidget(content_);
}

void RootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window
    // returns, and must not repeat the steps below.
    if (event->spontaneous())
        return;
    if (!state_.isInOnboarding())
        resizeWindowIfNeeded(1000, 700);
    checkWhatsNew(state_);
    // Picks up requests made while the view was hidden, which syncSheets ignored then.
    syncSheets();
}

QDialog* RootView::openSheet() const { return sheet_; }

// Yields the first non-empty piece as a number, and 0 if it isn't a plain integer or overflows:
// "2.10.3" gives 2, "v2.1" gives 0.
qint64 RootView::parseMajor(const QString& version)
{
    const QStringList pieces = version.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QString first = pieces.isEmpty() ? QStringLiteral("0") : pieces.first();
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(first).hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = first.toLongLong(&ok);
    return ok ? value : 0;
}

void RootView::checkWhatsNew(AppState& state) { checkWhatsNew(state, AppVersion::version()); }

void RootView::checkWhatsNew(AppState& state, const QString& currentVersion)
{
    UserDefaults& defaults = UserDefaults::standard();
    const std::optional<QString> lastSeen = defaults.string(kLastSeenKey);
    if (!defaults.boolOr(SettingsKeys::onboardingCompleted, false))
        return;
    // With nothing recorded there is no older version to compare with, so the current one becomes
    // the baseline and no dialog appears.
    if (!lastSeen) {
        defaults.setString(kLastSeenKey, currentVersion);
        return;
    }
    // Only the major number counts: going from 1.9 to 2.0 continues, from 2.0 to 2.5 stops here
    // and leaves the stored version as it was.
    if (parseMajor(*lastSeen) >= parseMajor(currentVersion))
        return;
    QPointer<AppState> weak(&state);
    Clock::shared().singleShot(800, &state, [weak] {
        if (weak && !weak->showWhatsNew())
            weak->setShowWhatsNew(true);
    });
}

void RootView::resizeWindowIfNeeded(int minWidth, int minHeight)
{
    // Runs without a context object, so the lambda captures just the two sizes and never the view,
    // which may be gone by then.
    Clock::shared().singleShot(0, nullptr, [minWidth, minHeight] {
        WindowRegistry& windows = WindowRegistry::shared();
        const auto main = windows.mainWindow();
        if (!main)
            return;
        const QRect f = main->frame;
        if (f.width() >= minWidth && f.height() >= minHeight)
            return;
        const int w = std::max(minWidth, f.width());
        const int h = std::max(minHeight, f.height());
        // Half of the growth goes to each side, so the centre stays put: 800x600 at (100, 100)
        // becomes 1000x700 at (0, 50).
        windows.setFrame(main->handle, QRect(f.x() - (w - f.width()) / 2, f.y() - (h - f.height()) / 2, w, h));
    });
}

void RootView::syncSheets()
{
    // A request that arrives while a sheet is open isn't lost, since its flag stays set until its
    // own sheet closes.
    if (!isVisible() || sheet_)
        return;
    // Closing a sheet, in any way, clears its request.
    if (state_.showInsufficientBalanceAlert()) {
        showSheet(new InsufficientBalanceView(window()), [this] { state_.setShowInsufficientBalanceAlert(false); });
    } else if (state_.showWhatsNew()) {
        // The dialog records the version itself, however it closes.
        showSheet(new WhatsNewDialog(AppVersion::version(), UserDefaults::standard().string(kLastSeenKey), window()),
            [this] { state_.setShowWhatsNew(false); });
    } else if (state_.showPostOnboarding()) {
        showSheet(new PostOnboardingView(state_, window()), [this] { state_.setShowPostOnboarding(false); });
    }
}

void RootView::showSheet(QDialog* dialog, std::function<void()> onClose)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // Clearing the flag can call syncSheets while this dialog is still closing, so the search for
    // the next sheet is repeated from the event loop.
    connect(dialog, &QDialog::finished, this, [this, onClose = std::move(onClose)] {
        onClose();
        Clock::shared().singleShot(0, this, [this] { syncSheets(); });
    });
    // Set before opening, so that a syncSheets call during open() already finds the sheet.
    sheet_ = dialog;
    dialog->open();
}
