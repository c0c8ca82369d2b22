/*
 * Sizes and places windows inside the part of a screen that is free for them. Both placing
 * functions work alike: choose a screen, settle the size, work out the wished position, then clamp
 * it into the available area. A tray panel can also be followed: an event filter owned by the
 * panel repeats the placing when its layout asks for another size.
 */
#include "views/shared/ScreenPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {
// Follows the panel's layout: once a change of content has been laid out,
// the panel takes the new size and its place beside the icon again.
class TrayPanelFollower : public QObject {
public:
    TrayPanelFollower(QWidget* panel, std::function<QRect()> icon)
        : QObject(panel)
        , panel_(panel)
        , icon_(std::move(icon))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // placing_ shuts out layout requests that arrive while besideTrayIcon is resizing the
        // panel, so that placing cannot start itself again.
        if (watched == panel_ && event->type() == QEvent::LayoutRequest && !placing_) {
            // Let the layout take in the change first, then size to it.
            if (QLayout* layout = panel_->layout())
                layout->activate();
            if (panel_->size() != panel_->sizeHint()) {
                placing_ = true;
                ScreenPlacement::besideTrayIcon(panel_, icon_());
                placing_ = false;
            }
        }
        return false;
    }

private:
    QWidget* panel_;
    std::function<QRect()> icon_;
    bool placing_ = false;
};
}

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
    // An area of 1280 x 800 leaves 1264 x 760 for the content; a wish of 1400 x 700 then becomes
    // 1264 x 700.
    const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
    // A size set earlier with resize() wins over the hint. The resize below sets the same
    // attribute, so a later call starts from the size given here.
    const QSize wanted = window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint();
    const QSize size = wanted.expandedTo(window->minimumSizeHint()).boundedTo(room);
    window->resize(size);
    const QPoint centre = over && over->isVisible() ? over->frameGeometry().center() : area.center();
    QRect placed(QPoint(0, 0), size + frame);
    placed.moveCenter(centre);
    // QRect::right() is left + width - 1, hence the + 1. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp does not allow.
    placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() - placed.width() + 1)));
    placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() - placed.height() + 1)));
    window->move(placed.topLeft());
}

void besideTrayIcon(QWidget* panel, const QRect& icon)
{
    if (QLayout* layout = panel->layout())
        layout->activate();
    panel->adjustSize();
    QScreen* screen = icon.isValid() ? QGuiApplication::screenAt(icon.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QSize size = panel->size();
    QPoint pos = icon.isValid() ? QPoint(icon.center().x() - size.width() / 2, icon.bottom() + 4)
                                : QPoint(area.right() - size.width() - 8, area.top() + 8);
    // Too little room below the icon: go above it. The clamps still apply to either position.
    if (icon.isValid() && pos.y() + size.height() > area.bottom())
        pos.setY(icon.top() - size.height() - 4);
    pos.setX(std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() - size.width() + 1)));
    pos.setY(std::clamp(pos.y(), area.top(), std::max(area.top(), area.bottom() - size.height() + 1)));
    panel->move(pos);
}

void keepBesideTrayIcon(QWidget* panel, std::function<QRect()> icon)
{
    // Ask for the icon before the function is moved away. Each call installs another follower, so
    // call this once per panel.
    besideTrayIcon(panel, icon());
    panel->installEventFilter(new TrayPanelFollower(panel, std::move(icon)));
}
}
