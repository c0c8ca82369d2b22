#include "views/mainwindow/library/LibraryDatePopover.h"

#include "localization/LocalizationService.h"
#include "views/shared/BriselButton.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>

LibraryDatePopover::LibraryDatePopover(const QDate& date, std::function<void(const QDate&)> save, QWidget* parent)
    : QWidget(parent, Qt::Popup)
    , save_(std::move(save))
{
    setObjectName(QStringLiteral("libraryDatePopover"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(280);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    auto* headline = new KitLabel(localized("Datum ändern"), this);
    headline->setFont(Theme::font(13, QFont::DemiBold));
    headline->setAlignment(Qt::AlignCenter);
    column->addWidget(headline);
    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("libraryDatePicker"));
    calendar_->setSelectedDate(date);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    column->addWidget(calendar_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new BriselButton(localized("Abbrechen"), {}, BriselButton::ButtonStyle::secondary, false, [this] { close(); }, this);
    cancel->setObjectName(QStringLiteral("libraryDateCancel"));
    auto* store = new BriselButton(localized("Speichern"), {}, BriselButton::ButtonStyle::primary, false, [this] {
        if (save_)
            save_(calendar_->selectedDate());
        close();
    }, this);
    store->setObjectName(QStringLiteral("libraryDateSave"));
    buttons->addWidget(cancel);
    buttons->addWidget(store);
    buttons->addStretch(1);
    column->addLayout(buttons);
}
