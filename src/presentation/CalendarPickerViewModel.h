#pragma once

#include "models/Meeting.h"
#include "platform/calendar/CalendarAuthorizationStatus.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class AppState;
class CalendarService;

// The meeting chooser of the recorder panel: which of its four faces shows,
// the automatic choice of the meeting running now, and the set-up (attendee
// names, expected speakers) that a chosen meeting writes into the state.
// Two panels (window and tray) may each hold one; their writes agree.
class CalendarPickerViewModel : public QObject {
    Q_OBJECT
public:
    enum class Content { meetingTitle, picker, noMeetings, requestAccess };

    CalendarPickerViewModel(AppState& state, CalendarService& calendar, QObject* parent = nullptr);

    Content content() const;
    bool didAutoSelectMeeting() const { return didAutoSelectMeeting_; }

    // The picker came on screen / left it.
    void appear();
    void disappear();
    // The access button: asks, then builds the row again (and chooses again).
    void requestAccess();
    // The menu's choice; nothing chooses "Kein Meeting".
    void choose(const std::optional<Meeting>& meeting);

    // ---- rules --------------------------------------------------------------
    static Content contentFor(bool isRecording, bool hasSelectedMeeting, CalendarAuthorizationStatus status,
        bool hasUpcomingMeetings);
    static bool isRunning(const Meeting& meeting, const QDateTime& now);
    // Among the meetings running at `now`, the one that started last; the
    // earlier in the list wins a tie.
    static std::optional<Meeting> runningMeetingToChoose(const QList<Meeting>& meetings, const QDateTime& now);
    struct SetUp {
        QSet<QString> names;
        qint64 speakerCount = 2;
    };
    // What choosing `meeting` (or none) writes into the next recording's set-up.
    static SetUp setUpFor(const std::optional<Meeting>& meeting);
    // The menu entry of a meeting: its start "HH:mm", a blank and the title.
    static QString entryText(const Meeting& meeting);
    // The calendar's title on the row's one line: its line breaks are blanks.
    static QString shownTitle(const Meeting& meeting);

signals:
    void contentChanged();

private:
    void autoSelectRunningMeetingIfNeeded();
    void applySetUp();

    AppState& state_;
    CalendarService& calendar_;
    bool onScreen_ = false;
    bool didAutoSelectMeeting_ = false;
    bool awaitingFetch_ = false;
};
