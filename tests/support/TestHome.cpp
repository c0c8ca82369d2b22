#include "support/TestHome.h"

#include "platform/AppLogger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace TestHome {

namespace {
QString& prepared()
{
    static QString path;
    return path;
}
}

void prepare(QTemporaryDir& home)
{
    home.setAutoRemove(qEnvironmentVariableIsEmpty("HALVORA_KEEP_TEST_HOME"));
    prepared() = home.path();
    applyEnvironment(home.path());
    // A test process started by another (a death test's, a case run again
    // alone) keeps its parent's: the two meet there (OrphanWatch), and the
    // parent's end removes what the child left.
    if (!qEnvironmentVariableIsEmpty(kTemporaryOwnerVariable))
        return;
    const QString temporary = home.path() + QLatin1Char('/') + QLatin1String(kTemporaryFolder);
    if (QDir().mkpath(temporary)) {
        setenv("TMPDIR", QFile::encodeName(temporary).constData(), 1);
        setenv(kTemporaryOwnerVariable, QFile::encodeName(home.path()).constData(), 1);
    }
}

QString preparedHome() { return prepared(); }

void applyEnvironment(const QString& home)
{
    const QByteArray h = home.toUtf8();
    setenv("HOME", h.constData(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (h + "/.local/share").constData(), 1);
    setenv("XDG_STATE_HOME", (h + "/.local/state").constData(), 1);
    setenv("XDG_CACHE_HOME", (h + "/.cache").constData(), 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Nothing a test starts may reach beyond this machine: unless a test points
    // them at its own fake, the backend and the sign-in service are a closed
    // loopback port.
    setenv("HALVORA_BACKEND_URL", "http://127.0.0.1:9", 1);
    setenv("HALVORA_AUTH_URL", "http://127.0.0.1:9", 1);
    for (const char* d : {"/.config", "/.local/share", "/.local/state", "/.cache", "/Documents", "/Downloads", "/Desktop"})
        QDir().mkpath(home + QLatin1String(d));
}

void finish(QTemporaryDir& home, int rc)
{
    // The verdict is in. Under heavy load, tearing down Qt 6.4's PulseAudio
    // backend after a recording test has rarely aborted inside libpulse; end
    // the process here so such a teardown race cannot turn a passed test red.
    AppLogger::shared().flush();
#if defined(__SANITIZE_ADDRESS__)
    // _Exit skips the leak check a sanitizer build runs at exit.
    if (__lsan_do_recoverable_leak_check() != 0 && rc == 0)
        rc = 1;
#endif
    std::fflush(stdout);
    std::fflush(stderr);
    if (home.autoRemove())
        home.remove();
    std::_Exit(rc);
}
}
