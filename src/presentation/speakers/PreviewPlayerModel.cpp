/*
 * Presents a meeting's utterances as list rows and drives one audio player from them. Text and
 * start times come from a list taken at construction, while speaker names are looked up in the
 * assignment model each time a row is read. Signals of that model and of the player are turned
 * into dataChanged() for the affected roles over all rows. appear() hands the player the same
 * utterance list, which is what lets its current index be read as a row number.
 */
#include "presentation/speakers/PreviewPlayerModel.h"

#include "core/DurationFormatter.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "presentation/AudioPlayerViewModel.h"
#include "presentation/speakers/SpeakerAssignmentViewModel.h"

#include <cmath>

// Keeps a reference to the assignment model, which therefore has to outlive this object; the
// player is a child and is deleted with it.
PreviewPlayerModel::PreviewPlayerModel(SpeakerAssignmentViewModel& model, QObject* parent)
    : QAbstractListModel(parent)
    , model_(model)
    , audioPlayer_(new AudioPlayerViewModel(this))
    , utterances_(model.transcription().utterances())
{
    // Names follow the window's assignment before anything is saved.
    connect(&model_, &SpeakerAssignmentViewModel::stateChanged, this, [this] { rowsChanged({SpeakerNameRole}); });
    connect(audioPlayer_, &AudioPlayerViewModel::currentUtteranceIndexChanged, this,
        [this] { rowsChanged({HighlightedRole, PlayingRole}); });
    connect(audioPlayer_, &AudioPlayerViewModel::isPlayingChanged, this, [this] { rowsChanged({PlayingRole}); });
}

PreviewPlayerModel::~PreviewPlayerModel() = default;

void PreviewPlayerModel::rowsChanged(const QList<int>& roles)
{
    // Without rows the last index would be -1, so an empty list sends nothing.
    if (!utterances_.isEmpty())
        emit dataChanged(index(0), index(int(utterances_.size()) - 1), roles);
}

int PreviewPlayerModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(utterances_.size()); }

bool PreviewPlayerModel::hasAudio() const { return model_.transcription().audioURL().has_value(); }

QVariant PreviewPlayerModel::data(const QModelIndex& index, int role) const
{
    // A valid index never has a negative row, so only the upper bound is left to check.
    if (!index.isValid() || index.row() >= utterances_.size())
        return {};
    const Utterance& u = utterances_[index.row()];
    const bool highlighted = audioPlayer_->currentUtteranceIndex() == index.row();
    switch (role) {
    case Qt::DisplayRole:
        return u.text;
    case StartTextRole:
        return QStringLiteral("[") + DurationFormatter::hms(u.start) + QStringLiteral("]");
    case SpeakerNameRole:
        return speakerName(u.speaker);
    case HighlightedRole:
        return highlighted;
    case PlayingRole:
        // A paused utterance stays highlighted but no longer counts as playing.
        return highlighted && audioPlayer_->isPlaying();
    case HasAudioRole:
        return hasAudio();
    default:
        return {};
    }
}

QHash<int, QByteArray> PreviewPlayerModel::roleNames() const
{
    auto names = QAbstractListModel::roleNames();
    names.insert(StartTextRole, "startText");
    names.insert(SpeakerNameRole, "speakerName");
    names.insert(HighlightedRole, "highlighted");
    names.insert(PlayingRole, "playing");
    names.insert(HasAudioRole, "hasAudio");
    return names;
}

QString PreviewPlayerModel::speakerName(const QString& label) const
{
    StoredParticipant* p = model_.personFor(label);
    return p ? p->name() : label;
}

void PreviewPlayerModel::playUtterance(int index)
{
    if (index < 0 || index >= utterances_.size())
        return;
    // Only the row that is playing right now pauses. On another row a running player just jumps
    // and plays on, because toggling it there would stop it; a paused one is started after the
    // seek.
    if (audioPlayer_->isPlaying() && audioPlayer_->currentUtteranceIndex() == index) {
        audioPlayer_->togglePlayPause();
        return;
    }
    audioPlayer_->seek(utterances_[index].start);
    if (!audioPlayer_->isPlaying())
        audioPlayer_->togglePlayPause();
}

double PreviewPlayerModel::sliderMaximum(double duration)
{
    // An unknown or indefinite length keeps a usable range.
    return std::isfinite(duration) && duration > 1 ? duration : 1.0;
}

void PreviewPlayerModel::appear()
{
    audioPlayer_->setMeeting(model_.transcriptionRef());
    if (const auto url = model_.transcription().audioURL())
        audioPlayer_->load(*url, utterances_);
}

void PreviewPlayerModel::disappear() { audioPlayer_->stop(); }
