#pragma once

#include "platform/Clock.h"
#include "presentation/TranscriptSearchState.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

// One utterance the find bar may find: its position in the tab's utterance
// list (positions are not renumbered when some are left out) and its text.
struct SearchableUtterance {
    int index = 0;
    QString text;
};

// The transcript's find engine: matches follow the query 180 ms after the last
// keystroke, count utterances (not occurrences), and step with wrap-around.
// Main thread only.
class TranscriptSearchController : public QObject {
    Q_OBJECT
public:
    explicit TranscriptSearchController(QObject* parent = nullptr);
    ~TranscriptSearchController() override;

    QString query() const { return query_; }
    // Every change schedules a recomputation.
    void setQuery(const QString& query);
    int matchCount() const { return matchCount_; }
    // 1-based; 0 without a current match.
    int currentPosition() const { return currentPosition_; }
    std::optional<int> scrollTarget() const { return scrollTarget_; }
    const QList<int>& matchIndices() const { return matchIndices_; }

    void setHighlight(TranscriptSearchState* state) { highlight_ = state; }
    void setSearchable(QList<SearchableUtterance> entries) { searchable_ = std::move(entries); }
    const QList<SearchableUtterance>& searchable() const { return searchable_; }

    // At once, without the delay; jumps to the first match.
    void recompute();
    void nextMatch();
    void previousMatch();
    void reset();

    static constexpr qint64 debounceMs = 180;
    // Blanks and line breaks around the query do not count.
    static QList<int> matches(const QList<SearchableUtterance>& searchable, const QString& query);

signals:
    void queryChanged();
    void resultsChanged();
    // Every assignment, also of the same index again: the list scrolls each time.
    void scrollRequested(int index);

private:
    void scheduleRecompute();
    void focus();
    void setScrollTarget(std::optional<int> target);
    void clearHighlight();

    QString query_;
    int matchCount_ = 0;
    int currentPosition_ = 0;
    std::optional<int> scrollTarget_;
    QList<int> matchIndices_;
    QList<SearchableUtterance> searchable_;
    Clock::TimerId debounce_ = 0;
    QPointer<TranscriptSearchState> highlight_;
};
