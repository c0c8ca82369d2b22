#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

class ModelContext;

// Finds the meetings whose transcript text contains a search text, the way the
// library's search field means it. Saved transcripts are read from the store
// file one at a time on a worker thread, so none is kept in memory and the
// window does not wait; meetings with unsaved changes are looked at in memory.
class TranscriptSearch : public QObject {
    Q_OBJECT
public:
    explicit TranscriptSearch(ModelContext& context, QObject* parent = nullptr);

    // Starts a search. A newer search makes the result of an older one that is
    // still running go unreported. An empty text finds nothing.
    void search(const QString& text);

    // The ids of saved meetings in the file at path whose transcript contains text.
    static QSet<QUuid> searchFile(const QString& path, const QString& text);

signals:
    void found(const QString& text, const QSet<QUuid>& ids);

private:
    ModelContext& context_;
    quint64 generation_ = 0;
};
