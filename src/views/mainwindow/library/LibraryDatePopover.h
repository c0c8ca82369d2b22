#pragma once

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

class BriselButton;
class QCalendarWidget;

// The small popup that changes a meeting's day: a calendar and "Abbrechen" /
// "Speichern". Closing it any other way changes nothing. "Speichern" is
// disabled, saying why, while `refusal` names a reason: the library may turn
// out damaged while the popup is open.
class LibraryDatePopover : public QWidget {
    Q_OBJECT
public:
    using Refusal = std::function<std::optional<QString>()>;

    LibraryDatePopover(const QDate& date, std::function<void(const QDate&)> save, Refusal refusal, QWidget* parent = nullptr);

    QCalendarWidget* calendar() const { return calendar_; }

private:
    void syncSave();

    QCalendarWidget* calendar_;
    BriselButton* store_;
    std::function<void(const QDate&)> save_;
    Refusal refusal_;
};
