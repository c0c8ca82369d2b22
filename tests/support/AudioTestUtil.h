#pragma once

// Helpers for the audio tests: fixture audio made by the real ffmpeg at test
// time, ffprobe read-outs, and the private PulseAudio server of the test run.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>

namespace AudioTestUtil {

// A path below the test's temporary home.
inline QString home(const QString& rel) { return TestEnvironment::home() + QLatin1Char('/') + rel; }

inline QString run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    p.waitForFinished(120000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Makes an audio file with ffmpeg's lavfi sources; spec like "sine=frequency=440:duration=2".
inline QString makeAudio(const QString& path, const QString& lavfi, const QStringList& extra = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QStringList args { QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
        QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), lavfi };
    args << extra << path;
    int code = -1;
    run(QStringLiteral("ffmpeg"), args, &code);
    EXPECT_EQ(code, 0) << "fixture " << path.toStdString();
    return path;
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

inline bool pulseAvailable() { return !qEnvironmentVariableIsEmpty("PULSE_SERVER"); }

inline QString pactl(const QStringList& args, int* code = nullptr) { return run(QStringLiteral("pactl"), args, code); }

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
