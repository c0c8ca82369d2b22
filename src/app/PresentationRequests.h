#pragma once

#include "app/ErrorNotice.h"
#include "app/ReviewSheetContext.h"
#include "app/SidebarSection.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Transcription;
struct WindowInfo;

// What the application asks the screens to present once: a sheet, a window,
// a place to navigate to, a toast or an error banner. The screen that honours
// a request clears it again, so the next one is a change. Owned by AppState,
// which publishes every value under the same name.
class PresentationRequests : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showReviewSheet READ showReviewSheet WRITE setShowReviewSheet NOTIFY showReviewSheetChanged)
    Q_PROPERTY(bool showInsufficientBalanceAlert READ showInsufficientBalanceAlert WRITE setShowInsufficientBalanceAlert NOTIFY showInsufficientBalanceAlertChanged)
    Q_PROPERTY(bool showWhatsNew READ showWhatsNew WRITE setShowWhatsNew NOTIFY showWhatsNewChanged)
    Q_PROPERTY(bool showPostOnboarding READ showPostOnboarding WRITE setShowPostOnboarding NOTIFY showPostOnboardingChanged)
    Q_PROPERTY(bool showRecorderFromOnboarding READ showRecorderFromOnboarding WRITE setShowRecorderFromOnboarding NOTIFY showRecorderFromOnboardingChanged)
    Q_PROPERTY(bool showSaveSuccess READ showSaveSuccess WRITE setShowSaveSuccess NOTIFY showSaveSuccessChanged)
    Q_PROPERTY(bool saveSuccessIsTranscription READ saveSuccessIsTranscription WRITE setSaveSuccessIsTranscription NOTIFY saveSuccessIsTranscriptionChanged)
    Q_PROPERTY(bool shouldOpenMainWindow READ shouldOpenMainWindow WRITE setShouldOpenMainWindow NOTIFY shouldOpenMainWindowChanged)
    Q_PROPERTY(bool focusLibrarySearchRequested READ focusLibrarySearchRequested WRITE setFocusLibrarySearchRequested NOTIFY focusLibrarySearchRequestedChanged)
public:
    explicit PresentationRequests(QObject* parent = nullptr);

    bool showReviewSheet() const { return showReviewSheet_; }
    void setShowReviewSheet(bool value);
    const std::shared_ptr<const ReviewSheetContext>& reviewSheetContext() const { return reviewSheetContext_; }
    void setReviewSheetContext(const std::shared_ptr<const ReviewSheetContext>& value);
    bool showInsufficientBalanceAlert() const { return showInsufficientBalanceAlert_; }
    void setShowInsufficientBalanceAlert(bool value);
    bool showWhatsNew() const { return showWhatsNew_; }
    void setShowWhatsNew(bool value);
    bool showPostOnboarding() const { return showPostOnboarding_; }
    void setShowPostOnboarding(bool value);
    bool showRecorderFromOnboarding() const { return showRecorderFromOnboarding_; }
    void setShowRecorderFromOnboarding(bool value);
    bool showSaveSuccess() const { return showSaveSuccess_; }
    void setShowSaveSuccess(bool value);
    bool saveSuccessIsTranscription() const { return saveSuccessIsTranscription_; }
    void setSaveSuccessIsTranscription(bool value);
    bool shouldOpenMainWindow() const { return shouldOpenMainWindow_; }
    void setShouldOpenMainWindow(bool value);
    const std::shared_ptr<Transcription>& navigateToTranscription() const { return navigateToTranscription_; }
    void setNavigateToTranscription(const std::shared_ptr<Transcription>& value);
    const std::optional<SidebarSection>& pendingSidebarSection() const { return pendingSidebarSection_; }
    void setPendingSidebarSection(const std::optional<SidebarSection>& value);
    bool focusLibrarySearchRequested() const { return focusLibrarySearchRequested_; }
    void setFocusLibrarySearchRequested(bool value);
    const std::optional<QString>& flashToastMessage() const { return flashToastMessage_; }
    void setFlashToastMessage(const std::optional<QString>& value);
    const std::optional<ErrorNotice>& errorNotice() const { return errorNotice_; }
    void setErrorNotice(const std::optional<ErrorNotice>& value);

    // ---- presenting, depending on which windows are open -------------------
    // The visible recorder window, found by its identifier.
    static std::optional<WindowInfo> existingRecorderWindow();
    // Closes the recorder window, visible or not.
    static void closeRecorderWindow();
    static bool isMainWindowVisible();
    static void showNotification(const QString& title, const QString& body);
    // Nothing while the recorder window shows the error itself, a notification
    // without a main window, else a banner with the retry. A banner about a
    // failed `transcription` goes away as soon as it is no longer failed.
    void presentUserError(const QString& message, std::function<void()> retry,
        const std::shared_ptr<Transcription>& transcription = nullptr, bool retryTranscribes = false);
    // The same for an import refused, marked as such (ErrorNotice::importRefusal).
    void presentImportRefusal(const QString& message);
    // The insufficient-credit sheet, or a notification when no main window is on screen.
    void presentInsufficientBalance();
    // Brings the main window forward, or asks for it to be opened for a moment.
    void focusOrOpenMainWindow();

signals:
    void showReviewSheetChanged();
    void reviewSheetContextChanged();
    void showInsufficientBalanceAlertChanged();
    void showWhatsNewChanged();
    void showPostOnboardingChanged();
    void showRecorderFromOnboardingChanged();
    void showSaveSuccessChanged();
    void saveSuccessIsTranscriptionChanged();
    void shouldOpenMainWindowChanged();
    void navigateToTranscriptionChanged();
    void pendingSidebarSectionChanged();
    void focusLibrarySearchRequestedChanged();
    void flashToastMessageChanged();
    void errorNoticeChanged();

private:
    void presentNotice(const ErrorNotice& notice);

    bool showReviewSheet_ = false;
    std::shared_ptr<const ReviewSheetContext> reviewSheetContext_;
    bool showInsufficientBalanceAlert_ = false;
    bool showWhatsNew_ = false;
    bool showPostOnboarding_ = false;
    bool showRecorderFromOnboarding_ = false;
    bool showSaveSuccess_ = false;
    bool saveSuccessIsTranscription_ = true;
    bool shouldOpenMainWindow_ = false;
    std::shared_ptr<Transcription> navigateToTranscription_;
    std::optional<SidebarSection> pendingSidebarSection_;
    bool focusLibrarySearchRequested_ = false;
    std::optional<QString> flashToastMessage_;
    std::optional<ErrorNotice> errorNotice_;
    QMetaObject::Connection noticeSubjectWatch_;
};
