/*
 * Puts a panel with symbol, title, check mark and subtitle over the whole area of a button that
 * paints nothing itself. The panel does the drawing while the button underneath receives the
 * clicks. Because the layout belongs to the panel and not to the card, the card passes on its size
 * hints and resizes by hand.
 */
#include "views/workshop/WorkshopModeCard.h"

#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/workshop/WorkshopPanel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

WorkshopModeCard::WorkshopModeCard(const QString& symbol, const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent)
    , panel_(new WorkshopPanel(0.04, 0.15, 1, 8, this))
{
    setCursor(Qt::PointingHandCursor);
    // Never painted here, since paintEvent() is empty; it gives the button a text that assistive
    // technology can read.
    setText(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto* icon = new SymbolView(symbol, 14);
    icon->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    row->addWidget(icon);
    auto* titleLabel = new KitLabel(title);
    titleLabel->setObjectName(QStringLiteral("modeCardTitle"));
    titleLabel->setFont(Theme::font(13, QFont::DemiBold));
    row->addWidget(titleLabel);
    row->addStretch(1);
    check_ = new SymbolView(QStringLiteral("checkmark.circle.fill"), 14);
    check_->setObjectName(QStringLiteral("modeCardCheck"));
    check_->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    check_->hide();
    row->addWidget(check_);
    column->addLayout(row);
    auto* sub = new KitLabel(subtitle);
    sub->setFont(Theme::font(12));
    sub->setColorRole(Theme::Role::secondaryLabel);
    sub->setWordWrap(true);
    column->addWidget(sub);
    // The card is one button: its content never takes the click.
    for (QWidget* child : panel_->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The loop above reaches the widgets that exist at that moment, so it has to come after the
    // last one is added. The panel itself is not among its own children and needs the attribute
    // separately.
    panel_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The unselected numbers repeat those given to the panel in the constructor: 0.04, 0.15 and 1.
// Change both places together, or a card deselected once looks different from a new one.
void WorkshopModeCard::setSelected(bool selected)
{
    selected_ = selected;
    check_->setVisible(selected);
    panel_->setLook(selected ? 0.12 : 0.04, selected ? 0.45 : 0.15, selected ? 2 : 1);
}

QSize WorkshopModeCard::sizeHint() const
{
    return panel_->layout()->sizeHint();
}

// The subtitle wraps, so a narrower card needs more height; the panel's layout computes it.
int WorkshopModeCard::heightForWidth(int width) const
{
    return panel_->layout()->totalHeightForWidth(width);
}

// QAbstractButton leaves this pure virtual, so an override has to exist even though the panel
// paints.
void WorkshopModeCard::paintEvent(QPaintEvent*)
{
}

void WorkshopModeCard::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    panel_->setGeometry(rect());
}
