#pragma once

#include "models/Utterance.h"

#include <QAbstractListModel>
#include <QHash>

#include <memory>

class ModelContext;
class PersistentModel;
class Transcription;

// The utterances of one meeting, one row each, in transcript order, with the
// name of the person each speaker label is assigned to. A change of the stored
// utterances replaces, inserts or removes only the rows that differ; rows that
// stay keep their ids. When the meeting is deleted the list empties.
class UtteranceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TextRole = Qt::UserRole + 1,
        IdRole,
        SpeakerRole,
        // The assigned person's name; the label itself while none is assigned.
        SpeakerNameRole,
        StartRole,
        EndRole,
    };
    Q_ENUM(Role)

    UtteranceListModel(ModelContext& context, std::shared_ptr<Transcription> transcription, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const Utterance& utteranceAt(int row) const { return rows_[row]; }
    Transcription* transcription() const { return transcription_.get(); }

private:
    void transcriptionChanged();
    void applyUtterances(const QList<Utterance>& fresh);
    void refreshSpeakerNames();
    QHash<QString, QString> readSpeakerNames() const;
    bool mapsSpeakerOfThisMeeting(PersistentModel* object) const;

    std::shared_ptr<Transcription> transcription_;
    // The record's decoded list as last seen: while the record hands out the
    // same list, nothing changed.
    QList<Utterance> seen_;
    QList<Utterance> rows_;
    QHash<QString, QString> speakerNames_;
};
