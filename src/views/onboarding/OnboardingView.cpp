#include "views/onboarding/OnboardingView.h"

#include "localization/LocalizationService.h"
#include "presentation/onboarding/OnboardingViewModel.h"
#include "views/LinkButton.h"
#include "views/onboarding/CloudAccountStep.h"
#include "views/onboarding/FoldersStep.h"
#include "views/onboarding/OnboardingStepIndicator.h"
#include "views/onboarding/WelcomeAndPermissionsStep.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Theme.h"

#include <QEasingCurve>
#include <QFocusEvent>
#include <QFrame>
#include <QPainter>
#include <QVariantAnimation>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QScrollArea* scrolling(QWidget* step)
{
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No Tab stop of its own: it would take the keyboard without showing
    // it. Tab reaches the step's controls, and the area scrolls to each.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(step);
    scroll->viewport()->setAutoFillBackground(false);
    step->setAutoFillBackground(false);
    return scroll;
}
}

OnboardingView::OnboardingView(AppState& state, std::function<void(bool)> setCompleted, QWidget* parent)
    : QWidget(parent)
    , model_(new OnboardingViewModel(state, std::move(setCompleted), nullptr, this))
{
    setObjectName(QStringLiteral("OnboardingView"));
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    wizard_ = new QWidget(this);
    QWidget* wizard = wizard_;
    wizard->setObjectName(QStringLiteral("onboardingWizard"));
    // Its height follows the step (fitHeight); without a vertical alignment
    // the layout gives it the window's height up to that, centred.
    wizard->setFixedWidth(wizardWidth);
    wizard->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    wizard->setMaximumHeight(wizardHeight);
    outer->addWidget(wizard, 1, Qt::AlignHCenter);

    auto* column = new QVBoxLayout(wizard);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    steps_ = new QStackedWidget(wizard);
    steps_->setObjectName(QStringLiteral("onboardingSteps"));
    steps_->addWidget(scrolling(new WelcomeAndPermissionsStep(*model_)));
    steps_->addWidget(scrolling(new FoldersStep(*model_)));
    steps_->addWidget(scrolling(new CloudAccountStep(*model_)));
    column->addWidget(steps_, 1);
    footer_ = makeFooter();
    column->addWidget(footer_);

    // A permission granted in the desktop's settings shows on return.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            model_->checkPermissions();
    });
    connect(model_, &OnboardingViewModel::changed, this, &OnboardingView::refresh);
    refresh();
}

QWidget* OnboardingView::makeFooter()
{
    auto* footer = new QWidget();
    footer->setObjectName(QStringLiteral("footerView"));
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(16);
    auto* divider = new QFrame(footer);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);

    auto* indicatorRow = new QHBoxLayout();
    indicatorRow->setContentsMargins(48, 0, 48, 0);
    indicator_ = new OnboardingStepIndicator(OnboardingViewModel::totalSteps, footer);
    indicator_->setObjectName(QStringLiteral("stepIndicator"));
    indicatorRow->addWidget(indicator_);
    column->addLayout(indicatorRow);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(40, 0, 40, 0);
    buttons->setSpacing(12);
    back_ = new BriselButton(localized("Zurück"), QStringLiteral("arrow.left"), BriselButton::ButtonStyle::secondary, false,
        [this] { model_->goBack(); }, footer);
    back_->setObjectName(QStringLiteral("backButton"));
    buttons->addWidget(back_);
    buttons->addStretch(1);
    skip_ = new LinkButton(localized("Überspringen"), 13, [](const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); },
        footer);
    skip_->setObjectName(QStringLiteral("skipButton"));
    connect(skip_, &QAbstractButton::clicked, model_, &OnboardingViewModel::goNext);
    buttons->addWidget(skip_, 0, Qt::AlignVCenter);
    next_ = new BriselButton(localized("Weiter"), QStringLiteral("arrow.right"), BriselButton::ButtonStyle::primary, false,
        [this] { model_->goNext(); }, footer);
    next_->setObjectName(QStringLiteral("nextButton"));
    buttons->addWidget(next_);
    finish_ = new BriselButton(localized("Los geht's!"), QStringLiteral("arrow.right"), BriselButton::ButtonStyle::primary,
        false, [this] { model_->finish(); }, footer);
    finish_->setObjectName(QStringLiteral("finishButton"));
    next_->installEventFilter(this);
    finish_->installEventFilter(this);
    buttons->addWidget(finish_);
    column->addLayout(buttons);
    return footer;
}

bool OnboardingView::eventFilter(QObject* watched, QEvent* event)
{
    // The main button keeps the keyboard when the window comes back to the
    // front as well: Qt marks only Tab for the ring, and clears the mark
    // before the focus arrives.
    if ((watched == next_ || watched == finish_) && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::OtherFocusReason) {
            window()->setAttribute(Qt::WA_KeyboardFocusChange);
            static_cast<QWidget*>(watched)->update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (appeared_ || event->spontaneous())
        return;
    appeared_ = true;
    model_->appear();
}

void OnboardingView::fitHeight()
{
    // As tall as the tallest step needs, and at least the wizard's own
    // height; the window bounds it, and there a step scrolls. One height for
    // every step, so the footer stays where it is while the user steps
    // through, and for every state of a step: the account step is shorter
    // once signed in, and the footer must not move up then. Each step is
    // measured at the width a scroll bar would leave it: what fits there fits
    // without one.
    int stepHeight = 0;
    for (int i = 0; i < steps_->count(); ++i) {
        auto* scroll = qobject_cast<QScrollArea*>(steps_->widget(i));
        const QWidget* step = scroll ? scroll->widget() : nullptr;
        if (!step)
            continue;
        const int width = wizardWidth - scroll->verticalScrollBar()->sizeHint().width();
        stepHeight = std::max(stepHeight, step->hasHeightForWidth() ? step->heightForWidth(width) : step->sizeHint().height());
    }
    fittedHeight_ = std::max({fittedHeight_, wizardHeight, stepHeight + footer_->sizeHint().height()});
    wizard_->setMaximumHeight(fittedHeight_);
}

void OnboardingView::refresh()
{
    const int step = model_->currentStep();
    const bool stepChanged = step != shownStep_;
    if (stepChanged) {
        const bool animate = steps_->isVisible() && steps_->width() > 0;
        const QPixmap from = animate ? steps_->grab() : QPixmap();
        steps_->setCurrentIndex(step);
        shownStep_ = step;
        if (animate)
            playTransition(from, steps_->grab());
    }
    indicator_->setCurrentStep(step);
    const OnboardingViewModel::FooterButtons shown = OnboardingViewModel::footerButtonsFor(step);
    back_->setVisible(shown.back);
    skip_->setVisible(shown.skip);
    next_->setVisible(shown.next);
    finish_->setVisible(shown.finish);
    next_->setEnabled(model_->isNextEnabled());
    fitHeight();
    focusMainButton(stepChanged);
}

void OnboardingView::focusMainButton(bool stepChanged)
{
    // The step's main button takes the keyboard whenever the step changes,
    // the sign-in ends or the button becomes usable: a form that disappears
    // would otherwise hand the focus to the next button in line, "Zurück",
    // and Return or Space would send the user a step back.
    BriselButton* main = next_->isVisibleTo(this) ? next_ : finish_;
    const bool signedIn = model_->isLoggedIn();
    const bool mainEnabled = main->isEnabled();
    const bool landed = stepChanged || signedIn != focusSignedIn_ || (mainEnabled && !focusMainEnabled_);
    focusSignedIn_ = signedIn;
    focusMainEnabled_ = mainEnabled;
    // The account step's form opens in its e-mail field.
    const bool formOpen = model_->currentStep() == OnboardingViewModel::totalSteps - 1 && !signedIn;
    if (landed && mainEnabled && !formOpen) {
        main->setFocus(Qt::OtherFocusReason);
        // Return presses it: the ring says so, as after a Tab.
        window()->setAttribute(Qt::WA_KeyboardFocusChange);
        main->update();
    }
}

namespace {
// Paints the two pictures of a step change at the animation's progress.
class TransitionCover : public QWidget {
public:
    TransitionCover(QPixmap from, QPixmap to, QWidget* parent)
        : QWidget(parent)
        , from_(std::move(from))
        , to_(std::move(to))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAutoFillBackground(true);
    }
    void setProgress(qreal progress)
    {
        progress_ = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        const qreal shift = progress_ * width();
        p.setOpacity(1.0 - progress_);
        p.drawPixmap(QPointF(-shift, 0), from_);
        p.setOpacity(progress_);
        p.drawPixmap(QPointF(width() - shift, 0), to_);
    }

private:
    QPixmap from_;
    QPixmap to_;
    qreal progress_ = 0;
};
}

void OnboardingView::playTransition(const QPixmap& from, const QPixmap& to)
{
    // A change during a change starts from where the screen is now.
    if (transition_) {
        transition_->stop();
        transition_->deleteLater();
        transition_ = nullptr;
    }
    delete transitionCover_;
    auto* cover = new TransitionCover(from, to, steps_);
    cover->setGeometry(steps_->rect());
    cover->show();
    transitionCover_ = cover;
    transition_ = new QVariantAnimation(this);
    transition_->setDuration(250);
    transition_->setEasingCurve(QEasingCurve::InOutQuad);
    transition_->setStartValue(0.0);
    transition_->setEndValue(1.0);
    connect(transition_, &QVariantAnimation::valueChanged, cover, [cover](const QVariant& v) { cover->setProgress(v.toReal()); });
    connect(transition_, &QVariantAnimation::finished, this, [this] {
        delete transitionCover_;
        transitionCover_ = nullptr;
        transition_->deleteLater();
        transition_ = nullptr;
    });
    transition_->start();
}
