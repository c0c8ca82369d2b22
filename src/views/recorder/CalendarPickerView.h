#pragma once

#include <QWidget>

class AppState;
class BriselButton;
class CalendarPickerViewModel;
class CalendarService;
class KitLabel;
class MeetingMenuModel;
class QComboBox;

// The one-line meeting chooser of the recorder panel: the meeting's title
// during a recording, the menu of upcoming meetings, "Keine Meetings", or the
// button that asks for calendar access.
class CalendarPickerView : public QWidget {
    Q_OBJECT
public:
    CalendarPickerView(AppState& state, CalendarService& calendarService, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void syncSelection();

    AppState& state_;
    CalendarService& calendar_;
    CalendarPickerViewModel* viewModel_ = nullptr;
    MeetingMenuModel* menuModel_ = nullptr;
    KitLabel* title_ = nullptr;
    QComboBox* picker_ = nullptr;
    KitLabel* noMeetings_ = nullptr;
    BriselButton* requestAccess_ = nullptr;
    bool syncing_ = false;
};
