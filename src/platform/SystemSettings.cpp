/*
 * Maps a macOS-style privacy pane address to an ordered list of desktop settings programs and
 * launches the first one found. candidatesFor() only builds the list, startFirstInstalled()
 * searches and launches, and openPane() joins the two. The microphone shortcut skips the address
 * and shares its list with the microphone pane. No state is kept, so each call searches again.
 */
#include "platform/SystemSettings.h"

#include "platform/AppLogger.h"
#include "platform/ChildProcesses.h"

#include <QStandardPaths>
#include <QUrl>

namespace {
constexpr auto kLogSource = "Halvora/SystemSettings";

// Stops before the pane's name: "...?Privacy_Microphone" leaves "_Microphone", and a bare
// "...?Privacy" leaves an empty text.
const QString kPrivacyPrefix = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy");

QList<SystemSettings::Candidate> soundInput()
{
    return {
        {QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}},
        {QStringLiteral("pavucontrol"), {QStringLiteral("--tab=4")}},
    };
}

// List order is preference. True means a program was found and handed to the launcher, not that
// its window opened; a failed start is only logged.
bool startFirstInstalled(const QList<SystemSettings::Candidate>& candidates)
{
    for (const SystemSettings::Candidate& c : candidates) {
        const QString path = QStandardPaths::findExecutable(c.program);
        if (path.isEmpty())
            continue;
        // The path is captured by value, so the callback does not depend on this loop's locals.
        ChildProcesses::launchDetached(path, c.arguments, [path] {
            AppLogger::shared().warning(QStringLiteral("The settings program did not start: ") + path, kLogSource);
        });
        return true;
    }
    return false;
}
}

void SystemSettings::openMicrophoneSettings()
{
    if (!startFirstInstalled(soundInput()))
        AppLogger::shared().info(QStringLiteral("No sound settings program found for the microphone settings"), kLogSource);
}

QList<SystemSettings::Candidate> SystemSettings::candidatesFor(const QString& paneUrl)
{
    if (!QUrl(paneUrl, QUrl::StrictMode).isValid() || !paneUrl.startsWith(kPrivacyPrefix))
        return {};
    const QString pane = paneUrl.mid(kPrivacyPrefix.size());
    if (pane == QLatin1String("_Microphone"))
        return soundInput();
    // Calendars on this desktop come from its online accounts (Evolution's
    // sources, KDE's accounts); there is no access switch of their own.
    if (pane == QLatin1String("_Calendars"))
        return {
            {QStringLiteral("gnome-control-center"), {QStringLiteral("online-accounts")}},
            {QStringLiteral("systemsettings"), {QStringLiteral("kcm_kaccounts")}},
        };
    // Also reached by an empty or unknown pane name.
    return {
        {QStringLiteral("gnome-control-center"), {QStringLiteral("privacy")}},
        {QStringLiteral("systemsettings"), {}},
    };
}

bool SystemSettings::openPane(const QString& paneUrl)
{
    const QList<Candidate> candidates = candidatesFor(paneUrl);
    // Every accepted address yields at least two candidates, so an empty list can only mean a
    // rejected address.
    if (candidates.isEmpty()) {
        AppLogger::shared().info(QStringLiteral("Not a settings page address: %1").arg(paneUrl), kLogSource);
        return false;
    }
    if (startFirstInstalled(candidates))
        return true;
    AppLogger::shared().info(QStringLiteral("No settings program found for %1").arg(paneUrl), kLogSource);
    return false;
}
