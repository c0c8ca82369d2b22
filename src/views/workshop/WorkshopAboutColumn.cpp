/*
 * Lays out the mode choice, the introduction and the hint in one column and keeps them in step
 * with the model. Data runs in a circle: a click on a card sets the mode in the model, and sync
 * reads that mode back and updates the cards and texts. The cards are therefore not marked by the
 * click itself. After construction the introduction and the hint are empty and no card has been
 * marked, so sync has to be called once before the column is of use.
 */
#include "views/workshop/WorkshopAboutColumn.h"

#include "localization/LocalizationService.h"
#include "presentation/workshop/WorkshopStartViewModel.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/SymbolView.h"
#include "views/workshop/WorkshopModeCard.h"
#include "views/workshop/WorkshopPanel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using Mode = WorkshopStartViewModel::WorkshopMode;
using KitLayout::row;

// The three builders create the cards and labels that sync writes to, so they all run here. The
// model is kept as a plain pointer, not owned, and must outlive the column.
WorkshopAboutColumn::WorkshopAboutColumn(WorkshopStartViewModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
{
    setObjectName(QStringLiteral("workshopAbout"));
    auto* items = KitLayout::column(24, this);
    items->addWidget(buildModeSection());
    items->addWidget(buildIntroSection());
    items->addWidget(buildHintBox());
    items->addStretch(1);
}

QWidget* WorkshopAboutColumn::buildModeSection()
{
    auto* section = new QWidget();
    section->setObjectName(QStringLiteral("modusSektion"));
    auto* l = KitLayout::column(8, section);
    l->addWidget(KitLayout::sectionHeading(QStringLiteral("rectangle.on.rectangle"), localized("Modus wählen")));
    auto* cards = row(8);
    keynoteCard_ = new WorkshopModeCard(QStringLiteral("person.crop.circle"), localized("Keynote / Vortrag"), localized("Ein Hauptsprecher + Publikum"));
    keynoteCard_->setObjectName(QStringLiteral("keynoteCard"));
    openCard_ = new WorkshopModeCard(QStringLiteral("person.3"), localized("Offener Workshop"), localized("Sprecher automatisch erkennen"));
    openCard_->setObjectName(QStringLiteral("openCard"));
    // The click handlers change nothing but the model. Marking a card here as well would give the
    // selection a second source that could drift from the model's mode.
    connect(keynoteCard_, &QAbstractButton::clicked, this, [this] { model_->setMode(Mode::keynote); });
    connect(openCard_, &QAbstractButton::clicked, this, [this] { model_->setMode(Mode::open); });
    cards->addWidget(keynoteCard_, 1, Qt::AlignTop);
    cards->addWidget(openCard_, 1, Qt::AlignTop);
    auto* cardBox = new QWidget();
    // The limit sits on a box around both cards, so they share at most 600 equally instead of
    // spreading over a wide window. The hint box has the same limit.
    cardBox->setMaximumWidth(600);
    cardBox->setLayout(cards);
    l->addWidget(cardBox);
    return section;
}

QWidget* WorkshopAboutColumn::buildIntroSection()
{
    auto* section = new QWidget();
    section->setObjectName(QStringLiteral("introSektion"));
    auto* l = KitLayout::column(8, section);
    auto* heading = row(10);
    auto* icon = new SymbolView(QStringLiteral("person.wave.2"), 18);
    icon->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    heading->addWidget(icon, 0, Qt::AlignVCenter);
    heading->addWidget(KitLabel::withFont(localized("Workshop transkribieren"), 17, QFont::Bold), 0, Qt::AlignVCenter);
    heading->addStretch(1);
    l->addLayout(heading);
    // Created empty, since the text depends on the mode; sync fills it.
    introText_ = KitLabel::withFont(QString(), 13, QFont::Normal, true);
    introText_->setObjectName(QStringLiteral("introText"));
    introText_->setWordWrap(true);
    l->addWidget(introText_);
    return section;
}

QWidget* WorkshopAboutColumn::buildHintBox()
{
    auto* box = new WorkshopPanel(0.06, 0.15, 1, 8);
    box->setObjectName(QStringLiteral("hintBox"));
    box->setMaximumWidth(600);
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(8, 8, 8, 8);
    l->setSpacing(10);
    auto* icon = new SymbolView(QStringLiteral("info.circle"), 14);
    icon->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    // Aligned to the top, so the icon stays beside the title when the texts wrap over several
    // lines.
    l->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    hintTitle_ = KitLabel::withFont(QString(), 13, QFont::DemiBold);
    hintTitle_->setObjectName(QStringLiteral("hintTitle"));
    hintTitle_->setWordWrap(true);
    hintBody_ = KitLabel::withFont(QString(), 12, QFont::Normal, true);
    hintBody_->setObjectName(QStringLiteral("hintBody"));
    hintBody_->setWordWrap(true);
    texts->addWidget(hintTitle_);
    texts->addWidget(hintBody_);
    l->addLayout(texts, 1);
    return box;
}

// Sets everything from the model, whatever changed, so calling it again without a change does no
// harm. The language is asked for at each call, so the introduction and the hint come in the one
// current at that moment.
void WorkshopAboutColumn::sync()
{
    const Mode mode = model_->mode();
    const QString language = LocalizationService::shared().currentLanguage();
    keynoteCard_->setSelected(mode == Mode::keynote);
    openCard_->setSelected(mode == Mode::open);
    introText_->setText(WorkshopStartViewModel::introText(mode, language));
    hintTitle_->setText(WorkshopStartViewModel::hintTitle(mode, language));
    hintBody_->setText(WorkshopStartViewModel::hintBody(mode, language));
}
