#pragma once

#include "views/mainwindow/transcription/DetailPopover.h"

#include <memory>

class BriselButton;
class CustomerPickerModel;
class QLineEdit;
class QListView;
class QStackedWidget;
class Transcription;

// The detail header's company popover: every company with a check mark for
// the meeting's own; a click links or unlinks at once, and a field at the
// bottom creates a company and links it in one step.
class CustomerPickerPopover : public DetailPopover {
    Q_OBJECT
public:
    CustomerPickerPopover(std::shared_ptr<Transcription> transcription, QWidget* anchor);

    CustomerPickerModel& model() const { return *model_; }

private:
    void refresh();

    CustomerPickerModel* model_;
    QStackedWidget* listArea_;
    QListView* list_;
    QWidget* emptyState_;
    QWidget* newButtonRow_;
    QWidget* newField_;
    QLineEdit* nameField_;
    BriselButton* create_;
};
