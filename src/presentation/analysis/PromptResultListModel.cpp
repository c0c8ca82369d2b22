/*
 * Serves the stored prompt results of one meeting to a list view and lets them be copied or
 * deleted by id. The list stays empty until the first reload(), which swaps in a fresh fetch;
 * remove() ends in the same call. The copied mark is kept beside the rows as an id, not a row
 * number, so it still fits after a reload. copy() sets it and a timer takes it away, both through
 * setCopied(), which tells the view which rows to redraw.
 */
#include "presentation/analysis/PromptResultListModel.h"

#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/CustomPrompt.h"
#include "models/PromptResult.h"
#include "models/Transcription.h"
#include "platform/Clock.h"
#include "platform/persistence/ModelContext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>

PromptResultListModel::PromptResultListModel(ModelContext& context, const QUuid& transcriptionID, QObject* parent)
    : QAbstractListModel(parent)
    , context_(context)
    , transcriptionID_(transcriptionID)
{
}

void PromptResultListModel::reload()
{
    const QUuid id = transcriptionID_;
    // A result without a transcription is passed over; testing the pointer first keeps the id
    // comparison from following a null.
    const auto found = context_.fetch<PromptResult>(
        [id](const PromptResult& r) { return r.transcription() && r.transcription()->id() == id; },
        [](const PromptResult& a, const PromptResult& b) { return a.createdAt() > b.createdAt(); });
    // The fetch is complete by now, so the rows change only between the two reset calls, as Qt
    // requires of a model reset.
    beginResetModel();
    rows_ = QList<std::shared_ptr<PromptResult>>(found.begin(), found.end());
    endResetModel();
}

QString PromptResultListModel::dateText(const QDateTime& date)
{
    return L10n::abbreviatedDateTime(date);
}

// Any row outside the list gives null, including the -1 that rowOf() returns for an unknown id;
// copy() relies on this. The pointer is borrowed from rows_, so do not hold it across a reload().
PromptResult* PromptResultListModel::resultAt(int row) const
{
    return row >= 0 && row < rows_.size() ? rows_[row].get() : nullptr;
}

int PromptResultListModel::rowOf(const QUuid& id) const
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i]->id() == id)
            return i;
    return -1;
}

void PromptResultListModel::copy(const QUuid& id, bool mark)
{
    const PromptResult* result = resultAt(rowOf(id));
    if (!result)
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(result->resultText());
    }
    if (!mark)
        return;
    setCopied(id);
    // Each copy schedules its own clearing; an older one finds another id
    // and leaves that mark alone.
    Clock::shared().singleShot(copiedMarkMs, this, [this, id] {
        if (copiedResultID_ == id)
            setCopied(std::nullopt);
    });
}

void PromptResultListModel::remove(const QUuid& id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    // This extra reference keeps the result alive while reload() replaces the list that also holds
    // it.
    std::shared_ptr<PromptResult> result = rows_[row];
    context_.remove(result.get());
    // A failed save keeps the deletion pending for the next one.
    context_.save();
    reload();
}

void PromptResultListModel::setCopied(std::optional<QUuid> id)
{
    const std::optional<QUuid> before = copiedResultID_;
    copiedResultID_ = id;
    // The row losing the mark and the row gaining it both need a signal. An id whose row has been
    // deleted meanwhile gets none.
    for (const auto& changed : {before, id}) {
        if (!changed)
            continue;
        const int row = rowOf(*changed);
        if (row >= 0)
            emit dataChanged(index(row), index(row), {CopiedRole});
    }
}

int PromptResultListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant PromptResultListModel::data(const QModelIndex& index, int role) const
{
    // This check also keeps the row within rows_ for the access below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PromptResult& r = *rows_[index.row()];
    switch (role) {
    case IdRole:
        return r.id();
    case Qt::DisplayRole:
    case TitleRole:
        // "Prompt" reads the same in both interface languages.
        return r.prompt() ? r.prompt()->title() : QStringLiteral("Prompt");
    case CreatedAtRole:
        return r.createdAt();
    case DateTextRole:
        return dateText(r.createdAt());
    case ResultTextRole:
        return r.resultText();
    case CopiedRole:
        return copiedResultID_ == r.id();
    default:
        return {};
    }
}

QHash<int, QByteArray> PromptResultListModel::roleNames() const
{
    auto names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(TitleRole, "title");
    names.insert(CreatedAtRole, "createdAt");
    names.insert(DateTextRole, "dateText");
    names.insert(ResultTextRole, "resultText");
    names.insert(CopiedRole, "copied");
    return names;
}
