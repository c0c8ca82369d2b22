/*
 * Turns one meeting record into the texts and states of its detail header and writes edits back.
 * The static functions work on a record they are given; the instance methods apply them to the
 * held one. Changes of the record, login, demo mode, queue and store are merged into the changed()
 * signal. Title, date and expected count are edited as drafts: a begin or start method fills the
 * draft, and the save method asks mayEdit() before it writes. Separately, checkFile() compares the
 * audio file with its noted identity on a worker and may replace the shown length.
 */
#include "presentation/DetailHeaderModel.h"

#include "app/AppState.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "core/FutureContinuation.h"
#include "core/SettingsKeys.h"
#include "core/TextRules.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/WorkPool.h"
#include "presentation/DetailToolbarModel.h"
#include "presentation/TranscriptionDetailViewModel.h"
#include "services/audio/FFmpegDuration.h"
#include "services/audio/MeetingAudio.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"
#include "services/store/DemoModeService.h"

#include <QUrl>

#include <algorithm>
#include <utility>

namespace {
void save() { DatabaseService::shared().modelContext().save(); }
}

QString DetailHeaderModel::displayTitle(const Transcription& t, bool isDemoMode)
{
    return isDemoMode ? DemoModeService::meetingTitle(t.id()) : t.title();
}

QString DetailHeaderModel::languageDisplayName(const QString& code) { return code.toUpper(); }

QString DetailHeaderModel::companyPillText(const Transcription& t, bool isDemoMode)
{
    // A failed read left the list short: the meeting is not "without company".
    if (t.isRelationshipUnreadable(Transcription::Customers))
        return localized("Unternehmen nicht gelesen");
    QStringList names;
    // Two companies A and B give "A · B"; in demo mode each name is replaced by one derived from
    // the company's id.
    for (Customer* c : t.customers())
        names << (isDemoMode ? DemoModeService::companyName(c->id()) : c->name());
    return names.isEmpty() ? localized("Kein Unternehmen") : names.join(QStringLiteral(" · "));
}

bool DetailHeaderModel::wasAutoConfirmed(const Transcription& t)
{
    // The confirmed meetings are kept as a list of id strings in the user defaults, not in the
    // record. A missing list counts as empty.
    const QStringList ids = UserDefaults::standard().stringList(SettingsKeys::speakersAutoConfirmed).value_or(QStringList());
    return ids.contains(TextRules::uuidString(t.id()));
}

bool DetailHeaderModel::showsAutoConfirmedMark(const Transcription& t)
{
    const TranscriptionStatus s = t.status();
    return (s == TranscriptionStatus::complete || s == TranscriptionStatus::analyzing) && wasAutoConfirmed(t);
}

bool DetailHeaderModel::showsErrorLine(const Transcription& t)
{
    return t.status() == TranscriptionStatus::failed && t.errorMessage().has_value();
}

DetailHeaderModel::SpeakerPill DetailHeaderModel::speakerPill(const Transcription& t)
{
    SpeakerPill pill;
    // Detected labels decide which pill appears. With them it counts the assigned speakers and
    // opens the menu; without them it shows the expected count, or 2 when none is stored.
    if (!t.detectedSpeakers().isEmpty()) {
        const int n = DetailToolbarModel::assignedSpeakerDisplayCount(t);
        const bool unreliable = t.speakerAttributionUnreliable();
        pill.opensSpeakerMenu = true;
        pill.text = unreliable ? L10n::speakerCountUnattributed(n) : L10n::speakerCount(n);
        pill.icon = unreliable ? QStringLiteral("person.2.slash") : QStringLiteral("person.2");
        pill.help = localized("Sprecher zuordnen");
        return pill;
    }
    pill.text = L10n::speakerCount(int(t.speakersExpected().value_or(2)));
    pill.icon = QStringLiteral("person.2");
    pill.help = localized("Erwartete Sprecheranzahl ändern");
    return pill;
}

int DetailHeaderModel::speakerMenuStartCount(const Transcription& t)
{
    // A stored count wins, even one outside the stepper's range. Otherwise the assigned speakers
    // count, but at least 2: 5 assigned start at 5, 1 assigned starts at 2.
    if (const auto n = t.speakersExpected())
        return int(*n);
    return std::max(DetailToolbarModel::assignedSpeakerDisplayCount(t), 2);
}

int DetailHeaderModel::expectedCountStartCount(const Transcription& t) { return int(t.speakersExpected().value_or(2)); }

// ---------------------------------------------------------------------------

DetailHeaderModel::DetailHeaderModel(std::shared_ptr<Transcription> transcription, AppState& appState,
    TranscriptionDetailViewModel& screen, DetailToolbarModel& actions, QObject* parent)
    : QObject(parent)
    , transcription_(std::move(transcription))
    , appState_(appState)
    , screen_(screen)
    , actions_(actions)
    , editedDate_(Clock::shared().now())
{
    // Connected ahead of the line below because Qt runs slots in connection order: a length that
    // no longer applies is dropped before views reread on changed().
    connect(transcription_.get(), &PersistentModel::changed, this, &DetailHeaderModel::checkFile);
    connect(transcription_.get(), &PersistentModel::changed, this, &DetailHeaderModel::changed);
    connect(&appState_, &AppState::isDemoModeChanged, this, &DetailHeaderModel::changed);
    connect(&appState_.pipeline().transcriptions(), &TranscriptionQueue::waitingChanged, this, &DetailHeaderModel::changed);
    if (DatabaseService::isStarted())
        connect(&DatabaseService::shared(), &DatabaseService::storeDamaged, this, &DetailHeaderModel::changed);
    connect(&CloudAuthService::shared(), &CloudAuthService::isLoggedInChanged, this, &DetailHeaderModel::changed);
    // The defaults report every key; only the list behind wasAutoConfirmed() matters to this
    // header.
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == SettingsKeys::speakersAutoConfirmed)
            emit changed();
    });
    checkFile();
}

double DetailHeaderModel::shownDuration() const { return otherFileSeconds_.value_or(transcription_->duration()); }

void DetailHeaderModel::checkFile()
{
    // Path and noted identity together name one check, so the record's many other changes do not
    // measure the file again. The key holds at least the line break, so the first call never
    // matches the empty checkedFor_.
    const std::optional<QUrl> url = transcription_->audioURL();
    const std::optional<QString> noted = transcription_->audioIdentity();
    const QString key = url.value_or(QUrl()).toString() + QLatin1Char('\n') + noted.value_or(QString());
    if (key == checkedFor_)
        return;
    checkedFor_ = key;
    // The length found for the previous file goes at once, and shownDuration() falls back to the
    // stored one while the new check runs. Views are told only if there was such a length.
    if (std::exchange(otherFileSeconds_, std::nullopt))
        emit changed();
    // Nothing noted, nothing to hold the file against: the stored length stands.
    if (!noted || !url || !url->isLocalFile())
        return;
    // The worker gets copies of the path and the identity and does not touch the record from its
    // thread. It yields a length only for a file that differs from the noted one and measures
    // above 0 seconds; otherwise the stored length stays.
    FutureContinuation::onFinished(WorkPool::shared().run([path = url->toLocalFile(), noted = *noted]() -> std::optional<double> {
        const std::optional<QString> found = MeetingAudio::identityOf(path);
        if (!found || MeetingAudio::sameFile(noted, *found))
            return std::nullopt;
        const std::optional<FFmpegDuration::Measured> measured = FFmpegDuration::measure(path);
        return measured && measured->seconds > 0 ? std::optional<double>(measured->seconds) : std::nullopt;
    }),
        this, [this, key](const std::optional<double>& seconds) {
            // A slow check can end after the meeting has moved to another file. Its key then
            // differs from checkedFor_, and the late result is dropped.
            if (key != checkedFor_ || !seconds)
                return;
            otherFileSeconds_ = seconds;
            emit changed();
        });
}

bool DetailHeaderModel::isDemoMode() const { return appState_.isDemoMode(); }
QString DetailHeaderModel::displayTitle() const { return displayTitle(*transcription_, isDemoMode()); }
QString DetailHeaderModel::companyPillText() const { return companyPillText(*transcription_, isDemoMode()); }
DetailHeaderModel::SpeakerPill DetailHeaderModel::speakerPill() const { return speakerPill(*transcription_); }

void DetailHeaderModel::startEditTitle()
{
    // Refused at the start, not after the typing: the new title could not be kept.
    if (isDemoMode() || !mayEdit())
        return;
    // The draft is filled before the flag is set, so an editor that opens on the flag finds the
    // stored title.
    editedTitle_ = transcription_->title();
    screen_.setEditingTitle(true);
}

void DetailHeaderModel::saveTitle()
{
    const QString title = TextRules::trimWhitespace(editedTitle_);
    // A blank title is sorted out before mayEdit(), so it raises no refusal message. In either
    // case editing ends below, and a refused title is not written.
    if (!title.isEmpty() && mayEdit()) {
        transcription_->setTitle(title);
        save();
    }
    screen_.setEditingTitle(false);
}

std::optional<QString> DetailHeaderModel::editRefusal() const
{
    return MeetingActionGate::now(MeetingAction::edit, *transcription_).refusal;
}

bool DetailHeaderModel::mayEdit()
{
    // The library's menu refuses the same edits: in a library that saves
    // nothing, an edit would look done and be gone at the next start.
    const auto refusal = MeetingActionGate::refusalToRun(MeetingAction::edit, *transcription_);
    if (refusal)
        appState_.tellRefusal(*refusal);
    return !refusal;
}

// Clearing the flag is enough to drop the draft: keepEditedTitle() then does nothing when the
// field is left, and startEditTitle() fills the draft anew.
void DetailHeaderModel::cancelEditTitle() { screen_.setEditingTitle(false); }

void DetailHeaderModel::keepEditedTitle()
{
    if (screen_.isEditingTitle())
        saveTitle();
}

// Needed before saveDate(): until then the draft holds the time this model was built, not the
// meeting's date.
void DetailHeaderModel::beginDateEdit() { editedDate_ = transcription_->meetingDate(); }

void DetailHeaderModel::saveDate()
{
    if (!mayEdit())
        return;
    // No changed() is emitted here; views hear of the edit through the record's own signal,
    // connected in the constructor.
    transcription_->setMeetingDate(editedDate_);
    save();
}

void DetailHeaderModel::setEditedSpeakerCount(int count)
{
    // The stepper's own rules keep new values within 1 to 10; a count stored
    // outside them (12 from an older version) steps back one at a time.
    if (count == editedSpeakerCount_)
        return;
    editedSpeakerCount_ = count;
    emit changed();
}

// This and beginExpectedCountEdit() load the same draft from different defaults and emit nothing,
// so the count has to be read after the call.
void DetailHeaderModel::beginSpeakerMenu() { editedSpeakerCount_ = speakerMenuStartCount(*transcription_); }

void DetailHeaderModel::beginExpectedCountEdit() { editedSpeakerCount_ = expectedCountStartCount(*transcription_); }

void DetailHeaderModel::saveExpectedCount()
{
    if (!mayEdit())
        return;
    transcription_->setSpeakersExpected(editedSpeakerCount_);
    save();
}

void DetailHeaderModel::setLanguage(const QString& code)
{
    if (!mayEdit())
        return;
    transcription_->setLanguage(code);
    save();
}

void DetailHeaderModel::assignOrMerge() { actions_.openSpeakerAssignment(false); }

void DetailHeaderModel::openContextMode() { actions_.openSpeakerAssignment(true); }

bool DetailHeaderModel::reTranscribeEnabled() const
{
    // A run of this meeting holds it through the gate; another meeting's run
    // leaves it to queue behind, as every other entry of the action does.
    return transcription_->audioURL().has_value() && CloudAuthService::shared().isLoggedIn()
        && !MeetingActionGate::now(MeetingAction::reTranscribe, *transcription_).refusal;
}

void DetailHeaderModel::reTranscribeWithCount()
{
    // The count is already saved when the confirmation is asked for, so it does not depend on the
    // dialog to carry it.
    transcription_->setSpeakersExpected(editedSpeakerCount_);
    save();
    screen_.present(DetailDialog::reTranscribeConfirm);
}
