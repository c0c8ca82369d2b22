/*
 * Runs an AppState's sleep watcher against a private bus on which the test itself plays logind.
 * FakeLogind answers Inhibit with a pipe's write end and keeps the read end, so a hang-up on the
 * pipe shows that the lock was let go. With a recording running, PrepareForSleep comes first from
 * a stranger and then from the owner of logind's name; only the second may stop it, release the
 * lock and leave a finished WAV. The bus address is exported and the fake registered before the
 * AppState is built.
 */
#include "app/AppState.h"
#include "platform/SessionBusProbe.h"
#include "platform/SleepWatcher.h"
#include "support/PrivateDBus.h"
#include "support/RecordingStart.h"
#include "support/TestEnvironment.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace {
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

// A private bus standing in for the system bus, started for one test.
struct PrivateBus : PrivateDBus {
    PrivateBus()
        : PrivateDBus(QStringLiteral("system"),
              QStringLiteral("<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"))
    {
        qputenv("HALVORA_SYSTEM_BUS_ADDRESS", address.toUtf8());
        SessionBusProbe::reset();
    }
};

// logind's part: hands out a delay lock as the write end of a pipe and can
// tell when every copy of it was closed.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    int readEnd = -1;
    QStringList calls;
    ~FakeLogind() override
    {
        if (readEnd >= 0)
            ::close(readEnd);
    }
    bool lockReleased() const
    {
        // Nothing is ever written to the pipe, so the only event to expect is POLLHUP, which comes
        // once no write end is open anywhere. Before Inhibit has run the descriptor is -1, which
        // poll skips, and the answer is false.
        pollfd p {readEnd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        calls << QStringList {what, who, why, mode}.join(QLatin1Char('|'));
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        readEnd = fds[0];
        // Our own write end must be closed as well, or this process would keep the pipe open and
        // lockReleased() could never turn true.
        QDBusUnixFileDescriptor lock(fds[1]); // duplicates
        ::close(fds[1]);
        return lock;
    }
};

void sendPrepareForSleep(QDBusConnection& bus, bool start)
{
    // A broadcast without a destination: sent over two connections it differs only in its sender,
    // which is what the test relies on.
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kManager, QStringLiteral("PrepareForSleep"));
    signal << start;
    bus.send(signal);
}
}

TEST(SleepWatcherTest, PrepareForSleepStopsTheRecordingOnlyWhenLogindSendsIt)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    QDBusConnection logind = QDBusConnection::connectToBus(bus.address, QStringLiteral("fake-logind"));
    ASSERT_TRUE(logind.isConnected());
    FakeLogind fake;
    // The object is registered before the name is taken, so a caller that sees the name already
    // finds Inhibit behind it.
    ASSERT_TRUE(logind.registerObject(kPath, &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(logind.registerService(kLogind));

    AppState state;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state.sleepWatcher().isConnected(); }));
    ASSERT_TRUE(startRecordingAndWaitForStream(state)) << state.lastError().value_or(QString()).toStdString();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state.sleepWatcher().holdsInhibitor(); }));
    // Comparing the whole list also proves that Inhibit was called exactly once.
    EXPECT_EQ(fake.calls, QStringList {QStringLiteral("sleep|Halvora|Finishing the running recording|delay")});
    EXPECT_FALSE(fake.lockReleased());

    // Anyone may send a signal with logind's interface name; only logind's counts.
    QDBusConnection stranger = QDBusConnection::connectToBus(bus.address, QStringLiteral("stranger"));
    sendPrepareForSleep(stranger, true);
    EXPECT_FALSE(TestEnvironment::waitUntil([&] { return !state.isRecording(); }, 500));

    sendPrepareForSleep(logind, true);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !state.isRecording(); }));
    EXPECT_EQ(state.lastError(), QStringLiteral("Aufnahme wurde automatisch gestoppt (Computer geht in Ruhezustand)"));
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("[WARNING] [AppState] System going to sleep - auto-stopping recording")));
    EXPECT_FALSE(state.sleepWatcher().holdsInhibitor());
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return fake.lockReleased(); })) << "the lock goes once the file is complete";

    ASSERT_TRUE(state.pendingWavURL().has_value());
    QFile wav(*state.pendingWavURL());
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray header = wav.read(44);
    // Bytes 40 to 43 hold the length of the audio data, little-endian: with 32000 there, the file
    // must be 32044 bytes long. A header not updated at the stop would fail here.
    EXPECT_EQ(qint64(qFromLittleEndian<quint32>(header.constData() + 40)) + 44, wav.size());

    // While idle the signal changes nothing.
    state.setLastError(std::nullopt);
    // The error was cleared first, so a second stop would show up as a new one.
    sendPrepareForSleep(logind, true);
    EXPECT_FALSE(TestEnvironment::waitUntil([&] { return state.lastError().has_value(); }, 300));
    QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
}

#include "SleepWatcherTest.moc"
