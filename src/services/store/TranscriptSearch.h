#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>

class ModelContext;
class SqliteDatabase;
class StopSignal;
class WorkStop;

// Finds the meetings whose title or transcript text contains a search text,
// the way the library's search field means it. SQLite searches the saved rows
// on a worker thread and answers with ids, so no transcript is kept in memory
// and the window does not wait; meetings with unsaved changes are looked at
// in memory.
class TranscriptSearch : public QObject {
    Q_OBJECT
public:
    explicit TranscriptSearch(ModelContext& context, QObject* parent = nullptr);
    // A search still running is stopped: nobody is left to show its result.
    ~TranscriptSearch() override;

    // Starts a search. A newer search makes the result of an older one that is
    // still running go unreported. An empty text finds nothing. A search that
    // reads every row (the index is still being filled) says what it found
    // so far (foundSoFar) before its answer (found).
    void search(const QString& text);

    // How the saved rows are searched: by the store's substring index, by
    // reading the search forms the store keeps beside it, or the cheaper of
    // the two for the text and the file.
    enum class Route { cheapest, index, forms };
    // The ids of saved meetings in the file at path whose title or transcript
    // contains text. A file without the store's index is searched in every
    // row. Once stop is raised the search ends within a row, whatever it
    // reads, with what it found so far. Every route gives the same answer.
    // Where every row is read, soFar is handed the finds as the rows are
    // read, each once: the first at once, later ones together at most every
    // soFarEveryMs.
    static QSet<QUuid> searchFile(const QString& path, const QString& text, StopSignal* stop = nullptr, Route route = Route::cheapest,
        const std::function<void(const QSet<QUuid>&)>& soFar = {});
    static constexpr qint64 soFarEveryMs = 250;
    // Reads every saved meeting's search forms once, in key order, as a
    // search for a text too short for the index reads them: the first such
    // search after a start then finds them in the system's file cache
    // instead of fetching them from the disk page by page. Ends when stop
    // turns true or once about budget bytes were read; the bytes read.
    // Nothing for a file whose index is not filled yet.
    static qint64 readFormsAhead(const QString& path, const std::atomic_bool* stop, qint64 budget);
    // Gives the connection library_contains(text, search), the search field's
    // containment as an SQL function; once *stop turns true its next call
    // ends the statement as interrupted.
    static bool registerFunction(const SqliteDatabase& db, const std::atomic_bool* stop = nullptr);

signals:
    void found(const QString& text, const QSet<QUuid>& ids);
    // Part of the answer to the newest search, every find up to now.
    void foundSoFar(const QString& text, const QSet<QUuid>& ids);

private:
    ModelContext& context_;
    quint64 generation_ = 0;
    // The running search's: raised when a newer search makes it pointless,
    // and by the quit, as every stop of the pool.
    std::shared_ptr<WorkStop> stop_;
};
