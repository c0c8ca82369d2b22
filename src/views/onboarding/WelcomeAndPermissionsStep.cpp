/*
 * Builds the page once and from then on mirrors the view model. Each `changed` signal runs
 * refresh(), which reads the model again and pushes statuses, notes and fix links into the two
 * cards and shows or hides the notice below them. The other way round, the cards' callbacks only
 * call the model; nothing on the page changes until the model reports back. The model is held by
 * reference and has to outlive the page.
 */
#include "views/onboarding/WelcomeAndPermissionsStep.h"

#include "localization/LocalizationService.h"
#include "presentation/onboarding/OnboardingViewModel.h"
#include "views/onboarding/PermissionCard.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

// The callbacks handed to the cards capture `this`. That holds because the cards are children of
// this page and are destroyed with it.
WelcomeAndPermissionsStep::WelcomeAndPermissionsStep(OnboardingViewModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("welcomeAndPermissionsStep"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout();
    header->setSpacing(12);
    header->setContentsMargins(0, 0, 0, 20);
    auto* icon = new KitLabel(QString(), this);
    icon->setObjectName(QStringLiteral("appIcon"));
    // The icon is rendered at the label's exact size, so the label has nothing to scale.
    icon->setPixmap(QIcon(QStringLiteral(":/shell/halvora.svg")).pixmap(80, 80));
    icon->setFixedSize(80, 80);
    header->addWidget(icon, 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(8);
    auto* title = new KitLabel(localized("Willkommen bei Halvora"), this);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    title->setFont(Theme::font(26, QFont::Bold));
    title->setAlignment(Qt::AlignHCenter);
    texts->addWidget(title, 0, Qt::AlignHCenter);
    auto* subtitle = new KitLabel(localized("Lass uns kurz einrichten, damit du direkt loslegen kannst."), this);
    subtitle->setObjectName(QStringLiteral("welcomeSubtitle"));
    subtitle->setFont(Theme::font(15));
    subtitle->setColorRole(Theme::Role::secondaryLabel);
    subtitle->setAlignment(Qt::AlignHCenter);
    subtitle->setWordWrap(true);
    // At most 360 wide, through margins: an aligned item would lose the
    // height its wrapped lines need.
    auto* subtitleRow = new QHBoxLayout();
    // With a page 520 wide, 80 on each side leave the 360 for the text.
    subtitleRow->setContentsMargins(80, 0, 80, 0);
    subtitleRow->addWidget(subtitle);
    texts->addLayout(subtitleRow);
    header->addLayout(texts);
    column->addLayout(header);

    auto* permissions = new QVBoxLayout();
    permissions->setContentsMargins(40, 0, 40, 0);
    permissions->setSpacing(12);
    // Upper case is applied after the translation, so translated texts need no upper-case variant
    // of their own.
    auto* section = new KitLabel(localized("Berechtigungen").toUpper(), this);
    section->setObjectName(QStringLiteral("permissionsTitle"));
    QFont sectionFont = Theme::font(14, QFont::DemiBold);
    sectionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    section->setFont(sectionFont);
    section->setColorRole(Theme::Role::secondaryLabel);
    permissions->addWidget(section);
    // The card knows nothing of the model: it gets a flag for required, a settings address for the
    // way out after a refusal, and a callback for the request. The pointer is kept because
    // refresh() updates the card later.
    microphone_ = new PermissionCard(QStringLiteral("mic.fill"), localized("Mikrofon"),
        localized("Halvora benötigt dein Mikrofon, um Meetings aufzunehmen — ohne Mikrofon keine Transkripte."), true,
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"),
        [this] { model_.requestMicrophoneAccess(); }, this);
    microphone_->setObjectName(QStringLiteral("microphoneCard"));
    permissions->addWidget(microphone_);
    // Passed as not required, and its status plays no part in the notice below: a refused calendar
    // leaves that notice as it is.
    calendar_ = new PermissionCard(QStringLiteral("calendar"), localized("Kalender (optional)"),
        localized("Mit Kalender-Zugriff schlägt Halvora Meeting-Titel und Teilnehmer automatisch vor. Optional — du kannst auch ohne Kalender aufnehmen."),
        false, QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Calendars"),
        [this] { model_.requestCalendarAccess(); }, this);
    calendar_->setObjectName(QStringLiteral("calendarCard"));
    permissions->addWidget(calendar_);
    column->addLayout(permissions);

    // The notice is a widget of its own and not just a layout, so that one setVisible() call takes
    // away icon, text and the 16 px above them together.
    notice_ = new QWidget(this);
    notice_->setObjectName(QStringLiteral("microphoneRequiredNotice"));
    auto* noticeRow = new QHBoxLayout(notice_);
    noticeRow->setContentsMargins(40, 16, 40, 0);
    noticeRow->setSpacing(6);
    auto* info = new SymbolView(QStringLiteral("info.circle.fill"), 12, notice_);
    info->setColorProvider([](const QPalette&) { return Color::briselWarning(); });
    // A stretch on either side centres icon and text as a pair.
    noticeRow->addStretch(1);
    noticeRow->addWidget(info, 0, Qt::AlignVCenter);
    auto* noticeText = new KitLabel(localized("Mikrofon-Zugriff ist erforderlich, um fortzufahren."), notice_);
    noticeText->setObjectName(QStringLiteral("microphoneRequiredText"));
    noticeText->setFont(Theme::font(12));
    noticeText->setColorProvider([](const QPalette&) { return Color::briselWarning(); });
    noticeRow->addWidget(noticeText, 0, Qt::AlignVCenter);
    noticeRow->addStretch(1);
    column->addWidget(notice_);

    column->addSpacing(12);
    // Takes the height left over, so the content stays at the top of a taller page and does not
    // spread out.
    column->addStretch(1);

    connect(&model_, &OnboardingViewModel::changed, this, &WelcomeAndPermissionsStep::refresh);
    // The signal only tells of later changes, so the first state is fetched here. This has to come
    // after both cards and the notice exist, as refresh() uses all three without a null check.
    refresh();
}

// Sets everything anew from the model and keeps no state between runs, so it can run any number of
// times. Both branches for the microphone's link set an action: passing nullptr clears the one
// from an earlier run, so that the link opens the settings again once the model has no fix title.
void WelcomeAndPermissionsStep::refresh()
{
    using Status = OnboardingViewModel::PermissionStatus;
    // The card shows microphoneCardStatus(), while the notice at the end goes by
    // microphoneStatus(). They are separate values of the model; keep them apart when changing
    // either.
    microphone_->setStatus(model_.microphoneCardStatus());
    microphone_->setNote(model_.microphoneNote());
    // Without a sound server the note says what is missing and how to fix
    // it; the description beside it would push the calendar card below the
    // footer in the main window's first size.
    microphone_->setDescriptionShown(model_.soundServerAnswers() != false);
    // Without a sound server no settings page helps: the link looks again.
    if (const std::optional<QString> fix = model_.microphoneFixTitle())
        microphone_->setFixAction(*fix, [this] { model_.checkMicrophoneStatus(); });
    else
        microphone_->setFixAction(localized("In Einstellungen beheben"), nullptr);
    // Unlike the microphone, the calendar gets its title and action from the model
    // unconditionally, so its link never falls back to the settings address given in the
    // constructor.
    calendar_->setStatus(model_.calendarStatus());
    calendar_->setNote(model_.calendarNote());
    // Calendars come from iCalendar folders here, which no settings page grants.
    calendar_->setFixAction(model_.calendarFixTitle(), [this] { model_.fixCalendar(); });
    // Any status but granted shows the notice, so it also stands there while the status is still
    // unknown and not only after a refusal.
    notice_->setVisible(model_.microphoneStatus() != Status::granted);
}
