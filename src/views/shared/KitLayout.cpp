/*
 * Empties layouts for rebuilding and composes margin-free rows and columns. Headings are built on
 * iconLabelRow, which is built on row; the row it returns belongs to no widget until the caller
 * installs it, as sectionHeading does.
 */
#include "views/shared/KitLayout.h"

#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace KitLayout {
namespace {
void clear(QLayout* layout, bool hide)
{
    // takeAt hands over the item, and deleting an item does not delete its widget, so each needs
    // its own deletion.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            if (hide)
                w->hide();
            w->deleteLater();
        }
        delete item;
    }
}
}

void clearLater(QLayout* layout) { clear(layout, false); }

void hideAndClearLater(QLayout* layout) { clear(layout, true); }

QHBoxLayout* row(int spacing, QWidget* owner)
{
    auto* l = owner ? new QHBoxLayout(owner) : new QHBoxLayout();
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

QVBoxLayout* column(int spacing, QWidget* owner)
{
    auto* l = owner ? new QVBoxLayout(owner) : new QVBoxLayout();
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

QHBoxLayout* iconLabelRow(const QString& symbol, int symbolSize, QWidget* label, int spacing, RowEnd end)
{
    auto* row = KitLayout::row(spacing);
    // The label must not be null. If it has no parent yet, the symbol has none either until the
    // row is set on a widget, which adopts both.
    auto* icon = new SymbolView(symbol, symbolSize, label->parentWidget());
    icon->setColorRole(Theme::Role::secondaryLabel);
    row->addWidget(icon);
    row->addWidget(label, end == RowEnd::labelFills ? 1 : 0);
    if (end == RowEnd::stretch)
        row->addStretch(1);
    return row;
}

QWidget* sectionHeading(const QString& symbol, const QString& title, QWidget* parent)
{
    auto* heading = new QWidget(parent);
    auto* label = new KitLabel(title, heading);
    label->setFont(Theme::font(13, QFont::DemiBold));
    label->setColorRole(Theme::Role::secondaryLabel);
    heading->setLayout(iconLabelRow(symbol, 12, label));
    return heading;
}
}
