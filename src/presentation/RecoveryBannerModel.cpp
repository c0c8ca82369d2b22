/*
 * Mirrors the recovery service's list of unsaved recordings as rows and holds the banner's open
 * questions. Actions go to the service, and its change signal leads back to sync(), which alone
 * alters the rows after construction. Discarding takes two steps: a request records the question,
 * and the confirmation clears it before the service is called. Row changes are told by the model's
 * own signals, the banner's state by stateChanged().
 */
#include "presentation/RecoveryBannerModel.h"

#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "services/audio/RecoveryService.h"

#include <QLocale>

QString RecoveryBannerModel::sizeText(qint64 bytes)
{
    // 1572864 bytes divided by 1048576 gives "1.5 MB".
    return L10n::decimal(double(bytes) / 1048576.0, 1) + QStringLiteral(" MB");
}

QString RecoveryBannerModel::detailLine(const OrphanRecording& orphan)
{
    const QString date = L10n::abbreviatedDateTime(orphan.modifiedAt);
    return orphan.displayDuration() + QStringLiteral(" · ") + date + QStringLiteral(" · ") + sizeText(orphan.sizeBytes);
}

QString RecoveryBannerModel::groupLabel(int count)
{
    return localized("%d ungespeicherte Aufnahmen gefunden").replace(QStringLiteral("%d"), QString::number(count));
}

QString RecoveryBannerModel::discardAllTitle(int count)
{
    return localized("Alle verwerfen (%d)").replace(QStringLiteral("%d"), QString::number(count));
}

QString RecoveryBannerModel::discardAllMessage(int count)
{
    return localized("Alle %d nicht-gespeicherten Aufnahmen werden gelöscht.").replace(QStringLiteral("%d"), QString::number(count));
}

RecoveryBannerModel::RecoveryBannerModel(RecoveryService& service, RecoverySaveTarget& saveTarget, QObject* parent)
    : QAbstractListModel(parent)
    , service_(service)
    , saveTarget_(saveTarget)
    , shown_(service.recoverableOrphans())
{
    connect(&service_, &RecoveryService::recoverableOrphansChanged, this, &RecoveryBannerModel::sync);
}

int RecoveryBannerModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant RecoveryBannerModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const OrphanRecording& o = shown_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return localized("Nicht gespeicherte Aufnahme gefunden");
    case DetailRole:
        return detailLine(o);
    case IdRole:
        return o.id;
    default:
        return {};
    }
}

void RecoveryBannerModel::sync()
{
    const QList<OrphanRecording> next = service_.recoverableOrphans();
    // Restoring or discarding takes single rows away; anything else (a new
    // scan) replaces the list.
    QList<OrphanRecording> kept = shown_;
    // What is left of the shown rows is compared with the new list, order included. From A, B, C
    // to A, C the rest equals the new list, so only B's row goes; to A, C, D it differs, so the
    // model resets.
    kept.removeIf([&](const OrphanRecording& o) { return !next.contains(o); });
    if (kept != next) {
        beginResetModel();
        shown_ = next;
        endResetModel();
    } else {
        // Going from the last row up, a removal does not shift the rows still to be checked.
        for (int row = int(shown_.size()) - 1; row >= 0; --row) {
            if (next.contains(shown_.at(row)))
                continue;
            beginRemoveRows({}, row, row);
            shown_.removeAt(row);
            endRemoveRows();
        }
    }
    // A recording that has left the list takes its discard question with it.
    if (pendingDiscardOrphan_ && !shown_.contains(*pendingDiscardOrphan_)) {
        pendingDiscardOrphan_.reset();
        emit stateChanged();
    }
}

void RecoveryBannerModel::setExpanded(bool value)
{
    if (isExpanded_ == value)
        return;
    isExpanded_ = value;
    emit stateChanged();
}

void RecoveryBannerModel::recover(int row)
{
    if (row < 0 || row >= shown_.size())
        return;
    service_.recover(shown_.at(row), saveTarget_);
}

void RecoveryBannerModel::requestDiscard(int row)
{
    if (row < 0 || row >= shown_.size())
        return;
    // The recording itself is kept, not its row number, which may shift while the question is
    // open.
    pendingDiscardOrphan_ = shown_.at(row);
    emit stateChanged();
}

void RecoveryBannerModel::confirmDiscard()
{
    if (!pendingDiscardOrphan_)
        return;
    // Copied out because the reset destroys the stored one. The question is closed before the
    // discard, so a sync() set off by it finds none open.
    const OrphanRecording orphan = *pendingDiscardOrphan_;
    pendingDiscardOrphan_.reset();
    emit stateChanged();
    service_.discard(orphan);
}

void RecoveryBannerModel::cancelDiscard()
{
    if (!pendingDiscardOrphan_)
        return;
    pendingDiscardOrphan_.reset();
    emit stateChanged();
}

void RecoveryBannerModel::requestMassDiscard()
{
    pendingMassDiscard_ = true;
    emit stateChanged();
}

void RecoveryBannerModel::confirmMassDiscard()
{
    pendingMassDiscard_ = false;
    emit stateChanged();
    // The list as it stands now: what a scan or another action changes meanwhile stays out.
    const QList<OrphanRecording> copy = service_.recoverableOrphans();
    // Each discard may change the service's list, so the loop walks a copy of it.
    for (const OrphanRecording& orphan : copy)
        service_.discard(orphan);
    // Signals again only if the group was open.
    setExpanded(false);
}

void RecoveryBannerModel::cancelMassDiscard()
{
    if (!pendingMassDiscard_)
        return;
    pendingMassDiscard_ = false;
    emit stateChanged();
}
