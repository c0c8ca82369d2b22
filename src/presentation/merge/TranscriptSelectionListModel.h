#pragma once

#include <QAbstractListModel>
#include <QSet>
#include <QUuid>

#include <memory>
#include <vector>

class Transcription;

// The finished transcriptions the transcript merge offers, one row each, with
// whether the row is selected. It shows what it is given; the screen decides
// which transcriptions those are.
class TranscriptSelectionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        TitleRole = Qt::UserRole + 1,
        DateTextRole,
        DurationTextRole,
        CompanyRole, // the first company's name, "" without one
        SpeakerCountRole, // distinct speaker labels of the utterances
        IsSelectedRole,
        IdRole,
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<std::shared_ptr<Transcription>> rows, const QSet<QUuid>& selected);
    void setSelected(const QSet<QUuid>& selected);
    const std::vector<std::shared_ptr<Transcription>>& rows() const { return rows_; }

    // Day, abbreviated month and year in the interface language.
    static QString dateText(const QDateTime& date);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<std::shared_ptr<Transcription>> rows_;
    QSet<QUuid> selected_;
};
