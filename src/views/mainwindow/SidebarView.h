#pragma once

#include <QWidget>

class MainWindowViewModel;
class QListView;
class SidebarModel;

// The main window's left column: the sections in their groups with the
// library count, the recording and import commands, a small menu, and the
// demo-mode switch at the bottom. A click selects a section or raises one of
// the window's requests; the sidebar opens nothing itself.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    explicit SidebarView(MainWindowViewModel& model, QWidget* parent = nullptr);

    // The width at which every row shows its whole title (German titles are
    // the long ones).
    int fittingWidth() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSelection();
    void markSection();
    void activate(const QModelIndex& index);

    MainWindowViewModel& model_;
    SidebarModel* rows_;
    QListView* list_;
};
