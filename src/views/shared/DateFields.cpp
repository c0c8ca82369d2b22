#include "views/shared/DateFields.h"

#include "localization/LocalizationService.h"
#include "views/shared/Theme.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QEvent>
#include <QLocale>
#include <QSignalBlocker>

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
        auto* bar = calendar_->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
        if (!bar)
            return;
        const QPalette from = calendar_->palette();
        QPalette look;
        look.setColor(QPalette::Highlight, Theme::color(Theme::Role::controlBackground, from));
        look.setColor(QPalette::HighlightedText, Theme::color(Theme::Role::label, from));
        bar->setPalette(look);
    }

    QCalendarWidget* calendar_;
};
}

namespace DateFields {

void followInterface(QDateEdit* field)
{
    const QLocale locale = LocalizationService::shared().locale();
    field->setLocale(locale);
    // The short format's two-digit year reads as a day in the English order
    // ("3/12/26"); four digits leave no doubt which number is the year.
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    field->setDisplayFormat(format);
    // The pop-up is a window of its own, which takes the system's language
    // rather than the field's.
    if (field->calendarPopup())
        followInterface(field->calendarWidget());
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

}
