#include "support/PrivateDBus.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

PrivateDBus::PrivateDBus(const QString& type, const QString& policy)
{
    const QString config = dir.filePath(QStringLiteral("bus.conf"));
    QFile f(config);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
        "<busconfig><type>%1</type><listen>unix:dir=%2</listen><auth>EXTERNAL</auth>"
        "<policy context=\"default\">%3</policy></busconfig>")
                .arg(type, dir.path(), policy)
                .toUtf8());
    f.close();
    // Not forked away: a daemon that left its parent outlived every program
    // whose destructors did not run.
    const pid_t parent = ::getpid();
    daemon_.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(1);
    });
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
    if (!daemon_.waitForStarted(10000))
        return;
    // A busy machine may take its time to start it: its address is its sign.
    const QDeadlineTimer deadline(30000);
    while (!daemon_.canReadLine() && daemon_.state() == QProcess::Running && !deadline.hasExpired())
        daemon_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    if (!daemon_.canReadLine())
        return;
    address = QString::fromUtf8(daemon_.readLine()).trimmed();
    pid = daemon_.processId();
}

PrivateDBus::~PrivateDBus()
{
    if (daemon_.state() == QProcess::NotRunning)
        return;
    // A test may have stopped it; SIGKILL ends a stopped process too.
    daemon_.kill();
    daemon_.waitForFinished(10000);
}
