/*
 * Starts the summary jobs and does the single analyze call behind a summary. The perform and
 * regenerate functions only choose a job mode and start a MeetingSummaryJob. generateSummary()
 * runs the call itself: the gate, the access token, promptText(), the request, then parseResult()
 * on the answer. Its callback keeps three outcomes apart: a usable result, a result marked
 * unreadable or lost because it was or may have been charged, and a plain error.
 */
#include "app/analysis/MeetingSummaryService.h"

#include "app/analysis/MeetingSummaryJob.h"
#include "services/analysis/ProfilePromptTrimmer.h"
#include "services/analysis/TranscriptShortener.h"
#include "services/cloud/AuthorizedCall.h"
#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/PaidStepGate.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace MeetingSummaryService {

namespace {

// Each note is one line; the model reads it before the participant list.
const QString kNoteGerman = QStringLiteral(
    "Hinweis: An diesem Gespräch waren mehrere Personen beteiligt, die Aufnahmequalität erlaubt aber KEINE zuverlässige "
    "Zuordnung einzelner Aussagen zu Personen. Ordne Aussagen NIEMANDEM namentlich zu — auch nicht sinngemäß („X sagte …“). "
    "Nutze die Teilnehmerliste ausschließlich als Anwesenheits-Kontext.");
const QString kNoteEnglish = QStringLiteral(
    "Note: Several people took part in this conversation, but the recording quality does NOT allow reliable attribution of "
    "individual statements to persons. Attribute statements to NOBODY by name — do not attribute them by paraphrase either "
    "(\"X said …\"). Use the participant list solely as attendance context.");

// Nothing is returned unless the value is an array made up of strings, so one wrong element
// rejects the whole list: ["a", 3] gives nullopt, while [] gives an empty list. parseResult()
// relies on that difference when it picks between two keys.
std::optional<QStringList> textList(const QJsonValue& v)
{
    if (!v.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isString())
            return std::nullopt;
        out << item.toString();
    }
    return out;
}
}

const QSet<QUuid>& laufendeJobs() { return MeetingSummaryJob::running(); }

void performAutoSummary(const QUuid& transcriptionID, ModelContext& context, AppState* appState, Done done)
{
    (new MeetingSummaryJob(transcriptionID, context, appState, std::move(done)))->start();
}

// Passes an empty Done, so a failure of this job is not reported back to the caller.
void performConfirmedSummary(const QUuid& transcriptionID, ModelContext& context, AppState* appState)
{
    (new MeetingSummaryJob(transcriptionID, context, appState, {}, MeetingSummaryJob::Mode::confirmation))->start();
}

void regenerateSummary(const QUuid& transcriptionID, ModelContext& context, AppState* appState, Done done)
{
    (new MeetingSummaryJob(transcriptionID, context, appState, std::move(done), MeetingSummaryJob::Mode::replace))->start();
}

// Builds the header piece by piece and leaves out what is missing or empty. The fixed labels are
// German whatever the language is; only the attribution note follows it, so "en", "EN" and "en-US"
// get the English note and anything else, an empty language included, gets the German one.
QString promptText(const QString& transcriptText, const QString& language, const QList<AttendeeProfile>& attendees,
    const std::optional<QString>& meetingTitle, const std::optional<QString>& customerName, bool attributionUnreliable)
{
    QString header;
    if (attributionUnreliable)
        header += (language.toLower().startsWith(QStringLiteral("en")) ? kNoteEnglish : kNoteGerman) + QStringLiteral("\n\n");
    if (meetingTitle && !meetingTitle->isEmpty())
        header += QStringLiteral("Meeting-Titel: ") + *meetingTitle + QLatin1Char('\n');
    if (customerName && !customerName->isEmpty())
        header += QStringLiteral("Unternehmen: ") + *customerName + QLatin1Char('\n');
    if (!attendees.isEmpty()) {
        if (!header.isEmpty())
            header += QLatin1Char('\n');
        header += QStringLiteral("Teilnehmer-Kontext:\n");
        for (const AttendeeProfile& a : attendees) {
            header += QStringLiteral("- ") + a.name;
            // An attendee without a profile still gets a line, just "- " and the name, so the
            // model knows who was present.
            const QString profile = ProfilePromptTrimmer::trim(a.profileMarkdown, 3);
            if (!profile.isEmpty())
                header += QStringLiteral(":\n") + profile;
            header += QLatin1Char('\n');
        }
    }
    // Only the transcript goes through the shortener; the header is added whole afterwards, so the
    // note and the attendees cannot be cut away with it.
    const QString transcript = TranscriptShortener::shorten(transcriptText);
    // With no header the transcript is sent bare. Otherwise a separator marks where it begins: the
    // title Budget alone gives "Meeting-Titel: Budget", an empty line, "---", an empty line,
    // "Transkript:" and then the text.
    if (header.isEmpty())
        return transcript;
    return header + QStringLiteral("\n---\n\nTranskript:\n") + transcript;
}

Result<MeetingSummaryResult, QString> parseResult(const QString& answer)
{
    QString text = answer;
    // The longer fence has to go first: removing the bare backticks before it would leave the word
    // json in front of the brace, and the parse would fail.
    text.remove(QStringLiteral("```json"));
    text.remove(QStringLiteral("```"));
    const QByteArray json = text.trimmed().toUtf8();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Valid JSON with something other than an object at the top, such as [1], is refused as well.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return QStringLiteral("JSON-Parsing fehlgeschlagen");
    const QJsonObject o = doc.object();
    MeetingSummaryResult r;
    // Missing fields and fields of the wrong type become empty values, not errors, so {} parses to
    // an empty result.
    r.summary = o.value(QStringLiteral("summary")).isString() ? o.value(QStringLiteral("summary")).toString() : QString();
    // "hashtags" wins over "keyTopics" whenever it is a valid list, even an empty one; "keyTopics"
    // counts only when "hashtags" is absent or malformed.
    r.keyTopics = textList(o.value(QStringLiteral("hashtags"))).value_or(textList(o.value(QStringLiteral("keyTopics"))).value_or(QStringList()));
    r.keywords = textList(o.value(QStringLiteral("keywords"))).value_or(QStringList());
    return r;
}

void generateSummary(const QString& transcriptText, const std::optional<QJsonObject>& entityContext,
    const QString& language, const QList<AttendeeProfile>& attendees, const std::optional<QString>& meetingTitle,
    const std::optional<QString>& customerName, bool attributionUnreliable, QObject* context, SummaryDone done)
{
    // A refusal or a missing token calls done at once, before this function returns, and nothing
    // is sent to the backend.
    if (const auto refusal = PaidStepGate::refusalNow())
        return done(*refusal);
    const CloudResult<QString> token = CloudAuthService::shared().getAccessToken();
    if (!token)
        return done(token.error().description());
    // Built once and captured by value, so a repeat with a refreshed token sends exactly the same
    // text.
    const QString text = promptText(transcriptText, language, attendees, meetingTitle, customerName, attributionUnreliable);
    AuthorizedCall::run<AnalyzeResponse>(
        token.value(), context,
        [text, language, entityContext, context](const QString& t, std::function<void(CloudResult<AnalyzeResponse>)> answer) {
            CloudAPIService::shared().analyze(t, text, language, std::nullopt, entityContext, context, std::move(answer));
        },
        [done = std::move(done)](CloudResult<AnalyzeResponse> reply) {
            // A success whose body cannot be used (cut half-way, no JSON, a
            // proxy's page) was charged as any answer is: the job remembers it
            // as one that held nothing, so nothing asks again on its own.
            if (!reply && reply.error().isUnusableAnswer() && reply.error().httpStatus() / 100 == 2) {
                // The integer division lets the statuses 200 to 299 through; an unusable body
                // under 502 goes on to the checks below.
                MeetingSummaryResult unreadable;
                unreadable.unreadable = reply.error().description();
                return done(std::move(unreadable));
            }
            if (!reply) {
                // A lost call is handed over as a result with lost set, not as an error, so the
                // job can tell it from a failure that lostBy() does not count as lost.
                if (const auto why = AnalysisCalls::lostBy(reply.error())) {
                    MeetingSummaryResult lost;
                    lost.lost = MeetingSummaryResult::Lost {*why, reply.error().description()};
                    return done(std::move(lost));
                }
                return done(reply.error().description());
            }
            // The balance first: an unreadable answer was charged all the same.
            if (reply.value().newBalanceCents)
                CloudAuthService::shared().updateBalance(*reply.value().newBalanceCents);
            Result<MeetingSummaryResult, QString> parsed = parseResult(reply.value().result);
            if (!parsed) {
                // Paid for all the same: the job remembers it, so nothing asks again on its own.
                MeetingSummaryResult unreadable;
                unreadable.unreadable = parsed.error();
                return done(std::move(unreadable));
            }
            // The review items are a field of the response itself, not part of the model's text,
            // so parseResult() leaves them empty and they are added here.
            parsed.value().reviewItems = reply.value().reviewItems;
            done(std::move(parsed));
        });
}
}
