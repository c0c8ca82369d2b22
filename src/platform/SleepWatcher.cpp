#include "platform/SleepWatcher.h"

#include "platform/AppLogger.h"
#include "platform/SessionBusProbe.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
constexpr auto kLogSource = "Halvora/SleepWatcher";
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
}

SleepWatcher::SleepWatcher(QObject* parent)
    : QObject(parent)
{
    // Connected once the bus has answered: a system bus that takes the
    // connection and never answers would hold the start for good.
    SessionBusProbe::whenKnown(this, [this](bool answers) { connectToBus(answers); }, SessionBusProbe::Bus::System);
}

void SleepWatcher::connectToBus(bool answers)
{
    if (answers)
        bus_ = SessionBusProbe::connection(SessionBusProbe::Bus::System);
    if (!bus_.isConnected()) {
        AppLogger::shared().info(QStringLiteral("No system bus — sleep notifications unavailable"), kLogSource);
        return;
    }
    // Naming the service makes the bus deliver the signal only when logind
    // sent it, not any client that uses the same interface name.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
    if (wanted_)
        takeDelayInhibitor();
}

SleepWatcher::~SleepWatcher() = default;

bool SleepWatcher::isConnected() const { return bus_.isConnected(); }

void SleepWatcher::onPrepareForSleep(bool start)
{
    if (start)
        emit willSleep();
}

void SleepWatcher::takeDelayInhibitor()
{
    wanted_ = true;
    if (!bus_.isConnected() || pending_ || inhibitor_.isValid())
        return;
    pending_ = true;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Halvora") << QStringLiteral("Finishing the running recording")
         << QStringLiteral("delay");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        pending_ = false;
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError()) {
            AppLogger::shared().warning(QStringLiteral("Sleep inhibitor unavailable: %1").arg(reply.error().message()), kLogSource);
            return;
        }
        if (!wanted_)
            return; // released while the request was on its way: dropping the descriptor releases it
        inhibitor_ = reply.value();
        emit inhibitorChanged(true);
    });
}

void SleepWatcher::releaseInhibitor()
{
    wanted_ = false;
    if (!inhibitor_.isValid())
        return;
    // logind releases the lock when the last copy of the descriptor is closed.
    inhibitor_ = QDBusUnixFileDescriptor();
    emit inhibitorChanged(false);
}
