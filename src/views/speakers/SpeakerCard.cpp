/*
 * Builds one speaker's card once, from a set of inputs, as a row of avatar, text column and a
 * trailing clear button or hint. Whether a participant is assigned decides the colours, the name
 * line and the trailing element, while workshop mode adds a badge and either a share line or a
 * merge link. The card changes nothing itself: clicks go to the callbacks in the inputs, two of
 * which are handed to the base frame. Nothing here updates the texts later, so changed inputs call
 * for a new card.
 */
#include "views/speakers/SpeakerCard.h"

#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "services/store/MeetingActionGate.h"
#include "views/LinkButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

// The label comes back without a place in any layout, and the test for an empty mark is left to
// the caller.
QLabel* SpeakerCard::markLabel(const QString& mark, QWidget* parent)
{
    // Two people of one name are told apart by this line alone: it wraps
    // rather than shortens in the card's narrow column.
    auto* label = KitLabel::tinted(mark, 11, QFont::Normal, KitLabel::roleColor(Theme::Role::secondaryLabel), parent);
    label->setObjectName(QStringLiteral("assignedMark"));
    label->setWordWrap(true);
    return label;
}

// The mapping is dereferenced without a test, so it must not be null. The participant may be null,
// which means that the speaker is unassigned.
SpeakerCard::SpeakerCard(Inputs in, QWidget* parent)
    : SpeakerCardFrame({in.mapping->speakerLabel()}, in.assignedParticipant != nullptr, in.isActiveTarget, {in.onSelectTarget, in.onAssign}, parent)
{
    const QString speakerLabel = in.mapping->speakerLabel();
    setObjectName(QStringLiteral("speakerCard-") + speakerLabel);
    setToolTip(L10n::speakerCardTooltip(speakerLabel));
    const bool assigned = in.assignedParticipant != nullptr;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);

    // The label in its circle.
    auto* avatar = new TintedBox(
        [assigned](const QPalette& p) {
            // The flag is captured by value because the colour function is kept by the box and
            // outlives this constructor.
            return Theme::withOpacity(assigned ? Color::briselSuccess() : Color::briselPrimary(p), assigned ? 0.15 : 0.12);
        },
        16, this);
    // The side of 32 goes with the radius of 16 given above: half the side makes the box a circle,
    // so the two change together.
    avatar->setFixedSize(32, 32);
    auto* avatarLayout = new QHBoxLayout(avatar);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    auto* avatarText = KitLabel::tinted(speakerLabel, 13, QFont::Bold,
        assigned ? KitLabel::ColorProvider(Color::briselSuccessIn) : KitLabel::ColorProvider(Color::briselPrimaryIn), avatar);
    avatarText->setAlignment(Qt::AlignCenter);
    avatarLayout->addWidget(avatarText);
    row->addWidget(avatar, 0, Qt::AlignVCenter);

    // This column belongs to no widget until it is added to the row further down, so its labels
    // are given the card as parent explicitly.
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    if (assigned) {
        auto* nameRow = new QHBoxLayout();
        nameRow->setSpacing(4);
        auto* name = KitLabel::tinted(in.assignedParticipant->name(), 13, QFont::Medium, KitLabel::roleColor(Theme::Role::label), this);
        name->setObjectName(QStringLiteral("assignedName"));
        // A long name is shortened, unlike the mark below it, which wraps to stay readable in
        // full.
        name->setElideMode(Qt::ElideRight);
        nameRow->addWidget(name);
        auto* check = new SymbolView(QStringLiteral("checkmark.circle.fill"), 11, this);
        check->setColorProvider(Color::briselSuccessIn);
        nameRow->addWidget(check);
        // The lock is looked at only inside the assigned branch, so a locked mapping without a
        // participant shows no lock.
        if (in.mapping->userLocked()) {
            auto* lock = new SymbolView(QStringLiteral("lock.fill"), 11, this);
            lock->setObjectName(QStringLiteral("lockSymbol"));
            lock->setColorProvider(KitLabel::roleColor(Theme::Role::secondaryLabel, 0.6));
            lock->setToolTip(localized("Manuell zugeordnet — wird bei AI-Re-Runs nicht überschrieben."));
            nameRow->addWidget(lock);
        }
        // The stretch takes the spare width, which keeps the check mark and the lock right behind
        // the name.
        nameRow->addStretch(1);
        column->addLayout(nameRow);
        if (!in.assignedMark.isEmpty())
            column->addWidget(markLabel(in.assignedMark, this));
    } else {
        auto* name = KitLabel::tinted(
            L10n::speakerLabel(speakerLabel), 13, QFont::Medium, KitLabel::roleColor(Theme::Role::label), this);
        name->setObjectName(QStringLiteral("speakerLabel"));
        column->addWidget(name);
    }
    // The speaking share stands outside the branches above, so assigned and unassigned cards both
    // show it.
    column->addWidget(KitLabel::tinted(
        L10n::speakingShare(in.speakingPercentage), 11, QFont::Normal, KitLabel::roleColor(Theme::Role::secondaryLabel), this));

    if (in.isWorkshopMode) {
        auto* badgeRow = new QHBoxLayout();
        badgeRow->setSpacing(6);
        if (in.isWorkshopMainSpeaker) {
            badgeRow->addWidget(
                workshopBadge(localized("Hauptsprecher"), QStringLiteral("person.wave.2"), Color::briselPrimaryIn));
            badgeRow->addStretch(1);
        } else {
            badgeRow->addWidget(workshopBadge(
                localized("Publikum"), QStringLiteral("person.3"), KitLabel::roleColor(Theme::Role::secondaryLabel)));
            badgeRow->addStretch(1);
        }
        column->addLayout(badgeRow);
        // The texts beside the badge are long: they get a line of their own
        // rather than pushing the card wider than its column.
        if (in.isWorkshopMainSpeaker) {
            // This line words the same percentage as the general share line above, so a main
            // speaker's card shows the figure twice.
            auto* share = KitLabel::tinted(
                L10n::mainSpeakerShare(in.speakingPercentage), 10, QFont::Normal, Color::briselPrimaryIn, this);
            share->setObjectName(QStringLiteral("mainSpeakerShare"));
            column->addWidget(share);
        }
        if (!in.isWorkshopMainSpeaker && in.onMergeToMainSpeaker) {
            // The link needs three things at once: workshop mode, a speaker who is not the main
            // one, and a merge callback. Without the callback the card shows just the audience
            // badge.
            auto* merge = new LinkButton(localized("Dieses Label ist auch der Hauptsprecher"), 10, Color::briselPrimaryIn, this);
            merge->setObjectName(QStringLiteral("mergeToMainSpeakerButton"));
            merge->setLook(QStringLiteral("arrow.triangle.merge"), QFont::Medium, Color::briselPrimaryIn);
            merge->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::edit));
            // A refusal disables the link and its text replaces the explanation in the tooltip.
            // What counts is that a refusal is present, not what it says: even an empty string
            // disables the link.
            merge->setEnabled(!in.mergeRefusal);
            merge->setToolTip(in.mergeRefusal.value_or(localized(
                "Hängt dieses Label auf den Hauptsprecher um — für den Fall, dass der Hauptsprecher auf zwei Sprecher gesplittet wurde.")));
            connect(merge, &QAbstractButton::clicked, this, in.onMergeToMainSpeaker);
            column->addWidget(merge, 0, Qt::AlignLeft);
        }
    }
    if (assigned)
        column->addWidget(KitLabel::tinted(localized("Gilt für das ganze Transkript"), 10, QFont::Normal,
            KitLabel::roleColor(Theme::Role::secondaryLabel, 0.7), this));
    // This does not depend on the assigned branch: the list of other labels alone decides, and an
    // empty list adds no line.
    if (!in.alsoAssignedToLabels.isEmpty()) {
        auto* also = KitLabel::tinted(L10n::alsoAssignedTo(in.alsoAssignedToLabels), 10, QFont::Normal,
            KitLabel::roleColor(Theme::Role::secondaryLabel, 0.8), this);
        also->setObjectName(QStringLiteral("alsoAssignedTo"));
        also->setElideMode(Qt::ElideRight);
        column->addWidget(also);
    }
    // The stretch factor of 1 gives the column the spare width, so the avatar stays at the left
    // edge and the button or hint at the right.
    row->addLayout(column, 1);

    if (assigned) {
        auto* clear
            = new SymbolButton(QStringLiteral("xmark.circle"), 14, KitLabel::roleColor(Theme::Role::secondaryLabel), this);
        clear->setObjectName(QStringLiteral("clearButton"));
        clear->setCursor(Qt::PointingHandCursor);
        // With the card as context object, the connection ends when the card is destroyed.
        connect(clear, &QAbstractButton::clicked, this, in.onClear);
        row->addWidget(clear, 0, Qt::AlignVCenter);
    } else {
        // An unassigned card has nothing to clear, so the hint stands in for the button. The
        // column is already part of the row here, yet it can still take the hint as its last line.
        auto* hint = KitLabel::tinted(
            localized("← Teilnehmer zuordnen"), 11, QFont::Normal, KitLabel::roleColor(Theme::Role::secondaryLabel, 0.6), this);
        hint->setObjectName(QStringLiteral("assignHint"));
        // Beside a Workshop's badge and merge link the hint would push the
        // card wider than its column: there it takes a line of its own.
        if (in.isWorkshopMode)
            column->addWidget(hint);
        else
            row->addWidget(hint, 0, Qt::AlignVCenter);
    }
}

// One colour function serves the background, symbol and text, so the three follow the palette
// together. The badge is a child of the card, but the caller has to put it into a layout.
QWidget* SpeakerCard::workshopBadge(const QString& title, const QString& systemImage, std::function<QColor(const QPalette&)> tint)
{
    // The function is copied into the lambda, since the parameter is gone once this method
    // returns. The background uses the colour at 0.12 opacity, which leaves the full-strength text
    // legible on it.
    auto* badge = new TintedBox([tint](const QPalette& p) { return Theme::withOpacity(tint(p), 0.12); }, 8, this);
    badge->setObjectName(QStringLiteral("workshopBadge"));
    auto* l = new QHBoxLayout(badge);
    l->setContentsMargins(6, 2, 6, 2);
    l->setSpacing(4);
    auto* symbol = new SymbolView(systemImage, 9, badge);
    symbol->setColorProvider(tint);
    l->addWidget(symbol);
    auto* text = KitLabel::tinted(title, 10, QFont::DemiBold, tint, badge);
    l->addWidget(text);
    return badge;
}
