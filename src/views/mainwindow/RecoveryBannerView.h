#pragma once

#include <QPointer>
#include <QWidget>

class AppState;
class BriselButton;
class KitLabel;
class QAbstractButton;
class QListView;
class QMessageBox;
class RecoveryBannerModel;
class RecoveryService;

// The banner above the main window's content that offers recordings left
// behind unsaved: up to three as rows, more as one group that opens. Each can
// be restored into the save sheet or discarded after a question; the group
// can discard all of them after one question. Takes no room while there is
// nothing to offer. Its state lives in RecoveryBannerModel.
class RecoveryBannerView : public QWidget {
    Q_OBJECT
public:
    RecoveryBannerView(AppState& appState, RecoveryService& recoveryService, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void syncDialogs();
    void askDiscard();
    void askMassDiscard();

    RecoveryBannerModel* model_;
    QAbstractButton* groupHeader_ = nullptr;
    KitLabel* groupLabel_ = nullptr;
    QListView* list_ = nullptr;
    QWidget* discardAllRow_ = nullptr;
    BriselButton* discardAll_ = nullptr;
    QPointer<QMessageBox> discardDialog_;
    QPointer<QMessageBox> massDialog_;
};
