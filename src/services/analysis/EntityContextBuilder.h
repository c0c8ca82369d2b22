#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The names, aliases, key terms and free-text context of a meeting's
// companies, as the analyze call's "entity_context". Works on plain values the
// caller copies out of the store; every part is capped so the request stays
// bounded whatever the library holds.
namespace EntityContextBuilder {

struct CorrectionInput {
    QStringList from;
    QString to;
};

struct CompanyInput {
    QUuid id;
    QString name;
    QList<CorrectionInput> corrections;
    QStringList vocabulary;
    std::optional<QString> aiContext;
};

struct PersonInput {
    QUuid id;
    QString name;
    std::optional<QUuid> primaryCompanyID;
    QList<QUuid> additionalCompanyIDs;
};

inline constexpr int maxPeople = 30;
inline constexpr int maxCompanyNameLength = 100;
inline constexpr int maxPersonNameLength = 80;
inline constexpr int maxAliases = 10;
inline constexpr int maxTerms = 100;
inline constexpr int maxTermLength = 100;
inline constexpr int maxContextUtf16 = 2000;

// Absent without a company or without a person of theirs.
std::optional<QJsonObject> build(const QList<CompanyInput>& companies, const QList<PersonInput>& people);

// Trimmed and cut to at most 2000 UTF-16 units without splitting a character;
// absent for an absent, empty or blank text.
std::optional<QString> cappedCompanyContext(const std::optional<QString>& text);
}
