/*
 * Keeps two sets of paths for one watched context: those handed in through know() and those
 * collected from its insert and change events. watch() connects the events and returns a number,
 * and whoever gathers the paths already in use hands them to know() with that number. uses()
 * answers from both sets, and gives nothing until know() has filled the first. The mutex covers
 * the sets and the number; the connections and the watched pointer lie outside it and belong to
 * the main thread.
 */
#include "app/pipeline/MeetingAudioPaths.h"

#include "models/Transcription.h"
#include "platform/persistence/ModelContext.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

namespace {
std::optional<QString> audioPath(const Transcription& meeting)
{
    const std::optional<QUrl> audio = meeting.audioURL();
    if (!audio || !audio->isLocalFile())
        return std::nullopt;
    return QDir::cleanPath(audio->toLocalFile());
}
}

MeetingAudioPaths& MeetingAudioPaths::shared()
{
    static MeetingAudioPaths instance;
    return instance;
}

void MeetingAudioPaths::addWithRealPath(QSet<QString>& paths, const QString& path)
{
    paths.insert(QDir::cleanPath(path));
    if (const QString real = QFileInfo(path).canonicalFilePath(); !real.isEmpty())
        paths.insert(real);
}

quint64 MeetingAudioPaths::watch(ModelContext& context)
{
    if (watches(context)) {
        std::lock_guard lock(mutex_);
        return watch_;
    }
    reset();
    watched_ = &context;
    EntityEvents& events = context.events<Transcription>();
    const auto noted = [this](PersistentModel* o) { note(*static_cast<Transcription*>(o)); };
    connections_.push_back(QObject::connect(&events, &EntityEvents::inserted, &context, noted));
    connections_.push_back(QObject::connect(&events, &EntityEvents::objectChanged, &context, noted));
    std::lock_guard lock(mutex_);
    return watch_;
}

void MeetingAudioPaths::know(quint64 watch, QSet<QString> paths)
{
    std::lock_guard lock(mutex_);
    // A look begun under watch 1 that ends after reset() raised the number to 2 is dropped here.
    if (watch == watch_ && !known_)
        known_ = std::move(paths);
}

bool MeetingAudioPaths::isKnown() const
{
    std::lock_guard lock(mutex_);
    return known_.has_value();
}

std::optional<bool> MeetingAudioPaths::uses(const QString& path) const
{
    const QString clean = QDir::cleanPath(path);
    {
        std::lock_guard lock(mutex_);
        if (!known_)
            return std::nullopt;
        // The path as written is compared first, so a hit needs no file system call; the resolve
        // below runs without the lock.
        if (known_->contains(clean) || taken_.contains(clean))
            return true;
    }
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        return false;
    std::lock_guard lock(mutex_);
    // known_ is read unchecked: know() never empties it, and reset() must stay on the thread that
    // calls uses().
    return known_->contains(real) || taken_.contains(real);
}

void MeetingAudioPaths::reset()
{
    for (const QMetaObject::Connection& c : connections_)
        QObject::disconnect(c);
    connections_.clear();
    watched_.clear();
    std::lock_guard lock(mutex_);
    ++watch_;
    known_.reset();
    taken_.clear();
}

void MeetingAudioPaths::note(const Transcription& meeting)
{
    const std::optional<QString> path = audioPath(meeting);
    if (!path)
        return;
    {
        std::lock_guard lock(mutex_);
        if (taken_.contains(*path) || (known_ && known_->contains(*path)))
            return;
    }
    // One resolve for each new path, on the change that brought it.
    QSet<QString> add;
    addWithRealPath(add, *path);
    std::lock_guard lock(mutex_);
    taken_.unite(add);
}
