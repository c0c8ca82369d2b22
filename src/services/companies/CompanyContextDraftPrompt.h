#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The two texts of a company context draft request: the instruction (the
// prompt) and the material (in place of a transcript), in German for the
// language code "de" and in English for any other.
namespace CompanyContextDraftPrompt {
struct PersonInput {
    QString name;
    std::optional<QString> role;
};
struct SummaryInput {
    QString title;
    QString dateText; // already formatted by the caller
    QString summary;
    QStringList keyTopics;
};

inline constexpr int draftLength = 1500;
inline constexpr int maxSummaries = 5;
inline constexpr int maxSummaryCharacters = 1200;

QString instruction(const QString& companyName, const QString& language);
// Nothing when there are no people, no terms and no summaries: the company
// name alone is no material. Summaries are taken in the given order.
std::optional<QString> material(const QString& companyName, const QList<PersonInput>& people,
    const QStringList& vocabulary, const QList<SummaryInput>& summaries, const QString& language);
}
