#pragma once

class QCalendarWidget;
class QDateEdit;
class QTimeEdit;

// Date fields and calendars speak the interface's language, whatever the
// system's is: a German reads "03.12.2026" as 3 December, an American
// "3/12/2026" as 12 March, and these fields set a meeting's date.
namespace DateFields {
// The field's order of day, month and year (with the full year), a whole
// date typed with its separators taken as typed, and the month and day
// names, first weekday and colours of its pop-up calendar.
void followInterface(QDateEdit* field);
// A calendar's month and day names and its first weekday, and its month bar
// in the kit's colours instead of the highlight's blue.
void followInterface(QCalendarWidget* calendar);
// A time field's form ("14:05" / "2:05 PM") and the AM/PM texts and digits it
// shows and takes, which otherwise are the system's.
void followInterface(QTimeEdit* field);
}
