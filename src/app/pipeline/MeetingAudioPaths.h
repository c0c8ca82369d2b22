#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <mutex>
#include <optional>
#include <vector>

class ModelContext;
class Transcription;

// Which files the meetings use as their audio, for the questions before a
// partial file goes (at the quit, one for every file the run still names).
// Every meeting's path is looked at once a run, where the start's sweep of
// the journal reads them anyway (on the work pool), and each change of a
// meeting adds the path it takes from then on; a path once used stays known,
// as a file kept by mistake costs less than a meeting's audio removed.
// Until that look is done nobody can tell, and the question says so instead
// of reading the whole library at that moment.
class MeetingAudioPaths {
public:
    static MeetingAudioPaths& shared();

    // From now on the paths this context's meetings take are noted; what
    // was known of another context is forgotten (a watch of this context
    // goes on). The watch's number, for know(). Main thread.
    quint64 watch(ModelContext& context);
    // Whether the paths noted are this context's (main thread).
    bool watches(const ModelContext& context) const { return watched_ && watched_.data() == &context; }
    // Every meeting's path, as written and resolved, looked at for the
    // watch of that number; ignored once another watch began. Any thread.
    void know(quint64 watch, QSet<QString> paths);
    bool isKnown() const;
    // Whether a meeting uses `path`; nothing until the paths are known.
    // Main thread.
    std::optional<bool> uses(const QString& path) const;
    // Forgets everything (the store closed, a test's own library).
    void reset();

    // The path, cleaned, and the file it resolves to where that differs.
    static void addWithRealPath(QSet<QString>& paths, const QString& path);

private:
    void note(const Transcription& meeting);

    QPointer<ModelContext> watched_;
    mutable std::mutex mutex_;
    quint64 watch_ = 0;
    std::optional<QSet<QString>> known_;
    // Paths meetings took since the watch began.
    QSet<QString> taken_;
    std::vector<QMetaObject::Connection> connections_;
};
