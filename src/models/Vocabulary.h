#pragma once

#include <QString>
#include <QStringList>

// The key-term lists of companies and people share one notion of "the same
// word": canonically equal text.
namespace Vocabulary {
// The words not yet in the list (empty words left out), in their order.
QStringList missingWords(const QStringList& vocabulary, const QStringList& words);
// Removes every entry equal to the word; true when one was removed.
bool remove(QStringList& vocabulary, const QString& word);
// The name first, unless the list already holds it.
QStringList withName(const QStringList& vocabulary, const QString& name);
}
