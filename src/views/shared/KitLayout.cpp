#include "views/shared/KitLayout.h"

#include <QLayout>
#include <QWidget>

namespace KitLayout {
namespace {
void clear(QLayout* layout, bool hide)
{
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
}
