#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

// One spelling rule: several wrong spellings that all stand for one right one.
struct SpellingCorrection {
    QStringList from;
    QString to;

    bool operator==(const SpellingCorrection& other) const = default;

    QJsonObject toJson() const;
    // Requires "from" as a list of strings and "to" as a string.
    static std::optional<SpellingCorrection> fromJson(const QJsonValue& value);

    static QByteArray encodeList(const QList<SpellingCorrection>& list);
    // nullopt when the data is not a list of valid rules.
    static std::optional<QList<SpellingCorrection>> decodeList(const QByteArray& json);
};
