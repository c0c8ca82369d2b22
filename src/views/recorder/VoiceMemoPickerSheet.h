#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class BriselButton;
class KitLabel;
class QLabel;
class QListView;
class QStackedWidget;
class VoiceMemoPickerViewModel;

// The content of the window "voice-memos": the recordings of the Voice Memos
// folder, or of a folder the user chose, to tick and hand on for import;
// without recordings it explains the other ways in.
class VoiceMemoPickerSheet : public QWidget {
    Q_OBJECT
public:
    explicit VoiceMemoPickerSheet(std::function<void(const QStringList&)> onSelect, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* titleBar();
    QWidget* folderRow();
    QWidget* loadingView();
    QWidget* consentView();
    QWidget* emptyView();
    QWidget* listView();
    void refresh();
    void selectCustomFolder();
    void requestConsent();

    VoiceMemoPickerViewModel* viewModel_ = nullptr;
    QWidget* folderRow_ = nullptr;
    KitLabel* folderPath_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* consent_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* list_ = nullptr;
    QListView* listView_ = nullptr;
    BriselButton* importButton_ = nullptr;
    QLabel* scanning_ = nullptr;
};
