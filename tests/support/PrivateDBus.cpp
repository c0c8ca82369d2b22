#include "support/PrivateDBus.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <csignal>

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
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1"),
            QStringLiteral("--fork")});
    daemon.waitForFinished(10000);
    const QStringList lines = QString::fromUtf8(daemon.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() >= 2) {
        address = lines[0].trimmed();
        pid = lines[1].trimmed().toLongLong();
    }
}

PrivateDBus::~PrivateDBus()
{
    if (pid > 0)
        ::kill(pid_t(pid), SIGTERM);
}
