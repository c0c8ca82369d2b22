/*
 * Shows debug, log and appearance settings held by a SettingsViewModel and sends the user's input
 * back to it. Controls call the model's setters and actions; the model's changed signal runs
 * refresh(), which copies the whole state into the widgets again. The tab therefore keeps no
 * settings of its own, only pointers to the widgets that refresh() updates. The one thing opened
 * from refresh() is the alert about a missing log file, which is guarded so that repeated signals
 * do not stack it.
 */
#include "views/settings/SettingsAdvancedTab.h"

#include "localization/LocalizationService.h"
#include "platform/Paths.h"
#include "presentation/settings/SettingsViewModel.h"
#include "views/settings/SettingsPageLayout.h"
#include "views/settings/SettingsToggle.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/PlainMessageBox.h"
#include "views/shared/SegmentedPicker.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The stored values behind the pickers' segments, in segment order.
const QStringList kColorSchemes {QStringLiteral("system"), QStringLiteral("light"), QStringLiteral("dark")};
// The position links a stored value to its segment: "de" is at index 1 because "Deutsch" is the
// second label given to the language picker. Reordering or inserting on one side requires the same
// on the other.
const QStringList kLanguages {QStringLiteral("system"), QStringLiteral("de"), QStringLiteral("en")};

// Gives the dump folder and the log folder the same box. The tint is computed from the palette
// passed in, so it is not tied to one colour scheme.
TintedBox* primaryTintedRow()
{
    return new TintedBox([](const QPalette& p) { return Theme::withOpacity(Color::briselPrimary(p), 0.1); }, 8);
}

KitLabel* monospaced(const QString& text)
{
    auto* label = new KitLabel(text);
    // Asks the system for its fixed-width font instead of naming a family, then sets the size in
    // pixels to override the system's own.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    label->setFont(mono);
    label->setColorRole(Theme::Role::secondaryLabel);
    return label;
}

// The kit's button: a plain one shows as a grey block in the dark appearance.
BriselButton* symbolButton(const QString& symbol, const QString& title, const QString& name)
{
    auto* b = new BriselButton(title, symbol, BriselButton::ButtonStyle::secondary, false);
    b->setObjectName(name);
    return b;
}

// A row of a symbol and a text in one colour (the dump's outcome).
QWidget* statusRow(const QString& name, const QString& symbol, const QColor& color, KitLabel** text)
{
    auto* row = new QWidget();
    row->setObjectName(name);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    auto* icon = new SymbolView(symbol, 14);
    // The colour is captured by value and the palette ignored, so icon and text keep the same
    // colour whatever the palette is.
    icon->setColorProvider([color](const QPalette&) { return color; });
    l->addWidget(icon, 0, Qt::AlignVCenter);
    *text = new KitLabel();
    (*text)->setColorProvider([color](const QPalette&) { return color; });
    (*text)->setWordWrap(true);
    l->addWidget(*text, 1);
    return row;
}
}

// The model is held by reference and must outlive the tab. Widgets that refresh() touches are
// stored in members; the others stay local and belong to their parents.
SettingsAdvancedTab::SettingsAdvancedTab(SettingsViewModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("erweitertTab"));
    QVBoxLayout* page = SettingsPageLayout::page(this);

    // "Debug" reads the same in both languages.
    QVBoxLayout* card = SettingsPageLayout::section(page, QStringLiteral("Debug"), QStringLiteral("ladybug"), 12);
    debug_ = new SettingsToggle(QStringLiteral("debugEnabledToggle"), localized("Debug-Backup aktivieren"),
        localized("Erstellt beim Beenden der App einen Text-Dump der Datenbank als Backup."));
    card->addWidget(debug_);
    connect(debug_, &SettingsToggle::toggledByUser, this, [this](bool on) { model_.setDebugEnabled(on); });

    // Groups the folder row, the dump button and both outcome rows in one widget, so refresh() can
    // hide them together while debug is off. The log section is added to the card instead and
    // stays visible.
    dumpControls_ = new QWidget();
    dumpControls_->setObjectName(QStringLiteral("dumpControls"));
    auto* dump = new QVBoxLayout(dumpControls_);
    dump->setContentsMargins(0, 0, 0, 0);
    dump->setSpacing(12);
    auto* folderBlock = new QVBoxLayout();
    folderBlock->setSpacing(6);
    folderBlock->addWidget(SettingsPageLayout::caption(localized("Dump-Ordner")));
    TintedBox* folderBox = primaryTintedRow();
    auto* folderRow = new QHBoxLayout(folderBox);
    folderRow->setContentsMargins(10, 6, 6, 6);
    folderRow->setSpacing(8);
    dumpFolder_ = monospaced(QString());
    dumpFolder_->setObjectName(QStringLiteral("dumpFolderText"));
    // Cuts a long path in the middle, which keeps both its beginning and its last folder readable.
    // refresh() puts the full path in the tooltip.
    dumpFolder_->setElideMode(Qt::ElideMiddle);
    // Ignored horizontally, so the length of the path does not count as a wanted width. Without
    // this a deep folder could widen the whole page.
    dumpFolder_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    folderRow->addWidget(dumpFolder_, 1);
    auto* change = new BriselButton(localized("Ändern…"), QString(), BriselButton::ButtonStyle::secondary, false);
    change->setObjectName(QStringLiteral("changeDumpFolder"));
    folderRow->addWidget(change);
    auto* open = new QToolButton();
    open->setObjectName(QStringLiteral("openDumpFolder"));
    open->setIcon(SymbolIcon::icon(QStringLiteral("folder")));
    // The button has an icon and no text, so the tooltip explains it to the eye and the accessible
    // name to a screen reader.
    open->setToolTip(localized("Im Dateimanager öffnen"));
    open->setAccessibleName(localized("Im Dateimanager öffnen"));
    open->setAutoRaise(true);
    folderRow->addWidget(open);
    folderBlock->addWidget(folderBox);
    dump->addLayout(folderBlock);
    // The chosen folder is not written to the label here; the label is filled from the model in
    // refresh().
    connect(change, &QAbstractButton::clicked, this,
        [this] { SettingsPageLayout::selectFolder(model_, SettingsViewModel::FolderTarget::debugDump, this); });
    connect(open, &QToolButton::clicked, this, [this] { model_.openDumpFolder(); });

    auto* dumpNow = symbolButton(QString(), localized("Jetzt Dump erstellen"), QStringLiteral("createDumpButton"));
    dumpNow->setObjectName(QStringLiteral("createDumpButton"));
    auto* dumpRow = new QHBoxLayout();
    dumpRow->addWidget(dumpNow);
    dumpRow->addStretch(1);
    dump->addLayout(dumpRow);
    connect(dumpNow, &QAbstractButton::clicked, this, [this] { model_.createDump(); });
    // A local is enough for this label, because its text is set once below. The failure row hands
    // its label to dumpError_ instead, since that text changes with each error.
    KitLabel* createdText = nullptr;
    dumpCreated_ = statusRow(QStringLiteral("dumpCreatedConfirmation"), QStringLiteral("checkmark.circle.fill"), Color::briselSuccess(), &createdText);
    createdText->setText(localized("Dump erstellt!"));
    dump->addWidget(dumpCreated_);
    dumpFailed_ = statusRow(QStringLiteral("dumpFailedLine"), QStringLiteral("exclamationmark.triangle"), Color::briselError(), &dumpError_);
    dump->addWidget(dumpFailed_);
    card->addWidget(dumpControls_);

    card->addWidget(SettingsPageLayout::divider());
    auto* logBlock = new QVBoxLayout();
    logBlock->setSpacing(6);
    logBlock->addWidget(SettingsPageLayout::caption(localized("App-Logs")));
    auto* logButtons = new QHBoxLayout();
    logButtons->setSpacing(8);
    auto* showLogs = symbolButton(QStringLiteral("doc.text.magnifyingglass"), localized("Logs im Dateimanager zeigen"), QStringLiteral("showLogsButton"));
    auto* shareLog = symbolButton(QStringLiteral("square.and.arrow.up"), localized("Log-Datei teilen"), QStringLiteral("shareLogButton"));
    logButtons->addWidget(showLogs);
    logButtons->addWidget(shareLog);
    logButtons->addStretch(1);
    logBlock->addLayout(logButtons);
    TintedBox* logBox = primaryTintedRow();
    auto* logRow = new QHBoxLayout(logBox);
    logRow->setContentsMargins(10, 6, 10, 6);
    logRow->setSpacing(6);
    auto* logIcon = new SymbolView(QStringLiteral("folder"), 12);
    logIcon->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    logRow->addWidget(logIcon, 0, Qt::AlignVCenter);
    // Where the logs really are on this system, home written as "~".
    auto* logPath = monospaced(SettingsViewModel::shownPath(Paths::logDir()) + QLatin1Char('/'));
    logPath->setObjectName(QStringLiteral("logFolderText"));
    logRow->addWidget(logPath, 1);
    logBlock->addWidget(logBox);
    card->addLayout(logBlock);
    // Both log actions are left to the model. If it finds no log to offer, it reports that through
    // showNoLogAlert(), which refresh() turns into a dialog.
    connect(showLogs, &QAbstractButton::clicked, this, [this] { model_.showLogsInFileManager(); });
    connect(shareLog, &QAbstractButton::clicked, this, [this] { model_.shareLogFile(); });

    // Appearance.
    QVBoxLayout* look = SettingsPageLayout::section(page, localized("Erscheinungsbild"), QStringLiteral("paintbrush"));
    auto* lookRow = new QHBoxLayout();
    lookRow->setSpacing(24);
    auto* schemeBlock = new QVBoxLayout();
    schemeBlock->setSpacing(6);
    schemeBlock->addWidget(SettingsPageLayout::caption(localized("Farbschema")));
    // The labels must stay in the order of kColorSchemes, because only the segment's index is
    // passed on.
    colorScheme_ = SettingsPageLayout::picker(QStringLiteral("colorSchemePicker"),
        {localized("System"), localized("Hell"), localized("Dunkel")}, 200);
    schemeBlock->addWidget(colorScheme_);
    auto* languageBlock = new QVBoxLayout();
    languageBlock->setSpacing(6);
    languageBlock->addWidget(SettingsPageLayout::caption(localized("Sprache")));
    // The language names read the same in both languages.
    language_ = SettingsPageLayout::picker(QStringLiteral("languagePicker"),
        {QStringLiteral("System"), QStringLiteral("Deutsch"), QStringLiteral("English")}, 200);
    languageBlock->addWidget(language_);
    lookRow->addLayout(schemeBlock, 1);
    lookRow->addLayout(languageBlock, 1);
    lookRow->addStretch(0);
    look->addLayout(lookRow);
    // The index picks the stored value, so the third segment, "Dunkel", saves "dark". at()
    // requires a valid index, which means the list needs an entry for each segment.
    connect(colorScheme_, &SegmentedPicker::activated, this, [this](int i) { model_.setColorSchemePreference(kColorSchemes.at(i)); });
    connect(language_, &SegmentedPicker::activated, this, [this](int i) { model_.chooseLanguage(kLanguages.at(i)); });

    page->addStretch(1);
    connect(&model_, &SettingsViewModel::changed, this, &SettingsAdvancedTab::refresh);
    // Fills the widgets for the first time; it must stay last, as refresh() uses the members
    // created above without null checks.
    refresh();
}

// Copies everything from the model on each call instead of tracking what changed. It can run at
// any time after construction, so each step must bear being repeated with the same values.
void SettingsAdvancedTab::refresh()
{
    const bool debug = model_.debugEnabled();
    debug_->setOn(debug);
    dumpControls_->setVisible(debug);
    const QString folder = SettingsViewModel::shownPath(model_.debugDumpFolder());
    dumpFolder_->setText(folder);
    dumpFolder_->setToolTip(folder);
    // The model decides how long the confirmation stays up; the tab runs no timer for it.
    dumpCreated_->setVisible(model_.dumpCreated());
    dumpFailed_->setVisible(model_.dumpError().has_value());
    // The text is replaced only while there is an error. With none the row is hidden, so the old
    // text left in the label is not seen. An error "disk full" takes the place of %@ in the
    // translated sentence.
    if (const auto error = model_.dumpError())
        dumpError_->setText(localized("Dump fehlgeschlagen: %@").replace(QStringLiteral("%@"), *error));
    // Turns the stored value back into a segment: "light" gives 1. A value that is not in the list
    // gives -1.
    colorScheme_->setCurrentIndex(int(kColorSchemes.indexOf(model_.colorSchemePreference())));
    language_->setCurrentIndex(int(kLanguages.indexOf(model_.languageSelection())));

    // The flag stays set while the dialog is open, and refresh() may run again meanwhile. The
    // second condition keeps that from opening another alert on top of the first.
    if (model_.showNoLogAlert() && !noLogAlert_) {
        auto* alert = new PlainMessageBox(QMessageBox::NoIcon, localized("Noch keine Log-Datei vorhanden"), QString(), QMessageBox::Ok, this);
        alert->setObjectName(QStringLiteral("noLogAlert"));
        alert->setText(localized("Noch keine Log-Datei vorhanden"));
        // The dialog deletes itself when closed. noLogAlert_ is a QPointer and becomes null at
        // that point, so a later request can open a new one.
        alert->setAttribute(Qt::WA_DeleteOnClose);
        // Clears the request in the model once the dialog is dismissed. Left set, it would bring
        // the alert back at the next refresh after the dialog is gone.
        connect(alert, &QMessageBox::finished, this, [this] { model_.setShowNoLogAlert(false); });
        // Stored before the dialog opens, so a refresh triggered while it is showing already finds
        // it.
        noLogAlert_ = alert;
        // open() returns at once, whereas exec() would hold up refresh() and the signal that
        // called it until the user answers.
        alert->open();
    }
}
