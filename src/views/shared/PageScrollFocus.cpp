#include "views/shared/PageScrollFocus.h"

#include "views/shared/FocusRingOverlay.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {
// Set on an area once it is followed.
constexpr char kFollowedProperty[] = "kitPageScroll";

bool scrolls(const QScrollArea& area)
{
    return area.verticalScrollBar()->maximum() > 0 || area.horizontalScrollBar()->maximum() > 0;
}

class Follower : public QObject {
public:
    explicit Follower(QScrollArea& area)
        : QObject(&area)
        , area_(area)
        // Drawn over the page, round what shows of it: the page fills the
        // area, so a ring of the area's own would lie under it, and one round
        // the whole area would lie under its scroll bars.
        , ring_(new FocusRingOverlay(area, area, [&area] { return area.viewport()->geometry(); }, 0, 6))
    {
        area.installEventFilter(this);
        area.viewport()->installEventFilter(this);
        follow();
        connect(area.verticalScrollBar(), &QScrollBar::rangeChanged, this, &Follower::follow);
        connect(area.horizontalScrollBar(), &QScrollBar::rangeChanged, this, &Follower::follow);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == area_.viewport() && event->type() == QEvent::Resize)
            ring_->follow();
        if (watched != &area_)
            return false;
        // The scroll area moves its page by arrows and pages, not to either
        // end; a key a child ignored is that child's, not ours.
        return event->type() == QEvent::KeyPress && area_.hasFocus() && toEnd(*static_cast<QKeyEvent*>(event));
    }

private:
    void follow()
    {
        area_.setFocusPolicy(scrolls(area_) ? Qt::TabFocus : Qt::NoFocus);
        ring_->follow();
        // A range passes through nothing while a page is laid out anew: the
        // keyboard moves on only if the page still has nothing to scroll
        // once the layout has settled.
        if (area_.hasFocus() && !scrolls(area_))
            QTimer::singleShot(0, this, &Follower::passOnIfStill);
    }

    void passOnIfStill()
    {
        if (!area_.hasFocus() || scrolls(area_))
            return;
        // The next Tab stop of the window: the page's first control, or what
        // follows the page where it has none.
        for (QWidget* w = area_.nextInFocusChain(); w && w != &area_; w = w->nextInFocusChain()) {
            if (w->window() == area_.window() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled()
                && w->isVisibleTo(area_.window()) && !w->focusProxy()) {
                w->setFocus(Qt::TabFocusReason);
                return;
            }
        }
        area_.clearFocus();
    }

    bool toEnd(const QKeyEvent& key)
    {
        const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
        if ((key.key() != Qt::Key_Home && key.key() != Qt::Key_End) || (mods != Qt::NoModifier && mods != Qt::ControlModifier))
            return false;
        QScrollBar* bar = area_.verticalScrollBar()->maximum() > 0 ? area_.verticalScrollBar() : area_.horizontalScrollBar();
        bar->triggerAction(key.key() == Qt::Key_Home ? QAbstractSlider::SliderToMinimum : QAbstractSlider::SliderToMaximum);
        return true;
    }

    QScrollArea& area_;
    FocusRingOverlay* ring_;
};
}

void PageScrollFocus::follow(QScrollArea* area)
{
    if (!area || area->property(kFollowedProperty).isValid())
        return;
    area->setProperty(kFollowedProperty, true);
    new Follower(*area);
}
