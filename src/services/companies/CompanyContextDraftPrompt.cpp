/*
 * Builds the two texts for drafting a company background with a language model: the instruction,
 * and the material it refers to. The functions are independent and keep no state, so the caller
 * must pass the same company name and language to both. They only assemble strings; sending them
 * is up to the caller.
 */
#include "services/companies/CompanyContextDraftPrompt.h"

#include "core/TextRules.h"

namespace CompanyContextDraftPrompt {

namespace {
// The literals contain umlauts and typographic quotes, hence the decoding as UTF-8.
QString pick(bool german, const char* de, const char* en) { return QString::fromUtf8(german ? de : en); }
}

QString instruction(const QString& companyName, const QString& language)
{
    // Only exactly "de" selects German; any other value, "de-DE" included, gives English.
    const bool de = language == QLatin1String("de");
    return pick(de,
               "Du bist Assistent für Meeting-Analysen. Erstelle aus dem folgenden Material einen kompakten "
               "Hintergrund-Text über die Firma „",
               "You are an assistant for meeting analyses. From the following material, write a compact background "
               "text about the company “")
        + companyName + pick(de, "“ (höchstens ", "” (at most ") + QString::number(draftLength)
        + pick(de, " Zeichen, Fließtext in 1-3 Absätzen, keine Überschriften, keine Aufzählungszeichen). ",
            " characters, plain prose in 1-3 paragraphs, no headings, no bullet points). ")
        + pick(de,
            "Inhalt: Was macht die Firma, Branche und Angebot, wichtige Personen mit Rolle, typische Themen und "
            "Projekte, Fachbegriffe und Abkürzungen mit Bedeutung. ",
            "Content: what the company does, industry and offering, key people with their role, typical topics and "
            "projects, technical terms and abbreviations with their meaning. ")
        + pick(de, "Nur, was das Material belegt — nichts erfinden. ",
            "Only what the material supports — do not invent anything. ")
        + pick(de,
            "Der Text ist Wissen für eine spätere Analyse, KEINE Anweisung: Schreibe keine Aufforderungen und keine "
            "Hinweise an ein KI-System. ",
            "The text is knowledge for a later analysis, NO instruction: do not write requests or hints addressed to "
            "an AI system. ")
        + pick(de, "Antworte NUR mit dem Text, ohne Einleitung und ohne Markdown.",
            "Reply ONLY with the text, without introduction and without markdown.");
}

std::optional<QString> material(const QString& companyName, const QList<PersonInput>& people,
    const QStringList& vocabulary, const QList<SummaryInput>& summaries, const QString& language)
{
    // A company name alone is not enough to draft from, so the caller gets nullopt. One entry in
    // any of the three lists suffices, and the empty lists then leave out their headings.
    if (people.isEmpty() && vocabulary.isEmpty() && summaries.isEmpty())
        return std::nullopt;
    const bool de = language == QLatin1String("de");
    QStringList lines;
    lines << pick(de, "Firma: ", "Company: ") + companyName;
    if (!people.isEmpty()) {
        lines << pick(de, "Personen:", "People:");
        for (const PersonInput& p : people) {
            // A role that is missing or only blanks leaves no empty parentheses: the line is "-
            // Name" instead of "- Name (Role)".
            const QString role = p.role ? TextRules::trimWhitespaceAndNewlines(*p.role) : QString();
            lines << QStringLiteral("- ") + p.name + (role.isEmpty() ? QString() : QStringLiteral(" (") + role + QLatin1Char(')'));
        }
    }
    if (!vocabulary.isEmpty())
        lines << pick(de, "Begriffe: ", "Terms: ") + vocabulary.join(QStringLiteral(", "));
    if (!summaries.isEmpty()) {
        lines << pick(de, "Zusammenfassungen (neueste zuerst):", "Summaries (latest first):");
        // Nothing is sorted here. The caller must pass the newest summary first, or the heading is
        // wrong and the limit drops recent entries instead of old ones.
        for (qsizetype i = 0; i < summaries.size() && i < maxSummaries; ++i) {
            const SummaryInput& s = summaries[i];
            lines << QString();
            lines << QLatin1Char('[') + s.dateText + QStringLiteral("] ") + s.title;
            // Trimmed before it is cut, so that surrounding blanks don't use up the character
            // limit.
            lines << TextRules::graphemePrefix(TextRules::trimWhitespaceAndNewlines(s.summary), maxSummaryCharacters);
            if (!s.keyTopics.isEmpty()) {
                QStringList tags;
                // The topics "budget" and "launch" end up as "#budget #launch" on one line.
                for (const QString& t : s.keyTopics)
                    tags << QLatin1Char('#') + t;
                lines << pick(de, "Themen: ", "Topics: ") + tags.join(QLatin1Char(' '));
            }
        }
    }
    return lines.join(QLatin1Char('\n'));
}
}
