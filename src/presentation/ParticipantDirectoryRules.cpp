/*
 * Decides how people are searched, ordered and grouped, what a deletion prompt says, which detail
 * tab a stored text means and when a profile can be saved. Nothing is kept between calls: people
 * and meetings come in as borrowed pointers and go out in new lists, so the functions need no call
 * order. Names and titles are compared through TextRules or in Unicode composed form, so that the
 * comparison rule is a deliberate choice in each place. The profile and stepper rules take plain
 * values and leave the state to their callers.
 */
#include "presentation/ParticipantDirectoryRules.h"

#include "core/TextRules.h"
#include "core/UiText.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/CustomPrompt.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>

namespace ParticipantDirectoryRules {
bool matchesSearch(const StoredParticipant& participant, const QString& searchText)
{
    // Without this exit the answer for an empty text would depend on how the contains helper
    // treats an empty needle.
    if (searchText.isEmpty())
        return true;
    if (TextRules::localizedCaseInsensitiveContains(participant.name(), searchText))
        return true;
    // The e-mail is optional; a person without one can match by name only.
    const auto email = participant.email();
    return email && TextRules::localizedCaseInsensitiveContains(*email, searchText);
}

// Keeps the order of people and does not copy the persons, only the pointers. Entries must not be
// null, since each one is dereferenced once there is a search text.
QList<StoredParticipant*> filtered(const QList<StoredParticipant*>& people, const QString& searchText)
{
    if (searchText.isEmpty())
        return people;
    QList<StoredParticipant*> out;
    for (StoredParticipant* p : people)
        if (matchesSearch(*p, searchText))
            out.append(p);
    return out;
}

QList<Group> grouped(const QList<StoredParticipant*>& people, const QString& noCompanyTitle)
{
    // Canonically equivalent titles are one group: key by the composed form.
    QList<Group> groups;
    // Maps a composed title to its position in groups. Positions stay valid while the list grows,
    // where pointers or references into it might not.
    QHash<QString, int> index;
    for (StoredParticipant* p : people) {
        const Customer* c = p->customer();
        const QString title = c ? c->name() : noCompanyTitle;
        // An "é" typed as one code point and an "e" with a combining accent give the same key
        // here. The title shown is the spelling of the first person met in the group.
        const QString key = title.normalized(QString::NormalizationForm_C);
        auto it = index.find(key);
        if (it == index.end()) {
            it = index.insert(key, int(groups.size()));
            groups.append({title, {}});
        }
        groups[*it].second.append(p);
    }
    // Sorting has to wait until everybody is placed, because the positions in index no longer fit
    // once groups move.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        return TextRules::scalarLess(
            a.first.normalized(QString::NormalizationForm_C), b.first.normalized(QString::NormalizationForm_C));
    });
    return groups;
}

// Five uses come before two; with equal counts the name decides. When both are equal the result is
// false in either direction, as a sort comparator requires.
bool listLess(const StoredParticipant& a, const StoredParticipant& b)
{
    if (a.usageCount() != b.usageCount())
        return a.usageCount() > b.usageCount();
    return TextRules::localizedStandardCompare(a.name(), b.name()) < 0;
}

QString deleteTitle(const QStringList& names)
{
    return L10n::deleteParticipantTitle(names.join(QStringLiteral(", ")));
}

// Meetings and labels are each collected once over all people. If one person speaks as "A" in two
// meetings and another as "B" in the first of them, the notice gets 2 meetings and the labels A
// and B.
QString deleteMessage(const QList<const StoredParticipant*>& people)
{
    QList<Transcription*> meetings;
    QStringList labels;
    for (const StoredParticipant* p : people)
        for (SpeakerMapping* m : p->speakerMappings()) {
            // A null mapping, or one without a meeting, adds neither a meeting nor a label.
            Transcription* t = m ? m->transcription() : nullptr;
            if (!t)
                continue;
            if (!meetings.contains(t))
                meetings.append(t);
            if (!labels.contains(m->speakerLabel()))
                labels.append(m->speakerLabel());
        }
    if (meetings.isEmpty())
        return {};
    // Labels arrive in mapping order; sorting gives the same text whichever person was selected
    // first.
    std::sort(labels.begin(), labels.end(), TextRules::scalarLess);
    return L10n::deleteParticipantSpeakerNotice(int(meetings.size()), labels);
}

// Collects the ids of the person's meetings, then walks newestFirst, which alone sets the order. A
// meeting absent from newestFirst is left out, and one listed there twice would come back twice.
QList<Transcription*> assignedTranscriptions(const StoredParticipant& participant,
    const std::vector<Transcription*>& newestFirst)
{
    QSet<QUuid> ids;
    for (SpeakerMapping* m : participant.speakerMappings())
        if (Transcription* t = m ? m->transcription() : nullptr)
            ids.insert(t->id());
    QList<Transcription*> out;
    if (ids.isEmpty())
        return out;
    for (Transcription* t : newestFirst)
        if (ids.contains(t->id()))
            out.append(t);
    return out;
}

QList<DetailTab> allDetailTabs()
{
    return {DetailTab::profile, DetailTab::keyterms, DetailTab::transcriptions};
}

// detailTab() compares against these exact strings, so changing one makes a previously stored
// setting resolve to nothing.
QString rawValue(DetailTab tab)
{
    switch (tab) {
    // Stored as the setting's value and shown (localized) as the tab's title.
    case DetailTab::profile: return uiText("Profil");
    case DetailTab::keyterms: return uiText("Schlüsselbegriffe");
    case DetailTab::transcriptions: return uiText("Transkripte");
    }
    return uiText("Profil");
}

std::optional<DetailTab> detailTab(const QString& raw)
{
    for (DetailTab tab : allDetailTabs())
        if (rawValue(tab) == raw)
            return tab;
    return std::nullopt;
}

QString profileTemplate()
{
    // The same text the store seeds as the built-in prompt, kept in one place;
    // the editor starts from this constant, never from the stored prompt, in
    // the interface language.
    return localized(CustomPrompt::peopleProfileTemplateText());
}

// A profile emptied after a save does not count as empty, because hasSavedOnce stays true.
bool isEmptyProfile(const QString& storedProfile, bool hasSavedOnce)
{
    return storedProfile.isEmpty() && !hasSavedOnce;
}

// Before the first save even an untouched template can be saved. Afterwards the draft must differ
// from the stored text by more than its Unicode composition.
bool profileSaveDisabled(const QString& draft, const QString& storedProfile, bool hasSavedOnce)
{
    return hasSavedOnce && TextRules::canonicallyEqual(draft, storedProfile);
}

// Each test checks one end only: 12 can go down to 11 but not up, and 0 can go up to 1 but not
// down. Inside the range, 1 stays on a decrement and 10 on an increment.
bool canDecrementSpeakers(int count) { return count >= 2; }
bool canIncrementSpeakers(int count) { return count <= 9; }
int decrementedSpeakers(int count) { return canDecrementSpeakers(count) ? count - 1 : count; }
int incrementedSpeakers(int count) { return canIncrementSpeakers(count) ? count + 1 : count; }

QString trimmedTerm(const QString& text)
{
    return TextRules::trimSpacesAndTabs(text);
}
}
