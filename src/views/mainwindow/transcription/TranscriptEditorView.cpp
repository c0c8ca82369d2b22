/*
 * Shows one recording's transcript on one of three stacked pages, an utterance list, plain text or
 * an empty state with actions, below banners, a player bar and a find bar. The view model decides
 * which page is current, and its signals run the sync methods, which copy its state into the
 * widgets. The empty state's actions live in a separate object that asks this view by signal to
 * open a dialog and gets the answer back by a call. The constructor creates the models and actions
 * first, then widgets, then connections, and ends by running the syncs once, because signals
 * report only later changes.
 */
#include "views/mainwindow/transcription/TranscriptEditorView.h"

#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "platform/PartialFiles.h"
#include "models/Transcription.h"
#include "platform/Clock.h"
#include "platform/WindowRegistry.h"
#include "presentation/TranscriptEditorViewModel.h"
#include "presentation/TranscriptEmptyStateActions.h"
#include "presentation/TranscriptRowModel.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"
#include "views/LoginSheetView.h"
#include "views/mainwindow/transcription/ActionRowLayout.h"
#include "views/mainwindow/transcription/DetailScreenHandOffs.h"
#include "views/mainwindow/transcription/KeptJobQuestion.h"
#include "views/mainwindow/transcription/PlayerBarView.h"
#include "views/mainwindow/transcription/TranscriptFindBar.h"
#include "views/mainwindow/transcription/TranscriptNoticeBanner.h"
#include "views/mainwindow/transcription/UtteranceListView.h"
#include "views/mainwindow/transcription/UtteranceRowDelegate.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselEmptyState.h"
#include "views/shared/Color.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/FindResponder.h"
#include "views/shared/KitLabel.h"
#include "views/shared/PlainMessageBox.h"
#include "views/shared/SymbolView.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QFrame>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain frame line is drawn in the foreground role's colour, so the divider takes its shade
    // from the palette.
    line->setForegroundRole(QPalette::Mid);
    return line;
}
constexpr int kSeekScrollMs = 300;
constexpr int kSearchScrollMs = 250;
// The seek request is cleared shortly after, so the same row can be asked for again.
constexpr qint64 kSeekResetMs = 100;
}

TranscriptEditorView::TranscriptEditorView(std::shared_ptr<Transcription> transcription, AppState& appState,
    bool hidePublikum, bool titleIsEditing, QWidget* parent)
    : QWidget(parent)
    , transcription_(std::move(transcription))
    , appState_(appState)
{
    setObjectName(QStringLiteral("TranscriptEditorView"));
    // The demo mode is handed over as a function, so the model can ask for the present value
    // instead of keeping the one from construction.
    model_ = new TranscriptEditorViewModel(transcription_, [this] { return appState_.isDemoMode(); }, this);
    model_->setHidePublikum(hidePublikum);
    model_->setTitleIsEditing(titleIsEditing);
    // Called after both flags are set, and paired with disappear() in the destructor.
    model_->appear();
    // A meeting open while the demo mode is switched shows the speakers as
    // the rest of the screen does, at once: a presenter switches right before the talk.
    connect(&appState_, &AppState::isDemoModeChanged, model_, &TranscriptEditorViewModel::rebuildSpeakerNameCache);
    rows_ = new TranscriptRowModel(*model_, this);
    emptyActions_ = new TranscriptEmptyStateActions(transcription_, appState_, this);
    connect(emptyActions_, &TranscriptEmptyStateActions::loginSheetRequested, this, &TranscriptEditorView::openLoginSheet);
    connect(emptyActions_, &TranscriptEmptyStateActions::workshopDialogRequested, this, &TranscriptEditorView::askWorkshopType);
    connect(emptyActions_, &TranscriptEmptyStateActions::keptJobQuestionRequested, this, &TranscriptEditorView::askAboutKeptJob);

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    // Ctrl+F opens and closes the find bar while this tab is shown; with
    // nothing to search it stays the library search.
    new FindResponder(*this, [this] {
        if (model_->content() != TranscriptEditorViewModel::Content::utterances)
            return false;
        model_->toggleFindBar();
        return true;
    });

    // Checked once, while the view is built: this banner is not added or removed later in the
    // view's life.
    if (transcription_->speakerAttributionUnreliable()) {
        auto* banner = new TranscriptNoticeBanner(QStringLiteral("person.2.slash"), Color::briselWarning(),
            localized("Sprecher nicht zuverlässig getrennt — Aussagen sind keiner Person zugeordnet"), this);
        banner->setObjectName(QStringLiteral("unreliableAttributionBanner"));
        QAbstractButton* open = banner->addTextButton(localized("Zuordnung öffnen"));
        open->setObjectName(QStringLiteral("openAssignmentButton"));
        connect(open, &QAbstractButton::clicked, this, [this] {
            // The recording is put into AppState before the window opens, since open() is given
            // nothing but the window's name.
            appState_.setSpeakerAssignmentTranscription(transcription_);
            WindowRegistry::shared().open(QStringLiteral("speaker-assignment"));
        });
        column_->addWidget(banner);
        column_->addWidget(divider(this));
    }

    // Unlike the banner above, this one is always built. Its text can come and go while the view
    // is open, so syncTrimBanner shows and hides it together with its divider.
    trimBanner_ = new TranscriptNoticeBanner(QStringLiteral("checkmark.circle.fill"), Color::briselSuccess(), QString(), this);
    trimBanner_->setObjectName(QStringLiteral("trimConfirmationBanner"));
    connect(trimBanner_->addCloseButton(), &QAbstractButton::clicked, model_, &TranscriptEditorViewModel::dismissTrimConfirmation);
    trimDivider_ = divider(this);
    column_->addWidget(trimBanner_);
    column_->addWidget(trimDivider_);

    // Without an audio file no bar is built, so the later uses of playerBar_ test it first.
    if (transcription_->audioURL()) {
        playerBar_ = new PlayerBarView(model_->audioPlayer(), this);
        column_->addWidget(playerBar_);
        column_->addWidget(divider(this));
    }

    findBar_ = new TranscriptFindBar(model_->searchController(), this);
    // Closing goes through the model instead of hiding the bar here, so the model's flag and the
    // visible bar stay in step. The change signal then brings syncFindBar to do the hiding.
    connect(findBar_, &TranscriptFindBar::closeRequested, this, [this] { model_->setShowFindBar(false); });
    column_->addWidget(findBar_);

    // The pages have to exist before the syncs at the end run: syncContent writes to them without
    // a null check.
    buildContent();
    column_->addWidget(content_, 1);

    connect(model_, &TranscriptEditorViewModel::contentChanged, this, &TranscriptEditorView::syncContent);
    // What the buttons offer depends on several sources: the running transcription, the record
    // itself and the actions object. Each of them triggers the same full recomputation, so no
    // handler needs to know what exactly changed.
    connect(&appState_, &AppState::isTranscribingChanged, this, &TranscriptEditorView::syncEmptyStateActions);
    connect(transcription_.get(), &PersistentModel::changed, this, &TranscriptEditorView::syncEmptyStateActions);
    connect(emptyActions_, &TranscriptEmptyStateActions::changed, this, &TranscriptEditorView::syncEmptyStateActions);
    // Damage found anywhere in the store stops the paid steps here too.
    if (DatabaseService::isStarted())
        connect(&DatabaseService::shared(), &DatabaseService::storeDamaged, this, &TranscriptEditorView::syncEmptyStateActions);
    connect(model_, &TranscriptEditorViewModel::showFindBarChanged, this, &TranscriptEditorView::syncFindBar);
    connect(model_, &TranscriptEditorViewModel::trimConfirmationChanged, this, &TranscriptEditorView::syncTrimBanner);
    connect(model_, &TranscriptEditorViewModel::suppressSpaceShortcutChanged, this, [this] {
        if (playerBar_)
            playerBar_->setSuppressSpaceShortcut(model_->suppressSpaceShortcut());
    });
    // The signal above reports changes only, so the state at construction is applied by hand.
    if (playerBar_)
        playerBar_->setSuppressSpaceShortcut(model_->suppressSpaceShortcut());

    AudioPlayerViewModel& player = model_->audioPlayer();
    // Following playback: once per new utterance, only while playing.
    connect(&player, &AudioPlayerViewModel::currentUtteranceIndexChanged, this, [this] {
        // The player counts utterances while the list is addressed by row, so rowOf translates.
        // The 0 is the scroll time: following playback jumps, whereas seeks and search hits get
        // 300 and 250 ms.
        const auto i = model_->audioPlayer().currentUtteranceIndex();
        if (i && model_->audioPlayer().isPlaying())
            list_->scrollToRow(rows_->rowOf(*i), 0);
    });
    connect(&player, &AudioPlayerViewModel::shouldScrollToUtteranceChanged, this, &TranscriptEditorView::scrollForSeek);
    connect(&model_->searchController(), &TranscriptSearchController::scrollRequested, this,
        [this](int index) { list_->scrollToRow(rows_->rowOf(index), kSearchScrollMs); });

    syncContent();
    syncFindBar();
    syncTrimBanner();
    syncEmptyStateActions();
}

// Child objects, the model among them, are deleted by the base class after this body has run, so
// model_ is still valid here.
TranscriptEditorView::~TranscriptEditorView() { model_->disappear(); }

// Answers the decision to quit. With no delegate or no open field the optional is empty and
// nothing is written; otherwise the edit goes to the same model method that the delegate's commit
// signal reaches, but directly.
void TranscriptEditorView::keepOpenEdit()
{
    // Stored at once: the field's own commit on leaving it is queued, and
    // would come after the quit's last save.
    if (const auto edit = delegate_ ? delegate_->pendingEdit() : std::nullopt)
        model_->commitUtteranceEdit(edit->first, edit->second);
}

// Builds all pages up front, so that syncContent only has to switch between them. Needs model_,
// rows_ and emptyActions_ to exist, because the pages are wired to them here.
void TranscriptEditorView::buildContent()
{
    content_ = new QStackedWidget(this);
    content_->setObjectName(QStringLiteral("transcriptContent"));

    list_ = new UtteranceListView(content_);
    delegate_ = new UtteranceRowDelegate(list_);
    list_->setRowDelegate(delegate_);
    list_->setModel(rows_);
    // With this policy a request for a context menu arrives as a signal, which showRowMenu
    // answers.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, &TranscriptEditorView::showRowMenu);
    connect(delegate_, &UtteranceRowDelegate::playRequested, model_, &TranscriptEditorViewModel::playFrom);
    connect(delegate_, &UtteranceRowDelegate::editRequested, list_, [this](const QModelIndex& index) { list_->edit(index); });
    // Return or Space on a row plays from it, as a click on its time does.
    // (A row being edited has its field, which holds the keyboard.)
    RowKeys::install(list_, [this](const QModelIndex& index) { model_->playFrom(index.data(TranscriptRowModel::IndexRole).toInt()); });
    connect(delegate_, &UtteranceRowDelegate::editingChanged, model_, &TranscriptEditorViewModel::setInlineEditing);
    // Stored after the edit field has closed: the rows reload from the record.
    connect(delegate_, &UtteranceRowDelegate::commitRequested, model_, &TranscriptEditorViewModel::commitUtteranceEdit,
        Qt::QueuedConnection);
    connect(&appState_, &AppState::quitDecided, this, &TranscriptEditorView::keepOpenEdit);

    auto* text = new QPlainTextEdit(content_);
    text->setObjectName(QStringLiteral("transcriptText"));
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    text->setFont(Theme::font(14));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->document()->setDocumentMargin(24);
    textView_ = text;

    emptyState_ = buildEmptyState();

    content_->addWidget(list_);
    content_->addWidget(textView_);
    content_->addWidget(emptyState_);
}

void TranscriptEditorView::syncContent()
{
    using Content = TranscriptEditorViewModel::Content;
    switch (model_->content()) {
    case Content::utterances:
        content_->setCurrentWidget(list_);
        break;
    case Content::transcriptText:
    case Content::rawTranscriptText:
        // The cast holds because buildContent stores a QPlainTextEdit in textView_; another widget
        // type there would break this line. Setting the text also resets the page's cursor and
        // selection.
        static_cast<QPlainTextEdit*>(textView_)->setPlainText(model_->plainText());
        content_->setCurrentWidget(textView_);
        break;
    // Both states share one page. Everything that differs, the texts, the symbol and the object
    // name, is written on each pass, so a switch from one to the other leaves nothing of the
    // former behind.
    case Content::unreadable:
    case Content::empty:
        emptyNotice_->titleLabel()->setText(model_->emptyTitle());
        emptyNotice_->messageLabel()->setText(model_->emptyMessage());
        emptyNotice_->symbol()->setName(model_->content() == Content::unreadable ? QStringLiteral("exclamationmark.triangle")
                                                                                  : QStringLiteral("doc.text"));
        emptyNotice_->setObjectName(model_->content() == Content::unreadable ? QStringLiteral("transcriptUnreadable")
                                                                               : QStringLiteral("transcriptAbsent"));
        content_->setCurrentWidget(emptyState_);
        break;
    }
    syncEmptyStateActions();
}

void TranscriptEditorView::syncFindBar()
{
    // The model's flag is not enough on its own: with the flag set but no cached utterances, the
    // bar stays hidden and takes no focus.
    const bool show = model_->showFindBar() && !model_->cachedUtterances().isEmpty();
    findBar_->setVisible(show);
    if (show)
        findBar_->focusField();
}

void TranscriptEditorView::syncTrimBanner()
{
    const auto text = model_->trimConfirmation();
    // When the confirmation is withdrawn, the old text stays in the hidden banner and is replaced
    // the next time there is one.
    if (text)
        trimBanner_->setText(*text);
    trimBanner_->setVisible(bool(text));
    trimDivider_->setVisible(bool(text));
}

void TranscriptEditorView::scrollForSeek()
{
    const auto target = model_->audioPlayer().shouldScrollToUtterance();
    // Clearing the request below changes the same property, so a call that finds it empty has to
    // end here without scrolling.
    if (!target)
        return;
    const int row = rows_->rowOf(*target);
    // The row is worked out now, but the scroll waits for the next pass of the event loop, after
    // events already queued. With list_ as context, the call is dropped if the list is destroyed
    // first.
    QTimer::singleShot(0, list_, [this, row] { list_->scrollToRow(row, kSeekScrollMs); });
    // The request is cleared after 100 ms, while a 300 ms scroll may still be under way. That
    // scroll was given its row already and no longer needs the request.
    Clock::shared().singleShot(kSeekResetMs, this, [this] { model_->audioPlayer().setShouldScrollToUtterance(std::nullopt); });
}

void TranscriptEditorView::showRowMenu(const QPoint& pos)
{
    // Nothing opens for a click beside the rows, nor for a transcription without customers.
    if (!list_->indexAt(pos).isValid() || transcription_->customers().isEmpty())
        return;
    QMenu menu(this);
    QAction* add = menu.addAction(localized("Als Correction-Pair hinzufügen…"));
    add->setIcon(SymbolIcon::icon(QStringLiteral("text.badge.plus")));
    connect(add, &QAction::triggered, this, &TranscriptEditorView::addCorrectionPairRequested);
    // A scroll area reports the position in its viewport's coordinates, so the viewport does the
    // mapping, not the list. exec() returns only once the menu is closed, which lets the menu live
    // on the stack.
    menu.exec(list_->viewport()->mapToGlobal(pos));
}

QWidget* TranscriptEditorView::buildEmptyState()
{
    // In a short window the actions, broken into rows, may need more height
    // than the tab has: they scroll instead of running past the bottom.
    auto* scroll = new QScrollArea(content_);
    scroll->setFrameShape(QFrame::NoFrame);
    // The box takes the viewport's width, so a narrow tab makes the action row break into more
    // rows; a horizontal scroll bar is therefore not needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* box = new QWidget(scroll);
    box->setObjectName(QStringLiteral("transcriptEmptyState"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);
    emptyNotice_ = new BriselEmptyState(QStringLiteral("doc.text"), model_->emptyTitle(), model_->emptyMessage(), box);
    column->addWidget(emptyNotice_, 1);

    actionRow_ = new QWidget(box);
    actionRow_->setObjectName(QStringLiteral("emptyStateActions"));
    auto* row = new ActionRowLayout(8, Qt::AlignHCenter, actionRow_);
    row->setContentsMargins(24, 0, 24, 0);
    auto* now = new BriselButton(localized("Jetzt transkribieren"), QStringLiteral("waveform"), BriselButton::ButtonStyle::primary,
        false, [this] { emptyActions_->transcribeNow(); }, actionRow_);
    now->setObjectName(QStringLiteral("transcribeNowButton"));
    // Marks the button with the action it starts, under the property name that MeetingActionGate
    // defines. A new button for a gated action needs its own mark; the excerpt button carries
    // none.
    now->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::transcribe));
    auto* workshop = new BriselButton(localized("Als Workshop transkribieren"), QStringLiteral("person.wave.2"),
        BriselButton::ButtonStyle::secondary, false, [this] { emptyActions_->transcribeAsWorkshop(); }, actionRow_);
    workshop->setObjectName(QStringLiteral("transcribeAsWorkshopButton"));
    workshop->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::transcribeAsWorkshop));
    // The trimmer may answer after this view and its actions object are gone. The inner callback
    // captures this guarded pointer alone and not the view, so it can notice that.
    QPointer<TranscriptEmptyStateActions> actions(emptyActions_);
    auto* trim = new BriselButton(localized("Vorher kürzen"), QStringLiteral("scissors"), BriselButton::ButtonStyle::secondary,
        false,
        [this, actions] {
            DetailScreenHandOffs::trimMeeting(window(), transcription_, [actions](const QString& staged, double seconds) {
                // The staged file needs a taker: the actions object while it exists, otherwise it
                // is discarded so that it does not stay behind.
                if (actions)
                    actions->trimmedInPlace(staged, seconds);
                else
                    PartialFiles::shared().discard(staged);
            });
        },
        actionRow_);
    trim->setObjectName(QStringLiteral("trimFirstButton"));
    trim->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::trim));
    auto* excerpt = new BriselButton(localized("Ausschnitt in neue Session"), QStringLiteral("scissors.badge.ellipsis"),
        BriselButton::ButtonStyle::secondary, false, [this] { cutExcerpt(); }, actionRow_);
    excerpt->setObjectName(QStringLiteral("excerptButton"));
    excerpt->setToolTip(localized("Schneide einen Teil als neue Session heraus — das Original bleibt erhalten"));
    // The order is a contract with syncEmptyStateActions, which addresses the buttons by number: 0
    // transcribe, 1 workshop, 2 trim, 3 excerpt. A button inserted in the middle would hand
    // visibility and refusals to the wrong neighbour.
    actionButtons_ = {now, workshop, trim, excerpt};
    for (QWidget* b : actionButtons_)
        row->addWidget(b);
    column->addWidget(actionRow_);
    paidStepNote_ = KitLabel::withFont(QString(), 12, QFont::Normal, true);
    paidStepNote_->setParent(box);
    paidStepNote_->setObjectName(QStringLiteral("paidStepRefusal"));
    paidStepNote_->setWordWrap(true);
    paidStepNote_->setAlignment(Qt::AlignHCenter);
    paidStepNote_->setContentsMargins(24, 8, 24, 0);
    column->addWidget(paidStepNote_);
    // Matches the stretch of 1 that the notice has above, so spare height is shared and the
    // actions stay between the two instead of at the bottom edge.
    column->addStretch(1);
    scroll->setWidget(box);
    return scroll;
}

// Recomputes the whole row from the actions object and keeps nothing from the previous pass, so it
// may be called at any time and as often as signals arrive.
void TranscriptEditorView::syncEmptyStateActions()
{
    if (!actionRow_)
        return;
    const bool row = emptyActions_->showsRow();
    actionRow_->setVisible(row);
    const TranscriptEmptyStateActions::Buttons b = emptyActions_->buttons();
    actionButtons_[0]->setVisible(b.transcribeNow);
    actionButtons_[1]->setVisible(b.asWorkshop);
    for (QWidget* paid : {actionButtons_[0], actionButtons_[1]}) {
        // A refusal is an optional text: if present, both paid buttons are disabled and carry it
        // as their tooltip; if absent, they are enabled and the old tooltip is cleared.
        paid->setEnabled(!b.paidStepRefusal);
        paid->setToolTip(b.paidStepRefusal ? *b.paidStepRefusal : QString());
    }
    paidStepNote_->setText(b.paidStepRefusal.value_or(QString()));
    // The note repeats the refusal as visible text below the row, but only while the row itself is
    // shown.
    paidStepNote_->setVisible(row && b.paidStepRefusal);
    actionButtons_[2]->setVisible(b.trimFirst);
    actionButtons_[2]->setEnabled(!b.trimRefusal);
    // The usual hint gives way to the reason while trimming is refused.
    actionButtons_[2]->setToolTip(b.trimRefusal.value_or(localized("Kürze die Aufnahme vor dem Transkribieren")));
    actionButtons_[3]->setVisible(b.excerpt);
}

// Takes the recording's audio through the trimmer into an import form, and does nothing if there
// is no audio file. Title and language are read when the trimmer answers, not when it opens, so
// changes made in between count.
void TranscriptEditorView::cutExcerpt()
{
    const auto url = transcription_->audioURL();
    if (!url)
        return;
    QPointer<TranscriptEditorView> self(this);
    DetailScreenHandOffs::openAudioTrimmer(url->toLocalFile(), false, [self](const QString& file, double) {
        if (!self)
            return;
        // Each excerpt opens its own import form, even for the same file.
        DetailScreenHandOffs::openImportForm(self, {file, self->emptyActions_->excerptTitle(), self->emptyActions_->excerptLanguage()});
    });
}

void TranscriptEditorView::openLoginSheet()
{
    auto* sheet = new LoginSheetView(this);
    // open() returns at once, so the sheet cannot be a local object. Without this attribute each
    // closed sheet would remain as a child until the view is destroyed.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void TranscriptEditorView::askWorkshopType()
{
    auto* box = new PlainMessageBox(QMessageBox::NoIcon, localized("Als welchen Workshop-Typ behandeln?"),
        localized("Als welchen Workshop-Typ behandeln?"), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("armWorkshopDialog"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QAbstractButton* open = box->addButton(localized("Offener Workshop"), QMessageBox::AcceptRole);
    QAbstractButton* keynote = box->addButton(localized("Keynote"), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(localized("Abbrechen"), QMessageBox::RejectRole);
    // A new run beside a job that may still run is paid twice: the box says
    // so, and Return keeps the job.
    const auto newJob = emptyActions_->newJobQuestion();
    if (newJob) {
        box->setInformativeText(*newJob);
        box->setDefaultButton(cancel);
    }
    QPointer<TranscriptEmptyStateActions> actions(emptyActions_);
    // The flag asked records whether this box carried the notice about a second job. It is fixed
    // when the box opens, so startWorkshop learns what the user was really shown, even if the
    // job's state changes meanwhile.
    connect(box, &QMessageBox::finished, this, [box, open, keynote, actions, asked = newJob.has_value()] {
        if (!actions)
            return;
        // Cancelling or closing the box matches neither button, so no run starts.
        if (box->clickedButton() == open)
            actions->startWorkshop(true, asked);
        else if (box->clickedButton() == keynote)
            actions->startWorkshop(false, asked);
    });
    box->open();
}

void TranscriptEditorView::askAboutKeptJob()
{
    auto* box = new PlainMessageBox(QMessageBox::NoIcon, localized("Neue Transkription starten?"),
        emptyActions_->keptJobQuestion().value_or(QString()), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("keptJobQuestion"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The answers depend on the recording, and the returned struct holds the buttons that were
    // added, for comparison once the box has finished.
    const KeptJobQuestion::Answers buttons = KeptJobQuestion::addAnswers(*box, *transcription_);
    QPointer<TranscriptEmptyStateActions> actions(emptyActions_);
    connect(box, &QMessageBox::finished, this, [box, buttons, actions] {
        if (!actions)
            return;
        // The resume and await buttons can be null when that answer is not offered, and
        // clickedButton() is null when no button was used. Without the first test, two nulls would
        // compare equal and a dismissed box would count as an answer.
        if (buttons.resume && box->clickedButton() == buttons.resume)
            actions->transcribeAnswered(KeptJobAnswer::continueIt);
        else if (buttons.await && box->clickedButton() == buttons.await)
            actions->transcribeAnswered(KeptJobAnswer::awaitStart);
        else if (box->clickedButton() == buttons.anew)
            actions->transcribeAnswered(KeptJobAnswer::startNew);
    });
    box->open();
}

void TranscriptEditorView::setHidePublikum(bool hide) { model_->setHidePublikum(hide); }

void TranscriptEditorView::setTitleIsEditing(bool editing) { model_->setTitleIsEditing(editing); }

void TranscriptEditorView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Fills the area behind the child widgets, with the colour taken from the palette at paint
    // time instead of a stored one.
    p.fillRect(rect(), Theme::color(Theme::Role::windowBackground, palette()));
}
