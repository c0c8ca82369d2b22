#pragma once

#include "models/Utterance.h"
#include "presentation/AudioPlayerViewModel.h"
#include "presentation/TranscriptSearchController.h"
#include "presentation/TranscriptSearchState.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Transcription;

// The transcript tab of one meeting: one decoded copy of the utterances that
// the rows, the find bar and the player all count positions in, the speaker
// names of the rows, the find bar's flag and the corrections written back.
// Built afresh for every meeting and every visit of the tab.
class TranscriptEditorViewModel : public QObject {
    Q_OBJECT
public:
    // What the tab shows in its list area.
    // unreadable: the meeting has a transcript the store could not give.
    enum class Content { utterances, transcriptText, rawTranscriptText, unreadable, empty };

    // `demoMode` is asked whenever the speaker names are rebuilt.
    TranscriptEditorViewModel(std::shared_ptr<Transcription> transcription, std::function<bool()> demoMode = {},
        QObject* parent = nullptr);
    ~TranscriptEditorViewModel() override;

    Transcription& transcription() const { return *transcription_; }
    AudioPlayerViewModel& audioPlayer() { return player_; }
    TranscriptSearchState& searchState() { return searchState_; }
    TranscriptSearchController& searchController() { return search_; }

    // The tab became visible: caches, search and player are loaded.
    void appear();
    // The tab goes away: playback stops.
    void disappear();

    const QList<Utterance>& cachedUtterances() const { return cached_; }
    Content content() const;
    QString plainText() const;
    // The headline and explanation of the list area when it has no transcript
    // to show (Content::empty or Content::unreadable).
    QString emptyTitle() const;
    QString emptyMessage() const;

    bool hidePublikum() const { return hidePublikum_; }
    void setHidePublikum(bool hide);
    bool titleIsEditing() const { return titleIsEditing_; }
    void setTitleIsEditing(bool editing);
    bool isInlineEditing() const { return isInlineEditing_; }
    void setInlineEditing(bool editing);
    bool showFindBar() const { return showFindBar_; }
    // Closing the bar resets the search.
    void setShowFindBar(bool show);
    // The find shortcut: nothing without utterances.
    void toggleFindBar();
    // Space belongs to whatever text is being typed.
    bool suppressSpaceShortcut() const { return isInlineEditing_ || showFindBar_ || titleIsEditing_; }

    std::optional<QString> trimConfirmation() const { return trimConfirmation_; }
    void dismissTrimConfirmation();

    void rebuildSpeakerNameCache();
    const QHash<QString, QString>& speakerNameCache() const { return speakerNames_; }
    // The row's name: an em dash for every row while attribution is unreliable,
    // else the mapped name, else the raw label.
    QString speakerName(int index) const;
    // On the first row and wherever the previous utterance of the whole list
    // (shown or not) had another label.
    bool showSpeakerName(int index) const;
    bool isAudienceUtterance(const Utterance& utterance) const;
    // Hidden rows get no row at all.
    bool isHidden(int index) const;
    QList<SearchableUtterance> searchableUtterances() const;

    // Play from the row's start; starts playback when paused.
    void playFrom(int index);
    // Writes a corrected text into the stored list and saves; an index outside
    // the list or an unchanged text writes nothing.
    void commitUtteranceEdit(int index, const QString& newText);

    static constexpr qint64 trimConfirmationMs = 4000;
    // What an edited row hands over: the draft without blanks and line breaks
    // at its ends; nothing when that is empty or unchanged.
    static std::optional<QString> editToCommit(const QString& draft, const QString& current);

signals:
    // The utterance list was read again (appear or stored data changed).
    void utterancesReloaded();
    void speakerNamesChanged();
    void hidePublikumChanged();
    void showFindBarChanged();
    void suppressSpaceShortcutChanged();
    void trimConfirmationChanged();
    void contentChanged();

private:
    void onTranscriptionChanged();
    void reloadUtterances();
    void refreshSearchable();
    void onDurationChanged();
    void showTrimConfirmation(double duration);

    std::shared_ptr<Transcription> transcription_;
    std::function<bool()> demoMode_;
    AudioPlayerViewModel player_;
    TranscriptSearchState searchState_;
    TranscriptSearchController search_;
    QList<Utterance> cached_;
    QHash<QString, QString> speakerNames_;
    bool hidePublikum_ = false;
    bool titleIsEditing_ = false;
    bool isInlineEditing_ = false;
    bool showFindBar_ = false;
    std::optional<QString> trimConfirmation_;
    // What the stored record held when last looked at, to tell which part of
    // it a change touched.
    std::optional<QByteArray> seenUtterances_;
    std::optional<QString> seenTranscriptText_;
    double seenDuration_ = 0;
    bool appeared_ = false;
};
