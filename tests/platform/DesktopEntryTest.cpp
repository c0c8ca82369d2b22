// The desktop entry that makes Halvora the handler of "halvora:" addresses,
// installed by `./dev run` into the (here temporary) home.
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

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

    // The executable, in a folder whose name needs quoting in the entry.
    const QString exe = TestEnvironment::writeFile(QStringLiteral("Hal vora/build/halvora"), "#!/bin/sh\n");
    QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);

    struct Case {
        const char* name;
        QString executable;
        QString pathFirst;   // put before PATH
        int exitCode;
        const char* message; // on standard error
        int otherHandlers = 0; // other programs that take the scheme too
    } cases[] = {
        { "the registration takes", exe, QString(), 0, "" },
        { "the registration does not take", exe, QFileInfo(forgetful).absolutePath(), 1, "not halvora.desktop" },
        { "no executable behind the entry", home + QStringLiteral("/nowhere/halvora"), QString(), 1,
            "gio finds no halvora.desktop" },
        // gio then names halvora.desktop first and goes on for far more than
        // a pipe holds: a check that stops reading at the first match must
        // not take gio's broken pipe for a failed registration.
        { "the registration takes beside many other handlers", exe, QString(), 0, "", 1500 },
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
        EXPECT_TRUE(QString::fromUtf8(entry.readAll()).contains(QStringLiteral("\nExec=\"%1\" %u\n").arg(exe)));
        EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/.local/share/icons/hicolor/scalable/apps/halvora.svg")));
        // Both ways a desktop looks the handler up find it.
        EXPECT_EQ(run(QStringLiteral("xdg-mime"), { QStringLiteral("query"), QStringLiteral("default"), kScheme }, env)
                      .out.trimmed(),
            QStringLiteral("halvora.desktop"));
        EXPECT_TRUE(run(QStringLiteral("gio"), { QStringLiteral("mime"), kScheme }, env)
                        .out.contains(QStringLiteral("halvora.desktop")));
    }
}
