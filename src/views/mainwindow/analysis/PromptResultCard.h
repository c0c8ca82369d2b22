#pragma once

#include <QUuid>
#include <QWidget>

class PromptResultListModel;
class QToolButton;

// The card of one stored prompt answer: the prompt's title, when it ran, a
// copy button with its short "Kopiert!" mark, and the answer as plain text
// that can be selected. Its context menu copies or asks to delete.
class PromptResultCard : public QWidget {
    Q_OBJECT
public:
    PromptResultCard(PromptResultListModel& model, int row, QWidget* parent = nullptr);

    QUuid resultID() const { return id_; }
    // Follows the copied mark of the model.
    void syncCopied();

signals:
    void deleteRequested(const QUuid& id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showMenu(const QPoint& pos);

    PromptResultListModel& model_;
    QUuid id_;
    QToolButton* copy_;
};
