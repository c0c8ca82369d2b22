/*
 * Builds the list of rows once, in the constructor, and answers the view from it. A row carries a
 * section, a command or neither, and data(), flags() and the lookups tell the rows apart by their
 * kind and these optionals. After that only the library count changes: a save of the store leads
 * to refresh(), which counts again and signals the one row concerned. The list is never reset, so
 * a row keeps its position for the model's whole life.
 */
#include "presentation/SidebarModel.h"

#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContext.h"

SidebarModel::SidebarModel(ModelContext* context, QObject* parent)
    : QAbstractListModel(parent)
    , context_(context)
{
    for (SidebarGroup group : SidebarGroups::all()) {
        const bool hasHeader = !headerText(group).isEmpty();
        // A group without header text gets no header row; its first section is marked through
        // groupStart instead.
        if (hasHeader)
            rows_.append({RowKind::header, group, std::nullopt, std::nullopt});
        if (group == SidebarGroup::recording) {
            for (Command c : {Command::newRecording, Command::importAudio, Command::importVoiceMemo})
                rows_.append({RowKind::command, group, std::nullopt, c});
            // This group consists of its commands alone, so the sections are not asked for.
            continue;
        }
        // The very first row of the list is not marked, since no group stands above it. In a later
        // group without a header that has two sections, the first gets true and the second false.
        bool first = !hasHeader && !rows_.isEmpty();
        for (SidebarSection s : SidebarGroups::sections(group)) {
            rows_.append({RowKind::section, group, s, std::nullopt, first});
            first = false;
        }
    }
    // Set directly and not through refresh(): no view can be attached yet, so there is nothing to
    // signal.
    count_ = countTranscriptions();
    if (context_)
        connect(context_, &ModelContext::didSave, this, &SidebarModel::refresh);
}

int SidebarModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const
{
    // Only the upper bound needs a check, because isValid() already rules out a negative row.
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row& row = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (row.kind == RowKind::header)
            return localized(headerText(row.group));
        if (row.kind == RowKind::command)
            return localized(commandTitle(*row.command));
        // Only section rows get this far, and the constructor fills the section on each of them. A
        // new kind of row without a section needs its own branch above, or this dereference is
        // undefined.
        return localized(SidebarSections::rawValue(*row.section));
    case KindRole:
        return QVariant::fromValue(row.kind);
    case SectionRole:
        return row.section ? QVariant(SidebarSections::rawValue(*row.section)) : QVariant();
    case CommandRole:
        return row.command ? QVariant::fromValue(*row.command) : QVariant();
    case SymbolRole:
        if (row.section)
            return rowImage(*row.section);
        if (row.command)
            return commandImage(*row.command);
        return {};
    case CountRole:
        // An empty optional equals no section, so header and command rows take the empty answer
        // without a check of their kind.
        return row.section == SidebarSection::library ? QVariant(count_) : QVariant();
    case GroupStartRole:
        return row.groupStart;
    default:
        return {};
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const
{
    // The same bound check as in data(): a stale or foreign row number gets no flags instead of
    // reading past the list.
    if (!index.isValid() || index.row() >= rows_.size())
        return Qt::NoItemFlags;
    switch (rows_.at(index.row()).kind) {
    case RowKind::section:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    case RowKind::command:
        // Clickable, never the selected row.
        return Qt::ItemIsEnabled;
    case RowKind::header:
        break;
    }
    return Qt::NoItemFlags;
}

QHash<int, QByteArray> SidebarModel::roleNames() const
{
    // Starts from the base class's names, so that the standard roles such as display stay
    // reachable by name beside the ones added here.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(KindRole, "kind");
    names.insert(SectionRole, "section");
    names.insert(CommandRole, "command");
    names.insert(SymbolRole, "symbol");
    names.insert(CountRole, "count");
    names.insert(GroupStartRole, "groupStart");
    return names;
}

QModelIndex SidebarModel::indexOf(SidebarSection section) const
{
    // Header and command rows hold no section and so never match. A section that is not in the
    // list gives an invalid index.
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_.at(i).section == section)
            return index(i);
    return {};
}

std::optional<SidebarSection> SidebarModel::sectionAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return std::nullopt;
    // Empty for header and command rows, so a caller can pass on any clicked index and act only
    // when a section comes back.
    return rows_.at(index.row()).section;
}

std::optional<SidebarModel::Command> SidebarModel::commandAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return std::nullopt;
    return rows_.at(index.row()).command;
}

qint64 SidebarModel::countTranscriptions() const
{
    // Only the number: no record of the list is touched.
    return context_ ? qint64(context_->fetchCount<Transcription>()) : 0;
}

void SidebarModel::refresh()
{
    const qint64 now = countTranscriptions();
    // A save that leaves the number as it was, such as an edit of a stored record, causes no
    // repaint.
    if (now == count_)
        return;
    // Stored before the signal, because a view may read CountRole from within dataChanged.
    count_ = now;
    const QModelIndex library = indexOf(SidebarSection::library);
    emit dataChanged(library, library, {CountRole});
}

QString SidebarModel::rowImage(SidebarSection section)
{
    // The switch has no default, so a compiler that checks enum switches can point out a section
    // without a symbol. The return below it covers a value outside the enum.
    switch (section) {
    case SidebarSection::welcome: return QStringLiteral("hand.wave");
    case SidebarSection::library: return QStringLiteral("waveform");
    case SidebarSection::prompts: return QStringLiteral("text.quote");
    case SidebarSection::participants: return QStringLiteral("person.2");
    case SidebarSection::customers: return QStringLiteral("building.2");
    case SidebarSection::audioMerge: return QStringLiteral("rectangle.stack.badge.plus");
    case SidebarSection::transcriptMerge: return QStringLiteral("text.append");
    case SidebarSection::settings: return QStringLiteral("gear");
    case SidebarSection::workshop: return QStringLiteral("person.wave.2");
    }
    return {};
}

QString SidebarModel::headerText(SidebarGroup group)
{
    // The text is also the key that data() passes to localized(), so a change here must be
    // followed in the translations. The constructor reads an empty result as a group without a
    // header.
    switch (group) {
    case SidebarGroup::library: return QStringLiteral("Bibliothek");
    case SidebarGroup::recording: return QStringLiteral("Aufnahme");
    case SidebarGroup::tools: return QStringLiteral("Werkzeuge");
    case SidebarGroup::welcome:
    case SidebarGroup::settings:
        break;
    }
    return {};
}

QString SidebarModel::commandTitle(Command command)
{
    // These titles are localization keys too; they are translated only when data() is asked for
    // the display text.
    switch (command) {
    case Command::newRecording: return QStringLiteral("Neue Aufnahme");
    case Command::importAudio: return QStringLiteral("Audio importieren");
    case Command::importVoiceMemo: return QStringLiteral("Sprachmemo importieren");
    }
    return {};
}

QString SidebarModel::commandImage(Command command)
{
    switch (command) {
    case Command::newRecording: return QStringLiteral("mic.fill");
    case Command::importAudio: return QStringLiteral("doc.badge.plus");
    case Command::importVoiceMemo: return QStringLiteral("mic.badge.plus");
    }
    return {};
}
