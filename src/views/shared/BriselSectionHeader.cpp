/*
 * Lays out an optional symbol and a title in a padded row, both in the secondary label colour.
 */
#include "views/shared/BriselSectionHeader.h"

#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"

#include <QHBoxLayout>

BriselSectionHeader::BriselSectionHeader(const QString& title, const QString& icon, QWidget* parent)
    : QWidget(parent)
    , title_(new KitLabel(title, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(6);
    // With an empty icon no symbol is made and symbol_ stays null, so the row has neither a blank
    // place nor the 6 pixel gap before the title.
    if (!icon.isEmpty()) {
        symbol_ = new SymbolView(icon, 12, this);
        symbol_->setColorRole(Theme::Role::secondaryLabel);
        row->addWidget(symbol_, 0, Qt::AlignVCenter);
    }
    title_->setFont(Theme::font(13, QFont::DemiBold));
    title_->setColorRole(Theme::Role::secondaryLabel);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString BriselSectionHeader::title() const
{
    return title_->text();
}
