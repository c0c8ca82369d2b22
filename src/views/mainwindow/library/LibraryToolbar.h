#pragma once

#include <QWidget>

class LibraryViewModel;
class QMenu;
class QToolButton;

// The library's four menus: new recording or import, company filter, status
// filter and sort order. Labels and check marks always show the current
// choice, whoever made it.
class LibraryToolbar : public QWidget {
    Q_OBJECT
public:
    explicit LibraryToolbar(LibraryViewModel& model, QWidget* parent = nullptr);

signals:
    void newRecordingRequested();
    void importAudioRequested();
    void importVoiceMemoRequested();

private:
    void updateLabels();
    void fillCompanyMenu();
    void fillStatusMenu();
    void fillSortMenu();

    LibraryViewModel& model_;
    QToolButton* add_;
    QToolButton* company_;
    QToolButton* status_;
    QToolButton* sort_;
};
