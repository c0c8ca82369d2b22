/*
 * Decides which recordings folder may be used and stores the user's choice in UserDefaults under
 * two keys. A state query tries the custom folder, then the stored grant, and only then looks for
 * a known folder that would justify asking. The consent request writes both keys, so later queries
 * succeed without a dialog. A query can also write: a grant that no longer works is deleted while
 * it is being looked up.
 */
#include "services/voicememos/VoiceMemosAccessService.h"
#include "core/SettingsKeys.h"

#include "localization/LocalizationService.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/AppLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dirent.h>

static constexpr auto kLogSource = "Halvora/VoiceMemosAccessService";

namespace {
const QString kCustomFolderKey = SettingsKeys::voiceMemosCustomFolderPath;
const QString kBookmarkKey = SettingsKeys::voiceMemosAccessBookmark;
}

const QStringList& VoiceMemosAccessService::knownPaths()
{
    // The order matters: the consent dialog opens at the first of these that exists.
    static const QStringList paths { QStringLiteral("Library/Group Containers/group.com.apple.VoiceMemos.shared/Recordings"),
        QStringLiteral("Library/Containers/com.apple.VoiceMemos/Data/Documents/Recordings") };
    return paths;
}

QStringList VoiceMemosAccessService::recordingsDirectoryCandidates()
{
    QStringList list;
    for (const QString& rel : knownPaths())
        list << Paths::homeDir() + QLatin1Char('/') + rel;
    return list;
}

bool VoiceMemosAccessService::canList(const QString& folder)
{
    const QFileInfo fi(folder);
    if (!fi.exists() || !fi.isDir())
        return false;
    // Reading the entries is the real test: a folder can exist and still refuse it.
    DIR* d = opendir(QFile::encodeName(folder).constData());
    if (!d)
        return false;
    closedir(d);
    return true;
}

// The lookup has a side effect: a grant that fails either check is removed, so the next call finds
// no data and returns early without a second warning.
std::optional<QString> VoiceMemosAccessService::resolveBookmark()
{
    auto& defaults = UserDefaults::standard();
    const auto data = defaults.data(kBookmarkKey);
    if (!data)
        return std::nullopt;
    const QString path = QString::fromUtf8(*data);
    // A relative path such as "Recordings" would depend on the working directory, so it is dropped
    // like an empty one.
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        AppLogger::shared().warning(QStringLiteral("VoiceMemos: Bookmark stale/unaufloesbar — verworfen (Verlust erkannt)"), kLogSource);
        defaults.remove(kBookmarkKey);
        return std::nullopt;
    }
    if (canList(path))
        return path;
    AppLogger::shared().warning(QStringLiteral("VoiceMemos: Bookmark-Ziel unlesbar — verworfen (Verlust erkannt)"), kLogSource);
    defaults.remove(kBookmarkKey);
    return std::nullopt;
}

VoiceMemoAccessState VoiceMemosAccessService::currentState(bool /*userInitiated*/)
{
    // An unreadable custom folder is passed over but its key stays, so it counts again once it can
    // be listed.
    const QString custom = UserDefaults::standard().stringOr(kCustomFolderKey, QString());
    if (!custom.isEmpty() && canList(custom))
        return VoiceMemoAccessState::accessible(custom);
    if (const auto granted = resolveBookmark())
        return VoiceMemoAccessState::accessible(*granted);
    for (const QString& c : recordingsDirectoryCandidates()) {
        // Existence is enough here: even a listable known folder is not used until the user grants
        // it.
        if (QFileInfo(c).isDir())
            return VoiceMemoAccessState::needsConsent();
    }
    return VoiceMemoAccessState::unavailable();
}

void VoiceMemosAccessService::requestConsentViaPanel(
    const FolderChooser& chooser, std::function<void(VoiceMemoAccessState)> completion)
{
    // A short pause lets the application come to the front before the dialog.
    Clock::shared().singleShot(200, QCoreApplication::instance(), [chooser, completion] {
        PanelRequest request { localized("Sprachmemos-Ordner freigeben"),
            localized("Bestätige den Zugriff auf deine Apple-Sprachmemos — einmalig, danach dauerhaft."),
            localized("Freigeben"), QString() };
        for (const QString& c : recordingsDirectoryCandidates()) {
            if (QFileInfo(c).isDir()) {
                request.startDirectory = c;
                break;
            }
        }
        chooser(request, [completion](std::optional<QString> folder) {
            if (!folder || folder->isEmpty()) {
                // Cancelling changes no setting, so a folder that was already usable is still
                // reported as accessible.
                completion(currentState(false));
                return;
            }
            auto& defaults = UserDefaults::standard();
            defaults.setData(kBookmarkKey, folder->toUtf8());
            // The custom folder is tried before the grant, so without this line an older readable
            // custom folder would win over the new choice.
            defaults.setString(kCustomFolderKey, *folder);
            completion(VoiceMemoAccessState::accessible(*folder));
        });
    });
}

void VoiceMemosAccessService::openFullDiskAccessSettings()
{
    AppLogger::shared().info(QStringLiteral("VoiceMemos: keine Einstellung fuer Festplattenvollzugriff auf diesem System"), kLogSource);
}
