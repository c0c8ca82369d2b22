/*
 * Tracks paid analysis calls in two places: a JSON record stored on the meeting, which outlives
 * the program, and a set in memory of the calls this run still awaits. sent() enters a call in
 * both and answered() removes it from both, while lost() takes it out of the set and keeps the
 * record with a reason. A record still marked out with no entry in the set must stem from a call
 * nobody awaits, which is how endLeftovers() finds those cut off by a quit. The lost records then
 * feed the user's notes and the check for a call already asked.
 */
#include "services/analysis/AnalysisCalls.h"

#include "core/FixedDates.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/CustomPrompt.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "platform/persistence/ModelContext.h"
#include "services/cloud/CloudAPIError.h"
#include "services/cloud/CloudAPIService.h"
#include "services/store/MeetingActionGate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <set>
#include <tuple>

namespace {
const QString kLogSource = QStringLiteral("AnalysisCalls");

using Key = std::tuple<QUuid, int, QUuid>;

// Starts empty with each run of the program and is never stored. No lock guards it, so its users
// must not run on different threads at once.
std::set<Key>& flying()
{
    static std::set<Key> calls;
    return calls;
}

// The prompt id counts for the prompt kind alone; the other kinds get a null id, so a stray prompt
// argument cannot split one call into two keys.
Key keyOf(const QUuid& meeting, AnalysisCalls::Kind kind, const QUuid& prompt)
{
    return {meeting, int(kind), kind == AnalysisCalls::Kind::prompt ? prompt : QUuid()};
}

// Position is the enum's number: store() indexes these arrays by the cast enum and of() casts the
// index back, so their order must match Kind and Why. The words themselves are stored, and
// renaming one makes older records unreadable.
const char* const kKinds[] = {"summary", "prompt", "review"};
const char* const kWhys[] = {"out", "timedOut", "cut", "changed", "quit"};

template <size_t N>
int indexOf(const char* const (&names)[N], const QString& name)
{
    for (size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return int(i);
    return -1;
}

bool sameCall(const AnalysisCalls::Call& c, AnalysisCalls::Kind kind, const QUuid& prompt)
{
    return c.kind == kind && (kind != AnalysisCalls::Kind::prompt || c.prompt == prompt);
}

void store(Transcription& meeting, const QList<AnalysisCalls::Call>& calls)
{
    // No calls left means no data at all, rather than an empty JSON array.
    if (calls.isEmpty()) {
        if (meeting.analysisCallsData())
            meeting.setAnalysisCallsData(std::nullopt);
        return;
    }
    QJsonArray list;
    for (const AnalysisCalls::Call& c : calls) {
        QJsonObject o {{QStringLiteral("kind"), QLatin1String(kKinds[int(c.kind)])},
            {QStringLiteral("asked"), QString::fromLatin1(c.asked.toHex())}, {QStringLiteral("why"), QLatin1String(kWhys[int(c.why)])}};
        if (c.kind == AnalysisCalls::Kind::prompt)
            o.insert(QStringLiteral("prompt"), c.prompt.toString(QUuid::WithoutBraces));
        // A call without a known time is stored without the field and reads back with an invalid
        // date, which notes() words differently.
        if (c.askedAt.isValid())
            o.insert(QStringLiteral("askedAt"), FixedDates::iso(c.askedAt.toUTC()));
        list.append(o);
    }
    const QByteArray data = QJsonDocument(list).toJson(QJsonDocument::Compact);
    // QJsonObject keeps its keys sorted, so equal calls give equal bytes and an unchanged list
    // does not touch the meeting.
    if (meeting.analysisCallsData() != data)
        meeting.setAnalysisCallsData(data);
}

QString whatWasAsked(const AnalysisCalls::Call& c, const ModelContext& context)
{
    switch (c.kind) {
    case AnalysisCalls::Kind::summary:
        return localized("Zusammenfassung");
    case AnalysisCalls::Kind::review:
        return localized("Profilabgleich");
    case AnalysisCalls::Kind::prompt:
        break;
    }
    const auto prompt = context.find<CustomPrompt>(c.prompt);
    // A prompt that can no longer be found is named by the general word alone.
    return prompt ? localized("Analyse „%@“").replace(QStringLiteral("%@"), prompt->title()) : localized("Analyse");
}

QString whatHappened(AnalysisCalls::Why why)
{
    switch (why) {
    case AnalysisCalls::Why::timedOut:
        // Whole minutes by integer division: 600000 ms would read as 10, and 90000 ms as 1.
        return localized("Der Server hat nicht innerhalb von %@ Minuten geantwortet.")
            .replace(QStringLiteral("%@"), QString::number(CloudAPIService::analysisAnswerWaitMs / 60000));
    case AnalysisCalls::Why::cut:
        return localized("Die Verbindung brach ab, bevor die Antwort ankam.");
    case AnalysisCalls::Why::changed:
        return localized("Die Antwort kam erst, als sich das Meeting schon geändert hatte (Transkript, Sprecher, Personen "
                         "oder Sprache), und wurde nicht übernommen.");
    case AnalysisCalls::Why::quit:
    // Listed to complete the switch; notes() removes calls that are still out before it asks for
    // this text.
    case AnalysisCalls::Why::out:
        break;
    }
    return localized("Halvora wurde beendet, bevor die Antwort ankam.");
}
}

QList<AnalysisCalls::Call> AnalysisCalls::of(const Transcription& meeting)
{
    QList<Call> calls;
    const std::optional<QByteArray> data = meeting.analysisCallsData();
    if (!data)
        return calls;
    // Data that is no JSON array gives an empty array here, and so no calls.
    for (const QJsonValue& v : QJsonDocument::fromJson(*data).array()) {
        const QJsonObject o = v.toObject();
        const int kind = indexOf(kKinds, o.value(QStringLiteral("kind")).toString());
        const int why = indexOf(kWhys, o.value(QStringLiteral("why")).toString());
        // A record with an unknown word is skipped, not guessed at. The next store() of this list
        // drops it for good.
        if (kind < 0 || why < 0)
            continue;
        Call c;
        c.kind = Kind(kind);
        c.why = Why(why);
        c.prompt = QUuid(o.value(QStringLiteral("prompt")).toString());
        c.asked = QByteArray::fromHex(o.value(QStringLiteral("asked")).toString().toLatin1());
        c.askedAt = QDateTime::fromString(o.value(QStringLiteral("askedAt")).toString(), Qt::ISODate);
        calls << c;
    }
    return calls;
}

// Replaces any earlier record of the same call, a lost one included, so asking again clears its
// old note. The meeting is changed but not saved here.
void AnalysisCalls::sent(Transcription& meeting, Kind kind, const QByteArray& asked, const QUuid& prompt)
{
    QList<Call> calls = of(meeting);
    calls.removeIf([&](const Call& c) { return sameCall(c, kind, prompt); });
    calls << Call {kind, kind == Kind::prompt ? prompt : QUuid(), Clock::shared().now().toUTC(), asked, Why::out};
    store(meeting, calls);
    flying().insert(keyOf(meeting.id(), kind, prompt));
}

void AnalysisCalls::answered(Transcription& meeting, Kind kind, const QUuid& prompt)
{
    flying().erase(keyOf(meeting.id(), kind, prompt));
    QList<Call> calls = of(meeting);
    calls.removeIf([&](const Call& c) { return sameCall(c, kind, prompt); });
    store(meeting, calls);
}

// Turns the record that is still out into a lost one and keeps its time and asked bytes. The set
// entry goes first, so the call no longer counts as in flight.
void AnalysisCalls::lost(Transcription& meeting, Kind kind, Why why, const QUuid& prompt)
{
    flying().erase(keyOf(meeting.id(), kind, prompt));
    QList<Call> calls = of(meeting);
    bool found = false;
    for (Call& c : calls) {
        if (sameCall(c, kind, prompt) && c.why == Why::out) {
            c.why = why;
            found = true;
        }
    }
    // With no record still out, a bare one is added so that the loss is noted anyway. It has no
    // time and no asked bytes, so lostCall() finds it just when asked for any content.
    if (!found)
        calls << Call {kind, kind == Kind::prompt ? prompt : QUuid(), QDateTime(), {}, why};
    store(meeting, calls);
    AppLogger::shared().warning(QStringLiteral("Paid %1 call of '%2' lost (%3): nothing asks it again on its own")
                                    .arg(QLatin1String(kKinds[int(kind)]), meeting.title(), QLatin1String(kWhys[int(why)])),
        kLogSource);
}

// Clears the set alone and needs no meeting object. The stored record stays out, and a later
// endLeftovers() marks it as quit.
void AnalysisCalls::noLongerAwaited(const QUuid& meeting, Kind kind, const QUuid& prompt)
{
    flying().erase(keyOf(meeting, kind, prompt));
}

// Tells whether a failed call may still have been run and charged. No value means it does not
// count as lost: the backend answered with an error, or the request never got there. Cancellation
// is tested first so that it counts as cut whatever its network code.
std::optional<AnalysisCalls::Why> AnalysisCalls::lostBy(const CloudAPIError& error)
{
    // Cancelled by us: the request went out, and the backend runs it on.
    if (error.isCancelled())
        return Why::cut;
    if (!error.isTransport())
        return std::nullopt;
    switch (error.networkCode()) {
    // The request never reached the backend.
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::NetworkSessionFailedError:
        return std::nullopt;
    case QNetworkReply::TimeoutError:
        return Why::timedOut;
    // Any other network failure may have struck after the request went out, so it counts as lost.
    default:
        return Why::cut;
    }
}

bool AnalysisCalls::inFlight(const QUuid& meeting, Kind kind, const QUuid& prompt)
{
    return flying().count(keyOf(meeting, kind, prompt)) > 0;
}

bool AnalysisCalls::anyInFlight(const QUuid& meeting)
{
    return std::any_of(flying().begin(), flying().end(), [&](const Key& k) { return std::get<0>(k) == meeting; });
}

QList<QUuid> AnalysisCalls::meetingsInFlight()
{
    QList<QUuid> out;
    for (const Key& k : flying())
        if (!out.contains(std::get<0>(k)))
            out << std::get<0>(k);
    return out;
}

QStringList AnalysisCalls::namesInFlight(const ModelContext& context)
{
    QStringList names;
    for (const Key& k : flying()) {
        const auto meeting = context.find<Transcription>(std::get<0>(k));
        // A call whose meeting is not found is left out, so the list can be shorter than the set.
        if (!meeting)
            continue;
        Call c;
        c.kind = Kind(std::get<1>(k));
        c.prompt = std::get<2>(k);
        names << localized("%1 von „%2“").arg(whatWasAsked(c, context), meeting->title());
    }
    return names;
}

// Finds a call that was lost for this content. Empty asked bytes match any content; otherwise the
// bytes must be equal, so a call lost before the content changed does not match. Calls still out
// are passed over.
std::optional<AnalysisCalls::Call> AnalysisCalls::lostCall(const Transcription& meeting, Kind kind, const QByteArray& asked,
    const QUuid& prompt)
{
    for (const Call& c : of(meeting))
        if (sameCall(c, kind, prompt) && c.why != Why::out && (asked.isEmpty() || c.asked == asked))
            return c;
    return std::nullopt;
}

void AnalysisCalls::forget(Transcription& meeting, Kind kind, const QUuid& prompt)
{
    QList<Call> calls = of(meeting);
    calls.removeIf([&](const Call& c) {
        // Calls still out stay recorded. Forgetting the summary also drops a lost review, but not
        // the reverse: with summary, review and prompt all lost, forgetting the summary leaves the
        // prompt.
        return c.why != Why::out && (sameCall(c, kind, prompt) || (kind == Kind::summary && c.kind == Kind::review));
    });
    store(meeting, calls);
}

// Marks the calls that a former run left out as quit and clears a summary mark that no job backs.
// Returns whether anything changed; saving is left to the caller. Pass summaryJobRuns as true
// while a job works on the summary, or its mark is removed under it.
bool AnalysisCalls::endLeftovers(Transcription& meeting, bool summaryJobRuns)
{
    QList<Call> calls = of(meeting);
    bool leftByQuit = false;
    for (Call& c : calls) {
        // The set tells this run's calls from leftovers, so a call still awaited keeps its record.
        if (c.why == Why::out && !inFlight(meeting.id(), c.kind, c.prompt)) {
            c.why = Why::quit;
            leftByQuit = true;
        }
    }
    if (!summaryJobRuns && meeting.isSummaryInProgress()) {
        // A mark of an earlier edition, which noted no call: it was the
        // summary's own, or the review's once a summary was stored.
        const Kind kind = meeting.summary().value_or(QString()).isEmpty() ? Kind::summary : Kind::review;
        // A summary or review record of any state explains the mark, including one just set to
        // quit above, so no second one is added.
        const bool noted = std::any_of(calls.begin(), calls.end(), [](const Call& c) { return c.kind != Kind::prompt; });
        if (!noted)
            calls << Call {kind, {}, QDateTime(),
                MeetingActionGate::analysisAsked(meeting, kind == Kind::summary ? MeetingAction::summary : MeetingAction::review),
                Why::quit};
        // Cleared even when a record was already there, otherwise the meeting would go on looking
        // busy.
        meeting.setIsSummaryInProgress(false);
        leftByQuit = true;
    }
    if (!leftByQuit)
        return false;
    store(meeting, calls);
    AppLogger::shared().warning(
        QStringLiteral("An analysis of '%1' was out when the last run ended: it may have been charged, and is not asked again on its own")
            .arg(meeting.title()),
        kLogSource);
    return true;
}

int AnalysisCalls::endLeftoversAtStart(ModelContext& context)
{
    // The marks are read from the narrow columns alone; a large library's
    // meetings are ended when their tab is shown.
    if (context.waitsToRead(Transcription::entityDescription().index))
        return 0;
    int changed = 0;
    for (const auto& t : context.fetch<Transcription>([](const Transcription& t) {
             return t.isSummaryInProgress() || t.status() == TranscriptionStatus::analyzing;
         })) {
        // A meeting that is merely "analyzing" without the summary mark is passed over and keeps
        // its status. False is passed because no summary job runs yet at the start.
        if (!t->isSummaryInProgress() || !endLeftovers(*t, false))
            continue;
        // Only the summary marks a meeting "analyzing"; with none running it
        // is made no more. Called complete only with a transcript.
        if (t->status() == TranscriptionStatus::analyzing)
            t->setStatus(MeetingActionGate::hasTranscript(*t) ? TranscriptionStatus::complete : TranscriptionStatus::failed);
        ++changed;
    }
    // One save covers the changed meetings, and none happens when nothing was found.
    if (changed > 0)
        context.save();
    return changed;
}

QStringList AnalysisCalls::notes(const Transcription& meeting, const ModelContext& context)
{
    QList<Call> calls = of(meeting);
    calls.removeIf([](const Call& c) { return c.why == Why::out; });
    // Newest first. An invalid date sorts below a valid one, so calls without a time come last, in
    // their stored order.
    std::stable_sort(calls.begin(), calls.end(), [](const Call& a, const Call& b) { return a.askedAt > b.askedAt; });
    QStringList lines;
    for (const Call& c : calls) {
        const QString when = c.askedAt.isValid() ? localized("am %1").arg(L10n::numericDateTime(c.askedAt.toLocalTime()))
                                                 : localized("vor dem letzten Beenden");
        // The one arg() call fills the places together, so a "%2" inside a prompt's title is not
        // taken for a placeholder.
        lines << localized("%1, angefragt %2: %3 Die Anfrage wurde womöglich berechnet; eine neue wird erneut berechnet.")
                     .arg(whatWasAsked(c, context), when, whatHappened(c.why));
    }
    return lines;
}
