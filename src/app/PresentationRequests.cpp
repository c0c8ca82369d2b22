#include "app/PresentationRequests.h"

#include "core/AssignIfChanged.h"
#include "models/Transcription.h"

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
    if (assignIfChanged(errorNotice_, value))
        emit errorNoticeChanged();
}
