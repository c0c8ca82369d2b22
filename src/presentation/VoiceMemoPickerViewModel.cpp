#include "presentation/VoiceMemoPickerViewModel.h"

#include "core/FutureContinuation.h"
#include "core/SettingsKeys.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "platform/UserDefaults.h"
#include "platform/WorkPool.h"
#include "services/voicememos/VoiceMemosAccessService.h"
#include "services/voicememos/VoiceMemosService.h"

#include <QFutureWatcher>
#include <QLocale>

VoiceMemoPickerViewModel::VoiceMemoPickerViewModel(std::function<void(const QStringList&)> onSelect, QObject* parent)
    : QObject(parent)
    , onSelect_(std::move(onSelect))
    , customFolder_(UserDefaults::standard().stringOr(SettingsKeys::voiceMemosCustomFolderPath, QString()))
{
    connect(&model_, &VoiceMemoListModel::selectionChanged, this, &VoiceMemoPickerViewModel::changed);
}

VoiceMemoPickerViewModel::~VoiceMemoPickerViewModel()
{
    if (stop_)
        stop_->raise();
}

QString VoiceMemoPickerViewModel::currentFolder() const
{
    if (!customFolder_.isEmpty())
        return customFolder_;
    if (const auto granted = VoiceMemosAccessService::resolveBookmark())
        return *granted;
    const QStringList candidates = VoiceMemosAccessService::recordingsDirectoryCandidates();
    return candidates.isEmpty() ? QString() : candidates.first();
}

QString VoiceMemoPickerViewModel::importTitle() const { return L10n::importMemos(int(model_.selectedIDs().size())); }

void VoiceMemoPickerViewModel::setLoading(bool value)
{
    isLoading_ = value;
    emit changed();
}

void VoiceMemoPickerViewModel::reloadMemos()
{
    if (stop_)
        stop_->raise();
    stop_ = WorkStop::create();
    const quint64 generation = ++generation_;
    setLoading(true);
    // Both the check and the listing touch the disk: neither runs on the main thread.
    FutureContinuation::onFinished(WorkPool::shared().run(stop_, [] { return VoiceMemosAccessService::currentState(true); }),
        this, [this, generation](const VoiceMemoAccessState& state) {
            if (generation != generation_)
                return;
            accessState_ = state;
            if (state.kind != VoiceMemoAccessState::Kind::accessible) {
                model_.setMemos({});
                model_.setSelectedIDs({});
                setLoading(false);
                return;
            }
            scan(generation);
        });
}

void VoiceMemoPickerViewModel::scan(quint64 generation)
{
    formerListing_ = true;
    auto* watcher = new QFutureWatcher<VoiceMemo>(this);
    connect(watcher, &QFutureWatcherBase::resultsReadyAt, this, [this, watcher, generation](int begin, int end) {
        if (generation != generation_)
            return;
        QList<VoiceMemo> found;
        for (int i = begin; i < end; ++i)
            found << watcher->resultAt(i);
        take(found);
    });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != generation_)
            return;
        // Nothing found: the former listing goes.
        if (formerListing_)
            take({});
        setLoading(false);
    });
    watcher->setFuture(VoiceMemosService::scanMemos(stop_));
}

void VoiceMemoPickerViewModel::take(const QList<VoiceMemo>& found)
{
    if (formerListing_) {
        formerListing_ = false;
        // Every listing gives new ids: ticks carry over by file.
        carriedTicks_.clear();
        for (const VoiceMemo& old : model_.memos()) {
            if (model_.selectedIDs().contains(old.id))
                carriedTicks_.insert(old.url);
        }
        model_.setMemos({});
        model_.setSelectedIDs({});
    }
    QSet<QUuid> ticked = model_.selectedIDs();
    for (const VoiceMemo& m : found) {
        if (carriedTicks_.contains(m.url))
            ticked.insert(m.id);
    }
    model_.appendMemos(found);
    model_.setSelectedIDs(ticked);
    emit changed();
}

void VoiceMemoPickerViewModel::chooseFolder(const QString& path)
{
    UserDefaults::standard().setString(SettingsKeys::voiceMemosCustomFolderPath, path);
    customFolder_ = path;
    reloadMemos();
}

void VoiceMemoPickerViewModel::resetFolder()
{
    // The key stays, empty: every reader takes that as no custom folder.
    UserDefaults::standard().setString(SettingsKeys::voiceMemosCustomFolderPath, QString());
    customFolder_.clear();
    reloadMemos();
}

void VoiceMemoPickerViewModel::consentFinished()
{
    customFolder_ = UserDefaults::standard().stringOr(SettingsKeys::voiceMemosCustomFolderPath, QString());
    reloadMemos();
}

void VoiceMemoPickerViewModel::importSelection()
{
    QStringList urls;
    for (const VoiceMemo& m : model_.memos()) {
        if (model_.selectedIDs().contains(m.id))
            urls << m.url;
    }
    if (urls.isEmpty() || !onSelect_)
        return;
    onSelect_(urls);
}

VoiceMemoPickerViewModel::Content VoiceMemoPickerViewModel::contentFor(
    bool isLoading, const std::optional<VoiceMemoAccessState>& access, bool memosEmpty)
{
    if (isLoading)
        return Content::loading;
    if (access && access->kind == VoiceMemoAccessState::Kind::needsConsent)
        return Content::consent;
    return memosEmpty ? Content::empty : Content::list;
}

QString VoiceMemoPickerViewModel::relativeDateLabel(const QDateTime& date, const QDateTime& now)
{
    const QDate day = date.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return localized("Heute");
    if (day == today.addDays(-1))
        return localized("Gestern");
    return L10n::dayAndMonth(day);
}

QString VoiceMemoPickerViewModel::timeString(const QDateTime& date)
{
    return L10n::timeOfDay(date.toLocalTime().time());
}

QString VoiceMemoPickerViewModel::fileSizeText(qint64 bytes)
{
    if (bytes < 1000 * 1000)
        return L10n::decimal(double(bytes) / 1000.0, 0) + QStringLiteral(" KB");
    return L10n::decimal(double(bytes) / 1e6, 1) + QStringLiteral(" MB");
}

QString VoiceMemoPickerViewModel::displayPath(const QString& path, const QString& home)
{
    if (home.isEmpty())
        return path;
    QString shown = path;
    return shown.replace(home, QStringLiteral("~"));
}

QString VoiceMemoPickerViewModel::detailLine(const VoiceMemo& memo, const QDateTime& now)
{
    return relativeDateLabel(memo.date, now) + QStringLiteral(" · ") + timeString(memo.date)
        + QStringLiteral(" · ") + fileSizeText(memo.fileSize);
}
