// Which desktop settings page stands for a privacy address, and that a
// desktop without a settings program leaves only a log line.
#include "platform/AppLogger.h"
#include "platform/SystemSettings.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SystemSettingsTest, PrivacyAddressesMapToTheirPages)
{
    const QString prefix = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy");
    struct Case { QString url; QString gnomePage; };
    // The bare prefix and a suffix without a page of its own, such as _AllFiles, both end at the
    // general privacy page.
    const Case cases[] = {
        {prefix + QStringLiteral("_Microphone"), QStringLiteral("sound")},
        {prefix + QStringLiteral("_Calendars"), QStringLiteral("online-accounts")},
        {prefix, QStringLiteral("privacy")},
        {prefix + QStringLiteral("_AllFiles"), QStringLiteral("privacy")},
    };
    for (const Case& c : cases) {
        const auto candidates = SystemSettings::candidatesFor(c.url);
        // An assertion rather than an expectation, because first() below must not be called on an
        // empty list.
        ASSERT_FALSE(candidates.isEmpty()) << c.url.toStdString();
        EXPECT_EQ(candidates.first().program, QStringLiteral("gnome-control-center"));
        EXPECT_EQ(candidates.first().arguments, QStringList {c.gnomePage}) << c.url.toStdString();
    }
    // The right ending under a foreign scheme and the right scheme with another pane both give no
    // candidates, so neither part is enough alone.
    for (const char* other : {"", "https://example.com/?Privacy_Microphone", "x-apple.systempreferences:com.apple.other"})
        EXPECT_TRUE(SystemSettings::candidatesFor(QString::fromLatin1(other)).isEmpty()) << other;
}

TEST(SystemSettingsTest, WithoutASettingsProgramOnlyTheLogSpeaks)
{
    // With an empty folder as the whole PATH, no settings program can be found by name, whatever
    // the machine has installed.
    QTemporaryDir emptyBin;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", emptyBin.path().toLocal8Bit());
    const bool opened = SystemSettings::openPane(
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Calendars"));
    // Put back before the checks, so the rest of the process has its usual PATH again.
    qputenv("PATH", path);
    EXPECT_FALSE(opened);
    // Flushed first, so that a line still waiting to be written is in the file when it is read.
    AppLogger::shared().flush();
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("No settings program found for")));
}
