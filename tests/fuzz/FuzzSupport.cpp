/*
 * Sets up the fuzzing process once and gives its inputs a place on disk. prepare() has to run
 * before home(), writeFile() and freshDir(), which all reach the folder through g_home, null until
 * then. bytes() and pieces() need no set-up and turn the raw input into contents to write.
 * writeFile() returns the path even when the file could not be opened.
 */
#include "FuzzSupport.h"

#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

namespace {
QTemporaryDir* g_home = nullptr;

void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        fprintf(stderr, "%s\n", qPrintable(message));
        abort();
    }
}
}

void FuzzSupport::prepare()
{
    if (g_home)
        return;
    g_home = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/halvora-fuzz-XXXXXX"));
    TestHome::prepare(*g_home);
    std::atexit([] {
        delete g_home;
        g_home = nullptr;
    });
    qInstallMessageHandler(quietMessages);
    // QCoreApplication keeps a reference to argc and uses argv as long as it lives, so both are
    // static.
    static int argc = 1;
    static char name[] = "halvora-fuzz";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Halvora"));
}

QString FuzzSupport::home() { return g_home->path(); }

QByteArray FuzzSupport::bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

QList<QByteArray> FuzzSupport::pieces(const QByteArray& input, const QByteArray& marker)
{
    QList<QByteArray> out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = input.indexOf(marker, from);
        if (at < 0)
            break;
        out << input.mid(from, at - from);
        from = at + marker.size();
    }
    // What follows the last marker is a piece too, so the list is never empty: an input without a
    // marker comes back whole, and one that ends in a marker gives an empty last piece.
    out << input.mid(from);
    return out;
}

QString FuzzSupport::writeFile(const QString& relativePath, const QByteArray& content)
{
    const QString path = home() + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
    return path;
}

QString FuzzSupport::freshDir(const QString& relativePath)
{
    const QString path = home() + QLatin1Char('/') + relativePath;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}
