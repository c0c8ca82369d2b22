// The desktop entry that makes Halvora the handler of "halvora:" addresses,
// installed by `./dev run` into the (here temporary) home.
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
const QString kScheme = QStringLiteral("x-scheme-handler/halvora");

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

Outcome run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    Outcome r;
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
}

TEST(DesktopEntryTest, RegistersTheSchemeHandlerOrFailsLoudly)
{
    const QString script = QStringLiteral(HALVORA_SOURCE_DIR "/tools/register-desktop-entry");
    const QString home = TestEnvironment::home();
    // A stand-in that accepts the registration but never keeps it.
    const QString forgetful = TestEnvironment::writeFile(QStringLiteral("forgetful/xdg-mime"), "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(forgetful, QFile::permissions(forgetful) | QFileDevice::ExeOwner);

    // The executable, in a folder whose name would need quoting in the entry,
    // and in one whose name needs none.
    const QString exe = TestEnvironment::writeFile(QStringLiteral("Hal vora/build/halvora"), "#!/bin/sh\n");
    QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
    const QString plainExe = TestEnvironment::writeFile(QStringLiteral("plain/build/halvora"), "#!/bin/sh\n");
    QFile::setPermissions(plainExe, QFile::permissions(plainExe) | QFileDevice::ExeOwner);
    const QString launcher = home + QStringLiteral("/.local/share/halvora-launcher/halvora");

    struct Case {
        const char* name;
        QString executable;
        QString pathFirst;   // put before PATH
        int exitCode;
        const char* message; // on standard error
        int otherHandlers = 0; // other programs that take the scheme too
        QString execPath = QString(); // what the entry's Exec line starts
    } cases[] = {
        { "the registration takes", exe, QString(), 0, "", 0, launcher },
        { "the registration takes with a path that needs no quoting", plainExe, QString(), 0, "", 0, plainExe },
        { "the registration does not take", exe, QFileInfo(forgetful).absolutePath(), 1, "not halvora.desktop" },
        { "no executable behind the entry", home + QStringLiteral("/nowhere/halvora"), QString(), 1,
            "gio finds no halvora.desktop" },
        // gio then names halvora.desktop first and goes on for far more than
        // a pipe holds: a check that stops reading at the first match must
        // not take gio's broken pipe for a failed registration.
        { "the registration takes beside many other handlers", exe, QString(), 0, "", 1500, launcher },
    };
    const QString applications = home + QStringLiteral("/.local/share/applications/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(home + QStringLiteral("/.config/mimeapps.list"));
        for (int i = 0; i < c.otherHandlers; ++i)
            TestEnvironment::writeFile(QStringLiteral(".local/share/applications/other-handler-%1.desktop").arg(i),
                "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\nMimeType=x-scheme-handler/halvora;\n");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        env.remove(QStringLiteral("DESKTOP_SESSION"));
        if (!c.pathFirst.isEmpty())
            env.insert(QStringLiteral("PATH"), c.pathFirst + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        const Outcome r = run(script, { c.executable }, env);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        if (c.exitCode != 0)
            continue;

        QFile entry(home + QStringLiteral("/.local/share/applications/halvora.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
        // Unquoted: xdg-open's own reading of the entry on a desktop it does not
        // know takes the first word as it stands.
        EXPECT_TRUE(QString::fromUtf8(entry.readAll()).contains(QStringLiteral("\nExec=%1 %u\n").arg(c.execPath)));
        EXPECT_EQ(QFileInfo(c.execPath).canonicalFilePath(), QFileInfo(c.executable).canonicalFilePath());
        EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/.local/share/icons/hicolor/scalable/apps/halvora.svg")));
        // Both ways a desktop looks the handler up find it.
        EXPECT_EQ(run(QStringLiteral("xdg-mime"), { QStringLiteral("query"), QStringLiteral("default"), kScheme }, env)
                      .out.trimmed(),
            QStringLiteral("halvora.desktop"));
        EXPECT_TRUE(run(QStringLiteral("gio"), { QStringLiteral("mime"), kScheme }, env)
                        .out.contains(QStringLiteral("halvora.desktop")));
    }
}

// What stands at the entry's and the icon's names is replaced, never written
// through: a FIFO there held the installer for good. In a home whose path
// has a space, the registration that took is not reported as failed (the
// desktop tools' own query finds nothing there), and one that did not take
// still is.
TEST(DesktopEntryTest, AFifoAtTheEntrysNameOrAHomeWithASpaceStopsNothing)
{
    const QString script = QStringLiteral(HALVORA_SOURCE_DIR "/tools/register-desktop-entry");
    const QString exe = TestEnvironment::writeFile(QStringLiteral("plain/build/halvora"), "#!/bin/sh\n");
    QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
    const QString forgetful = TestEnvironment::writeFile(QStringLiteral("forgetful/xdg-mime"), "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(forgetful, QFile::permissions(forgetful) | QFileDevice::ExeOwner);
    struct Case {
        const char* name;
        QString home;
        bool fifos;
        bool forgetfulTools;
        int exitCode;
    };
    const QString spaced = TestEnvironment::home() + QStringLiteral("/Mein Zuhause");
    const Case cases[] = {
        {"FIFOs at the entry's and the icon's names", TestEnvironment::home(), true, false, 0},
        {"a home with a space", spaced, false, false, 0},
        {"a home with a space, the registration not kept", spaced, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString data = c.home + QStringLiteral("/.local/share");
        const QString entry = data + QStringLiteral("/applications/halvora.desktop");
        const QString icon = data + QStringLiteral("/icons/hicolor/scalable/apps/halvora.svg");
        QFile::remove(c.home + QStringLiteral("/.config/mimeapps.list"));
        if (c.fifos) {
            for (const QString& path : {entry, icon}) {
                ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
                QFile::remove(path);
                ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            }
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        env.remove(QStringLiteral("DESKTOP_SESSION"));
        env.insert(QStringLiteral("HOME"), c.home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), c.home + QStringLiteral("/.config"));
        if (c.forgetfulTools)
            env.insert(QStringLiteral("PATH"), QFileInfo(forgetful).absolutePath() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        const Outcome r = run(script, {exe}, env);
        EXPECT_EQ(r.exitCode, c.exitCode) << "-1: it never ended. " << r.err.toStdString();
        if (c.exitCode != 0) {
            EXPECT_TRUE(r.err.contains(QStringLiteral("not halvora.desktop"))) << r.err.toStdString();
            continue;
        }
        EXPECT_TRUE(r.out.contains(QStringLiteral("Registered halvora://"))) << r.err.toStdString();
        for (const QString& path : {entry, icon})
            EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
        EXPECT_TRUE(run(QStringLiteral("gio"), {QStringLiteral("mime"), kScheme}, env).out.contains(QStringLiteral("halvora.desktop")));
    }
}

// A browser hands "halvora://auth-callback…" to xdg-open or gio. On a desktop
// that xdg-open does not know (a plain window manager) it reads the entry by
// itself, and it must still start Halvora with the whole callback address.
TEST(DesktopEntryTest, TheCallbackStartsHalvoraThroughXdgOpenAndGio)
{
    const QString home = TestEnvironment::home();
    const QString received = home + QStringLiteral("/received.txt");
    const QByteArray stub = "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + received.toUtf8() + "'\n";
    struct Case {
        const char* name;
        QString executable;
    } cases[] = {
        { "a path that needs no quoting", QStringLiteral("plain/build/halvora") },
        { "a path with a space", QStringLiteral("Hal vora/build/halvora") },
    };
    const QString url = QStringLiteral("halvora://auth-callback?code=abc&state=x%20y");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString exe = TestEnvironment::writeFile(c.executable, stub);
        QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        env.remove(QStringLiteral("DESKTOP_SESSION"));
        env.remove(QStringLiteral("GNOME_DESKTOP_SESSION_ID"));
        env.remove(QStringLiteral("KDE_FULL_SESSION"));
        env.remove(QStringLiteral("BROWSER"));
        // A plain window manager's session: a display, but no desktop that
        // xdg-open knows, so it reads the entry by itself. Nothing connects.
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
        ASSERT_EQ(run(QStringLiteral(HALVORA_SOURCE_DIR "/tools/register-desktop-entry"), { exe }, env).exitCode, 0);

        for (const QStringList& opener : { QStringList { QStringLiteral("xdg-open") },
                 QStringList { QStringLiteral("gio"), QStringLiteral("open") } }) {
            SCOPED_TRACE(opener.join(QLatin1Char(' ')).toStdString());
            QFile::remove(received);
            const Outcome r = run(opener.first(), opener.mid(1) << url, env);
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            // gio starts the handler without waiting for it: wait for its line.
            QFile file(received);
            for (int i = 0; i < 200 && !(file.exists() && file.size() > 0); ++i)
                QThread::msleep(25);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the handler never ran";
            EXPECT_EQ(QString::fromUtf8(file.readAll()).trimmed(), url);
        }
    }
}
