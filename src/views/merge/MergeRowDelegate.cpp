/*
 * Paints a merge list row and turns a left-button release on one of its buttons into a call of the
 * action handler. Both paths ask the subclass's rowGeometry() and read the move flags from the
 * model, so picture and click areas agree.
 */
#include "views/merge/MergeRowDelegate.h"

#include <QMouseEvent>
#include <QPainter>

MergeRowDelegate::MergeRowDelegate(RowRoles roles, ActionHandler onAction, QObject* parent)
    : QStyledItemDelegate(parent)
    , roles_(roles)
    , onAction_(std::move(onAction))
{
}

QSize MergeRowDelegate::rowSize(int columnHeight)
{
    // A text column of 36 gives 24 + 36 = 60; one of 10 gives 40, as the remove button needs 16.
    return QSize(0, 2 * MergeRowControls::margin + std::max(columnHeight, MergeRowControls::removeSymbol));
}

void MergeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette& pal = option.palette;
    // The view hands the same painter to row after row, so pen, font and render hint must not leak
    // into the next one.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const auto g = rowGeometry(option.rect, index);
    MergeRowControls::paintPosition(painter, g.position, index.data(roles_.position).toString(), pal);
    paintContent(painter, g, index, pal);
    const bool canMoveDown = index.data(roles_.canMoveDown).toBool();
    MergeRowControls::paintButtons(painter, g, index.data(roles_.canMoveUp).toBool(), canMoveDown, pal);
    // The divider separates a row from the one below, so a row that cannot move down gets none.
    if (canMoveDown)
        MergeRowControls::paintDivider(painter, option.rect, pal);
    painter->restore();
}

bool MergeRowDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const auto action = MergeRowControls::hit(rowGeometry(option.rect, index), mouse->position().toPoint(),
        index.data(roles_.canMoveUp).toBool(), index.data(roles_.canMoveDown).toBool());
    if (action == MergeRowControls::Action::none || !onAction_)
        return false;
    // The handler may change the model, so index is not used after this call.
    onAction_(index.row(), action);
    return true;
}
