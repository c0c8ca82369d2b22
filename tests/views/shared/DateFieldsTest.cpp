#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "presentation/workshop/WorkshopStartViewModel.h"
#include "services/store/DatabaseService.h"
#include "support/IdleRecorder.h"
#include "support/TestEnvironment.h"
#include "support/ui/FindWidget.h"
#include "support/ui/ScreenShots.h"
#include "views/merge/TranscriptMergeView.h"
#include "views/review/ImportReviewWrapper.h"
#include "views/shared/Color.h"
#include "views/shared/DateFields.h"
#include "views/shared/Theme.h"
#include "views/workshop/WorkshopStartView.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
struct Screen {
    const char* name;
    const char* field;
    std::function<QWidget*(AppState&)> make;
};

QString someAudio()
{
    const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("Kundentermin.wav"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.resize(4096);
    return path;
}
}

// Every date field on a system whose language is not the interface's: the
// order of day and month, which the first key moves, and the calendar's
// month names and first weekday are the interface's.
TEST(DateFieldsTest, EveryDateFieldTakesTheInterfacesOrderNotTheSystems)
{
    AppState state(std::make_unique<IdleRecorder>());
    ModelContext& ctx = DatabaseService::shared().modelContext();
    const Screen screens[] = {
        {"import form", "importDatePicker", [](AppState& s) -> QWidget* {
             return new ImportReviewWrapper(s, someAudio(), {}, {});
         }},
        {"workshop", "dateField", [&ctx](AppState& s) -> QWidget* {
             auto* model = new WorkshopStartViewModel(s, ctx);
             auto* screen = new WorkshopStartView(*model);
             model->setParent(screen);
             return screen;
         }},
        {"transcript merge", "outputDate", [&ctx](AppState&) -> QWidget* { return new TranscriptMergeView(ctx); }},
    };
    struct Language {
        const char* interface;
        QLocale system;
        QString shown; // 12 March 2026
        QDate afterUp; // Up in the first section
        Qt::DayOfWeek firstDay;
        QString march;
    };
    const Language languages[] = {
        {"de", QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("12.03.2026"), QDate(2026, 3, 13), Qt::Monday,
            QStringLiteral("März")},
        {"en", QLocale(QLocale::German, QLocale::Germany), QStringLiteral("3/12/2026"), QDate(2026, 4, 12), Qt::Sunday,
            QStringLiteral("March")},
    };
    for (const Language& language : languages) {
        QLocale::setDefault(language.system);
        LocalizationService::shared().setLanguage(QString::fromLatin1(language.interface));
        for (const Screen& s : screens) {
            SCOPED_TRACE(std::string(s.name) + " in " + language.interface);
            std::unique_ptr<QWidget> screen(s.make(state));
            screen->show();
            auto* field = UiTest::find<QDateEdit>(screen.get(), s.field);
            ASSERT_NE(field, nullptr);
            field->setDate(QDate(2026, 3, 12));
            EXPECT_EQ(field->text(), language.shown);
            QTest::keyClick(field, Qt::Key_Home);
            QTest::keyClick(field, Qt::Key_Up);
            EXPECT_EQ(field->date(), language.afterUp);
            if (field->calendarPopup()) {
                QCalendarWidget* calendar = field->calendarWidget();
                EXPECT_EQ(calendar->firstDayOfWeek(), language.firstDay);
                EXPECT_EQ(calendar->locale().standaloneMonthName(3), language.march);
            }
        }
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    LocalizationService::shared().setLanguage(QStringLiteral("de"));

    // A calendar's weekend and chosen day in the kit's colours, in either
    // appearance and after a switch: not Qt's red and the highlight's blue.
    {
        QCalendarWidget calendar;
        calendar.setSelectedDate(QDate(2026, 3, 12));
        DateFields::followInterface(&calendar);
        auto* days = calendar.findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
        ASSERT_NE(days, nullptr);
        for (const QPalette& appearance : {Theme::darkPalette(), Theme::lightPalette()}) {
            calendar.setPalette(appearance);
            QApplication::processEvents();
            SCOPED_TRACE(Theme::isDark(appearance) ? "dark" : "light");
            for (Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
                EXPECT_EQ(calendar.weekdayTextFormat(day).foreground().color(),
                    Theme::color(Theme::Role::secondaryLabel, appearance));
            EXPECT_EQ(days->palette().color(QPalette::Highlight), Color::briselPrimary(appearance));
        }
    }

    // A calendar, in each language and appearance, with its day chosen
    // before it takes the interface's week.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ScreenShots::render(QStringLiteral("date-field-calendar"), []() -> QWidget* {
        auto* calendar = new QCalendarWidget;
        calendar->setSelectedDate(QDate(2026, 3, 12));
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        DateFields::followInterface(calendar);
        // The highlight stays on the chosen day when the week's first day moves.
        auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
        const QModelIndexList picked = days->selectionModel()->selectedIndexes();
        EXPECT_EQ(picked.size(), 1);
        EXPECT_EQ(picked.value(0).data().toInt(), 12);
        return calendar;
    }, QSize(300, 220));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// Alt+Down and F4 open a date field's calendar, where the arrows and Return
// choose a day; Alt+Down stepped the year down before, F4 did nothing.
TEST(DateFieldsTest, AltDownAndF4OpenTheCalendarByKeyboard)
{
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_F4}) {
        QDateEdit field(QDate(2026, 7, 12));
        field.setCalendarPopup(true);
        DateFields::followInterface(&field);
        field.show();
        field.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
        field.setCurrentSection(QDateTimeEdit::YearSection);
        QTest::keyClick(&field, key, key == Qt::Key_Down ? Qt::AltModifier : Qt::NoModifier);
        EXPECT_EQ(field.date(), QDate(2026, 7, 12)) << key;
        QCalendarWidget* calendar = field.calendarWidget();
        ASSERT_TRUE(calendar->isVisible()) << key;
        // A week later, chosen in the calendar by keyboard.
        QWidget* days = QApplication::focusWidget();
        ASSERT_NE(days, nullptr);
        QTest::keyClick(days, Qt::Key_Down);
        QTest::keyClick(days, Qt::Key_Return);
        EXPECT_EQ(field.date(), QDate(2026, 7, 19)) << key;
        EXPECT_FALSE(calendar->isVisible()) << key;
    }
}

// A date typed with a two-digit year, or in another script's digits, is the
// day typed; a year the field cannot hold, or a date in another order that
// closes the year after one digit, is refused in words. The two-digit year
// kept the field's old year, and pasted it became 14.09.1752; Arabic
// digits were refused as a day that does not exist.
TEST(DateFieldsTest, TwoDigitYearsAndOtherScriptsDigitsAreTakenAsTyped)
{
    struct Case {
        const char* language;
        const char* typed;
        QDate expected; // invalid: refused
        bool pasted = false;
        Qt::Key end = Qt::Key_Tab;
    };
    const Case cases[] = {
        {"de", "5.7.27", QDate(2027, 7, 5)},
        {"de", "5.7.27", QDate(2027, 7, 5), false, Qt::Key_Return},
        {"de", "05.07.99", QDate(1999, 7, 5)},
        {"de", "5.7.27", QDate(2027, 7, 5), true},
        {"en", "7/5/27", QDate(2027, 7, 5)},
        {"en", "7/5/27", QDate(2027, 7, 5), true},
        {"de", "٠٥.٠٧.٢٠٢٧", QDate(2027, 7, 5)},
        {"de", "٠٥.٠٧.٢٠٢٧", QDate(2027, 7, 5), true},
        {"en", "٧/٥/٢٠٢٧", QDate(2027, 7, 5)},
        {"de", "2027-07-05", {}},
        {"de", "2027-07-05", {}, true},
        {"de", "5.7.202", {}},
        {"de", "5.7.1700", {}},
        {"de", "5.7.0001", {}, true},
    };
    const QDate kept(2026, 7, 12);
    for (const Case& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(std::string(c.language) + " " + c.typed + (c.pasted ? " pasted" : " typed"));
        LocalizationService::shared().setLanguage(QString::fromLatin1(c.language));
        QWidget form;
        auto* layout = new QVBoxLayout(&form);
        auto* field = new QDateEdit(kept);
        field->setCalendarPopup(true);
        layout->addWidget(field);
        layout->addWidget(new QLineEdit);
        DateFields::followInterface(field);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        field->setFocus(Qt::TabFocusReason);
        if (c.pasted) {
            QGuiApplication::clipboard()->setText(typed);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        } else {
            for (const QChar ch : typed) {
                const Qt::Key key = ch.isDigit() ? Qt::Key(Qt::Key_0 + ch.digitValue()) : Qt::Key(ch.unicode());
                QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), key, QString(ch), Qt::NoModifier);
            }
        }
        QTest::keyClick(QApplication::focusWidget(), c.end);
        auto* refusal = form.findChild<QLabel*>(QStringLiteral("dateFieldRefusal"));
        if (c.expected.isValid()) {
            EXPECT_EQ(field->date(), c.expected) << field->text().toStdString();
            EXPECT_FALSE(refusal && refusal->isVisible());
        } else {
            EXPECT_EQ(field->date(), kept) << field->text().toStdString();
            ASSERT_TRUE(refusal && refusal->isVisible());
            EXPECT_TRUE(refusal->text().contains(typed)) << refusal->text().toStdString();
        }
    }
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}

// A date typed into the import form is taken whatever way the field was
// entered: after a click on a part, Ctrl+A or Home the field wrote the
// digits into the old text, and the old day stayed or became one nobody
// typed ("07/05/2026" read 11/5/2026). A click on a part and digits for it
// change that part alone.
TEST(DateFieldsTest, ADateTypedIsTakenHoweverTheFieldWasEntered)
{
    AppState state(std::make_unique<IdleRecorder>());
    enum class Entry { tab, clickFirstPart, clickLastPart, selectAll, home };
    struct Case {
        const char* language;
        Entry entry;
        const char* typed;
        QDate expected; // invalid: refused, the date kept
    };
    const QDate kept(2026, 3, 12);
    const Case cases[] = {
        {"de", Entry::tab, "05.07.2026", QDate(2026, 7, 5)},
        {"de", Entry::clickFirstPart, "05.07.2026", QDate(2026, 7, 5)},
        {"de", Entry::clickLastPart, "05.07.2026", QDate(2026, 7, 5)},
        {"de", Entry::selectAll, "05.07.2026", QDate(2026, 7, 5)},
        {"de", Entry::home, "05.07.2026", QDate(2026, 7, 5)},
        {"de", Entry::clickLastPart, "2027", QDate(2027, 3, 12)},
        {"de", Entry::clickFirstPart, "31.02.2026", {}},
        // The English order is month, day, year.
        {"en", Entry::tab, "07/05/2026", QDate(2026, 7, 5)},
        {"en", Entry::clickFirstPart, "07/05/2026", QDate(2026, 7, 5)},
        {"en", Entry::clickLastPart, "07/05/2026", QDate(2026, 7, 5)},
        {"en", Entry::selectAll, "07/05/2026", QDate(2026, 7, 5)},
        {"en", Entry::home, "07/05/2026", QDate(2026, 7, 5)},
        {"en", Entry::clickLastPart, "13/05/2026", {}},
    };
    const char* entries[] = {"Tab", "a click on the first part", "a click on the last part", "Ctrl+A", "Home"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.typed + " after " + entries[int(c.entry)]);
        LocalizationService::shared().setLanguage(QString::fromLatin1(c.language));
        std::unique_ptr<QWidget> form(new ImportReviewWrapper(state, someAudio(), {}, {}));
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        auto* field = UiTest::find<QDateEdit>(form.get(), "importDatePicker");
        ASSERT_NE(field, nullptr);
        field->setDate(kept);
        auto* line = field->findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        // The first digit of the first or the last part, in the field.
        const auto partAt = [&](bool last) {
            const QString text = line->text();
            const int position = last ? int(text.lastIndexOf(QRegularExpression(QStringLiteral("\\D")))) + 1 : 0;
            const QFontMetrics metrics(line->font());
            return QPoint(line->contentsRect().left() + 2 + metrics.horizontalAdvance(text.left(position))
                    + metrics.horizontalAdvance(QLatin1Char('0')) / 2,
                line->height() / 2);
        };
        switch (c.entry) {
        case Entry::tab:
            field->setFocus(Qt::TabFocusReason);
            break;
        case Entry::clickFirstPart:
            QTest::mouseClick(line, Qt::LeftButton, {}, partAt(false));
            break;
        case Entry::clickLastPart:
            QTest::mouseClick(line, Qt::LeftButton, {}, partAt(true));
            ASSERT_EQ(field->currentSectionIndex(), field->sectionCount() - 1) << "the click missed the year";
            break;
        case Entry::selectAll:
            QTest::mouseClick(line, Qt::LeftButton, {}, partAt(true));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            break;
        case Entry::home:
            QTest::mouseClick(line, Qt::LeftButton, {}, partAt(true));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
            break;
        }
        ASSERT_TRUE(field->hasFocus());
        for (const QChar ch : QString::fromUtf8(c.typed)) {
            const Qt::Key key = ch.isDigit() ? Qt::Key(Qt::Key_0 + ch.digitValue()) : Qt::Key(ch.unicode());
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), key, QString(ch), Qt::NoModifier);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto* refusal = form->findChild<QLabel*>(QStringLiteral("dateFieldRefusal"));
        if (c.expected.isValid()) {
            EXPECT_EQ(field->date().toString(Qt::ISODate), c.expected.toString(Qt::ISODate)) << field->text().toStdString();
            EXPECT_FALSE(refusal && refusal->isVisible());
        } else {
            EXPECT_EQ(field->date().toString(Qt::ISODate), kept.toString(Qt::ISODate)) << field->text().toStdString();
            EXPECT_TRUE(refusal && refusal->isVisible()) << "a day that does not exist is said as such";
        }
    }
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}
