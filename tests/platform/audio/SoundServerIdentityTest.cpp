/*
 * Checks how the sound server names this process. The first part compares the text that install()
 * leaves in PULSE_PROP_OVERRIDE with the expected one; the second starts a capture and reads back
 * through pactl what the server lists. The two parts share the process environment, so the
 * variable is cleared between them, and it has to be set before the capture connects.
 */
#include "platform/audio/AudioCapture.h"
#include "platform/audio/SoundServerIdentity.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {
const QByteArray kOurs = "application.name='Halvora' application.icon_name='halvora' application.id='halvora'";

// The property blocks `pactl list <what>` prints for one object each.
QStringList blocks(const QString& what)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), { QStringLiteral("list"), what });
    p.waitForFinished(10000);
    // The split falls before a line that starts without indentation, which is where pactl begins
    // an object; the lookahead leaves that line's first character in place.
    return QString::fromUtf8(p.readAllStandardOutput()).split(QRegularExpression(QStringLiteral("\n(?=\\S)")));
}

QStringList ourBlocks(const QString& what)
{
    // The closing quote belongs to the match: without it process 12 would also find the blocks of
    // process 123.
    const QString pid = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    return blocks(what).filter(pid);
}
}

TEST(SoundServerIdentityTest, TheSoundServerSeesHalvoraWithItsIcon)
{
    // A null before stands for an unset variable; a value already there must survive, placed after
    // ours.
    const struct {
        const char* before;
        QByteArray after;
    } cases[] = {
        { nullptr, kOurs },
        { "media.role='phone' application.name='Mine'", kOurs + " media.role='phone' application.name='Mine'" },
    };
    for (const auto& c : cases) {
        if (c.before)
            qputenv("PULSE_PROP_OVERRIDE", c.before);
        else
            qunsetenv("PULSE_PROP_OVERRIDE");
        SoundServerIdentity::install();
        SoundServerIdentity::install(); // twice changes nothing
        EXPECT_EQ(qgetenv("PULSE_PROP_OVERRIDE"), c.after) << (c.before ? c.before : "unset");
    }

    // The real server, with the properties as the application sets them.
    qunsetenv("PULSE_PROP_OVERRIDE");
    SoundServerIdentity::install();
    AudioCapture capture;
    QString error;
    ASSERT_TRUE(capture.start(QString(), 1, &error)) << error.toStdString();
    // The server lists a new stream some time after start() returns, so the test polls before it
    // takes its two lists.
    ASSERT_TRUE(TestEnvironment::waitUntil([] { return !ourBlocks(QStringLiteral("source-outputs")).isEmpty(); }));
    const QStringList streams = ourBlocks(QStringLiteral("source-outputs"));
    const QStringList clients = ourBlocks(QStringLiteral("clients"));
    ASSERT_FALSE(clients.isEmpty());
    for (const QString& block : streams + clients) {
        EXPECT_TRUE(block.contains(QStringLiteral("application.name = \"Halvora\""))) << block.toStdString();
        EXPECT_TRUE(block.contains(QStringLiteral("application.icon_name = \"halvora\""))) << block.toStdString();
        EXPECT_FALSE(block.contains(QStringLiteral("QtPulseAudio"))) << block.toStdString();
    }
    capture.stop();
}
