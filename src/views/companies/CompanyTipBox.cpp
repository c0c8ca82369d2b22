/*
 * Lays out an icon and a wrapping text in one row on a box tinted with a tenth of the accent
 * colour.
 */
#include "views/companies/CompanyTipBox.h"

#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>

CompanyTipBox::CompanyTipBox(const QString& text, QWidget* parent)
    : TintedBox(TintedBox::tinted(Color::briselAccent(), 0.1), 8, parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(6);
    auto* bulb = new SymbolView(QStringLiteral("lightbulb"), 12, this);
    bulb->setColorProvider([](const QPalette&) { return Color::briselAccent(); });
    // Aligned to the top, so the bulb stays beside the first line when the text wraps.
    row->addWidget(bulb, 0, Qt::AlignTop);
    auto* label = new KitLabel(text, this);
    label->setFont(Theme::font(11));
    label->setColorRole(Theme::Role::secondaryLabel);
    label->setWordWrap(true);
    row->addWidget(label, 1);
}
