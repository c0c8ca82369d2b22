/*
 * Builds the card for several labels merged into one speaker: a pill with the joined labels, a
 * column with the name, the speaking share and the split link, and a clear button. Everything is
 * laid out once in the constructor from the inputs, and nothing here updates the texts later.
 * Clicks on the two buttons go straight to the callbacks given, while selecting and assigning are
 * handed to the frame it derives from.
 */
#include "views/speakers/GroupedSpeakerCard.h"

#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "views/LinkButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"
#include "views/speakers/SpeakerCard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

// Only exactly "de" gives German; any other value, "de-DE" included, falls to English.
QString GroupedSpeakerCard::splitTitle(const QString& language)
{
    return language == QLatin1String("de") ? QStringLiteral("Labels trennen") : QStringLiteral("Split labels");
}

QString GroupedSpeakerCard::splitToolTip(const QString& language)
{
    return language == QLatin1String("de")
        ? QStringLiteral("Löst die automatische Zusammenführung auf — die Labels werden wieder einzeln zuordenbar.")
        : QStringLiteral("Undoes the automatic merge — the labels become individually assignable again.");
}

GroupedSpeakerCard::GroupedSpeakerCard(Inputs in, QWidget* parent)
    : SpeakerCardFrame(in.labels, true, in.isActiveTarget, {in.onSelectTarget, in.onAssign}, parent)
{
    // The labels "A" and "B" give "groupedSpeakerCard-A+B"; the name depends on their order.
    setObjectName(QStringLiteral("groupedSpeakerCard-") + in.labels.join(QLatin1Char('+')));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);

    // The radius of 16 is half the fixed height of 32, which makes the ends half circles; change
    // both together. The colour is asked for inside the function, at each paint, where
    // TintedBox::tinted would keep the one from construction.
    auto* pill = new TintedBox([](const QPalette&) { return Theme::withOpacity(Color::briselSuccess(), 0.15); }, 16, this);
    pill->setFixedHeight(32);
    auto* pillLayout = new QHBoxLayout(pill);
    pillLayout->setContentsMargins(10, 0, 10, 0);
    auto* pillText = KitLabel::tinted(in.labels.join(QStringLiteral(" + ")), 12, QFont::Bold, Color::briselSuccessIn, pill);
    pillText->setObjectName(QStringLiteral("labelPill"));
    pillLayout->addWidget(pillText);
    row->addWidget(pill, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(4);
    auto* name = KitLabel::tinted(in.participantName, 13, QFont::Medium, KitLabel::roleColor(Theme::Role::label), this);
    name->setObjectName(QStringLiteral("assignedName"));
    name->setElideMode(Qt::ElideRight);
    nameRow->addWidget(name);
    auto* check = new SymbolView(QStringLiteral("checkmark.circle.fill"), 11, this);
    check->setColorProvider(Color::briselSuccessIn);
    nameRow->addWidget(check);
    // The stretch takes the spare width, so the check mark stays next to the name instead of
    // drifting to the right.
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    // Without a mark no widget is added, so the column shows no empty line or extra spacing.
    if (!in.participantMark.isEmpty())
        column->addWidget(SpeakerCard::markLabel(in.participantMark, this));
    column->addWidget(KitLabel::tinted(
        L10n::speakingShare(in.speakingPercentage), 11, QFont::Normal, KitLabel::roleColor(Theme::Role::secondaryLabel), this));
    column->addWidget(KitLabel::tinted(localized("Gilt für das ganze Transkript"), 10, QFont::Normal,
        KitLabel::roleColor(Theme::Role::secondaryLabel, 0.7), this));
    // Read once, so the link's title and its tooltip are in the same language.
    const QString language = LocalizationService::shared().currentLanguage();
    auto* split = new LinkButton(splitTitle(language), 10, Color::briselPrimaryIn, this);
    split->setObjectName(QStringLiteral("splitButton"));
    split->setLook(QStringLiteral("arrow.triangle.branch"), QFont::Medium, Color::briselPrimaryIn);
    split->setToolTip(splitToolTip(language));
    connect(split, &QAbstractButton::clicked, this, in.onSplit);
    auto* splitRow = new QHBoxLayout();
    splitRow->addWidget(split);
    splitRow->addStretch(1);
    column->addLayout(splitRow);
    // The column alone has a stretch factor, so it takes the width left over by the pill and the
    // clear button.
    row->addLayout(column, 1);

    auto* clear = new SymbolButton(QStringLiteral("xmark.circle"), 14, KitLabel::roleColor(Theme::Role::secondaryLabel), this);
    clear->setObjectName(QStringLiteral("clearButton"));
    clear->setCursor(Qt::PointingHandCursor);
    connect(clear, &QAbstractButton::clicked, this, in.onClear);
    row->addWidget(clear, 0, Qt::AlignVCenter);
}
