#pragma once

#include "presentation/ParticipantDirectoryRules.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class ModelContext;
class StoredParticipant;

// The state of the participants directory: the search, the grouping, the
// detail column, the selection and the rows the list shows. Rows are people
// or, while grouped, a header before each group. Rebuilt from the store on
// every change of people or companies and on every search key.
class ParticipantDirectoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IsHeaderRole = Qt::UserRole + 1,
        TitleRole, // the header's title
        IdRole,
        // What the row shows; pseudonyms while demo mode is on.
        InitialsRole,
        CompanyRole, // "" without a main company
        AdditionalCountRole,
        UsageCountRole,
    };

    explicit ParticipantDirectoryModel(ModelContext& context, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Every stored person in list order.
    const QList<StoredParticipant*>& participants() const { return all_; }
    QList<StoredParticipant*> filteredParticipants() const;
    StoredParticipant* participantAt(int row) const;
    int rowOf(const QUuid& id) const;

    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    bool groupByCustomer() const { return groupByCustomer_; }
    void setGroupByCustomer(bool grouped);
    bool isDemoMode() const { return isDemoMode_; }
    void setDemoMode(bool on);
    bool showDetail() const { return showDetail_; }
    void setShowDetail(bool shown);
    StoredParticipant* selectedParticipant() const;
    void setSelectedParticipant(const QUuid& id);

    // What the confirmation asks and what it runs once confirmed.
    struct PendingDelete {
        QString title;
        // What the deletion changes beyond the people ("" when nothing).
        QString message;
        std::function<void()> perform;
    };
    // Positions in filteredParticipants(), taken now; nothing for no person.
    std::optional<PendingDelete> deleteRequest(const QList<int>& positions);
    // The detail panel's delete of one person.
    PendingDelete deleteRequest(StoredParticipant* participant);
    // Hands make's request to ask once every meeting is in memory, so that
    // the question names each meeting where the people speak and the delete
    // reaches them all: at once, or when the read beside the window has
    // ended (meetingsReading() meanwhile). Nothing is asked when make gives
    // nothing then. True when it asked at once.
    bool whenMeetingsRead(QObject* receiver, std::function<std::optional<PendingDelete>()> make,
        std::function<void(const PendingDelete&)> ask);
    bool meetingsReading() const { return waitingAsks_ > 0; }

signals:
    void stateChanged();
    void selectionChanged();

private:
    struct Row {
        QString header;
        StoredParticipant* participant = nullptr;
    };
    void reload();
    void rebuildRows();
    void deletePerson(const QUuid& id);

    ModelContext& context_;
    int waitingAsks_ = 0;
    QList<StoredParticipant*> all_;
    // What tells two people of one name apart, by person.
    QHash<QUuid, QString> marks_;
    QList<Row> rows_;
    QString searchText_;
    bool groupByCustomer_ = false;
    bool showDetail_ = true;
    bool isDemoMode_ = false;
    QUuid selectedId_;
};
