#pragma once

#include "e2e/UiDriverClient.h"
#include "support/FakeBackend.h"
#include "support/FullDisk.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// Everything the program meets when a user runs it, made private to one test:
// an X server, a sound server whose only input is what the test plays into
// the room, the fake backend, a fresh home and a browser stand-in that only
// writes down the addresses it was asked to open. The program itself is the
// built executable, driven through the driver plugin.
class EndToEndWorld {
public:
    EndToEndWorld();
    ~EndToEndWorld();

    // Starts the X and the sound server; false with a reason in error().
    bool start();
    QString error() const { return error_; }

    FakeBackend& backend() { return backend_; }
    UiDriverClient& ui() { return ui_; }
    // The program's home, and files and folders in it.
    QString home() const { return home_.path(); }
    QString appDataDir() const;
    // The program's XDG_RUNTIME_DIR (its single-instance socket lives there).
    QString runtimeDir() const { return runtime_.path(); }
    QString storeFile() const;
    // Where other programs reach the world's X server and sound server.
    QString display() const { return display_; }
    QString pulseServer() const { return pulseServer_; }
    qint64 xServerPid() const { return xserver_.processId(); }
    // A folder of the home on a disk the test can make run full (the program
    // is started with the disk's write shim).
    FullDisk& smallDisk(const QString& folder);

    // Programs the next launches run the program under, with their
    // arguments (a tracer: {"strace", "-f", ...}); the program comes last.
    void setLaunchPrefix(const QStringList& prefix) { launchPrefix_ = prefix; }
    bool launchApp();
    // Quits as the user does (the menu command), waits for the process to end.
    bool quitApp();
    void killApp();
    qint64 appPid() const { return app_ ? app_->processId() : 0; }
    // Resident memory of the program in bytes (0 when unknown).
    qint64 appResidentBytes() const;
    QString appOutput();
    // Whether the program still runs (and where its threads wait) or how it
    // ended, the end of its log and of what it printed, repeats folded: what
    // a broken road needs to tell a crash from a hang or a wrong screen.
    QString appReport();
    // The program's log folder.
    QString logDir() const;
    // The last `lines` lines of a text, each run of one line folded into one.
    static QString foldedTail(const QString& text, int lines);

    // Two German voices saying a short dialogue, rendered once into a WAV file.
    QString dialogueFile();
    // Plays a file into the room the program records from; returns at once.
    bool playIntoRoom(const QString& file);
    void stopPlaying();
    // Seconds of sound the room has played into its microphone so far (the
    // bytes its feeder wrote into the pipe), nothing when that cannot be read.
    // The feeder is one more program starting on a busy machine: it may
    // begin speaking well after it was started.
    std::optional<double> roomPlayedSeconds() const;
    // The fifo the room's microphone reads: s16le, 44 100 Hz, two channels.
    QString roomPipe() const { return roomPipe_; }

    // A screenshot of the whole display under build/e2e/<name>.png.
    void shot(const QString& name);
    static QString shotDir();
    // Addresses the program asked the desktop to open.
    QStringList openedUrls() const;

private:
    bool startXServer();
    bool startSoundServer();
    bool pactl(const QStringList& args);
    QProcessEnvironment appEnvironment() const;
    // Where each thread of a process and each program it started waits.
    static QString threadStates(qint64 pid);
    // The main thread's stack, when a debugger is at hand.
    static QString mainThreadStack(qint64 pid);

    QTemporaryDir home_;
    QTemporaryDir runtime_;
    QTemporaryDir work_;
    FakeBackend backend_;
    UiDriverClient ui_;
    QProcess xserver_;
    QProcess pulse_;
    QProcess player_;
    std::unique_ptr<QProcess> app_;
    std::unique_ptr<FullDisk> smallDisk_;
    QString display_;
    QString pulseDir_;
    QString pulseServer_;
    QString roomPipe_;
    QString dialogue_;
    QString error_;
    int launches_ = 0;
    QStringList launchPrefix_;
};
