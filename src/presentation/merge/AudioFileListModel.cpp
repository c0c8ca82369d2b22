/*
 * Holds the merge inputs in order and announces each change through Qt's model signals, so
 * attached views stay in step. Changes to the number or order of rows happen between the matching
 * begin and end calls. Position and move buttons are not stored but worked out from the row number
 * on reading, so moves and removals end with refreshAll. The file path is the key by which a
 * measured length later finds its row.
 */
#include "presentation/merge/AudioFileListModel.h"

#include "core/DurationFormatter.h"

#include <QFileInfo>

bool AudioFileListModel::containsUrl(const QString& url) const
{
    return std::any_of(items_.begin(), items_.end(), [&](const AudioFileItem& i) { return i.url == url; });
}

// Does not refuse duplicates; AudioMergeViewModel::appendFile asks containsUrl first.
void AudioFileListModel::append(const AudioFileItem& item)
{
    const int row = int(items_.size());
    beginInsertRows(QModelIndex(), row, row);
    items_.append(item);
    endInsertRows();
    // The row before it gains its down button.
    if (row > 0)
        emit dataChanged(index(row - 1), index(row - 1), { CanMoveDownRole });
}

void AudioFileListModel::move(int from, int to)
{
    const int n = int(items_.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    // Qt counts the destination before the item leaves the list.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    // QList::move takes the final position, unlike the call above: moving row 0 to 2 announces 3
    // but passes 2 here.
    items_.move(from, to);
    endMoveRows();
    refreshAll();
}

void AudioFileListModel::remove(int at)
{
    if (at < 0 || at >= items_.size())
        return;
    beginRemoveRows(QModelIndex(), at, at);
    items_.removeAt(at);
    endRemoveRows();
    refreshAll();
}

bool AudioFileListModel::setDuration(const QString& url, double seconds, const QString& source)
{
    for (int i = 0; i < items_.size(); ++i) {
        if (items_[i].url != url)
            continue;
        items_[i].duration = seconds;
        // A source equal to the file itself is stored as empty, so joined() falls back to url.
        items_[i].source = source == url ? QString() : source;
        // AudioMergeViewModel forwards this signal as its own change, which updates the total
        // above the list.
        emit dataChanged(index(i), index(i), { DurationTextRole });
        return true;
    }
    return false;
}

void AudioFileListModel::removeUrl(const QString& url)
{
    // Runs backwards because a removal shifts the later rows down by one; the rows still to be
    // visited keep their index.
    for (int i = int(items_.size()) - 1; i >= 0; --i) {
        if (items_[i].url == url)
            remove(i);
    }
}

// True for an empty list as well.
bool AudioFileListModel::allMeasured() const
{
    return std::all_of(items_.begin(), items_.end(), [](const AudioFileItem& i) { return i.duration > 0; });
}

double AudioFileListModel::totalDuration() const
{
    // Files not yet measured add 0, so the sum is partial until allMeasured holds.
    double total = 0;
    for (const AudioFileItem& i : items_)
        total += i.duration;
    return total;
}

QString AudioFileListModel::baseName(const QString& url)
{
    // Only the last extension goes: "a.b.mp3" reads "a.b".
    const QString name = QFileInfo(url).fileName();
    const QString suffix = QFileInfo(url).suffix();
    // The extra 1 is the dot: "a.b.mp3" has 7 characters, less 3 and 1 leaves "a.b".
    return suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
}

QString AudioFileListModel::extension(const QString& url) { return QFileInfo(url).suffix().toUpper(); }

QString AudioFileListModel::durationText(double seconds)
{
    return seconds > 0 ? DurationFormatter::hms(seconds) : QStringLiteral("...");
}

int AudioFileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(items_.size()); }

QVariant AudioFileListModel::data(const QModelIndex& index, int role) const
{
    // Turns away an index that is invalid, out of range or from another model, so the access below
    // stays within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AudioFileItem& item = items_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case BaseNameRole: return baseName(item.url);
    case PositionRole: return QString::number(index.row() + 1) + QLatin1Char('.');
    case ExtensionRole: return extension(item.url);
    case DurationTextRole: return durationText(item.duration);
    case CanMoveUpRole: return index.row() > 0;
    case CanMoveDownRole: return index.row() < items_.size() - 1;
    case UrlRole: return item.url;
    }
    return {};
}

QHash<int, QByteArray> AudioFileListModel::roleNames() const
{
    auto names = QAbstractListModel::roleNames();
    names.insert(PositionRole, "position");
    names.insert(BaseNameRole, "baseName");
    names.insert(ExtensionRole, "extension");
    names.insert(DurationTextRole, "durationText");
    names.insert(CanMoveUpRole, "canMoveUp");
    names.insert(CanMoveDownRole, "canMoveDown");
    names.insert(UrlRole, "url");
    return names;
}

void AudioFileListModel::refreshAll()
{
    // An empty list has no first or last index to report. Without a role list the signal covers
    // all roles.
    if (!items_.isEmpty())
        emit dataChanged(index(0), index(int(items_.size()) - 1));
}
