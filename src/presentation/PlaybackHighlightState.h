#pragma once

#include <QObject>

#include <optional>

// The row shown as playing. Kept apart from the player so that the position
// ticks reach only the two rows whose highlight really changes.
class PlaybackHighlightState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    std::optional<int> highlightedUtteranceIndex() const { return index_; }
    // Notifies only a real change.
    void update(std::optional<int> index);

signals:
    // The old and the new index, -1 for none.
    void highlightedUtteranceIndexChanged(int previous, int current);

private:
    std::optional<int> index_;
};
