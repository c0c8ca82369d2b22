#pragma once

#include <QObject>

#include <optional>

// The utterance index of the current search match, apart from the search
// controller so that typing does not touch the rows; only a new current match
// reaches them.
class TranscriptSearchState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    std::optional<int> currentMatchIndex() const { return index_; }
    void setCurrentMatchIndex(std::optional<int> index);

signals:
    // The old and the new index, -1 for none.
    void currentMatchIndexChanged(int previous, int current);

private:
    std::optional<int> index_;
};
