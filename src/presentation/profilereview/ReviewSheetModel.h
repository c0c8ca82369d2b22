#pragma once

#include "app/ReviewSheetContext.h"

#include <QAbstractListModel>
#include <QHash>
#include <QDateTime>

#include <memory>
#include <optional>
#include <vector>

class AppState;
class ModelContext;
class StoredParticipant;

// The profile review after a meeting: the suggested profile lines person by
// person, minus those the person rejected before. Accepting a line merges it
// into the profile at once; rejecting stores only a hash of its text. The
// rows are a header per person followed by that person's open lines; a
// person whose lines are all decided keeps the header until the review ends.
class ReviewSheetModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IsHeaderRole = Qt::UserRole + 1,
        // Header: the stored name; line: the suggested text.
        TextRole,
        // Header only.
        LastUpdatedRole,
        // Line only.
        IsInitRole,
    };
    Q_ENUM(Role)

    struct ParticipantSection {
        QUuid id;
        std::shared_ptr<StoredParticipant> participant;
        QList<ProfileDiffLine> diffs;
    };

    ReviewSheetModel(std::shared_ptr<const ReviewSheetContext> context, ModelContext& store, AppState& state,
        QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    // A person's header is no row to decide on: the keyboard passes it by.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const ReviewSheetContext& context() const { return *context_; }
    const std::vector<ParticipantSection>& sections() const { return sections_; }
    int acceptedCount() const { return acceptedCount_; }
    int rejectedCount() const { return rejectedCount_; }
    bool isClosed() const { return closed_; }

    // Once per presentation: filters out what each person rejected before;
    // with nothing left the review closes at once.
    void load();
    void accept(int row);
    void reject(int row);
    // Leaves the toast when anything was decided; the context keeps only the
    // lines left undecided, under the same review, and is withdrawn once none
    // are left.
    void close();

    static QString title(const QString& meetingTitle);
    static QString counterText(int accepted, int rejected);
    static QString lastUpdatedLabel(const std::optional<QDateTime>& lastUpdated);

signals:
    void countsChanged();
    // The sheet should go; the context already holds only what is left.
    void closed();

private:
    struct RowRef {
        int section = -1;
        int line = -1; // -1 for the header
    };
    RowRef rowRef(int row) const;
    int headerRow(int section) const;
    void decided(int row, bool accepted);
    void removeDiff(const ProfileDiffLine& line, int section);
    void autoDismissIfDone();

    std::shared_ptr<const ReviewSheetContext> context_;
    ModelContext& store_;
    AppState& state_;
    std::vector<ParticipantSection> sections_;
    // What tells two people of one name apart, by person.
    QHash<QUuid, QString> marks_;
    int acceptedCount_ = 0;
    int rejectedCount_ = 0;
    bool loaded_ = false;
    bool closed_ = false;
};
