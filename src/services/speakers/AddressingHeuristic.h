#pragma once

#include <QString>
#include <QStringList>

#include <concepts>
#include <ranges>

// The text rules behind the two-speaker swap check: people name the person
// they talk to far more often than themselves, so counting who says whose name
// tells whether two speakers were assigned the wrong way round.

// What the mention counter needs of an utterance: its speaker label and text.
template <typename U>
concept AddressingUtterance = requires(const U& u) {
    { u.speaker } -> std::convertible_to<QString>;
    { u.text } -> std::convertible_to<QString>;
};

namespace AddressingHeuristic {

// Lower case, "ä ö ü ß" written out as "ae oe ue ss", remaining diacritics
// removed. The umlauts are written out before the accents are folded, so
// "Jürgen" gives "juergen", not "jurgen".
QString normalize(const QString& text);

// The normalised pieces of a name split at white space, keeping only those of
// at least 3 characters (initials and "Al", "Jo", "de" say nothing).
QStringList nameTokens(const QString& name);

// The normalised words of a text, split at every character that is not a
// letter (so "Anna-Lena" is two words here, unlike in nameTokens).
QStringList words(const QString& text);

// Whether one word of an utterance counts as a mention of one name token.
bool wordMatchesToken(const QString& word, const QString& token);

// How many words of the given texts (all spoken by one label) mention one of
// the tokens; a word counts at most once, a name said three times counts three.
int countMentionsInTexts(const QStringList& nameTokens, const QStringList& texts);

// Mentions of the tokens in what the speaker of `byLabel` said.
template <typename Range>
    requires AddressingUtterance<std::ranges::range_value_t<Range>>
int countMentions(const QStringList& nameTokens, const QString& byLabel, const Range& utterances)
{
    if (nameTokens.isEmpty())
        return 0;
    QStringList texts;
    for (const auto& u : utterances) {
        // Exact, case-sensitive label equality.
        if (QString(u.speaker) == byLabel)
            texts.append(QString(u.text));
    }
    return countMentionsInTexts(nameTokens, texts);
}
}
