#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class Transcription;

// A recording trimmed in place gets its new length here, and the screens that
// show the meeting hear of the trim. A length written for any other reason
// (the first measurement of a new recording, the transcription service's own
// figure) is no trim and confirms nothing.
class RecordingTrims : public QObject {
    Q_OBJECT
public:
    static RecordingTrims& shared();

    // Puts the whole cut `staged` (beside the meeting's audio) in the place
    // of the audio, with its new length, in one step (MeetingAudio::replace),
    // and announces the trim; the failure's words otherwise, nothing changed.
    std::optional<QString> apply(Transcription& transcription, const QString& staged, double seconds);
    // Tells the screens of a trim whose file and record are in place.
    void announce(const QUuid& transcriptionID, double before, double after);

signals:
    void trimmed(const QUuid& transcriptionID, double before, double after);

private:
    using QObject::QObject;
};
