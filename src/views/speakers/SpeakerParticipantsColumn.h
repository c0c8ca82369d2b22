#pragma once

#include "views/shared/TintedBox.h"

class BriselSectionHeader;
class KitLabel;
class LinkButton;
class QAbstractButton;
class QLineEdit;
class QListView;
class SpeakerAssignmentViewModel;
class SpeakerParticipantListModel;
class StoredParticipant;

// The participants column of the speaker-assignment window: the header with
// the company filter and the add button, the search, the keys line, the hint,
// the list of people to drag or click onto a speaker, and what an empty list
// says. It follows the window's view model through sync().
class SpeakerParticipantsColumn : public TintedBox {
    Q_OBJECT
public:
    SpeakerParticipantsColumn(SpeakerAssignmentViewModel& model, SpeakerParticipantListModel& chips, QWidget* parent);

    void sync();

private:
    // Return in the search: the one person shown, or the one of the name
    // typed, is taken as a click on her chip takes her; a name nobody has
    // makes her, and she is taken once the list holds her.
    void takeTyped();

    SpeakerAssignmentViewModel& model_;
    SpeakerParticipantListModel& chips_;
    BriselSectionHeader* participantsHeader_ = nullptr;
    LinkButton* companyFilter_ = nullptr;
    QLineEdit* search_ = nullptr;
    QAbstractButton* clearSearch_ = nullptr;
    KitLabel* keysLine_ = nullptr;
    QWidget* hint_ = nullptr;
    QListView* chipList_ = nullptr;
    QWidget* emptyList_ = nullptr;
    KitLabel* emptyText_ = nullptr;
    LinkButton* emptyShowAll_ = nullptr;
    // The name key of a person made by Return, until the list holds her.
    QString madeByReturn_;
};
