/*
 * Edits the vocabulary of one participant. A typed term passes through
 * ParticipantDirectoryRules::trimmedTerm into the stored participant, and a chip's button takes
 * its term out again. Neither path touches the chips itself: the participant's changed signal runs
 * rebuildChips, which draws them anew from the stored list. The participant is held in a QPointer,
 * so the tab can outlive it and then counts as having no terms.
 */
#include "views/mainwindow/participants/ParticipantKeytermsTab.h"

#include "localization/LocalizationService.h"
#include "models/StoredParticipant.h"
#include "presentation/ParticipantDirectoryRules.h"
#include "views/shared/BriselIconButton.h"
#include "views/shared/FlowLayout.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

ParticipantKeytermsTab::ParticipantKeytermsTab(StoredParticipant* participant, QWidget* parent)
    : QWidget(parent)
    , participant_(participant)
{
    setObjectName(QStringLiteral("participantKeytermsTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(12);
    auto* hint = new KitLabel(localized("Begriffe, die bei der Transkription priorisiert werden."), this);
    hint->setFont(Theme::font(11));
    hint->setColorRole(Theme::Role::secondaryLabel);
    hint->setContentsMargins(16, 0, 16, 0);
    hint->setWordWrap(true);
    column->addWidget(hint);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(16, 0, 16, 0);
    chips_ = new QWidget(body);
    chips_->setObjectName(QStringLiteral("keytermChips"));
    // rebuildChips fetches this layout through chips_->layout() and casts it without a check, so
    // chips_ must keep a FlowLayout.
    new FlowLayout(5, chips_);
    bodyLayout->addWidget(chips_);
    empty_ = new KitLabel(localized("Noch keine Schlüsselbegriffe — füge unten einen neuen hinzu."), body);
    empty_->setObjectName(QStringLiteral("noKeyterms"));
    empty_->setFont(Theme::font(12));
    empty_->setColorRole(Theme::Role::secondaryLabel);
    empty_->setWordWrap(true);
    bodyLayout->addWidget(empty_);
    // Takes up the spare height, so a few chips stay at the top of the scroll area.
    bodyLayout->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    column->addWidget(line);

    auto* input = new QHBoxLayout;
    input->setContentsMargins(16, 0, 16, 0);
    input->setSpacing(8);
    input_ = new QLineEdit(this);
    input_->setObjectName(QStringLiteral("newKeytermField"));
    input_->setPlaceholderText(localized("Neuer Begriff"));
    input_->setFont(Theme::font(12));
    input->addWidget(input_, 1);
    add_ = new BriselIconButton(QStringLiteral("plus"), [this] { addTerm(); }, this);
    add_->setObjectName(QStringLiteral("addKeytermButton"));
    input->addWidget(add_);
    column->addLayout(input);
    connect(input_, &QLineEdit::returnPressed, this, &ParticipantKeytermsTab::addTerm);
    // Uses the same trimming as addTerm, so the button is enabled exactly when the text would
    // yield a term.
    connect(input_, &QLineEdit::textChanged, this,
        [this](const QString& text) { add_->setEnabled(!ParticipantDirectoryRules::trimmedTerm(text).isEmpty()); });
    // An empty new field emits no textChanged, so the starting state is set by hand.
    add_->setEnabled(false);
    if (participant)
        connect(participant, &PersistentModel::changed, this, &ParticipantKeytermsTab::rebuildChips);
    rebuildChips();
}

// The Return key gets here even while the button is disabled, so the empty term is refused here
// too. A refused term leaves the field as it is.
void ParticipantKeytermsTab::addTerm()
{
    const QString term = ParticipantDirectoryRules::trimmedTerm(input_->text());
    if (term.isEmpty() || !participant_)
        return;
    participant_->addToVocabulary({term});
    // Clearing emits textChanged, which disables the add button again.
    input_->clear();
}

void ParticipantKeytermsTab::rebuildChips()
{
    auto* flow = static_cast<FlowLayout*>(chips_->layout());
    // A click on a chip's own remove button can lead here through the changed signal, so the old
    // chips must not be destroyed on the spot.
    KitLayout::clearLater(flow);
    const QStringList terms = participant_ ? participant_->customVocabulary() : QStringList();
    for (const QString& term : terms) {
        auto* chip = new TintedBox(
            [](const QPalette& p) { return Theme::withOpacity(Theme::color(Theme::Role::separator, p), 0.3); }, 4, chips_);
        chip->setObjectName(QStringLiteral("keytermChip"));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(7, 3, 7, 3);
        row->setSpacing(4);
        auto* text = new KitLabel(term, chip);
        text->setFont(Theme::font(11));
        row->addWidget(text);
        auto* remove = new SymbolButton(QStringLiteral("xmark"), 9,
            [](const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); }, chip);
        // The term is captured by value because the loop's list is gone by the time of the click.
        connect(remove, &SymbolButton::clicked, this, [this, term] {
            if (participant_)
                participant_->removeFromVocabulary(term);
        });
        row->addWidget(remove);
        flow->addWidget(chip);
    }
    // Exactly one of the two is visible: the chips, or the hint that there are none.
    chips_->setVisible(!terms.isEmpty());
    empty_->setVisible(terms.isEmpty());
}
