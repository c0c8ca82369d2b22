#pragma once

#include <QPointer>
#include <QWidget>

class AttendeeSelectorModel;
class DetailPopover;
class ParticipantSearchPicker;
class QLabel;
class QToolButton;
class SpeakerConfirmationTicker;
class Transcription;

// Who attended the meeting, as removable chips with an add button whose
// popover searches people and creates new ones. Every change is stored at
// once; the chips are rebuilt from the stored attendees after each change and
// whenever a speaker assignment is confirmed elsewhere.
class AttendeeSelectorView : public QWidget {
    Q_OBJECT
public:
    AttendeeSelectorView(Transcription& transcription, SpeakerConfirmationTicker& ticker, QWidget* parent = nullptr);

    AttendeeSelectorModel& model() const { return *model_; }

private:
    void rebuildChips();
    void openPicker();
    void feedPicker();

    Transcription& transcription_;
    AttendeeSelectorModel* model_;
    QLabel* notSet_;
    QWidget* chips_;
    QToolButton* add_ = nullptr;
    QPointer<DetailPopover> popover_;
    QPointer<ParticipantSearchPicker> picker_;
};
