/*
 * Builds one scrolling column of summary, review items, prompt results and attendees, and keeps it
 * in step with AIAnalysisViewModel. The constructor makes the fixed frame once, connects the
 * model's signals and then fills the frame by hand for the first time. After that, changed runs
 * syncSummary(), which also remakes the topic chips and the start hint, while the review and
 * result lists are torn down and rebuilt by their own handlers. Chip clicks and confirmed
 * deletions go to the model, whose signals bring the change back to the view. The chips queue
 * their calls because a rebuild deletes the clicked widget.
 */
#include "views/mainwindow/analysis/AIAnalysisView.h"

#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "models/CustomPrompt.h"
#include "models/Transcription.h"
#include "presentation/analysis/AIAnalysisViewModel.h"
#include "presentation/analysis/AnalysisReviewModel.h"
#include "presentation/analysis/PromptResultListModel.h"
#include "services/store/MeetingActionGate.h"
#include "views/mainwindow/analysis/AnalysisRunMenu.h"
#include "views/mainwindow/analysis/AttendeeSelectorView.h"
#include "views/mainwindow/analysis/PromptResultCard.h"
#include "views/mainwindow/analysis/ReviewItemRow.h"
#include "views/shared/BriselDeleteConfirmation.h"
#include "views/shared/BriselPill.h"
#include "views/shared/BriselSectionHeader.h"
#include "views/shared/Color.h"
#include "views/shared/FlowLayout.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <optional>

namespace {
constexpr int kPadding = 16;

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

KitLabel* secondaryText(const QString& text, QWidget* parent)
{
    auto* label = new KitLabel(text, parent);
    label->setFont(Theme::font(12));
    label->setColorRole(Theme::Role::secondaryLabel);
    label->setWordWrap(true);
    return label;
}

void clear(QLayout* layout)
{
    // Each item leaves the layout before its widget is deleted, and the item itself must go too,
    // since takeAt() hands over ownership. A nested layout would lose its item but leave its
    // widgets behind, so only layouts that hold widgets directly may be passed here.
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Safe to delete at once: every action that leads here was queued
        // after the click that asked for it.
        delete item->widget();
        delete item;
    }
}

// The kit's section title, flush with the content below it.
BriselSectionHeader* sectionHeader(const QString& title, const QString& icon, QWidget* parent)
{
    auto* header = new BriselSectionHeader(title, icon, parent);
    // Relies on the header having set its layout in its own constructor.
    header->layout()->setContentsMargins(0, 0, 0, 0);
    return header;
}

// What the store could not give, in the error colour: it exists, but is damaged.
// Its text says why, once the value was asked for.
KitLabel* damageLine(const QString& name, QWidget* parent)
{
    auto* label = new KitLabel(QString(), parent);
    label->setObjectName(name);
    label->setFont(Theme::font(13));
    label->setWordWrap(true);
    label->setColorProvider([](const QPalette&) { return Color::briselError(); });
    return label;
}

// A chip of the start hint: the symbol and the title in the primary colour.
BriselPill* suggestionChip(const QString& title, const QString& icon, QWidget* parent)
{
    auto* chip = new BriselPill(title, icon, BriselPill::Variant::action, false, parent);
    chip->setCursor(Qt::PointingHandCursor);
    return chip;
}
}

// For a view that stands alone. The pointer is passed on as a copy, not moved, because the new
// model needs it as well. The model becomes a child of the view and is deleted with it.
AIAnalysisView::AIAnalysisView(std::shared_ptr<Transcription> transcription, AppState& appState, QWidget* parent)
    : AIAnalysisView(transcription, appState, new AIAnalysisViewModel(transcription, &appState), parent)
{
    model_->setParent(this);
}

// Does the whole construction for both constructors. It leaves the parent of `kept` as it is, so a
// model passed in from outside is not deleted with this view and must outlive it.
AIAnalysisView::AIAnalysisView(
    std::shared_ptr<Transcription> transcription, AppState& appState, AIAnalysisViewModel* kept, QWidget* parent)
    : QWidget(parent)
    , transcription_(std::move(transcription))
    , model_(kept)
    , deleteConfirmation_(new BriselDeleteConfirmation(this))
{
    setObjectName(QStringLiteral("AIAnalysisView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("analysisScroll"));
    // The content follows the width of the viewport, which lets the labels wrap instead of being
    // cut off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    column->addWidget(buildSummaryBlock(content));

    // The divider and the heading live inside the section, so hiding the section takes them away
    // as well.
    reviewSection_ = new QWidget(content);
    reviewSection_->setObjectName(QStringLiteral("reviewSection"));
    auto* review = new QVBoxLayout(reviewSection_);
    review->setContentsMargins(0, 0, 0, 0);
    review->setSpacing(0);
    review->addWidget(divider(reviewSection_));
    auto* reviewBody = new QVBoxLayout();
    reviewBody->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    reviewBody->setSpacing(12);
    reviewBody->addWidget(sectionHeader(localized("Zu prüfen"), QStringLiteral("questionmark.circle"), reviewSection_));
    reviewUnreadable_ = damageLine(QStringLiteral("reviewUnreadable"), reviewSection_);
    reviewBody->addWidget(reviewUnreadable_);
    // The rows have a layout of their own: clear() can empty it without touching the heading or
    // the damage line.
    reviewRows_ = new QVBoxLayout();
    reviewRows_->setSpacing(12);
    reviewBody->addLayout(reviewRows_);
    review->addLayout(reviewBody);
    column->addWidget(reviewSection_);

    resultsSection_ = new QWidget(content);
    resultsSection_->setObjectName(QStringLiteral("resultsSection"));
    auto* results = new QVBoxLayout(resultsSection_);
    results->setContentsMargins(0, 0, 0, 0);
    results->setSpacing(0);
    results->addWidget(divider(resultsSection_));
    auto* resultsBody = new QVBoxLayout();
    resultsBody->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    resultsBody->setSpacing(12);
    resultsBody->addWidget(sectionHeader(localized("Eigene Analysen"), QStringLiteral("sparkles"), resultsSection_));
    resultCards_ = new QVBoxLayout();
    resultCards_->setSpacing(12);
    resultsBody->addLayout(resultCards_);
    results->addLayout(resultsBody);
    column->addWidget(resultsSection_);

    column->addWidget(divider(content));
    auto* attendees = new AttendeeSelectorView(*transcription_, appState.speakerConfirmationTicker(), content);
    auto* attendeesBox = new QVBoxLayout();
    attendeesBox->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    attendeesBox->addWidget(attendees);
    column->addLayout(attendeesBox);
    // Takes the spare height when the content is short, so the blocks stay together at the top.
    column->addStretch(1);

    // The handlers use the member widgets unchecked, so the connections come after all of them are
    // built.
    connect(model_, &AIAnalysisViewModel::changed, this, &AIAnalysisView::syncSummary);
    AnalysisReviewModel& items = model_->review();
    connect(&items, &QAbstractItemModel::modelReset, this, &AIAnalysisView::rebuildReview);
    connect(&items, &QAbstractItemModel::rowsRemoved, this, &AIAnalysisView::rebuildReview);
    connect(&items, &AnalysisReviewModel::correctingIndexChanged, this, &AIAnalysisView::rebuildReview);
    connect(&items, &AnalysisReviewModel::ruleNotesChanged, this, &AIAnalysisView::rebuildReview);
    PromptResultListModel& list = model_->results();
    connect(&list, &QAbstractItemModel::modelReset, this, &AIAnalysisView::rebuildResults);
    // Changed data refreshes the existing cards in place; only a reset replaces them.
    connect(&list, &QAbstractItemModel::dataChanged, this, [this] {
        for (auto* card : resultsSection_->findChildren<PromptResultCard*>())
            card->syncCopied();
    });

    // A kept model can already hold items that no signal will announce again, so each part is
    // filled once by hand. shown() comes first, so that the fill reads the state it leaves behind.
    model_->shown();
    rebuildReview();
    rebuildResults();
    syncSummary();
}

AIAnalysisView::~AIAnalysisView() = default;

// Creates every line of the block once, in its final order, and leaves it to syncSummary() to
// decide which are visible and what they say. It must run before the first syncSummary(), which
// uses all the members set here.
QWidget* AIAnalysisView::buildSummaryBlock(QWidget* parent)
{
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("summaryBlock"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(12);

    auto* header = new QHBoxLayout();
    header->addWidget(sectionHeader(localized("Zusammenfassung"), QStringLiteral("doc.text"), block));
    header->addStretch(1);
    runMenu_ = new AnalysisRunMenu(*model_, block);
    header->addWidget(runMenu_);
    column->addLayout(header);

    progressLine_ = new QWidget(block);
    progressLine_->setObjectName(QStringLiteral("analysisProgressLine"));
    auto* progress = new QHBoxLayout(progressLine_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    auto* bar = new QProgressBar(progressLine_);
    // A range of 0 to 0 makes Qt draw a busy bar without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 6);
    progress->addWidget(bar);
    progress->addWidget(secondaryText(localized("Analyse wird erstellt..."), progressLine_), 1);
    column->addWidget(progressLine_);

    summaryText_ = new KitLabel(QString(), block);
    summaryText_->setObjectName(QStringLiteral("summaryText"));
    summaryText_->setFont(Theme::font(13));
    summaryText_->setWordWrap(true);
    summaryText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(summaryText_);
    summaryUnreadable_ = damageLine(QStringLiteral("summaryUnreadable"), block);
    column->addWidget(summaryUnreadable_);

    chips_ = new QWidget(block);
    chips_->setObjectName(QStringLiteral("summaryChips"));
    auto* flow = new FlowLayout(6, chips_);
    flow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(chips_);

    summaryError_ = new QWidget(block);
    summaryError_->setObjectName(QStringLiteral("summaryErrorLine"));
    auto* errorRow = new QHBoxLayout(summaryError_);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(6);
    auto* warning = new SymbolView(QStringLiteral("exclamationmark.triangle"), 12, summaryError_);
    warning->setColorProvider([](const QPalette&) { return Color::briselWarning(); });
    errorRow->addWidget(warning, 0, Qt::AlignTop);
    summaryErrorText_ = new KitLabel(QString(), summaryError_);
    summaryErrorText_->setFont(Theme::font(12));
    summaryErrorText_->setWordWrap(true);
    summaryErrorText_->setColorProvider([](const QPalette&) { return Color::briselWarning(); });
    errorRow->addWidget(summaryErrorText_, 1);
    column->addWidget(summaryError_);

    // Said wherever the summary is asked for again: in the start hint and
    // beside an empty summary alike.
    summaryAnsweredEmpty_ = secondaryText(QString(), block);
    summaryAnsweredEmpty_->setObjectName(QStringLiteral("summaryAnsweredEmptyNote"));
    column->addWidget(summaryAnsweredEmpty_);

    promptError_ = new KitLabel(QString(), block);
    promptError_->setObjectName(QStringLiteral("promptErrorLine"));
    promptError_->setFont(Theme::font(12));
    promptError_->setWordWrap(true);
    promptError_->setColorProvider([](const QPalette&) { return Color::briselWarning(); });
    column->addWidget(promptError_);

    promptAnsweredUnusable_ = secondaryText(QString(), block);
    promptAnsweredUnusable_->setObjectName(QStringLiteral("promptAnsweredUnusableNote"));
    column->addWidget(promptAnsweredUnusable_);

    // Every paid call whose answer did not arrive, whichever analysis it was.
    lostCalls_ = secondaryText(QString(), block);
    lostCalls_->setObjectName(QStringLiteral("lostCallsNote"));
    column->addWidget(lostCalls_);

    // Only the empty container is made here; rebuildHint() fills it.
    hint_ = new QWidget(block);
    hint_->setObjectName(QStringLiteral("analysisEmptyState"));
    auto* hint = new QVBoxLayout(hint_);
    hint->setContentsMargins(0, 0, 0, 0);
    hint->setSpacing(10);
    column->addWidget(hint_);
    return block;
}

// Reads the whole state again on each call and keeps no record of what changed, so it can be
// called at any time after construction. Hidden labels have their text reset too, which leaves no
// old message to reappear.
void AIAnalysisView::syncSummary()
{
    const Transcription& t = *transcription_;
    runMenu_->sync();
    progressLine_->setVisible(model_->showsProgressLine());
    // A summary that exists but is empty still shows its label, with no text; only a missing one
    // hides it.
    summaryText_->setVisible(t.summary().has_value());
    summaryText_->setText(t.summary().value_or(QString()));
    summaryUnreadable_->setVisible(model_->summaryUnreadable());
    summaryUnreadable_->setText(model_->summaryUnreadable() ? model_->summaryUnreadableText() : QString());
    rebuildChips();
    summaryError_->setVisible(model_->summaryError().has_value());
    summaryErrorText_->setText(model_->summaryError().value_or(QString()));
    promptError_->setVisible(model_->promptError().has_value());
    promptError_->setText(model_->promptError().value_or(QString()));
    const std::optional<QString> charged = model_->summaryAnsweredEmptyNote();
    // The note on an empty answer steps aside while a new summary is being generated, and returns
    // afterwards if the model still gives it. The prompt note below does the same for a running
    // prompt, while the note on lost calls stays visible during a run.
    summaryAnsweredEmpty_->setVisible(charged.has_value() && !model_->isGenerating());
    summaryAnsweredEmpty_->setText(charged.value_or(QString()));
    const std::optional<QString> chargedPrompt = model_->promptAnsweredUnusableNote();
    promptAnsweredUnusable_->setVisible(chargedPrompt.has_value() && !model_->isRunningPrompt());
    promptAnsweredUnusable_->setText(chargedPrompt.value_or(QString()));
    const std::optional<QString> lost = model_->lostCallsNote();
    lostCalls_->setVisible(lost.has_value());
    lostCalls_->setText(lost.value_or(QString()));
    rebuildHint();
}

// Lists the topics first and then the keywords, in two pill variants; a missing list counts as
// empty. Two topics and three keywords give five chips, and with neither the container is hidden,
// so it takes no room in the column.
void AIAnalysisView::rebuildChips()
{
    QLayout* flow = chips_->layout();
    clear(flow);
    const QStringList topics = transcription_->keyTopics().value_or(QStringList());
    const QStringList keywords = transcription_->keywords().value_or(QStringList());
    for (const QString& topic : topics) {
        auto* chip = new BriselPill(topic, QString(), BriselPill::Variant::action, false, chips_);
        chip->setObjectName(QStringLiteral("topicChip"));
        // These pills have no click handler, so the keyboard passes over them.
        chip->setFocusPolicy(Qt::NoFocus);
        flow->addWidget(chip);
    }
    for (const QString& keyword : keywords) {
        auto* chip = new BriselPill(keyword, QString(), BriselPill::Variant::metadata, false, chips_);
        chip->setObjectName(QStringLiteral("keywordChip"));
        chip->setFocusPolicy(Qt::NoFocus);
        flow->addWidget(chip);
    }
    chips_->setVisible(!topics.isEmpty() || !keywords.isEmpty());
}

// Empties the hint on every call, then stops early if no hint is due. Logged out, it holds just
// the request to log in; logged in, it holds a chip for the summary, one for each suggested
// prompt, and a line with the reason when a step is refused.
void AIAnalysisView::rebuildHint()
{
    QLayout* hint = hint_->layout();
    clear(hint);
    hint_->setVisible(model_->showsStartHint());
    if (!model_->showsStartHint())
        return;
    if (!model_->isLoggedIn()) {
        hint->addWidget(secondaryText(localized("Melde dich an, um KI-Analysen zu nutzen."), hint_));
        return;
    }
    // A paid call whose answer was lost, or came empty, is said by its note
    // just above: "none yet" would deny that it was asked, and charged.
    if (!model_->lostCallsNote() && !model_->summaryAnsweredEmptyNote())
        hint->addWidget(secondaryText(localized("Noch keine Analysen für dieses Transkript. Starte mit einem Vorschlag:"), hint_));
    auto* chips = new QWidget(hint_);
    chips->setObjectName(QStringLiteral("analysisSuggestions"));
    auto* flow = new FlowLayout(8, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    AIAnalysisViewModel* m = model_;
    // Each chip starts a paid step: disabled with the reason while none may.
    const std::optional<QString> refusal = model_->paidStepRefusal();
    const QString why = refusal ? *refusal : QString();
    auto* summary = suggestionChip(localized("Zusammenfassung erstellen"), QStringLiteral("sparkles"), chips);
    summary->setObjectName(QStringLiteral("suggestSummaryChip"));
    // The summary also marks the meeting: its own verdict.
    const std::optional<QString> summaryRefusal = model_->summaryRefusal();
    summary->setEnabled(!summaryRefusal);
    summary->setToolTip(summaryRefusal ? *summaryRefusal : QString());
    summary->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::summary));
    // The chip goes with the hint it belongs to: act after the click.
    connect(summary, &QAbstractButton::clicked, m, [m] { QMetaObject::invokeMethod(m, [m] { m->generateSummary(); }, Qt::QueuedConnection); });
    flow->addWidget(summary);
    for (CustomPrompt* prompt : model_->hintPrompts()) {
        auto* chip = suggestionChip(prompt->title(), QStringLiteral("play.fill"), chips);
        chip->setObjectName(QStringLiteral("suggestPromptChip"));
        chip->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::prompt));
        // Disabled while it runs: a second click would be charged again.
        const bool runs = model_->promptRuns(prompt);
        chip->setEnabled(!refusal && !runs);
        // A refusal takes precedence as the reason; the running text appears only when nothing
        // else stands in the way. With neither, `why` is empty and so is the tooltip.
        chip->setToolTip(runs && !refusal ? localized("Diese Analyse läuft gerade.") : why);
        // The prompt can be deleted while its chip is still showing or while the call is queued,
        // so it is checked again just before the run.
        QPointer<CustomPrompt> target(prompt);
        connect(chip, &QAbstractButton::clicked, m, [m, target] {
            QMetaObject::invokeMethod(m, [m, target] {
                if (target)
                    m->runPrompt(target);
            }, Qt::QueuedConnection);
        });
        flow->addWidget(chip);
    }
    hint->addWidget(chips);
    // Says the reason openly as well as in the tooltips. The general refusal wins, and the
    // summary's own is shown only when there is no general one, so there is at most one line.
    if (const auto said = refusal ? refusal : summaryRefusal) {
        auto* line = secondaryText(*said, hint_);
        line->setObjectName(QStringLiteral("analysisPaidStepRefusal"));
        hint->addWidget(line);
    }
}

// Replaces all the rows and then puts the keyboard focus back. The focused row must be found
// before clear(), because deleting a row also takes the focus from the controls inside it.
void AIAnalysisView::rebuildReview()
{
    // The keyboard was on a row that goes with the rebuild: it stays with the
    // review instead of going nowhere.
    std::optional<int> focused;
    // The focus usually sits on a control inside a row, so the search climbs from there through
    // the parents. Rows belonging to another view in the same window do not count, hence the check
    // of the parent.
    for (QWidget* w = window()->focusWidget(); w; w = w->parentWidget()) {
        if (auto* row = qobject_cast<ReviewItemRow*>(w); row && row->parentWidget() == reviewSection_) {
            focused = row->index();
            break;
        }
    }
    clear(reviewRows_);
    AnalysisReviewModel& items = model_->review();
    const bool unreadable = model_->reviewItemsUnreadable();
    reviewUnreadable_->setVisible(unreadable);
    reviewUnreadable_->setText(unreadable ? model_->reviewItemsUnreadableText() : QString());
    reviewSection_->setVisible(items.rowCount() > 0 || unreadable);
    QLineEdit* field = nullptr;
    // The focused item's row when it still shows, else the next one, else the last.
    ReviewItemRow* next = nullptr;
    for (int row = 0; row < items.rowCount(); ++row) {
        auto* line = new ReviewItemRow(items, row, reviewSection_);
        reviewRows_->addWidget(line);
        if (line->correctionField())
            field = line->correctionField();
        // Moves on until a row reaches the old index, then stays there. With the focus on row 1 of
        // three and that row removed, rows 0 and 1 remain and the new row 1 is chosen, which was
        // row 2 before. If the last row was removed, the loop ends on the new last one.
        if (focused && (!next || next->index() < *focused))
            next = line;
    }
    // An open correction field comes first, wherever the focus was, with its text selected so that
    // typing replaces it. Otherwise the focus moves only if it was on a review row before; a
    // rebuild while the user is elsewhere leaves it alone.
    if (field) {
        field->setFocus();
        field->selectAll();
    } else if (next && next->firstControl()) {
        next->firstControl()->setFocus(Qt::TabFocusReason);
    } else if (focused) {
        focusNextAfter(reviewSection_);
    }
}

void AIAnalysisView::focusNextAfter(QWidget* from)
{
    // The focus chain is a ring, so the walk ends on returning to `from`, and it can also reach
    // controls that stand before `from` in the view. Widgets outside this view are skipped, and if
    // none qualifies the focus stays where it is.
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// Makes a new card for each row, since a card is built for a fixed row number. The section is
// hidden while the list is empty.
void AIAnalysisView::rebuildResults()
{
    clear(resultCards_);
    PromptResultListModel& list = model_->results();
    resultsSection_->setVisible(list.rowCount() > 0);
    for (int row = 0; row < list.rowCount(); ++row) {
        auto* card = new PromptResultCard(list, row, resultsSection_);
        connect(card, &PromptResultCard::deleteRequested, this, [this](const QUuid& id) {
            // The confirmation can be answered much later. The result is therefore named by its
            // id, as its row may have changed by then, and the list is held by a pointer that
            // turns null if the model is gone.
            QPointer<PromptResultListModel> results(&model_->results());
            deleteConfirmation_->setRequest(DeleteConfirmationRequest(AIAnalysisViewModel::deleteTitle(),
                AIAnalysisViewModel::deleteMessage(), [results, id] {
                    if (results)
                        results->remove(id);
                }));
        });
        resultCards_->addWidget(card);
    }
}
