/*
 * Runs the people search and decides what a click or Return does with the result. The inputs and
 * the search text flow through refresh(), which first renews filtered_ and then lets the base
 * rebuild the rows from computeRows(), where chosen people drop out. The static functions hold the
 * decisions and depend only on their arguments; the members feed them the current state. Actions
 * that empty the search text call refresh() afterwards, since filtered_ would otherwise still
 * belong to the old text.
 */
#include "presentation/ParticipantSearchPickerModel.h"

#include "core/TextRules.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/StoredParticipant.h"
#include "presentation/PersonNames.h"

ParticipantSearchPickerModel::ParticipantSearchPickerModel(QObject* parent)
    : SearchPickerListModel(parent)
{
}

QList<StoredParticipant*> ParticipantSearchPickerModel::filtered(const QList<StoredParticipant*>& all,
    const QList<StoredParticipant*>& candidates, const QString& searchText)
{
    // Candidates count only while nothing is typed; a search goes over all people and ignores
    // them.
    if (searchText.isEmpty())
        return candidates;
    // A name typed with other spaces, case or umlaut spelling, or as "Last,
    // First", is the person already stored: offered first, before a new one.
    const QString key = TextRules::personNameKey(searchText);
    QList<StoredParticipant*> out;
    for (StoredParticipant* p : all)
        if (!key.isEmpty() && TextRules::personNameKey(p->name()) == key)
            out.append(p);
    for (StoredParticipant* p : all)
        if (!out.contains(p) && TextRules::localizedCaseInsensitiveContains(p->name(), searchText))
            out.append(p);
    return out;
}

QString ParticipantSearchPickerModel::sectionHeader(const QString& searchText, const std::optional<QString>& customerName)
{
    if (!searchText.isEmpty())
        return localized("Suchergebnisse");
    if (customerName && !customerName->isEmpty())
        return localized("Mitarbeiter von") + QLatin1Char(' ') + *customerName;
    return localized("Alle Teilnehmer");
}

QString ParticipantSearchPickerModel::abbreviatedName(const QString& name)
{
    // Skipping empty parts makes doubled or leading spaces harmless: "Anna  Schmidt" still gives
    // two pieces.
    const QStringList pieces = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return name;
    // Takes a whole grapheme, so an initial written with a combining accent is not cut in half.
    return pieces.first() + QLatin1Char(' ') + TextRules::graphemePrefix(pieces.last(), 1) + QLatin1Char('.');
}

ParticipantSearchPickerModel::ListArea ParticipantSearchPickerModel::listArea(
    bool noPeople, const QString& searchText, bool noMatches, bool hasRows, bool listVisible)
{
    if (noPeople)
        return ListArea::emptyDatabase;
    // Blanks alone hold no name to add, so they lead to noParticipants. In the member overload
    // noMatches also considers chosen people: if the only match is already a chip, the area is
    // nothing and not an offer to add her again.
    if (!searchText.isEmpty() && noMatches)
        return TextRules::trimWhitespace(searchText).isEmpty() ? ListArea::noParticipants : ListArea::addRow;
    if (hasRows && listVisible)
        return ListArea::suggestions;
    return ListArea::nothing;
}

std::optional<QString> ParticipantSearchPickerModel::nameOnReturn(const QString& searchText,
    const QList<StoredParticipant*>& all)
{
    const QString trimmed = TextRules::trimWhitespace(searchText);
    if (trimmed.isEmpty())
        return std::nullopt;
    // This has to come before the search below, which would find the same person and refuse. With
    // one "Anna Schmidt" stored, her full name is taken, "Anna" is refused as a part of it, and a
    // name found nowhere is taken as new.
    if (onlyPersonNamed(trimmed, all))
        return trimmed;
    // The candidates can be left empty because the trimmed text is not, so the search never falls
    // back to them.
    if (!filtered(all, {}, trimmed).isEmpty())
        return std::nullopt;
    return trimmed;
}

StoredParticipant* ParticipantSearchPickerModel::onlyPersonNamed(const QString& name, const QList<StoredParticipant*>& all)
{
    const QString key = TextRules::personNameKey(TextRules::trimWhitespace(name));
    if (key.isEmpty())
        return nullptr;
    StoredParticipant* found = nullptr;
    for (StoredParticipant* p : all) {
        if (TextRules::personNameKey(p->name()) != key)
            continue;
        // A second person with the same key makes the name ambiguous, which callers see as null
        // just like no match.
        if (found)
            return nullptr;
        found = p;
    }
    return found;
}

void ParticipantSearchPickerModel::setAllParticipants(const QList<StoredParticipant*>& all)
{
    all_ = all;
    // Marks depend on the whole list, since a name needs one only when somebody else shares it.
    // They are renewed before refresh() because the row texts read them through displayName().
    marks_ = PersonNames::marks(all_);
    refresh();
}

void ParticipantSearchPickerModel::setCandidates(const QList<StoredParticipant*>& candidates)
{
    candidates_ = candidates;
    refresh();
}

// Emits only changed(), not fallbackCountEdited, so a value set by the caller is not reported back
// as a user's edit. The range is not enforced: 25 is kept and can then only go down.
void ParticipantSearchPickerModel::setFallbackCount(int count)
{
    if (count == fallbackCount_)
        return;
    fallbackCount_ = count;
    emit changed();
}

void ParticipantSearchPickerModel::setCustomerName(const std::optional<QString>& name)
{
    customerName_ = name;
    emit changed();
}

void ParticipantSearchPickerModel::setDisplayName(NameOf displayName)
{
    displayName_ = std::move(displayName);
    emit changed();
}

void ParticipantSearchPickerModel::setChipBadge(BadgeOf chipBadge)
{
    chipBadge_ = std::move(chipBadge);
    emit changed();
}

void ParticipantSearchPickerModel::setTransientList(bool transient)
{
    transientList_ = transient;
    emit changed();
}

QString ParticipantSearchPickerModel::displayName(const StoredParticipant& p) const
{
    // A caller's name function replaces the stored name and its mark together.
    return displayName_ ? displayName_(p) : PersonNames::withMark(p.name(), marks_.value(p.id()));
}

QString ParticipantSearchPickerModel::chipName(const StoredParticipant& p) const
{
    if (displayName_)
        return abbreviatedName(displayName_(p));
    // The name is shortened before the mark is added; the other way round, the last word of the
    // mark would be taken for the surname.
    return PersonNames::withMark(abbreviatedName(p.name()), marks_.value(p.id()));
}

std::optional<QString> ParticipantSearchPickerModel::chipBadge(const StoredParticipant& p) const
{
    return chipBadge_ ? chipBadge_(p) : std::nullopt;
}

ParticipantSearchPickerModel::ListArea ParticipantSearchPickerModel::listArea() const
{
    // The third argument looks at all matches and the fourth at the rows left without chosen
    // people, which is how a match already chosen differs from no match.
    return listArea(all_.isEmpty(), searchText(), filtered_.isEmpty(), !shownRows().isEmpty(), candidateListVisible());
}

QString ParticipantSearchPickerModel::addRowName() const
{
    return TextRules::trimWhitespace(searchText());
}

QString ParticipantSearchPickerModel::speakerSummary() const
{
    // Three chosen people and a count of 2 are passed on as 3, 2 and 5.
    const int named = int(selectedIDs().size());
    return L10n::speakerSummary(named, fallbackCount_, named + fallbackCount_);
}

void ParticipantSearchPickerModel::pick(const QUuid& id)
{
    select(id);
    // As after a new name: the field stays in use, empty for the next person.
    // Taking its focus would leave the next Return to whatever the window does
    // with it.
    clearSearchText();
    refresh();
}

void ParticipantSearchPickerModel::removeChip(const QUuid& id)
{
    // An id that was not chosen changes nothing and needs no rebuild.
    if (deselect(id))
        refresh();
}

void ParticipantSearchPickerModel::decrease()
{
    // At 0 neither signal goes out; from 1 the count drops to 0.
    if (!canDecrease())
        return;
    fallbackCount_ -= 1;
    emit fallbackCountEdited(fallbackCount_);
    emit changed();
}

void ParticipantSearchPickerModel::increase()
{
    // The last step leads from 19 to 20; at 20 or above the call does nothing.
    if (!canIncrease())
        return;
    fallbackCount_ += 1;
    emit fallbackCountEdited(fallbackCount_);
    emit changed();
}

bool ParticipantSearchPickerModel::submitSearch()
{
    // When the text is refused, the field keeps it and the user can go on typing or click a row.
    const std::optional<QString> name = nameOnReturn(searchText(), all_);
    if (!name)
        return false;
    // Her whole name is she, as if her row were clicked; chosen already, she
    // has no row to click, and the name stays in the field.
    if (StoredParticipant* named = onlyPersonNamed(*name, all_)) {
        if (selectedIDs().contains(named->id()))
            return false;
        pick(named->id());
        return true;
    }
    // Reached only when nobody's name contains the text, because nameOnReturn() has already
    // refused parts of names and shared names.
    handOver(*name);
    return true;
}

void ParticipantSearchPickerModel::pickAddRow()
{
    // Checks the state again at the click, so a blank text or one that finds people is not handed
    // over as a new name.
    if (listArea() != ListArea::addRow)
        return;
    handOver(addRowName());
}

void ParticipantSearchPickerModel::handOver(const QString& name)
{
    // Goes out before the search is emptied, so a directly connected slot still finds the typed
    // text in the model.
    emit addNameRequested(name);
    // The field stays in use, empty for the next name: taking the focus away
    // would send the next typing nowhere and the next Return to the form.
    clearSearchText();
    refresh();
}

void ParticipantSearchPickerModel::escape()
{
    clearSearchText();
    dropFocus();
    refresh();
}

void ParticipantSearchPickerModel::clearSearch()
{
    clearSearchText();
    // A permanent list keeps the focus for the next search; a transient one would stay open for as
    // long as the field had it.
    if (transientList_)
        dropFocus();
    refresh();
}

void ParticipantSearchPickerModel::dropFocus()
{
    clearSearchFocus();
    emit searchFocusDropped();
}

void ParticipantSearchPickerModel::refresh()
{
    // Must come before the base refresh, because computeRows() reads filtered_ and would otherwise
    // return rows for the previous text or list.
    filtered_ = filtered(all_, candidates_, searchText());
    SearchPickerListModel::refresh();
}

QList<StoredParticipant*> ParticipantSearchPickerModel::computeRows() const
{
    QList<StoredParticipant*> rows;
    // Chosen people are removed here and not from filtered_, which still has to show that the
    // search found them.
    for (StoredParticipant* p : filtered_)
        if (!selectedIDs().contains(p->id()))
            rows.append(p);
    return rows;
}

