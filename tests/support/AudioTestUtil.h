#pragma once

// Helpers for the audio tests: fixture audio made by the real ffmpeg at test
// time, ffprobe read-outs, and the private PulseAudio server of the test run.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

#include <stdlib.h>
#include <signal.h>

namespace AudioTestUtil {

// A path below the test's temporary home.
inline QString home(const QString& rel) { return TestEnvironment::home() + QLatin1Char('/') + rel; }

// How long a fixture's tool may take. Making a second of sound takes well
// under a second at rest; on two cores each with a busy loop beside the whole
// suite a tool waits its turn for a core, and one has taken over 30 s. A
// bound against a hang, not a measure: the wait ends when the tool does.
constexpr int toolEndsWithinMs = 120000;

// What the kernel says of a process that did not end in time: its state, what
// it waits in, the CPU it got and the program it runs (a child that never
// reached exec still runs the test's own program). Read before it is killed,
// so a failure that cannot be repeated says where the time went.
inline QString processReport(qint64 pid)
{
    const QString dir = QStringLiteral("/proc/%1/").arg(pid);
    auto read = [&](const char* name) {
        QFile f(dir + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QStringLiteral("(unreadable)");
    };
    // After the command's closing parenthesis: state, then ... utime (12th) and stime (13th).
    const QString stat = read("stat");
    const QStringList fields = stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    QFile load(QStringLiteral("/proc/loadavg"));
    return QStringLiteral("state %1, waiting in %2, %3+%4 ticks of CPU, running %5; load %6")
        .arg(fields.value(0), read("wchan"), fields.value(11), fields.value(12),
            QFileInfo(dir + QStringLiteral("exe")).symLinkTarget(),
            load.open(QIODevice::ReadOnly) ? QString::fromLatin1(load.readAll()).trimmed() : QString());
}

// Why a wait for the program's own work ran out: each child process the
// test process still has (ffprobe, ffmpeg) as the kernel sees it, or that
// none runs, with the machine's load; for a wait's failure message.
inline QString stillWaiting()
{
    QStringList children;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& pid : f.readAll().split(' '))
                if (!pid.trimmed().isEmpty())
                    children << QStringLiteral("child %1: %2").arg(QString::fromLatin1(pid.trimmed()), processReport(pid.trimmed().toLongLong()));
    }
    if (!children.isEmpty())
        return children.join(QStringLiteral("; "));
    QFile load(QStringLiteral("/proc/loadavg"));
    return QStringLiteral("no child process runs; load ") + (load.open(QIODevice::ReadOnly) ? QString::fromLatin1(load.readAll()).trimmed() : QString());
}

// Runs a tool to its end. A tool that could not start, did not end within
// `toolEndsWithinMs` or crashed reports -1 as its exit code, never a success
// it did not have; one that did not end is a failure of the test, with the
// kernel's account of it.
inline QString run(const QString& program, const QStringList& args, int* exitCode = nullptr, QString* errorOutput = nullptr,
    int endsWithinMs = toolEndsWithinMs)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    const bool ended = p.waitForFinished(endsWithinMs);
    if (!ended && p.state() != QProcess::NotRunning) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString() << " did not end within "
                      << endsWithinMs << " ms: " << processReport(p.processId()).toStdString();
        p.kill();
        p.waitForFinished(10000);
    }
    if (exitCode)
        *exitCode = ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (errorOutput)
        *errorOutput = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Bytes that are no audio: fixed, so a failure repeats, and 7-bit, so no
// frame sync pattern an MP3 reader could lock onto.
inline QByteArray noiseBytes(int size)
{
    QByteArray bytes(size, '\0');
    quint32 x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x & 0x7f);
    }
    return bytes;
}

// Makes an audio file with ffmpeg's lavfi sources; spec like "sine=frequency=440:duration=2".
inline QString makeAudio(const QString& path, const QString& lavfi, const QStringList& extra = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QStringList args { QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
        QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), lavfi };
    args << extra << path;
    int code = -1;
    QString said;
    run(QStringLiteral("ffmpeg"), args, &code, &said);
    EXPECT_EQ(code, 0) << "fixture " << path.toStdString() << ": " << said.toStdString();
    // A half-written fixture is never taken for a made one.
    if (code != 0)
        QFile::remove(path);
    return path;
}

// FLAC as ffmpeg writes it to a pipe: it cannot go back to put the sample
// count into the header, so the file states no length though it plays.
inline QString makeStreamedFlac(const QString& path, double seconds)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(path);
    p.start(QStringLiteral("ffmpeg"), { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                          QStringLiteral("sine=duration=%1").arg(seconds), QStringLiteral("-f"),
                                          QStringLiteral("flac"), QStringLiteral("pipe:1") });
    EXPECT_TRUE(p.waitForFinished(toolEndsWithinMs) && p.exitCode() == 0) << "fixture " << path.toStdString();
    return path;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first `count` whole pages of an Ogg file's bytes.
inline QByteArray oggPages(const QByteArray& ogg, int count)
{
    qsizetype at = 0;
    for (int i = 0; i < count && at + 27 <= ogg.size(); ++i) {
        const int segments = quint8(ogg[at + 26]);
        qsizetype body = 0;
        for (int s = 0; s < segments; ++s)
            body += quint8(ogg[at + 27 + s]);
        at += 27 + segments + body;
    }
    return ogg.left(at);
}

// Ogg files written one after the other, as `cat` joins them: one file of
// several chains, the second part with another rate and channel count.
inline QString makeChainedOgg(const QString& path, double firstSeconds = 2, double secondSeconds = 3)
{
    const QString first = makeAudio(path + QStringLiteral(".1.ogg"), QStringLiteral("sine=f=440:duration=%1").arg(firstSeconds),
        {QStringLiteral("-c:a"), QStringLiteral("libvorbis")});
    const QString second = makeAudio(path + QStringLiteral(".2.ogg"), QStringLiteral("sine=f=880:duration=%1").arg(secondSeconds),
        {QStringLiteral("-ar"), QStringLiteral("22050"), QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("libvorbis")});
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly)) << "fixture " << path.toStdString();
    for (const QString& part : {first, second}) {
        QFile in(part);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        out.write(in.readAll());
        in.remove();
    }
    return path;
}

// The kinds of the streams ffprobe finds in `path`, in order ("audio,video").
inline QString streamTypes(const QString& path)
{
    int code = -1;
    const QString out = run(QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"), QStringLiteral("stream=codec_type"),
            QStringLiteral("-of"), QStringLiteral("csv=p=0"), path},
        &code);
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char(','));
}

// A checksum of the first sound stream's packets, read without decoding:
// the same for a copy that decoded nothing, however it cut them.
inline QString soundPackets(const QString& path)
{
    return run(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                             path, QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-c"), QStringLiteral("copy"),
                                             QStringLiteral("-f"), QStringLiteral("md5"), QStringLiteral("-")});
}

// The mean level in dB of the sound from `from` for `seconds`, through `filter`.
inline double meanVolume(const QString& path, double from, double seconds, const QString& filter)
{
    QString said;
    run(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-ss"), QString::number(from), QStringLiteral("-t"),
                                      QString::number(seconds), QStringLiteral("-i"), path, QStringLiteral("-af"),
                                      filter + QStringLiteral(",volumedetect"), QStringLiteral("-f"), QStringLiteral("null"),
                                      QStringLiteral("-")},
        nullptr, &said);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("mean_volume: (-?[0-9.]+) dB")).match(said);
    return m.hasMatch() ? m.captured(1).toDouble() : -1000;
}

// A copy of a real file cut off after the given share of its bytes, as an
// aborted download or copy leaves it: the header still promises the whole.
inline QString cutCopy(const QString& from, const QString& to, double share)
{
    QFile::remove(to);
    EXPECT_TRUE(QFile::copy(from, to)) << "fixture " << to.toStdString();
    QFile cut(to);
    EXPECT_TRUE(cut.resize(qint64(QFileInfo(from).size() * share))) << "fixture " << to.toStdString();
    return to;
}

inline QString probe(const QString& path, const QString& entries, const QString& select = {})
{
    QStringList args { QStringLiteral("-v"), QStringLiteral("error") };
    if (!select.isEmpty())
        args << QStringLiteral("-select_streams") << select;
    args << QStringLiteral("-show_entries") << entries << QStringLiteral("-of") << QStringLiteral("default=nw=1:nk=1") << path;
    return run(QStringLiteral("ffprobe"), args);
}

inline double durationOf(const QString& path)
{
    return probe(path, QStringLiteral("format=duration")).toDouble();
}

// The length the container of `body` states (what a peer received), read by
// ffprobe from a copy with the extension it was sent under.
inline double statedLength(const QByteArray& body, const QString& extension)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("received.") + extension);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(body) != body.size())
        return -1;
    f.close();
    return durationOf(path);
}

inline bool pulseAvailable() { return !qEnvironmentVariableIsEmpty("PULSE_SERVER"); }

// How long a test waits for a player to open its file. On two cores each
// with a busy loop beside the whole suite (a load of 20 and more), the
// framework's decoder and the sound server's new stream each wait their turn
// for a core, and an opening that takes a second at rest has taken over 40 s.
// A wait is only a bound against a hang: it ends as soon as the file is open.
constexpr int playerOpensWithinMs = 90000;

inline QString pactl(const QStringList& args, int* code = nullptr) { return run(QStringLiteral("pactl"), args, code); }

// A sound server of the test's own, for tests that end it or change its
// sources: the suite's shared server stays as the other tests expect it. The
// same modules as the shared one (a null sink, a 440 Hz and an 880 Hz sine
// source). It becomes this process's server, so it must be started before
// the process first touches audio.
class PrivateSoundServer {
public:
    PrivateSoundServer()
        : previous_(qgetenv("PULSE_SERVER"))
    {
        // Under /tmp: a unix socket path must stay short.
        char dir[] = "/tmp/halvora-pulse-own-XXXXXX";
        if (!mkdtemp(dir))
            return;
        dir_ = QString::fromLocal8Bit(dir);
        const QString socket = dir_ + QStringLiteral("/native");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"})
            env.insert(QString::fromLatin1(name), dir_);
        env.remove(QStringLiteral("PULSE_SERVER"));
        server_.setProcessEnvironment(env);
        server_.setStandardInputFile(QProcess::nullDevice());
        server_.setStandardOutputFile(QProcess::nullDevice());
        server_.setStandardErrorFile(QProcess::nullDevice());
        server_.start(QStringLiteral("pulseaudio"),
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                QStringLiteral("--use-pid-file=no"), QStringLiteral("--system=false"), QStringLiteral("--disallow-exit=no"),
                QStringLiteral("--log-target=file:") + dir_ + QStringLiteral("/pulse.log"),
                QStringLiteral("-L"), QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
                QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=halvora_test_sink"),
                QStringLiteral("-L"), QStringLiteral("module-sine-source source_name=halvora_test_sine frequency=440 rate=44100"),
                QStringLiteral("-L"), QStringLiteral("module-sine-source source_name=halvora_test_sine2 frequency=880 rate=44100")});
        if (!server_.waitForStarted(10000))
            return;
        qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
        running_ = TestEnvironment::waitUntil([] {
            int code = -1;
            pactl({QStringLiteral("info")}, &code);
            return code == 0;
        }, 10000) && setDefaultSource(QStringLiteral("halvora_test_sine"));
    }
    ~PrivateSoundServer()
    {
        end();
        if (previous_.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", previous_);
        if (!dir_.isEmpty())
            QDir(dir_).removeRecursively();
    }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool isRunning() const { return running_; }
    bool setDefaultSource(const QString& name)
    {
        int code = -1;
        pactl({QStringLiteral("set-default-source"), name}, &code);
        return code == 0;
    }
    // Gone at once, as a crashed or killed server is: no goodbye to its clients.
    void end()
    {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.kill();
        server_.waitForFinished(10000);
        running_ = false;
    }
    // Hangs as a server that stopped answering does: connections stay open,
    // nothing flows and nothing is reported.
    void freeze()
    {
        if (server_.state() != QProcess::NotRunning)
            ::kill(pid_t(server_.processId()), SIGSTOP);
    }

private:
    QByteArray previous_;
    QString dir_;
    QProcess server_;
    bool running_ = false;
};

// What the test sink plays, recorded from its monitor by parec as 8 kHz mono
// from construction on: what a listener at the speakers would hear.
class SinkRecording {
public:
    static constexpr int rate = 8000;

    SinkRecording()
    {
        parec_.setStandardInputFile(QProcess::nullDevice());
        parec_.start(QStringLiteral("parec"),
            {QStringLiteral("--device=halvora_test_sink.monitor"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        parec_.waitForStarted(10000);
    }
    ~SinkRecording()
    {
        parec_.kill();
        parec_.waitForFinished(10000);
    }
    SinkRecording(const SinkRecording&) = delete;
    SinkRecording& operator=(const SinkRecording&) = delete;

    // Frames recorded so far.
    qint64 frames()
    {
        bytes_ += parec_.readAllStandardOutput();
        return bytes_.size() / 2;
    }
    // The first frame at or after `from` that is clearly not silence; -1 when none.
    qint64 firstSoundFrom(qint64 from)
    {
        const qint64 end = frames();
        const auto* s = reinterpret_cast<const qint16*>(bytes_.constData());
        for (qint64 i = std::max<qint64>(from, 0); i < end; ++i) {
            if (std::abs(int(s[i])) > 1000)
                return i;
        }
        return -1;
    }

private:
    QProcess parec_;
    QByteArray bytes_;
};

// Presses Play through `play` and follows playback for `followMs` of real
// time, reading the time the screen shows through `shown`: how far the shown
// time fell behind the time since Play at worst, and how long the sink stayed
// silent after Play (-1: it stayed silent throughout).
struct PlayWatch {
    double worstLagSeconds = 0;
    double silentSeconds = -1;
};
inline PlayWatch watchPlay(SinkRecording& sink, const std::function<void()>& play, const std::function<double()>& shown, int followMs)
{
    PlayWatch watch;
    const qint64 pressedAt = sink.frames();
    QElapsedTimer sincePlay;
    sincePlay.start();
    play();
    TestEnvironment::waitUntil([&] {
        const double elapsed = double(sincePlay.nsecsElapsed()) / 1e9;
        watch.worstLagSeconds = std::max(watch.worstLagSeconds, elapsed - shown());
        return sincePlay.elapsed() >= followMs;
    }, followMs + 5000);
    const qint64 heard = sink.firstSoundFrom(pressedAt);
    if (heard >= 0)
        watch.silentSeconds = double(heard - pressedAt) / SinkRecording::rate;
    return watch;
}

// An executable stand-in for ffmpeg.
inline QString writeScript(const QString& path, const QByteArray& body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return path;
}

// Makes the program use `path` as its ffmpeg while this object lives.
class FakeFFmpeg {
public:
    explicit FakeFFmpeg(const QString& path) { qputenv("HALVORA_FFMPEG", path.toUtf8()); }
    ~FakeFFmpeg() { qunsetenv("HALVORA_FFMPEG"); }
    FakeFFmpeg(const FakeFFmpeg&) = delete;
    FakeFFmpeg& operator=(const FakeFFmpeg&) = delete;
};
}

#define SKIP_WITHOUT_PULSE()                                                                                          \
    do {                                                                                                              \
        if (!AudioTestUtil::pulseAvailable())                                                                         \
            GTEST_SKIP() << "PULSE_SERVER is not set: run through ./dev test, which starts the test sound server";  \
    } while (0)
