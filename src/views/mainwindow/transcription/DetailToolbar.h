#pragma once

#include <QWidget>

#include <memory>

class BriselButton;
class DetailToolbarModel;
class QMenu;
class QToolButton;
class Transcription;
class TranscriptionDetailViewModel;

// The detail screen's toolbar row: the one-click export with its menu, the
// speaker, retry, workshop and cancel buttons the status calls for, and the
// more-menu. What shows and what is enabled comes from DetailToolbarState.
class DetailToolbar : public QWidget {
    Q_OBJECT
public:
    DetailToolbar(std::shared_ptr<Transcription> transcription, DetailToolbarModel& model,
        TranscriptionDetailViewModel& screen, QWidget* parent = nullptr);

    // Filled afresh each time it opens, so it follows the record.
    void fillExportMenu(QMenu& menu);
    void fillMoreMenu(QMenu& menu);

private:
    void refresh();

    std::shared_ptr<Transcription> transcription_;
    DetailToolbarModel& model_;
    TranscriptionDetailViewModel& screen_;
    QToolButton* export_;
    BriselButton* assign_;
    BriselButton* speakerEdit_;
    BriselButton* retry_;
    BriselButton* workshop_;
    BriselButton* cancel_;
    QToolButton* more_;
};
