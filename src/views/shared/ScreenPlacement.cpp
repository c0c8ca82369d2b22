#include "views/shared/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ScreenPlacement {

void fitOnScreen(QWidget* window, const QWidget* anchor)
{
    const QWidget* over = anchor ? anchor->window() : nullptr;
    QScreen* screen = over && over->screen() ? over->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // What the window manager adds around the window: title bar and borders.
    const QSize frame(16, 40);
    const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
    const QSize wanted = window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint();
    const QSize size = wanted.expandedTo(window->minimumSizeHint()).boundedTo(room);
    window->resize(size);
    const QPoint centre = over && over->isVisible() ? over->frameGeometry().center() : area.center();
    QRect placed(QPoint(0, 0), size + frame);
    placed.moveCenter(centre);
    placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() - placed.width() + 1)));
    placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() - placed.height() + 1)));
    window->move(placed.topLeft());
}
}
