#pragma once

#include <QWidget>

class CompanySearchPickerModel;
class CreateRowButton;
class KitLabel;
class PickerKeyboard;
class QListView;
class SearchField;
class SearchPickerField;

// The company chooser other screens embed: chosen companies as removable
// chips, a search field with up to eight results and a create row, and the
// most-used companies as one-click suggestions. The embedding screen feeds the
// companies and its selection into model() and listens to its
// selectedIDsEdited and createCompanyRequested.
class CompanySearchPicker : public QWidget {
    Q_OBJECT
public:
    explicit CompanySearchPicker(int frequentCount = 4, QWidget* parent = nullptr);

    CompanySearchPickerModel& model() const { return *model_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildChips();
    void rebuildFrequent();

    CompanySearchPickerModel* model_;
    QWidget* chips_;
    SearchPickerField* search_;
    SearchField* field_;
    QWidget* results_;
    KitLabel* caption_;
    QListView* list_;
    CreateRowButton* create_;
    PickerKeyboard* keyboard_;
    QWidget* frequent_;
    QWidget* frequentChips_;
    QList<QUuid> shownChips_;
    QList<QUuid> shownFrequent_;
    bool shown_ = false;
};
