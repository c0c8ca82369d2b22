#pragma once

#include <QWidget>

class AppState;
class BriselDeleteConfirmation;
class CustomerDirectoryModel;
class ModelContext;
class QListView;
class QStackedWidget;
class SymbolButton;

// The "Unternehmen" section: the searchable list of companies beside the
// detail panel of the selected one, with the add sheet and the delete
// confirmation.
class CustomerListView : public QWidget {
    Q_OBJECT
public:
    CustomerListView(AppState& state, ModelContext& context, QWidget* parent = nullptr);

    // The list's row deletion: the rows in list order.
    void deleteCustomers(const QList<int>& rows);

private:
    void updateHeader();
    void updateContent();
    void updateDetail();
    void selectRowOfSelection();
    void presentAddSheet();

    AppState& state_;
    ModelContext& context_;
    CustomerDirectoryModel* model_;
    BriselDeleteConfirmation* confirmation_;
    SymbolButton* detailButton_;
    QStackedWidget* content_;
    QWidget* empty_;
    QWidget* noMatches_;
    QListView* list_;
    QWidget* detailColumn_;
    QWidget* detail_ = nullptr;
    bool rowsMoving_ = false;
};
