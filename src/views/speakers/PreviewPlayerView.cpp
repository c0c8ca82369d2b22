/*
 * Shows the utterances in a list and, when there is audio, a bar with a play button, a slider and
 * two times below it. The rows come from a PreviewPlayerModel that the view creates, and a click
 * or key on a row goes back to it as playUtterance. The bar sends play, pause and seek to that
 * model's audio player, whose signals all lead to syncPlayer, which writes the player's state into
 * the widgets. The model is told once that the view appeared, on the first show, and that it
 * disappeared when the view is destroyed.
 */
#include "views/speakers/PreviewPlayerView.h"

#include "core/DurationFormatter.h"
#include "localization/LocalizationService.h"
#include "presentation/AudioPlayerViewModel.h"
#include "presentation/speakers/PreviewPlayerModel.h"
#include "views/shared/KitPalette.h"
#include "views/shared/BriselSectionHeader.h"
#include "views/shared/Color.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"
#include "views/shared/UnplayableRecordingLabel.h"
#include "views/speakers/PreviewUtteranceRowDelegate.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QListView>
#include <QSlider>
#include <QVBoxLayout>

namespace {
KitLabel* timeLabel(QWidget* parent)
{
    auto* l = new KitLabel(QStringLiteral("0:00"), parent);
    QFont f = Theme::font(11);
    f.setStyleHint(QFont::Monospace);
    l->setFont(f);
    l->setColorRole(Theme::Role::secondaryLabel);
    l->setAlignment(Qt::AlignCenter);
    // The minimum width keeps the slider next to it still while the text grows, say from 9:59 to
    // 10:00.
    l->setMinimumWidth(64);
    return l;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}
}

PreviewPlayerView::PreviewPlayerView(SpeakerAssignmentViewModel& model, QWidget* parent)
    : QWidget(parent)
    , preview_(new PreviewPlayerModel(model, this))
{
    setObjectName(QStringLiteral("PreviewPlayerView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildPreviewSection(), 1);
    // Without audio no bar is built and slider_ stays null, which is what syncPlayer tests for.
    // The first syncPlayer call is needed because the player may already have a length or position
    // before any signal comes.
    if (preview_->hasAudio()) {
        column->addWidget(divider(this));
        column->addWidget(buildMiniPlayerBar());
        AudioPlayerViewModel& player = preview_->audioPlayer();
        connect(&player, &AudioPlayerViewModel::isPlayingChanged, this, &PreviewPlayerView::syncPlayer);
        connect(&player, &AudioPlayerViewModel::currentTimeChanged, this, &PreviewPlayerView::syncPlayer);
        connect(&player, &AudioPlayerViewModel::durationChanged, this, &PreviewPlayerView::syncPlayer);
        syncPlayer();
    }
}

PreviewPlayerView::~PreviewPlayerView()
{
    // The preview model is a child of this widget and is deleted only after this body, so it can
    // still be called here. The call is made even if the view was never shown.
    preview_->disappear();
}

void PreviewPlayerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event comes again each time the window is hidden and shown, but the model is to hear
    // of the appearance once.
    if (!appeared_) {
        appeared_ = true;
        preview_->appear();
    }
}

QWidget* PreviewPlayerView::buildPreviewSection()
{
    auto* section = new TintedBox([](const QPalette& p) { return Theme::color(Theme::Role::windowBackground, p); }, 0, this);
    section->setObjectName(QStringLiteral("previewSection"));
    section->setMinimumHeight(120);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 12, 0);
    header->addWidget(new BriselSectionHeader(localized("Vorschau"), QStringLiteral("doc.text"), section));
    header->addStretch(1);
    // The number is read once, while the section is built.
    auto* count = new KitLabel(QString::number(preview_->rowCount()) + QLatin1Char(' ') + localized("Zeilen"), section);
    count->setObjectName(QStringLiteral("lineCount"));
    count->setFont(Theme::font(11));
    count->setColorRole(Theme::Role::secondaryLabel);
    header->addWidget(count);
    column->addLayout(header);

    list_ = new QListView(section);
    list_->setObjectName(QStringLiteral("previewList"));
    list_->setModel(preview_);
    // A view does not take ownership of its delegate, so the list is given as its parent. The
    // callback gets the row number of a clicked play button.
    list_->setItemDelegate(new PreviewUtteranceRowDelegate([this](int row) { preview_->playUtterance(row); }, list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // The delegate tests for audio before it reports a click; the keyboard does not pass through
    // the delegate, so the same test is made here.
    RowKeys::install(list_, [this](const QModelIndex& index) {
        if (index.data(PreviewPlayerModel::HasAudioRole).toBool())
            preview_->playUtterance(index.row());
    });
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view may measure one row and use it for all, which holds as long as the delegate's
    // sizeHint ignores the index.
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    // Left unfilled, so the section's window background shows through the list.
    list_->viewport()->setAutoFillBackground(false);


    auto* inset = new QHBoxLayout();
    inset->setContentsMargins(16, 0, 16, 0);
    inset->addWidget(list_);
    column->addLayout(inset, 1);
    return section;
}

QWidget* PreviewPlayerView::buildMiniPlayerBar()
{
    auto* bar = new TintedBox(TintedBox::controlBackground(), 0, this);
    bar->setObjectName(QStringLiteral("miniPlayerBar"));
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    column->addLayout(row);
    playButton_ = new SymbolButton(QStringLiteral("play.circle.fill"), 28, Color::briselPrimaryIn, bar);
    playButton_->setObjectName(QStringLiteral("miniPlayButton"));
    playButton_->setCursor(Qt::PointingHandCursor);
    connect(playButton_, &QAbstractButton::clicked, this, [this] { preview_->audioPlayer().togglePlayPause(); });
    row->addWidget(playButton_);
    position_ = timeLabel(bar);
    position_->setObjectName(QStringLiteral("playerPosition"));
    row->addWidget(position_);
    slider_ = new QSlider(Qt::Horizontal, bar);
    slider_->setObjectName(QStringLiteral("positionSlider"));
    KitPalette::tint(*slider_, QPalette::Highlight, [](const QPalette& p) { return Color::briselPrimary(p); });
    // sliderMoved comes only from the user dragging the handle, not from setValue, so syncPlayer
    // can move the handle without causing a seek. The slider counts milliseconds and the player
    // seconds: 12500 becomes 12.5.
    connect(slider_, &QSlider::sliderMoved, this, [this](int ms) { preview_->audioPlayer().seek(ms / 1000.0); });
    row->addWidget(slider_, 1);
    length_ = timeLabel(bar);
    length_->setObjectName(QStringLiteral("playerLength"));
    row->addWidget(length_);
    // The same words the meeting's player says where its file cannot play.
    column->addWidget(new UnplayableRecordingLabel(preview_->audioPlayer(), bar));
    return bar;
}

// Writes the whole state of the player into the bar on each of its signals, whichever of the three
// changed.
void PreviewPlayerView::syncPlayer()
{
    if (!slider_)
        return;
    const AudioPlayerViewModel& player = preview_->audioPlayer();
    playButton_->setName(player.isPlaying() ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill"));
    position_->setText(DurationFormatter::hms(player.currentTime()));
    length_->setText(DurationFormatter::hms(player.duration()));
    // The slider holds whole numbers, so seconds are scaled to milliseconds: a maximum of 83.2 s
    // becomes about 83200. The range is set before the value, as the slider cuts a value to the
    // range it has at that time.
    const int maximum = int(PreviewPlayerModel::sliderMaximum(player.duration()) * 1000);
    slider_->setRange(0, maximum);
    // While the user holds the handle, playback must not pull it away. Otherwise the time is kept
    // between 0 and the maximum, so a position slightly past the end stays at the end.
    if (!slider_->isSliderDown())
        slider_->setValue(int(std::clamp(player.currentTime(), 0.0, maximum / 1000.0) * 1000));
}
