#pragma once

#include <QMessageBox>

class QLabel;
class QPushButton;

// The one door for message boxes: every label of the box shows its text
// literally. A message box lays out its main text, and always its informative
// text, as rich text when it looks like markup, with links handed to the
// desktop's opener; rich text reads every image it names (a FIFO waits for
// good, a link to /dev/zero reads without end) on the main thread, before any
// resource provider is asked. Error texts of the backend, titles and names
// often end up in a box, so no box is made anywhere else.
class PlainMessageBox : public QMessageBox {
    Q_OBJECT
public:
    explicit PlainMessageBox(QWidget* parent = nullptr);
    PlainMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons = NoButton,
        QWidget* parent = nullptr);

    // QMessageBox's own setters of these texts make labels that interpret
    // markup: these hide them.
    void setInformativeText(const QString& text);
    void setDetailedText(const QString& text);
    // Every label stays plain.
    void setTextFormat(Qt::TextFormat) = delete;

    // The boxes Qt makes itself, which no door reaches: the file panel asks
    // whether to delete a file or says a typed name was not found, with the
    // file's name (a download's name may be markup; a slash written as
    // "&#47;" names any path). Every label of every message box of the
    // application is made plain before it is first laid out, when it is
    // polished. Installed once by Theme::install().
    static void coverEveryBox();

    // A question that replaces a file, deletes, pays or buys never has that
    // answer on Return: a box shown with no default of its code's choosing,
    // or with a replacing or discarding one, takes the answer that changes
    // nothing ("Abbrechen", or a "No") as its default and, unless the code
    // chose another, as its Escape. Done for every box of the application
    // as it is shown, Qt's own ones too (the file panel's delete question).
    // A default of the code's own choosing is named, with why it changes
    // nothing, in tools/check-answers-allowed.txt.
    static void defaultToSafeAnswer(QMessageBox& box);
    static QPushButton* safeAnswer(const QMessageBox& box);

protected:
    // Every box of ours takes its safe answer itself, wherever the
    // application's filter is not installed.
    void showEvent(QShowEvent* event) override;

private:
    void makePlain();
    QLabel* informativeLabel() const;
};
