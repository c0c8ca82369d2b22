/*
 * Stores the analysis's questions as a JSON array and reads them back. State and kind are written
 * as fixed words, which the raw-value functions supply. The id is not written, so each decoding
 * gives the items new ids, and two decodings of the same data do not compare equal.
 */
#include "models/TranscriptReviewItem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

// id is not a parameter: its initialiser in the header gives each new item its own.
TranscriptReviewItem::TranscriptReviewItem(QString quote_, QString suspectedName_, double confidence_, QString question_, State state_,
    Kind kind_, std::optional<QString> observed_)
    : quote(std::move(quote_))
    , suspectedName(std::move(suspectedName_))
    , confidence(confidence_)
    , question(std::move(question_))
    , state(state_)
    , kind(kind_)
    , observed(std::move(observed_))
{
}

QString TranscriptReviewItem::stateRawValue(State s)
{
    switch (s) {
    case State::Pending:
        return QStringLiteral("pending");
    case State::Confirmed:
        return QStringLiteral("confirmed");
    case State::Dismissed:
        return QStringLiteral("dismissed");
    }
    // Reached only by a value outside the enum. The switch has no default label, so compilers can
    // warn when a new state is left out.
    return QStringLiteral("pending");
}

// Matches exactly, including case. nullopt makes decodeList() discard the whole list.
std::optional<TranscriptReviewItem::State> TranscriptReviewItem::stateFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("pending"))
        return State::Pending;
    if (raw == QLatin1String("confirmed"))
        return State::Confirmed;
    if (raw == QLatin1String("dismissed"))
        return State::Dismissed;
    return std::nullopt;
}

QString TranscriptReviewItem::kindRawValue(Kind k) { return k == Kind::Term ? QStringLiteral("term") : QStringLiteral("person"); }

QList<TranscriptReviewItem> TranscriptReviewItem::decodeList(const QByteArray& json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    QList<TranscriptReviewItem> out;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isObject())
            return {};
        const QJsonObject o = v.toObject();
        const QJsonValue quote = o.value(QLatin1String("quote"));
        const QJsonValue name = o.value(QLatin1String("suspectedName"));
        const QJsonValue conf = o.value(QLatin1String("confidence"));
        const QJsonValue question = o.value(QLatin1String("question"));
        // These four must be present with the right type; the three further down may be absent.
        if (!quote.isString() || !name.isString() || !conf.isDouble() || !question.isString())
            return {};
        // Starts with the values that stand when state, kind and observed are absent or null, so
        // entries without those keys still load.
        TranscriptReviewItem item(quote.toString(), name.toString(), conf.toDouble(), question.toString(), State::Pending, Kind::Person,
            std::nullopt);
        const QJsonValue state = o.value(QLatin1String("state"));
        if (!state.isUndefined() && !state.isNull()) {
            if (!state.isString())
                return {};
            const auto s = stateFromRawValue(state.toString());
            if (!s)
                return {};
            item.state = *s;
        }
        const QJsonValue kind = o.value(QLatin1String("kind"));
        if (!kind.isUndefined() && !kind.isNull()) {
            if (!kind.isString())
                return {};
            // More lenient than state: an unknown word counts as a person and does not reject the
            // list.
            item.kind = kind.toString() == QLatin1String("term") ? Kind::Term : Kind::Person;
        }
        const QJsonValue observed = o.value(QLatin1String("observed"));
        if (!observed.isUndefined() && !observed.isNull()) {
            if (!observed.isString())
                return {};
            item.observed = observed.toString();
        }
        out.append(item);
    }
    return out;
}

std::optional<QByteArray> TranscriptReviewItem::encodeList(const QList<TranscriptReviewItem>& list)
{
    QJsonArray arr;
    for (const TranscriptReviewItem& i : list) {
        // JSON has no NaN or infinity. Qt would write null instead, and decodeList() would then
        // reject every item because of that one, so nothing is encoded.
        if (!std::isfinite(i.confidence))
            return std::nullopt;
        QJsonObject o;
        o.insert(QLatin1String("quote"), i.quote);
        o.insert(QLatin1String("suspectedName"), i.suspectedName);
        o.insert(QLatin1String("confidence"), i.confidence);
        o.insert(QLatin1String("question"), i.question);
        o.insert(QLatin1String("state"), stateRawValue(i.state));
        o.insert(QLatin1String("kind"), kindRawValue(i.kind));
        // Left out when absent, which decodeList() reads back as nullopt.
        if (i.observed)
            o.insert(QLatin1String("observed"), *i.observed);
        arr.append(o);
    }
    return QJsonDocument(arr).toJson(QJsonDocument::Compact);
}
