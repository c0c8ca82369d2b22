#pragma once

#include <QAbstractListModel>
#include <QList>

class TranscriptEditorViewModel;

// The rows of the transcript tab: one per shown utterance, in list order.
// Audience rows hidden in a workshop get no row; every row keeps the
// utterance's position in the whole list (IndexRole), the position the player
// and the search count in. A new playing row or search match changes only the
// rows involved.
class TranscriptRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IndexRole = Qt::UserRole + 1,
        TextRole,
        StartRole,
        TimeTextRole,
        SpeakerNameRole,
        ShowSpeakerNameRole,
        IsSecondaryRole,
        IsPlayingRole,
        IsSearchMatchRole,
    };

    explicit TranscriptRowModel(TranscriptEditorViewModel& editor, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Rows are corrected in place; the text goes back through the tab, not setData.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The row that shows the utterance at `utteranceIndex`, -1 when it is hidden.
    int rowOf(int utteranceIndex) const;
    int utteranceIndexAt(int row) const { return shown_.value(row, -1); }

    // "[1:02:05]".
    static QString timeText(double start);

private:
    void reload();
    void compute(QList<int>& shown, QList<int>& rowOfIndex) const;
    void refreshRowsOf(int previous, int current, int role);

    TranscriptEditorViewModel& editor_;
    QList<int> shown_;
    QList<int> rowOfIndex_;
};
