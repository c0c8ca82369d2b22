/*
 * Shows one meeting's status as a pill or a badge, with optional bars for the upload and the
 * estimated time. Every connected signal, the timer and a palette change lead to refresh(), which
 * gathers the inputs anew, lets DetailStatusBadgeState::evaluate() decide and then applies the
 * result to the widgets. The decision is not kept between calls, so a new source of change only
 * needs a connection to refresh(). The timer runs only while the live pill shows.
 */
#include "views/mainwindow/transcription/TranscriptionDetailStatusBadge.h"

#include "app/AppState.h"
#include "app/TranscriptionActivityState.h"
#include "models/Transcription.h"
#include "platform/Clock.h"
#include "presentation/DetailStatusBadgeState.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "app/pipeline/TranscriptionQueue.h"
#include "services/store/MeetingActionGate.h"
#include "services/store/MeetingReadGate.h"
#include "views/mainwindow/transcription/StatusPillView.h"
#include "views/shared/BriselBadge.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QEvent>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr int kBarWidth = 150;

// Only the primary tint reads the palette, which is why a palette change must run refresh() again.
// The return after the switch covers a value outside the enum.
QColor tintColor(DetailStatusBadgeState::Tint tint, const QPalette& palette)
{
    switch (tint) {
    case DetailStatusBadgeState::Tint::error: return Color::briselError();
    case DetailStatusBadgeState::Tint::warning: return Color::briselWarning();
    case DetailStatusBadgeState::Tint::success: return Color::briselSuccess();
    case DetailStatusBadgeState::Tint::primary: return Color::briselPrimary(palette);
    }
    return Color::briselPrimary(palette);
}

QProgressBar* bar(QWidget* parent)
{
    auto* b = new QProgressBar(parent);
    b->setTextVisible(false);
    b->setFixedSize(kBarWidth, 6);
    return b;
}

// Only the Highlight role is changed, on a copy of the bar's own palette; the other roles stay as
// they were.
void tintBar(QProgressBar* b, const QColor& color)
{
    QPalette p = b->palette();
    p.setColor(QPalette::Highlight, color);
    b->setPalette(p);
}

KitLabel* caption(QWidget* parent)
{
    auto* l = new KitLabel(QString(), parent);
    l->setFont(Theme::font(10));
    l->setColorRole(Theme::Role::secondaryLabel);
    l->setAlignment(Qt::AlignRight);
    return l;
}

// Returns the box and hands the bar and its caption back through the reference parameters. Showing
// or hiding the box covers both, so refresh() never has to toggle them one by one.
QWidget* barBox(QWidget* parent, QProgressBar*& barOut, KitLabel*& textOut, const QString& name)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    barOut = bar(box);
    textOut = caption(box);
    l->addWidget(barOut, 0, Qt::AlignRight);
    l->addWidget(textOut, 0, Qt::AlignRight);
    return box;
}
}

TranscriptionDetailStatusBadge::TranscriptionDetailStatusBadge(std::shared_ptr<Transcription> transcription,
    TranscriptionActivityState& activity, AppState& appState, QWidget* parent)
    : QWidget(parent)
    , transcription_(std::move(transcription))
    , activity_(activity)
    , appState_(appState)
    , tick_(new ClockTimer(this))
{
    setObjectName(QStringLiteral("detailStatusBadge"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    pill_ = new StatusPillView(this);
    pill_->setObjectName(QStringLiteral("statusPill"));
    badge_ = new BriselBadge(QString(), QColor(), this);
    badge_->setObjectName(QStringLiteral("statusBadge"));
    column->addWidget(pill_, 0, Qt::AlignRight);
    column->addWidget(badge_, 0, Qt::AlignRight);
    uploadBox_ = barBox(this, uploadBar_, uploadText_, QStringLiteral("uploadProgress"));
    etaBox_ = barBox(this, etaBar_, etaText_, QStringLiteral("transcriptionEta"));
    column->addWidget(uploadBox_, 0, Qt::AlignRight);
    column->addWidget(etaBox_, 0, Qt::AlignRight);

    connect(tick_, &ClockTimer::timeout, this, &TranscriptionDetailStatusBadge::refresh);
    // The constructor's parameter has been moved from by now, so the member must be used. It also
    // keeps the meeting alive as long as the badge listens to it.
    connect(transcription_.get(), &PersistentModel::changed, this, &TranscriptionDetailStatusBadge::refresh);
    connect(&activity_, &TranscriptionActivityState::progressChanged, this, &TranscriptionDetailStatusBadge::refresh);
    connect(&appState_, &AppState::currentTranscriptionChanged, this, &TranscriptionDetailStatusBadge::refresh);
    connect(&appState_, &AppState::transcriptionStartedAtChanged, this, &TranscriptionDetailStatusBadge::refresh);
    connect(&appState_, &AppState::estimatedTranscriptionTotalChanged, this, &TranscriptionDetailStatusBadge::refresh);
    // A start's answer awaited, or no longer: the pill says which.
    connect(&appState_.pipeline().transcriptions(), &TranscriptionQueue::waitingChanged, this, &TranscriptionDetailStatusBadge::refresh);
    // Comes last because refresh() touches every widget created above and the timer.
    refresh();
}

void TranscriptionDetailStatusBadge::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // refresh() sets palettes on the two bars only, not on this widget, so it does not trigger
    // this event again.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void TranscriptionDetailStatusBadge::refresh()
{
    const auto& current = appState_.currentTranscription();
    DetailStatusBadgeState::Input in;
    in.statusRaw = transcription_->statusRaw();
    // Compared by id, so two objects for the same meeting still count as one. The progress, start
    // time and estimate are read whether or not this meeting is the current one; this flag goes
    // along so that evaluate() can tell.
    in.isCurrent = current && current->id() == transcription_->id();
    in.progress = activity_.progress();
    in.transcriptionStartedAt = appState_.transcriptionStartedAt();
    in.now = Clock::shared().now();
    in.currentDuration = current ? current->duration() : 0;
    in.estimatedTranscriptionTotal = appState_.estimatedTranscriptionTotal();
    in.awaitsStartAnswer = MeetingActionGate::startOnItsWay(transcription_->id());
    // Two texts come from this check: evaluate() gets the general failure text, while the tooltip
    // shows the specific refusal. Once the meeting is readable, the empty tooltip clears the old
    // one.
    const std::optional<QString> unreadable = MeetingReadGate::refusalNow(transcription_.get());
    if (unreadable)
        in.unreadable = MeetingReadGate::failure();
    const DetailStatusBadgeState s = DetailStatusBadgeState::evaluate(in);
    setToolTip(unreadable ? *unreadable : QString());

    const QColor color = tintColor(s.tint, palette());
    const bool isBadge = s.kind == DetailStatusBadgeState::Kind::badge;
    // Exactly one of the two shows at a time; the hidden one keeps its old content until it is
    // needed again.
    badge_->setVisible(isBadge);
    pill_->setVisible(!isBadge);
    if (isBadge) {
        badge_->setText(s.text);
        badge_->setColor(color);
    } else {
        pill_->setContent(s.text, color, s.spinning);
    }

    uploadBox_->setVisible(s.showsUploadBar);
    // A total of 3221225472 bytes becomes a maximum of 3145728. Below 1024 bytes the division
    // gives 0, and a range of 0 to 0 turns a QProgressBar into a busy indicator, hence the minimum
    // of 1.
    if (s.showsUploadBar) {
        // The bar counts in kilobytes so files above 2 GB fit its int range.
        uploadBar_->setRange(0, int(std::max<qint64>(1, s.totalBytes / 1024)));
        uploadBar_->setValue(int(s.bytesUploaded / 1024));
        tintBar(uploadBar_, Color::briselPrimary(palette()));
        uploadText_->setText(s.bytesText);
    }
    etaBox_->setVisible(s.showsEta);
    if (s.showsEta) {
        etaBar_->setRange(0, 1000);
        // A thousand steps make the bar move finely: a fraction of 0.3337 gives 333.7, rounded to
        // 334.
        etaBar_->setValue(int(std::lround(s.etaFraction * 1000)));
        tintBar(etaBar_, s.overdue ? Color::briselWarning() : Color::briselPrimary(palette()));
        etaText_->setText(s.etaText);
    }
    // The elapsed time only moves while the live element shows.
    const bool live = s.kind == DetailStatusBadgeState::Kind::livePill;
    // The isActive() checks make start and stop run only when the live state changes, since
    // refresh() itself runs on every tick and on each progress signal.
    if (live && !tick_->isActive())
        tick_->start(1000);
    else if (!live && tick_->isActive())
        tick_->stop();
}
