#include "views/shared/PlainMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace {
class PlainLabelsOfEveryBox : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Before the box lays out its buttons and gives one the keyboard.
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched))
                PlainMessageBox::defaultToSafeAnswer(*box);
            return false;
        }
        // A label lays its text out first when it is sized, after its polish.
        if (event->type() != QEvent::Polish)
            return false;
        auto* label = qobject_cast<QLabel*>(watched);
        if (!label || label->textFormat() == Qt::PlainText)
            return false;
        for (QWidget* up = label->parentWidget(); up; up = up->parentWidget()) {
            if (qobject_cast<QMessageBox*>(up)) {
                label->setTextFormat(Qt::PlainText);
                label->setOpenExternalLinks(false);
                break;
            }
        }
        return false;
    }
};
}

PlainMessageBox::PlainMessageBox(QWidget* parent)
    : QMessageBox(parent)
{
    makePlain();
}

PlainMessageBox::PlainMessageBox(
    Icon icon, const QString& title, const QString& text, StandardButtons buttons, QWidget* parent)
    : QMessageBox(icon, title, QString(), buttons, parent)
{
    // The text is given only once the label is plain: the constructor would
    // lay it out in the automatic format.
    makePlain();
    setText(text);
}

void PlainMessageBox::showEvent(QShowEvent* event)
{
    defaultToSafeAnswer(*this);
    QMessageBox::showEvent(event);
}

void PlainMessageBox::makePlain()
{
    QMessageBox::setTextFormat(Qt::PlainText);
    if (auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        label->setOpenExternalLinks(false);
}

void PlainMessageBox::setInformativeText(const QString& text)
{
    if (text.isEmpty()) {
        QMessageBox::setInformativeText(QString());
        return;
    }
    if (QMessageBox::informativeText().isEmpty()) {
        // QMessageBox makes the label with the text it is given, in the
        // automatic format and with external links on: it gets a blank that
        // is no markup, and the text once the label is plain.
        QMessageBox::setInformativeText(QStringLiteral(" "));
        if (QLabel* label = informativeLabel()) {
            label->setTextFormat(Qt::PlainText);
            label->setOpenExternalLinks(false);
        }
    }
    if (QLabel* label = informativeLabel())
        label->setText(text);
}

void PlainMessageBox::coverEveryBox()
{
    static PlainLabelsOfEveryBox* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new PlainLabelsOfEveryBox(qApp);
    qApp->installEventFilter(filter);
}

QPushButton* PlainMessageBox::safeAnswer(const QMessageBox& box)
{
    for (const QMessageBox::ButtonRole role : {QMessageBox::RejectRole, QMessageBox::NoRole})
        for (QAbstractButton* b : box.buttons())
            if (box.buttonRole(b) == role)
                if (auto* push = qobject_cast<QPushButton*>(b))
                    return push;
    return nullptr;
}

void PlainMessageBox::defaultToSafeAnswer(QMessageBox& box)
{
    QPushButton* safe = safeAnswer(box);
    if (!safe || box.buttons().size() < 2)
        return;
    QPushButton* chosen = box.defaultButton();
    // A box whose code chose no default would give Return to the first
    // answer in its row, and a replacing or deleting answer is never one.
    const bool destructive = chosen
        && (box.buttonRole(chosen) == QMessageBox::DestructiveRole || box.buttonRole(chosen) == QMessageBox::ResetRole);
    if (!chosen || destructive)
        box.setDefaultButton(safe);
    if (!box.escapeButton() || destructive)
        box.setEscapeButton(safe);
}

QLabel* PlainMessageBox::informativeLabel() const
{
    // The newest one: a label dropped by an empty text goes later.
    const QList<QLabel*> labels = findChildren<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    return labels.isEmpty() ? nullptr : labels.last();
}

void PlainMessageBox::setDetailedText(const QString& text)
{
    // The details show in a plain text field of the box's own.
    QMessageBox::setDetailedText(text);
}
