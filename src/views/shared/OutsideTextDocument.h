#pragma once

#include <QTextDocument>

class QTextEdit;

// The document for text the program did not write itself (the backend's
// Markdown, profile texts, summaries, calendar descriptions). Such a text may
// name an image, a style sheet or a page at any path or URL
// (`![x](/dev/zero)`, a FIFO, `file:`): a plain QTextDocument opens it on the
// main thread while it lays the text out, and a FIFO or /dev/zero holds it for
// good. This one answers every such request itself and opens nothing.
class OutsideTextDocument : public QTextDocument {
    Q_OBJECT
public:
    explicit OutsideTextDocument(QObject* parent = nullptr);

    // Backend Markdown (GitHub's dialect, no HTML inside it).
    void setOutsideMarkdown(const QString& markdown);

    // A read-only text view that shows its text in such a document.
    static QTextEdit* readOnlyView(QWidget* parent);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};
