/*
 * Adds a coloured dot to the menu rows whose model data says the meeting is running, and leaves
 * the others as the base class draws them.
 */
#include "views/recorder/MeetingMenuDelegate.h"

#include "presentation/MeetingMenuModel.h"
#include "views/shared/Color.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

void MeetingMenuDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base class goes first: it fills the option from the model and would overwrite an icon
    // set earlier.
    QStyledItemDelegate::initStyleOption(option, index);
    if (!index.data(MeetingMenuModel::RunningRole).toBool())
        return;
    option->icon = SymbolIcon::icon(QStringLiteral("circle.fill"), Color::briselError());
    option->decorationSize = QSize(11, 11);
    // Styles draw the icon only when this feature is set.
    option->features |= QStyleOptionViewItem::HasDecoration;
}

