#pragma once

#include "services/cloud/CloudResult.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>
#include <tuple>

// Reading backend answers field by field: each field is type-checked on its
// own, so one odd value costs that field (or that list element), never the
// whole answer.
namespace CloudJson {
// The body as a generic JSON value. A body that is no JSON at all fails with
// the reader's own error (InvalidJson); a scalar top level is valid JSON and
// is returned as such, so the caller reports "not an object" with its own text.
CloudResult<QJsonValue> parse(const QByteArray& body);

std::optional<QString> string(const QJsonObject& o, QStringView key);
// A JSON number that is a whole number within 64 bits: 12.0 reads as 12, 12.5 as missing.
std::optional<qint64> integer(const QJsonObject& o, QStringView key);
std::optional<double> number(const QJsonObject& o, QStringView key);
// An array whose every element is a string; one other element fails the list.
std::optional<QStringList> stringList(const QJsonObject& o, QStringView key);
// An object whose every value is a string.
std::optional<QHash<QString, QString>> stringMap(const QJsonObject& o, QStringView key);
// An array whose every element is an object.
std::optional<QList<QJsonObject>> objectList(const QJsonObject& o, QStringView key);

// Every given field, when each was there with its type; nothing when one was
// not: the fields a record cannot do without.
template <typename... V>
std::optional<std::tuple<V...>> all(const std::optional<V>&... fields)
{
    if (!(fields && ...))
        return std::nullopt;
    return std::tuple<V...>(*fields...);
}

// A record made of exactly the given fields, in its members' order, or nothing
// when one is missing.
template <typename T, typename... V>
std::optional<T> make(const std::optional<V>&... fields)
{
    if (!(fields && ...))
        return std::nullopt;
    return T{*fields...};
}
}
