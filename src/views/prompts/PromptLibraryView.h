#pragma once

#include <QWidget>

class BriselDeleteConfirmation;
class CloudAuthService;
class ModelContext;
class PromptLibraryViewModel;
class QListView;
class QMenu;
class UserDefaults;

// The "Prompts" section: the list of the hand-over template and the stored
// prompts on the left, the editor of the selected entry on the right.
class PromptLibraryView : public QWidget {
    Q_OBJECT
public:
    explicit PromptLibraryView(ModelContext& context, QWidget* parent = nullptr);
    PromptLibraryView(ModelContext& context, CloudAuthService& auth, UserDefaults& defaults, QWidget* parent = nullptr);

    PromptLibraryViewModel& model() const { return *model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateState();
    void updateDetail();
    void selectRowOfSelection();
    void selectRow(int row);
    void createPrompt();
    void showContextMenu(const QPoint& pos);
    template <class Fn>
    void changeModel(Fn&& fn);

    ModelContext& context_;
    PromptLibraryViewModel* model_;
    BriselDeleteConfirmation* confirmation_;
    QWidget* signInHint_;
    QListView* list_;
    QWidget* emptyState_;
    QWidget* detailColumn_;
    QWidget* detail_ = nullptr;
    bool changing_ = false;
};
