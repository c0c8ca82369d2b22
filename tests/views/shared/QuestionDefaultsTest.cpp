// Return and Escape in a question change nothing: every message box of the
// application, whatever its code set, gives both to its "Abbrechen" (or
// "No") when its default would replace, delete, pay or buy, and keeps a
// default its code chose for an answer that does none of that.
#include "views/shared/PlainMessageBox.h"
#include "views/shared/Theme.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {
struct Answer {
    const char* text;
    QMessageBox::ButtonRole role;
    bool chosenByCode = false;
};

// The answer a key gives, pressed where the box put the keyboard.
QString answeredBy(const std::vector<Answer>& answers, Qt::Key key, QMessageBox::StandardButtons standard = QMessageBox::NoButton)
{
    PlainMessageBox box(QMessageBox::Warning, QStringLiteral("Frage"), QStringLiteral("Fortfahren?"), standard);
    for (const Answer& a : answers) {
        QPushButton* b = box.addButton(QString::fromLatin1(a.text), a.role);
        if (a.chosenByCode)
            box.setDefaultButton(b);
    }
    QTimer::singleShot(0, &box, [&box, key] {
        QWidget* keyboard = QApplication::focusWidget();
        QTest::keyClick(keyboard && keyboard->window() == &box ? keyboard : &box, key);
        if (box.isVisible())
            box.done(-1);
    });
    box.exec();
    if (!box.clickedButton())
        return QStringLiteral("<none>");
    // Qt's own answers are named in the catalogue's language.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes:
        return QStringLiteral("Yes");
    case QMessageBox::No:
        return QStringLiteral("No");
    default:
        return box.clickedButton()->text();
    }
}
}

TEST(QuestionDefaultsTest, ReturnAndEscapeGiveTheAnswerThatChangesNothing)
{
    Theme::shared().install();
    const struct {
        const char* name;
        std::vector<Answer> answers;
        QMessageBox::StandardButtons standard;
        const char* onReturn;
        const char* onEscape;
    } cases[] = {
        {"a note replaced", {{"Überschreiben", QMessageBox::DestructiveRole}, {"Abbrechen", QMessageBox::RejectRole}}, {},
            "Abbrechen", "Abbrechen"},
        {"a paid run", {{"Fortfahren", QMessageBox::AcceptRole}, {"Abbrechen", QMessageBox::RejectRole}}, {}, "Abbrechen",
            "Abbrechen"},
        {"two paid runs", {{"Offener Workshop", QMessageBox::AcceptRole}, {"Keynote", QMessageBox::AcceptRole}, {"Abbrechen", QMessageBox::RejectRole}},
            {}, "Abbrechen", "Abbrechen"},
        {"a deletion its code made the default", {{"Löschen", QMessageBox::DestructiveRole, true}, {"Abbrechen", QMessageBox::RejectRole}},
            {}, "Abbrechen", "Abbrechen"},
        {"a discard its code made the default",
            {{"Speichern", QMessageBox::AcceptRole}, {"Verwerfen", QMessageBox::ResetRole, true}, {"Abbrechen", QMessageBox::RejectRole}}, {},
            "Abbrechen", "Abbrechen"},
        {"Qt's own Yes and No", {}, QMessageBox::Yes | QMessageBox::No, "No", "No"},
        {"a retry its code chose", {{"Erneut versuchen", QMessageBox::AcceptRole, true}, {"Beenden", QMessageBox::RejectRole}}, {},
            "Erneut versuchen", "Beenden"},
        {"a notice", {{"OK", QMessageBox::AcceptRole}}, {}, "OK", "OK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString returned = answeredBy(c.answers, Qt::Key_Return, c.standard);
        const QString escaped = answeredBy(c.answers, Qt::Key_Escape, c.standard);
        EXPECT_EQ(returned.toStdString(), c.onReturn);
        EXPECT_EQ(escaped.toStdString(), c.onEscape);
    }
}
