#pragma once

#include "views/shared/TintedBox.h"

class QHBoxLayout;

// A status row of the merge windows: a rounded box on the colour's tint with
// a row for a symbol, a text and whatever follows.
class MergeStatusRow : public TintedBox {
    Q_OBJECT
public:
    MergeStatusRow(const QString& name, const QColor& color, QWidget* parent = nullptr);

    QHBoxLayout* row() const { return row_; }

private:
    QHBoxLayout* row_;
};
