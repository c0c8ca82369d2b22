#pragma once

#include <QString>

#include <optional>

class Transcription;

// The prompt that hands an exported note to an outside AI agent: a template
// with placeholders in braces ("{title}", "{vault_path}", …) filled for one
// meeting and its written file.
namespace AgentPromptBuilder {

QString defaultTemplate();
// Absent, blank or a former built-in default: the current default; any other
// text as stored.
QString effectiveTemplate(const std::optional<QString>& stored);
QString build(const QString& templateText, const Transcription& transcription, const QString& exportedPath,
    const std::optional<QString>& vaultName, const std::optional<QString>& vaultRoot);
// The file's path inside the vault: after "/<vault name>/", else below the
// vault root, else the file name alone.
QString vaultRelativePath(const QString& exportedPath, const std::optional<QString>& vaultName, const std::optional<QString>& vaultRoot);
}
