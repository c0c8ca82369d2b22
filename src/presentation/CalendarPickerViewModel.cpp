/*
 * Decides which face the meeting chooser shows and carries the chosen meeting into the recording
 * state. The selection lives in AppState: the menu's choice and the automatic one both only write
 * it there, and the change signal that comes back fills in names and speaker count while the
 * picker is on screen. The automatic choice starts in appear(), waits for the calendar fetch to
 * finish and is tried once per appearance. The static functions hold the rules and work on their
 * arguments alone.
 */
#include "presentation/CalendarPickerViewModel.h"

#include "app/AppState.h"
#include "core/FileNameBounds.h"
#include "core/TextRules.h"
#include "localization/L10n.h"
#include "platform/Clock.h"
#include "services/calendar/CalendarService.h"

#include <QPointer>

CalendarPickerViewModel::CalendarPickerViewModel(AppState& state, CalendarService& calendar, QObject* parent)
    : QObject(parent)
    , state_(state)
    , calendar_(calendar)
{
    connect(&state_, &AppState::isRecordingChanged, this, &CalendarPickerViewModel::contentChanged);
    connect(&state_, &AppState::selectedMeetingChanged, this, [this] {
        emit contentChanged();
        // Only while on screen: the value present when the picker appears is
        // not acted on.
        if (onScreen_)
            applySetUp();
    });
    connect(&calendar_, &CalendarService::authorizationStatusChanged, this, &CalendarPickerViewModel::contentChanged);
    connect(&calendar_, &CalendarService::upcomingMeetingsChanged, this, &CalendarPickerViewModel::contentChanged);
    // Reading the calendar files runs on a worker: the automatic choice waits
    // for the meetings of this appearance, not the list of an earlier one.
    connect(&calendar_, &CalendarService::fetchFinished, this, [this] {
        // A fetch can also finish before appear() or after disappear(); without this check it
        // would choose a meeting for a picker that is not waiting for one.
        if (!awaitingFetch_)
            return;
        awaitingFetch_ = false;
        autoSelectRunningMeetingIfNeeded();
    });
}

CalendarPickerViewModel::Content CalendarPickerViewModel::content() const
{
    return contentFor(state_.isRecording(), state_.selectedMeeting().has_value(), calendar_.authorizationStatus(),
        !calendar_.upcomingMeetings().isEmpty());
}

void CalendarPickerViewModel::appear()
{
    onScreen_ = true;
    if (calendar_.authorizationStatus() != CalendarAuthorizationStatus::fullAccess)
        return;
    calendar_.loadCalendars();
    // Set before the fetch starts, so that even a result reported from inside the call would be
    // taken.
    awaitingFetch_ = true;
    calendar_.fetchMeetings();
}

void CalendarPickerViewModel::disappear()
{
    onScreen_ = false;
    awaitingFetch_ = false;
    // The next appearance may choose automatically again.
    didAutoSelectMeeting_ = false;
}

void CalendarPickerViewModel::requestAccess()
{
    // The answer may arrive after the picker is gone; the guarded pointer is then null and the
    // callback does nothing.
    QPointer<CalendarPickerViewModel> self(this);
    calendar_.requestAccess([self](bool) {
        if (!self)
            return;
        // Whatever the answer: the row is built again, as if it had just appeared.
        self->didAutoSelectMeeting_ = false;
        emit self->contentChanged();
        self->appear();
    });
}

void CalendarPickerViewModel::choose(const std::optional<Meeting>& meeting)
{
    state_.setSelectedMeeting(meeting);
}

void CalendarPickerViewModel::autoSelectRunningMeetingIfNeeded()
{
    if (didAutoSelectMeeting_ || state_.selectedMeeting() || state_.isRecording())
        return;
    // Spent even when no meeting is running, whereas the return above leaves the attempt unused.
    didAutoSelectMeeting_ = true;
    if (const auto chosen = runningMeetingToChoose(calendar_.upcomingMeetings(), Clock::shared().now()))
        state_.setSelectedMeeting(chosen);
}

void CalendarPickerViewModel::applySetUp()
{
    const SetUp setUp = setUpFor(state_.selectedMeeting());
    state_.setSelectedParticipants(setUp.names);
    state_.setSpeakerCount(setUp.speakerCount);
}

CalendarPickerViewModel::Content CalendarPickerViewModel::contentFor(bool isRecording, bool hasSelectedMeeting,
    CalendarAuthorizationStatus status, bool hasUpcomingMeetings)
{
    // Tested before the access status, so a recording keeps its meeting's title even if calendar
    // access is withdrawn. A recording without a meeting falls through to the other faces.
    if (isRecording && hasSelectedMeeting)
        return Content::meetingTitle;
    if (status != CalendarAuthorizationStatus::fullAccess)
        return Content::requestAccess;
    return hasUpcomingMeetings ? Content::picker : Content::noMeetings;
}

bool CalendarPickerViewModel::isRunning(const Meeting& meeting, const QDateTime& now)
{
    // Both ends count: at 11:00 sharp a meeting from 10:00 to 11:00 and one from 11:00 to 12:00
    // are both running.
    return meeting.startDate() <= now && meeting.endDate() >= now;
}

std::optional<Meeting> CalendarPickerViewModel::runningMeetingToChoose(const QList<Meeting>& meetings, const QDateTime& now)
{
    std::optional<Meeting> candidate;
    for (const Meeting& m : meetings) {
        if (!isRunning(m, now))
            continue;
        // With starts at 9:00, 10:00 and again 10:00, the second replaces the first and the third
        // does not replace the second, because the comparison is strict.
        if (!candidate || candidate->startDate() < m.startDate())
            candidate = m;
    }
    return candidate;
}

CalendarPickerViewModel::SetUp CalendarPickerViewModel::setUpFor(const std::optional<Meeting>& meeting)
{
    // Clearing the choice also resets the set-up: no names and two speakers.
    if (!meeting)
        return { {}, 2 };
    QStringList names;
    qint64 people = 0;
    for (const Participant& p : meeting->participants()) {
        // Blank means spaces and tabs only; the name itself is kept untrimmed.
        const QString trimmed = TextRules::trimSpacesAndTabs(p.name());
        if (trimmed.isEmpty())
            continue;
        ++people;
        // An invitee known only by an address or an ID speaks, but that is no
        // name for the recording's title and file.
        if (p.hasOwnName())
            names << p.name();
    }
    // The count comes from the people, not the names: one named invitee, one known only by an
    // address and one blank entry give one name and two speakers. Two invitees of the same name
    // share one set entry but count twice. A meeting without usable invitees still gets one
    // speaker.
    return { QSet<QString>(names.begin(), names.end()), std::max<qint64>(1, people) };
}

QString CalendarPickerViewModel::entryText(const Meeting& meeting)
{
    return L10n::timeOfDay(meeting.startDate().toLocalTime().time()) + QLatin1Char(' ') + shownTitle(meeting);
}

QString CalendarPickerViewModel::shownTitle(const Meeting& meeting)
{
    // Trimmed last, so blanks that replaced line breaks at either end go too.
    return TextRules::trimWhitespace(FileNameBounds::oneLine(meeting.title()));
}
