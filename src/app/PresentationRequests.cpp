#include "app/PresentationRequests.h"

#include "app/WindowIdentifiers.h"
#include "core/AssignIfChanged.h"
#include "localization/L10n.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "platform/NotificationService.h"
#include "platform/WindowRegistry.h"
#include "services/cloud/CloudAuthService.h"

#include <QPointer>

namespace {
constexpr auto kLogSource = "Halvora/AppState";
}

PresentationRequests::PresentationRequests(QObject* parent)
    : QObject(parent)
{
}

void PresentationRequests::setShowReviewSheet(bool value)
{
    if (assignIfChanged(showReviewSheet_, value))
        emit showReviewSheetChanged();
}

void PresentationRequests::setReviewSheetContext(const std::shared_ptr<const ReviewSheetContext>& value)
{
    if (assignIfChanged(reviewSheetContext_, value))
        emit reviewSheetContextChanged();
}

void PresentationRequests::setShowInsufficientBalanceAlert(bool value)
{
    if (assignIfChanged(showInsufficientBalanceAlert_, value))
        emit showInsufficientBalanceAlertChanged();
}

void PresentationRequests::setShowWhatsNew(bool value)
{
    if (assignIfChanged(showWhatsNew_, value))
        emit showWhatsNewChanged();
}

void PresentationRequests::setShowPostOnboarding(bool value)
{
    if (assignIfChanged(showPostOnboarding_, value))
        emit showPostOnboardingChanged();
}

void PresentationRequests::setShowRecorderFromOnboarding(bool value)
{
    if (assignIfChanged(showRecorderFromOnboarding_, value))
        emit showRecorderFromOnboardingChanged();
}

void PresentationRequests::setShowSaveSuccess(bool value)
{
    if (assignIfChanged(showSaveSuccess_, value))
        emit showSaveSuccessChanged();
}

void PresentationRequests::setSaveSuccessIsTranscription(bool value)
{
    if (assignIfChanged(saveSuccessIsTranscription_, value))
        emit saveSuccessIsTranscriptionChanged();
}

void PresentationRequests::setShouldOpenMainWindow(bool value)
{
    if (assignIfChanged(shouldOpenMainWindow_, value))
        emit shouldOpenMainWindowChanged();
}

void PresentationRequests::setNavigateToTranscription(const std::shared_ptr<Transcription>& value)
{
    if (assignIfChanged(navigateToTranscription_, value))
        emit navigateToTranscriptionChanged();
}

void PresentationRequests::setPendingSidebarSection(const std::optional<SidebarSection>& value)
{
    if (assignIfChanged(pendingSidebarSection_, value))
        emit pendingSidebarSectionChanged();
}

void PresentationRequests::setFocusLibrarySearchRequested(bool value)
{
    if (assignIfChanged(focusLibrarySearchRequested_, value))
        emit focusLibrarySearchRequestedChanged();
}

void PresentationRequests::setFlashToastMessage(const std::optional<QString>& value)
{
    if (assignIfChanged(flashToastMessage_, value))
        emit flashToastMessageChanged();
}

void PresentationRequests::setErrorNotice(const std::optional<ErrorNotice>& value)
{
    if (!assignIfChanged(errorNotice_, value))
        return;
    disconnect(noticeSubjectWatch_);
    if (const std::shared_ptr<Transcription> subject = errorNotice_ ? errorNotice_->transcription.lock() : nullptr) {
        noticeSubjectWatch_ = connect(subject.get(), &PersistentModel::changed, this, [this, id = errorNotice_->id] {
            const std::shared_ptr<Transcription> t = errorNotice_ ? errorNotice_->transcription.lock() : nullptr;
            if (errorNotice_ && errorNotice_->id == id && (!t || t->status() != TranscriptionStatus::failed))
                setErrorNotice(std::nullopt);
        });
    }
    emit errorNoticeChanged();
}

std::optional<WindowInfo> PresentationRequests::existingRecorderWindow()
{
    // Every window of ours carries its scene's identifier, so the title (which
    // follows the interface language) is never needed to recognise one.
    for (const WindowInfo& w : WindowRegistry::shared().windows())
        if (w.visible && w.identifier.startsWith(WindowIdentifiers::recorderWindow))
            return w;
    return std::nullopt;
}

void PresentationRequests::closeRecorderWindow()
{
    for (const WindowInfo& w : WindowRegistry::shared().windows()) {
        if (w.identifier.startsWith(WindowIdentifiers::recorderWindow)) {
            WindowRegistry::shared().close(w.handle);
            return;
        }
    }
}

bool PresentationRequests::isMainWindowVisible() { return WindowRegistry::shared().isMainWindowVisible(); }

void PresentationRequests::showNotification(const QString& title, const QString& body)
{
    NotificationService& service = NotificationService::shared();
    if (!service.isAvailable()) {
        AppLogger::shared().info(QStringLiteral("Notification (no bundle): %1 - %2").arg(title, body), kLogSource);
        return;
    }
    service.post(title, body);
}

void PresentationRequests::presentUserError(
    const QString& message, std::function<void()> retry, const std::shared_ptr<Transcription>& transcription, bool retryTranscribes)
{
    ErrorNotice notice;
    notice.text = message;
    notice.retry = std::move(retry);
    notice.transcription = transcription;
    notice.retryTranscribes = retryTranscribes;
    presentNotice(notice);
}

void PresentationRequests::presentImportRefusal(const QString& message)
{
    ErrorNotice notice;
    notice.text = message;
    notice.importRefusal = true;
    presentNotice(notice);
}

void PresentationRequests::presentNotice(const ErrorNotice& notice)
{
    if (existingRecorderWindow())
        return;
    if (!isMainWindowVisible()) {
        showNotification(QStringLiteral("Halvora"), notice.text);
        return;
    }
    setErrorNotice(notice);
}

void PresentationRequests::presentInsufficientBalance()
{
    if (isMainWindowVisible()) {
        setShowInsufficientBalanceAlert(true);
        return;
    }
    showNotification(QStringLiteral("Halvora"), L10n::insufficientBalance(CloudAuthService::shared().balanceCents()));
}

void PresentationRequests::focusOrOpenMainWindow()
{
    WindowRegistry& registry = WindowRegistry::shared();
    if (const auto main = registry.mainWindow()) {
        registry.bringToFront(main->handle);
        return;
    }
    setShouldOpenMainWindow(true);
    QPointer<PresentationRequests> self(this);
    Clock::shared().singleShot(500, this, [self] {
        if (self)
            self->setShouldOpenMainWindow(false);
    });
}
