#pragma once

#include "views/shared/TintedBox.h"

class QLineEdit;

// The search field above a directory list: a magnifying glass and a
// frameless line edit on a light separator tint.
class ListSearchField : public TintedBox {
    Q_OBJECT
public:
    ListSearchField(const QString& placeholder, const QString& fieldName, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }

private:
    QLineEdit* edit_;
};
