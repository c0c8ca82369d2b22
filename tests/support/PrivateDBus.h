#pragma once

#include <QString>
#include <QTemporaryDir>

// A dbus-daemon of the test's own, listening in a temporary folder and
// stopped with the object: a stand-in for the session or the system bus.
// `type` is "session" or "system"; `policy` the <policy> rules it allows.
struct PrivateDBus {
    PrivateDBus(const QString& type, const QString& policy);
    ~PrivateDBus();
    PrivateDBus(const PrivateDBus&) = delete;
    PrivateDBus& operator=(const PrivateDBus&) = delete;

    QTemporaryDir dir;
    // Empty when the daemon did not start.
    QString address;
    qint64 pid = 0;
};
