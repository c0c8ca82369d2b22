/*
 * Turns an id into a made-up company, meeting or person name without storing anything. The bytes
 * of the UUID are reduced to an index into a fixed table, so the same id gives the same name on
 * every run and in every view. Initials are derived from the person's pseudonym, not looked up
 * apart, so the two agree. The tables are far smaller than the range of ids, so different ids can
 * share a name.
 */
#include "services/store/DemoModeService.h"

#include "core/TextRules.h"

// The tables' sizes (8, 12, 24) and order fix which pseudonym an id gets.
const QStringList& DemoModeService::companies()
{
    static const QStringList list{
        QStringLiteral("Drachenfels Consulting"),
        QStringLiteral("Wolkenburg Handel GmbH"),
        QStringLiteral("Zauberwald Logistik AG"),
        QStringLiteral("Schatzinsel Partner"),
        QStringLiteral("Mondschein Systeme GmbH"),
        QStringLiteral("Sternental Beratung"),
        QStringLiteral("Kristallberg Werke AG"),
        QStringLiteral("Nebelmoor Solutions"),
    };
    return list;
}

const QStringList& DemoModeService::meetingTitles()
{
    static const QStringList list{
        QStringLiteral("Schatzsuche Kickoff"),
        QStringLiteral("Drachenrat Quartal"),
        QStringLiteral("Zaubertrank Review"),
        QStringLiteral("Burgfest Planung"),
        QStringLiteral("Feenrunde Weekly"),
        QStringLiteral("Kompass Abstimmung"),
        QStringLiteral("Wunderland Workshop"),
        QStringLiteral("Piratenrat Budget"),
        QStringLiteral("Zauberwald Retro"),
        QStringLiteral("Ritterrunde Update"),
        QStringLiteral("Goldmine Strategie"),
        QStringLiteral("Sternfahrt Sprint"),
    };
    return list;
}

const QStringList& DemoModeService::characters()
{
    static const QStringList list{
        QStringLiteral("Knurrbart"),
        QStringLiteral("Flinkfuß"),
        QStringLiteral("Wolkenhüpfer"),
        QStringLiteral("Pfiffikus"),
        QStringLiteral("Zwirbel"),
        QStringLiteral("Funkelstein"),
        QStringLiteral("Brummbär"),
        QStringLiteral("Quasselstrippe"),
        QStringLiteral("Tüftel"),
        QStringLiteral("Schnuffel"),
        QStringLiteral("Klimperklang"),
        QStringLiteral("Wirbelwind"),
        QStringLiteral("Grummel"),
        QStringLiteral("Plapper"),
        QStringLiteral("Zottel"),
        QStringLiteral("Rosa Rübenzahl"),
        QStringLiteral("Kalle Kompass"),
        QStringLiteral("Berta Blitz"),
        QStringLiteral("Otto Ofenrohr"),
        QStringLiteral("Lotte Laterne"),
        QStringLiteral("Fritz Funke"),
        QStringLiteral("Mia Mondschein"),
        QStringLiteral("Hugo Hasenfuß"),
        QStringLiteral("Paula Pfeffer"),
    };
    return list;
}

int DemoModeService::stableIndex(const QUuid& id, int count)
{
    // Sixteen bytes add up to at most 4080, so the sum cannot overflow. The cast to unsigned char
    // matters where char is signed: a negative sum would give a negative index. count must not be
    // 0.
    const QByteArray bytes = id.toRfc4122();
    int sum = 0;
    for (char c : bytes)
        sum += static_cast<unsigned char>(c);
    return sum % count;
}

// The counts here must match the table lengths, as a larger one would index past the end. A byte
// sum of 1000 gives company 0, meeting title 4 and person 16, "Kalle Kompass".
QString DemoModeService::companyName(const QUuid& id) { return companies()[stableIndex(id, 8)]; }
QString DemoModeService::meetingTitle(const QUuid& id) { return meetingTitles()[stableIndex(id, 12)]; }
QString DemoModeService::personName(const QUuid& id) { return characters()[stableIndex(id, 24)]; }

QString DemoModeService::initials(const QUuid& id)
{
    const QString name = personName(id);
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A single word gives its first two characters in capitals, "Zwirbel" becoming "ZW"; "Kalle
    // Kompass" gives "KK".
    if (words.size() < 2)
        return TextRules::fullUppercase(TextRules::graphemePrefix(name, 2));
    return TextRules::graphemePrefix(words[0], 1) + TextRules::graphemePrefix(words[1], 1);
}
