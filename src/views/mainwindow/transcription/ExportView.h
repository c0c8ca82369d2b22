/*
 * Declares the export page as a thin widget over a model that it creates and owns. The constructor
 * builds the child widgets once, and refresh() keeps them in step with the model.
 */
#pragma once

#include <QWidget>

#include <memory>

class AppState;
class BriselButton;
class ExportViewModel;
class KitLabel;
class QCheckBox;
class QComboBox;
class QPushButton;
class QScrollArea;
class SymbolView;
class Transcription;
class TintedBox;

// The detail screen's export tab: format, target folder, preview, the
// hand-over switch, the export and what can follow it. Its state lives in
// ExportViewModel; this widget shows it and forwards the user's actions.
class ExportView : public QWidget {
    Q_OBJECT
public:
    ExportView(std::shared_ptr<Transcription> transcription, AppState& appState, QWidget* parent = nullptr);

    // The reference stays valid as long as this view does, since the model is its child.
    ExportViewModel& model() const { return *model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    // Moves state from the model to the widgets, not the other way.
    void refresh();
    void styleFormatButtons();
    void selectCustomFolder();
    void askToOverwrite();

    // Deleted by Qt through its parent, as are the widgets below; none of these pointers may be
    // deleted by hand.
    ExportViewModel* model_;
    // The widget pointers are null until build() has run in the constructor.
    QScrollArea* scroll_ = nullptr;
    QPushButton* markdown_ = nullptr;
    QPushButton* text_ = nullptr;
    QWidget* companyRow_ = nullptr;
    QComboBox* companyPicker_ = nullptr;
    TintedBox* folderBox_ = nullptr;
    KitLabel* folderName_ = nullptr;
    KitLabel* folderPath_ = nullptr;
    SymbolView* sourceSymbol_ = nullptr;
    KitLabel* sourceText_ = nullptr;
    QWidget* manualRow_ = nullptr;
    QPushButton* saveAsDefault_ = nullptr;
    TintedBox* warningBox_ = nullptr;
    QWidget* preview_ = nullptr;
    KitLabel* previewName_ = nullptr;
    KitLabel* previewTarget_ = nullptr;
    QCheckBox* copySwitch_ = nullptr;
    TintedBox* successBox_ = nullptr;
    KitLabel* exportedAt_ = nullptr;
    BriselButton* openInObsidian_ = nullptr;
    KitLabel* obsidianMissing_ = nullptr;
    TintedBox* confirmation_ = nullptr;
    KitLabel* confirmationText_ = nullptr;
    TintedBox* errorRow_ = nullptr;
    KitLabel* errorText_ = nullptr;
    TintedBox* unreadableRow_ = nullptr;
    KitLabel* unreadableText_ = nullptr;
    BriselButton* copyPrompt_ = nullptr;
    BriselButton* exportButton_ = nullptr;
    // True while the overwrite dialog is open, so that a refresh during it does not raise a second
    // one.
    bool asking_ = false;
};
