#pragma once

#include <QScrollArea>

#include <functional>
#include <memory>

class BriselButton;
class CustomPrompt;
class KitLabel;
class PromptDetailModel;
class QLineEdit;
class QPlainTextEdit;

// The editor of one stored prompt: title, text, the reset of the built-in
// profile template, the saved mark and "Speichern". Each prompt gets a fresh
// pane.
class PromptDetailPane : public QScrollArea {
    Q_OBJECT
public:
    PromptDetailPane(std::shared_ptr<CustomPrompt> prompt, std::function<bool()> saveStore, QWidget* parent = nullptr);

    PromptDetailModel& model() const { return *model_; }

private:
    void refresh();

    PromptDetailModel* model_;
    QLineEdit* title_;
    QPlainTextEdit* text_;
    BriselButton* reset_;
    KitLabel* saved_;
    BriselButton* save_;
};
