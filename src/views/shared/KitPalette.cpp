#include "views/shared/KitPalette.h"

#include <QGuiApplication>

#include <QEvent>
#include <QWidget>

namespace {
class PaletteFollower : public QObject {
public:
    PaletteFollower(QWidget& widget, std::function<void()> apply)
        : QObject(&widget)
        , apply_(std::move(apply))
    {
        widget.installEventFilter(this);
        // The last word, once the switch is over and every widget holds the
        // new palette (one under a style sheet takes it only when polished
        // anew, after its parents).
        connect(qApp, &QGuiApplication::paletteChanged, this, &PaletteFollower::run, Qt::QueuedConnection);
        run();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The widget hears of an appearance change twice: from the application
        // and from its parent once that has taken the new palette. The second
        // comes last and sees the settled surroundings.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
            run();
        return QObject::eventFilter(watched, event);
    }

private:
    void run()
    {
        if (running_)
            return;
        running_ = true;
        apply_();
        running_ = false;
    }

    std::function<void()> apply_;
    bool running_ = false;
};
}

namespace KitPalette {
void follow(QWidget& widget, std::function<void()> apply)
{
    new PaletteFollower(widget, std::move(apply));
}

void tint(QWidget& widget, QPalette::ColorRole role, std::function<QColor(const QPalette&)> color)
{
    follow(widget, [&widget, role, color = std::move(color)] {
        QPalette p = widget.palette();
        p.setColor(role, color(p));
        widget.setPalette(p);
    });
}
}
