#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class BriselDeleteConfirmation;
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
    BriselDeleteConfirmation* deleteConfirmation_;
    RowGlow* glow_;
    ClockTimer* liveTimer_;
    bool syncingSelection_ = false;
    int removingRows_ = 0;
    bool focusScheduled_ = false;
    LibraryImportIntake* importIntake_ = nullptr;
    QPointer<QDialog> importSheet_;
};
