#pragma once

#include <QUuid>
#include <QWidget>

class CreateRowButton;
class KitLabel;
class ParticipantSearchPickerModel;
class PickerKeyboard;
class QListView;
class SearchField;
class SearchPickerField;
class SymbolButton;

// The people chooser other screens embed: chosen people as chips, a search
// over all people, the people the caller suggests, a typed new name handed
// back, and the count of further speakers without a name. The embedding
// screen feeds model() and listens to its selectedIDsEdited,
// fallbackCountEdited and addNameRequested.
class ParticipantSearchPicker : public QWidget {
    Q_OBJECT
public:
    explicit ParticipantSearchPicker(QWidget* parent = nullptr);

    ParticipantSearchPickerModel& model() const { return *model_; }

    static constexpr int maxListHeight = 196;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuildChips();

    ParticipantSearchPickerModel* model_;
    QWidget* chips_;
    SearchPickerField* search_;
    SearchField* field_;
    QWidget* emptyDatabase_;
    CreateRowButton* addRow_;
    PickerKeyboard* keyboard_;
    QWidget* noParticipants_;
    QWidget* suggestions_;
    KitLabel* header_;
    QListView* list_;
    QWidget* unknownRow_;
    SymbolButton* minus_;
    SymbolButton* plus_;
    KitLabel* count_;
    KitLabel* summary_;
    QList<std::pair<QUuid, QString>> shownChips_;
};
