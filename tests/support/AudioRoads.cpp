/*
 * Gives the converter calls that write audio one common form, so that a test can go through them
 * in a loop. run() starts a road and waits until its completion has reported; learnNamesOfEach()
 * puts a snapshot from files() before and after each run and takes the paths that are new as that
 * road's names. The roads share folders, so letGo() clears each result before the next one starts.
 */
#include "support/AudioRoads.h"

#include "platform/PartialFiles.h"
#include "platform/Paths.h"
#include "presentation/merge/AudioMergeViewModel.h"
#include "support/TestEnvironment.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace AudioRoads {
const QList<Road>& all()
{
    // Static because the work goes on after start() has returned, and the converter has to be
    // there until the completion comes. It also lets the lambdas use it without a capture.
    static const MP3ConverterService converter;
    static const QList<Road> roads {
        {"compress", [](const Inputs& in, Completion done) { return converter.compressForUpload(in.source, {}, done); }},
        {"restate", [](const Inputs& in, Completion done) { return converter.restateForUpload(in.source, done); }},
        {"import", [](const Inputs& in, Completion done) {
             // This call hands back no runner, so the road returns an empty pointer and run() has
             // nothing to cancel, even when asked to.
             converter.convertToStandardFormat(in.source, done);
             return QPointer<FFmpegRunner>();
         }},
        {"mergeCopy", [](const Inputs& in, Completion done) {
             converter.convertToStandardFormat(in.source, AudioMergeViewModel::conversionFolder(in.source), done);
             return QPointer<FFmpegRunner>();
         }},
        {"trim", [](const Inputs& in, Completion done) { return converter.trimAudio(in.source, 0.5, 2.5, false, {}, done); }},
        {"trimInPlace", [](const Inputs& in, Completion done) { return converter.trimAudio(in.meetingFile, 0.5, 2.5, true, {}, done); }},
        {"recording", [](const Inputs& in, Completion done) {
             // The target is fixed before the start because convert() reports only an error; the
             // completion adds the path itself. The name comes from `source` although the sound
             // comes from `recording`, and completeBaseName() drops just the last suffix:
             // "a.b.wav" gives "a.b".
             const QString to = converter.getAutoSaveURL(QFileInfo(in.source).completeBaseName());
             return converter.convert(in.recording, to, {}, [done, to](std::optional<ConverterError> e) {
                 done(e ? std::nullopt : std::optional<QString>(to), e);
             });
         }},
    };
    return roads;
}

QMap<QString, QByteArray> files(const QStringList& folders)
{
    QMap<QString, QByteArray> found;
    // Folders that overlap do no harm, since the same path is the same key.
    for (const QString& folder : folders + QStringList {MP3ConverterService::defaultDirectory(), Paths::tempDir()}) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            // A file that cannot be opened stays in the map under a marker, so its name is still
            // known and it is not confused with an empty file.
            found.insert(it.filePath(), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
        }
    }
    return found;
}

Outcome run(const Road& road, const Inputs& in, bool cancel)
{
    Outcome o;
    // The QPointer turns null when the runner is deleted, so the one check below covers both a
    // road without a runner and a runner that is already gone.
    const QPointer<FFmpegRunner> runner = road.start(in, [&o](std::optional<QString> p, std::optional<ConverterError> e) {
        o.path = p;
        o.error = e;
        o.done = true;
    });
    if (cancel && runner)
        runner->cancel();
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return o.done; }, 60000)) << road.name;
    return o;
}

void letGo(const QString& path)
{
    PartialFiles::shared().keep(path);
    QFile::remove(path);
}

QMap<QString, QSet<QString>> learnNamesOfEach(const Inputs& in, const QStringList& folders)
{
    QMap<QString, QSet<QString>> names;
    for (const Road& road : all()) {
        // Taken anew for each road, so that what an earlier road left behind is not credited to
        // the next.
        const QMap<QString, QByteArray> before = files(folders);
        const Outcome o = run(road, in, false);
        // A road that fails is reported and gets no entry, but the others are still learnt.
        if (!o.path) {
            ADD_FAILURE() << road.name << ": " << (o.error ? o.error->description().toStdString() : std::string("no end"));
            continue;
        }
        // Compares paths, not contents: a file that existed before and was rewritten in place does
        // not count, and neither does one that came and went during the run.
        for (const QString& made : files(folders).keys())
            if (!before.contains(made))
                names[QString::fromUtf8(road.name)].insert(made);
        // Without this, a later road with the same target would find it taken, and its name would
        // be missing or changed.
        letGo(*o.path);
    }
    return names;
}

QSet<QString> learnNames(const Inputs& in, const QStringList& folders)
{
    QSet<QString> names;
    for (const QSet<QString>& each : learnNamesOfEach(in, folders))
        names.unite(each);
    return names;
}
}
