#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class Transcription;

// The meetings in which the person was assigned to a speaker, newest first;
// a row opens its meeting. While the meetings are read beside the window,
// or where a read left them short, the header counts none.
class ParticipantTranscriptionsTab : public QWidget {
    Q_OBJECT
public:
    enum class Count { whole, reading, unread };
    ParticipantTranscriptionsTab(const QList<Transcription*>& transcriptions, Count count, bool isDemoMode,
        std::function<void(Transcription*)> onOpen, QWidget* parent = nullptr);
};
