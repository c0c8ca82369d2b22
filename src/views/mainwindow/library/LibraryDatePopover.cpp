/*
 * Lets the user pick a day and hands it to the `save` callback; the popup itself stores nothing.
 * The constructor builds the calendar and both buttons, then syncSave() asks the `refusal`
 * callback whether saving is allowed. That question is asked again when the database reports
 * damage, so an open popup can lose its save button.
 */
#include "views/mainwindow/library/LibraryDatePopover.h"

#include "localization/LocalizationService.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"
#include "views/shared/BriselButton.h"
#include "views/shared/DateFields.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>

LibraryDatePopover::LibraryDatePopover(const QDate& date, std::function<void(const QDate&)> save, Refusal refusal, QWidget* parent)
    : QWidget(parent, Qt::Popup)
    , save_(std::move(save))
    , refusal_(std::move(refusal))
{
    setObjectName(QStringLiteral("libraryDatePopover"));
    // The popup deletes itself once closed, so a caller can show it and keep no pointer.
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
    DateFields::followInterface(calendar_);
    calendar_->setSelectedDate(date);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    column->addWidget(calendar_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new BriselButton(localized("Abbrechen"), {}, BriselButton::ButtonStyle::secondary, false, [this] { close(); }, this);
    cancel->setObjectName(QStringLiteral("libraryDateCancel"));
    // The day is read and handed over before close(), since closing also starts the popup's
    // deletion. An empty `save_` just closes.
    store_ = new BriselButton(localized("Speichern"), {}, BriselButton::ButtonStyle::primary, false, [this] {
        if (save_)
            save_(calendar_->selectedDate());
        close();
    }, this);
    store_->setObjectName(QStringLiteral("libraryDateSave"));
    store_->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::edit));
    buttons->addWidget(cancel);
    buttons->addWidget(store_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    if (DatabaseService::isStarted())
        connect(&DatabaseService::shared(), &DatabaseService::storeDamaged, this, &LibraryDatePopover::syncSave);
    syncSave();
}

// An empty `refusal_` counts as no objection. The tooltip is cleared as well, so an old reason
// does not linger on an enabled button.
void LibraryDatePopover::syncSave()
{
    const auto refusal = refusal_ ? refusal_() : std::nullopt;
    store_->setEnabled(!refusal);
    store_->setToolTip(refusal ? *refusal : QString());
}
