/*
 * Turns a body into a JSON value and reads typed fields out of an object. The field readers share
 * one rule: an absent field and one of the wrong type both give nullopt, and nothing is converted,
 * so the number 5 is not read as the text "5".
 */
#include "services/cloud/CloudJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

CloudResult<QJsonValue> CloudJson::parse(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError) {
        if (doc.isObject())
            return QJsonValue(doc.object());
        return QJsonValue(doc.array());
    }
    // QJsonDocument accepts only objects and arrays at the top; a bare number
    // or string is still JSON and must not be reported as a reader failure.
    QJsonParseError wrappedError{};
    // The body 42 becomes [42] and yields 42. An empty body becomes [] and the body 1,2 becomes
    // [1,2]; neither holds exactly one element, so both fail.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &wrappedError);
    if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().first();
    // The first parse's error is the one told, since the second speaks of the wrapped text.
    return CloudAPIError::invalidJson(error.errorString());
}

std::optional<QString> CloudJson::string(const QJsonObject& o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<qint64> CloudJson::integer(const QJsonObject& o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The bound lies just under 2^63 (about 9.223e18), so the cast below cannot overflow; whole
    // numbers above 9.2e18 read as missing.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.2e18)
        return std::nullopt;
    // Large integers keep their exact value when Qt stored them as integers.
    return v.toInteger(qint64(d));
}

std::optional<double> CloudJson::number(const QJsonObject& o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

std::optional<QStringList> CloudJson::stringList(const QJsonObject& o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isArray())
        return std::nullopt;
    // An empty array gives an empty list, which differs from the nullopt of a missing field.
    QStringList out;
    for (const QJsonValue& e : v.toArray()) {
        if (!e.isString())
            return std::nullopt;
        out << e.toString();
    }
    return out;
}

std::optional<QHash<QString, QString>> CloudJson::stringMap(const QJsonObject& o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isObject())
        return std::nullopt;
    QHash<QString, QString> out;
    // A named copy, so that begin() and end() belong to the same object.
    const QJsonObject m = v.toObject();
    for (auto it = m.begin(); it != m.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        out.insert(it.key(), it.value().toString());
    }
    return out;
}

std::optional<QList<QJsonObject>> CloudJson::objectList(const QJsonObject& o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isArray())
        return std::nullopt;
    QList<QJsonObject> out;
    for (const QJsonValue& e : v.toArray()) {
        if (!e.isObject())
            return std::nullopt;
        out << e.toObject();
    }
    return out;
}
