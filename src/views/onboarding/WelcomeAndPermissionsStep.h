#pragma once

#include <QWidget>

class OnboardingViewModel;
class PermissionCard;
class QWidget;

// The wizard's first step: the welcome and the microphone (required) and
// calendar (optional) permissions.
class WelcomeAndPermissionsStep : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeAndPermissionsStep(OnboardingViewModel& model, QWidget* parent = nullptr);

private:
    void refresh();

    OnboardingViewModel& model_;
    PermissionCard* microphone_ = nullptr;
    PermissionCard* calendar_ = nullptr;
    QWidget* notice_ = nullptr;
};
