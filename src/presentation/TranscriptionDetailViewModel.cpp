/*
 * Holds the passing state of the detail screen and signals its changes. Most setters return early
 * when nothing would change, so listeners are not woken for nothing. The selected tab is the
 * exception to local state: it is read from and written to the user settings, whose change signal
 * is turned into selectedTabChanged(). The export toast also owns a timer that takes it down.
 */
#include "presentation/TranscriptionDetailViewModel.h"

#include "core/SettingsKeys.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

TranscriptionDetailViewModel::TranscriptionDetailViewModel(QObject* parent)
    : QObject(parent)
{
    // The one place that emits selectedTabChanged(), whether this screen or another wrote the
    // setting.
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == SettingsKeys::libraryDetailTab)
            emit selectedTabChanged();
    });
}

TranscriptionDetailViewModel::~TranscriptionDetailViewModel()
{
    if (toastTimer_)
        Clock::shared().cancel(toastTimer_);
}

DetailTab TranscriptionDetailViewModel::selectedTab() const
{
    return DetailTabs::fromRawValue(UserDefaults::standard().stringOr(SettingsKeys::libraryDetailTab, QString()));
}

void TranscriptionDetailViewModel::setSelectedTab(DetailTab tab)
{
    if (UserDefaults::standard().string(SettingsKeys::libraryDetailTab) == DetailTabs::rawValue(tab))
        return;
    // The settings announce the change, which reaches every open screen.
    UserDefaults::standard().setString(SettingsKeys::libraryDetailTab, DetailTabs::rawValue(tab));
}

void TranscriptionDetailViewModel::hoverEntered(DetailTab tab)
{
    if (hoveredTab_ == tab)
        return;
    hoveredTab_ = tab;
    emit hoveredTabChanged();
}

void TranscriptionDetailViewModel::hoverLeft(DetailTab tab)
{
    if (hoveredTab_ != tab)
        return;
    hoveredTab_.reset();
    emit hoveredTabChanged();
}

void TranscriptionDetailViewModel::setHidePublikum(bool hide)
{
    if (hide == hidePublikum_)
        return;
    hidePublikum_ = hide;
    emit hidePublikumChanged();
}

void TranscriptionDetailViewModel::setEditingTitle(bool editing)
{
    if (editing == isEditingTitle_)
        return;
    isEditingTitle_ = editing;
    emit isEditingTitleChanged();
}

void TranscriptionDetailViewModel::showExportToast(ExportToast toast)
{
    if (toastTimer_)
        Clock::shared().cancel(toastTimer_);
    // Copied before the move below, for the timer's callback to compare with.
    const QUuid id = toast.id;
    exportToast_ = std::move(toast);
    emit exportToastChanged();
    toastTimer_ = Clock::shared().singleShot(exportToastMs, this, [this, id] {
        // The timer has fired, so its id is dropped before dismissExportToast() could cancel it.
        toastTimer_ = 0;
        // The timer may remove only the toast it was started for, not a later one.
        if (exportToast_ && exportToast_->id == id)
            dismissExportToast();
    });
}

void TranscriptionDetailViewModel::dismissExportToast()
{
    if (toastTimer_)
        Clock::shared().cancel(toastTimer_);
    toastTimer_ = 0;
    if (!exportToast_)
        return;
    exportToast_.reset();
    emit exportToastChanged();
}

void TranscriptionDetailViewModel::present(DetailDialog dialog)
{
    // Replaces a dialog already set, and signals even when it is the same one again.
    dialog_ = dialog;
    emit dialogChanged();
}

void TranscriptionDetailViewModel::dismissDialog()
{
    if (!dialog_)
        return;
    dialog_.reset();
    emit dialogChanged();
}

void TranscriptionDetailViewModel::setToolbarOverwriteRequest(std::optional<ToolbarOverwriteRequest> request)
{
    // Only clearing an already empty request is silent; a new request always signals, also when it
    // replaces another.
    if (!request && !overwriteRequest_)
        return;
    overwriteRequest_ = std::move(request);
    emit toolbarOverwriteRequestChanged();
}

void TranscriptionDetailViewModel::setRetrying(bool retrying)
{
    if (retrying == isRetrying_)
        return;
    isRetrying_ = retrying;
    emit isRetryingChanged();
}
