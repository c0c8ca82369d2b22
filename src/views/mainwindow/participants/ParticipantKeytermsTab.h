#pragma once

#include <QPointer>
#include <QWidget>

class FlowLayout;
class KitLabel;
class QLineEdit;
class BriselIconButton;
class StoredParticipant;

// The person's own key terms as removable chips, and a field that adds one.
class ParticipantKeytermsTab : public QWidget {
    Q_OBJECT
public:
    explicit ParticipantKeytermsTab(StoredParticipant* participant, QWidget* parent = nullptr);

    void addTerm();

private:
    void rebuildChips();

    QPointer<StoredParticipant> participant_;
    QWidget* chips_;
    KitLabel* empty_;
    QLineEdit* input_;
    BriselIconButton* add_;
};
