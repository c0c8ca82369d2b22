/*
 * Checks the sign-in, shortens the transcript and sends it with the prompt through the analyze
 * call. The reply handler first brings the shown balance up to date and only then judges the text,
 * so `done` gets either an error or the model's text.
 */
#include "services/analysis/CustomPromptService.h"

#include "services/analysis/TranscriptShortener.h"
#include "services/cloud/AuthorizedCall.h"
#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudAuthService.h"

namespace CustomPromptService {

void executePrompt(const QString& promptText, const QString& transcriptText, const QString& language, QObject* context,
    Done done)
{
    const CloudResult<QString> token = CloudAuthService::shared().getAccessToken();
    // Without a token `done` runs here, before the function returns, so callers must be ready for
    // an answer during their own call.
    if (!token)
        return done(token.error());
    const QString transcript = TranscriptShortener::shorten(transcriptText);
    AuthorizedCall::run<AnalyzeResponse>(
        token.value(), context,
        [transcript, promptText, language, context](const QString& t, std::function<void(CloudResult<AnalyzeResponse>)> answer) {
            CloudAPIService::shared().analyze(t, transcript, language, promptText, std::nullopt, context, std::move(answer));
        },
        [done = std::move(done)](CloudResult<AnalyzeResponse> reply) {
            if (!reply)
                return done(reply.error());
            // This comes before the check for an empty result, because an empty answer still
            // changes the balance.
            if (reply.value().newBalanceCents)
                CloudAuthService::shared().updateBalance(*reply.value().newBalanceCents);
            // An empty result was charged as any answer is, and holds
            // nothing to keep: it is said as an answer that cannot be used.
            if (reply.value().result.trimmed().isEmpty())
                return done(CloudAPIError::invalidAnswer(QStringLiteral("empty result")).withHttpStatus(200));
            // Trimming served only the check; the text goes on with its outer whitespace.
            done(reply.value().result);
        });
}
}
