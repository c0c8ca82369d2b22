#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUuid>

// Text semantics shared by every screen and service, so none improvises its own.
namespace TextRules {
// Equality by canonical equivalence (both sides in NFC).
bool canonicallyEqual(const QString& a, const QString& b);
// "Localized standard" order: numeric, case-insensitive, locale-aware. <0, 0, >0.
int localizedStandardCompare(const QString& a, const QString& b);
// Locale-aware, case-insensitive order without the numeric reading of digits. <0, 0, >0.
int localizedCaseInsensitiveCompare(const QString& a, const QString& b);
// Locale-aware substring test that ignores case but not diacritics
// ("muller" does not find "Müller"); canonically equivalent spellings match.
bool localizedCaseInsensitiveContains(const QString& haystack, const QString& needle);
// Plain sort by Unicode scalar values (UCS-4, not UTF-16 units).
int scalarCompare(const QString& a, const QString& b);
bool scalarLess(const QString& a, const QString& b);

// User-perceived characters.
int graphemeCount(const QString& s);
QString graphemePrefix(const QString& s, int count);
QString graphemeSuffix(const QString& s, int count);

// Full upper-casing (ß -> SS).
QString fullUppercase(const QString& s);
// Diacritics removed, nothing else changed (case and ß stay): NFD, non-spacing
// marks dropped, NFC.
QString stripDiacritics(const QString& s);
// Case- and diacritic-insensitive key: NFD, non-spacing marks dropped, case
// folded, ß ≡ ss.
QString fold(const QString& s);
bool foldedEqual(const QString& a, const QString& b);
bool foldedContains(const QString& haystack, const QString& needle);
// A person's name written "Last, First" in reading order ("Roth, Tom" ->
// "Tom Roth"); any other text as it is. One comma with words on both sides.
QString readingOrderName(const QString& name);
// The key under which two written names are one person's: reading order,
// runs of white space as one blank, case folded, an umlaut and its spelling
// with "e" alike ("ü", "ue"), ß as "ss", other diacritics dropped.
QString personNameKey(const QString& name);
// Containment as a search field means it: case-insensitive (ß ≡ ss), by
// canonical equivalence, diacritics significant ("ä" is no "a").
bool caseInsensitiveContains(const QString& haystack, const QString& needle);
// The form caseInsensitiveContains compares: NFC, case folded, ß and ẞ as
// "ss". A needle's key found in a text's key is a match unless a combining
// mark follows it; a key without any combining mark has no such exception.
QString searchKey(const QString& s);
bool hasCombiningMark(const QString& key);
// A name or term as a whole word: found only where Unicode word boundaries
// stand on both sides of it, so "Jan" is in "Jan." and "Jan-Peter" but not in
// "Januar", "Jana" or "Janßen" (umlauts, ß and combining marks are part of a
// word). Case-sensitive, by canonical equivalence.
bool containsWholeWord(const QString& text, const QString& word);
// A wrong name corrected to the right one: `wrong` is replaced where it
// stands as a name of its own, which is a whole word that is no part of a
// hyphenated name ("Jan" in "Jan-Peter" stays) and not where the text reads
// `right` already ("Jan" in "Jan Roth" stays when "Jan Roth" is right). A
// possessive written with an apostrophe keeps it ("Jan's" -> "Jan Roth's").
// One pass over the text as it was, so nothing written is corrected again and
// repeating a correction changes nothing. The text is returned as it was when
// nothing is replaced.
QString correctName(const QString& text, const QString& wrong, const QString& right);
// Several corrections, `{wrong, right}` each, in the same one pass over the
// text as it was: no correction changes what another one writes, and where
// two would change the same words the longer wrong name wins, then the
// earlier correction.
QString correctNames(const QString& text, const QList<std::pair<QString, QString>>& corrections);
// Pieces between plain spaces (U+0020 only) that are not empty; line breaks
// and tabs join words. Works on UTF-8, where a space byte is always a space.
qint64 spaceSeparatedWordCount(QByteArrayView utf8);

// White space and line breaks at both ends.
QString trimWhitespaceAndNewlines(const QString& s);
// Only spaces and tabs at both ends.
QString trimSpacesAndTabs(const QString& s);
// Unicode space separators and tab at both ends; line breaks are kept.
QString trimWhitespace(const QString& s);

// Upper-case UUID text without braces: "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
QString uuidString(const QUuid& id);
}
