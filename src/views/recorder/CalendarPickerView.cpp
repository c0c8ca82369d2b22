/*
 * Keeps a one-line row in step with the calendar and the app state, showing whichever of its four
 * widgets fits the view model's current content. State comes in through signals: a content change
 * runs refresh(), a new list of meetings refills the menu, and a new selection moves the combo box
 * to its row. Choices go out through the combo box and the access button, both by way of the view
 * model. Showing and hiding the widget are passed on as appear() and disappear().
 */
#include "views/recorder/CalendarPickerView.h"

#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "platform/Clock.h"
#include "presentation/CalendarPickerViewModel.h"
#include "presentation/MeetingMenuModel.h"
#include "services/calendar/CalendarService.h"
#include "views/recorder/MeetingMenuDelegate.h"
#include "views/shared/BriselButton.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"

#include <QComboBox>
#include <QHBoxLayout>

CalendarPickerView::CalendarPickerView(AppState& state, CalendarService& calendarService, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , calendar_(calendarService)
{
    setObjectName(QStringLiteral("calendarPicker"));
    viewModel_ = new CalendarPickerViewModel(state_, calendar_, this);
    menuModel_ = new MeetingMenuModel(this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* icon = new SymbolView(QStringLiteral("calendar"), 13, this);
    icon->setColorRole(Theme::Role::secondaryLabel);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    title_ = new KitLabel(QString(), this);
    title_->setObjectName(QStringLiteral("meetingTitle"));
    title_->setFont(Theme::font(13));
    title_->setElideMode(Qt::ElideRight);
    row->addWidget(title_, 1);

    picker_ = new QComboBox(this);
    picker_->setObjectName(QStringLiteral("meetingPicker"));
    // "Meeting" reads the same in both languages.
    picker_->setAccessibleName(QStringLiteral("Meeting"));
    picker_->setModel(menuModel_);
    picker_->setItemDelegate(new MeetingMenuDelegate(picker_));
    // With this policy the width follows 12 characters and an icon instead of the longest entry,
    // so a long meeting title cannot widen the panel.
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker_->setMinimumContentsLength(12);
    picker_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(picker_, 1);

    noMeetings_ = new KitLabel(localized("Keine Meetings"), this);
    noMeetings_->setObjectName(QStringLiteral("noMeetings"));
    QFont italic = Theme::font(13);
    italic.setItalic(true);
    noMeetings_->setFont(italic);
    noMeetings_->setColorRole(Theme::Role::secondaryLabel);
    row->addWidget(noMeetings_, 1);

    requestAccess_ = new BriselButton(localized("Kalender-Zugriff erlauben"), QString(), BriselButton::ButtonStyle::secondary,
        false, [this] { viewModel_->requestAccess(); }, this);
    requestAccess_->setObjectName(QStringLiteral("calendarAccessButton"));
    row->addWidget(requestAccess_, 0, Qt::AlignLeft);
    row->addStretch(0);

    // activated reports a pick by the user, even of the row already shown, and stays quiet when
    // setCurrentIndex() moves the box. The menu model turns the row back into its meeting.
    connect(picker_, qOverload<int>(&QComboBox::activated), this, [this](int row) {
        if (!syncing_)
            viewModel_->choose(menuModel_->meetingAt(row));
    });
    connect(viewModel_, &CalendarPickerViewModel::contentChanged, this, &CalendarPickerView::refresh);
    // Refilling the menu can lose or shift the current row, so the selection is looked up again
    // afterwards.
    connect(&calendar_, &CalendarService::upcomingMeetingsChanged, this, [this] {
        menuModel_->setMeetings(calendar_.upcomingMeetings(), Clock::shared().now());
        syncSelection();
    });
    connect(&state_, &AppState::selectedMeetingChanged, this, &CalendarPickerView::syncSelection);
    // The menu is filled first, since refresh() ends by looking up the selected meeting in it.
    menuModel_->setMeetings(calendar_.upcomingMeetings(), Clock::shared().now());
    refresh();
}

// All four widgets are compared with the same content value, so at most one of them is visible.
void CalendarPickerView::refresh()
{
    using Content = CalendarPickerViewModel::Content;
    const Content content = viewModel_->content();
    title_->setVisible(content == Content::meetingTitle);
    picker_->setVisible(content == Content::picker);
    noMeetings_->setVisible(content == Content::noMeetings);
    requestAccess_->setVisible(content == Content::requestAccess);
    // The selected meeting is dereferenced in this state alone, which relies on the view model
    // reporting meetingTitle only while a meeting is selected.
    if (content == Content::meetingTitle)
        title_->setText(CalendarPickerViewModel::shownTitle(*state_.selectedMeeting()));
    // A recording without a meeting shows the menu, locked.
    picker_->setEnabled(!state_.isRecording());
    syncSelection();
}

// The state decides which row is current, not the box. The flag makes the activated handler ignore
// whatever arrives during the move.
void CalendarPickerView::syncSelection()
{
    syncing_ = true;
    picker_->setCurrentIndex(menuModel_->rowOf(state_.selectedMeeting()));
    syncing_ = false;
}

void CalendarPickerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    viewModel_->appear();
}

void CalendarPickerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    viewModel_->disappear();
}
