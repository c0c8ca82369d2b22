#pragma once

#include "services/audio/OrphanRecording.h"

#include <QList>
#include <QObject>

// Whoever shows the save sheet (the application state) takes a recovered file.
class RecoverySaveTarget {
public:
    virtual ~RecoverySaveTarget() = default;
    // Sets the suggested name, the WAV and shows the save sheet, in this order.
    virtual void presentRecoveredRecording(const QString& pendingFilename, const QString& pendingWavURL) = 0;
};

// Finds the recorder's temporary WAVs that were never saved, once per launch,
// and hands them to the save sheet or deletes them on request.
class RecoveryService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<OrphanRecording> recoverableOrphans READ recoverableOrphans NOTIFY recoverableOrphansChanged)
public:
    explicit RecoveryService(QObject* parent = nullptr);

    static constexpr qint64 minSizeBytes = 1000000;
    static constexpr double minAgeSeconds = 60;
    static constexpr double maxAgeSeconds = 1296000;

    QList<OrphanRecording> recoverableOrphans() const { return recoverableOrphans_; }
    QString tempDirectory() const;

    // Asynchronous: durations load off the main thread; finished() follows the publication.
    void scan();
    void recover(const OrphanRecording& orphan, RecoverySaveTarget& appState);
    void discard(const OrphanRecording& orphan);

    static QString generateRecoveryFilename(const OrphanRecording& orphan);

signals:
    void recoverableOrphansChanged();
    void scanFinished();

private:
    void publish(QList<OrphanRecording> list);
    void removeId(const QUuid& id);
    QList<OrphanRecording> recoverableOrphans_;
};
