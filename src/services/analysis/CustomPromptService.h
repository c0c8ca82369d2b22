#pragma once

#include "services/cloud/CloudResult.h"

#include <QString>

#include <functional>

class QObject;

// Runs one of the user's own prompts over a text through the analyze call and
// answers with the model's text exactly as it came. Stores nothing: callers
// keep the answer (a prompt result, a company context proposal).
namespace CustomPromptService {
using Done = std::function<void(CloudResult<QString>)>;

// Unauthorized without a sign-in (no request made). The text is shortened
// like every analyze transcript; the shown balance follows the reply.
void executePrompt(const QString& promptText, const QString& transcriptText, const QString& language, QObject* context,
    Done done);
}
