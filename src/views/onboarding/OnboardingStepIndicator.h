#pragma once

#include <QWidget>

// The wizard's progress row: one numbered circle per step joined by bars;
// steps behind the current one show a check mark in the success colour.
class OnboardingStepIndicator : public QWidget {
    Q_OBJECT
public:
    OnboardingStepIndicator(int totalSteps, QWidget* parent = nullptr);

    int currentStep() const { return currentStep_; }
    void setCurrentStep(int step);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int circleSize = 28;
    static constexpr int gap = 6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int totalSteps_;
    int currentStep_ = 0;
};
