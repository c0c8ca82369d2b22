#include "views/shared/OutsideTextDocument.h"

#include <QImage>
#include <QTextEdit>

OutsideTextDocument::OutsideTextDocument(QObject* parent)
    : QTextDocument(parent)
{
}

void OutsideTextDocument::setOutsideMarkdown(const QString& markdown)
{
    setMarkdown(markdown, MarkdownFeatures(MarkdownDialectGitHub | MarkdownNoHTML));
}

QTextEdit* OutsideTextDocument::readOnlyView(QWidget* parent)
{
    auto* view = new QTextEdit(parent);
    view->setDocument(new OutsideTextDocument(view));
    view->setReadOnly(true);
    view->setAcceptDrops(false);
    return view;
}

QVariant OutsideTextDocument::loadResource(int type, const QUrl& name)
{
    Q_UNUSED(name);
    // An image must still be answered with a picture: Qt's image handler
    // loads the path itself when the document has none for it. An empty one
    // lays out as nothing.
    if (type == ImageResource) {
        QImage none(1, 1, QImage::Format_ARGB32_Premultiplied);
        none.fill(Qt::transparent);
        return none;
    }
    // Style sheets and pages: an empty text.
    return QString();
}
