#pragma once

#include <QDate>
#include <QSet>
#include <QString>

#include <optional>

// The suggested name of a stopped recording (date, people, meeting title) and
// the file names made of a title.
namespace RecordingFileName {
// German letters spelled out, characters that file systems or shells trip over
// removed, each run of line breaks and other control characters one blank,
// spaces and tabs trimmed.
QString cleanName(const QString& name);

// The base of the audio file for a title the user typed: cleaned like a
// name, so "Q3/Q4" or "../x" stays one file inside the recordings folder, and
// cut to whole characters so that every name made of it fits a file system's
// 255 bytes: the MP3 with a number of its own (" (12)") and its partial file
// beside it. "Meeting" when nothing is left.
QString fileBaseForTitle(const QString& title);

// "yyyy-MM-dd - <names sorted> - <title>"; the title is "Meeting" without a
// meeting. Extra names are separated by "," or "-". A title, not a file name
// yet: names and title keep their letters, a name written "Last, First" reads
// "First Last", and line breaks become blanks.
QString generateFilename(const QDate& today, const QSet<QString>& selectedParticipants,
    const QString& extraParticipants, const std::optional<QString>& meetingTitle);
}
