/*
 * Shows a meeting's attendees as chips and lets the user change them through a popover with a
 * people picker. The attendee model holds the truth: a removed chip or an edit in the picker goes
 * to the model, and its change signal rebuilds the chips and refills the picker. The confirmation
 * ticker triggers the same two steps. The popover and picker exist only while open, so both are
 * held by guarded pointers that are checked before use.
 */
#include "views/mainwindow/analysis/AttendeeSelectorView.h"

#include "localization/LocalizationService.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "presentation/ParticipantSearchPickerModel.h"
#include "presentation/attendees/AttendeeSelectorModel.h"
#include "services/speakers/SpeakerConfirmationTicker.h"
#include "services/store/DatabaseService.h"
#include "views/mainwindow/transcription/DetailPopover.h"
#include "views/shared/KitPalette.h"
#include "views/shared/BriselSectionHeader.h"
#include "views/shared/Color.h"
#include "views/shared/FlowLayout.h"
#include "views/shared/KitLabel.h"
#include "views/shared/ParticipantSearchPicker.h"
#include "views/shared/SelectedChip.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kPickerWidth = 360;
constexpr int kPopoverMargin = 16;
}

AttendeeSelectorView::AttendeeSelectorView(Transcription& transcription, SpeakerConfirmationTicker& ticker, QWidget* parent)
    : QWidget(parent)
    , transcription_(transcription)
    , model_(new AttendeeSelectorModel(transcription, DatabaseService::shared().modelContext(), this))
{
    setObjectName(QStringLiteral("AttendeeSelectorView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* title = new BriselSectionHeader(localized("Teilnehmer"), QStringLiteral("person.2"), this);
    title->layout()->setContentsMargins(0, 0, 0, 0);
    header->addWidget(title);
    header->addStretch(1);
    auto* notSet = new KitLabel(localized("Noch nicht gesetzt"), this);
    notSet->setObjectName(QStringLiteral("attendeesNotSet"));
    notSet->setFont(Theme::font(10));
    notSet->setColorRole(Theme::Role::secondaryLabel);
    notSet_ = notSet;
    header->addWidget(notSet_);
    column->addLayout(header);

    chips_ = new QWidget(this);
    chips_->setObjectName(QStringLiteral("attendeeChips"));
    auto* flow = new FlowLayout(4, chips_);
    flow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(chips_);

    // The button is a child of the chip container because it flows along with the chips, as the
    // last item of the same layout.
    auto* add = new QToolButton(chips_);
    add->setObjectName(QStringLiteral("attendeeAddButton"));
    add->setAutoRaise(true);
    add->setCursor(Qt::PointingHandCursor);
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setText(localized("Hinzufügen"));
    add->setFont(Theme::font(11));
    add->setIconSize(QSize(10, 10));
    KitPalette::follow(*add, [add] {
        // Starts from the button's current palette and replaces the text colour alone; the icon is
        // drawn anew because its colour is fixed when it is created.
        QPalette p = add->palette();
        p.setColor(QPalette::ButtonText, Color::briselPrimary(p));
        add->setPalette(p);
        add->setIcon(SymbolIcon::icon(QStringLiteral("plus.circle"), Color::briselPrimary(p)));
    });
    add->setStyleSheet(QStringLiteral("QToolButton { padding: 4px 8px; border: none; }"));
    connect(add, &QToolButton::clicked, this, &AttendeeSelectorView::openPicker);
    add_ = add;

    connect(model_, &AttendeeSelectorModel::changed, this, [this] {
        rebuildChips();
        feedPicker();
    });
    // A confirmed speaker assignment adds people behind our back.
    connect(&ticker, &SpeakerConfirmationTicker::revisionChanged, this, [this] {
        rebuildChips();
        feedPicker();
    });
    // The first fill happens here by hand, as no change signal has been sent yet; it also puts the
    // add button into the flow layout for the first time.
    rebuildChips();
}

// Empties the flow layout completely and builds it again from the model's list, so chips need no
// matching against earlier ones. The add button is taken out as well, but only its layout item is
// deleted.
void AttendeeSelectorView::rebuildChips()
{
    QLayout* flow = chips_->layout();
    while (QLayoutItem* item = flow->takeAt(0)) {
        // The add button stays: an open popover hangs on it.
        if (QWidget* w = item->widget(); w && w != add_) {
            // deleteLater() waits for the event loop, so the old chip is hidden now; otherwise it
            // would still be drawn beside its replacement for a moment.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting a widget's item leaves the
        // widget itself alive.
        delete item;
    }
    const QList<StoredParticipant*> attendees = model_->attendees();
    notSet_->setVisible(attendees.isEmpty());
    for (StoredParticipant* person : attendees) {
        auto* chip = new SelectedChip(person->name(), QString(), chips_);
        chip->setObjectName(QStringLiteral("attendeeChip"));
        // The id is captured by value rather than the person, since the removal runs later from
        // the event queue, when the pointer might no longer be valid.
        const QUuid id = person->id();
        connect(chip, &SelectedChip::removeClicked, this, [this, id] {
            // Removing deletes this chip: leave its click first.
            QMetaObject::invokeMethod(this, [this, id] { model_->removeAttendee(id); }, Qt::QueuedConnection);
        });
        flow->addWidget(chip);
        chip->takeTabPlaceBefore(add_);
    }

    // Added after the loop so that it follows the last chip, or stands alone when there are no
    // attendees.
    flow->addWidget(add_);
    chips_->updateGeometry();
    updateGeometry();
}

void AttendeeSelectorView::openPicker()
{
    // The pointer clears itself when the popover is destroyed, so a second click does nothing
    // while one exists and opens a new one afterwards.
    if (popover_)
        return;
    // The margins are added on both sides: 360 + 2 * 16 = 392, which leaves the picker its full
    // 360.
    popover_ = new DetailPopover(add_, kPickerWidth + 2 * kPopoverMargin);
    popover_->setObjectName(QStringLiteral("attendeePickerPopover"));
    auto* layout = new QVBoxLayout(popover_);
    layout->setContentsMargins(kPopoverMargin, kPopoverMargin, kPopoverMargin, kPopoverMargin);
    picker_ = new ParticipantSearchPicker(popover_);
    picker_->setObjectName(QStringLiteral("attendeePicker"));
    layout->addWidget(picker_);
    ParticipantSearchPickerModel& people = picker_->model();
    people.setTransientList(false);
    // Filled before the two connections below, so nothing the picker's model emits during this
    // first fill is written back as a user's edit.
    feedPicker();
    connect(&people, &ParticipantSearchPickerModel::selectedIDsEdited, model_, &AttendeeSelectorModel::schreibeAttendees);
    connect(&people, &ParticipantSearchPickerModel::addNameRequested, model_, &AttendeeSelectorModel::legePersonAn);
    popover_->present();
}

void AttendeeSelectorView::feedPicker()
{
    // Both change handlers call this whether or not the popover is open; the picker is its child
    // and goes with it, which leaves this pointer null.
    if (!picker_)
        return;
    ParticipantSearchPickerModel& people = picker_->model();
    people.setAllParticipants(model_->allParticipants());
    people.setCandidates(model_->kandidaten());
    people.setCustomerName(model_->firmenName());
    people.setSelectedIDs(model_->attendeeIDs());
}
