#pragma once

#include "views/shared/BriselSheet.h"

class BriselButton;
class QLineEdit;
class QVBoxLayout;
class SpeakerAssignmentViewModel;

// Asks who gave a keynote that has no attendee yet, with a name search over
// the stored people; the chosen person becomes the main speaker.
class MainSpeakerPromptSheet : public BriselSheet {
    Q_OBJECT
public:
    MainSpeakerPromptSheet(SpeakerAssignmentViewModel& model, QWidget* parent = nullptr);

private:
    void rebuildMatches();
    void syncConfirm();

    SpeakerAssignmentViewModel& model_;
    QLineEdit* name_;
    QWidget* matches_;
    QVBoxLayout* matchesLayout_;
    BriselButton* confirm_;
};
