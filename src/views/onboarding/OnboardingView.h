#pragma once

#include <QWidget>

#include <functional>

class AppState;

// The first-run wizard. Minimal form: one step that completes it.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    OnboardingView(AppState& state, std::function<void(bool)> setCompleted, QWidget* parent = nullptr);

    // What the wizard does when the user finishes it.
    void complete();

private:
    AppState& state_;
    std::function<void(bool)> setCompleted_;
};
