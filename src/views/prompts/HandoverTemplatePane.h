#pragma once

#include <QScrollArea>

class BriselButton;
class KitLabel;
class PromptLibraryViewModel;
class QPlainTextEdit;

// The editor of the agent hand-over template. It works on the library's
// draft; only "Speichern" writes the setting.
class HandoverTemplatePane : public QScrollArea {
    Q_OBJECT
public:
    HandoverTemplatePane(PromptLibraryViewModel& model, QWidget* parent = nullptr);

private:
    void refresh();

    PromptLibraryViewModel& model_;
    QPlainTextEdit* editor_;
    KitLabel* saved_;
    KitLabel* saveError_;
};
