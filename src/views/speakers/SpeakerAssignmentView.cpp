/*
 * Lays out the speaker-assignment window and keeps it in step with one SpeakerAssignmentViewModel.
 * Buttons, cards and keys only call the model; its signals come back to syncState, rebuildCards,
 * syncConfirm and syncSheets, which read the model afresh and set the widgets. The cards are
 * thrown away and built anew, while the other parts are updated in place. The model is opened
 * before any part is built, as the parts read it while they are made, and sheets wait until the
 * window was first shown.
 */
#include "views/speakers/SpeakerAssignmentView.h"

#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "presentation/speakers/SpeakerAssignmentViewModel.h"
#include "presentation/speakers/SpeakerParticipantListModel.h"
#include "services/store/MeetingActionGate.h"
#include "views/LinkButton.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselSectionHeader.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"
#include "views/speakers/SpeakerAddParticipantSheet.h"
#include "views/speakers/GroupedSpeakerCard.h"
#include "views/speakers/MainSpeakerPromptSheet.h"
#include "views/speakers/PreviewPlayerView.h"
#include "views/speakers/SpeakerCard.h"
#include "views/speakers/SpeakerParticipantsColumn.h"
#include "views/speakers/UndoNotice.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
using VM = SpeakerAssignmentViewModel;

QFrame* divider(QWidget* parent, Qt::Orientation orientation = Qt::Horizontal)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// The speakers column: as wide as it ideally is, within its bounds.
class IdealWidthBox : public TintedBox {
public:
    IdealWidthBox(int idealWidth, QWidget* parent)
        : TintedBox([](const QPalette& p) { return Theme::color(Theme::Role::windowBackground, p); }, 0, parent)
        , idealWidth_(idealWidth)
    {
    }
    // Only the width is fixed as a wish; the height still comes from the content. With the
    // column's bounds of 250 and 400 the layout starts from 320 and gives or takes from there.
    QSize sizeHint() const override { return QSize(idealWidth_, TintedBox::sizeHint().height()); }

private:
    int idealWidth_;
};

QScrollArea* scrollArea(QWidget* content, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    // setWidget switches the background filling of the content on, so it has to be switched off
    // after that call for the column's own background to show.
    content->setAutoFillBackground(false);
    return area;
}
}

SpeakerAssignmentView::SpeakerAssignmentView(AppState& appState, std::shared_ptr<Transcription> transcription, QWidget* parent)
    : QWidget(parent)
    , model_(new VM(appState, std::move(transcription), this))
{
    setObjectName(QStringLiteral("SpeakerAssignmentView"));
    // Clicked, it takes the keyboard for the digit keys; Tab passes it by,
    // as it draws no ring.
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(600, 500);
    // Opened before the builders, which read the title, the summary and the modes from the model,
    // and before the signals are connected. Whatever it changes is picked up by the rebuildCards
    // and syncState calls at the end of the constructor.
    model_->open();
    // The participants column takes this list by reference, so it must exist before the column
    // does.
    chips_ = new SpeakerParticipantListModel(*model_, this);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(buildHeader());
    stack->addWidget(divider(this));
    auto* columns = new QHBoxLayout();
    columns->setSpacing(0);
    columns->addWidget(buildSpeakersColumn());
    columns->addWidget(divider(this, Qt::Vertical));
    participants_ = new SpeakerParticipantsColumn(*model_, *chips_, this);
    columns->addWidget(participants_, 1);
    // The stretch factors share the height 3 to 2 between the columns and the preview, as far as
    // their minimum sizes allow: 500 px would give 300 and 200.
    stack->addLayout(columns, 3);
    stack->addWidget(divider(this));
    preview_ = new PreviewPlayerView(*model_, this);
    stack->addWidget(preview_, 2);
    stack->addWidget(divider(this));
    stack->addWidget(buildActionsBar());

    // The notice is in no layout. It floats over the lower edge, and placeUndoNotice has to
    // position it.
    undoNotice_ = new UndoNotice(this);
    connect(undoNotice_->undoButton(), &QAbstractButton::clicked, model_, &VM::undoClear);

    // Both slots hang on stateChanged and run in this order, so the surroundings are updated
    // before the cards are replaced. A change of the participants alone leaves the cards standing.
    connect(model_, &VM::stateChanged, this, &SpeakerAssignmentView::syncState);
    connect(model_, &VM::stateChanged, this, &SpeakerAssignmentView::rebuildCards);
    connect(model_, &VM::participantsChanged, this, &SpeakerAssignmentView::syncState);
    connect(model_, &VM::showAddParticipantChanged, this, &SpeakerAssignmentView::syncSheets);
    connect(model_, &VM::showMainSpeakerPromptChanged, this, &SpeakerAssignmentView::syncSheets);
    // The signal reports the flag going up as well as down; only going up opens the alert.
    connect(model_, &VM::showUnsavedChangesAlertChanged, this, [this] {
        if (model_->showUnsavedChangesAlert())
            showUnsavedChangesAlert();
    });
    connect(model_, &VM::closeRequested, this, &SpeakerAssignmentView::finished);
    connect(model_, &VM::meetingChanged, this, &SpeakerAssignmentView::syncConfirm);
    connect(model_, &VM::meetingChanged, this, [this] {
        // Only workshop cards carry the merge refusal. Comparing it with the one the cards were
        // built with avoids replacing them on every change of the meeting.
        if (model_->transcription().isWorkshopMode() && model_->mergeRefusal() != mergeRefusal_)
            rebuildCards();
    });

    rebuildCards();
    syncState();
}

SpeakerAssignmentView::~SpeakerAssignmentView() = default;

// ---------------------------------------------------------------------------
// Header

QWidget* SpeakerAssignmentView::buildHeader()
{
    auto* header = new TintedBox(TintedBox::controlBackground(), 0, this);
    header->setObjectName(QStringLiteral("headerView"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* row = new QHBoxLayout();
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    title_ = KitLabel::tinted(
        VM::headerTitle(model_->initialAutoMappedCount()), 17, QFont::DemiBold, KitLabel::roleColor(Theme::Role::label), header);
    title_->setObjectName(QStringLiteral("headerTitle"));
    texts->addWidget(title_);
    summary_
        = KitLabel::tinted(model_->summaryText(), 13, QFont::Normal, KitLabel::roleColor(Theme::Role::secondaryLabel), header);
    summary_->setObjectName(QStringLiteral("headerSummary"));
    summary_->setElideMode(Qt::ElideRight);
    texts->addWidget(summary_);
    // Starts without text; syncState fills it and decides whether it is shown.
    mergedHint_ = KitLabel::tinted(QString(), 11, QFont::Normal, KitLabel::roleColor(Theme::Role::secondaryLabel, 0.8), header);
    mergedHint_->setObjectName(QStringLiteral("mergedSpeakersHint"));
    texts->addWidget(mergedHint_);
    deletedPeopleNotice_ = KitLabel::tinted(QString(), 11, QFont::Normal, [](const QPalette&) { return Color::briselWarning(); }, header);
    deletedPeopleNotice_->setObjectName(QStringLiteral("deletedPeopleNotice"));
    deletedPeopleNotice_->setWordWrap(true);
    deletedPeopleNotice_->hide();
    texts->addWidget(deletedPeopleNotice_);
    row->addLayout(texts, 1);
    auto* close = new BriselButton(localized("Schließen"), QString(), BriselButton::ButtonStyle::secondary, false,
        [this] { model_->requestClose(); }, header);
    close->setObjectName(QStringLiteral("closeButton"));
    row->addWidget(close, 0, Qt::AlignVCenter);
    column->addLayout(row);

    // In a workshop there is no such switch: contextSwitch_ and summaryWarning_ are not created,
    // and syncState tests the first before it touches either.
    if (!model_->transcription().isWorkshopMode()) {
        auto* switchBox = new QWidget(header);
        switchBox->setObjectName(QStringLiteral("contextModeSwitch"));
        auto* sw = new QVBoxLayout(switchBox);
        sw->setContentsMargins(0, 0, 0, 0);
        sw->setSpacing(4);
        auto* switchRow = new QHBoxLayout();
        switchRow->setSpacing(8);
        contextSwitch_ = new QCheckBox(switchBox);
        contextSwitch_->setObjectName(QStringLiteral("contextModeToggle"));
        // Set before toggled is connected, so the starting state is not sent back to the model as
        // a change.
        contextSwitch_->setChecked(model_->contextMode());
        connect(contextSwitch_, &QCheckBox::toggled, model_, &VM::setContextMode);
        switchRow->addWidget(contextSwitch_, 0, Qt::AlignTop);
        auto* lines = new QVBoxLayout();
        lines->setSpacing(2);
        lines->addWidget(KitLabel::tinted(
            localized("Sprecher nicht sauber trennbar"), 13, QFont::Medium, KitLabel::roleColor(Theme::Role::label), switchBox));
        auto* note
            = KitLabel::tinted(localized("Aussagen werden keiner Person zugeordnet — nur der Gesprächskontext wird ausgewertet"),
                11, QFont::Normal, KitLabel::roleColor(Theme::Role::secondaryLabel), switchBox);
        note->setWordWrap(true);
        lines->addWidget(note);
        switchRow->addLayout(lines, 1);
        sw->addLayout(switchRow);
        summaryWarning_ = KitLabel::tinted(
            localized("Die bestehende Zusammenfassung wird beim Bestätigen neu erzeugt (kostenpflichtig)."), 11, QFont::Normal,
            [](const QPalette&) { return Color::briselWarning(); }, switchBox);
        summaryWarning_->setObjectName(QStringLiteral("summaryWarning"));
        summaryWarning_->setWordWrap(true);
        sw->addWidget(summaryWarning_);
        column->addWidget(switchBox);
    }
    return header;
}

// ---------------------------------------------------------------------------
// Speakers column

QWidget* SpeakerAssignmentView::buildSpeakersColumn()
{
    auto* column = new IdealWidthBox(320, this);
    column->setObjectName(QStringLiteral("speakersColumn"));
    column->setMinimumWidth(250);
    column->setMaximumWidth(400);
    column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 16, 0);
    header->addWidget(new BriselSectionHeader(localized("Erkannte Sprecher"), QStringLiteral("waveform"), column));
    header->addStretch(1);
    // Always created here; syncState shows it only when the model says that there is something to
    // swap.
    swap_ = new LinkButton(localized("Sprecher tauschen"), 11, Color::briselPrimaryIn, column);
    swap_->setObjectName(QStringLiteral("swapButton"));
    swap_->setLook(QStringLiteral("arrow.left.arrow.right"), QFont::Normal, Color::briselPrimaryIn);
    swap_->setToolTip(localized("Vertauscht die beiden zugeordneten Teilnehmer"));
    connect(swap_, &QAbstractButton::clicked, model_, &VM::swapSpeakerAssignments);
    header->addWidget(swap_);
    layout->addLayout(header);

    // Made without a parent, because the scroll area takes it over in setWidget.
    cards_ = new QWidget();
    cardsLayout_ = new QVBoxLayout(cards_);
    cardsLayout_->setContentsMargins(12, 12, 12, 12);
    cardsLayout_->setSpacing(6);
    layout->addWidget(scrollArea(cards_, column), 1);
    return column;
}

// Empties the column and fills it again from the model. Context mode shows only a note, a workshop
// shows one card for each mapping, and otherwise the model's groups decide which labels share a
// card. The focused card has to be noted before the old ones are hidden, as hiding a widget takes
// the keyboard from it.
void SpeakerAssignmentView::rebuildCards()
{
    // Cards call back into the model from their own events (a drop, a click):
    // the old ones go once that event is over. The keyboard on a card (or on
    // a button of one) stays on the new card of that card's first speaker,
    // whether it now stands alone or with others.
    QString keyboardOn;
    // Climbs from the focused widget towards cards_ and notes the first label of the card found
    // directly below it. If the keyboard is elsewhere, the climb ends at the top without a match,
    // keyboardOn stays empty and the focus is left alone at the end.
    for (QWidget* w = QApplication::focusWidget(); w && w != cards_; w = w->parentWidget())
        if (w->parentWidget() == cards_ && qobject_cast<SpeakerCardFrame*>(w))
            keyboardOn = static_cast<SpeakerCardFrame*>(w)->speakerLabels().value(0);
    while (QLayoutItem* item = cardsLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater leaves the old card alive until control is back in the event loop. Until
            // then it must not be seen beside the new ones, nor be found under its object name.
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        // takeAt hands the item over to the caller. Deleting it does not delete the widget, and it
        // also clears away the stretch at the end.
        delete item;
    }
    VM& vm = *model_;
    Transcription& t = vm.transcription();
    // Kept for two uses: the workshop cards built below show it, and the meetingChanged handler
    // compares against it to see whether they are out of date.
    mergeRefusal_ = vm.mergeRefusal();
    // Finds the mapping of a label by walking through the model's list; null if there is none, and
    // then no card is made for that label.
    auto mappingFor = [&vm](const QString& label) -> SpeakerMapping* {
        for (SpeakerMapping* m : vm.cachedSpeakerMappings())
            if (m->speakerLabel() == label)
                return m;
        return nullptr;
    };
    // Builds the card of one label, for workshops and for groups of one. The callbacks hold a copy
    // of the label rather than the mapping, so a later click is resolved by the model as it is at
    // that moment.
    auto singleCard = [&](SpeakerMapping* m, bool workshop) {
        const QString label = m->speakerLabel();
        SpeakerCard::Inputs in;
        in.mapping = m;
        // A label without a measured share gets the default value, 0.
        in.speakingPercentage = vm.percentages().value(label);
        in.assignedParticipant = vm.personFor(label);
        in.assignedMark = in.assignedParticipant ? vm.nameMark(*in.assignedParticipant) : QString();
        in.isWorkshopMode = workshop;
        in.isWorkshopMainSpeaker = workshop && vm.isWorkshopMainSpeaker(label);
        // With no speaker selected the optional is empty and equals no label, so no card is
        // marked.
        in.isActiveTarget = vm.selectedSpeakerLabel() == label;
        in.alsoAssignedToLabels = vm.otherLabelsForAssignedParticipant(label);
        in.onSelectTarget = [this, label] { model_->selectTarget(label); };
        in.onAssign = [this, label](StoredParticipant* p) { model_->assign(label, p); };
        in.onClear = [this, label] { model_->clearMapping(label); };
        // Without a main speaker yet there is nobody to merge into.
        if (workshop && vm.workshopMainSpeaker()) {
            in.onMergeToMainSpeaker = [this, label] { model_->mergeLabelToMainSpeaker(label); };
            in.mergeRefusal = mergeRefusal_;
        }
        cardsLayout_->addWidget(new SpeakerCard(std::move(in), cards_));
    };

    // Tested first, so in context mode the note replaces the cards whatever else the meeting is.
    if (vm.contextMode()) {
        auto* none = KitLabel::tinted(localized("Keine Zuordnung nötig — die erkannten Sprecher werden nicht verwendet."), 13,
            QFont::Normal, KitLabel::roleColor(Theme::Role::secondaryLabel), cards_);
        none->setObjectName(QStringLiteral("contextModeNote"));
        none->setWordWrap(true);
        none->setContentsMargins(0, 4, 0, 0);
        cardsLayout_->addWidget(none);
    } else if (t.isWorkshopMode()) {
        for (SpeakerMapping* m : vm.cachedSpeakerMappings())
            singleCard(m, true);
    } else {
        for (const VM::SpeakerGroup& g : vm.groupedSpeakerCards()) {
            // Two or more labels on one person make a grouped card. Groups of [A, C] and [B] give
            // one card with both labels and then a single card for B.
            if (g.labels.size() >= 2) {
                GroupedSpeakerCard::Inputs in;
                in.labels = g.labels;
                in.participantName = g.participant ? g.participant->name() : QString();
                in.participantMark = g.participant ? vm.nameMark(*g.participant) : QString();
                in.speakingPercentage = g.speakingPercentage;
                // The optional is tested before it is read; the group counts as the target when
                // any of its labels is the selected one.
                in.isActiveTarget = vm.selectedSpeakerLabel() && g.labels.contains(*vm.selectedSpeakerLabel());
                // A copy of its own for the callbacks: g ends with the loop and the inputs are
                // moved into the card, while the callbacks live as long as the card.
                const QStringList labels = g.labels;
                in.onSelectTarget = [this, labels] { model_->selectGroupTarget(labels); };
                in.onAssign = [this, labels](StoredParticipant* p) { model_->assignGroup(labels, p); };
                in.onClear = [this, labels] { model_->clearGroup(labels); };
                in.onSplit = [this, labels] { model_->splitGroup(labels); };
                cardsLayout_->addWidget(new GroupedSpeakerCard(std::move(in), cards_));
            } else if (SpeakerMapping* m = mappingFor(g.labels.value(0))) {
                singleCard(m, false);
            }
        }
    }
    // Takes up the free height, so a few cards stay together at the top.
    cardsLayout_->addStretch(1);
    // Gives the keyboard to the new card that contains the noted label. If it was on a card for A
    // and C, "A" was noted, and after a split the single card for A gets it. Clearing keyboardOn
    // ends the loop. The stretch has no widget, so the cast yields null and it is passed over.
    for (int i = 0; !keyboardOn.isEmpty() && i < cardsLayout_->count(); ++i)
        if (auto* card = qobject_cast<SpeakerCardFrame*>(cardsLayout_->itemAt(i)->widget());
            card && card->speakerLabels().contains(keyboardOn)) {
            // Shown now rather than when the layout next runs: a hidden
            // widget takes no keyboard.
            card->show();
            card->setFocus(Qt::OtherFocusReason);
            keyboardOn.clear();
        }
}

// ---------------------------------------------------------------------------
// Actions bar

QWidget* SpeakerAssignmentView::buildActionsBar()
{
    auto* bar = new TintedBox(TintedBox::controlBackground(), 0, this);
    bar->setObjectName(QStringLiteral("actionsBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 16, 16, 16);
    auto* cancel = new BriselButton(localized("Abbrechen"), QString(), BriselButton::ButtonStyle::secondary, false,
        [this] { model_->requestClose(); }, bar);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Remembered because takeKeyboard falls back to this button when there is no card to focus.
    cancel_ = cancel;
    row->addWidget(cancel);
    row->addStretch(1);
    // The stretch on each side keeps the progress text between the two buttons instead of against
    // one of them.
    progress_ = KitLabel::tinted(QString(), 12, QFont::Normal, KitLabel::roleColor(Theme::Role::secondaryLabel), bar);
    progress_->setObjectName(QStringLiteral("assignProgress"));
    row->addWidget(progress_);
    row->addStretch(1);
    confirm_ = new BriselButton(localized("Diese Zuordnung bestätigen"), QStringLiteral("checkmark"), BriselButton::ButtonStyle::primary,
        false, [this] { model_->saveMappings(); }, bar);
    confirm_->setObjectName(QStringLiteral("confirmButton"));
    // Marks the button with the summary action under the property name that MeetingActionGate
    // defines; the enum is stored as an int.
    confirm_->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::summary));
    row->addWidget(confirm_);
    return bar;
}

// ---------------------------------------------------------------------------
// Following the model

void SpeakerAssignmentView::syncState()
{
    // Sets everything but the cards from the model: hints, switch, swap button, participants,
    // progress, confirm button and undo notice. It reads the whole state each time, so it can run
    // at any time and more than once.
    VM& vm = *model_;
    const bool context = vm.contextMode();
    if (auto merged = vm.mergedSpeakersText()) {
        mergedHint_->setText(*merged);
        mergedHint_->show();
    } else {
        mergedHint_->hide();
    }
    // Each note gets a line of its own; without notes the label is hidden and takes no space.
    deletedPeopleNotice_->setText(vm.deletedPeopleNotes().join(QLatin1Char('\n')));
    deletedPeopleNotice_->setVisible(!vm.deletedPeopleNotes().isEmpty());
    if (contextSwitch_) {
        // Without the blocker setChecked would fire toggled, and the model would be told to change
        // its mode while it is just reporting a change.
        QSignalBlocker block(contextSwitch_);
        contextSwitch_->setChecked(context);
        summaryWarning_->setVisible(vm.showsSummaryWarning());
    }
    swap_->setVisible(vm.showsSwapButton());

    participants_->sync();

    progress_->setVisible(!context);
    // Two labels assigned out of five mappings are passed as 2 and 5. In context mode nothing is
    // assigned, so the text is hidden.
    progress_->setText(L10n::assignProgress(vm.assignedLabelCount(), int(vm.cachedSpeakerMappings().size())));
    // The same button confirms in both modes, so its title has to say whether speakers are
    // assigned.
    confirm_->setTitle(context ? localized("Ohne Sprecherzuordnung bestätigen") : localized("Diese Zuordnung bestätigen"));
    syncConfirm();

    if (const auto& label = vm.undoSpeakerLabel()) {
        undoNotice_->setMessage(L10n::deletedAssignment(*label));
        undoNotice_->show();
        // Placed after the message is set, as the height comes from the size hint, which may
        // change with the text.
        placeUndoNotice();
    } else {
        undoNotice_->hide();
    }
}

// Kept apart from syncState because a change of the meeting can allow or refuse the confirmation
// while the rest of the window stays as it is. The reason becomes the tool tip, and an allowed
// confirmation clears it.
void SpeakerAssignmentView::syncConfirm()
{
    const auto refusal = model_->confirmRefusal();
    confirm_->setEnabled(!refusal);
    confirm_->setToolTip(refusal ? *refusal : QString());
}

void SpeakerAssignmentView::takeKeyboard()
{
    // The speakers are what the window is for: the first card takes the
    // keyboard, never the confirmation, which may send a paid review on a
    // Return meant for the window behind. Without cards, "Abbrechen". The
    // digit keys reach the view from either.
    QWidget* step = cancel_;
    // A disabled card cannot take the keyboard and is skipped; the stretch at the end has no
    // widget and is skipped too.
    for (int i = 0; i < cardsLayout_->count(); ++i)
        if (auto* card = qobject_cast<SpeakerCardFrame*>(cardsLayout_->itemAt(i)->widget()); card && card->isEnabled()) {
            step = card;
            break;
        }
    step->setFocus(Qt::OtherFocusReason);
    // Qt sets this itself when Tab moves the focus, and styles use it to decide whether to show
    // the focus. Here the focus is moved by code, so it is set by hand and the widget is
    // repainted.
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    step->update();
}

// Brings both sheets in line with their flags in the model. A raised flag without a sheet opens
// one, a lowered flag with a sheet dismisses it, and if the two agree nothing happens, so repeated
// calls do no harm.
void SpeakerAssignmentView::syncSheets()
{
    // A flag may be raised before the window is visible; the call queued by the first showEvent
    // catches up on it.
    if (!shown_)
        return;
    if (model_->showAddParticipant() && !addSheet_) {
        addSheet_ = new SpeakerAddParticipantSheet(*model_, this);
        // The sheet deletes itself on closing. The tests above count on addSheet_ then reading as
        // null, as a new sheet is made only in that case; the same goes for promptSheet_.
        addSheet_->setAttribute(Qt::WA_DeleteOnClose);
        addSheet_->open();
    } else if (!model_->showAddParticipant() && addSheet_) {
        addSheet_->dismiss();
    }
    if (model_->showMainSpeakerPrompt() && !promptSheet_) {
        promptSheet_ = new MainSpeakerPromptSheet(*model_, this);
        promptSheet_->setAttribute(Qt::WA_DeleteOnClose);
        promptSheet_->open();
    } else if (!model_->showMainSpeakerPrompt() && promptSheet_) {
        promptSheet_->dismiss();
    }
}

// Puts the notice 20 px from the left, right and lower edges. In a view of 900 by 600 with a
// notice 44 high it gets x 20, width 860 and y 600 - 20 - 44 = 536. raise keeps it above the
// widgets laid out beneath it.
void SpeakerAssignmentView::placeUndoNotice()
{
    const int width = std::max(0, this->width() - 40);
    const int height = undoNotice_->sizeHint().height();
    undoNotice_->setGeometry(20, this->height() - 20 - height, width, height);
    undoNotice_->raise();
}

void SpeakerAssignmentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout moves the notice, so it has to follow each change of size here.
    placeUndoNotice();
}

void SpeakerAssignmentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show sets the keyboard and opens waiting sheets; on a later show the focus
    // stays where the user left it.
    if (shown_)
        return;
    shown_ = true;
    takeKeyboard();
    // Sheets hang off a visible window.
    QMetaObject::invokeMethod(this, &SpeakerAssignmentView::syncSheets, Qt::QueuedConnection);
}

// Receives the keys that the focused child did not use. Escape asks the model to close, Return
// confirms, the digits 1 to 9 go to the model, and the rest goes to QWidget, which lets the parent
// have it.
void SpeakerAssignmentView::keyPressEvent(QKeyEvent* event)
{
    // Escape asks through requestClose like the close buttons, so the model can still raise the
    // alert about unsaved changes.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        model_->requestClose();
        event->accept();
        return;
    }
    // Return where nothing else takes it confirms, as a default button does;
    // never the Return of a text field, which only passes it on.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Enter on the number pad carries KeypadModifier, which is masked out above so that it
        // counts as plain. The event is accepted even when nothing is confirmed, so a Return does
        // not travel on to a parent.
        if (confirm_->isEnabled() && !qobject_cast<QLineEdit*>(QApplication::focusWidget()))
            confirm_->click();
        event->accept();
        return;
    }
    const QString typed = event->text();
    // The typed character is tested rather than the key code, so it does not matter which key
    // produced the digit. 0 is left out, and the model gets the number as typed, counted from 1.
    // If it has no use for it, the key goes on to QWidget.
    if (typed.size() == 1 && typed[0] >= QLatin1Char('1') && typed[0] <= QLatin1Char('9')) {
        if (model_->handleDigit(typed[0].digitValue())) {
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}
