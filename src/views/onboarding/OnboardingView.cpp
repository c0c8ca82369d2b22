#include "views/onboarding/OnboardingView.h"
#include "core/SettingsKeys.h"

#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "platform/UserDefaults.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

OnboardingView::OnboardingView(AppState& state, std::function<void(bool)> setCompleted, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , setCompleted_(std::move(setCompleted))
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* title = new QLabel(QStringLiteral("Halvora"), this);
    QFont f = title->font();
    f.setPixelSize(24);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* next = new QPushButton(localized("Weiter"), this);
    next->setObjectName(QStringLiteral("onboardingDone"));
    connect(next, &QPushButton::clicked, this, &OnboardingView::complete);
    layout->addWidget(next, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void OnboardingView::complete()
{
    UserDefaults::standard().setBool(SettingsKeys::onboardingCompleted, true);
    if (setCompleted_)
        setCompleted_(true);
    state_.initializeAudioAfterPermission();
    state_.setShowPostOnboarding(true);
}
