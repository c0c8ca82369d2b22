#pragma once

#include <QWidget>

class AppState;
class BriselButton;
class CompanyContextEditorModel;
class Customer;
class KitLabel;
class ModelContext;
class QPlainTextEdit;

// The company context card: free background knowledge about the company for
// the meeting summary, capped at 2000 UTF-16 units, saved on request and when
// the field or the card is left, with a draft the backend can suggest.
class CompanyContextEditor : public QWidget {
    Q_OBJECT
public:
    CompanyContextEditor(Customer* customer, AppState& state, ModelContext& context, QWidget* parent = nullptr);
    ~CompanyContextEditor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateFromModel();

    CompanyContextEditorModel* model_;
    bool demo_;
    bool hidden_ = false;
    KitLabel* counter_;
    QPlainTextEdit* field_ = nullptr;
    QWidget* pendingHint_ = nullptr;
    KitLabel* error_ = nullptr;
    BriselButton* suggest_ = nullptr;
    QWidget* progress_ = nullptr;
    BriselButton* discard_ = nullptr;
    QWidget* saved_ = nullptr;
    BriselButton* save_ = nullptr;
};
