/*
 * Presents the transcriptions on offer as list rows, each with a flag for whether it is picked.
 * Rows and selected IDs are handed in from outside: setRows() replaces both with a model reset,
 * while setSelected() changes only the flags. The model never alters the selection itself.
 */
#include "presentation/merge/TranscriptSelectionListModel.h"

#include "core/DurationFormatter.h"
#include "localization/L10n.h"
#include "models/Customer.h"
#include "models/Transcription.h"

#include <QLocale>
#include <QRegularExpression>

void TranscriptSelectionListModel::setRows(std::vector<std::shared_ptr<Transcription>> rows, const QSet<QUuid>& selected)
{
    beginResetModel();
    rows_ = std::move(rows);
    selected_ = selected;
    endResetModel();
}

void TranscriptSelectionListModel::setSelected(const QSet<QUuid>& selected)
{
    // The old set is kept for comparison, so only rows whose flag flipped are announced, and only
    // for that role. Going from {A, B} to {B, C} refreshes the rows of A and C but not B. IDs
    // without a row are kept in the set all the same.
    const QSet<QUuid> before = selected_;
    selected_ = selected;
    for (int i = 0; i < int(rows_.size()); ++i) {
        const QUuid id = rows_[size_t(i)]->id();
        if (before.contains(id) != selected_.contains(id))
            emit dataChanged(index(i), index(i), { IsSelectedRole });
    }
}

QString TranscriptSelectionListModel::dateText(const QDateTime& date)
{
    // Converted to local time before the day is taken, since a meeting near midnight can fall on
    // another day in UTC.
    return L10n::abbreviatedDate(date.toLocalTime().date());
}

int TranscriptSelectionListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant TranscriptSelectionListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Transcription& t = *rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return t.title();
    case DateTextRole: return dateText(t.meetingDate());
    case DurationTextRole: return DurationFormatter::hms(t.duration());
    // A transcription without a company shows an empty text.
    case CompanyRole: return t.customer() ? t.customer()->name() : QString();
    case SpeakerCountRole: return int(t.detectedSpeakers().size());
    case IsSelectedRole: return selected_.contains(t.id());
    case IdRole: return t.id();
    }
    return {};
}

QHash<int, QByteArray> TranscriptSelectionListModel::roleNames() const
{
    auto names = QAbstractListModel::roleNames();
    names.insert(TitleRole, "title");
    names.insert(DateTextRole, "dateText");
    names.insert(DurationTextRole, "durationText");
    names.insert(CompanyRole, "company");
    names.insert(SpeakerCountRole, "speakerCount");
    names.insert(IsSelectedRole, "isSelected");
    names.insert(IdRole, "id");
    return names;
}
