/*
 * Builds the participants column once and then keeps it in step with the view model. Typing,
 * clicks and row keys go straight to the model, and sync() copies the model's state back into the
 * widgets. Return in the search takes a longer way: takeTyped() taps a person who exists or has
 * one added, and in the second case the participantsChanged handler does the tap once that person
 * can be found.
 */
#include "views/speakers/SpeakerParticipantsColumn.h"

#include "core/TextRules.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "presentation/ParticipantSearchPickerModel.h"
#include "presentation/speakers/SpeakerAssignmentViewModel.h"
#include "models/StoredParticipant.h"
#include "presentation/speakers/SpeakerParticipantListModel.h"
#include "views/LinkButton.h"
#include "views/shared/BriselSectionHeader.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/speakers/ParticipantDragItemDelegate.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
using VM = SpeakerAssignmentViewModel;
}

// Both models are kept as references and used by the handlers below, so they have to outlive the
// column.
SpeakerParticipantsColumn::SpeakerParticipantsColumn(SpeakerAssignmentViewModel& model, SpeakerParticipantListModel& chips, QWidget* parent)
    : TintedBox(TintedBox::controlBackground(), 0, parent)
    , model_(model)
    , chips_(chips)
{
    setObjectName(QStringLiteral("participantsColumn"));
    setMinimumWidth(200);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 16, 0);
    header->setSpacing(12);
    participantsHeader_ = new BriselSectionHeader(localized("Teilnehmer"), QStringLiteral("person.2"), this);
    header->addWidget(participantsHeader_);
    header->addStretch(1);
    companyFilter_ = new LinkButton(QString(), 11, Color::briselPrimaryIn, this);
    companyFilter_->setObjectName(QStringLiteral("companyFilterButton"));
    // Flips the filter in the model and leaves the button alone; its text, symbol and tooltip are
    // set in sync().
    connect(companyFilter_, &QAbstractButton::clicked, this, [this] { model_.setShowAllParticipants(!model_.showAllParticipants()); });
    header->addWidget(companyFilter_);
    auto* add = new SymbolButton(QStringLiteral("plus.circle"), 16, Color::briselPrimaryIn, this);
    add->setObjectName(QStringLiteral("addParticipantButton"));
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QAbstractButton::clicked, this, [this] { model_.setShowAddParticipant(true); });
    header->addWidget(add);
    layout->addLayout(header);

    auto* search = new TintedBox([](const QPalette& p) { return Theme::color(Theme::Role::windowBackground, p); }, 8, this);
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(12, 6, 12, 6);
    searchRow->setSpacing(8);
    auto* glass = new SymbolView(QStringLiteral("magnifyingglass"), 12, search);
    glass->setColorRole(Theme::Role::secondaryLabel);
    searchRow->addWidget(glass);
    search_ = new QLineEdit(search);
    search_->setObjectName(QStringLiteral("participantSearchField"));
    search_->setPlaceholderText(localized("Teilnehmer suchen…"));
    search_->setFrame(false);
    search_->setFont(Theme::font(13));
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // Each edit of the field reaches the model at once. The way back, in sync(), blocks this
    // signal, so the two do not chase each other.
    connect(search_, &QLineEdit::textChanged, &model_, &VM::setParticipantSearchText);
    connect(search_, &QLineEdit::returnPressed, this, &SpeakerParticipantsColumn::takeTyped);
    // Finishes what takeTyped() began for a name nobody had. As long as the lookup finds no single
    // person of that name, madeByReturn_ stays set and the next change of the list tries again.
    connect(&model_, &VM::participantsChanged, this, [this] {
        if (madeByReturn_.isEmpty())
            return;
        if (StoredParticipant* made = ParticipantSearchPickerModel::onlyPersonNamed(madeByReturn_, model_.allParticipants())) {
            // Forgotten before the tap, so that a participantsChanged raised during the tap finds
            // no name left and cannot take the person twice.
            madeByReturn_.clear();
            model_.tapParticipant(made);
        }
    });
    searchRow->addWidget(search_, 1);
    clearSearch_
        = new SymbolButton(QStringLiteral("xmark.circle.fill"), 12, KitLabel::roleColor(Theme::Role::secondaryLabel), search);
    clearSearch_->setObjectName(QStringLiteral("clearSearchButton"));
    // Clearing the field emits textChanged, which empties the model's search text as well, so
    // nothing else has to be reset.
    connect(clearSearch_, &QAbstractButton::clicked, search_, &QLineEdit::clear);
    searchRow->addWidget(clearSearch_);
    auto* searchWrap = new QHBoxLayout();
    searchWrap->setContentsMargins(12, 4, 12, 0);
    searchWrap->addWidget(search);
    layout->addLayout(searchWrap);

    keysLine_ = KitLabel::tinted(
        localized("Tasten 1–9 = zuordnen"), 11, QFont::Normal, KitLabel::roleColor(Theme::Role::secondaryLabel), this);
    keysLine_->setObjectName(QStringLiteral("shortcutsLine"));
    keysLine_->setContentsMargins(12, 2, 12, 0);
    layout->addWidget(keysLine_);

    hint_ = new TintedBox([](const QPalette& p) { return Theme::withOpacity(Color::briselPrimary(p), 0.08); }, 8, this);
    hint_->setObjectName(QStringLiteral("assignmentHint"));
    auto* hintRow = new QHBoxLayout(hint_);
    hintRow->setContentsMargins(10, 10, 10, 10);
    hintRow->setSpacing(8);
    auto* hand = new SymbolView(QStringLiteral("hand.tap"), 14, hint_);
    hand->setColorProvider(Color::briselPrimaryIn);
    hintRow->addWidget(hand, 0, Qt::AlignTop);
    auto* hintText = KitLabel::tinted(localized("Klicke einen Teilnehmer an oder ziehe ihn auf einen Sprecher."), 13,
        QFont::Medium, KitLabel::roleColor(Theme::Role::label), hint_);
    hintText->setWordWrap(true);
    hintRow->addWidget(hintText, 1);
    auto* hintWrap = new QHBoxLayout();
    hintWrap->setContentsMargins(12, 6, 12, 0);
    hintWrap->addWidget(hint_);
    layout->addLayout(hintWrap);

    chipList_ = new QListView(this);
    chipList_->setObjectName(QStringLiteral("participantList"));
    chipList_->setModel(&chips_);
    chipList_->setItemDelegate(new ParticipantDragItemDelegate(chipList_));
    chipList_->setFrameShape(QFrame::NoFrame);
    // Chips are tapped, not selected: a click or a row key acts at once and leaves no row marked.
    chipList_->setSelectionMode(QAbstractItemView::NoSelection);
    chipList_->setDragEnabled(true);
    chipList_->setDragDropMode(QAbstractItemView::DragOnly);
    // A drag that ended as a move would make the view remove the dragged row; as a copy, the
    // person stays in the list and can be put on another speaker.
    chipList_->setDefaultDropAction(Qt::CopyAction);
    chipList_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    chipList_->setMouseTracking(true);

    // With the viewport unfilled, the tinted background of the column shows through behind the
    // chips.
    chipList_->viewport()->setAutoFillBackground(false);
    // Mouse and keyboard end in the same tapParticipant() call, so what a tap does is decided in
    // the model alone.
    connect(chipList_, &QListView::clicked, this, [this](const QModelIndex& index) {
        model_.tapParticipant(chips_.participantAt(index.row()));
    });
    // The digits typed on it go on to the window, which assigns by them.
    RowKeys::install(chipList_, [this](const QModelIndex& index) { model_.tapParticipant(chips_.participantAt(index.row())); });
    auto* inset = new QHBoxLayout();
    inset->setContentsMargins(12, 8, 12, 8);
    inset->addWidget(chipList_);
    layout->addLayout(inset, 1);

    // An empty list says why, and offers everybody when that finds someone.
    emptyList_ = new QWidget(this);
    emptyList_->setObjectName(QStringLiteral("emptyParticipants"));
    auto* empty = new QVBoxLayout(emptyList_);
    empty->setContentsMargins(16, 16, 16, 16);
    empty->setSpacing(8);
    emptyText_ = KitLabel::tinted(QString(), 12, QFont::Normal, KitLabel::roleColor(Theme::Role::secondaryLabel), emptyList_);
    emptyText_->setObjectName(QStringLiteral("emptyParticipantsText"));
    emptyText_->setWordWrap(true);
    emptyText_->setAlignment(Qt::AlignHCenter);
    empty->addWidget(emptyText_);
    emptyShowAll_ = new LinkButton(localized("Alle"), 12, Color::briselPrimaryIn, emptyList_);
    emptyShowAll_->setObjectName(QStringLiteral("emptyShowAllButton"));
    emptyShowAll_->setLook(QStringLiteral("person.3.fill"), QFont::Normal, Color::briselPrimaryIn);
    emptyShowAll_->setToolTip(localized("Alle Teilnehmer anzeigen"));
    // Sets the flag to true where the header button toggles it, so this button cannot switch the
    // company filter back on.
    connect(emptyShowAll_, &QAbstractButton::clicked, this, [this] { model_.setShowAllParticipants(true); });
    empty->addWidget(emptyShowAll_, 0, Qt::AlignHCenter);
    // Takes the same stretch as the chip list. sync() shows one of the two at a time, so the one
    // on show gets the free height.
    layout->addWidget(emptyList_, 1, Qt::AlignTop);
}

void SpeakerParticipantsColumn::takeTyped()
{
    // The forms' rule: a part of a name is clicked, not taken on Return.
    const std::optional<QString> name
        = ParticipantSearchPickerModel::nameOnReturn(search_->text(), model_.allParticipants());
    // Without a name the text stays in the field, where it goes on filtering and a chip can still
    // be clicked.
    if (!name)
        return;
    // The name is taken once: a second or held Return finds the field empty
    // and puts nobody on the next speaker.
    search_->clear();
    // Looks in allParticipants() and not in chips_, so the answer does not hang on which chips are
    // on show at the moment. The name was copied out of the field before, so clearing the field
    // does not touch it.
    if (StoredParticipant* named = ParticipantSearchPickerModel::onlyPersonNamed(*name, model_.allParticipants())) {
        model_.tapParticipant(named);
        return;
    }
    const QString typed = TextRules::readingOrderName(*name);
    // Noted before the add, because the model may report participantsChanged while
    // addTypedParticipant() is still running, and the handler must know the name by then. It is
    // the same string the model is given, so the later lookup asks for the name the person was
    // added with.
    madeByReturn_ = typed;
    model_.addTypedParticipant(typed);
}

// Copies in one direction, from the model to the widgets. The search field, whose change would
// write to the model, is blocked while it is set, so repeated calls change nothing there.
void SpeakerParticipantsColumn::sync()
{
    const bool context = model_.contextMode();
    participantsHeader_->titleLabel()->setText(context ? localized("Wer war dabei?") : localized("Teilnehmer"));
    // Without an assigned company there is nothing to filter by: the button is hidden and its look
    // is left as it was.
    const bool hasCompanies = !model_.assignedCustomerIDs().isEmpty();
    companyFilter_->setVisible(hasCompanies);
    if (hasCompanies) {
        // The text names the state that holds now and the tooltip the one a click leads to: while
        // everybody is shown it reads "Alle" and offers the company's people.
        const bool all = model_.showAllParticipants();
        KitLabel::ColorProvider color
            = all ? KitLabel::ColorProvider(Color::briselPrimaryIn) : KitLabel::roleColor(Theme::Role::secondaryLabel);
        companyFilter_->setText(all ? localized("Alle") : L10n::onlyCompany(model_.assignedCustomerNames()));
        companyFilter_->setLook(all ? QStringLiteral("person.3.fill") : QStringLiteral("person.3"), QFont::Normal, color);
        companyFilter_->setToolTip(all ? localized("Nur Unternehmens-Teilnehmer") : localized("Alle Teilnehmer anzeigen"));
        companyFilter_->updateGeometry();
    }
    // Compared first because setText() moves the cursor to the end, which would disturb typing in
    // the middle of a word. The blocker keeps the model's own text from coming back to it as an
    // edit.
    if (search_->text() != model_.participantSearchText()) {
        QSignalBlocker block(search_);
        search_->setText(model_.participantSearchText());
    }
    clearSearch_->setVisible(!model_.participantSearchText().isEmpty());
    const QString emptyText = model_.emptyListText();
    // The text itself is the switch: if it is empty the chips show, otherwise the explanation
    // takes their place.
    emptyList_->setVisible(!emptyText.isEmpty());
    chipList_->setVisible(emptyText.isEmpty());
    emptyText_->setText(emptyText);
    emptyShowAll_->setVisible(model_.offersShowAll());
    // In context mode the aids for assigning go away together: the keys line, the hint and
    // dragging. A click on a chip still reaches tapParticipant().
    keysLine_->setVisible(!context);
    // Outside context mode the hint also needs a speaker who is still open, so it goes once
    // nextUnassignedSpeaker() has none to give.
    hint_->setVisible(!context && model_.nextUnassignedSpeaker());
    chipList_->setDragEnabled(!context);
}
