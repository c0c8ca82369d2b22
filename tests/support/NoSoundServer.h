#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

// While it lives, this process's sound server is a socket nobody listens
// on: whatever connects next meets no sound server at all.
class NoSoundServer {
public:
    NoSoundServer()
        : previous_(qgetenv("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(nowhere_.path()) + "/native");
    }
    ~NoSoundServer() { qputenv("PULSE_SERVER", previous_); }
    NoSoundServer(const NoSoundServer&) = delete;
    NoSoundServer& operator=(const NoSoundServer&) = delete;

private:
    QByteArray previous_;
    QTemporaryDir nowhere_;
};
