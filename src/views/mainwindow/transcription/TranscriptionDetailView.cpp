/*
 * Builds the page of one meeting: toolbar and header on top, the tab bar below, and the content of
 * the one chosen tab. Its parts share model_, which holds the chosen tab, the toast and the open
 * requests; this view listens to it and swaps, shows or asks accordingly. A question runs in a
 * fixed order: the request is set in the model, presentDialog() opens a box from the event loop,
 * and when the box finishes the request is cleared before the answer calls actions_ or asks for
 * the next dialog.
 */
#include "views/mainwindow/transcription/TranscriptionDetailView.h"

#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "presentation/DetailHeaderModel.h"
#include "presentation/DetailToolbarModel.h"
#include "presentation/TranscriptionDetailViewModel.h"
#include "services/export/ObsidianExportService.h"
#include "services/store/MeetingActionGate.h"
#include "platform/FileRevealer.h"
#include "views/LoginSheetView.h"
#include "presentation/analysis/AIAnalysisViewModel.h"
#include "views/mainwindow/analysis/AIAnalysisView.h"
#include "views/mainwindow/analysis/AddCorrectionPairSheet.h"
#include "views/mainwindow/transcription/DetailHeaderView.h"
#include "views/mainwindow/transcription/DetailTabBar.h"
#include "views/mainwindow/transcription/DetailToolbar.h"
#include "views/mainwindow/transcription/ExportToastView.h"
#include "views/mainwindow/transcription/ExportView.h"
#include "views/mainwindow/transcription/KeptJobQuestion.h"
#include "views/mainwindow/transcription/TranscriptEditorView.h"
#include "views/shared/BriselDeleteConfirmation.h"
#include "views/shared/PlainMessageBox.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// A window-modal question that deletes itself; `answered` gets the button
// chosen, or null when it was closed another way.
PlainMessageBox* question(QWidget* parent, const QString& name, const QString& title, const QString& text)
{
    auto* box = new PlainMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::NoButton, parent);
    box->setObjectName(name);
    // Blocks only this window, and together with open() it returns at once; callers get the result
    // through finished().
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A question that consists of its title alone shows the title as its text, so the box is never
    // blank.
    if (text.isEmpty())
        box->setText(title);
    return box;
}
}

TranscriptionDetailView::TranscriptionDetailView(std::shared_ptr<Transcription> transcription, AppState& appState, QWidget* parent)
    : QWidget(parent)
    , transcription_(std::move(transcription))
    , appState_(appState)
    , model_(new TranscriptionDetailViewModel(this))
{
    setObjectName(QStringLiteral("TranscriptionDetailView"));
    // The order matters: the header model takes *actions_, and both take *model_. The parameter
    // has been moved from, so the member transcription_ is passed on.
    actions_ = new DetailToolbarModel(transcription_, appState_, *model_, this);
    header_ = new DetailHeaderModel(transcription_, appState_, *model_, *actions_, this);
    deleteConfirmation_ = new BriselDeleteConfirmation(this);

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    auto* top = new TintedBox(TintedBox::controlBackground(), 0, this);
    auto* topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(0, 0, 0, 0);
    topColumn->setSpacing(0);
    auto* toolbarRow = new QHBoxLayout();
    toolbarRow->setContentsMargins(24, 10, 16, 0);
    toolbarRow->addStretch(1);
    toolbarRow->addWidget(new DetailToolbar(transcription_, *actions_, *model_, top));
    topColumn->addLayout(toolbarRow);
    auto* header = new DetailHeaderView(transcription_, appState_, *header_, *model_, top);
    header->layout()->setContentsMargins(24, 8, 24, 16);
    topColumn->addWidget(header);
    column_->addWidget(top);
    column_->addWidget(divider(this));
    tabBar_ = new DetailTabBar(*model_, this);
    column_->addWidget(tabBar_);

    // shownTab_ and content_ describe the same tab and must change together; showSelectedTab()
    // relies on that to skip needless rebuilds.
    shownTab_ = model_->selectedTab();
    content_ = makeTabContent(shownTab_);
    column_->addWidget(content_, 1);

    toast_ = new ExportToastView(this);
    connect(toast_, &ExportToastView::showRequested, this, [this] {
        // A copy, because the toast is dismissed at the end of this handler. It is empty when the
        // toast went away before the click was handled.
        const auto toast = model_->exportToast();
        if (!toast)
            return;
        if (toast->useObsidian)
            ObsidianExportService::openInObsidian(toast->url.toLocalFile());
        else
            FileRevealer::reveal(toast->url.toLocalFile());
        model_->dismissExportToast();
    });

    connect(model_, &TranscriptionDetailViewModel::selectedTabChanged, this, &TranscriptionDetailView::showSelectedTab);
    // The cast gives null while another tab shows. Nothing is lost then, as makeTabContent()
    // passes the current value when it next builds the editor; the title flag below works the same
    // way.
    connect(model_, &TranscriptionDetailViewModel::hidePublikumChanged, this, [this] {
        if (auto* editor = qobject_cast<TranscriptEditorView*>(content_))
            editor->setHidePublikum(model_->hidePublikum());
    });
    connect(model_, &TranscriptionDetailViewModel::isEditingTitleChanged, this, [this] {
        if (auto* editor = qobject_cast<TranscriptEditorView*>(content_))
            editor->setTitleIsEditing(model_->isEditingTitle());
    });
    connect(model_, &TranscriptionDetailViewModel::exportToastChanged, this, &TranscriptionDetailView::syncToast);
    // Dialogs open once the click that asked for them has finished.
    connect(model_, &TranscriptionDetailViewModel::dialogChanged, this,
        [this] { QTimer::singleShot(0, this, &TranscriptionDetailView::presentDialog); });
    connect(model_, &TranscriptionDetailViewModel::toolbarOverwriteRequestChanged, this,
        [this] { QTimer::singleShot(0, this, &TranscriptionDetailView::presentOverwriteRequest); });
    connect(model_, &TranscriptionDetailViewModel::deleteRequested, this, [this] {
        // The confirmation holds this callback until the user answers. The QPointer turns null if
        // the toolbar model is deleted meanwhile, so a late answer does nothing.
        QPointer<DetailToolbarModel> actions(actions_);
        deleteConfirmation_->setRequest(DeleteConfirmationRequest(actions_->deleteTitle(), actions_->deleteMessage(), [actions] {
            if (actions)
                actions->deleteTranscription();
        }));
    });
}

TranscriptionDetailView::~TranscriptionDetailView() = default;

// Creates a new widget on every call, with this view as parent, and leaves it to the caller to
// place it in the layout and to delete it when the tab changes. The analysis model is the
// exception: it is made on the first visit and reused on later ones.
QWidget* TranscriptionDetailView::makeTabContent(DetailTab tab)
{
    QWidget* w = nullptr;
    switch (tab) {
    case DetailTab::transcript: {
        auto* editor = new TranscriptEditorView(transcription_, appState_, model_->hidePublikum(), model_->isEditingTitle(), this);
        connect(editor, &TranscriptEditorView::addCorrectionPairRequested, this, [this] {
            auto* sheet = new AddCorrectionPairSheet(*transcription_, appState_, QString(), this);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->open();
        });
        w = editor;
        break;
    }
    case DetailTab::analysis:
        // The tab ends when it is left; what the user answered there stays with the meeting's screen.
        if (!analysisModel_)
            analysisModel_ = new AIAnalysisViewModel(transcription_, &appState_, this);
        w = new AIAnalysisView(transcription_, appState_, analysisModel_, this);
        break;
    case DetailTab::exportTab:
        w = new ExportView(transcription_, appState_, this);
        break;
    }
    w->setProperty("detailTab", DetailTabs::rawValue(tab));
    return w;
}

void TranscriptionDetailView::showSelectedTab()
{
    // The signal can arrive for the tab already on show; rebuilding it then would throw away its
    // state for nothing.
    const DetailTab tab = model_->selectedTab();
    if (tab == shownTab_ && content_)
        return;
    // Only the chosen tab exists: leaving one ends it with its state.
    // A click on a tab's button leaves the keyboard where it was; where that
    // was in the tab now ended, it goes to the chosen tab's button, not
    // nowhere.
    const QWidget* focused = QApplication::focusWidget();
    // Worked out before the swap, because deleting the old content takes the focus with it.
    // isAncestorOf() counts only widgets inside the content, not the content widget itself.
    const bool keyboardWasInTab = focused && content_ && content_->isAncestorOf(focused);
    QWidget* fresh = makeTabContent(tab);
    // The layout hands back the old item, which is ours to delete.
    delete column_->replaceWidget(content_, fresh);
    // replaceWidget() only takes the old content out of the layout; it stays a child of this view,
    // and visible, until it is deleted here. The new one keeps the stretch of the old.
    delete content_;
    content_ = fresh;
    shownTab_ = tab;
    // A child created after its parent is on screen does not appear by itself.
    content_->show();
    // A newer child lies above its older siblings, so the fresh tab would cover a toast still
    // showing.
    toast_->raise();
    if (keyboardWasInTab)
        tabBar_->focusSelected();
}

void TranscriptionDetailView::syncToast()
{
    if (const auto& toast = model_->exportToast())
        toast_->showMessage(toast->message);
    else
        toast_->hide();
}

void TranscriptionDetailView::presentDialog()
{
    // This runs from the event loop, so the request may have been cleared since it was made.
    // presenting_ keeps a second box from opening over the first.
    const auto dialog = model_->dialog();
    if (!dialog || presenting_)
        return;
    presenting_ = true;
    PlainMessageBox* box = nullptr;
    // Each answer runs after the dialog has closed and cleared the request.
    QHash<QAbstractButton*, std::function<void()>> answers;
    switch (*dialog) {
    case DetailDialog::loginSheet: {
        // The sheet is not a message box and has no answers to look up. It therefore clears
        // presenting_ and the request itself, and returns before the shared code below, which
        // needs a box.
        auto* sheet = new LoginSheetView(this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        connect(sheet, &QDialog::finished, this, [this] {
            presenting_ = false;
            model_->dismissDialog();
        });
        sheet->open();
        return;
    }
    case DetailDialog::loginRequired:
        box = question(this, QStringLiteral("loginRequiredAlert"), localized("Anmeldung erforderlich"),
            localized("Um Transkriptionen zu erstellen, melde dich bitte mit deinem Halvora Cloud Account an."));
        // Only asks for the next dialog. The sheet opens later, through dialogChanged, once this
        // box is done.
        answers.insert(box->addButton(localized("Anmelden"), QMessageBox::AcceptRole),
            [this] { model_->present(DetailDialog::loginSheet); });
        box->addButton(localized("Abbrechen"), QMessageBox::RejectRole);
        break;
    case DetailDialog::reTranscribeConfirm: {
        // A kept job of the settings before would answer instead of a new
        // one: the box says so and offers both, as the retry's question does,
        // and asks with the words of its own buttons.
        const std::optional<QString> keptJob = actions_->keptJobQuestion();
        box = question(this, QStringLiteral("reTranscribeConfirm"), localized("Neu transkribieren?"),
            keptJob ? actions_->costDialogMessage(false) + QStringLiteral("\n\n") + *keptJob : actions_->costDialogMessage());
        if (!keptJob) {
            answers.insert(box->addButton(localized("Fortfahren"), QMessageBox::AcceptRole), [this] { actions_->retryTranscription(); });
            box->addButton(localized("Abbrechen"), QMessageBox::RejectRole);
            break;
        }
        addKeptJobAnswers(*box, answers);
        break;
    }
    // The kept job may be gone by the time the box opens; the text is then empty and question()
    // shows the title in its place.
    case DetailDialog::keptJobQuestion:
        box = question(this, QStringLiteral("keptJobQuestion"), localized("Neue Transkription starten?"),
            actions_->keptJobQuestion().value_or(QString()));
        addKeptJobAnswers(*box, answers);
        break;
    case DetailDialog::armWorkshop:
    case DetailDialog::convertWorkshop: {
        // Both requests offer the same two types and differ only in the action: arm starts a run,
        // the other converts. True stands for the open workshop, false for the keynote. The flags
        // are captured by value, since the answer runs long after this function has returned.
        const bool arm = *dialog == DetailDialog::armWorkshop;
        box = question(this, arm ? QStringLiteral("armWorkshopDialog") : QStringLiteral("convertWorkshopDialog"),
            localized("Als welchen Workshop-Typ behandeln?"), QString());
        // A new run beside a job that may still run is paid twice: the box
        // says so, and Return keeps the job.
        const auto newJob = arm ? MeetingActionGate::now(MeetingAction::transcribeAsWorkshop, *transcription_).question : std::nullopt;
        // Tells startAsWorkshop() whether the user has seen the question about the second job.
        const bool asked = newJob.has_value();
        answers.insert(box->addButton(localized("Offener Workshop"), QMessageBox::AcceptRole), [this, arm, asked] {
            arm ? actions_->startAsWorkshop(true, asked) : actions_->convertToWorkshop(true);
        });
        answers.insert(box->addButton(localized("Keynote"), QMessageBox::AcceptRole), [this, arm, asked] {
            arm ? actions_->startAsWorkshop(false, asked) : actions_->convertToWorkshop(false);
        });
        QPushButton* cancel = box->addButton(localized("Abbrechen"), QMessageBox::RejectRole);
        if (newJob) {
            // The title already fills the main text here, so the warning goes beneath it.
            box->setInformativeText(*newJob);
            box->setDefaultButton(cancel);
        }
        break;
    }
    case DetailDialog::revertWorkshop:
        box = question(this, QStringLiteral("revertWorkshopConfirm"), localized("Workshop-Modus aufheben"), QString());
        answers.insert(box->addButton(localized("Workshop-Modus aufheben"), QMessageBox::DestructiveRole),
            [this] { actions_->revertWorkshop(); });
        box->addButton(localized("Abbrechen"), QMessageBox::RejectRole);
        break;
    }
    // The answers are captured by copy: open() returns at once and the local hash is gone before
    // the user clicks. They must therefore all be entered before this line.
    connect(box, &QMessageBox::finished, this, [this, box, answers] {
        presenting_ = false;
        // A button without an entry, such as Abbrechen, or a box closed without a button yields an
        // empty function, and nothing runs.
        const std::function<void()> answer = answers.value(box->clickedButton());
        // Must come before the answer. With Anmelden the answer requests the login sheet;
        // dismissing afterwards would clear that new request, and presenting_ left set would keep
        // the sheet from opening.
        model_->dismissDialog();
        if (answer)
            answer();
    });
    box->open();
}

// Shared by the confirmation to transcribe again and the kept-job question, so both offer the same
// choices. It adds the buttons to the box and enters what each one does.
void TranscriptionDetailView::addKeptJobAnswers(QMessageBox& box, QHash<QAbstractButton*, std::function<void()>>& answers)
{
    const KeptJobQuestion::Answers buttons = KeptJobQuestion::addAnswers(box, *transcription_);
    // resume and await exist only for some jobs. A null key must not get into the hash:
    // clickedButton() is null when a box closes without a button, and the lookup would then start
    // a run nobody chose.
    if (buttons.resume)
        answers.insert(buttons.resume, [this] { actions_->retryTranscription(KeptJobAnswer::continueIt); });
    if (buttons.await)
        answers.insert(buttons.await, [this] { actions_->retryTranscription(KeptJobAnswer::awaitStart); });
    // The new run is offered in every case, so addAnswers() has to return this button.
    answers.insert(buttons.anew, [this] { actions_->retryTranscription(KeptJobAnswer::startNew); });
}

void TranscriptionDetailView::presentOverwriteRequest()
{
    const auto request = model_->toolbarOverwriteRequest();
    // This question is kept apart from presenting_ and the dialog request; the object name given
    // below is what stops a second copy, as the box is a child of this view.
    if (!request || findChild<QMessageBox*>(QStringLiteral("toolbarOverwriteDialog")))
        return;
    QMessageBox* box = question(this, QStringLiteral("toolbarOverwriteDialog"), localized("Datei existiert bereits"),
        MeetingActionGate::overwriteQuestion(request->fileURL));
    QAbstractButton* overwrite = box->addButton(localized("Überschreiben"), QMessageBox::DestructiveRole);
    box->addButton(localized("Abbrechen"), QMessageBox::RejectRole);
    connect(box, &QMessageBox::finished, this, [this, box, overwrite] {
        // Anything but the overwrite button counts as a refusal, including Escape and closing the
        // box, so the request gets an answer either way and no file is replaced by accident.
        if (box->clickedButton() == overwrite)
            actions_->confirmOverwrite();
        else
            actions_->cancelOverwrite();
    });
    box->open();
}

void TranscriptionDetailView::paintEvent(QPaintEvent*)
{
    // A plain QWidget subclass paints no background of its own; the parts that leave gaps show
    // this colour.
    QPainter p(this);
    p.fillRect(rect(), Theme::color(Theme::Role::windowBackground, palette()));
}
