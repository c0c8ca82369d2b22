// The journal on disk: the entries of earlier runs read once, and every
// entry written back whenever one changes.
#include "platform/PartialFiles.h"

#include "platform/AppLogger.h"
#include "platform/OutsideFile.h"
#include "platform/WritableOwnFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace {
constexpr auto kLogSource = "Halvora/PartialFiles";

const QString kFilesKey = QStringLiteral("files");
const QString kPathKey = QStringLiteral("path");
const QString kDeviceKey = QStringLiteral("device");
const QString kInodeKey = QStringLiteral("inode");
const QString kBirthKey = QStringLiteral("birth");
const QString kReservedKey = QStringLiteral("reserved");
const QString kFormerKey = QStringLiteral("former");
const QString kReplacesKey = QStringLiteral("replaces");
const QString kSecondsKey = QStringLiteral("seconds");
}

void PartialFiles::loadLocked()
{
    if (loaded_)
        return;
    loaded_ = true;
    if (journal_.isEmpty())
        journal_ = defaultJournalPath();
    removeLeftCopies();
    OutsideFile file(journal_, journalMaxBytes);
    if (!file.isOpen()) {
        file.logRefusal(QStringLiteral("Journal of partial files"), kLogSource);
        return;
    }
    const QJsonArray files = QJsonDocument::fromJson(file.file().readAll()).object().value(kFilesKey).toArray();
    if (files.size() > journalMaxEntries) {
        AppLogger::shared().warning(QStringLiteral("Journal of partial files skipped: %1 entries").arg(files.size()), kLogSource);
        return;
    }
    for (const QJsonValue& v : files) {
        // An entry of an older edition is a bare path: known by its name
        // only, it is forgotten, never removed.
        const QJsonObject o = v.toObject();
        const QString p = o.value(kPathKey).toString();
        if (p.isEmpty() || indexLocked(stale_, p) >= 0)
            continue;
        Entry e {p, quint64(o.value(kDeviceKey).toInteger()), quint64(o.value(kInodeKey).toInteger())};
        e.birth = o.value(kBirthKey).toInteger();
        e.reserved = o.value(kReservedKey).toInteger();
        const QJsonObject former = o.value(kFormerKey).toObject();
        e.formerDevice = quint64(former.value(kDeviceKey).toInteger());
        e.formerInode = quint64(former.value(kInodeKey).toInteger());
        e.formerBirth = former.value(kBirthKey).toInteger();
        e.replaces = o.value(kReplacesKey).toString();
        e.seconds = o.value(kSecondsKey).toDouble();
        stale_ << e;
    }
}

void PartialFiles::writeLocked()
{
    QJsonArray files;
    for (const QList<Entry>* list : {&stale_, &current_})
        for (const Entry& e : *list) {
            QJsonObject o {{kPathKey, e.path}, {kDeviceKey, qint64(e.device)}, {kInodeKey, qint64(e.inode)}};
            if (e.birth != 0)
                o.insert(kBirthKey, e.birth);
            if (e.reserved != 0)
                o.insert(kReservedKey, e.reserved);
            if (e.formerInode != 0)
                o.insert(kFormerKey,
                    QJsonObject {{kDeviceKey, qint64(e.formerDevice)}, {kInodeKey, qint64(e.formerInode)}, {kBirthKey, e.formerBirth}});
            if (!e.replaces.isEmpty()) {
                o.insert(kReplacesKey, e.replaces);
                o.insert(kSecondsKey, e.seconds);
            }
            files.append(o);
        }
    const QByteArray bytes = QJsonDocument(QJsonObject {{kFilesKey, files}}).toJson(QJsonDocument::Compact);
    // Written beside and renamed over the journal: a reader sees the old list
    // or the new one, never half of either. Not synced: the list is written
    // at every conversion's start and end, on the main thread, and a power
    // cut costs at most a leftover, never a user's file.
    const WritableOwnFile::Replacement quick {.createMode = 0600, .keepModeOfRegularFile = false, .durable = false};
    if (const int failure = WritableOwnFile::replaceFile(journal_, bytes, quick))
        AppLogger::shared().warning(
            QStringLiteral("Journal of partial files not written: ") + QString::fromLocal8Bit(std::strerror(failure)), kLogSource);
}
