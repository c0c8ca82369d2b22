#pragma once

#include "presentation/DetailTab.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// A finished toolbar export, shown as a toast for a few seconds.
struct ExportToast {
    QUuid id = QUuid::createUuid();
    QString message;
    QUrl url;
    bool useObsidian = false;
};

// An export of the toolbar that found its file already there: the folder it
// tried and the file the user is asked to replace.
struct ToolbarOverwriteRequest {
    QUuid id = QUuid::createUuid();
    QString folder;
    QString fileURL;
};

// The dialogs the screen can show, one at a time.
enum class DetailDialog {
    loginSheet,
    loginRequired,
    reTranscribeConfirm,
    armWorkshop,
    revertWorkshop,
    convertWorkshop,
    // The gate's question before a retry: the kept job no longer fits, or a
    // start was never answered.
    keptJobQuestion,
};

// The state of one meeting's detail screen. Everything here starts afresh for
// every meeting; only the chosen tab is kept in the settings, so it carries
// over to the next meeting and the next launch.
class TranscriptionDetailViewModel : public QObject {
    Q_OBJECT
public:
    explicit TranscriptionDetailViewModel(QObject* parent = nullptr);
    ~TranscriptionDetailViewModel() override;

    // Read from the settings on every call, so a change made elsewhere shows.
    DetailTab selectedTab() const;
    void setSelectedTab(DetailTab tab);

    std::optional<DetailTab> hoveredTab() const { return hoveredTab_; }
    void hoverEntered(DetailTab tab);
    // Only clears a hover that still names this tab: leaving A may arrive
    // after entering B.
    void hoverLeft(DetailTab tab);

    bool hidePublikum() const { return hidePublikum_; }
    void setHidePublikum(bool hide);
    bool isEditingTitle() const { return isEditingTitle_; }
    void setEditingTitle(bool editing);

    const std::optional<ExportToast>& exportToast() const { return exportToast_; }
    // A newer toast replaces the older one and gets its own full time.
    void showExportToast(ExportToast toast);
    void dismissExportToast();

    static constexpr qint64 exportToastMs = 4000;

    // The dialog to show; the screen clears it however the dialog closes.
    std::optional<DetailDialog> dialog() const { return dialog_; }
    void present(DetailDialog dialog);
    void dismissDialog();

    const std::optional<ToolbarOverwriteRequest>& toolbarOverwriteRequest() const { return overwriteRequest_; }
    void setToolbarOverwriteRequest(std::optional<ToolbarOverwriteRequest> request);

    // A retry or workshop start from this screen is on its way.
    bool isRetrying() const { return isRetrying_; }
    void setRetrying(bool retrying);

    void requestDelete() { emit deleteRequested(); }

signals:
    void selectedTabChanged();
    void hoveredTabChanged();
    void hidePublikumChanged();
    void isEditingTitleChanged();
    void exportToastChanged();
    void dialogChanged();
    void toolbarOverwriteRequestChanged();
    void isRetryingChanged();
    // The user asked to delete the meeting; the screen asks for confirmation.
    void deleteRequested();

private:
    std::optional<DetailTab> hoveredTab_;
    bool hidePublikum_ = false;
    bool isEditingTitle_ = false;
    std::optional<ExportToast> exportToast_;
    quint64 toastTimer_ = 0;
    std::optional<DetailDialog> dialog_;
    std::optional<ToolbarOverwriteRequest> overwriteRequest_;
    bool isRetrying_ = false;
};
