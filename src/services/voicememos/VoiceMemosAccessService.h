#pragma once

#include "services/voicememos/VoiceMemoAccessState.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Finds the Voice Memos folder (a custom folder, the one granted earlier, or
// the app's own places under the home folder) and remembers a folder the user
// grants. On Linux a grant is simply the folder's path: it never goes stale.
namespace VoiceMemosAccessService {
struct PanelRequest {
    QString title;
    QString message;
    QString prompt;
    QString startDirectory; // empty: wherever the dialog opens by default
};
// Shows a folder chooser (the UI provides it) and answers with the chosen
// folder, or nothing when the user cancelled.
using FolderChooser = std::function<void(const PanelRequest&, std::function<void(std::optional<QString>)>)>;

VoiceMemoAccessState currentState(bool userInitiated = false);
void requestConsentViaPanel(const FolderChooser& chooser, std::function<void(VoiceMemoAccessState)> completion);
void openFullDiskAccessSettings();

// The two folders relative to the home folder, in order of preference.
const QStringList& knownPaths();
QStringList recordingsDirectoryCandidates();
// The granted folder, when its grant still works.
std::optional<QString> resolveBookmark();
// A folder that exists, is a directory and whose contents can be read.
bool canList(const QString& folder);
}
