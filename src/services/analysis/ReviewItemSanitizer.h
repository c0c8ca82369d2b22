#pragma once

#include <QList>
#include <QString>

#include <optional>

// Drops the analyze call's review proposals that point at nothing to correct
// (no spelling in the transcript, the transcript already spells the name, or a
// false alarm) and keeps one proposal per suspected name, the most confident.
// All comparisons are made on the shared normal form of a text.
namespace ReviewItemSanitizer {

struct Item {
    QString quote;
    QString suspectedName;
    double confidence = 0;
    std::optional<QString> observed;
};

// Indices into `items` to keep, in the order they are stored.
QList<int> keptIndices(const QList<Item>& items);

// The pieces of the rule, for tables of cases.
bool hatObservedEvidenz(const Item& item);
bool istFehlalarm(const Item& item);
int gemeinsamerPraefix(const QString& a, const QString& b);
int levenshtein(const QString& a, const QString& b, int limit);
}
