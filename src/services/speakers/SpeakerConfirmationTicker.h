#pragma once

#include <QObject>

// Announces each speaker confirmation, so views that show attendees rebuild.
// The value itself means nothing beyond the fact that it changed. One
// instance per process, owned by the application state.
class SpeakerConfirmationTicker : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision WRITE setRevision NOTIFY revisionChanged)
public:
    explicit SpeakerConfirmationTicker(QObject* parent = nullptr);

    int revision() const { return revision_; }
    // Written only by the speaker confirmation.
    void setRevision(int revision);

signals:
    void revisionChanged(int revision);

private:
    int revision_ = 0;
};
