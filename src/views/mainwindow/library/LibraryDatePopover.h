#pragma once

#include <QDate>
#include <QWidget>

#include <functional>

class QCalendarWidget;

// The small popup that changes a meeting's day: a calendar and "Abbrechen" /
// "Speichern". Closing it any other way changes nothing.
class LibraryDatePopover : public QWidget {
    Q_OBJECT
public:
    LibraryDatePopover(const QDate& date, std::function<void(const QDate&)> save, QWidget* parent = nullptr);

    QCalendarWidget* calendar() const { return calendar_; }

private:
    QCalendarWidget* calendar_;
    std::function<void(const QDate&)> save_;
};
