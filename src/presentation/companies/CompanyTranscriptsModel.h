#pragma once

#include <QAbstractListModel>
#include <QPointer>

class Customer;
class ModelContext;
class Transcription;

// The company's meetings, newest first, for the company detail panel.
class CompanyTranscriptsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        DateRole = Qt::UserRole + 1, // short date, no time
        DurationRole,                // seconds
        CompleteRole,                // status "complete"
    };

    CompanyTranscriptsModel(Customer* customer, ModelContext& context, bool isDemoMode, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Transcription* transcriptionAt(int row) const;
    // Whether the company's meetings are still being read beside the window:
    // the rows are those in memory, and fill in once they are read.
    bool isReading() const;

private:
    void reload();

    QPointer<Customer> customer_;
    bool demo_;
    QList<QPointer<Transcription>> rows_;
};
