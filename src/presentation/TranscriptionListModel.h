#pragma once

#include "models/TranscriptionStatus.h"
#include "presentation/EntityListModel.h"

#include <QDateTime>
#include <QList>
#include <QUuid>

#include <optional>

class Transcription;

// Every stored meeting, one row each, in store order; sorting and filtering is
// the proxy's. Its rows come in steps (EntityListModel::populateInSteps). Each row keeps a small copy of what the library shows and sorts
// by, so painting and sorting never touch the record, and a change that shows
// nothing new (a summary, a transcript) announces nothing.
class TranscriptionListModel : public EntityListModel {
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        IdRole,
        MeetingDateRole,
        CreatedAtRole,
        DurationRole,
        StatusRawRole,
        // TranscriptionStatus as int; a raw value that names no status reads as failed.
        StatusRole,
        // The first linked company's name, "" without one.
        CompanyNameRole,
        CompanyCountRole,
        CompanyIdsRole,
        // Invalid while the meeting is not marked processed.
        ProcessedAtRole,
        TranscriptionRole,
    };
    Q_ENUM(Role)

    struct Row {
        QUuid id;
        QString title;
        qint64 meetingDate = 0; // ms since the epoch
        qint64 createdAt = 0;
        double duration = 0;
        QString statusRaw;
        TranscriptionStatus status = TranscriptionStatus::failed;
        QString companyName;
        QList<QUuid> companyIds;
        std::optional<QDateTime> processedAt;

        bool operator==(const Row&) const = default;
    };

    explicit TranscriptionListModel(ModelContext& context, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const Row& rowAt(int row) const { return rows_[size_t(row)]; }
    Transcription* transcriptionAt(int row) const;

protected:
    void rowInserted(PersistentModel* object) override;
    void reserveRows(size_t count) override { rows_.reserve(rows_.size() + count); }
    void rowRemoved(int row) override;
    bool rowRefreshed(int row) override;

private:
    static Row read(const Transcription& t);

    std::vector<Row> rows_;
};
