/*
 * Keeps the transcript on screen in step with the stored meeting and feeds the player, the search
 * and the speaker names from it. appear() takes a snapshot of the record and fills the row cache;
 * before it, and after disappear(), changes of the record are ignored. An edit goes to the record
 * and not to the cache: onTranscriptionChanged() compares the record with the snapshot and reloads
 * the rows when they differ. Row indexes refer to the cache throughout, also while audience rows
 * are hidden.
 */
#include "presentation/TranscriptEditorViewModel.h"

#include "core/DurationFormatter.h"
#include "core/TextRules.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/Clock.h"
#include "presentation/RecordingTrims.h"
#include "services/store/DatabaseService.h"
#include "services/store/DemoModeService.h"
#include "services/store/MeetingReadGate.h"

#include <QFileInfo>

TranscriptEditorViewModel::TranscriptEditorViewModel(
    std::shared_ptr<Transcription> transcription, std::function<bool()> demoMode, QObject* parent)
    : QObject(parent)
    , transcription_(std::move(transcription))
    , demoMode_(std::move(demoMode))
{
    search_.setHighlight(&searchState_);
    player_.setMeeting(transcription_);
    connect(transcription_.get(), &PersistentModel::changed, this, &TranscriptEditorViewModel::onTranscriptionChanged);
    // The trims object is shared, so trims of other meetings arrive here too and are sorted out by
    // id. Passing this as the context ends the connection together with the view model.
    connect(&RecordingTrims::shared(), &RecordingTrims::trimmed, this,
        [this](const QUuid& id, double before, double after) {
            // Only a trim that changed a known length is confirmed.
            if (appeared_ && id == transcription_->id() && before > 0 && after != before)
                showTrimConfirmation(after);
        });
}

TranscriptEditorViewModel::~TranscriptEditorViewModel() = default;

void TranscriptEditorViewModel::appear()
{
    appeared_ = true;
    // The snapshot is what later change signals are compared with; without it the first unrelated
    // change would look like a new transcript.
    seenUtterances_ = transcription_->utterancesData();
    seenTranscriptText_ = transcription_->transcriptText();
    seenDuration_ = transcription_->duration();
    cached_ = transcription_->utterances();
    // The names come before the searchable rows, because hiding the audience depends on the name
    // behind each speaker label. reloadUtterances() keeps the same order.
    rebuildSpeakerNameCache();
    refreshSearchable();
    if (transcription_->audioURL())
        player_.load(*transcription_->audioURL(), cached_);
    emit utterancesReloaded();
    emit contentChanged();
}

void TranscriptEditorViewModel::disappear()
{
    player_.stop();
    appeared_ = false;
}

TranscriptEditorViewModel::Content TranscriptEditorViewModel::content() const
{
    // Asks the cache and not the record, so the answer fits the rows the view can read by index.
    if (!cached_.isEmpty())
        return Content::utterances;
    // An unreadable transcript reads as empty values: asked first, so it is
    // never shown as absent or in part.
    if (transcription_->transcriptUnreadable())
        return Content::unreadable;
    // A missing text and an empty one count the same. The formatted text goes before the raw one.
    if (!transcription_->transcriptText().value_or(QString()).isEmpty())
        return Content::transcriptText;
    if (!transcription_->rawTranscriptText().value_or(QString()).isEmpty())
        return Content::rawTranscriptText;
    return Content::empty;
}

QString TranscriptEditorViewModel::plainText() const
{
    switch (content()) {
    case Content::transcriptText:
        // Needs no check: content() gives this case only for a text that is present and not empty.
        // The same holds for the raw text below.
        return *transcription_->transcriptText();
    case Content::rawTranscriptText:
        return *transcription_->rawTranscriptText();
    default:
        return QString();
    }
}

QString TranscriptEditorViewModel::emptyTitle() const
{
    return content() == Content::unreadable ? MeetingReadGate::transcriptTitle() : localized("Kein Transkript");
}

QString TranscriptEditorViewModel::emptyMessage() const
{
    return content() == Content::unreadable
        ? MeetingReadGate::unreadableText(MeetingReadGate::Value::transcript)
        : localized("Das Transkript wird nach der Verarbeitung hier angezeigt.");
}

void TranscriptEditorViewModel::setHidePublikum(bool hide)
{
    if (hide == hidePublikum_)
        return;
    hidePublikum_ = hide;
    // Only the search gets a shorter list. The cache keeps the hidden rows, so indexes held
    // elsewhere stay valid.
    refreshSearchable();
    emit hidePublikumChanged();
}

void TranscriptEditorViewModel::setTitleIsEditing(bool editing)
{
    if (editing == titleIsEditing_)
        return;
    titleIsEditing_ = editing;
    emit suppressSpaceShortcutChanged();
}

void TranscriptEditorViewModel::setInlineEditing(bool editing)
{
    if (editing == isInlineEditing_)
        return;
    isInlineEditing_ = editing;
    emit suppressSpaceShortcutChanged();
}

void TranscriptEditorViewModel::setShowFindBar(bool show)
{
    if (show == showFindBar_)
        return;
    showFindBar_ = show;
    if (!show)
        search_.reset();
    emit showFindBarChanged();
    emit suppressSpaceShortcutChanged();
}

void TranscriptEditorViewModel::toggleFindBar()
{
    // Without cached rows the toggle does nothing in either direction; setShowFindBar() has no
    // such condition.
    if (cached_.isEmpty())
        return;
    setShowFindBar(!showFindBar_);
}

void TranscriptEditorViewModel::dismissTrimConfirmation()
{
    if (!trimConfirmation_)
        return;
    trimConfirmation_.reset();
    emit trimConfirmationChanged();
}

void TranscriptEditorViewModel::rebuildSpeakerNameCache()
{
    QHash<QString, QString> names;
    // Asked anew at each rebuild, so a switch of the mode reaches the names with the next rebuild.
    // No function given counts as off.
    const bool demo = demoMode_ && demoMode_();
    for (SpeakerMapping* m : transcription_->speakerMappings()) {
        StoredParticipant* p = m->participant();
        // A label without a participant is left out, and speakerName() then shows the label
        // itself.
        if (!p)
            continue;
        names.insert(m->speakerLabel(), demo ? DemoModeService::personName(p->id()) : p->name());
    }
    speakerNames_ = std::move(names);
    emit speakerNamesChanged();
}

QString TranscriptEditorViewModel::speakerName(int index) const
{
    // A dash replaces the name on every row, even where a label is mapped to a participant.
    if (transcription_->speakerAttributionUnreliable())
        return QString(QChar(0x2014));
    const QString& label = cached_[index].speaker;
    return speakerNames_.value(label, label);
}

bool TranscriptEditorViewModel::showSpeakerName(int index) const
{
    // The test for row 0 comes first, which keeps the index before it from being read. For
    // speakers A, A, B the name stands on rows 0 and 2. Labels are compared, not names, so two
    // labels mapped to one person show the name twice.
    return index == 0 || cached_[index - 1].speaker != cached_[index].speaker;
}

bool TranscriptEditorViewModel::isAudienceUtterance(const Utterance& utterance) const
{
    if (!transcription_->isWorkshopMode())
        return false;
    // A label without a mapping is never taken for the audience, whatever the label says.
    const auto it = speakerNames_.constFind(utterance.speaker);
    return it != speakerNames_.cend() && *it == localized("Publikum");
}

bool TranscriptEditorViewModel::isHidden(int index) const { return hidePublikum_ && isAudienceUtterance(cached_[index]); }

QList<SearchableUtterance> TranscriptEditorViewModel::searchableUtterances() const
{
    QList<SearchableUtterance> out;
    out.reserve(cached_.size());
    // Each entry carries its position in the cache. With row 1 of three hidden, the entries have
    // the indexes 0 and 2, so a hit still points at the right row.
    for (int i = 0; i < cached_.size(); ++i)
        if (!isHidden(i))
            out.append({i, cached_[i].text});
    return out;
}

void TranscriptEditorViewModel::playFrom(int index)
{
    if (index < 0 || index >= cached_.size())
        return;
    // The jump comes first, so playback begins at the row. The toggle would pause a running
    // player, hence the check before it.
    player_.seek(cached_[index].start);
    if (!player_.isPlaying())
        player_.togglePlayPause();
}

void TranscriptEditorViewModel::commitUtteranceEdit(int index, const QString& newText)
{
    // Works on a fresh copy from the record, and the index is checked against that copy, which
    // need not have the cache's length.
    QList<Utterance> list = transcription_->utterances();
    if (index < 0 || index >= list.size() || list[index].text == newText)
        return;
    const Utterance& old = list[index];
    // Speaker and times are carried over. The old row is a reference into the same list, but the
    // new value is complete before the assignment overwrites it.
    list[index] = Utterance(old.speaker, newText, old.start, old.end);
    transcription_->setUtterances(list);
    transcription_->setHasUserEdits(true);
    // Regenerated after the rows are set, so that the formatted text can take in the edit. A
    // meeting that had no such text does not get one here.
    if (transcription_->transcriptText())
        transcription_->setTranscriptText(transcription_->generateFormattedTranscript());
    DatabaseService::shared().save();
}

void TranscriptEditorViewModel::onTranscriptionChanged()
{
    if (!appeared_)
        return;
    const auto utterances = transcription_->utterancesData();
    const auto text = transcription_->transcriptText();
    const double duration = transcription_->duration();
    const bool utterancesChanged = utterances != seenUtterances_;
    const bool textChanged = text != seenTranscriptText_;
    const bool durationChanged = duration != seenDuration_;
    // The snapshot moves on before anything below reacts, so a further change signalled meanwhile
    // is compared with these values and the same change is not handled twice.
    seenUtterances_ = utterances;
    seenTranscriptText_ = text;
    seenDuration_ = duration;
    if (utterancesChanged)
        reloadUtterances();
    else if (textChanged)
        rebuildSpeakerNameCache();
    // reloadUtterances() emits contentChanged() itself; this covers a change of the text alone
    // without a second signal.
    if (textChanged && !utterancesChanged)
        emit contentChanged();
    if (durationChanged)
        onDurationChanged();
}

void TranscriptEditorViewModel::reloadUtterances()
{
    // Must be read before the next line fills the cache, since it tells a first transcript from a
    // change to one already shown.
    const bool arrived = cached_.isEmpty();
    cached_ = transcription_->utterances();
    // A transcript arrives after the conversion has written the recording:
    // a player opened before that holds a missing or half-written file, so
    // it is opened afresh. Later changes (a corrected row) only tell the
    // player what it follows; playback goes on where it is.
    const auto url = transcription_->audioURL();
    if (arrived && !cached_.isEmpty() && url && QFileInfo(url->toLocalFile()).isFile() && !player_.isPlaying()) {
        player_.stop();
        player_.load(*url, cached_);
    } else {
        player_.setUtterances(cached_);
    }
    rebuildSpeakerNameCache();
    refreshSearchable();
    emit utterancesReloaded();
    emit contentChanged();
}

void TranscriptEditorViewModel::refreshSearchable()
{
    // The rows go in before the search runs again; otherwise its hits would carry indexes from the
    // previous list.
    search_.setSearchable(searchableUtterances());
    search_.recompute();
}

void TranscriptEditorViewModel::onDurationChanged()
{
    // After a trim the file was replaced in place: play the new one.
    if (const auto url = transcription_->audioURL(); url && QFileInfo(url->toLocalFile()).isFile()) {
        player_.stop();
        player_.load(*url, cached_);
    }
}

void TranscriptEditorViewModel::showTrimConfirmation(double duration)
{
    trimConfirmation_ = L10n::trimmedTo(DurationFormatter::hms(duration));
    emit trimConfirmationChanged();
    // A later trim keeps its own banner for its own time.
    Clock::shared().singleShot(trimConfirmationMs, this, [this, duration] {
        // After trims to 60 and then 45 seconds, the first timer finds 45 instead of its 60 and
        // leaves the second banner standing; the second timer takes it down.
        if (transcription_->duration() == duration)
            dismissTrimConfirmation();
    });
}

std::optional<QString> TranscriptEditorViewModel::editToCommit(const QString& draft, const QString& current)
{
    // Only the ends are trimmed. A draft of spaces gives nothing, and so does "Hallo " against a
    // current "Hallo". The current text is compared untrimmed: if it is itself "Hallo ", an
    // untouched draft returns "Hallo".
    const QString t = TextRules::trimWhitespaceAndNewlines(draft);
    if (t.isEmpty() || t == current)
        return std::nullopt;
    return t;
}
