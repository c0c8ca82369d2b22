/*
 * Lets the user choose a folder of voice memos, tick recordings in it and import them. The pages
 * are built once into a stacked widget, and the view model decides which one shows: clicks and
 * dialog answers go into it, its changed signal comes back, and refresh() copies its state into
 * the widgets. Each show starts a reload. One folder dialog takes a free choice of folder, another
 * answers the access service, and both paths hold the sheet through a QPointer because they go on
 * after the call that started them has returned.
 */
#include "views/recorder/VoiceMemoPickerSheet.h"

#include "localization/LocalizationService.h"
#include "platform/ActivationPolicy.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/WindowRegistry.h"
#include "presentation/VoiceMemoPickerViewModel.h"
#include "services/voicememos/VoiceMemosAccessService.h"
#include "views/recorder/RecorderDivider.h"
#include "views/recorder/VoiceMemoRowDelegate.h"
#include "views/shared/KitPalette.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselSheetHeader.h"
#include "views/shared/Color.h"
#include "views/shared/FileDialogs.h"
#include "views/shared/KitLabel.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Passed by name as colour providers below. The palette arrives as an argument, so neither
// function holds a colour of its own.
QColor secondary(const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); }
QColor primary(const QPalette& p) { return Color::briselPrimary(p); }

void fillWith(QWidget* w, std::function<QColor(const QPalette&)> color)
{
    // Painted through the palette's window role. A translucent tint is laid
    // over the window colour first: the palette must stay opaque, since the
    // kit reads the appearance (light or dark) from it.
    // The surroundings give the window colour: the widget's own is the tint.
    w->setAutoFillBackground(true);
    KitPalette::follow(*w, [w, color = std::move(color)] {
        // Looked up on every run, so the widget's present parent counts. A widget without one
        // takes the application's palette.
        const QPalette around = w->parentWidget() ? w->parentWidget()->palette() : QApplication::palette(w);
        QPalette p = w->palette();
        // Starting from the widget's own window colour would lay the tint over its last result:
        // black at 5% on white gives 0.95 the first time and 0.95 * 0.95 = 0.9025 the second.
        const QColor base = around.color(QPalette::Window);
        const QColor tint = color(around);
        const qreal a = tint.alphaF();
        // An alpha blend per channel, with the result's alpha left at 1. A tint with red 0.2 at 5%
        // over a window red of 1.0 gives 0.2 * 0.05 + 1.0 * 0.95 = 0.96. An opaque tint has a = 1
        // and comes through unchanged.
        p.setColor(QPalette::Window,
            QColor::fromRgbF(tint.redF() * a + base.redF() * (1 - a), tint.greenF() * a + base.greenF() * (1 - a),
                tint.blueF() * a + base.blueF() * (1 - a)));
        w->setPalette(p);
    });
}

// The parent owns the label, so callers may place it in a layout without keeping the pointer.
// Without secondaryColour the label keeps the colour KitLabel gives it.
KitLabel* text(const QString& s, int size, QFont::Weight weight, bool secondaryColour, QWidget* parent)
{
    auto* l = new KitLabel(s, parent);
    l->setFont(Theme::font(size, weight));
    if (secondaryColour)
        l->setColorRole(Theme::Role::secondaryLabel);
    return l;
}

// A filled circle with a white digit: the numbered steps of the hints.
QPixmap numberedCircle(int n, const QColor& fill, qreal dpr)
{
    const int side = 14;
    // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 2 it holds
    // 28 x 28 pixels, while the drawing below still works in a 14 x 14 square.
    QPixmap pm(QSize(side, side) * dpr);
    pm.setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined, so the corners outside the circle have to be cleared
    // before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // No pen for the circle, or an outline would be drawn around the fill. The digit needs a pen
    // again, which is why the white one is set only afterwards.
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(0, 0, side, side));
    p.setPen(Qt::white);
    p.setFont(Theme::font(9, QFont::Bold));
    p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, QString::number(n));
    return pm;
}

QWidget* hintRow(int number, const QString& markdown, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* icon = new KitLabel(QString(), row);
    icon->setPixmap(numberedCircle(number, Color::briselPrimary(parent), parent->devicePixelRatioF()));
    // Wider than the 14-pixel circle and the same in every row, so the texts of all steps start at
    // the same x. The top alignment keeps the number beside the first line when the text wraps.
    icon->setFixedWidth(18);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(icon, 0, Qt::AlignTop);
    // Our own texts: the spans between double asterisks are bold.
    auto* label = new QLabel(row);
    label->setTextFormat(Qt::MarkdownText);
    label->setText(markdown);
    label->setWordWrap(true);
    label->setFont(Theme::font(12));
    KitPalette::tint(*label, QPalette::WindowText, secondary);
    layout->addWidget(label, 1);
    return row;
}
}

VoiceMemoPickerSheet::VoiceMemoPickerSheet(std::function<void(const QStringList&)> onSelect, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("VoiceMemoPickerSheet"));
    setMinimumSize(420, 400);
    // Must exist before the parts are built: folderRow() connects to it, and listView() takes its
    // model and the import title from it.
    viewModel_ = new VoiceMemoPickerViewModel(std::move(onSelect), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(titleBar());
    column->addWidget(new RecorderDivider(this));
    column->addWidget(folderRow());
    // The order of the pages carries no meaning, because refresh() selects them by pointer and not
    // by index. A new page needs its own member and its own case there.
    content_ = new QStackedWidget(this);
    content_->addWidget(loadingView());
    content_->addWidget(consentView());
    content_->addWidget(emptyView());
    content_->addWidget(listView());
    column->addWidget(content_, 1);

    // Connected only once all parts are built, since refresh() touches widgets from folderRow()
    // and listView(). The direct call after it puts the view model's starting state on screen
    // without waiting for a signal.
    connect(viewModel_, &VoiceMemoPickerViewModel::changed, this, &VoiceMemoPickerSheet::refresh);
    refresh();
}

QWidget* VoiceMemoPickerSheet::titleBar()
{
    auto* bar = new QWidget(this);
    fillWith(bar, [](const QPalette& p) { return Theme::color(Theme::Role::controlBackground, p); });
    auto* layout = new QVBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    // The sheet may sit inside another window, so the close button closes window(), the top-level
    // widget around it. If the sheet is itself the top level, that is the sheet.
    auto* header = new BriselSheetHeader(localized("Sprachmemos"), {}, [this] { window()->close(); }, bar);
    layout->addWidget(header);
    auto* folder = new SymbolButton(QStringLiteral("folder.badge.gearshape"), 16, secondary, bar);
    folder->setObjectName(QStringLiteral("chooseFolderButton"));
    folder->setToolTip(localized("Sprachmemos-Ordner wählen"));
    connect(folder, &QAbstractButton::clicked, this, &VoiceMemoPickerSheet::selectCustomFolder);
    // Just left of the header's close button.
    if (auto* row = qobject_cast<QHBoxLayout*>(header->layout())) {
        // The button goes in behind the header's first item. The spacing then lands at index 2,
        // directly after the button, and keeps 6 pixels between it and the item that stood at
        // index 1 before.
        row->insertWidget(1, folder, 0, Qt::AlignVCenter);
        row->insertSpacing(2, 6);
    }
    return bar;
}

// Shows the folder the user has chosen, with a button that drops the choice. The button goes
// straight to the view model; refresh() fills in the path and hides the whole row while no custom
// folder is set.
QWidget* VoiceMemoPickerSheet::folderRow()
{
    folderRow_ = new QWidget(this);
    folderRow_->setObjectName(QStringLiteral("folderRow"));
    fillWith(folderRow_, [](const QPalette& p) { return Theme::withOpacity(Color::briselPrimary(p), 0.05); });
    auto* row = new QHBoxLayout(folderRow_);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(6);
    auto* icon = new SymbolView(QStringLiteral("folder.fill"), 11, folderRow_);
    icon->setColorProvider(primary);
    row->addWidget(icon);
    folderPath_ = new KitLabel(QString(), folderRow_);
    folderPath_->setObjectName(QStringLiteral("folderPath"));
    QFont mono = Theme::font(11);
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    folderPath_->setFont(mono);
    folderPath_->setColorRole(Theme::Role::secondaryLabel);
    // A long path is cut in the middle, so its start and the last folder names stay readable. The
    // stretch below gives the path all the width the icon and the button leave.
    folderPath_->setElideMode(Qt::ElideMiddle);
    row->addWidget(folderPath_, 1);
    auto* reset = new SymbolButton(QStringLiteral("xmark.circle.fill"), 12, secondary, folderRow_);
    reset->setObjectName(QStringLiteral("resetFolderButton"));
    reset->setToolTip(localized("Ordner zurücksetzen"));
    connect(reset, &QAbstractButton::clicked, viewModel_, &VoiceMemoPickerViewModel::resetFolder);
    row->addWidget(reset);
    return folderRow_;
}

QWidget* VoiceMemoPickerSheet::loadingView()
{
    loading_ = new QWidget(this);
    loading_->setObjectName(QStringLiteral("loadingView"));
    auto* column = new QVBoxLayout(loading_);
    column->setSpacing(12);
    column->addStretch(1);
    auto* progress = new QProgressBar(loading_);
    // An empty range turns the bar into a busy indicator, as the sheet has no count of recordings
    // to measure progress against.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(120);
    column->addWidget(progress, 0, Qt::AlignHCenter);
    column->addWidget(text(localized("Lade Sprachmemos..."), 13, QFont::Normal, true, loading_), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return loading_;
}

// The page for a folder that still needs the user's approval. Its button only starts
// requestConsent(); the page changes later, when the view model reports a new content.
QWidget* VoiceMemoPickerSheet::consentView()
{
    consent_ = new QWidget(this);
    consent_->setObjectName(QStringLiteral("consentView"));
    auto* column = new QVBoxLayout(consent_);
    column->setSpacing(16);
    column->addStretch(1);
    auto* icon = new SymbolView(QStringLiteral("mic.badge.plus"), 36, consent_);
    icon->setColorProvider(primary);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(text(localized("Zugriff auf deine Sprachmemos"), 14, QFont::Medium, false, consent_), 0, Qt::AlignHCenter);
    auto* message = text(localized("Halvora braucht einmalig deine Freigabe für den Sprachmemos-Ordner. Das Fenster öffnet "
                                   "sich direkt am richtigen Ort — du bestätigst nur mit „Freigeben“."),
        12, QFont::Normal, true, consent_);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setContentsMargins(16, 0, 16, 0);
    column->addWidget(message);
    auto* grant = new BriselButton(localized("Sprachmemos freigeben"), QString(), BriselButton::ButtonStyle::primary, false,
        [this] { requestConsent(); }, consent_);
    grant->setObjectName(QStringLiteral("grantButton"));
    column->addWidget(grant, 0, Qt::AlignHCenter);
    // No Full Disk Access pane exists on Linux, so its link is left out.
    column->addStretch(1);
    return consent_;
}

QWidget* VoiceMemoPickerSheet::emptyView()
{
    empty_ = new QWidget(this);
    empty_->setObjectName(QStringLiteral("emptyView"));
    auto* column = new QVBoxLayout(empty_);
    column->setSpacing(16);
    column->addStretch(1);
    auto* icon = new SymbolView(QStringLiteral("mic.slash"), 36, empty_);
    icon->setColorRole(Theme::Role::secondaryLabel);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(text(localized("Keine Sprachmemos gefunden"), 14, QFont::Medium, false, empty_), 0, Qt::AlignHCenter);

    // The card is a widget of its own so that fillWith can give it a background; its 16-pixel side
    // margins come from the layout wrapped around it further down.
    auto* card = new QWidget(empty_);
    card->setObjectName(QStringLiteral("hintsCard"));
    fillWith(card, [](const QPalette& p) { return Theme::color(Theme::Role::controlBackground, p); });
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 16, 16, 16);
    cardColumn->setSpacing(14);
    // Returns a layout without a parent. The addLayout call that receives it takes ownership,
    // while the icon and the label already belong to the card.
    auto method = [card](const QString& symbol, const QString& title) {
        auto* row = new QHBoxLayout();
        row->setSpacing(6);
        auto* icon = new SymbolView(symbol, 13, card);
        icon->setColorProvider(primary);
        row->addWidget(icon);
        row->addWidget(text(title, 12, QFont::DemiBold, false, card));
        row->addStretch(1);
        return row;
    };
    auto* one = new QVBoxLayout();
    one->setSpacing(6);
    one->addLayout(method(QStringLiteral("hand.draw"), localized("Methode 1: Drag & Drop")));
    auto* oneText = text(localized("Ziehe eine Audiodatei aus dem Dateimanager direkt auf das Halvora-Fenster."), 12,
        QFont::Normal, true, card);
    oneText->setWordWrap(true);
    one->addWidget(oneText);
    cardColumn->addLayout(one);
    cardColumn->addWidget(new RecorderDivider(card));
    auto* two = new QVBoxLayout();
    two->setSpacing(6);
    two->addLayout(method(QStringLiteral("square.and.arrow.up"), localized("Methode 2: Ordner wählen")));
    auto* steps = new QVBoxLayout();
    steps->setSpacing(4);
    steps->addWidget(hintRow(1, localized("Kopiere deine Sprachmemos vom Mac oder iPhone in einen Ordner — per Sync, USB-Stick oder Netzwerk"), card));
    // Names the button under the card by its label, so this text and the title of that button have
    // to change together, translations included.
    steps->addWidget(hintRow(2, localized("Klicke unten auf **Ordner auswählen…**"), card));
    steps->addWidget(hintRow(3, localized("Wähle diesen Ordner — Halvora merkt ihn sich"), card));
    two->addLayout(steps);
    cardColumn->addLayout(two);
    auto* cardMargin = new QHBoxLayout();
    cardMargin->setContentsMargins(16, 0, 16, 0);
    cardMargin->addWidget(card);
    column->addLayout(cardMargin);

    // Leads to the same dialog as the folder button in the title bar, which stays in reach on the
    // other pages too.
    auto* choose = new BriselButton(localized("Ordner auswählen…"), QString(), BriselButton::ButtonStyle::primary, false,
        [this] { selectCustomFolder(); }, empty_);
    choose->setObjectName(QStringLiteral("emptyChooseFolderButton"));
    column->addWidget(choose, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return empty_;
}

QWidget* VoiceMemoPickerSheet::listView()
{
    list_ = new QWidget(this);
    list_->setObjectName(QStringLiteral("listView"));
    auto* column = new QVBoxLayout(list_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    listView_ = new QListView(list_);
    listView_->setObjectName(QStringLiteral("memoList"));
    // The view does not own its model, which stays with the view model. The ticks are kept there
    // as well and not in the view's selection, so selecting is switched off below and both click
    // and key call toggle() with the row.
    listView_->setModel(&viewModel_->model());
    // setItemDelegate takes no ownership; the list view as parent is what deletes the delegate.
    listView_->setItemDelegate(new VoiceMemoRowDelegate(listView_));
    // Lets the view measure one row and use that size for all, so the delegate has to give every
    // row the same height.
    listView_->setUniformItemSizes(true);
    listView_->setMouseTracking(true);
    listView_->setSelectionMode(QAbstractItemView::NoSelection);
    listView_->setFrameShape(QFrame::NoFrame);
    listView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A click anywhere on a row toggles it, the check box included.
    connect(listView_, &QListView::clicked, this, [this](const QModelIndex& index) { viewModel_->model().toggle(index.row()); });
    // And the keyboard's Space or Return on the current row: without it the
    // import was never enabled by keys.
    RowKeys::install(listView_, [this](const QModelIndex& index) { viewModel_->model().toggle(index.row()); });
    column->addWidget(listView_, 1);
    // The list fills as the folder is scanned; until the last recording is
    // measured, a line under it says that more may come.
    scanning_ = text(localized("Lade Sprachmemos..."), 12, QFont::Normal, true, list_);
    scanning_->setObjectName(QStringLiteral("scanRunning"));
    scanning_->setAlignment(Qt::AlignCenter);
    scanning_->setContentsMargins(0, 6, 0, 6);
    column->addWidget(scanning_);
    column->addWidget(new RecorderDivider(list_));
    auto* bar = new QWidget(list_);
    fillWith(bar, [](const QPalette& p) { return Theme::color(Theme::Role::controlBackground, p); });
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 12, 0, 12);
    row->addStretch(1);
    // Title and enabled state set here last only until refresh() runs at the end of the
    // constructor, which takes both from the view model.
    importButton_ = new BriselButton(viewModel_->importTitle(), QString(), BriselButton::ButtonStyle::primary, false,
        [this] { viewModel_->importSelection(); }, bar);
    importButton_->setObjectName(QStringLiteral("importButton"));
    row->addWidget(importButton_);
    row->addStretch(1);
    column->addWidget(bar);
    return list_;
}

// Copies the view model's whole state into the widgets and keeps nothing itself, so it may run at
// any time and any number of times once the constructor has built the parts.
void VoiceMemoPickerSheet::refresh()
{
    folderRow_->setVisible(!viewModel_->customFolder().isEmpty());
    folderPath_->setText(VoiceMemoPickerViewModel::displayPath(viewModel_->customFolder(), Paths::homeDir()));
    using Content = VoiceMemoPickerViewModel::Content;
    switch (viewModel_->content()) {
    case Content::loading:
        content_->setCurrentWidget(loading_);
        break;
    case Content::consent:
        content_->setCurrentWidget(consent_);
        break;
    case Content::empty:
        content_->setCurrentWidget(empty_);
        break;
    case Content::list:
        content_->setCurrentWidget(list_);
        break;
    }
    // Separate from the choice of page: the line lives on the list page, so it is seen only when
    // recordings are listed while loading still runs. Before that the loading page stands in its
    // place.
    scanning_->setVisible(viewModel_->isLoading());
    importButton_->setTitle(viewModel_->importTitle());
    importButton_->setEnabled(viewModel_->canImport());
}

// The reload belongs here and not in the constructor, so a sheet that is built but not shown
// starts no scan, and one shown again picks up files added in between.
void VoiceMemoPickerSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    viewModel_->reloadMemos();
}

void VoiceMemoPickerSheet::selectCustomFolder()
{
    ActivationPolicy::shared().setPolicy(ActivationPolicy::Policy::Regular);
    WindowRegistry::shared().activateApplication();
    // The sheet can be closed and deleted during the pause or while the dialog is open. The
    // QPointer then turns null, and the callbacks below test it before they touch the sheet.
    QPointer<VoiceMemoPickerSheet> self(this);
    // A short pause lets the window come to the front before the dialog.
    Clock::shared().singleShot(200, this, [self] {
        if (!self)
            return;
        auto* dialog = FileDialogs::make(self, localized("Sprachmemos-Ordner wählen"), self->viewModel_->currentFolder());
        dialog->setObjectName(QStringLiteral("customFolderDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::Accept, localized("Auswählen"));
        dialog->setToolTip(localized("Wähle den Ordner, in dem deine Sprachmemos gespeichert sind"));
        // Cancelling emits no fileSelected, so the folder in use stays as it was.
        connect(dialog, &QFileDialog::fileSelected, self, [self](const QString& path) {
            if (self && !path.isEmpty())
                self->viewModel_->chooseFolder(path);
        });
        // open() returns at once and exec() is not used, so no nested event loop runs here. The
        // dialog deletes itself on closing through WA_DeleteOnClose, which is why no pointer to it
        // is kept.
        dialog->open();
    });
}

// Hands the access service two callbacks: the first shows the folder dialog the service describes
// and passes the choice back through answer, the second runs when the service has reached a
// result.
void VoiceMemoPickerSheet::requestConsent()
{
    QPointer<VoiceMemoPickerSheet> self(this);
    ActivationPolicy::shared().setPolicy(ActivationPolicy::Policy::Regular);
    WindowRegistry::shared().activateApplication();
    VoiceMemosAccessService::requestConsentViaPanel(
        [self](const VoiceMemosAccessService::PanelRequest& request, std::function<void(std::optional<QString>)> answer) {
            if (!self) {
                // Without a sheet there is no parent for a dialog, but the service still waits for
                // its answer, so it gets an empty one, the same as for a cancel.
                answer(std::nullopt);
                return;
            }
            auto* dialog = FileDialogs::make(self, request.title, request.startDirectory);
            dialog->setObjectName(QStringLiteral("consentDialog"));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly);
            dialog->setLabelText(QFileDialog::Accept, request.prompt);
            dialog->setToolTip(request.message);
            // Shared by both handlers, which outlive this function. Accepting a folder emits
            // fileSelected first and finished after it; the flag keeps finished from sending a
            // second, empty answer. On a cancel only finished comes, finds the flag false and
            // answers with nullopt.
            auto answered = std::make_shared<bool>(false);
            connect(dialog, &QFileDialog::fileSelected, dialog, [answer, answered](const QString& path) {
                *answered = true;
                // An empty path counts as no choice, so the service never receives an empty string
                // as a folder.
                answer(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
            });
            connect(dialog, &QDialog::finished, dialog, [answer, answered](int) {
                if (!*answered) {
                    *answered = true;
                    answer(std::nullopt);
                }
            });
            dialog->open();
        },
        [self](VoiceMemoAccessState) {
            // The state passed in is left unnamed and unused: the view model is told that the
            // request is over whether access was granted or not, and the page follows from its
            // content().
            if (self)
                self->viewModel_->consentFinished();
        });
}
