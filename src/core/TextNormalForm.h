#pragma once

#include <QString>
#include <QStringList>

// The normal form shared by the learning rules: case and diacritics folded,
// every run of characters that are neither letters nor digits turned into one
// blank, no blank at either end ("  Dr. Hans-Peter Müller!" -> "dr hans peter muller").
namespace TextNormalForm {
QString of(const QString& text);
// The same without folding diacritics and ß: two spellings of one name
// ("Strasse", "Straße"; "Muller", "Müller") stay apart, case does not.
QString spelling(const QString& text);
// The words as written: neither case nor diacritics folded ("iPhone" and
// "iphone" stay apart), only the characters between words made one blank.
QString written(const QString& text);
// The words of the normal form.
QStringList tokens(const QString& text);
// Length in user-perceived characters.
int length(const QString& normalForm);
}
