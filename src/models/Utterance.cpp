/*
 * Converts utterance lists to and from compact JSON. The ids are not written, so a decoded list
 * carries new ones.
 */
#include "models/Utterance.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

Utterance::Utterance(QString speaker_, QString text_, double start_, double end_)
    : speaker(std::move(speaker_))
    , text(std::move(text_))
    , start(start_)
    , end(end_)
{
}

QList<Utterance> Utterance::decodeList(const QByteArray& json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    // Unparsable input gives the same empty list as an empty array, so a caller cannot tell the
    // two apart from the result.
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    QList<Utterance> out;
    const QJsonArray arr = doc.array();
    out.reserve(arr.size());
    for (const QJsonValue& v : arr) {
        if (!v.isObject())
            return {};
        const QJsonObject o = v.toObject();
        const QJsonValue s = o.value(QLatin1String("speaker"));
        const QJsonValue t = o.value(QLatin1String("text"));
        const QJsonValue st = o.value(QLatin1String("start"));
        const QJsonValue en = o.value(QLatin1String("end"));
        // A missing key reads as an undefined value and fails these type checks too; returning
        // here also drops the elements already decoded.
        if (!s.isString() || !t.isString() || !st.isDouble() || !en.isDouble())
            return {};
        out.append(Utterance(s.toString(), t.toString(), st.toDouble(), en.toDouble()));
    }
    return out;
}

std::optional<QByteArray> Utterance::encodeList(const QList<Utterance>& list)
{
    QJsonArray arr;
    for (const Utterance& u : list) {
        // Qt writes NaN or infinity as JSON null, which decodeList refuses, so one such time would
        // empty the whole list on the next read.
        if (!std::isfinite(u.start) || !std::isfinite(u.end))
            return std::nullopt;
        QJsonObject o;
        o.insert(QLatin1String("speaker"), u.speaker);
        o.insert(QLatin1String("text"), u.text);
        o.insert(QLatin1String("start"), u.start);
        o.insert(QLatin1String("end"), u.end);
        arr.append(o);
    }
    return QJsonDocument(arr).toJson(QJsonDocument::Compact);
}
