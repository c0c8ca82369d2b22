/*
 * Paints the row of circles and bars by hand; setCurrentStep only stores the step and asks for a
 * repaint. Steps count from 0 in the code, while the circles show them from 1.
 */
#include "views/onboarding/OnboardingStepIndicator.h"

#include "views/shared/Color.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QPainter>

OnboardingStepIndicator::OnboardingStepIndicator(int totalSteps, QWidget* parent)
    : QWidget(parent)
    , totalSteps_(totalSteps)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OnboardingStepIndicator::setCurrentStep(int step)
{
    if (currentStep_ == step)
        return;
    currentStep_ = step;
    update();
}

QSize OnboardingStepIndicator::sizeHint() const { return {totalSteps_ * (circleSize + 2 * gap) + 120, circleSize}; }

// With 3 steps this is 3 * (28 + 12) = 120, a little more than the 108 that circles and gaps take,
// so short bars remain.
QSize OnboardingStepIndicator::minimumSizeHint() const { return {totalSteps_ * (circleSize + 2 * gap), circleSize}; }

void OnboardingStepIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor separator = Theme::color(Theme::Role::separator, pal);
    // The bars share what the circles and their gaps leave over.
    const int bars = std::max(totalSteps_ - 1, 1);
    // With 3 steps in a width of 424: (424 - 84 - 24) / 2 = 158 for each bar. Too narrow a widget
    // gives 0 rather than a negative width, and a single step divides by 1 instead of 0.
    const qreal barWidth = std::max<qreal>(0, (width() - totalSteps_ * circleSize - (totalSteps_ - 1) * 2 * gap) / qreal(bars));
    const qreal top = (height() - circleSize) / 2.0;
    qreal x = 0;
    for (int i = 0; i < totalSteps_; ++i) {
        const bool done = i < currentStep_;
        const bool current = i == currentStep_;
        const QRectF circle(x, top, circleSize, circleSize);
        p.setPen(Qt::NoPen);
        p.setBrush(done ? Color::briselSuccess() : current ? Color::briselPrimary(pal) : separator);
        p.drawEllipse(circle);
        if (done) {
            SymbolIcon::paint(&p, circle.adjusted(8, 8, -8, -8), QStringLiteral("checkmark"), Qt::white, SymbolWeight::semibold);
        } else {
            p.setPen(current ? QColor(Qt::white) : Theme::color(Theme::Role::secondaryLabel, pal));
            p.setFont(Theme::font(13, QFont::DemiBold));
            p.drawText(circle, Qt::AlignCenter, QString::number(i + 1));
        }
        x += circleSize;
        if (i < totalSteps_ - 1) {
            x += gap;
            p.setPen(Qt::NoPen);
            // A bar takes the state of the circle before it: at step 1 the bar after circle 0 is
            // in the success colour, the one after circle 1 still in the separator colour.
            p.setBrush(done ? Color::briselSuccess() : separator);
            p.drawRect(QRectF(x, top + circleSize / 2.0 - 1, barWidth, 2));
            x += barWidth + gap;
        }
    }
}
