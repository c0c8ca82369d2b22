/*
 * Turns clicks, slider moves, menu choices and the space key into calls on a player object, and
 * mirrors that player's state back into the widgets. The bar keeps no playback state of its own:
 * the player's change signals run the three sync methods, which write icon, times and speed. The
 * constructor runs each of them once at its end, so the widgets are filled before the first
 * signal. The scrubber is input and output at once, so a flag shared by its handler and syncTimes
 * keeps a programmatic move from becoming a seek. The player is held by reference and must outlive
 * the bar.
 */
#include "views/mainwindow/transcription/PlayerBarView.h"

#include "core/DurationFormatter.h"
#include "localization/LocalizationService.h"
#include "presentation/AudioPlayerViewModel.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitPalette.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/Theme.h"
#include "views/shared/UnplayableRecordingLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QShortcut>
#include <QSlider>
#include <QStyleFactory>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {
// The scrubber counts milliseconds; a slider holds integers.
constexpr double kScrubScale = 1000.0;

QColor primary(const QPalette& p) { return Color::briselPrimary(p); }

// The slider's look with a click on the track that jumps to where it lands.
class SeekTrackStyle : public QProxyStyle {
public:
    explicit SeekTrackStyle(QObject* owner)
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
        // QWidget::setStyle does not take ownership, so the style is parented to the widget that
        // uses it and dies with it. The Fusion base style belongs to the proxy.
        setParent(owner);
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* data) const override
    {
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        // Other hints go on to Fusion, so only the reaction to a press differs from the plain
        // style.
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

KitLabel* timeLabel(const QString& name, QWidget* parent)
{
    auto* l = new KitLabel(QString(), parent);
    l->setObjectName(name);
    QFont f = Theme::font(11);
    f.setFamily(QStringLiteral("monospace"));
    // The hint lets Qt pick some fixed-pitch font where the family name is unknown. Equal digit
    // widths keep the time from shifting as it counts.
    f.setStyleHint(QFont::Monospace);
    l->setFont(f);
    l->setColorRole(Theme::Role::secondaryLabel);
    l->setAlignment(Qt::AlignCenter);
    // As wide as the longest time it shows, so the track keeps the rest.
    l->setFixedWidth(QFontMetrics(f).horizontalAdvance(QStringLiteral("00:00:00")) + 4);
    return l;
}
}

PlayerBarView::PlayerBarView(AudioPlayerViewModel& player, QWidget* parent)
    : QWidget(parent)
    , player_(player)
{
    setObjectName(QStringLiteral("playerBar"));
    auto* column = new QVBoxLayout(this);
    // Compact: in the detail column beside the library the track has to
    // stay long enough to aim at.
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    column->addLayout(row);

    auto* back = new SymbolButton(QStringLiteral("gobackward.15"), 16, primary, this);
    back->setObjectName(QStringLiteral("skipBackButton"));
    back->setToolTip(localized("15 Sekunden zurück"));
    // The position is read at the click, not captured when the bar is built, so each skip starts
    // from where playback stands then.
    connect(back, &QAbstractButton::clicked, this, [this] { player_.seek(AudioPlayerViewModel::skipBackTarget(player_.currentTime())); });

    playPause_ = new SymbolButton(QStringLiteral("play.circle.fill"), 28, primary, this);
    playPause_->setObjectName(QStringLiteral("playPauseButton"));
    connect(playPause_, &QAbstractButton::clicked, this, [this] { player_.togglePlayPause(); });

    auto* forward = new SymbolButton(QStringLiteral("goforward.15"), 16, primary, this);
    forward->setObjectName(QStringLiteral("skipForwardButton"));
    forward->setToolTip(localized("15 Sekunden vor"));
    connect(forward, &QAbstractButton::clicked, this, [this] {
        player_.seek(AudioPlayerViewModel::skipForwardTarget(player_.currentTime(), player_.duration()));
    });

    elapsed_ = timeLabel(QStringLiteral("elapsedTimeLabel"), this);
    total_ = timeLabel(QStringLiteral("totalTimeLabel"), this);

    scrubber_ = new QSlider(Qt::Horizontal, this);
    scrubber_->setObjectName(QStringLiteral("scrubber"));
    // Without focus the slider takes no arrow or page keys, and a click on it leaves the keyboard
    // where it was.
    scrubber_->setFocusPolicy(Qt::NoFocus);
    scrubber_->setMinimumWidth(minimumTrackWidth);
    // A click on the track jumps there (and may go on as a drag) instead of
    // paging towards it.
    scrubber_->setStyle(new SeekTrackStyle(scrubber_));
    KitPalette::tint(*scrubber_, QPalette::Highlight, [](const QPalette& p) { return Color::briselPrimary(p); });
    // Every step of a drag seeks at once; there is no separate dragging state.
    connect(scrubber_, &QSlider::valueChanged, this, [this](int v) {
        // valueChanged also fires when syncTimes moves the handle. Without the flag each time
        // update would seek the player to its own rounded position. A user's move to 12500 becomes
        // a seek to 12.5 seconds.
        if (!syncing_)
            player_.seek(double(v) / kScrubScale);
    });

    speed_ = new QToolButton(this);
    speed_->setObjectName(QStringLiteral("speedMenuButton"));
    speed_->setPopupMode(QToolButton::InstantPopup);
    speed_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    speed_->setAutoRaise(true);
    speed_->setFont(Theme::font(11));
    KitPalette::follow(*speed_, [this] {
        // The style sheet carries the colour as literal numbers and cannot track the palette by
        // itself, so the callback reads palette() anew each time it runs.
        const QColor pill = Theme::withOpacity(Theme::color(Theme::Role::separator, palette()), 0.5);
        speed_->setStyleSheet(QStringLiteral("QToolButton { padding: 3px 6px; border: none; border-radius: 8px; background: rgba(%1, %2, %3, %4); }"
                                             "QToolButton::menu-indicator { image: none; width: 0; }")
                                  .arg(pill.red())
                                  .arg(pill.green())
                                  .arg(pill.blue())
                                  .arg(pill.alpha()));
    });
    auto* menu = new QMenu(speed_);
    menu->setObjectName(QStringLiteral("speedMenu"));
    for (float s : AudioPlayerViewModel::speeds()) {
        QAction* a = menu->addAction(AudioPlayerViewModel::speedLabel(s));
        // The speed is captured by value, because the loop variable is gone by the time an entry
        // is chosen.
        connect(a, &QAction::triggered, this, [this, s] { player_.setSpeed(s); });
    }
    speed_->setMenu(menu);

    row->addWidget(back);
    row->addWidget(playPause_);
    row->addWidget(forward);
    row->addWidget(elapsed_);
    // The scrubber alone has a stretch factor, so spare width goes to the track.
    row->addWidget(scrubber_, 1);
    row->addWidget(total_);
    row->addWidget(speed_);

    column->addWidget(new UnplayableRecordingLabel(player_, this));

    space_ = FocusedControlKeys::shortcut(QKeySequence(Qt::Key_Space), this);
    connect(space_, &QShortcut::activated, this, [this] { player_.togglePlayPause(); });

    connect(&player_, &AudioPlayerViewModel::isPlayingChanged, this, &PlayerBarView::syncPlayState);
    connect(&player_, &AudioPlayerViewModel::currentTimeChanged, this, &PlayerBarView::syncTimes);
    connect(&player_, &AudioPlayerViewModel::durationChanged, this, &PlayerBarView::syncTimes);
    connect(&player_, &AudioPlayerViewModel::playbackSpeedChanged, this, &PlayerBarView::syncSpeed);
    syncPlayState();
    syncTimes();
    syncSpeed();
}

// A disabled QShortcut no longer claims its key, so Space reaches a text field as a character.
void PlayerBarView::setSuppressSpaceShortcut(bool suppress) { space_->setEnabled(!suppress); }

void PlayerBarView::syncPlayState()
{
    playPause_->setName(player_.isPlaying() ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill"));
}

void PlayerBarView::syncTimes()
{
    elapsed_->setText(DurationFormatter::hms(player_.currentTime()));
    total_->setText(DurationFormatter::hms(player_.duration()));
    // setRange can clamp the old value and so emit valueChanged too, which is why the flag spans
    // both calls. The handler runs inside them, so the flag can drop right after.
    syncing_ = true;
    // A duration of 0 is raised to one second, giving the range 0 to 1000 instead of an empty one;
    // 90.5 seconds give 90500. The range has to come before the value, since setValue clamps to
    // the range in force and an older, shorter one would cut the position.
    scrubber_->setRange(0, int(std::lround(std::max(player_.duration(), 1.0) * kScrubScale)));
    scrubber_->setValue(int(std::lround(player_.currentTime() * kScrubScale)));
    syncing_ = false;
}

void PlayerBarView::syncSpeed() { speed_->setText(AudioPlayerViewModel::speedLabel(player_.playbackSpeed())); }


void PlayerBarView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The colour is looked up at each paint, so a changed palette shows with the next repaint.
    p.fillRect(rect(), Theme::color(Theme::Role::windowBackground, palette()));
}
