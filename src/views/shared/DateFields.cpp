#include "views/shared/DateFields.h"

#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "views/shared/Color.h"
#include "views/shared/Theme.h"
#include "views/shared/TypedDates.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextCharFormat>
#include <QTimeEdit>

namespace {
// The calendar's month bar in the kit's colours: Qt fills it with the
// highlight's bright blue and writes on it in the highlighted text colour.
// Set again whenever the appearance changes the calendar's palette.
class CalendarLook : public QObject {
public:
    explicit CalendarLook(QCalendarWidget* calendar)
        : QObject(calendar)
        , calendar_(calendar)
    {
        setObjectName(QStringLiteral("kitCalendarLook"));
        calendar->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange)
            apply();
        return false;
    }

private:
    void apply()
    {
        const QPalette from = calendar_->palette();
        if (auto* bar = calendar_->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"))) {
            QPalette look;
            look.setColor(QPalette::Highlight, Theme::color(Theme::Role::controlBackground, from));
            look.setColor(QPalette::HighlightedText, Theme::color(Theme::Role::label, from));
            bar->setPalette(look);
        }
        // The chosen day in the kit's primary colour, not the highlight's
        // blue; the weekend in the secondary text colour, not Qt's red.
        if (auto* days = calendar_->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview"))) {
            QPalette look = days->palette();
            look.setColor(QPalette::Highlight, Color::briselPrimary(from));
            look.setColor(QPalette::HighlightedText, Qt::white);
            days->setPalette(look);
        }
        QTextCharFormat weekend = calendar_->weekdayTextFormat(Qt::Saturday);
        weekend.setForeground(Theme::color(Theme::Role::secondaryLabel, from));
        // Setting a format repaints the calendar, which changes no palette.
        calendar_->setWeekdayTextFormat(Qt::Saturday, weekend);
        calendar_->setWeekdayTextFormat(Qt::Sunday, weekend);
    }

    QCalendarWidget* calendar_;
};


// Alt+Down and F4 open a date field's calendar, as they open a combo box's
// list; Qt opens it only for a click on the arrow, and Alt+Down stepped the
// day, month or year under the cursor down instead.
class CalendarKeys : public QObject {
public:
    explicit CalendarKeys(QDateEdit* field)
        : QObject(field)
        , field_(field)
    {
        setObjectName(QStringLiteral("kitCalendarKeys"));
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool opens = (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier)
            || (key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier);
        if (!opens || !field_->calendarPopup() || field_->isReadOnly() || !field_->isEnabled())
            return false;
        event->accept();
        if (event->type() == QEvent::ShortcutOverride)
            return true;
        // The field opens its calendar on a press on its arrow, and only there.
        QStyleOptionComboBox option;
        option.initFrom(field_);
        option.editable = true;
        option.subControls = QStyle::SC_All;
        const QPoint arrow = field_->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, field_).center();
        QMouseEvent press(QEvent::MouseButtonPress, arrow, field_->mapToGlobal(arrow), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(field_, &press);
        return true;
    }

private:
    QDateEdit* field_;
};
}

namespace DateFields {

void followInterface(QDateEdit* field)
{
    const QLocale locale = LocalizationService::shared().locale();
    field->setLocale(locale);
    field->setDisplayFormat(L10n::dateFieldFormat());
    if (!field->findChild<QObject*>(QStringLiteral("kitTypedDates"), Qt::FindDirectChildrenOnly))
        TypedDates::watch(field);
    // The pop-up is a window of its own, which takes the system's language
    // rather than the field's.
    if (field->calendarPopup())
        followInterface(field->calendarWidget());
    if (!field->findChild<QObject*>(QStringLiteral("kitCalendarKeys"), Qt::FindDirectChildrenOnly))
        new CalendarKeys(field);
}

void followInterface(QCalendarWidget* calendar)
{
    const QLocale locale = LocalizationService::shared().locale();
    const QDate selected = calendar->selectedDate();
    calendar->setLocale(locale);
    calendar->setFirstDayOfWeek(locale.firstDayOfWeek());
    // Qt leaves the highlight in its old cell when the week's first day
    // moves; choosing the day afresh puts it on the day again. Quietly: the
    // day itself stays what it was.
    if (selected.isValid()) {
        const QSignalBlocker quiet(calendar);
        calendar->setSelectedDate(selected.addDays(selected < calendar->maximumDate() ? 1 : -1));
        calendar->setSelectedDate(selected);
    }
    if (!calendar->findChild<QObject*>(QStringLiteral("kitCalendarLook"), Qt::FindDirectChildrenOnly))
        new CalendarLook(calendar);
}

void followInterface(QTimeEdit* field)
{
    field->setLocale(LocalizationService::shared().locale());
    field->setDisplayFormat(L10n::timeFieldFormat());
}

}
