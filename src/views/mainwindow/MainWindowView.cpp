#include "views/mainwindow/MainWindowView.h"

#include "app/AppState.h"
#include "app/WindowIdentifiers.h"
#include "app/pipeline/TempFolderSweep.h"
#include "models/Transcription.h"
#include "platform/WindowRegistry.h"
#include "platform/persistence/EntityEvents.h"
#include "services/audio/MeetingAudio.h"
#include "services/audio/SharedAudioReport.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"
#include "localization/LocalizationService.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/SaveFailureNotice.h"
#include "presentation/importing/AudioImportIntake.h"
#include "views/mainwindow/DropHighlightView.h"
#include "views/mainwindow/ErrorBannerView.h"
#include "views/mainwindow/ImportCheckBanner.h"
#include "views/mainwindow/NoticeBand.h"
#include "views/mainwindow/ReviewWaitingBand.h"
#include "views/mainwindow/RecordingBar.h"
#include "views/mainwindow/SaveFailureBannerView.h"
#include "views/mainwindow/SidebarView.h"
#include "views/mainwindow/ToastView.h"
#include "views/mainwindow/library/TranscriptionListView.h"
#include "views/mainwindow/transcription/DetailScreenHandOffs.h"
#include "views/mainwindow/transcription/KeptJobQuestion.h"
#include "views/review/ImportReviewWrapper.h"
#include "views/shared/PlainMessageBox.h"

#include <QApplication>
#include <QPointer>
#include <QWindow>
#include <QAbstractSpinBox>
#include <QDialog>
#include <QDropEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPainter>
#include <QShowEvent>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
// The column dividers: one line in the palette's mid tone, drawn rather than
// styled. A style sheet on the splitter kept every open screen below it in
// the palette it was polished with, so switching the appearance passed them by.
class ColumnHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Mid));
    }
};

class ColumnSplitter : public QSplitter {
public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle* createHandle() override { return new ColumnHandle(orientation(), this); }
};

QWidget* column(QWidget* parent, const QString& name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return w;
}
}

MainWindowView::MainWindowView(AppState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , model_(new MainWindowViewModel(state, this))
    , intake_(new AudioImportIntake(state, *model_, this))
    , context_ {state, *model_, *intake_}
{
    setObjectName(QStringLiteral("mainWindowView"));
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    if (QWidget* banner = MainWindowScreens::recoveryBanner(context_, this))
        layout_->addWidget(banner);
    // Notices that last, each in a band above the columns.
    auto* damage = new NoticeBand(QStringLiteral("storeDamageNotice"), [] {
        return DatabaseService::isStarted() ? DatabaseService::shared().writeStopNotice() : std::nullopt;
    }, this);
    if (DatabaseService::isStarted())
        connect(&DatabaseService::shared(), &DatabaseService::storeDamaged, damage, &NoticeBand::refresh);
    layout_->addWidget(damage);
    auto* ownFiles = new NoticeBand(QStringLiteral("ownFileNotice"), [&state] { return state.ownFileNotice(); }, this);
    // The session is read after the window is made; a sign-in replaces its file.
    connect(&CloudAuthService::shared(), &CloudAuthService::isRestoringSessionChanged, ownFiles, &NoticeBand::refresh);
    connect(&CloudAuthService::shared(), &CloudAuthService::isLoggedInChanged, ownFiles, &NoticeBand::refresh);
    layout_->addWidget(ownFiles);
    // Meetings the start found on one audio file, until a change of the
    // library leaves each its own: the files are looked at again, beside the
    // window, after each save while the band shows.
    auto* sharedAudio = new NoticeBand(QStringLiteral("sharedAudioNotice"), &MeetingAudio::sharedFilesNotice, this);
    connect(&SharedAudioReport::shared(), &SharedAudioReport::changed, sharedAudio, &NoticeBand::refresh);
    if (DatabaseService::isStarted()) {
        // A new meeting may take a file a meeting has (one written over in
        // place with another recording is a new meeting on the same path).
        // Asked once such a meeting is saved with its audio (it is made
        // first, and given its file after).
        auto added = std::make_shared<QList<QPointer<Transcription>>>();
        ModelContext& context = DatabaseService::shared().modelContext();
        connect(&context.events<Transcription>(), &EntityEvents::inserted, sharedAudio,
            [added](PersistentModel* o) { added->append(QPointer<Transcription>(static_cast<Transcription*>(o))); });
        connect(&context, &ModelContext::didSave, sharedAudio, [added] {
            bool look = SharedAudioReport::shared().found();
            added->removeIf([&look](const QPointer<Transcription>& t) {
                if (t && !t->audioURL())
                    return false;
                look = look || t;
                return true;
            });
            if (look)
                TempFolderSweep::lookForSharedFilesAgain();
        });
    }
    layout_->addWidget(sharedAudio);
    reviewBand_ = new ReviewWaitingBand(this);
    connect(reviewBand_, &ReviewWaitingBand::openRequested, this, [this] { syncReviewSheet(true); });
    connect(reviewBand_, &ReviewWaitingBand::discardRequested, this, [this] {
        // Let go by the user's own choice.
        reviewBand_->hide();
        state_.setReviewSheetContext(nullptr);
    });
    layout_->addWidget(reviewBand_);
    // Changes the library could not take: a row of its own above the columns.
    layout_->addWidget(new SaveFailureBannerView(
        new SaveFailureNotice(DatabaseService::isStarted() ? &DatabaseService::shared().modelContext() : nullptr), this));

    // The columns, with the toast and the error banner floating over them.
    auto* columns = new QWidget(this);
    columns->setObjectName(QStringLiteral("columns"));
    auto* columnsLayout = new QVBoxLayout(columns);
    columnsLayout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new ColumnSplitter(Qt::Horizontal, columns);
    splitter_->setObjectName(QStringLiteral("mainSplitter"));
    splitter_->setHandleWidth(1);
    columnsLayout->addWidget(splitter_);

    auto* sidebar = new SidebarView(*model_, splitter_);
    // The sidebar gives way to the other columns only down to the width its
    // titles need; at the default window size they must not be shortened.
    sidebar->setMinimumWidth(std::clamp(sidebar->fittingWidth(), sidebarMinWidth, sidebarMaxWidth));
    sidebar->setMaximumWidth(sidebarMaxWidth);
    contentColumn_ = column(splitter_, QStringLiteral("contentColumn"));
    contentColumn_->setMinimumWidth(contentMinWidth);
    detailColumn_ = column(splitter_, QStringLiteral("detailColumn"));
    detailColumn_->setMinimumWidth(detailMinWidth);
    detailColumn_->hide();
    splitter_->addWidget(sidebar);
    splitter_->addWidget(contentColumn_);
    splitter_->addWidget(detailColumn_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setStretchFactor(2, 1);
    // The user may fold the sidebar away; the other columns keep their minimum.
    splitter_->setCollapsible(0, true);
    splitter_->setCollapsible(1, false);
    splitter_->setCollapsible(2, false);
    splitter_->setSizes({sidebarIdealWidth, 800, 0});
    layout_->addWidget(columns, 1);

    // Audio dropped anywhere on the columns goes to the import form; the
    // recovery banner and the recording bar above them take no drops.
    columns_ = columns;
    columns->setAcceptDrops(true);
    columns->installEventFilter(this);
    dropHighlight_ = new DropHighlightView(columns);

    toast_ = new ToastView(columns);
    errorBanner_ = new ErrorBannerView([this] { model_->retryErrorNotice(); }, [this] { model_->closeErrorNotice(); }, columns);
    fileCheck_ = new ImportCheckBanner([this] { intake_->cancelCheck(); }, columns);

    connect(model_, &MainWindowViewModel::selectedSectionChanged, this, &MainWindowView::showSection);
    connect(model_, &MainWindowViewModel::selectedTranscriptionChanged, this, &MainWindowView::showDetail);
    connect(model_, &MainWindowViewModel::showDetailColumnChanged, this, &MainWindowView::showDetail);
    connect(model_, &MainWindowViewModel::recorderRequested, this, &MainWindowView::bringRecorderForward);
    connect(model_, &MainWindowViewModel::keptJobQuestionRequested, this, &MainWindowView::askAboutKeptJob);
    connect(model_, &MainWindowViewModel::importFilePickerRequested, this,
        [this] { MainWindowScreens::runImportFilePicker(context_, this); });
    connect(model_, &MainWindowViewModel::voiceMemoPickerRequested, this, [this] { state_.focusOrOpenVoiceMemosWindow(); });
    connect(&state_, &AppState::isRecordingChanged, this, &MainWindowView::showRecordingBar);
    connect(&state_, &AppState::flashToastMessageChanged, this, &MainWindowView::showToast);
    connect(&state_, &AppState::errorNoticeChanged, this, &MainWindowView::showErrorNotice);
    connect(&state_, &AppState::showReviewSheetChanged, this, &MainWindowView::syncSaveSheet);
    connect(&state_, &AppState::reviewSheetContextChanged, this, [this] { syncReviewSheet(); });
    // A review waiting for the user opens once the window the user worked in
    // has closed or the user is back in this one.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
        if (!reviewSheet_ && state_.reviewSheetContext())
            syncReviewSheet();
    });
    connect(intake_, &AudioImportIntake::importSheetChanged, this, &MainWindowView::syncImportSheet);
    connect(intake_, &AudioImportIntake::checkingChanged, this, [this] {
        // A banner on its way out keeps the words it had.
        if (intake_->isChecking()) {
            fileCheck_->setState(intake_->isConverting(), intake_->checkingName(), intake_->checkProgress());
            fileCheck_->present();
        } else
            fileCheck_->dismiss();
    });

    // The detail screen hands an excerpt to the import form in the smaller frame.
    QPointer<AppState> app(&state_);
    DetailScreenHandOffs::setImportForm([app](QWidget* parent, const DetailScreenHandOffs::ImportRequest& request) {
        if (!app)
            return;
        ImportReviewWrapper::present(*app, request.fileURL, parent,
            request.defaultTitle.isEmpty() ? std::nullopt : std::optional<QString>(request.defaultTitle),
            request.defaultLanguage.isEmpty() ? std::nullopt : std::optional<QString>(request.defaultLanguage));
    });

    showSection();
    showDetail();
    showRecordingBar();
    showToast();
    showErrorNotice();
}

MainWindowView::~MainWindowView() = default;

void MainWindowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    model_->windowShown();
    syncReviewSheet();
    syncSaveSheet();
    syncImportSheet();
}

bool MainWindowView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != columns_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
        // Anything dragged over the columns is welcome and highlighted; what
        // is not audio is ignored only when it is dropped.
        static_cast<QDragEnterEvent*>(event)->acceptProposedAction();
        dropHighlight_->raise();
        dropHighlight_->show();
        return true;
    case QEvent::DragMove:
        static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
        return true;
    case QEvent::DragLeave:
        dropHighlight_->hide();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        dropHighlight_->hide();
        if (drop->mimeData())
            intake_->handleDrop(*drop->mimeData());
        drop->acceptProposedAction();
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void MainWindowView::showSection()
{
    const std::optional<SidebarSection> section = model_->selectedSection();
    const bool library = section == SidebarSection::library;
    if (content_ && content_ == library_) {
        if (library) {
            // Asked again while it shows: nothing new to show.
            showDetail();
            return;
        }
        library_->hide();
        library_->startAfresh();
    } else if (content_) {
        // Later: the change may come from a click inside the old screen.
        content_->hide();
        content_->deleteLater();
    }
    if (library && !library_) {
        library_ = static_cast<TranscriptionListView*>(MainWindowScreens::section(*section, context_, contentColumn_));
        library_->setProperty("sidebarSection", SidebarSections::rawValue(*section));
        contentColumn_->layout()->addWidget(library_);
    }
    if (library) {
        content_ = library_;
    } else {
        content_ = section ? MainWindowScreens::section(*section, context_, contentColumn_)
                           : MainWindowScreens::noSelection(contentColumn_);
        content_->setProperty("sidebarSection", section ? SidebarSections::rawValue(*section) : QString());
        contentColumn_->layout()->addWidget(content_);
    }
    content_->show();
    showDetail();
}

void MainWindowView::showDetail()
{
    const std::shared_ptr<Transcription>& selected = model_->selectedTranscription();
    // A fresh detail screen for every other transcription; the same one is
    // kept while the user visits other sections.
    const QUuid id = selected ? selected->id() : QUuid();
    if (id != detailId_ || (selected && !detail_)) {
        if (detail_) {
            detail_->hide();
            detail_->deleteLater();
            detail_ = nullptr;
        }
        detailId_ = id;
        if (selected) {
            detail_ = MainWindowScreens::detail(selected, context_, detailColumn_);
            detailColumn_->layout()->addWidget(detail_);
            detail_->show();
        }
    }
    const bool show = model_->showDetailColumn();
    if (show == detailColumn_->isVisibleTo(splitter_))
        return;
    contentColumn_->setMaximumWidth(show ? contentMaxWidthWithDetail : QWIDGETSIZE_MAX);
    detailColumn_->setVisible(show);
    const QList<int> sizes = splitter_->sizes();
    const int total = sizes.value(0) + sizes.value(1) + sizes.value(2);
    if (show)
        splitter_->setSizes({sizes.value(0), contentIdealWidthWithDetail, std::max(detailMinWidth, total - sizes.value(0) - contentIdealWidthWithDetail)});
    else
        splitter_->setSizes({sizes.value(0), total - sizes.value(0), 0});
}

void MainWindowView::showRecordingBar()
{
    if (state_.isRecording() == (recordingBar_ != nullptr))
        return;
    if (recordingBar_) {
        recordingBar_->hide();
        recordingBar_->deleteLater();
        recordingBar_ = nullptr;
        return;
    }
    // Made anew for every recording, between the recovery banner and the columns.
    recordingBar_ = new RecordingBar(state_, this);
    layout_->insertWidget(layout_->count() - 1, recordingBar_);
    recordingBar_->show();
}

void MainWindowView::showToast()
{
    toast_->setMessage(state_.flashToastMessage());
}

void MainWindowView::showErrorNotice()
{
    const std::optional<ErrorNotice>& notice = state_.errorNotice();
    // The damaged store has its band at the top, which stays; floated as
    // well, it would cover the bottom of every column.
    if (notice && !notice->storeDamage)
        errorBanner_->showNotice(notice->text, bool(notice->retry));
    else
        errorBanner_->dismiss();
}

void MainWindowView::askAboutKeptJob(const std::shared_ptr<Transcription>& meeting)
{
    const std::optional<QString> question = MeetingActionGate::now(MeetingAction::transcribe, *meeting).question;
    if (!question)
        return state_.retryTranscription(meeting);
    auto* box = new PlainMessageBox(QMessageBox::NoIcon, localized("Neue Transkription starten?"), *question, QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("keptJobQuestion"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    const KeptJobQuestion::Answers buttons = KeptJobQuestion::addAnswers(*box, *meeting);
    QPointer<AppState> state(&state_);
    connect(box, &QMessageBox::finished, this, [box, buttons, state, meeting] {
        if (!state)
            return;
        if (buttons.resume && box->clickedButton() == buttons.resume)
            state->transcribeAnswered(meeting, KeptJobAnswer::continueIt);
        else if (buttons.await && box->clickedButton() == buttons.await)
            state->transcribeAnswered(meeting, KeptJobAnswer::awaitStart);
        else if (box->clickedButton() == buttons.anew)
            state->transcribeAnswered(meeting, KeptJobAnswer::startNew);
    });
    box->open();
}

void MainWindowView::prepareSheet(QDialog* sheet, QSize minimum, QSize ideal, QSize maximum)
{
    // A window-modal sheet in the window's frame for sheets: the content's
    // own size where it names one, kept within the frame.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setMinimumSize(minimum);
    sheet->setMaximumSize(maximum);
    const QSize own = sheet->size();
    sheet->resize((sheet->testAttribute(Qt::WA_Resized) ? own : ideal).expandedTo(minimum).boundedTo(maximum));
}

void MainWindowView::syncSaveSheet()
{
    if (!state_.showReviewSheet()) {
        // Closed from outside (saved, discarded): the closing below still
        // counts as a dismissal.
        if (saveSheet_)
            saveSheet_->done(QDialog::Rejected);
        return;
    }
    if (saveSheet_ || !isVisible())
        return;
    QDialog* sheet = MainWindowScreens::saveSheet(context_, this);
    sheet->setObjectName(QStringLiteral("saveSheet"));
    prepareSheet(sheet, QSize(700, 560), QSize(920, 620), QSize(1200, 900));
    saveSheet_ = sheet;
    // However the sheet closes, the request ends the same way; keeping the
    // recorded file is cancelSave()'s promise.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (saveSheet_.data() == sheet)
            saveSheet_ = nullptr;
        state_.cancelSave();
    });
    sheet->open();
}

void MainWindowView::syncReviewSheet(bool asked)
{
    const std::shared_ptr<const ReviewSheetContext> context = state_.reviewSheetContext();
    if (reviewSheet_ && (!context || context->id != reviewSheetId_)) {
        // Replaced or withdrawn: this sheet goes without touching the request.
        QDialog* old = reviewSheet_;
        reviewSheet_ = nullptr;
        old->done(QDialog::Rejected);
    }
    if (!context) {
        parkedReviewId_ = QUuid();
        reviewBand_->hide();
        return;
    }
    if (reviewSheet_ || !isVisible())
        return;
    // A sheet that comes by itself never takes the keyboard from where the
    // user types, nor from another window; suggestions left undecided never
    // come back by themselves. The band says they wait.
    if (!asked && (context->id == parkedReviewId_ || userIsElsewhere() || userIsTyping())) {
        reviewBand_->present(context->meetingTitle);
        return;
    }
    reviewBand_->hide();
    parkedReviewId_ = QUuid();
    QDialog* sheet = MainWindowScreens::reviewSheet(context, context_, this);
    sheet->setObjectName(QStringLiteral("reviewSheet"));
    prepareSheet(sheet, QSize(700, 600), QSize(760, 680), QSize(1200, 1200));
    reviewSheet_ = sheet;
    reviewSheetId_ = context->id;
    connect(sheet, &QDialog::finished, this, [this, sheet, id = context->id] {
        if (reviewSheet_.data() != sheet)
            return;
        reviewSheet_ = nullptr;
        // What the sheet left undecided stays (paid for, and a close is no
        // answer to it), in the band; the review cleared what it finished.
        const auto current = state_.reviewSheetContext();
        if (current && current->id == id) {
            parkedReviewId_ = id;
            reviewBand_->present(current->meetingTitle);
        }
    });
    sheet->open();
}

bool MainWindowView::userIsTyping() const
{
    // A field of this window, or of one of its sheets and boxes (the save
    // form of the next recording), which are windows of their own.
    const QWidget* focus = QApplication::focusWidget();
    const QWidget* up = focus;
    while (up && up != this)
        up = up->parentWidget();
    if (!up)
        return false;
    if (const auto* field = qobject_cast<const QLineEdit*>(focus))
        return !field->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus))
        return !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(focus))
        return !rich->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(focus) != nullptr;
}

bool MainWindowView::userIsElsewhere() const
{
    // A sheet raises its window and takes the focus: over the speaker window
    // the user just opened, it would hide it behind this one.
    // This window's own sheets and boxes count as this window.
    const QWidget* active = QApplication::activeWindow();
    for (const QWidget* w = active; w; w = w->parentWidget())
        if (w == window())
            return false;
    return active != nullptr;
}

void MainWindowView::syncImportSheet()
{
    const bool presented = intake_->isImportSheetPresented();
    const QString file = intake_->importFileURL().value_or(QString());
    if (importSheet_ && (!presented || file != importSheetFile_)) {
        // A newer file takes the form's place; the replaced form's closing
        // is not the import ending, so it lets nothing go.
        QDialog* old = importSheet_;
        importSheet_ = nullptr;
        old->done(QDialog::Rejected);
    }
    if (!presented || importSheet_ || !isVisible())
        return;
    QDialog* sheet = MainWindowScreens::importSheet(file, context_, this, intake_->importSourceURL().value_or(QString()),
        intake_->importSourceBytes());
    sheet->setObjectName(QStringLiteral("importSheet"));
    prepareSheet(sheet, QSize(700, 560), QSize(920, 620), QSize(1200, 900));
    importSheet_ = sheet;
    importSheetFile_ = file;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (importSheet_.data() != sheet)
            return;
        importSheet_ = nullptr;
        intake_->setShowImportSheet(false);
    });
    sheet->open();
}

void MainWindowView::bringRecorderForward()
{
    WindowRegistry& windows = WindowRegistry::shared();
    if (const std::optional<WindowInfo> recorder = AppState::existingRecorderWindow()) {
        // The application first: activating it raises the window that is
        // active now (this one), which would cover the recorder again.
        windows.activateApplication();
        windows.bringToFront(recorder->handle);
        return;
    }
    windows.open(WindowIdentifiers::recorderWindow);
}
