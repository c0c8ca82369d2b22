// Records are referred to by id across every asynchronous step and looked up
// again afterwards: a record deleted meanwhile ends the work quietly.

#include "app/pipeline/TranscriptionPipeline.h"

#include "app/AppState.h"
#include "app/RecordingFileName.h"
#include "app/pipeline/PipelineSupport.h"
#include "app/pipeline/TempFolderSweep.h"
#include "core/FileNameBounds.h"
#include "core/FutureContinuation.h"
#include "core/SettingsKeys.h"
#include "core/TextRules.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "models/TranscriptionStatus.h"
#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "platform/FreeFileName.h"
#include "platform/NotificationService.h"
#include "platform/OutsideFile.h"
#include "platform/PartialFiles.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/WorkPool.h"
#include "platform/persistence/ModelContext.h"
#include "services/audio/FFmpegDuration.h"
#include "services/audio/MeetingAudio.h"
#include "services/audio/MP3ConverterService.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"
#include "services/store/PaidStepGate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <limits>

namespace {
constexpr auto kLogSource = "Halvora/HalvoraApp";

void logInfo(const QString& s) { AppLogger::shared().info(s, kLogSource); }

DatabaseService& db() { return DatabaseService::shared(); }
}

TranscriptionPipeline::TranscriptionPipeline(AppState& state, QObject* parent)
    : QObject(parent)
    , state_(state)
    , transcriptions_(state)
    , conversions_(state, transcriptions_)
{
    // Nothing runs yet: what an earlier run left behind can go, beside the
    // window and stopped by the quit.
    startSweep_ = TempFolderSweep::sweepAtStart();
    // The gate reads a meeting; what the pipeline holds of it shows there
    // only once a step has started (a balance check leaves the status as it
    // was), so the pipeline tells it.
    MeetingActionGate::answerPipeline(this, [this](const QUuid& id) {
        return transcriptions_.isWaiting(id) || conversions_.runningID() == id || conversions_.waiting().contains(id);
    }, [this](const QUuid& id) { return transcriptions_.hasStartOnItsWay(id); });
}

TranscriptionPipeline::~TranscriptionPipeline()
{
    MeetingActionGate::answerPipeline(this, {});
    // Imports still waiting for their answer make no meeting: their copies go.
    for (const Claim& claim : std::as_const(claims_))
        PartialFiles::shared().release(claim.audioURL);
}

void TranscriptionPipeline::beginSave(const QString& filename, bool transcribe, const std::optional<QString>& language,
    const RecordingSetUp& setUp)
{
    if (!state_.pendingWavURL())
        return;
    requestNotificationAuthorizationIfNeeded();
    const QString wav = *state_.pendingWavURL();
    logInfo(QStringLiteral("beginSave: filename=%1, transcribe=%2, wav=%3")
                .arg(filename, transcribe ? QStringLiteral("true") : QStringLiteral("false"), QFileInfo(wav).fileName()));

    // A name a meeting holds is taken, even where its file was never written
    // (a run that ended while its MP3 was written): the recording would
    // become that meeting's audio as well.
    const QString saveURL = MP3ConverterService().getAutoSaveURL(RecordingFileName::fileBaseForTitle(filename),
        [](const QString& path) { return !MeetingAudio::meetingsNaming(path).isEmpty(); });
    std::shared_ptr<Transcription> record
        = Transcription::create(filename, Clock::shared().now(), PipelineSupport::resolvedLanguage(language));
    record->setCustomers(setUp.customers);
    db().modelContext().insert(record);
    db().save();

    record->setAudioURL(QUrl::fromLocalFile(saveURL));
    record->setStatus(TranscriptionStatus::converting);
    stampSessionState(*record, setUp);
    db().save();
    // The calendar's people and meeting belonged to this recording, which now
    // keeps them; the next recording starts without them, or its suggested
    // title would name people its form never showed.
    state_.setSelectedParticipants({});
    state_.setExtraParticipants(QString());
    state_.setSelectedMeeting(std::nullopt);

    const QUuid id = record->id();
    conversions_.keepSnapshot(id, ConversionQueue::PendingConversion {wav, saveURL, transcribe, language});
    state_.setNavigateToTranscription(record);
    state_.setShowReviewSheet(false);
    state_.setPendingWavURL(std::nullopt);
    state_.setPendingFilename(QString());
    state_.closeRecorderWindow();

    conversions_.enqueue(id);
}

void TranscriptionPipeline::stampSessionState(Transcription& record, const RecordingSetUp& setUp)
{
    const QSet<QString>& selected = setUp.participantNames;
    QList<QUuid> ids = setUp.participantIDs;
    const qint64 speakerCount = setUp.speakerCount;
    record.setExpectedParticipants(QStringList(selected.begin(), selected.end()));
    record.setSpeakersExpected(speakerCount >= 1 ? std::optional<qint64>(speakerCount) : std::nullopt);
    record.setIsWorkshopMode(setUp.isWorkshopMode);
    record.setAutoDetectSpeakers(setUp.autoDetectSpeakers);

    const QString mainSpeaker = TextRules::trimSpacesAndTabs(setUp.mainSpeaker.value_or(QString()));
    if (!mainSpeaker.isEmpty()) {
        const auto people = db().fetchAllParticipants();
        const auto byID = [&](const QUuid& id) -> StoredParticipant* {
            for (const auto& p : people)
                if (p->id() == id)
                    return p.get();
            return nullptr;
        };
        // The person picked is the main speaker. A typed name is a stored
        // person only where exactly one carries it; of two with that name
        // neither is guessed, and the speaker window asks. A name nobody
        // carries becomes a person of the meeting's first company.
        StoredParticipant* main = setUp.mainSpeakerID ? byID(*setUp.mainSpeakerID) : nullptr;
        if (!main) {
            // Written as names are written: "Roth, Jan" is Jan Roth.
            const QString key = TextRules::personNameKey(mainSpeaker);
            QList<StoredParticipant*> carriers;
            for (const auto& p : people)
                if (TextRules::personNameKey(TextRules::trimSpacesAndTabs(p->name())) == key)
                    carriers.append(p.get());
            if (carriers.size() == 1) {
                main = carriers.first();
            } else if (carriers.isEmpty()) {
                const QList<Customer*>& customers = setUp.customers;
                // Stored in reading order, as a name typed anywhere else is.
                auto created = StoredParticipant::create(TextRules::readingOrderName(mainSpeaker), std::nullopt, std::nullopt,
                    customers.isEmpty() ? nullptr : customers.first());
                db().modelContext().insert(created);
                db().save();
                main = created.get();
            }
        }
        // The first attendee is the main speaker: without one the meeting
        // has none, and the speaker window asks for the main speaker first.
        if (main) {
            ids.removeAll(main->id());
            ids.prepend(main->id());
            QList<StoredParticipant*> attendees;
            // The main speaker may have been made just now, after the
            // people were read.
            for (const QUuid& id : std::as_const(ids))
                if (StoredParticipant* p = id == main->id() ? main : byID(id); p && !attendees.contains(p))
                    attendees.append(p);
            record.setAttendees(attendees);
        }
        record.setSmartDefaultApplied(true);
    }
    record.setExpectedParticipantIDs(ids);
}

void TranscriptionPipeline::saveWavToDesktop()
{
    if (!state_.pendingWavURL())
        return;
    logInfo(QStringLiteral("saveWavToDesktop: emergency-save to ~/Desktop"));
    const QString wav = *state_.pendingWavURL();
    const QString folder = Paths::desktopDir();
    QString name = state_.pendingFilename().isEmpty() ? QFileInfo(wav).completeBaseName() : state_.pendingFilename();
    // The name is the user's title: it must stay one file inside the desktop folder.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.remove(QChar(0));
    // Its copy's name adds a dot, a tag of 36 and ".part"; a taken name " (n)" and ".wav".
    name = FileNameBounds::boundedTitle(name, 43);
    QString target = QDir(folder).filePath(name + QStringLiteral(".wav"));

    // Copy beside the target, then rename it to a free name: a copy that
    // fails half-way leaves nothing, and a file of that name on the desktop
    // (the user's own, an earlier copy) stays as it is.
    QString error;
    QDir().mkpath(folder);
    const QString partial = QDir(folder).filePath(QStringLiteral(".%1.%2.part").arg(name, TextRules::uuidString(QUuid::createUuid())));
    // The pending recording through the door: a FIFO or a device at its
    // name is refused, not waited for or read without end.
    OutsideFile source(wav, std::numeric_limits<qint64>::max());
    if (!source.copyTo(partial, &error)) {
        if (!source.isOpen())
            error += QStringLiteral(": ") + wav;
    } else if (const std::optional<QString> taken = FreeFileName::moveToFree(partial, target)) {
        target = *taken;
    } else {
        error = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(partial);
    }

    if (!error.isEmpty()) {
        const QString text = L10n::wavBackupFailed(error);
        state_.setLastError(text);
        state_.presentUserError(text, {});
        return;
    }
    logInfo(QStringLiteral("saveWavToDesktop: success — ") + target);
    AppLogger::shared().flush();
    state_.setLastError(std::nullopt);
    state_.setShowReviewSheet(false);
    state_.setPendingWavURL(std::nullopt);
    state_.setPendingFilename(QString());
    state_.setShowSaveSuccess(true);
    QPointer<AppState> appState(&state_);
    Clock::shared().singleShot(3000, this, [appState] {
        if (appState)
            appState->setShowSaveSuccess(false);
    });
    state_.recordingBackend().startMonitoring();
}

bool TranscriptionPipeline::refusedAsPaidStep(const Transcription* meeting, bool asked)
{
    const auto refusal
        = meeting ? MeetingActionGate::refusalToRun(MeetingAction::transcribe, *meeting, asked) : PaidStepGate::refusalNow();
    if (!refusal)
        return false;
    AppLogger::shared().warning(QStringLiteral("Transkription nicht gestartet: ") + *refusal, kLogSource);
    state_.setLastError(*refusal);
    state_.presentUserError(*refusal, {});
    return true;
}

void TranscriptionPipeline::transcribeExisting(const std::shared_ptr<Transcription>& transcription)
{
    if (!transcription || refusedAsPaidStep(transcription.get()))
        return;
    if (conversions_.pendingConversions().contains(transcription->id()))
        return conversions_.retry(transcription);
    if (const std::optional<QString> missing = audioMissing(*transcription)) {
        state_.setLastError(*missing);
        return state_.presentUserError(*missing, {});
    }
    // A kept job is continued as "Erneut versuchen" continues it.
    transcriptions_.queueAfterCreditGate(transcription, transcription->cloudJobId().has_value());
}

void TranscriptionPipeline::retryTranscription(const std::shared_ptr<Transcription>& transcription, std::function<void()> decided,
    std::optional<KeptJobAnswer> answer)
{
    const bool asked = answer.has_value();
    auto finish = qScopeGuard([&decided] {
        if (decided)
            decided();
    });
    if (!transcription || refusedAsPaidStep(transcription.get(), asked))
        return;
    if (conversions_.pendingConversions().contains(transcription->id()))
        return conversions_.retry(transcription);
    if (const std::optional<QString> missing = audioMissing(*transcription)) {
        state_.setLastError(*missing);
        state_.presentUserError(*missing, {});
        return;
    }
    finish.dismiss();
    transcriptions_.queueAfterCreditGate(transcription, true, std::move(decided), answer);
}

std::optional<QString> TranscriptionPipeline::audioMissing(const Transcription& transcription)
{
    // A kept job brings its result without the audio.
    if (transcription.cloudJobId())
        return std::nullopt;
    const std::optional<QUrl> url = transcription.audioURL();
    // A name whose file was never written (a run that ended while it was
    // written) would be uploaded as whatever came to stand there later.
    if (!url || !url->isLocalFile() || !QFileInfo::exists(url->toLocalFile()))
        return localized("Keine Audio-Datei vorhanden");
    return std::nullopt;
}

void TranscriptionPipeline::claimRecord(Claim claim)
{
    for (Customer* customer : std::as_const(claim.setUp.customers))
        if (customer)
            if (auto held = customer->weak_from_this().lock())
                claim.heldCustomers.push_back(std::move(held));
    claims_.append(std::move(claim));
    if (claims_.size() == 1)
        askNextClaim();
}

void TranscriptionPipeline::askNextClaim()
{
    if (claims_.isEmpty())
        return;
    // The look at every meeting's file runs beside the window, as the
    // pick's does; the meeting is made here, on the main thread, only after.
    askKnownRecording(claims_.front().audioURL, this, [this](std::shared_ptr<Transcription> owner) {
        if (claims_.isEmpty())
            return;
        const Claim claim = claims_.takeFirst();
        const std::shared_ptr<Transcription> record = settleClaim(claim, owner);
        if (claim.then)
            claim.then(record);
        askNextClaim();
    });
}

std::shared_ptr<Transcription> TranscriptionPipeline::settleClaim(const Claim& claim, const std::shared_ptr<Transcription>& owner)
{
    const QString& audioURL = claim.audioURL;
    // A quit decided while the look ran cut it short: its answer says
    // nothing, and no meeting is made as the program ends.
    if (WorkPool::shared().isStopping()) {
        PartialFiles::shared().release(audioURL);
        return nullptr;
    }
    if (owner) {
        refuseKnownRecording(audioURL, owner);
        // A copy made for this import that no meeting takes goes now.
        PartialFiles::shared().release(audioURL);
        return nullptr;
    }
    const QDateTime date = claim.meetingDate.value_or(Clock::shared().now());
    QList<Customer*> customers = claim.setUp.customers;
    customers.removeIf([](const Customer* c) { return !c || c->isDeleted(); });
    const std::shared_ptr<Transcription> record = db().createTranscription(claim.title, date,
        customers.isEmpty() ? nullptr : customers.first(),
        customers.isEmpty() ? std::nullopt : std::optional<QList<Customer*>>(customers),
        PipelineSupport::resolvedLanguage(claim.language), true, audioURL);
    // The store's guard hands back only a record of this very file, which
    // the look above found already.
    if (!record || record->audioURL()) {
        PartialFiles::shared().release(audioURL);
        return nullptr;
    }
    record->setAudioURL(QUrl::fromLocalFile(audioURL));
    // A temporary copy (a drop, a conversion) is the meeting's audio now.
    PartialFiles::shared().keep(audioURL);
    stampSessionState(*record, claim.setUp);
    return record;
}

void TranscriptionPipeline::lookUpRecording(
    const QString& path, QObject* context, std::function<void(const MeetingAudio::RecordingCandidates&)> answer)
{
    if (path.isEmpty() || !DatabaseService::isStarted())
        return answer({});
    ModelContext& store = DatabaseService::shared().modelContext();
    if (MeetingAudio::meetingsWaitToBeRead()) {
        // Asked again once a table is read (the next is read beside the
        // window then); a read that failed leaves what it read.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(&store, &ModelContext::waitingRowsRead, context,
            [this, path, context, answer = std::move(answer), connection](int) mutable {
                QObject::disconnect(*connection);
                // After the signal: the read's last step has ended.
                QTimer::singleShot(0, context, [this, path, context, answer = std::move(answer)]() mutable {
                    lookUpRecording(path, context, std::move(answer));
                });
            });
        store.readWaitingRowsAside();
        return;
    }
    // Plain values here; every stat and the digest beside the window.
    const QList<MeetingAudio::MeetingFile> files = MeetingAudio::meetingFiles();
    const WorkStopPtr stop = WorkStop::create();
    const QPointer<TranscriptionPipeline> self(this);
    FutureContinuation::onFinished(
        WorkPool::shared().run(stop, [path, files, stop] { return MeetingAudio::recordingCandidates(path, files, [stop] { return stop->raised(); }); }),
        context, [self, answer = std::move(answer)](const MeetingAudio::RecordingCandidates& found) {
            if (self)
                answer(found);
        });
}

void TranscriptionPipeline::askKnownRecording(
    const QString& path, QObject* context, std::function<void(std::shared_ptr<Transcription>)> answer)
{
    lookUpRecording(path, context, [path, answer = std::move(answer)](const MeetingAudio::RecordingCandidates& found) {
        // A meeting whose file was moved or renamed to the path follows it:
        // its audio would be missing otherwise, and the file paid for twice.
        MeetingAudio::followMoved(found, path);
        const QList<std::shared_ptr<Transcription>> owners = MeetingAudio::meetingsOfRecording(found);
        answer(owners.isEmpty() ? nullptr : owners.front());
    });
}

void TranscriptionPipeline::askLikelyRecording(
    const QString& path, QObject* context, std::function<void(std::shared_ptr<Transcription>)> answer)
{
    lookUpRecording(path, context, [answer = std::move(answer)](const MeetingAudio::RecordingCandidates& found) {
        const QList<std::shared_ptr<Transcription>> likely = MeetingAudio::meetingsLikelyOf(found);
        answer(likely.isEmpty() ? nullptr : likely.front());
    });
}

void TranscriptionPipeline::refuseKnownRecording(const QString& path, const std::shared_ptr<Transcription>& owner)
{
    // A recording that is already a meeting's stays that meeting's: a second
    // meeting on its file would be cut by the other's trim, and a second job
    // of it charged twice. The user is told, and that meeting opens. Found by
    // the file and what it holds, never by a title: two files of one name
    // are two meetings.
    const bool busy = MeetingActionGate::inPipeline(owner->id()) || conversions_.pendingConversions().contains(owner->id());
    const QString text = busy ? localized("Diese Aufnahme wartet bereits oder wird transkribiert") : L10n::audioAlreadyImported(owner->title());
    logInfo(QStringLiteral("%1 is already the audio of %2").arg(QFileInfo(path).fileName(), TextRules::uuidString(owner->id())));
    state_.setLastError(text);
    state_.presentImportRefusal(text);
    state_.setNavigateToTranscription(owner);
}

void TranscriptionPipeline::startTranscription(const QString& audioURL, const QString& title,
    const std::optional<QString>& language, const std::optional<QDateTime>& meetingDate, bool preCompress,
    const RecordingSetUp& setUp, Claimed claimed)
{
    if (refusedAsPaidStep(nullptr)) {
        PartialFiles::shared().release(audioURL);
        if (claimed)
            claimed(nullptr);
        return;
    }
    claimRecord({audioURL, title, language, meetingDate, setUp,
        [this, preCompress, claimed = std::move(claimed)](const std::shared_ptr<Transcription>& record) {
            if (record)
                transcribeClaimed(record, preCompress);
            if (claimed)
                claimed(record);
        }});
}

void TranscriptionPipeline::transcribeClaimed(const std::shared_ptr<Transcription>& record, bool preCompress)
{
    record->setCompressBeforeUpload(preCompress);
    const QUuid id = record->id();
    const QString busy = localized("Diese Aufnahme wartet bereits oder wird transkribiert");

    transcriptions_.awaitCredit(id);
    PipelineSupport::withRefreshedBalance(this, [this, id, preCompress, busy](std::optional<qint64> balance) {
        if (!transcriptions_.creditArrived(id))
            return;
        const std::shared_ptr<Transcription> r = state_.fetchTranscription(id);
        if (!r)
            return;
        if (!balance) {
            PipelineSupport::failSignedOut(*r);
            db().save();
            AppLogger::shared().warning(QStringLiteral("Transkription nicht gestartet: nicht angemeldet"), kLogSource);
            state_.setLastError(PipelineSupport::signedOutText());
            return state_.presentUserError(PipelineSupport::signedOutText(), {}, r);
        }
        const qint64 cents = *balance;
        if (cents < PipelineSupport::minimumCreditCents) {
            r->setStatus(TranscriptionStatus::failed);
            r->setErrorMessage(L10n::insufficientBalance(PipelineSupport::euros(cents)));
            db().save();
            AppLogger::shared().warning(QStringLiteral("Transkription abgebrochen: Guthaben reicht nicht aus (%1 Cent). "
                                                       "Aufnahme als .failed-Eintrag gesichert.")
                                            .arg(cents),
                kLogSource);
            state_.presentInsufficientBalance();
            return;
        }
        if (transcriptions_.isQueuedOrActive(r)) {
            state_.setLastError(busy);
            return state_.presentUserError(busy, {});
        }
        r->setStatus(TranscriptionStatus::uploading);
        state_.setNavigateToTranscription(r);
        transcriptions_.enqueue({r, false, preCompress});
    });
}

void TranscriptionPipeline::storeWithoutTranscription(const QString& audioURL, const QString& title,
    const std::optional<QString>& language, const std::optional<QDateTime>& meetingDate, const RecordingSetUp& setUp,
    Claimed claimed)
{
    claimRecord({audioURL, title, language, meetingDate, setUp,
        [this, audioURL, claimed = std::move(claimed)](const std::shared_ptr<Transcription>& record) {
            if (record)
                keepClaimed(record, audioURL);
            if (claimed)
                claimed(record);
        }});
}

void TranscriptionPipeline::keepClaimed(const std::shared_ptr<Transcription>& record, const QString& audioURL)
{
    record->setStatus(TranscriptionStatus::complete);
    db().save();
    logInfo(QStringLiteral("storeWithoutTranscription: ") + QFileInfo(audioURL).fileName());
    const QUuid id = record->id();
    FutureContinuation::onFinished(FFmpegDuration::load(audioURL), this, [this, id](std::optional<double> seconds) {
        const std::shared_ptr<Transcription> r = state_.fetchTranscription(id);
        if (!r || !seconds)
            return;
        MeetingAudio::noteFile(*r, *seconds);
        db().save();
    });
    state_.setNavigateToTranscription(record);
}

void TranscriptionPipeline::cancelTranscription(const std::shared_ptr<Transcription>& transcription)
{
    if (!transcription)
        return;
    // The snapshot of a cancelled conversion stays, so the recording can be converted again.
    if (conversions_.cancel(*transcription) || transcriptions_.cancel(*transcription))
        return;
    AppLogger::shared().warning(QStringLiteral("cancelTranscription: Transcription weder wartend noch aktiv — No-Op"), kLogSource);
}

void TranscriptionPipeline::requestNotificationAuthorizationIfNeeded()
{
    // Desktop notification servers ask nobody for permission; what stays is
    // remembering that the first save has been past this point.
    if (!NotificationService::shared().isAvailable())
        return;
    UserDefaults& defaults = UserDefaults::standard();
    if (defaults.boolOr(SettingsKeys::notificationsAuthRequested, false))
        return;
    defaults.setBool(SettingsKeys::notificationsAuthRequested, true);
    logInfo(QStringLiteral("requestNotificationAuthorizationIfNeeded: einmalige Auth-Anfrage beim ersten Save"));
}
