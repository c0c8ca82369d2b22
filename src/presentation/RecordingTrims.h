#pragma once

#include <QObject>
#include <QUuid>

class Transcription;

// A recording trimmed in place gets its new length here, and the screens that
// show the meeting hear of the trim. A length written for any other reason
// (the first measurement of a new recording, the transcription service's own
// figure) is no trim and confirms nothing.
class RecordingTrims : public QObject {
    Q_OBJECT
public:
    static RecordingTrims& shared();

    // Stores the trimmed length, saves and announces the trim.
    void apply(Transcription& transcription, double seconds);

signals:
    void trimmed(const QUuid& transcriptionID, double before, double after);

private:
    using QObject::QObject;
};
