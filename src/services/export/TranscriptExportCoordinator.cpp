/*
 * Works out where an exported note goes and prepares the agent prompt for it. targetFolder and
 * folderSource walk the same ladder: the manual choice, the company picked by exportCustomer, then
 * the stored default. The path and its label agree only while both keep that order.
 * maybeCopyAgentPrompt needs the path of the exported note and takes the vault from vaultRoot,
 * which has one more fallback key than targetFolder.
 */
#include "services/export/TranscriptExportCoordinator.h"

#include "core/SettingsKeys.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "platform/UserDefaults.h"
#include "services/export/AgentPromptBuilder.h"
#include "services/store/MeetingActionGate.h"

#include <QClipboard>
#include <QGuiApplication>

namespace TranscriptExportCoordinator {

Customer* exportCustomer(const Transcription& transcription, const std::optional<QUuid>& preferredCustomerID)
{
    const QList<Customer*> candidates = transcription.customers();
    if (preferredCustomerID) {
        for (Customer* c : candidates) {
            if (c->id() == *preferredCustomerID) {
                // A preferred company without a default folder does not end the search: the loop
                // stops here and the next one takes the first company that has a folder. A
                // non-null result therefore has a folder, which targetFolder relies on when it
                // dereferences it.
                if (c->defaultExportFolder())
                    return c;
                break;
            }
        }
    }
    for (Customer* c : candidates) {
        if (c->defaultExportFolder())
            return c;
    }
    return nullptr;
}

QString targetFolder(const Transcription& transcription, const std::optional<QString>& manualFolder,
    const std::optional<QUuid>& preferredCustomerID)
{
    // A manual folder that is set wins even when its string is empty.
    if (manualFolder)
        return *manualFolder;
    if (Customer* c = exportCustomer(transcription, preferredCustomerID))
        return c->defaultExportFolder()->toLocalFile();
    return UserDefaults::standard().stringOr(SettingsKeys::exportObsidianVaultPath, QString());
}

QString folderSource(const Transcription& transcription, const std::optional<QString>& manualFolder,
    const std::optional<QUuid>& preferredCustomerID)
{
    if (manualFolder)
        return localized("Manuell gewählt");
    if (Customer* c = exportCustomer(transcription, preferredCustomerID))
        return L10n::fromCompany(c->name());
    // Without a default path the label stays empty, matching the empty path from targetFolder.
    if (!UserDefaults::standard().stringOr(SettingsKeys::exportObsidianVaultPath, QString()).isEmpty())
        return localized("App-Standard");
    return QString();
}

QString vaultRoot()
{
    UserDefaults& defaults = UserDefaults::standard();
    const QString current = defaults.stringOr(SettingsKeys::exportObsidianVaultPath, QString());
    return current.isEmpty() ? defaults.stringOr(SettingsKeys::obsidianVaultPath, QString()) : current;
}

bool maybeCopyAgentPrompt(const QString& exportedPath, const Transcription& transcription, bool enabled)
{
    // The gate can refuse even when enabled is true; the clipboard then keeps its content.
    if (!enabled || MeetingActionGate::refusalToRun(MeetingAction::copyAgentPrompt, transcription))
        return false;
    UserDefaults& defaults = UserDefaults::standard();
    const QString templateText = AgentPromptBuilder::effectiveTemplate(defaults.string(SettingsKeys::exportAgentPromptTemplate));
    const QString prompt = AgentPromptBuilder::build(
        templateText, transcription, exportedPath, defaults.stringOr(SettingsKeys::exportVaultName, QString()), vaultRoot());
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(prompt);
    }
    return true;
}
}
