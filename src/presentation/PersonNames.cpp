/*
 * Works out what is shown beside a person's name when others in a list carry the same name. marks
 * groups the list by folded name and gives namesakes a distinguishing field or a number; mark runs
 * it for one person among her namesakes, and shown joins the result to the name. The functions
 * keep no state, so a mark depends only on the list passed in.
 */
#include "presentation/PersonNames.h"

#include "core/TextRules.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"

#include <QSet>

#include <algorithm>

namespace PersonNames {

namespace {
// Two people count as namesakes when this form of their names is equal, so marks and mark must
// both compare through it.
QString nameForm(const QString& name) { return TextRules::trimWhitespaceAndNewlines(TextRules::fold(name)); }

QString companyOf(const StoredParticipant& p)
{
    const Customer* c = p.customer();
    return c ? TextRules::trimWhitespaceAndNewlines(c->name()) : QString();
}

QString emailOf(const StoredParticipant& p) { return TextRules::trimWhitespaceAndNewlines(p.email().value_or(QString())); }

QString roleOf(const StoredParticipant& p) { return TextRules::trimWhitespaceAndNewlines(p.role().value_or(QString())); }
}

QHash<QUuid, QString> marks(const QList<StoredParticipant*>& listed)
{
    QHash<QString, QList<StoredParticipant*>> byName;
    for (StoredParticipant* p : listed) {
        QList<StoredParticipant*>& group = byName[nameForm(p->name())];
        // A person listed twice must count once, or she would form a group of two with herself and
        // be marked without a namesake.
        if (!group.contains(p))
            group.append(p);
    }
    using Field = QString (*)(const StoredParticipant&);
    static const Field kFields[] = {companyOf, emailOf, roleOf};
    QHash<QUuid, QString> out;
    for (const QList<StoredParticipant*>& group : std::as_const(byName)) {
        if (group.size() < 2)
            continue;
        // The first of company, e-mail and role that no other of the name
        // shares tells a person apart.
        QList<StoredParticipant*> untold;
        // Three namesakes: A and B share a company, C has another, and only A has an e-mail. C
        // gets her company, A her e-mail; B, without a role, is left alone in untold and gets no
        // entry.
        for (StoredParticipant* p : group) {
            QString m;
            for (Field field : kFields) {
                const QString mine = field(*p);
                if (mine.isEmpty())
                    continue;
                const auto shares = [&](const StoredParticipant* other) {
                    return other != p && field(*other).compare(mine, Qt::CaseInsensitive) == 0;
                };
                if (std::none_of(group.cbegin(), group.cend(), shares)) {
                    m = mine;
                    break;
                }
            }
            if (m.isEmpty())
                untold.append(p);
            else
                out.insert(p->id(), m);
        }
        // Nothing stored tells these apart: they are numbered in the order
        // they were added, which a later addition does not change. One alone
        // is told apart by the others' marks.
        if (untold.size() < 2)
            continue;
        // The id settles equal creation times, so the numbering does not depend on the order of
        // the list.
        std::sort(untold.begin(), untold.end(), [](const StoredParticipant* a, const StoredParticipant* b) {
            return a->createdAt() != b->createdAt() ? a->createdAt() < b->createdAt() : a->id() < b->id();
        });
        for (qsizetype i = 0; i < untold.size(); ++i)
            out.insert(untold[i]->id(), QStringLiteral("#%1").arg(i + 1));
    }
    return out;
}

QString mark(const StoredParticipant& person, const QList<StoredParticipant*>& listed)
{
    QList<StoredParticipant*> same;
    const QString name = nameForm(person.name());
    for (StoredParticipant* p : listed)
        if (nameForm(p->name()) == name)
            same.append(p);
    // A person missing from the list is added, so she is still compared with her namesakes there.
    // The const_cast only fits the list's type; nothing is written through it.
    if (!same.contains(const_cast<StoredParticipant*>(&person)))
        same.append(const_cast<StoredParticipant*>(&person));
    return marks(same).value(person.id());
}

QString withMark(const QString& name, const QString& mark)
{
    return mark.isEmpty() ? name : name + QStringLiteral(" · ") + mark;
}

QString shown(const StoredParticipant& person, const QList<StoredParticipant*>& listed)
{
    return withMark(person.name(), mark(person, listed));
}

}
