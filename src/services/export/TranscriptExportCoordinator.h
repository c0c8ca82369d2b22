#pragma once

#include <QString>
#include <QUuid>

#include <optional>

class Customer;
class Transcription;

// What the export screens decide around writing a note: which company's
// default folder is the target, how to label where the folder comes from,
// and the agent hand-over prompt on the clipboard.
namespace TranscriptExportCoordinator {

// The preferred company when it has a default folder, else the first company
// of the meeting that has one.
Customer* exportCustomer(const Transcription& transcription, const std::optional<QUuid>& preferredCustomerID);
// The folder an export goes to: the manual one, the company's, the
// application's default; empty when there is none.
QString targetFolder(const Transcription& transcription, const std::optional<QString>& manualFolder,
    const std::optional<QUuid>& preferredCustomerID);
// "Manuell gewählt", "Aus Unternehmen: <name>", "App-Standard" or "".
QString folderSource(const Transcription& transcription, const std::optional<QString>& manualFolder,
    const std::optional<QUuid>& preferredCustomerID);
// The vault the notes go to: "export.obsidianVaultPath", or while that is
// empty the former edition's "obsidian.vaultPath"; empty when neither is set.
QString vaultRoot();
// When enabled, replaces the clipboard with the hand-over prompt for the
// written note; returns `enabled`.
bool maybeCopyAgentPrompt(const QString& exportedPath, const Transcription& transcription, bool enabled);
}
