/*
 * Builds the audio trimmer and ties it to the view model it owns. Input goes to the model and is
 * not applied to the labels directly; the model's changed signal runs sync(), which copies its
 * state into the widgets, while currentTimeChanged runs just syncTime() for the playhead and the
 * time text. Showing the view calls appear() on the model, and hiding it from within the program
 * calls disappear().
 */
#include "views/trimmer/AudioTrimmerView.h"

#include "core/DurationFormatter.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "views/recorder/RecorderDivider.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselSheetHeader.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"
#include "views/trimmer/TrimWaveformView.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

using Bound = AudioTrimmerViewModel::TrimBound;

namespace {
// The slider works in hundredths of a step, so the zoom stays continuous.
constexpr int kSliderScale = 100;

QFont monospaced(int size, QFont::Weight weight)
{
    QFont f = Theme::font(size, weight);
    // Where no family of this name is installed, the style hint leads Qt to another fixed-pitch
    // font, so times and percentages keep their width while they count.
    f.setFamily(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    return f;
}

using KitLayout::row;

// A message box: a symbol and a text in one colour on that colour's tint.
QWidget* messageBox(const QString& name, const QString& symbol, const QColor& color, KitLabel* text)
{
    auto* box = new TintedBox(TintedBox::tinted(color, 0.1));
    box->setObjectName(name);
    auto* l = row(8, box);
    l->setContentsMargins(12, 12, 12, 12);
    auto* icon = new SymbolView(symbol, 14);
    // The colour is captured by value because the provider is called long after this function has
    // returned.
    icon->setColorProvider([color](const QPalette&) { return color; });
    l->addWidget(icon, 0, Qt::AlignTop);
    // The caller makes the label and may keep it: the error box's text is changed later through
    // errorText_, while the range warning's stays as built.
    text->setFont(Theme::font(13));
    text->setColorProvider([color](const QPalette&) { return color; });
    text->setWordWrap(true);
    l->addWidget(text, 1);
    return box;
}

void paintBackground(QWidget* w, Theme::Role role)
{
    w->setAutoFillBackground(true);
    // Works on a copy of the palette, so the change takes hold with setPalette(), which in turn
    // can raise a PaletteChange event on the widget. Band has to guard against that.
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Theme::color(role, p));
    w->setPalette(p);
}

// Repaints its own background when the appearance changes.
class Band : public QWidget {
public:
    explicit Band(Theme::Role role)
        : role_(role)
    {
        paintBackground(this, role_);
    }

protected:
    void changeEvent(QEvent* event) override
    {
        // paintBackground() sets a palette and so can bring this handler up again from inside
        // itself. The flag lets the inner call pass straight to the base class; without it the two
        // would call each other over and over.
        if (event->type() == QEvent::PaletteChange && !applying_) {
            applying_ = true;
            paintBackground(this, role_);
            applying_ = false;
        }
        QWidget::changeEvent(event);
    }

private:
    Theme::Role role_;
    bool applying_ = false;
};
}

// The model is a child of the view and goes with it. The order below matters: sync() uses the
// widgets without testing for null, so both build functions must have run before the signals are
// connected and the first sync() is made.
AudioTrimmerView::AudioTrimmerView(const QString& audioURL, bool replaceOriginal,
    AudioTrimmerViewModel::TrimComplete onTrimComplete, std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent)
    , model_(new AudioTrimmerViewModel(audioURL, replaceOriginal, std::move(onTrimComplete), std::move(onCancel), this))
{
    setObjectName(QStringLiteral("audioTrimmer"));
    setMinimumSize(600, 450);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* headerBand = new Band(Theme::Role::controlBackground);
    auto* headerLayout = new QVBoxLayout(headerBand);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    // The close action of the header and the cancel button in the action bar both end in the
    // model's cancel(), so there is one way out to maintain.
    auto* header = new BriselSheetHeader(localized("Audio trimmen"), {}, [this] { model_->cancel(); }, headerBand);
    header->setObjectName(QStringLiteral("trimmerHeader"));
    headerLayout->addWidget(header);
    column->addWidget(headerBand);
    column->addWidget(new RecorderDivider());

    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("trimmerScroll"));
    // The content follows the width of the scroll area, so long texts wrap and scrolling sideways
    // is not needed; the horizontal bar can stay off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    auto* items = new QVBoxLayout(content);
    items->setContentsMargins(24, 24, 24, 24);
    items->setSpacing(24);

    auto* hintText = KitLabel::withFont(
        localized("Lege Anfang und Ende fest — ziehe die Griffe in der Wellenform oder klicke hinein, um die Wiedergabe-Position zu setzen."),
        13, QFont::Normal, true);
    hintText->setWordWrap(true);
    auto* hint = new TintedBox([](const QPalette& p) { return Theme::withOpacity(Color::briselPrimary(p), 0.1); });
    hint->setObjectName(QStringLiteral("trimHint"));
    auto* hintRow = row(8, hint);
    hintRow->setContentsMargins(12, 12, 12, 12);
    auto* info = new SymbolView(QStringLiteral("info.circle"), 14);
    info->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    hintRow->addWidget(info, 0, Qt::AlignTop);
    hintRow->addWidget(hintText, 1);
    items->addWidget(hint);

    items->addWidget(buildWaveformCard());

    errorText_ = new KitLabel();
    errorText_->setObjectName(QStringLiteral("errorText"));
    errorBox_ = messageBox(QStringLiteral("errorBox"), QStringLiteral("exclamationmark.circle.fill"), Color::briselError(), errorText_);
    items->addWidget(errorBox_);
    rangeWarning_ = messageBox(QStringLiteral("rangeWarning"), QStringLiteral("exclamationmark.triangle.fill"),
        Color::briselWarning(), new KitLabel(localized("Endzeit muss größer als Startzeit sein")));
    items->addWidget(rangeWarning_);
    // Collects the spare height below the cards, so they keep to the top in a tall window.
    items->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    column->addWidget(new RecorderDivider());
    column->addWidget(buildActionBar());

    // This context answers while the keyboard focus is in the trimmer or one of its children, so
    // Space pressed elsewhere in the window is left alone.
    auto* space = FocusedControlKeys::shortcut(QKeySequence(Qt::Key_Space), this, Qt::WidgetWithChildrenShortcut);
    connect(space, &QShortcut::activated, this, [this] { model_->togglePlayback(); });

    connect(model_, &AudioTrimmerViewModel::changed, this, &AudioTrimmerView::sync);
    connect(model_, &AudioTrimmerViewModel::currentTimeChanged, this, &AudioTrimmerView::syncTime);
    // A new language runs the whole sync(), because it fetches texts such as the trim button's
    // title anew.
    connect(&LocalizationService::shared(), &LocalizationService::currentLanguageChanged, this, &AudioTrimmerView::sync);
    // Fills the widgets before the model has sent its first signal.
    sync();
}

AudioTrimmerView::~AudioTrimmerView() = default;

void AudioTrimmerView::setDismissAction(std::function<void()> dismiss)
{
    model_->setDismissAction(std::move(dismiss));
}

void AudioTrimmerView::setStartCheck(AudioTrimmerViewModel::StartCheck check) { model_->setStartCheck(std::move(check)); }

QWidget* AudioTrimmerView::buildWaveformCard()
{
    auto* card = new TintedBox(TintedBox::controlBackground());
    card->setObjectName(QStringLiteral("waveformCard"));
    waveformCard_ = card;
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(12, 12, 12, 12);
    l->setSpacing(12);

    // sync() picks the pages by number: 0 is the loading row and 1 the waveform. Adding them in
    // another order would swap the two.
    waveformStack_ = new QStackedWidget();
    auto* loading = new QWidget();
    loading->setObjectName(QStringLiteral("waveformLoading"));
    loading->setFixedHeight(80);
    auto* loadingRow = row(8, loading);
    loadingRow->addStretch(1);
    auto* spinner = new QProgressBar();
    // An empty range makes the bar a busy indicator without a value; how far the loading has come
    // is told by the text beside it.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(60, 6);
    loadingRow->addWidget(spinner);
    loadingText_ = KitLabel::withFont(QString(), 13, QFont::Normal, true);
    loadingText_->setObjectName(QStringLiteral("waveformProgressText"));
    loadingText_->setFont(monospaced(13, QFont::Normal));
    loadingRow->addWidget(loadingText_);
    loadingRow->addStretch(1);
    waveformStack_->addWidget(loading);

    waveformScroll_ = new QScrollArea();
    waveformScroll_->setObjectName(QStringLiteral("waveformScroll"));
    waveformScroll_->setFrameShape(QFrame::NoFrame);
    // The bar is shown at any zoom, and the fixed height below counts it in, so the card does not
    // jump when the waveform grows wider than the view.
    waveformScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    waveformScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The waveform's width comes from syncWaveformWidth(); a resizable content would be fitted to
    // the viewport as well and work against the zoom.
    waveformScroll_->setWidgetResizable(false);
    waveformScroll_->viewport()->setAutoFillBackground(false);
    waveform_ = new TrimWaveformView();
    waveform_->setOnSeek([this](double t) { model_->seekTo(t); });
    // A dragged handle reports its time to the model, and the waveform gets both bounds back from
    // there in sync(), so what is drawn in the end is the range the model accepted.
    connect(waveform_, &TrimWaveformView::startTimeEdited, this, [this](double t) { model_->setStartTime(t); });
    connect(waveform_, &TrimWaveformView::endTimeEdited, this, [this](double t) { model_->setEndTime(t); });
    waveformScroll_->setWidget(waveform_);
    waveformScroll_->setFixedHeight(TrimWaveformView::viewHeight() + waveformScroll_->horizontalScrollBar()->sizeHint().height());
    // The waveform is sized from the viewport, whose width changes with the layout and not with
    // the zoom alone, so its resize events are watched in eventFilter().
    waveformScroll_->viewport()->installEventFilter(this);
    waveformStack_->addWidget(waveformScroll_);
    l->addWidget(waveformStack_);

    // Transport row.
    auto* transport = row(12);
    transport->addStretch(1);
    playPause_ = new SymbolButton(QStringLiteral("play.fill"), 18, [](const QPalette& p) { return Color::briselPrimary(p); });
    playPause_->setObjectName(QStringLiteral("playPauseButton"));
    // Space plays and pauses wherever else the keyboard is in the trimmer;
    // the button is a Tab stop of its own all the same.
    playPause_->setFocusPolicy(Qt::TabFocus);
    connect(playPause_, &QAbstractButton::clicked, this, [this] { model_->togglePlayback(); });
    transport->addWidget(playPause_);
    timeText_ = new KitLabel();
    timeText_->setObjectName(QStringLiteral("timeText"));
    timeText_->setFont(monospaced(14, QFont::Medium));
    transport->addWidget(timeText_);
    transport->addWidget(KitLabel::withFont(QStringLiteral("·"), 14, QFont::Normal, true));
    auto secondary = [](const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); };
    auto* zoomOut = new SymbolButton(QStringLiteral("minus.magnifyingglass"), 14, secondary);
    zoomOut->setObjectName(QStringLiteral("zoomOutButton"));
    connect(zoomOut, &QAbstractButton::clicked, this, [this] { model_->zoomOut(); });
    transport->addWidget(zoomOut);
    zoomSlider_ = new QSlider(Qt::Horizontal);
    zoomSlider_->setObjectName(QStringLiteral("zoomSlider"));
    zoomSlider_->setRange(int(AudioTrimmerViewModel::minZoom * kSliderScale), int(AudioTrimmerViewModel::maxZoom * kSliderScale));
    zoomSlider_->setFixedWidth(90);
    // Moving the slider with the mouse leaves the keyboard focus where it was.
    zoomSlider_->setFocusPolicy(Qt::NoFocus);
    // Undoes the scale: a slider at 250 asks for a zoom of 2.5, and sync() turns 2.5 back into
    // 250.
    connect(zoomSlider_, &QSlider::valueChanged, this, [this](int v) { model_->setZoomLevel(double(v) / kSliderScale); });
    transport->addWidget(zoomSlider_);
    auto* zoomIn = new SymbolButton(QStringLiteral("plus.magnifyingglass"), 14, secondary);
    zoomIn->setObjectName(QStringLiteral("zoomInButton"));
    connect(zoomIn, &QAbstractButton::clicked, this, [this] { model_->zoomIn(); });
    transport->addWidget(zoomIn);
    zoomText_ = KitLabel::withFont(QString(), 12, QFont::Normal, true);
    zoomText_->setObjectName(QStringLiteral("zoomText"));
    zoomText_->setFont(monospaced(12, QFont::Normal));
    // A fixed width keeps the centred row from shifting when the zoom text gets longer or shorter.
    zoomText_->setFixedWidth(30);
    transport->addWidget(zoomText_);
    transport->addStretch(1);
    l->addLayout(transport);

    // Times row.
    auto* times = row(0);
    // Makes a caption with a value label under it and stores the label in the member passed by
    // reference. The members are unset until then, so startValue_ and endValue_ can be coloured
    // after these calls and not before.
    auto pair = [&](const QString& title, const QString& name, Qt::Alignment align, KitLabel*& value) {
        auto* box = new QVBoxLayout();
        box->setSpacing(2);
        auto* t = KitLabel::withFont(title, 10, QFont::Normal, true);
        value = new KitLabel();
        value->setObjectName(name);
        value->setFont(monospaced(14, QFont::DemiBold));
        box->addWidget(t, 0, align);
        box->addWidget(value, 0, align);
        times->addLayout(box);
    };
    pair(localized("Start"), QStringLiteral("startValue"), Qt::AlignLeft, startValue_);
    times->addStretch(1);
    pair(localized("Neue Dauer"), QStringLiteral("newDurationValue"), Qt::AlignHCenter, newDurationValue_);
    times->addStretch(1);
    pair(localized("Ende"), QStringLiteral("endValue"), Qt::AlignRight, endValue_);
    startValue_->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    endValue_->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    l->addLayout(times);

    auto* dividerBox = new QVBoxLayout();
    dividerBox->setContentsMargins(0, 2, 0, 2);
    dividerBox->addWidget(new RecorderDivider());
    l->addLayout(dividerBox);
    l->addWidget(buildSelectionTools());
    return card;
}

QWidget* AudioTrimmerView::buildSelectionTools()
{
    auto* tools = new QWidget();
    auto* l = new QVBoxLayout(tools);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    l->addWidget(KitLabel::withFont(localized("Schnittgrenzen setzen").toUpper(), 11, QFont::DemiBold, true));

    // Puts a caption over a row of buttons and adds both to the tools. It captures the local
    // layout by reference, so it may be used within this function and must not be stored.
    auto group = [&](const QString& title, QHBoxLayout* buttons) {
        auto* g = new QVBoxLayout();
        g->setSpacing(6);
        g->addWidget(KitLabel::withFont(title, 12, QFont::Normal, true));
        g->addLayout(buttons);
        l->addLayout(g);
    };
    auto button = [](const QString& title, const QString& name, std::function<void()> action) {
        auto* b = new BriselButton(title, QString(), BriselButton::ButtonStyle::secondary, false, std::move(action));
        b->setObjectName(name);
        return b;
    };

    auto* keep = row(8);
    keep->addWidget(button(localized("Ab hier behalten"), QStringLiteral("keepFromPlayheadButton"), [this] { model_->keepFromPlayhead(); }));
    keep->addWidget(button(localized("Bis hier behalten"), QStringLiteral("keepUntilPlayheadButton"), [this] { model_->keepUntilPlayhead(); }));
    keep->addStretch(1);
    group(localized("Auf die aktuelle Wiedergabe-Position:"), keep);

    auto* fine = row(8);
    // These two choose which bound the step buttons beside them move; sync() shows the chosen one
    // in the primary style.
    startBound_ = button(localized("Start"), QStringLiteral("startBoundButton"), [this] { model_->setActiveBound(Bound::start); });
    endBound_ = button(localized("Ende"), QStringLiteral("endBoundButton"), [this] { model_->setActiveBound(Bound::end); });
    fine->addWidget(startBound_);
    fine->addWidget(endBound_);
    fine->addStretch(1);
    const struct {
        const char* title;
        const char* name;
        double step;
    } nudges[] = { { "-5s", "nudgeMinus5", -5 }, { "-1s", "nudgeMinus1", -1 }, { "+1s", "nudgePlus1", 1 }, { "+5s", "nudgePlus5", 5 } };
    for (const auto& n : nudges) {
        // The action outlives this function, so it keeps its own copy of the step; n refers to a
        // local array that is gone when the button is clicked.
        const double step = n.step;
        // The step goes on with its sign: "-5s" hands -5 to nudgeActiveBound(), and which bound
        // moves is looked up by the model at the click.
        fine->addWidget(button(QString::fromLatin1(n.title), QString::fromLatin1(n.name), [this, step] { model_->nudgeActiveBound(step); }));
    }
    group(localized("Grenze fein justieren:"), fine);
    return tools;
}

QWidget* AudioTrimmerView::buildActionBar()
{
    auto* bar = new Band(Theme::Role::controlBackground);
    bar->setObjectName(QStringLiteral("trimmerActionBar"));
    auto* l = row(8, bar);
    l->setContentsMargins(16, 12, 16, 12);
    auto* cancel = new BriselButton(localized("Abbrechen"), QString(), BriselButton::ButtonStyle::secondary, false, [this] { model_->cancel(); });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    l->addWidget(cancel);
    l->addStretch(1);
    // Bar and percentage sit in a widget of their own, so sync() hides or shows them with one
    // call.
    trimProgressRow_ = new QWidget();
    auto* progress = row(8, trimProgressRow_);
    trimProgressBar_ = new QProgressBar();
    trimProgressBar_->setObjectName(QStringLiteral("trimProgressBar"));
    // Thousandths, so that the bar moves more finely than the whole percentages in the text beside
    // it.
    trimProgressBar_->setRange(0, 1000);
    trimProgressBar_->setTextVisible(false);
    trimProgressBar_->setFixedWidth(160);
    progress->addWidget(trimProgressBar_);
    trimProgressText_ = KitLabel::withFont(QString(), 12, QFont::Normal, true);
    trimProgressText_->setObjectName(QStringLiteral("trimProgressText"));
    trimProgressText_->setFont(monospaced(12, QFont::Normal));
    progress->addWidget(trimProgressText_);
    l->addWidget(trimProgressRow_);
    trimButton_ = new BriselButton(localized("Audio trimmen"), QStringLiteral("scissors"), BriselButton::ButtonStyle::primary, false,
        [this] { model_->performTrim(); });
    trimButton_->setObjectName(QStringLiteral("trimButton"));
    l->addWidget(trimButton_);
    return bar;
}

// Rewrites the widgets from the model without asking what has changed, so it may run at any time
// and as often as needed. The costly parts, handing over the samples and measuring the time text,
// have tests of their own.
void AudioTrimmerView::sync()
{
    const AudioTrimmerViewModel& m = *model_;
    waveformCard_->setVisible(m.showsWaveformCard());
    if (m.isLoadingWaveform()) {
        waveformStack_->setCurrentIndex(0);
        loadingText_->setText(AudioTrimmerViewModel::waveformLoadingText(m.waveformProgress()));
    } else {
        waveformStack_->setCurrentIndex(1);
        // The samples are handed over once, on the first call that finds the loading done, and
        // later calls skip the transfer. Showing another set would need samplesShown_ reset.
        if (!samplesShown_) {
            waveform_->setSamples(m.waveformSamples());
            samplesShown_ = true;
        }
    }
    // Measured again when the length changes, since the width needed for the time text depends on
    // it and not on the playhead.
    if (m.duration() != timeWidthFor_) {
        timeWidthFor_ = m.duration();
        syncTimeWidth();
    }
    waveform_->setDuration(m.duration());
    waveform_->setStartTime(m.startTime());
    waveform_->setEndTime(m.endTime());
    syncWaveformWidth();

    playPause_->setName(m.isPlaying() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    {
        // Without the blocker, setValue() would send the rounded zoom back to the model: 1.234 is
        // shown as 123 and would return as 1.23.
        const QSignalBlocker block(zoomSlider_);
        zoomSlider_->setValue(int(std::lround(m.zoomLevel() * kSliderScale)));
    }
    zoomText_->setText(AudioTrimmerViewModel::zoomText(m.zoomLevel()));

    const bool valid = m.isValidRange();
    startValue_->setText(DurationFormatter::hms(m.startTime()));
    endValue_->setText(DurationFormatter::hms(m.endTime()));
    // With the end before the start, say 20 and 30 seconds, the difference is -10 and the label
    // shows zero; the error colour set below marks the range as invalid.
    newDurationValue_->setText(DurationFormatter::hms(std::max(0.0, m.endTime() - m.startTime())));
    newDurationValue_->setColorProvider([valid](const QPalette&) { return valid ? Color::briselSuccess() : Color::briselError(); });

    const bool startActive = m.activeBound() == Bound::start;
    startBound_->setButtonStyle(startActive ? BriselButton::ButtonStyle::primary : BriselButton::ButtonStyle::secondary);
    endBound_->setButtonStyle(startActive ? BriselButton::ButtonStyle::secondary : BriselButton::ButtonStyle::primary);

    // A message that appears is brought into view: it may lie below the
    // tools, far from the button that led to it.
    const bool errorAppears = m.errorMessage().has_value() && errorBox_->isHidden();
    // Whether the box was hidden has to be read before this line changes it. isHidden() looks at
    // the box's own state, so an error counts as new just once, even if the whole view is not on
    // screen.
    errorBox_->setVisible(m.errorMessage().has_value());
    // Queued, because the box gets its place when the layout runs, after this function has
    // returned; scrolling at once would aim at the old position. With this as context, the call is
    // dropped if the view is gone by then.
    if (errorAppears)
        QMetaObject::invokeMethod(this, [this] {
            if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("trimmerScroll")))
                scroll->ensureWidgetVisible(errorBox_);
        }, Qt::QueuedConnection);
    errorText_->setText(m.errorMessage().value_or(QString()));
    rangeWarning_->setVisible(!valid);

    trimProgressRow_->setVisible(m.isTrimming());
    // Both conversions cut off instead of rounding: a progress of 0.9996 gives 999 on the bar and
    // 99 percent in the text, so neither looks finished before the model reports 1.
    trimProgressBar_->setValue(int(m.trimProgress() * 1000));
    trimProgressText_->setText(L10n::trimProgress(int(m.trimProgress() * 100)));
    trimButton_->setTitle(m.isTrimming() ? localized("Wird getrimmt...") : localized("Audio trimmen"));
    trimButton_->setEnabled(m.canTrim());
    // The time text also holds the duration, which can change without a currentTimeChanged, so it
    // is renewed here too.
    syncTime();
}

void AudioTrimmerView::syncTimeWidth()
{
    // As wide as the text gets for this file: while the preview plays, a new
    // second only repaints the label and never lays out the row again.
    const QFontMetrics metrics(timeText_->font());
    // Digits can differ in width if the font is not fixed-pitch after all, so the widest one is
    // looked up.
    QChar widestDigit = QLatin1Char('0');
    for (char d = '1'; d <= '9'; ++d) {
        if (metrics.horizontalAdvance(QLatin1Char(d)) > metrics.horizontalAdvance(widestDigit))
            widestDigit = QLatin1Char(d);
    }
    QString longest = DurationFormatter::hms(model_->duration());
    // Puts the widest digit in the place of each digit: with 8 as the widest, a length of 12:34 is
    // measured as 88:88. The separators stay as they are.
    for (QChar& c : longest) {
        if (c.isDigit())
            c = widestDigit;
    }
    // Reserves the length twice, as the playhead's time is taken to need no more room than the
    // duration.
    const QString text = longest + QStringLiteral(" / ") + longest;
    const QMargins margins = timeText_->contentsMargins();
    // The fixed size covers the whole label, so its margins are added to the text, with two pixels
    // to spare in the width.
    timeText_->setFixedSize(metrics.horizontalAdvance(text) + margins.left() + margins.right() + 2,
        metrics.height() + margins.top() + margins.bottom());
}

// Kept small because it runs on each currentTimeChanged: it moves the playhead and sets one text
// in a label of fixed size.
void AudioTrimmerView::syncTime()
{
    waveform_->setCurrentTime(model_->currentTime());
    timeText_->setText(DurationFormatter::hms(model_->currentTime()) + QStringLiteral(" / ") + DurationFormatter::hms(model_->duration()));
}

void AudioTrimmerView::syncWaveformWidth()
{
    // At zoom 1 the waveform fills the viewport exactly; with a viewport of 600 pixels and a zoom
    // of 2.5 it is 1500 wide and scrolls.
    const int width = int(waveformScroll_->viewport()->width() * model_->zoomLevel());
    if (waveform_->width() != width)
        waveform_->setFixedWidth(width);
}

bool AudioTrimmerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == waveformScroll_->viewport() && event->type() == QEvent::Resize)
        syncWaveformWidth();
    // The event is watched and not consumed, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void AudioTrimmerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    model_->appear();
}

void AudioTrimmerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, as when the window is minimised; the model
    // is then left as it is and is not told that the trimmer has gone.
    if (!event->spontaneous())
        model_->disappear();
}
