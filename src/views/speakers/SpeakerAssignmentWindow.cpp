/*
 * Shows either the assignment content for the meeting held by the application state or a centred
 * note when there is none. One rebuild routine replaces the content, and it runs at construction,
 * on a meeting change and on a language change. The view's finished signal sets a flag and closes
 * the window, and the close handler reads that flag to tell a completed exit from a title bar
 * close.
 */
#include "views/speakers/SpeakerAssignmentWindow.h"

#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "presentation/speakers/SpeakerAssignmentViewModel.h"
#include "views/shared/KitLabel.h"
#include "views/speakers/SpeakerAssignmentView.h"

#include <QCloseEvent>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

SpeakerAssignmentWindow::SpeakerAssignmentWindow(AppState& appState, QWidget* parent)
    : QWidget(parent)
    , appState_(appState)
    , stack_(new QStackedLayout(this))
{
    connect(&appState_, &AppState::speakerAssignmentTranscriptionChanged, this, [this] {
        // Clearing the meeting is the assignment's own way out; the window
        // closes right after and keeps what it shows until then.
        if (appState_.speakerAssignmentTranscription() || !view_)
            rebuild();
    });
    connect(&LocalizationService::shared(), &LocalizationService::currentLanguageChanged, this, &SpeakerAssignmentWindow::rebuild);
    rebuild();
}

void SpeakerAssignmentWindow::rebuild()
{
    if (content_) {
        stack_->removeWidget(content_);
        content_->hide();
        // Deletion waits for the event loop, so a handler of the old content that is still running
        // can return first.
        content_->deleteLater();
        content_ = nullptr;
    }
    // The old view lives on until its deferred deletion, so the QPointer would not turn null by
    // itself here.
    view_ = nullptr;
    const std::shared_ptr<Transcription>& t = appState_.speakerAssignmentTranscription();
    if (!t) {
        auto* empty = new QWidget(this);
        auto* centre = new QVBoxLayout(empty);
        auto* note = new KitLabel(localized("Kein Transkript ausgewählt"), empty);
        note->setObjectName(QStringLiteral("noTranscriptionNote"));
        note->setAlignment(Qt::AlignCenter);
        note->setFixedSize(400, 200);
        centre->addWidget(note, 0, Qt::AlignCenter);
        content_ = empty;
    } else {
        view_ = new SpeakerAssignmentView(appState_, t, this);
        connect(view_, &SpeakerAssignmentView::finished, this, [this] {
            // Set before close(), because closeEvent runs inside that call and must already see
            // the flag.
            finishing_ = true;
            close();
        });
        content_ = view_;
    }
    stack_->addWidget(content_);
    stack_->setCurrentWidget(content_);
    // The first rebuild comes from the constructor, when the window is not yet visible, so the
    // keyboard is left alone then.
    if (view_ && isVisible())
        view_->takeKeyboard();
}

void SpeakerAssignmentWindow::closeEvent(QCloseEvent* event)
{
    // The title bar's close button would drop unsaved assignments silently:
    // it asks the same question as Escape.
    if (!finishing_ && view_ && view_->model().isDirty()) {
        event->ignore();
        view_->model().setShowUnsavedChangesAlert(true);
        return;
    }
    finishing_ = false;
    QWidget::closeEvent(event);
}
