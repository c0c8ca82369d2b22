#pragma once

#include "views/shared/TintedBox.h"

class KitLabel;

// The light bulb and one tip sentence on a faint accent box, as the company
// editors show it under their fields.
class CompanyTipBox : public TintedBox {
    Q_OBJECT
public:
    explicit CompanyTipBox(const QString& text, QWidget* parent = nullptr);
};
