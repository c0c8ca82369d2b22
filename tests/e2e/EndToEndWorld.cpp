#include "e2e/EndToEndWorld.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdlib>
#include <cstring>

#include <signal.h>

namespace {
constexpr auto kMicrophone = "e2e_microphone";
constexpr auto kDriverSocket = "driver.sock";

// The dialogue the two voices speak: Jonas opens and names Anna, Anna answers
// and names Jonas. The fake transcript carries the same lines.
const char* const kJonasLines[] = {
    "Guten Morgen Anna, schön, dass du Zeit hast.",
    "Gut, Anna, dann fangen wir mit dem Zeitplan an.",
};
const char* const kAnnaLines[] = {
    "Danke Jonas, ich habe die Zahlen für das Projekt mitgebracht.",
    "Einverstanden Jonas, der Start ist im März.",
};

bool run(const QString& program, const QStringList& args, const QProcessEnvironment& env, QString* error, int timeoutMs = 30000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ")
            + QString::fromUtf8(p.readAllStandardError());
        p.kill();
        p.waitForFinished();
        return false;
    }
    return true;
}

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void stop(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}
}

EndToEndWorld::EndToEndWorld()
    : home_(QDir::tempPath() + QStringLiteral("/halvora-e2e-home-XXXXXX"))
    , runtime_(QDir::tempPath() + QStringLiteral("/halvora-e2e-run-XXXXXX"))
    , work_(QDir::tempPath() + QStringLiteral("/halvora-e2e-work-XXXXXX"))
{
    const bool keep = !qEnvironmentVariableIsEmpty("HALVORA_KEEP_TEST_HOME");
    home_.setAutoRemove(!keep);
    work_.setAutoRemove(!keep);
    QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (const char* d : {"/.config", "/.local/share", "/.local/state", "/.cache", "/Documents", "/Downloads", "/Desktop"})
        QDir().mkpath(home_.path() + QLatin1String(d));

    // The desktop's URL opener, as the program finds it on PATH: it writes
    // the address down instead of starting a browser or a notes app.
    QDir().mkpath(work_.path() + QStringLiteral("/bin"));
    QFile opener(work_.path() + QStringLiteral("/bin/xdg-open"));
    opener.open(QIODevice::WriteOnly);
    opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/../opened-urls\"\n");
    opener.close();
    opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
}

EndToEndWorld::~EndToEndWorld()
{
    killApp();
    stop(player_);
    stop(pulse_);
    stop(xserver_);
    if (!pulseDir_.isEmpty())
        QDir(pulseDir_).removeRecursively();
}

bool EndToEndWorld::start()
{
    return startXServer() && startSoundServer();
}

bool EndToEndWorld::startXServer()
{
    // Xvfb picks a free display itself and names it on the descriptor given.
    xserver_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
        QStringLiteral("0"), QStringLiteral("1440x900x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!xserver_.waitForStarted(5000)) {
        error_ = QStringLiteral("Xvfb does not start: ") + xserver_.errorString();
        return false;
    }
    if (!TestEnvironment::waitUntil([&] { return xserver_.canReadLine() || xserver_.state() == QProcess::NotRunning; }, 15000)
        || !xserver_.canReadLine()) {
        error_ = QStringLiteral("Xvfb named no display: ") + QString::fromUtf8(xserver_.readAllStandardError());
        return false;
    }
    display_ = QLatin1Char(':') + QString::fromUtf8(xserver_.readLine()).trimmed();
    return true;
}

bool EndToEndWorld::startSoundServer()
{
    // Under /tmp and short: a unix socket path has a small limit.
    QByteArray dir = "/tmp/halvora-e2e-pulse-XXXXXX";
    if (!mkdtemp(dir.data())) {
        error_ = QStringLiteral("no folder for the sound server");
        return false;
    }
    pulseDir_ = QString::fromLocal8Bit(dir);
    const QString socket = pulseDir_ + QStringLiteral("/native");
    pulseServer_ = QStringLiteral("unix:") + socket;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* var : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"})
        env.insert(QLatin1String(var), pulseDir_);
    pulse_.setProcessEnvironment(env);
    pulse_.setStandardOutputFile(QProcess::nullDevice());
    pulse_.setStandardErrorFile(QProcess::nullDevice());
    // The room's microphone: a source fed from a pipe that the test plays the
    // dialogue into at its natural pace. Its latency is the pipe's few
    // hundred milliseconds; a null sink's monitor delivers in blocks of up to
    // two seconds, which a pause or a stop would cut off.
    roomPipe_ = pulseDir_ + QStringLiteral("/room.fifo");
    pulse_.start(QStringLiteral("pulseaudio"), {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
        QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"), QStringLiteral("--system=false"),
        QStringLiteral("--disallow-exit=no"), QStringLiteral("--log-target=file:") + pulseDir_ + QStringLiteral("/pulse.log"),
        QStringLiteral("-L"), QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
        QStringLiteral("-L"), QStringLiteral("module-pipe-source source_name=%1 file=%2 format=s16le rate=44100 channels=2 "
                                             "source_properties=device.description=Raummikrofon")
                                  .arg(QLatin1String(kMicrophone), roomPipe_)});
    if (!pulse_.waitForStarted(5000)) {
        error_ = QStringLiteral("pulseaudio does not start: ") + pulse_.errorString();
        return false;
    }
    if (!TestEnvironment::waitUntil([&] { return pactl({QStringLiteral("info")}) || pulse_.state() == QProcess::NotRunning; }, 15000)
        || pulse_.state() == QProcess::NotRunning) {
        error_ = QStringLiteral("the sound server did not come up");
        return false;
    }
    if (!pactl({QStringLiteral("set-default-source"), QLatin1String(kMicrophone)})) {
        error_ = QStringLiteral("cannot make the room the default input");
        return false;
    }
    return true;
}

bool EndToEndWorld::pactl(const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), pulseServer_);
    QString ignored;
    return run(QStringLiteral("pactl"), args, env, &ignored, 5000);
}

QString EndToEndWorld::appDataDir() const { return home_.path() + QStringLiteral("/.local/share/Halvora"); }

QString EndToEndWorld::storeFile() const { return appDataDir() + QStringLiteral("/Halvora.store"); }

FullDisk& EndToEndWorld::smallDisk(const QString& folder)
{
    if (!smallDisk_)
        smallDisk_ = std::make_unique<FullDisk>(folder);
    return *smallDisk_;
}

QProcessEnvironment EndToEndWorld::appEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Nothing of the machine's own desktop session reaches the program.
    for (const char* var : {"DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE",
             "QT_QPA_PLATFORMTHEME", "LC_ALL", "LC_MESSAGES", "XAUTHORITY"})
        env.remove(QLatin1String(var));
    const QString h = home_.path();
    env.insert(QStringLiteral("HOME"), h);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), h + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), h + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), h + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), h + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("PULSE_SERVER"), pulseServer_);
    env.insert(QStringLiteral("PATH"), work_.path() + QStringLiteral("/bin:") + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("HALVORA_BACKEND_URL"), backend_.baseURL());
    // The system bus is the machine's; sleep notices have no place in this road.
    env.insert(QStringLiteral("HALVORA_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + runtime_.path() + QStringLiteral("/no-bus"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(HALVORA_UI_DRIVER_PLUGIN_DIR));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("halvorauidriver"));
    env.insert(QStringLiteral("HALVORA_UI_DRIVER_SOCKET"), runtime_.path() + QLatin1Char('/') + QLatin1String(kDriverSocket));
    if (smallDisk_)
        env = smallDisk_->environment(env);
    return env;
}

bool EndToEndWorld::launchApp()
{
    killApp();
    // The user has the notes app installed: its desktop entry claims the
    // "obsidian:" links, which the browser stand-in then receives.
    const QString applications = home_.path() + QStringLiteral("/.local/share/applications");
    QDir().mkpath(applications);
    QFile notesApp(applications + QStringLiteral("/notes-app.desktop"));
    if (notesApp.open(QIODevice::WriteOnly))
        notesApp.write("[Desktop Entry]\nType=Application\nName=Notes\nExec=true %u\nMimeType=x-scheme-handler/obsidian;\n");
    app_ = std::make_unique<QProcess>();
    app_->setProcessEnvironment(appEnvironment());
    app_->setProcessChannelMode(QProcess::MergedChannels);
    app_->setStandardOutputFile(work_.path() + QStringLiteral("/app-%1.out").arg(++launches_));
    if (launchPrefix_.isEmpty())
        app_->start(QStringLiteral(HALVORA_EXECUTABLE), {});
    else
        app_->start(launchPrefix_.first(), launchPrefix_.mid(1) << QStringLiteral(HALVORA_EXECUTABLE));
    if (!app_->waitForStarted(10000)) {
        error_ = QStringLiteral("the program does not start: ") + app_->errorString();
        return false;
    }
    if (!ui_.connectTo(runtime_.path() + QLatin1Char('/') + QLatin1String(kDriverSocket), 20000)) {
        error_ = ui_.lastError() + QStringLiteral("\n") + appOutput();
        return false;
    }
    return true;
}

bool EndToEndWorld::quitApp()
{
    if (!app_)
        return true;
    // "Beenden" from the application menu of the main window.
    ui_.trigger(QStringLiteral("main"), QStringLiteral("Beenden"));
    const bool ended = TestEnvironment::waitUntil([&] { return app_->state() == QProcess::NotRunning; }, 20000);
    ui_.disconnect();
    if (!ended) {
        error_ = QStringLiteral("the program did not quit");
        return false;
    }
    return app_->exitStatus() == QProcess::NormalExit && app_->exitCode() == 0;
}

void EndToEndWorld::killApp()
{
    ui_.disconnect();
    // A tracer ended first lets go of the program, which would run on.
    if (app_ && !launchPrefix_.isEmpty() && app_->state() != QProcess::NotRunning) {
        const qint64 tracer = app_->processId();
        for (const QByteArray& child : readAll(QStringLiteral("/proc/%1/task/%1/children").arg(tracer)).toLatin1().split(' '))
            if (child.trimmed().toLongLong() > 0)
                ::kill(pid_t(child.trimmed().toLongLong()), SIGKILL);
    }
    if (app_)
        stop(*app_);
    app_.reset();
}

qint64 EndToEndWorld::appResidentBytes() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(appPid()));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

QString EndToEndWorld::appOutput() { return readAll(work_.path() + QStringLiteral("/app-%1.out").arg(launches_)); }

QString EndToEndWorld::appReport()
{
    QString state = QStringLiteral("the program was not started");
    if (app_ && app_->state() != QProcess::NotRunning)
        state = QStringLiteral("the program still runs (pid %1)").arg(app_->processId()) + threadStates(app_->processId())
            + mainThreadStack(app_->processId());
    else if (app_ && app_->exitStatus() == QProcess::CrashExit)
        // A crash leaves the signal where a normal end leaves its code.
        state = QStringLiteral("the program died of signal %1 (%2)").arg(app_->exitCode()).arg(QString::fromLocal8Bit(strsignal(app_->exitCode())));
    else if (app_)
        state = QStringLiteral("the program ended with %1").arg(app_->exitCode());
    // The log says what the program did; its output holds what Qt and the
    // libraries complained about. Both are short once repeats are folded.
    const QString log = foldedTail(readAll(logDir() + QStringLiteral("/app.1.log")) + readAll(logDir() + QStringLiteral("/app.log")), 60);
    const QString output = foldedTail(appOutput(), 30);
    return state + QStringLiteral("\n--- the end of its app.log:\n") + (log.isEmpty() ? QStringLiteral("(empty)\n") : log)
        + QStringLiteral("--- the end of its output:\n") + (output.isEmpty() ? QStringLiteral("(empty)\n") : output);
}

QString EndToEndWorld::logDir() const { return home_.path() + QStringLiteral("/.local/state/Halvora/logs"); }

QString EndToEndWorld::foldedTail(const QString& text, int lines)
{
    // Runs of one line become that line once with its count, so fifty copies
    // of a warning leave room for the lines around them.
    QStringList folded;
    QString previous;
    int repeats = 0;
    const auto flush = [&] {
        if (repeats > 1)
            folded.last() += QStringLiteral("   [%1 times]").arg(repeats);
    };
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (repeats > 0 && line == previous) {
            ++repeats;
            continue;
        }
        flush();
        folded << line;
        previous = line;
        repeats = 1;
    }
    flush();
    const QStringList tail = folded.mid(std::max<qsizetype>(0, folded.size() - lines));
    return tail.isEmpty() ? QString() : tail.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString EndToEndWorld::mainThreadStack(qint64 pid)
{
    // Where a program that answers nothing hangs; without a debugger on the
    // machine the thread states above have to do.
    QProcess gdb;
    gdb.start(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"), QStringLiteral("-ex"),
                                         QStringLiteral("thread 1"), QStringLiteral("-ex"), QStringLiteral("bt 40")});
    if (!gdb.waitForFinished(60000) || gdb.exitStatus() != QProcess::NormalExit)
        return QString();
    QString stack;
    for (const QString& line : QString::fromUtf8(gdb.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1Char('#')))
            stack += QStringLiteral("\n  ") + line;
    return stack.isEmpty() ? QString() : QStringLiteral("\n  its main thread:") + stack;
}

QString EndToEndWorld::threadStates(qint64 pid)
{
    // Each thread's name, state and the kernel function it sleeps in: a
    // main thread asleep in a wait while the road waits for an answer is
    // the first thing to know.
    QString out;
    const QString task = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString dir = task + QLatin1Char('/') + tid;
        const QString stat = readAll(dir + QStringLiteral("/stat"));
        // The state follows the name, which is in parentheses and may hold blanks.
        const QString state = stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2, 1);
        out += QStringLiteral("\n  thread %1 %2: %3 in %4")
                   .arg(tid, readAll(dir + QStringLiteral("/comm")).trimmed(), state, readAll(dir + QStringLiteral("/wchan")).trimmed());
    }
    // Programs it started that still run and wait (a converter); the
    // desktop's URL opener runs detached and is no child.
    for (const QString& child : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString stat = readAll(QStringLiteral("/proc/") + child + QStringLiteral("/stat"));
        const QStringList fields = stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (fields.size() < 2 || fields.at(1).toLongLong() != pid)
            continue;
        QString command = readAll(QStringLiteral("/proc/") + child + QStringLiteral("/cmdline"));
        command.replace(QChar(0), QLatin1Char(' '));
        out += QStringLiteral("\n  child %1 %2: %3 in %4")
                   .arg(child, command.trimmed().left(200), fields.at(0), readAll(QStringLiteral("/proc/") + child + QStringLiteral("/wchan")).trimmed());
    }
    return out;
}

QString EndToEndWorld::dialogueFile()
{
    if (!dialogue_.isEmpty())
        return dialogue_;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QStringList parts;
    for (int i = 0; i < 2; ++i) {
        for (const auto& [voice, line, who] : {std::tuple{"de+m3", kJonasLines[i], "jonas"}, std::tuple{"de+f4", kAnnaLines[i], "anna"}}) {
            const QString file = work_.path() + QStringLiteral("/%1-%2.wav").arg(QLatin1String(who)).arg(i);
            if (!run(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QLatin1String(voice), QStringLiteral("-s"), QStringLiteral("150"),
                        QStringLiteral("-w"), file, QString::fromUtf8(line)}, env, &error_))
                return QString();
            parts << file;
        }
    }
    // One file at the room's rate, with a short breath between the turns.
    QStringList args {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")};
    QString filter;
    for (int i = 0; i < parts.size(); ++i) {
        args << QStringLiteral("-i") << parts.at(i);
        filter += QStringLiteral("[%1:a]aresample=44100,apad=pad_dur=0.4[p%1];").arg(i);
    }
    for (int i = 0; i < parts.size(); ++i)
        filter += QStringLiteral("[p%1]").arg(i);
    // Quiet after the last words, long enough for any recording of the road:
    // the microphone keeps hearing the (silent) room until the recorder stops.
    filter += QStringLiteral("concat=n=%1:v=0:a=1,apad=whole_dur=40[out]").arg(parts.size());
    const QString out = work_.path() + QStringLiteral("/dialogue.wav");
    args << QStringLiteral("-filter_complex") << filter << QStringLiteral("-map") << QStringLiteral("[out]") << out;
    if (!run(QStringLiteral("ffmpeg"), args, env, &error_))
        return QString();
    dialogue_ = out;
    return dialogue_;
}

bool EndToEndWorld::playIntoRoom(const QString& file)
{
    stop(player_);
    // In real time (-re), as a person speaks; the microphone hears nothing
    // faster than it is said.
    player_.setStandardOutputFile(QProcess::nullDevice());
    player_.setStandardErrorFile(QProcess::nullDevice());
    player_.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-re"), QStringLiteral("-i"), file, QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ar"),
        QStringLiteral("44100"), QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-y"), roomPipe_});
    return player_.waitForStarted(5000);
}

void EndToEndWorld::stopPlaying() { stop(player_); }

std::optional<double> EndToEndWorld::roomPlayedSeconds() const
{
    if (player_.state() != QProcess::Running)
        return std::nullopt;
    QFile io(QStringLiteral("/proc/%1/io").arg(player_.processId()));
    if (!io.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The feeder writes nothing but the room's samples (its log level keeps
    // it quiet): s16le, two channels, 44 100 frames a second.
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toDouble() / (44100.0 * 2 * 2);
    }
    return std::nullopt;
}

QString EndToEndWorld::shotDir() { return QStringLiteral(HALVORA_E2E_SHOT_DIR); }

void EndToEndWorld::shot(const QString& name)
{
    QDir().mkpath(shotDir());
    ui_.screenshot(shotDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QStringList EndToEndWorld::openedUrls() const
{
    QFile f(work_.path() + QStringLiteral("/opened-urls"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
