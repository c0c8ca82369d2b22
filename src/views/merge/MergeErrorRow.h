#pragma once

#include "views/merge/MergeStatusRow.h"

class KitLabel;

// The failed merge's message in the error colour, with a × that asks for it
// to be dismissed (the window clears the model's error).
class MergeErrorRow : public MergeStatusRow {
    Q_OBJECT
public:
    explicit MergeErrorRow(QWidget* parent = nullptr);

    void setMessage(const QString& message);

signals:
    void dismissClicked();

private:
    KitLabel* text_;
};
