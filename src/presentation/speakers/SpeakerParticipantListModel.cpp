/*
 * Presents the view model's filtered participant list to Qt views and supplies the drag data for a
 * row. It keeps no copy of the people: row count, roles and drag data read the view model's cached
 * list afresh through participantAt() or directly. A participantsChanged signal resets the whole
 * model, while stateChanged refreshes only the marks. Context mode turns off both dragging and
 * shortcut digits.
 */
#include "presentation/speakers/SpeakerParticipantListModel.h"

#include "core/TextRules.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "presentation/PersonNames.h"
#include "presentation/speakers/SpeakerAssignmentViewModel.h"

#include <QMimeData>

SpeakerParticipantListModel::SpeakerParticipantListModel(SpeakerAssignmentViewModel& model, QObject* parent)
    : QAbstractListModel(parent)
    , model_(model)
{
    connect(&model_, &SpeakerAssignmentViewModel::participantsChanged, this, [this] {
        // Nothing is replaced between the two calls because the rows live in the view model; the
        // pair makes views drop their indexes and read everything again.
        beginResetModel();
        endResetModel();
    });
    // Marks follow the assignment and the presence; the rows stay.
    connect(&model_, &SpeakerAssignmentViewModel::stateChanged, this, [this] {
        // With no rows the last index would be row -1, so an empty list sends nothing.
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1), {MarkedRole});
    });
}

int SpeakerParticipantListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(model_.cachedSearchFilteredParticipants().size());
}

StoredParticipant* SpeakerParticipantListModel::participantAt(int row) const
{
    const auto& list = model_.cachedSearchFilteredParticipants();
    return row >= 0 && row < list.size() ? list[row] : nullptr;
}

QVariant SpeakerParticipantListModel::data(const QModelIndex& index, int role) const
{
    StoredParticipant* p = index.isValid() ? participantAt(index.row()) : nullptr;
    if (!p)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return p->name();
    case IdRole:
        return p->id();
    case InitialsRole:
        return p->initials();
    case CompanyRole: {
        // Two people of one name in the list tell themselves apart here: by
        // the company, and where that is the same, by the e-mail.
        QString company = p->customer() ? p->customer()->name() : QString();
        // With company A and mark B the chip reads "A · B"; with no company it reads B alone; a
        // mark equal to the company adds nothing.
        const QString mark = PersonNames::mark(*p, model_.cachedSearchFilteredParticipants());
        if (!mark.isEmpty() && mark != company)
            company = company.isEmpty() ? mark : company + QStringLiteral(" · ") + mark;
        return company.isEmpty() ? QVariant() : QVariant(company);
    }
    case MarkedRole:
        return model_.isChipMarked(*p);
    case ShortcutRole: {
        if (model_.contextMode())
            return {};
        // The list is the one the digits count in, so the row is the position.
        const int row = index.row();
        // The digit equals the zero-based row, so the row numbered shortcutCount is the first
        // without one.
        return row < SpeakerAssignmentViewModel::shortcutCount ? QVariant(row) : QVariant();
    }
    case MeetingRole:
        return model_.isMeetingParticipant(*p);
    default:
        return {};
    }
}

Qt::ItemFlags SpeakerParticipantListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!model_.contextMode())
        f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList SpeakerParticipantListModel::mimeTypes() const { return {QStringLiteral("text/plain")}; }

QMimeData* SpeakerParticipantListModel::mimeData(const QModelIndexList& indexes) const
{
    // Context mode is checked here as well as in flags(), so a direct call cannot produce drag
    // data either.
    if (indexes.isEmpty() || model_.contextMode())
        return nullptr;
    // Only the first index counts: a drag carries one person even when several rows are selected.
    StoredParticipant* p = participantAt(indexes.first().row());
    if (!p)
        return nullptr;
    // Created without a parent, since Qt's drag code takes ownership of the returned object.
    auto* data = new QMimeData();
    data->setText(TextRules::uuidString(p->id()));
    return data;
}

QHash<int, QByteArray> SpeakerParticipantListModel::roleNames() const
{
    // The base names are kept, so "display" still delivers the person's name.
    auto names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(InitialsRole, "initials");
    names.insert(CompanyRole, "company");
    names.insert(MarkedRole, "marked");
    names.insert(ShortcutRole, "shortcut");
    names.insert(MeetingRole, "meeting");
    return names;
}
