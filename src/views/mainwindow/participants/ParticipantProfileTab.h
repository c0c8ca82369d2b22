#pragma once

#include <QWidget>

#include <functional>

class BriselButton;
class KitLabel;
class ParticipantProfileEditorModel;
class QPlainTextEdit;
class StoredParticipant;

// The Markdown profile of one person: the editor, the save button, the
// update stamp and the saved indicator.
class ParticipantProfileTab : public QWidget {
    Q_OBJECT
public:
    // `saveStore` writes the store and says whether it worked; by default the
    // store's own save.
    explicit ParticipantProfileTab(StoredParticipant* participant, QWidget* parent = nullptr);
    ParticipantProfileTab(StoredParticipant* participant, std::function<bool()> saveStore, QWidget* parent = nullptr);
    // Shows a draft kept by the embedding screen, which owns the model: the
    // text typed survives the tab.
    explicit ParticipantProfileTab(ParticipantProfileEditorModel& model, QWidget* parent = nullptr);

    ParticipantProfileEditorModel& model() const { return *model_; }

private:
    void build();
    void refresh();
    // Saves the draft, asking first when that would overwrite a stored
    // profile changed meanwhile.
    void save();

    ParticipantProfileEditorModel* model_;
    QWidget* banner_;
    QPlainTextEdit* editor_;
    QWidget* stamp_;
    KitLabel* stampText_;
    QWidget* savedIndicator_;
    BriselButton* save_;
};
