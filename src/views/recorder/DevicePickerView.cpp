/*
 * Builds the microphone menu with its heading and caption, and mirrors the view model into them. A
 * pick goes to the view model as a device, and its changed signal brings the result back through
 * refresh(), which sets the row, the lock and the caption together. The recording flag takes the
 * same way: it is handed to the view model and read back from there.
 */
#include "views/recorder/DevicePickerView.h"

#include "localization/LocalizationService.h"
#include "presentation/DevicePickerViewModel.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/Theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QVBoxLayout>

DevicePickerView::DevicePickerView(
    AudioDeviceManager& deviceManager, AudioRecorderService& audioRecorder, bool isRecording, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("devicePicker"));
    viewModel_ = new DevicePickerViewModel(deviceManager, audioRecorder, isRecording, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* label = new KitLabel(localized("Audio-Eingang"), this);
    label->setFont(Theme::font(13));
    label->setColorRole(Theme::Role::secondaryLabel);
    column->addLayout(KitLayout::iconLabelRow(QStringLiteral("mic.fill"), 13, label));

    picker_ = new QComboBox(this);
    picker_->setObjectName(QStringLiteral("deviceMenu"));
    picker_->setAccessibleName(localized("Audio-Eingang"));
    picker_->setModel(&viewModel_->model());
    // The width follows the 12 characters below, not the longest device name, which keeps the
    // column narrow.
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker_->setMinimumContentsLength(12);
    column->addWidget(picker_);

    caption_ = new KitLabel(QString(), this);
    caption_->setObjectName(QStringLiteral("deviceCaption"));
    caption_->setFont(Theme::font(11));
    caption_->setColorRole(Theme::Role::secondaryLabel);
    caption_->setElideMode(Qt::ElideRight);
    column->addWidget(caption_);

    connect(picker_, qOverload<int>(&QComboBox::activated), this, [this](int row) {
        if (!syncing_)
            viewModel_->choose(viewModel_->model().deviceAt(row));
    });
    connect(viewModel_, &DevicePickerViewModel::changed, this, &DevicePickerView::refresh);
    // The first fill is done by hand, because changed has not been heard yet.
    refresh();
}

void DevicePickerView::setIsRecording(bool value)
{
    viewModel_->setIsRecording(value);
}

// Sets everything from the view model anew, so it can run at any time and more than once.
void DevicePickerView::refresh()
{
    syncing_ = true;
    picker_->setCurrentIndex(viewModel_->selectedRow());
    syncing_ = false;
    // An empty menu would look like a choice not yet made.
    const bool noInput = viewModel_->model().rowCount() == 0;
    // A combo box draws its placeholder only while no row is current, as is the case with an empty
    // model.
    picker_->setPlaceholderText(noInput ? localized("Kein Audio-Eingang gefunden") : QString());
    picker_->setEnabled(!viewModel_->isRecording() && !noInput);
    caption_->setText(viewModel_->caption());
    // An empty caption is hidden, so the column keeps no blank line and no spacing for it.
    caption_->setVisible(!viewModel_->caption().isEmpty());
}
