#pragma once

#include "services/audio/OrphanRecording.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

#include <optional>

class RecoveryService;
class RecoverySaveTarget;

// The recordings left behind unsaved, one row each, with the banner's own
// state: the recording waiting for its discard confirmation, the discard-all
// confirmation and whether the group of many is open. Owns no data: the list
// is the recovery service's, and every change goes through it.
class RecoveryBannerModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { DetailRole = Qt::UserRole + 1, IdRole };

    // ---- the rules ------------------------------------------------------------
    // More than this many recordings fold into one group.
    static constexpr int rowsWithoutGroup = 3;
    static bool showsGroup(int count) { return count > rowsWithoutGroup; }
    // "1.5 MB": mebibytes with one decimal and a point in every language.
    static QString sizeText(qint64 bytes);
    // "<duration> · <date and time> · <size>"
    static QString detailLine(const OrphanRecording& orphan);
    static QString groupLabel(int count);
    static QString discardAllTitle(int count);
    static QString discardAllMessage(int count);

    RecoveryBannerModel(RecoveryService& service, RecoverySaveTarget& saveTarget, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const QList<OrphanRecording>& orphans() const { return shown_; }

    const std::optional<OrphanRecording>& pendingDiscardOrphan() const { return pendingDiscardOrphan_; }
    bool pendingMassDiscard() const { return pendingMassDiscard_; }
    bool isExpanded() const { return isExpanded_; }
    void setExpanded(bool value);

    // ---- actions ------------------------------------------------------------------
    // Hands the recording to the save sheet at once; the file stays where it is.
    void recover(int row);
    // Asks first; nothing is deleted yet.
    void requestDiscard(int row);
    void confirmDiscard();
    // "Behalten" and any other way of closing the question.
    void cancelDiscard();
    void requestMassDiscard();
    // Deletes the recordings listed at this moment, one after the other, then
    // closes the group. A file that cannot be deleted stays listed.
    void confirmMassDiscard();
    void cancelMassDiscard();

signals:
    // Any of the banner's own state changed (not the rows).
    void stateChanged();

private:
    void sync();

    RecoveryService& service_;
    RecoverySaveTarget& saveTarget_;
    QList<OrphanRecording> shown_;
    std::optional<OrphanRecording> pendingDiscardOrphan_;
    bool pendingMassDiscard_ = false;
    bool isExpanded_ = false;
};
