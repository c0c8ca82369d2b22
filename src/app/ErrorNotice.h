#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

class Transcription;

// An error banner for the main window with an optional retry action. Every
// notice is new (its own id), even with the same text as the one before.
struct ErrorNotice {
    QUuid id = QUuid::createUuid();
    QString text;
    std::function<void()> retry;
    // The meeting whose failure the notice reports, if any: once that meeting
    // is no longer failed (retried from anywhere), the notice is out of date.
    std::weak_ptr<Transcription> transcription;
    // The retry transcribes that meeting again: where the meeting's job may
    // still run (a kept job of other settings, a start never answered), the
    // window asks the gate's question first, as the meeting's own retry does.
    bool retryTranscribes = false;
    // The library file was found damaged: the main window shows that in a band
    // of its own, in the language of the moment, and floats nothing over it.
    bool storeDamage = false;
    // An import refused (the file unfit, or a recording imported before):
    // the next import the user starts takes it away, as it answers it.
    bool importRefusal = false;

    bool operator==(const ErrorNotice& other) const { return id == other.id; }
};
