#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class BriselDeleteConfirmation;
class ImportCheckBanner;
class LibraryImportIntake;
class LibraryViewModel;
class QDialog;
class QLineEdit;
class QListView;
class QStackedWidget;
class RowGlow;
class ClockTimer;
class Transcription;

// The library: every meeting as a painted row, with search, company and
// status filters and the sort order, deletion after one confirmation, the
// per-meeting context menu, and the empty-library and no-match states.
class TranscriptionListView : public QWidget {
    Q_OBJECT
public:
    explicit TranscriptionListView(LibraryViewModel& model, QWidget* parent = nullptr);

    // Asks to delete the selected rows (the list's Delete command).
    void deleteSelectedRows();
    // The user left the library: the screen is kept for the next visit, which
    // starts as a new screen would (no search, no company chosen, the list at
    // its top, no import of this screen under way); the selection is the
    // window's and stays.
    void startAfresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildEmptyState();
    QWidget* buildReadingState();
    QWidget* buildSearchingState();
    QWidget* buildNoMatchState();
    void showContent();
    void showSelection();
    void selectionMoved();
    void contextMenu(const QPoint& pos);
    void requestDelete(const QList<Transcription*>& items);
    void openDatePopover(Transcription& t, const QRect& anchor);
    void askWorkshopType(const std::shared_ptr<Transcription>& t, bool retranscribe);
    void serveFocusRequest();
    void updateLiveTimer();
    void repaintRow(const QUuid& id);
    void syncImportSheet();
    void makeImportIntake();

    LibraryViewModel& model_;
    QLineEdit* search_;
    QStackedWidget* stack_;
    QListView* list_;
    QWidget* emptyState_;
    QWidget* readingState_;
    QWidget* searchingState_;
    QWidget* searchingLine_;
    QWidget* noMatchState_;
    QWidget* resetFilters_;
    QWidget* searchingResetFilters_;
    BriselDeleteConfirmation* deleteConfirmation_;
    RowGlow* glow_;
    ClockTimer* liveTimer_;
    bool syncingSelection_ = false;
    int removingRows_ = 0;
    bool focusScheduled_ = false;
    LibraryImportIntake* importIntake_ = nullptr;
    ImportCheckBanner* fileCheck_ = nullptr;
    QPointer<QDialog> importSheet_;
};
