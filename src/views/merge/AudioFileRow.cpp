#include "views/merge/AudioFileRow.h"

#include "presentation/merge/AudioFileListModel.h"
#include "views/shared/KitPaint.h"
#include "views/shared/Theme.h"

#include <QMouseEvent>
#include <QPainter>

using Roles = AudioFileListModel::Roles;

AudioFileRow::AudioFileRow(ActionHandler onAction, QObject* parent)
    : QStyledItemDelegate(parent)
    , onAction_(std::move(onAction))
{
}

QSize AudioFileRow::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    const int column = QFontMetrics(Theme::font(13, QFont::Medium)).height() + 2 + QFontMetrics(Theme::font(10)).height();
    return QSize(0, 2 * MergeRowControls::margin + std::max(column, MergeRowControls::removeSymbol));
}

MergeRowControls::Geometry AudioFileRow::geometry(const QRect& row, const QModelIndex& index)
{
    const QString length = index.data(Roles::DurationTextRole).toString();
    return MergeRowControls::layout(row, QFontMetrics(MergeRowControls::monospaced(13)).horizontalAdvance(length) + 1);
}

void AudioFileRow::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette& pal = option.palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const auto g = geometry(option.rect, index);
    MergeRowControls::paintPosition(painter, g.position, index.data(Roles::PositionRole).toString(), pal);

    const QFont nameFont = Theme::font(13, QFont::Medium);
    const QFont extFont = Theme::font(10);
    const int nameHeight = QFontMetrics(nameFont).height();
    const int extHeight = QFontMetrics(extFont).height();
    const int top = g.content.center().y() - (nameHeight + 2 + extHeight) / 2;
    painter->setFont(nameFont);
    painter->setPen(Theme::color(Theme::Role::label, pal));
    painter->drawText(QRect(g.content.left(), top, g.content.width(), nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(index.data(Roles::BaseNameRole).toString(), nameFont, g.content.width()));
    painter->setFont(extFont);
    painter->setPen(Theme::color(Theme::Role::secondaryLabel, pal));
    painter->drawText(QRect(g.content.left(), top + nameHeight + 2, g.content.width(), extHeight),
        Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(index.data(Roles::ExtensionRole).toString(), extFont, g.content.width()));

    painter->setFont(MergeRowControls::monospaced(13));
    painter->drawText(g.trailing, Qt::AlignRight | Qt::AlignVCenter, index.data(Roles::DurationTextRole).toString());

    MergeRowControls::paintButtons(painter, g, index.data(Roles::CanMoveUpRole).toBool(),
        index.data(Roles::CanMoveDownRole).toBool(), pal);
    if (index.data(Roles::CanMoveDownRole).toBool())
        MergeRowControls::paintDivider(painter, option.rect, pal);
    painter->restore();
}

bool AudioFileRow::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const auto action = MergeRowControls::hit(geometry(option.rect, index), mouse->position().toPoint(),
        index.data(Roles::CanMoveUpRole).toBool(), index.data(Roles::CanMoveDownRole).toBool());
    if (action == MergeRowControls::Action::none || !onAction_)
        return false;
    onAction_(index.row(), action);
    return true;
}
