// The widget-free rules of the speaker window, tested as tables; the view
// model's own file keeps only its life and state.
#include "presentation/speakers/SpeakerAssignmentViewModel.h"

#include "core/TextRules.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "services/store/DatabaseService.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {
ModelContext& context() { return DatabaseService::shared().modelContext(); }

QString normalized(const QString& s) { return s.normalized(QString::NormalizationForm_C); }
}

// Gives each label its share of the summed utterance lengths in whole percent. The total includes
// speakers that are not in the labels asked for, and fractions are cut off, so the values need not
// add up to 100: 20 s and 10 s give 66 and 33.
QHash<QString, int> SpeakerAssignmentViewModel::speakingPercentages(const QList<Utterance>& utterances, const QStringList& labels)
{
    QHash<QString, int> out;
    double total = 0;
    QHash<QString, double> perLabel;
    for (const Utterance& u : utterances) {
        const double length = u.end - u.start;
        total += length;
        perLabel[u.speaker] += length;
    }
    // Written as a negation so that a NaN total ends here as well; the result is then empty, not a
    // list of zeros.
    if (!(total > 0))
        return out;
    for (const QString& label : labels) {
        const double share = perLabel.value(label) / total * 100.0;
        // Times read from a file can be anything: a negative length, a label
        // outweighing the total or an infinite end must not turn into an
        // undefined integer conversion.
        out.insert(label, std::isnan(share) ? 0 : int(std::clamp(share, 0.0, 100.0)));
    }
    return out;
}

// Labels without an entry are passed over, and a tie keeps the earlier label because only a
// greater value replaces the best. If every entry is 0 the first of them wins; with no entries
// there is no result.
std::optional<QString> SpeakerAssignmentViewModel::largestShareLabel(const QStringList& labels, const QHash<QString, int>& percentages)
{
    std::optional<QString> best;
    int bestValue = 0;
    for (const QString& label : labels) {
        const auto it = percentages.constFind(label);
        if (it == percentages.constEnd())
            continue;
        if (!best || *it > bestValue) {
            best = label;
            bestValue = *it;
        }
    }
    return best;
}

// Joins the labels of one person into a card that stands where the first of them stood. With A and
// C assigned to the same person and B to nobody, the cards are "A+C" and "B", and the first shows
// the sum of both percentages.
QList<SpeakerAssignmentViewModel::SpeakerGroup> SpeakerAssignmentViewModel::groupSpeakers(const QStringList& labels,
    const Mappings& mappings, const QSet<QString>& ungroupedLabels, const QHash<QString, int>& percentages)
{
    QList<SpeakerGroup> out;
    QSet<QString> seen;
    for (const QString& label : labels) {
        if (seen.contains(label))
            continue;
        const PersonRef person = mappings.value(label);
        // An unassigned label, or one the user took out of its group, gets a card of its own even
        // if another label has the same person.
        if (person && !ungroupedLabels.contains(label)) {
            SpeakerGroup group;
            group.participant = person;
            for (const QString& other : labels) {
                const PersonRef p = mappings.value(other);
                if (!ungroupedLabels.contains(other) && p && p->id() == person->id() && !group.labels.contains(other)) {
                    group.labels.append(other);
                    group.speakingPercentage += percentages.value(other);
                    // Marking the label as seen keeps the outer loop from opening a second card
                    // for the same person.
                    seen.insert(other);
                }
            }
            group.id = group.labels.join(QLatin1Char('+'));
            out.append(group);
        } else {
            seen.insert(label);
            out.append(SpeakerGroup {label, {label}, person, percentages.value(label)});
        }
    }
    return out;
}

// With equal sizes, finding each key of one side in the other proves that the keys are the same. A
// label mapped to nobody still differs from a label that is missing.
bool SpeakerAssignmentViewModel::sameAssignment(const Mappings& a, const Mappings& b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.constEnd())
            return false;
        const QUuid left = *it ? (*it)->id() : QUuid();
        const QUuid right = *other ? (*other)->id() : QUuid();
        // Both tests are needed: the first separates a person from an empty entry, the second one
        // person from another.
        if (bool(*it) != bool(*other) || left != right)
            return false;
    }
    return true;
}

SpeakerAssignmentViewModel::People SpeakerAssignmentViewModel::filteredParticipants(const People& all,
    const QSet<QUuid>& customerIDs, bool showAll, const QSet<QUuid>& expected)
{
    People list;
    // Without a company to filter by, or when the user asks for all, everybody is offered.
    if (customerIDs.isEmpty() || showAll) {
        list = all;
    } else {
        for (StoredParticipant* p : all) {
            // Superusers and expected people are offered whatever their company; others need a
            // main or an additional company among the given ones.
            bool offered = p->isSuperuser() || (p->customer() && customerIDs.contains(p->customer()->id()))
                || expected.contains(p->id());
            for (const QUuid& id : p->additionalCustomerIDs())
                offered = offered || customerIDs.contains(id);
            if (offered)
                list.append(p);
        }
    }
    // Expected people come first, and both parts are sorted by name. Without any expected people
    // the incoming order stays untouched.
    if (!expected.isEmpty()) {
        std::stable_sort(list.begin(), list.end(), [&](StoredParticipant* a, StoredParticipant* b) {
            const bool ea = expected.contains(a->id());
            const bool eb = expected.contains(b->id());
            if (ea != eb)
                return ea;
            // Normalizing to composed form makes a name sort the same whether its "ü" is stored as
            // one character or as "u" with a combining mark.
            return TextRules::scalarLess(normalized(a->name()), normalized(b->name()));
        });
    }
    return list;
}

SpeakerAssignmentViewModel::People SpeakerAssignmentViewModel::searchFiltered(const People& list, const QString& searchText)
{
    if (searchText.isEmpty())
        return list;
    People out;
    for (StoredParticipant* p : list)
        if (TextRules::localizedCaseInsensitiveContains(p->name(), searchText))
            out.append(p);
    return out;
}

std::optional<int> SpeakerAssignmentViewModel::shortcutIndex(const People& list, const StoredParticipant& person)
{
    for (int i = 0; i < list.size(); ++i) {
        // The search ends at the person's row: a row at or beyond shortcutCount has no shortcut,
        // and neither has a person who is not in the list.
        if (list[i]->id() == person.id())
            return i < shortcutCount ? std::optional<int>(i) : std::nullopt;
    }
    return std::nullopt;
}

SpeakerAssignmentViewModel::People SpeakerAssignmentViewModel::promptSearchMatches(const People& all, const QString& typed)
{
    const QString q = TextRules::trimWhitespace(typed);
    if (q.isEmpty())
        return {};
    const QString lower = q.toLower();
    People selected;
    for (StoredParticipant* p : all)
        if (p->name().toLower().contains(lower))
            selected.append(p);
    // The field already holds that very name: nothing left to pick.
    if (selected.size() == 1 && selected.first()->name() == q)
        return {};
    return selected.mid(0, promptMatchLimit);
}

// Only the first item is read; a drop of several people assigns one at most.
std::optional<QUuid> SpeakerAssignmentViewModel::droppedParticipantID(const QStringList& items)
{
    if (items.isEmpty())
        return std::nullopt;
    // Text from another application arrives here too: only the exact UUID form
    // reaches the look-up.
    static const QRegularExpression form(QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!form.match(items.first()).hasMatch())
        return std::nullopt;
    const QUuid id = QUuid::fromString(items.first());
    // The null UUID has the right form and passes the pattern, so it is turned away here.
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

StoredParticipant* SpeakerAssignmentViewModel::droppedParticipant(const QStringList& items)
{
    const std::optional<QUuid> id = droppedParticipantID(items);
    if (!id)
        return nullptr;
    return context().find<StoredParticipant>(*id).get();
}

QString SpeakerAssignmentViewModel::headerTitle(int initialAutoMappedCount)
{
    return initialAutoMappedCount > 0 ? localized("Sprecher bestätigen") : localized("Sprecher zuordnen");
}

// One company is named, several are only counted, and none gives an empty text.
QString SpeakerAssignmentViewModel::customerNamesText(const QStringList& names)
{
    if (names.isEmpty())
        return QString();
    if (names.size() == 1)
        return names.first();
    return L10n::companiesCount(int(names.size()));
}
