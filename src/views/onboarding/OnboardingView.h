#pragma once

#include <QWidget>

#include <functional>

class AppState;
class BriselButton;
class LinkButton;
class OnboardingStepIndicator;
class OnboardingViewModel;
class QStackedWidget;
class QVariantAnimation;

// The first-run wizard: three steps above a footer with the step indicator and
// the navigation. The only way out is its finish button. The wizard has a fixed
// width and sits in the middle of whatever space the window gives it; it is at
// least wizardHeight tall and grows with its step up to the window's height,
// where the step scrolls. The step's main button holds the keyboard focus.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    // `setCompleted` hears true once the wizard has finished.
    OnboardingView(AppState& state, std::function<void(bool)> setCompleted, QWidget* parent = nullptr);

    OnboardingViewModel& model() const { return *model_; }

    static constexpr int wizardWidth = 520;
    static constexpr int wizardHeight = 600;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeFooter();
    void refresh();
    void fitHeight();
    void focusMainButton(bool stepChanged);
    // The new step moves in from the trailing edge while the old one leaves
    // towards the leading edge, both fading; the same either way.
    void playTransition(const QPixmap& from, const QPixmap& to);

    OnboardingViewModel* model_ = nullptr;
    QWidget* wizard_ = nullptr;
    QWidget* footer_ = nullptr;
    QStackedWidget* steps_ = nullptr;
    OnboardingStepIndicator* indicator_ = nullptr;
    BriselButton* back_ = nullptr;
    LinkButton* skip_ = nullptr;
    BriselButton* next_ = nullptr;
    BriselButton* finish_ = nullptr;
    bool appeared_ = false;
    bool focusSignedIn_ = false;
    bool focusMainEnabled_ = false;
    int shownStep_ = 0;
    // The tallest the steps have needed so far.
    int fittedHeight_ = 0;
    QWidget* transitionCover_ = nullptr;
    QVariantAnimation* transition_ = nullptr;
};
