#pragma once

#include <QDate>
#include <QSet>
#include <QString>

#include <optional>

// The suggested name of a stopped recording: date, people, meeting title.
namespace RecordingFileName {
// German letters spelled out, characters that file systems or shells trip over
// removed, spaces and tabs trimmed.
QString cleanName(const QString& name);

// The base of the audio file for a title the user typed: cleaned like a
// generated name, so "Q3/Q4" or "../x" stays one file inside the recordings
// folder; "Meeting" when nothing is left.
QString fileBaseForTitle(const QString& title);

// "yyyy-MM-dd - <names sorted> - <title>"; the title is "Meeting" without a
// meeting. Extra names are separated by "," or "-".
QString generateFilename(const QDate& today, const QSet<QString>& selectedParticipants,
    const QString& extraParticipants, const std::optional<QString>& meetingTitle);
}
