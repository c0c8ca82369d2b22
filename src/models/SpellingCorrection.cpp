/*
 * Converts spelling rules to and from compact JSON. Reading is strict: fromJson() rejects a
 * malformed rule, and decodeList() then rejects the whole list, so a caller does not get part of
 * the data.
 */
#include "models/SpellingCorrection.h"

#include <QJsonArray>
#include <QJsonDocument>

QJsonObject SpellingCorrection::toJson() const
{
    QJsonObject o;
    o.insert(QLatin1String("from"), QJsonArray::fromStringList(from));
    o.insert(QLatin1String("to"), to);
    return o;
}

std::optional<SpellingCorrection> SpellingCorrection::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // A missing key yields an undefined value, which fails the type checks below like a wrong type
    // does.
    const QJsonValue f = o.value(QLatin1String("from"));
    const QJsonValue t = o.value(QLatin1String("to"));
    if (!f.isArray() || !t.isString())
        return std::nullopt;
    SpellingCorrection c;
    for (const QJsonValue& e : f.toArray()) {
        if (!e.isString())
            return std::nullopt;
        c.from.append(e.toString());
    }
    c.to = t.toString();
    return c;
}

QByteArray SpellingCorrection::encodeList(const QList<SpellingCorrection>& list)
{
    QJsonArray arr;
    for (const SpellingCorrection& c : list)
        arr.append(c.toJson());
    return QJsonDocument(arr).toJson(QJsonDocument::Compact);
}

// An empty array decodes to an empty list, which differs from nullopt: "[]" means no rules, broken
// JSON means no answer.
std::optional<QList<SpellingCorrection>> SpellingCorrection::decodeList(const QByteArray& json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<SpellingCorrection> out;
    for (const QJsonValue& v : doc.array()) {
        const auto c = fromJson(v);
        if (!c)
            return std::nullopt;
        out.append(*c);
    }
    return out;
}
