/*
 * Lists the profile lines suggested from one meeting, grouped under a header row for each person,
 * and takes a decision on each line. The sections are nested but the rows are flat; rowRef and
 * headerRow translate between the two. load comes first and leaves out what was rejected before.
 * accept and reject save to the store and pass on to decided, which removes the line, counts it
 * and closes the sheet once no line is left. close reports the counts and hands undecided lines
 * back to the application state.
 */
#include "presentation/profilereview/ReviewSheetModel.h"

#include "app/AppState.h"
#include "core/TextRules.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/RejectedSuggestion.h"
#include "models/StoredParticipant.h"
#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/PersonNames.h"
#include "services/analysis/ProfileMarkdownMerger.h"
#include "services/analysis/ReviewHashService.h"

#include <QHash>
#include <QLocale>
#include <QSet>

namespace {
constexpr auto kLogSource = "Halvora/ReviewSheetView";
const QString kInitKind = QStringLiteral("init");

bool sameLine(const ProfileDiffLine& a, const ProfileDiffLine& b) { return a.kind == b.kind && a.content == b.content; }
}

ReviewSheetModel::ReviewSheetModel(std::shared_ptr<const ReviewSheetContext> context, ModelContext& store, AppState& state,
    QObject* parent)
    : QAbstractListModel(parent)
    , context_(std::move(context))
    , store_(store)
    , state_(state)
{
}

int ReviewSheetModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // Each section takes one row for its header and one per line: sections of 2 and 3 lines make 3
    // + 4 = 7 rows. A section whose lines are all decided still counts its header.
    int rows = 0;
    for (const auto& s : sections_)
        rows += 1 + int(s.diffs.size());
    return rows;
}

ReviewSheetModel::RowRef ReviewSheetModel::rowRef(int row) const
{
    if (row < 0)
        return {};
    for (int s = 0; s < int(sections_.size()); ++s) {
        const int size = 1 + int(sections_[size_t(s)].diffs.size());
        if (row < size)
            return {s, row - 1};
        row -= size;
    }
    return {};
}

int ReviewSheetModel::headerRow(int section) const
{
    int row = 0;
    for (int s = 0; s < section; ++s)
        row += 1 + int(sections_[size_t(s)].diffs.size());
    return row;
}

QVariant ReviewSheetModel::data(const QModelIndex& index, int role) const
{
    // Keeps the row within rowCount, which counts exactly as rowRef does, so the section index
    // used below is valid.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RowRef ref = rowRef(index.row());
    const ParticipantSection& section = sections_[size_t(ref.section)];
    if (ref.line < 0) {
        switch (role) {
        case IsHeaderRole: return true;
        case Qt::DisplayRole:
        case TextRole: return PersonNames::withMark(section.participant->name(), marks_.value(section.id));
        case LastUpdatedRole: return lastUpdatedLabel(section.participant->profileLastUpdated());
        case IsInitRole: return false;
        default: return {};
        }
    }
    const ProfileDiffLine& line = section.diffs.at(ref.line);
    switch (role) {
    case IsHeaderRole: return false;
    case Qt::DisplayRole:
    case TextRole: return line.content;
    case IsInitRole: return line.kind == kInitKind;
    default: return {};
    }
}

Qt::ItemFlags ReviewSheetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    // Headers are neither enabled nor selectable, so a selection can rest only on a suggestion.
    return rowRef(index.row()).line < 0 ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QHash<int, QByteArray> ReviewSheetModel::roleNames() const
{
    auto names = QAbstractListModel::roleNames();
    names.insert(IsHeaderRole, "isHeader");
    names.insert(TextRole, "text");
    names.insert(LastUpdatedRole, "lastUpdated");
    names.insert(IsInitRole, "isInit");
    return names;
}

void ReviewSheetModel::load()
{
    if (loaded_)
        return;
    // Set before the filtering because close, called at the end when nothing is left, looks at it:
    // loaded with no sections means the stored review is cleared, not kept whole.
    loaded_ = true;
    QSet<QUuid> ids;
    for (const auto& entry : context_->diffsByParticipant)
        if (entry.participant)
            ids.insert(entry.participant->id());
    // Only the hash counts: a text once rejected for a person stays hidden for
    // that person in every later meeting, and is still offered to others.
    QHash<QUuid, QSet<QString>> rejected;
    for (const auto& r : store_.fetch<RejectedSuggestion>()) {
        // A rejection may have no person attached, and those of people outside this review are not
        // needed.
        StoredParticipant* p = r->participant();
        if (p && ids.contains(p->id()))
            rejected[p->id()].insert(r->contentHash());
    }
    std::vector<ParticipantSection> sections;
    for (const auto& entry : context_->diffsByParticipant) {
        if (!entry.participant)
            continue;
        const QSet<QString> hashes = rejected.value(entry.participant->id());
        QList<ProfileDiffLine> kept;
        // Must hash as reject does, over the content alone, or earlier rejections would not be
        // recognised.
        for (const ProfileDiffLine& line : entry.diffs)
            if (!hashes.contains(ReviewHashService::hash(line.content)))
                kept << line;
        // A person with no line left gets no section, hence no lone header at the start.
        if (!kept.isEmpty())
            sections.push_back({entry.participant->id(), entry.participant, kept});
    }
    if (!sections.empty()) {
        // Counted from the local list, since sections_ may change only after the insertion is
        // announced. The last row is inclusive, hence the minus one.
        beginInsertRows({}, 0, [&] {
            int rows = 0;
            for (const auto& s : sections)
                rows += 1 + int(s.diffs.size());
            return rows - 1;
        }());
        sections_ = std::move(sections);
        QList<StoredParticipant*> listed;
        for (const auto& section : sections_)
            listed.append(section.participant.get());
        // Filled before endInsertRows, so a view that reads the new headers right away gets the
        // names with their marks.
        marks_ = PersonNames::marks(listed);
        endInsertRows();
        return;
    }
    AppLogger::shared().info(QStringLiteral("Review-Sheet übersprungen: alle Vorschläge bereits verworfen"), kLogSource);
    close();
}

void ReviewSheetModel::accept(int row)
{
    const RowRef ref = rowRef(row);
    // A header carries no suggestion, and once the sheet is closed a late click must not touch the
    // profile any more.
    if (ref.line < 0 || closed_)
        return;
    const ProfileDiffLine line = sections_[size_t(ref.section)].diffs.at(ref.line);
    StoredParticipant& person = *sections_[size_t(ref.section)].participant;
    if (line.kind == kInitKind) {
        // A first profile replaces the text only where there is none; a profile of blanks and line
        // breaks counts as empty. Otherwise the existing text is merged with it.
        if (TextRules::trimWhitespaceAndNewlines(person.profileMarkdown()).isEmpty()) {
            person.setProfileMarkdown(line.content);
        } else {
            AppLogger::shared().warning(
                QString::fromUtf8("Init-Accept auf nicht-leeres Profil — Merge statt Überschreiben"), kLogSource);
            person.setProfileMarkdown(ProfileMarkdownMerger::merge(person.profileMarkdown(), line.content, std::nullopt));
        }
    } else {
        person.setProfileMarkdown(ProfileMarkdownMerger::merge(person.profileMarkdown(), line.content, line.sectionHint));
    }
    person.setProfileLastUpdated(Clock::shared().now());
    // A failed save keeps the change in the context for the next save.
    store_.save();
    // The header sits above the decided line, so its row is unaffected by the removal. It is
    // announced first because decided may close the sheet.
    const QModelIndex header = index(headerRow(ref.section));
    emit dataChanged(header, header, {LastUpdatedRole});
    decided(row, true);
}

void ReviewSheetModel::reject(int row)
{
    const RowRef ref = rowRef(row);
    if (ref.line < 0 || closed_)
        return;
    const ProfileDiffLine& line = sections_[size_t(ref.section)].diffs.at(ref.line);
    store_.insert(RejectedSuggestion::create(ReviewHashService::hash(line.content), context_->transcriptionID,
        sections_[size_t(ref.section)].participant.get()));
    store_.save();
    decided(row, false);
}

void ReviewSheetModel::decided(int row, bool accepted)
{
    // Resolved while the line is still in place; after removeDiff the same row number means
    // another row.
    const RowRef ref = rowRef(row);
    removeDiff(sections_[size_t(ref.section)].diffs.at(ref.line), ref.section);
    // One decision counts once, even when removeDiff takes out several equal lines.
    if (accepted)
        ++acceptedCount_;
    else
        ++rejectedCount_;
    emit countsChanged();
    autoDismissIfDone();
}

void ReviewSheetModel::removeDiff(const ProfileDiffLine& decidedLine, int section)
{
    // Copied: the reference points into the list this shrinks.
    const ProfileDiffLine line = decidedLine;
    QList<ProfileDiffLine>& diffs = sections_[size_t(section)].diffs;
    const int first = headerRow(section) + 1;
    // Runs backwards so that a removal does not shift the lines still to be compared. Lines equal
    // in kind and content all go, whatever their section hint. With the header at row 3, first is
    // 4 and index 2 is row 6.
    for (int i = int(diffs.size()) - 1; i >= 0; --i) {
        if (!sameLine(diffs.at(i), line))
            continue;
        beginRemoveRows({}, first + i, first + i);
        diffs.removeAt(i);
        endRemoveRows();
    }
}

void ReviewSheetModel::autoDismissIfDone()
{
    // Looks at the lines, not the number of sections, as decided sections stay in the list with
    // their header.
    for (const auto& s : sections_)
        if (!s.diffs.isEmpty())
            return;
    close();
}

void ReviewSheetModel::close()
{
    if (closed_)
        return;
    // Set before the state is touched, so a close called again from there returns at once and the
    // toast appears only once.
    closed_ = true;
    if (acceptedCount_ > 0 || rejectedCount_ > 0) {
        const QString message = counterText(acceptedCount_, rejectedCount_);
        state_.setFlashToastMessage(message);
        AppLogger::shared().info(QStringLiteral("Review-Toast emittiert: ") + message, kLogSource);
    }
    const auto current = state_.reviewSheetContext();
    // Another review may have taken this one's place in the meantime; it is then left alone.
    if (current && current->id == context_->id) {
        // Lines left undecided were paid for, and closing the sheet answers
        // none of them: they stay, under the same review, for the user to
        // come back to.
        auto rest = std::make_shared<ReviewSheetContext>(*context_);
        // Closed before load ran, the sections are empty but nothing was decided, so the context
        // is kept with all its lines.
        if (loaded_) {
            rest->diffsByParticipant.clear();
            for (const ParticipantSection& section : sections_)
                if (!section.diffs.isEmpty())
                    rest->diffsByParticipant.append({section.participant, section.diffs});
        }
        state_.setReviewSheetContext(rest->diffsByParticipant.isEmpty() ? nullptr : std::shared_ptr<const ReviewSheetContext>(rest));
    }
    emit closed();
}

QString ReviewSheetModel::title(const QString& meetingTitle)
{
    return localized("Vorschläge aus \"%@\"").replace(QStringLiteral("%@"), meetingTitle);
}

QString ReviewSheetModel::counterText(int accepted, int rejected)
{
    QString text = localized("%d akzeptiert, %d verworfen");
    const qsizetype first = text.indexOf(QStringLiteral("%d"));
    if (first >= 0)
        text.replace(first, 2, QString::number(accepted));
    // Continues behind the number just written: with 12 accepted, the search resumes at 2 if the
    // text begins with the placeholder. Numbers go in by position, so a translation has to name
    // the accepted ones first.
    const qsizetype second = text.indexOf(QStringLiteral("%d"), first < 0 ? 0 : first + QString::number(accepted).size());
    if (second >= 0)
        text.replace(second, 2, QString::number(rejected));
    return text;
}

QString ReviewSheetModel::lastUpdatedLabel(const std::optional<QDateTime>& lastUpdated)
{
    if (!lastUpdated)
        return localized("Noch nie aktualisiert");
    // Converted to local time before the date is taken, as the day can differ: 23:30 UTC is
    // already the next day at UTC+2.
    return localized("Zuletzt aktualisiert: %@")
        .replace(QStringLiteral("%@"), L10n::abbreviatedDate(lastUpdated->toLocalTime().date()));
}
