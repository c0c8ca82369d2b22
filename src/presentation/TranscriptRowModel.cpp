/*
 * Maps the editor's utterance list to list rows and back, leaving out hidden utterances. Two
 * tables hold the mapping: shown_ leads from row to utterance index, rowOfIndex_ from utterance
 * index to row. The rows store no text or names; data() reads them from the editor on each call.
 * Editor signals either rebuild the tables or announce changed rows, while the player and search
 * signals touch just the old and the new row.
 */
#include "presentation/TranscriptRowModel.h"

#include "core/DurationFormatter.h"
#include "presentation/TranscriptEditorViewModel.h"

TranscriptRowModel::TranscriptRowModel(TranscriptEditorViewModel& editor, QObject* parent)
    : QAbstractListModel(parent)
    , editor_(editor)
{
    // Fills the members directly, without a model reset, because no view can be attached during
    // construction.
    compute(shown_, rowOfIndex_);
    connect(&editor_, &TranscriptEditorViewModel::utterancesReloaded, this, &TranscriptRowModel::reload);
    connect(&editor_, &TranscriptEditorViewModel::hidePublikumChanged, this, &TranscriptRowModel::reload);
    connect(&editor_, &TranscriptEditorViewModel::speakerNamesChanged, this, [this] {
        // Names do not decide which rows exist, so the mapping stays. The guard is needed because
        // an empty list has no first or last row to name.
        if (!shown_.isEmpty())
            emit dataChanged(index(0), index(int(shown_.size()) - 1), {SpeakerNameRole, IsSecondaryRole});
    });
    connect(&editor_.audioPlayer().highlightState(), &PlaybackHighlightState::highlightedUtteranceIndexChanged, this,
        [this](int previous, int current) { refreshRowsOf(previous, current, IsPlayingRole); });
    connect(&editor_.searchState(), &TranscriptSearchState::currentMatchIndexChanged, this,
        [this](int previous, int current) { refreshRowsOf(previous, current, IsSearchMatchRole); });
}

void TranscriptRowModel::reload()
{
    // Built in locals first, so that the old mapping is still there to compare with and the
    // members change only inside the reset.
    QList<int> shown;
    QList<int> rowOfIndex;
    compute(shown, rowOfIndex);
    // A corrected text leaves the rows where they are: the list keeps its
    // place and an open edit field elsewhere stays open.
    if (shown == shown_ && rowOfIndex.size() == rowOfIndex_.size()) {
        // Without a role list, dataChanged covers all roles, as text, times and labels may all be
        // new.
        if (!shown_.isEmpty())
            emit dataChanged(index(0), index(int(shown_.size()) - 1));
        return;
    }
    beginResetModel();
    shown_ = std::move(shown);
    rowOfIndex_ = std::move(rowOfIndex);
    endResetModel();
}

void TranscriptRowModel::compute(QList<int>& shown, QList<int>& rowOfIndex) const
{
    const int n = int(editor_.cachedUtterances().size());
    shown.reserve(n);
    // Every index starts as hidden and gets a row only when shown. With five utterances of which 1
    // and 3 are hidden, shown becomes 0, 2, 4 and rowOfIndex becomes 0, -1, 1, -1, 2.
    rowOfIndex.fill(-1, n);
    for (int i = 0; i < n; ++i) {
        if (editor_.isHidden(i))
            continue;
        rowOfIndex[i] = int(shown.size());
        shown.append(i);
    }
}

void TranscriptRowModel::refreshRowsOf(int previous, int current, int role)
{
    for (int i : {previous, current}) {
        // -1 for "none" and a hidden utterance both give row -1 here and are skipped.
        const int row = rowOf(i);
        if (row >= 0)
            emit dataChanged(index(row), index(row), {role});
    }
}

// value() returns the default for an index outside the list, so callers may pass -1.
int TranscriptRowModel::rowOf(int utteranceIndex) const { return rowOfIndex_.value(utteranceIndex, -1); }

// A flat list: a valid parent is a row, and rows have no children.
int TranscriptRowModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(shown_.size()); }

QVariant TranscriptRowModel::data(const QModelIndex& idx, int role) const
{
    if (!checkIndex(idx, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // From here on `i` is the position in the whole list, not the row; the editor, player and
    // search all expect that one.
    const int i = shown_[idx.row()];
    const auto& u = editor_.cachedUtterances()[i];
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return u.text;
    case IndexRole:
        return i;
    case StartRole:
        return u.start;
    case TimeTextRole:
        return timeText(u.start);
    case SpeakerNameRole:
        return editor_.speakerName(i);
    case ShowSpeakerNameRole:
        return editor_.showSpeakerName(i);
    case IsSecondaryRole:
        return editor_.isAudienceUtterance(u);
    case IsPlayingRole:
        return editor_.audioPlayer().highlightState().highlightedUtteranceIndex() == i;
    case IsSearchMatchRole:
        // Without a current match the optional is empty and equals no index, so no row is marked.
        return editor_.searchState().currentMatchIndex() == i;
    default:
        return {};
    }
}

Qt::ItemFlags TranscriptRowModel::flags(const QModelIndex& index) const
{
    return QAbstractListModel::flags(index) | (index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags);
}

QHash<int, QByteArray> TranscriptRowModel::roleNames() const
{
    auto names = QAbstractListModel::roleNames();
    names.insert(IndexRole, "utteranceIndex");
    names.insert(TextRole, "text");
    names.insert(StartRole, "start");
    names.insert(TimeTextRole, "timeText");
    names.insert(SpeakerNameRole, "speakerName");
    names.insert(ShowSpeakerNameRole, "showSpeakerName");
    names.insert(IsSecondaryRole, "isSecondary");
    names.insert(IsPlayingRole, "isPlaying");
    names.insert(IsSearchMatchRole, "isSearchMatch");
    return names;
}

QString TranscriptRowModel::timeText(double start) { return QLatin1Char('[') + DurationFormatter::hms(start) + QLatin1Char(']'); }
