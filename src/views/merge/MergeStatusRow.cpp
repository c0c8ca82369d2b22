/*
 * Puts a horizontal layout with fixed insets on the tinted box; callers add their widgets through
 * row().
 */
#include "views/merge/MergeStatusRow.h"

#include <QHBoxLayout>

MergeStatusRow::MergeStatusRow(const QString& name, const QColor& color, QWidget* parent)
    : TintedBox(TintedBox::tinted(color, 0.1), 12, parent)
    , row_(new QHBoxLayout(this))
{
    setObjectName(name);
    row_->setContentsMargins(16, 12, 16, 12);
    row_->setSpacing(8);
}
