#pragma once

// Every road that writes a file which is or becomes a meeting's audio, as the
// services start it, on inputs of the caller's choice: the copies for an
// upload, an import's conversion, the merge's copy, both trims and the
// recording's MP3. The names the roads write are learnt by running them, so
// a test can put someone else's file at each of them.

#include "services/audio/MP3ConverterService.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace AudioRoads {
struct Inputs {
    // A file taken in from outside; its name names the roads' outputs (the
    // recording's title too).
    QString source;
    // A recording's WAV.
    QString recording;
    // A meeting's audio, trimmed in place.
    QString meetingFile;
};

struct Outcome {
    bool done = false;
    std::optional<QString> path;
    std::optional<ConverterError> error;
};

using Completion = MP3ConverterService::PathCompletion;

struct Road {
    const char* name;
    // Starts the road; the runner to cancel, where the road has one.
    std::function<QPointer<FFmpegRunner>(const Inputs&, Completion done)> start;
};

const QList<Road>& all();

// Every file below `folders`, the recordings folder and the temporary
// folder; path → bytes.
QMap<QString, QByteArray> files(const QStringList& folders);

// Runs the road to its end, cancelled at once where asked.
Outcome run(const Road& road, const Inputs& in, bool cancel);

// What the program made and no longer needs: gone, and its name with it.
void letGo(const QString& path);

// The files each road writes for these inputs, learnt by running each once
// to its end (`folders` as files() takes them); what the roads made is gone
// again afterwards.
QSet<QString> learnNames(const Inputs& in, const QStringList& folders);
// The same, by the road's name.
QMap<QString, QSet<QString>> learnNamesOfEach(const Inputs& in, const QStringList& folders);
}
