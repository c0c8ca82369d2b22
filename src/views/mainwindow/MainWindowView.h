#pragma once

#include "views/mainwindow/MainWindowScreens.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

class AppState;
class AudioImportIntake;
class DropHighlightView;
class ErrorBannerView;
class MainWindowViewModel;
class QDialog;
class QSplitter;
class QVBoxLayout;
class RecordingBar;
class ReviewWaitingBand;
class ImportCheckBanner;
class ToastView;
class Transcription;
class TranscriptionListView;

// The main window once the first-run wizard is done: the recovery banner,
// the recording bar while a recording runs, and three columns (sidebar, the
// selected section's screen, the library's detail column). It turns what
// other parts of the program request through AppState into navigation,
// sheets, a toast and an error banner.
class MainWindowView : public QWidget {
    Q_OBJECT
public:
    explicit MainWindowView(AppState& state, QWidget* parent = nullptr);
    ~MainWindowView() override;

    static constexpr int sidebarMinWidth = 180;
    // Room for the longest German row title ("Transkripte zusammenführen") at
    // the desktop font; 200 would shorten it.
    static constexpr int sidebarIdealWidth = 250;
    static constexpr int sidebarMaxWidth = 250;
    static constexpr int contentMinWidth = 280;
    static constexpr int contentIdealWidthWithDetail = 350;
    static constexpr int contentMaxWidthWithDetail = 450;
    static constexpr int detailMinWidth = 400;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSection();
    void showDetail();
    void showRecordingBar();
    void showToast();
    void showErrorNotice();
    // The error banner's retry of `meeting`'s transcription, asked first as
    // the meeting's own retry asks.
    void askAboutKeptJob(const std::shared_ptr<Transcription>& meeting);
    void prepareSheet(QDialog* sheet, QSize minimum, QSize ideal, QSize maximum);
    void syncSaveSheet();
    // `asked`: the user went to the suggestions, which then open whatever the
    // keyboard was doing.
    void syncReviewSheet(bool asked = false);
    // The user works in another window of ours (the speaker window, say): a
    // sheet that comes by itself waits for the user to come back here.
    bool userIsElsewhere() const;
    // The keyboard is in a field of this window where the user types: a
    // sheet that comes by itself would take what is typed next.
    bool userIsTyping() const;
    void syncImportSheet();
    void bringRecorderForward();

    AppState& state_;
    MainWindowViewModel* model_;
    AudioImportIntake* intake_;
    MainWindowContext context_;
    QVBoxLayout* layout_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* contentColumn_ = nullptr;
    QWidget* content_ = nullptr;
    // Made at the first visit and kept, hidden, while other sections show.
    TranscriptionListView* library_ = nullptr;
    QWidget* detailColumn_ = nullptr;
    QWidget* detail_ = nullptr;
    QUuid detailId_;
    RecordingBar* recordingBar_ = nullptr;
    ToastView* toast_ = nullptr;
    ImportCheckBanner* fileCheck_ = nullptr;
    ErrorBannerView* errorBanner_ = nullptr;
    QPointer<QDialog> saveSheet_;
    QPointer<QDialog> reviewSheet_;
    QUuid reviewSheetId_;
    // The suggestions whose sheet was closed with lines left: they wait in
    // the band until the user goes to them.
    QUuid parkedReviewId_;
    ReviewWaitingBand* reviewBand_ = nullptr;
    QWidget* columns_ = nullptr;
    DropHighlightView* dropHighlight_ = nullptr;
    QPointer<QDialog> importSheet_;
    QString importSheetFile_;
};
