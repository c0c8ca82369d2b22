#include "platform/SystemSettings.h"

#include "platform/AppLogger.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {
constexpr auto kLogSource = "Halvora/SystemSettings";

struct Candidate {
    const char* program;
    QStringList arguments;
};
}

void SystemSettings::openMicrophoneSettings()
{
    const Candidate candidates[] = {
        {"gnome-control-center", {QStringLiteral("sound")}},
        {"systemsettings", {QStringLiteral("kcm_pulseaudio")}},
        {"pavucontrol", {QStringLiteral("--tab=4")}},
    };
    for (const Candidate& c : candidates) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(c.program));
        if (!path.isEmpty() && QProcess::startDetached(path, c.arguments))
            return;
    }
    AppLogger::shared().info(QStringLiteral("No sound settings program found for the microphone settings"), kLogSource);
}
