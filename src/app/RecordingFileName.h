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

// "yyyy-MM-dd - <names sorted> - <title>"; the title is "Meeting" without a
// meeting. Extra names are separated by "," or "-".
QString generateFilename(const QDate& today, const QSet<QString>& selectedParticipants,
    const QString& extraParticipants, const std::optional<QString>& meetingTitle);
}
