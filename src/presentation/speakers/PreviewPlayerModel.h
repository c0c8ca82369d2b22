#pragma once

#include "models/Utterance.h"

#include <QAbstractListModel>
#include <QList>

class AudioPlayerViewModel;
class SpeakerAssignmentViewModel;

// The preview band of the speaker-assignment window: every utterance of the
// meeting with its start, the name its label has in the window's current
// (unsaved) assignment, and a player for the recording that plays on from the
// utterance the user starts.
class PreviewPlayerModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        // "[1:05]"
        StartTextRole = Qt::UserRole + 1,
        SpeakerNameRole,
        HighlightedRole,
        PlayingRole,
        HasAudioRole,
    };
    Q_ENUM(Role)

    PreviewPlayerModel(SpeakerAssignmentViewModel& model, QObject* parent = nullptr);
    ~PreviewPlayerModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    AudioPlayerViewModel& audioPlayer() const { return *audioPlayer_; }
    bool hasAudio() const;

    // The person's stored name, or the label itself while none is assigned.
    QString speakerName(const QString& label) const;
    // The row's play button: pauses the utterance playing, else jumps there and plays.
    void playUtterance(int index);
    // The slider's upper end: the length once it is known and above one second.
    static double sliderMaximum(double duration);

    // Shown: loads the recording (nothing plays). Gone: stops playback.
    void appear();
    void disappear();

private:
    void rowsChanged(const QList<int>& roles);

    SpeakerAssignmentViewModel& model_;
    AudioPlayerViewModel* audioPlayer_;
    QList<Utterance> utterances_;
};
