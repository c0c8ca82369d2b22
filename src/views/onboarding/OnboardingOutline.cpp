/*
 * Draws a rounded line over a target widget by lying on it as a child of the same size. An event
 * filter on the target resizes it along with the target and raises it above children added later.
 */
#include "views/onboarding/OnboardingOutline.h"

#include "views/shared/KitPaint.h"
#include "views/shared/Theme.h"

#include <QEvent>
#include <QPainter>

OnboardingOutline::OnboardingOutline(QWidget* target, ColorProvider color, qreal cornerRadius)
    : QWidget(target)
    , color_(std::move(color))
    , radius_(cornerRadius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(target->rect());
    target->installEventFilter(this);
}

OnboardingOutline::ColorProvider OnboardingOutline::separator()
{
    return [](const QPalette& p) { return Theme::color(Theme::Role::separator, p); };
}

bool OnboardingOutline::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // Stays on top of whatever the target adds later.
        else if (event->type() == QEvent::ChildAdded || event->type() == QEvent::Show)
            raise();
    }
    // The events are only observed; returning true would keep them from the target.
    return false;
}

void OnboardingOutline::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The colour is computed at each paint, so it follows the current palette.
    KitPaint::innerOutline(p, QRectF(rect()), radius_, color_(palette()));
}
