#include "services/store/MeetingActionGate.h"

#include "localization/LocalizationService.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "services/analysis/AnalysisCalls.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingReadGate.h"
#include "services/store/PaidStepGate.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {
bool isPaid(MeetingAction action)
{
    switch (action) {
    case MeetingAction::transcribe:
    case MeetingAction::reTranscribe:
    case MeetingAction::transcribeAsWorkshop:
    case MeetingAction::summary:
    case MeetingAction::prompt:
    case MeetingAction::review:
        return true;
    default:
        return false;
    }
}

// Each of them starts a run of the pipeline for the meeting.
bool startsRun(MeetingAction action)
{
    return action == MeetingAction::transcribe || action == MeetingAction::reTranscribe
        || action == MeetingAction::transcribeAsWorkshop;
}

QString unansweredStart()
{
    return localized("Die letzte Transkription dieses Meetings wurde gestartet, aber ihre Antwort kam nie an: sie läuft "
                     "vielleicht beim Server und wird berechnet. Eine neue Transkription wird zusätzlich berechnet.");
}

// While the start's request lives, its answer may still name the job: the
// retry waits for it by default, and a job that fits is continued.
QString awaitedStart()
{
    return localized("Die letzte Transkription dieses Meetings wurde gestartet, ihre Antwort steht noch aus. „Abwarten“ "
                     "setzt den Auftrag fort, den sie nennt, und fragt erneut, falls keine Antwort kommt. „Neu "
                     "transkribieren“ setzt ihn ebenso fort, wenn er zum Meeting passt, wie es jetzt ist; sonst beginnt "
                     "eine neue Transkription, die zusätzlich berechnet wird.");
}

// Other speaker settings never fit the job on its way.
QString awaitedStartBeside()
{
    return localized("Die letzte Transkription dieses Meetings wurde gestartet, ihre Antwort steht noch aus: sie läuft "
                     "vielleicht beim Server und wird berechnet. Eine neue Transkription wird zusätzlich berechnet.");
}

struct PipelineAnswer {
    const void* owner = nullptr;
    MeetingActionGate::PipelineQuery query;
    MeetingActionGate::PipelineQuery startOnItsWay;
};

PipelineAnswer& pipelineAnswer()
{
    static PipelineAnswer answer;
    return answer;
}
}

void MeetingActionGate::answerPipeline(const void* owner, PipelineQuery query, PipelineQuery startOnItsWay)
{
    PipelineAnswer& answer = pipelineAnswer();
    if (query) {
        answer = {owner, std::move(query), std::move(startOnItsWay)};
    } else if (answer.owner == owner) {
        answer = {};
    }
}

bool MeetingActionGate::inPipeline(const QUuid& meeting)
{
    const PipelineAnswer& answer = pipelineAnswer();
    return answer.query && answer.query(meeting);
}

bool MeetingActionGate::startOnItsWay(const QUuid& meeting)
{
    const PipelineAnswer& answer = pipelineAnswer();
    return answer.startOnItsWay && answer.startOnItsWay(meeting);
}

bool MeetingActionGate::isInFlight(TranscriptionStatus status)
{
    using S = TranscriptionStatus;
    return status == S::converting || status == S::uploading || status == S::transcribing;
}

MeetingActionVerdict MeetingActionGate::decide(MeetingAction action, const Facts& f)
{
    MeetingActionVerdict out;
    // A run the pipeline has taken up counts before its status shows it.
    const bool inFlight = isInFlight(f.status) || f.inPipeline;
    const QString savesNothing = MeetingReadGate::failure() == MeetingReadGate::Failure::damage
        ? localized("Die Bibliotheksdatei ist beschädigt: Änderungen an der Bibliothek werden nicht mehr gespeichert.")
        : localized("Die Bibliotheksdatei ließ sich nicht vollständig lesen: Änderungen an der Bibliothek werden nicht mehr gespeichert.");
    if (isPaid(action)) {
        // The meeting's own reason is the nearer one.
        out.refusal = f.unreadable ? f.unreadable : PaidStepGate::refusal(f.storeDamaged, false);
        // A second run beside the one the pipeline has: two uploads, two
        // jobs, both charged, and the later result overwrites the earlier.
        if (!out.refusal && startsRun(action) && f.inPipeline)
            out.refusal = localized("Warte bis die aktuelle Transkription abgeschlossen ist");
        // A summary marks the meeting while it runs and when it ends: over a
        // transcription that runs, or a job that may still bring the
        // transcript, it would hide that the meeting waits for it. A summary
        // of no text would be charged all the same.
        if (!out.refusal && action == MeetingAction::summary) {
            if (inFlight)
                out.refusal = localized("Die Transkription dieses Meetings läuft noch: zusammengefasst wird erst das fertige Transkript.");
            else if (f.keepsJob)
                out.refusal = localized("Die letzte Transkription dieses Meetings läuft vielleicht noch: zusammengefasst wird erst ihr Ergebnis.");
            else if (!f.hasTranscript)
                out.refusal = localized("Kein Transkript-Text vorhanden");
        }
        // A new job beside one that may still run is charged twice: the
        // user decides, knowing it, with the buttons of the workshop's box.
        if (action == MeetingAction::transcribeAsWorkshop && f.keepsJob)
            out.question = localized("Die letzte Transkription dieses Meetings läuft vielleicht noch. „Abbrechen“ behält sie und "
                                     "ihr Ergebnis; „Offener Workshop“ und „Keynote“ beginnen eine neue, die zusätzlich berechnet wird.");
        // A start is out: its answer is awaited while its request lives, and
        // never came once it ended without one.
        const bool startOut = f.startUnanswered || f.startOnItsWay;
        if (action == MeetingAction::transcribeAsWorkshop && !f.keepsJob && startOut)
            out.question = f.startOnItsWay ? awaitedStartBeside() : unansweredStart();
        // A kept job of other settings would bring a transcript the user no
        // longer wants; a start never answered may have made a job that
        // runs. Either way a new one is charged beside it.
        if (action == MeetingAction::transcribe && f.keepsJob && !f.keptJobFits && f.audioDiffers)
            out.question = localized("Die letzte Transkription dieses Meetings läuft vielleicht noch, mit der Aufnahme von damals. "
                                     "„Fortsetzen“ holt ihr Ergebnis.");
        else if (action == MeetingAction::transcribe && f.keepsJob && !f.keptJobFits)
            out.question = localized("Die letzte Transkription dieses Meetings läuft vielleicht noch, aber mit den Einstellungen "
                                     "von damals (Sprache, Sprecher, Workshop). „Fortsetzen“ holt ihr Ergebnis; eine neue mit den "
                                     "jetzigen Einstellungen wird zusätzlich berechnet.");
        else if (action == MeetingAction::transcribe && !f.keepsJob && startOut)
            out.question = f.startOnItsWay ? awaitedStart() : unansweredStart();
        // Another file stands where the meeting's audio was: a run that
        // uploads sends it, and only when the user says so. A kept job that
        // fits uploads nothing.
        const bool uploads = action == MeetingAction::transcribeAsWorkshop
            || (action == MeetingAction::transcribe && !(f.keepsJob && f.keptJobFits));
        if (f.audioDiffers && uploads) {
            const QString changed = localized("Die Datei am Ort der Aufnahme ist nicht mehr die, aus der dieses Meeting gemacht "
                                              "wurde: sie wurde ersetzt oder überschrieben. Eine neue Transkription lädt die Datei "
                                              "hoch, wie sie jetzt ist, und wird berechnet.");
            out.question = out.question ? *out.question + QStringLiteral("\n\n") + changed : changed;
        }
        return out;
    }
    switch (action) {
    case MeetingAction::exportNote:
        // A note written now would carry an empty transcript, and the real
        // one would later meet it as a file that already exists.
        if (f.unreadable)
            out.refusal = f.unreadable;
        else if (inFlight)
            out.refusal = localized("Die Transkription dieses Meetings läuft noch: exportiert wird erst das fertige Transkript.");
        else if (!f.hasTranscript)
            out.refusal = localized("Dieses Meeting hat noch kein Transkript, das exportiert werden könnte.");
        break;
    case MeetingAction::copyAgentPrompt:
        out.refusal = f.unreadable;
        break;
    case MeetingAction::markProcessed:
    case MeetingAction::remove:
    case MeetingAction::edit:
        // Nothing is written to a damaged store: the change would look done
        // and be gone at the next start.
        if (f.storeDamaged || f.unreadable)
            out.refusal = savesNothing;
        break;
    case MeetingAction::trim:
        // The file would change while the stored length could not follow;
        // a file the pipeline reads would change under its upload.
        if (f.storeDamaged || f.unreadable)
            out.refusal = savesNothing;
        else if (inFlight)
            out.refusal = localized("Die Transkription dieses Meetings läuft noch: die Aufnahme wird erst danach gekürzt.");
        // A job that may still run transcribes the audio before the cut (one
        // kept, or one a start still out may have made): the trim lets go of
        // it, and the user decides, knowing it.
        if (f.keepsJob || f.startUnanswered || f.startOnItsWay)
            out.question = localized("Die letzte Transkription dieses Meetings läuft vielleicht noch. Ihr Ergebnis passt nach dem "
                                     "Kürzen nicht mehr zur Aufnahme: die nächste Transkription beginnt eine neue, die zusätzlich "
                                     "berechnet wird.");
        break;
    default:
        break;
    }
    return out;
}

bool MeetingActionGate::hasTranscript(const Transcription& meeting)
{
    return meeting.transcriptText().has_value() || meeting.rawTranscriptText().has_value() || meeting.utterancesData().has_value();
}

namespace {
// Set-ups written before the audio was part of them end before this.
const QString kAudioPart = QStringLiteral(";audio=");
}

QString MeetingActionGate::jobSetUp(const Transcription& meeting)
{
    const std::optional<qint64> speakers = meeting.speakersForJob();
    const std::optional<QUrl> audio = meeting.audioURL();
    // The stored length, in milliseconds: a trim or a replaced recording
    // changes it, and a job of the audio before answers for other audio.
    const double seconds = meeting.duration();
    const qint64 ms = std::isfinite(seconds) ? qint64(std::llround(seconds * 1000.0)) : -1;
    return QStringLiteral("language=%1;speakers=%2;workshop=%3;open=%4")
               .arg(meeting.language(), speakers ? QString::number(*speakers) : QStringLiteral("-"),
                   QString::number(int(meeting.isWorkshopMode())), QString::number(int(meeting.autoDetectSpeakers())))
        + kAudioPart + QString::number(ms) + QLatin1Char('|') + (audio ? audio->toString() : QString());
}

QByteArray MeetingActionGate::analysisAsked(const Transcription& meeting, MeetingAction analysis)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(meeting.rawTranscriptText().value_or(QString()).toUtf8());
    for (const Utterance& u : meeting.utterances())
        hash.addData(QByteArray::number(u.start, 'f', 3) + '-' + QByteArray::number(u.end, 'f', 3) + ';');
    hash.addData(meeting.speakerAttributionUnreliable() ? QByteArrayLiteral("unattributed") : QByteArrayLiteral("attributed"));
    // Every request says in which language to answer.
    hash.addData(QByteArrayLiteral("language:") + meeting.language().toUtf8() + ';');
    // The summary and the review are told who took part: the people, a
    // set, since the order a list is read in says nothing. A prompt is not.
    if (analysis != MeetingAction::prompt) {
        QList<QByteArray> people;
        for (const StoredParticipant* p : meeting.attendees())
            people << p->id().toByteArray();
        std::sort(people.begin(), people.end());
        hash.addData(QByteArrayLiteral("people:") + people.join(';'));
    }
    // Each of them reads the transcript with its speakers named (a review's
    // proposal for one person is made of what that person said): whom each
    // label names counts, the first mapping of a label as in the
    // transcript's text. A label mapped to nobody names nobody, as one not
    // mapped at all (the speaker window maps every label so when it opens).
    QMap<QString, QByteArray> speakers;
    QSet<QString> seen;
    for (const SpeakerMapping* m : meeting.speakerMappings()) {
        if (seen.contains(m->speakerLabel()))
            continue;
        seen.insert(m->speakerLabel());
        if (const StoredParticipant* p = m->participant())
            speakers.insert(m->speakerLabel(), p->id().toByteArray());
    }
    hash.addData(QByteArrayLiteral("speakers:"));
    for (auto it = speakers.cbegin(); it != speakers.cend(); ++it)
        hash.addData(it.key().toUtf8() + '=' + it.value() + ';');
    return hash.result();
}

bool MeetingActionGate::keptJobFits(const Transcription& meeting)
{
    // A job asked for the file before: the file at the meeting's path was
    // found to be another since.
    if (meeting.cloudJobId() && meeting.audioDiffers())
        return false;
    const std::optional<QString> setUp = meeting.cloudJobId() ? meeting.cloudJobSetUp() : std::nullopt;
    if (!setUp)
        return true;
    const QString now = jobSetUp(meeting);
    if (setUp->contains(kAudioPart))
        return *setUp == now;
    return *setUp == now.left(now.indexOf(kAudioPart));
}

bool MeetingActionGate::continuesKeptJob(const Transcription& meeting, std::optional<KeptJobAnswer> answer)
{
    if (!meeting.cloudJobId())
        return false;
    // A job that fits is what a new one would be, paid a second time: an
    // answer given before it was known does not let go of it.
    return keptJobFits(meeting) || answer == KeptJobAnswer::continueIt;
}

std::optional<QString> MeetingActionGate::paidJobAtStake(const Transcription& meeting)
{
    const bool running = isInFlight(meeting.status()) || inPipeline(meeting.id());
    QStringList atStake;
    if (running || meeting.cloudJobId() || meeting.cloudStartUnanswered())
        atStake << localized("Seine Transkription läuft beim Server vielleicht noch und wird berechnet; ihr Ergebnis geht mit dem "
                             "Meeting verloren.");
    if (AnalysisCalls::anyInFlight(meeting.id()))
        atStake << localized("Eine Analyse des Meetings (Zusammenfassung, Prompt oder Profilabgleich) läuft beim Server und "
                             "wird berechnet; ihre Antwort geht mit dem Meeting verloren.");
    if (atStake.isEmpty())
        return std::nullopt;
    return atStake.join(QLatin1Char(' '));
}

MeetingActionGate::Facts MeetingActionGate::factsOf(const Transcription& meeting)
{
    Facts f;
    // Reading the values first: a read that meets damage marks the store.
    f.unreadable = MeetingReadGate::refusalNow(&meeting);
    f.storeDamaged = DatabaseService::isStarted() && DatabaseService::shared().writesStopped();
    f.status = meeting.status();
    f.hasTranscript = hasTranscript(meeting);
    f.keepsJob = meeting.cloudJobId().has_value();
    f.keptJobFits = keptJobFits(meeting);
    f.startUnanswered = meeting.cloudStartUnanswered();
    f.audioDiffers = meeting.audioDiffers();
    f.inPipeline = inPipeline(meeting.id());
    f.startOnItsWay = startOnItsWay(meeting.id());
    return f;
}

MeetingActionVerdict MeetingActionGate::now(MeetingAction action, const Transcription& meeting)
{
    return decide(action, factsOf(meeting));
}

std::optional<QString> MeetingActionGate::refusalToRun(MeetingAction action, const Transcription& meeting, bool asked)
{
    const MeetingActionVerdict verdict = now(action, meeting);
    if (verdict.refusal)
        return verdict.refusal;
    if (verdict.question && !asked)
        return verdict.question;
    return std::nullopt;
}

QString MeetingActionGate::overwriteQuestion(const QString& existingPath)
{
    return localized("Eine Datei mit dem Namen '%@' existiert bereits am Zielort. Möchtest du sie überschreiben?")
        .replace(QStringLiteral("%@"), QFileInfo(existingPath).fileName());
}
