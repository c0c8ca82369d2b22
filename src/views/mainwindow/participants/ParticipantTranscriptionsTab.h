#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class Transcription;

// The meetings in which the person was assigned to a speaker, newest first;
// a row opens its meeting.
class ParticipantTranscriptionsTab : public QWidget {
    Q_OBJECT
public:
    ParticipantTranscriptionsTab(const QList<Transcription*>& transcriptions, bool isDemoMode,
        std::function<void(Transcription*)> onOpen, QWidget* parent = nullptr);
};
