#pragma once

#include "views/shared/BriselSheet.h"

class BriselButton;
class QLineEdit;
class SpeakerAssignmentViewModel;

// The small sheet of the speaker-assignment window that creates a person
// under the meeting's first company.
class SpeakerAddParticipantSheet : public BriselSheet {
    Q_OBJECT
public:
    SpeakerAddParticipantSheet(SpeakerAssignmentViewModel& model, QWidget* parent = nullptr);

private:
    SpeakerAssignmentViewModel& model_;
    QLineEdit* name_;
    BriselButton* add_;
};
