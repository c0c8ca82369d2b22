#pragma once

#include <QAbstractButton>

class AIAnalysisViewModel;
class KitLabel;
class QMenu;
class QProgressBar;
class SymbolView;

// "Analyse ausführen": a rounded button with a thin border that drops down
// the summary entry and the user's own prompts. Its symbol turns into a
// small progress bar while a run of the tab is in progress.
class AnalysisRunMenu : public QAbstractButton {
    Q_OBJECT
public:
    explicit AnalysisRunMenu(AIAnalysisViewModel& model, QWidget* parent = nullptr);

    // Follows the model: enabled state and the busy look.
    void sync();
    // The entries as they are now; built afresh for each opening.
    QMenu* buildMenu(QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void open();

    AIAnalysisViewModel& model_;
    SymbolView* plus_;
    QProgressBar* busy_;
    KitLabel* title_;
    SymbolView* chevron_;
};
