#pragma once

#include <QAbstractListModel>

#include <memory>
#include <vector>

class Transcription;

// The parts of a transcript merge in merge order, each with the time at which
// it will start in the merged transcript.
class TranscriptOrderListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        PositionRole = Qt::UserRole + 1, // "1." for the first part
        TitleRole,
        DurationTextRole, // "Dauer: 0:42"
        OffsetTextRole, // "Offset: +1:02:05", "" for an offset of 0
        CanMoveUpRole,
        CanMoveDownRole,
        IdRole,
    };

    using QAbstractListModel::QAbstractListModel;

    const std::vector<std::shared_ptr<Transcription>>& parts() const { return parts_; }
    void append(const std::shared_ptr<Transcription>& part);
    void removeAt(int row);
    // `to` is a position in the list after the part was taken out.
    void move(int from, int to);
    void clear();

    // The sum of the durations of the parts before `row`.
    double timeOffset(int row) const;
    static QString offsetText(double offset);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void refreshAll();

    std::vector<std::shared_ptr<Transcription>> parts_;
};
