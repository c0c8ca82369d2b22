#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A dbus-daemon of the test's own, listening in a temporary folder: a
// stand-in for the session or the system bus. It is the test program's own
// child and ends with the object, and with the program however that ends (a
// test main that leaves by _Exit runs no destructor): the kernel ends it
// when its parent goes. `type` is "session" or "system"; `policy` the
// <policy> rules it allows.
struct PrivateDBus {
    PrivateDBus(const QString& type, const QString& policy);
    ~PrivateDBus();
    PrivateDBus(const PrivateDBus&) = delete;
    PrivateDBus& operator=(const PrivateDBus&) = delete;

    QTemporaryDir dir;
    // Empty when the daemon did not start.
    QString address;
    qint64 pid = 0;

private:
    QProcess daemon_;
};
