/*
 * Builds the export page once and from then on redraws it from the model. User actions go to
 * ExportViewModel; its changed signal, a switch of demo mode and showing the page lead to
 * refresh(), which copies the model's state into the widgets. Since refresh() also sets checkable
 * widgets and a combo box, the connections are chosen or blocked so that it does not write back to
 * the model. A pending overwrite found by refresh() is put to the user later from the event loop,
 * and the answer goes back to the model.
 */
#include "views/mainwindow/transcription/ExportView.h"

#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "presentation/ExportViewModel.h"
#include "services/store/MeetingActionGate.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselSectionHeader.h"
#include "views/shared/ButtonTitle.h"
#include "views/shared/Color.h"
#include "views/shared/FileDialogs.h"
#include "views/shared/KitPalette.h"
#include "views/shared/KitLabel.h"
#include "views/shared/PlainMessageBox.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Serves as the page's outer margin, as the gap between its sections and as the space kept below
// or above a box that refresh() scrolls to.
constexpr int kMargin = 24;

KitLabel* secondary(const QString& text, QWidget* parent = nullptr)
{
    auto* label = new KitLabel(text, parent);
    label->setColorRole(Theme::Role::secondaryLabel);
    return label;
}

// A borderless text button in the kit's primary colour.
QPushButton* linkButton(const QString& title, const QString& symbol, const QString& name)
{
    // Created without a parent; it gets one when its row's layout takes it in.
    auto* b = new QPushButton(title);
    b->setObjectName(name);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // The icon is drawn in a fixed colour, so it has to be made again together with the text
    // colour. Setting the palette alone would leave the old icon standing.
    KitPalette::follow(*b, [b, symbol] {
        QPalette p = b->palette();
        p.setColor(QPalette::ButtonText, Color::briselPrimary(p));
        b->setPalette(p);
        b->setIcon(SymbolIcon::icon(symbol, Color::briselPrimary(p)));
    });
    return b;
}

// A long file name wraps after its separators as well as at its spaces.
QString breakableName(const QString& name)
{
    // Adds a zero-width space after the separators: "a_b.md" grows from 6 to 8 characters but
    // looks the same. The result is for display; as a file name it would not match the file on
    // disk.
    QString out;
    out.reserve(name.size() + 8);
    for (const QChar c : name) {
        out += c;
        if (c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.'))
            out += QChar(0x200B);
    }
    return out;
}

// With a parent the layout is installed on that widget. Without one it must be added to another
// layout, which then takes ownership.
QHBoxLayout* row(QWidget* parent = nullptr)
{
    auto* l = new QHBoxLayout(parent);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    return l;
}

// A row tinted in the error colour: its symbol and a line of plain text that
// wraps (the refusal of an unreadable meeting, the export's own error).
TintedBox* errorBox(const QString& objectName, const QString& symbol, KitLabel*& text)
{
    // The label is handed back through the reference parameter, so the caller's member points to
    // it and refresh() can fill it. The text keeps the label's own colour unless the caller sets
    // another, as is done for the export error.
    auto* box = new TintedBox(TintedBox::tinted(Color::briselError(), 0.12));
    box->setObjectName(objectName);
    auto* layout = row(box);
    layout->setContentsMargins(12, 8, 12, 8);
    auto* icon = new SymbolView(symbol, 14);
    icon->setColorProvider([](const QPalette&) { return Color::briselError(); });
    text = new KitLabel();
    text->setWordWrap(true);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return box;
}
}

// The model is a child of this view and keeps a reference to appState in its demo-mode callback,
// so appState has to outlive the view.
ExportView::ExportView(std::shared_ptr<Transcription> transcription, AppState& appState, QWidget* parent)
    : QWidget(parent)
    , model_(new ExportViewModel(std::move(transcription), [&appState] { return appState.isDemoMode(); }, this))
{
    setObjectName(QStringLiteral("ExportView"));
    // Comes before the palette hook and the connections, because styleFormatButtons() and
    // refresh() use the widgets without checking for null.
    build();
    // The chosen segment's colour differs between the appearances.
    KitPalette::follow(*this, [this] { styleFormatButtons(); });
    connect(model_, &ExportViewModel::changed, this, &ExportView::refresh);
    connect(&appState, &AppState::isDemoModeChanged, this, &ExportView::refresh);
    // Called after the connections, so that a change signalled from here already reaches
    // refresh().
    model_->shown();
}

// Refusals, the target folder and whether Obsidian can be opened are read in refresh(), so coming
// back to the page brings them up to date even if no signal announced a change.
void ExportView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

// Creates the widgets and connects them, leaving texts and visibility that depend on the model to
// refresh(). The sections go into a scrolling column, while the bar with the export button sits
// below the scroll area and stays in view. It must run once, as a second call would build a second
// set.
void ExportView::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* scroll = new QScrollArea(this);
    scroll_ = scroll;
    // Lets the content follow the width of the viewport, so that wrapping labels break anew
    // instead of the page growing sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(kMargin);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // A meeting the library file cannot fully give is not written out: a
    // note without its summary or transcript would replace a good one.
    unreadableRow_ = errorBox(QStringLiteral("exportUnreadableRow"), QStringLiteral("exclamationmark.triangle.fill"), unreadableText_);
    column->addWidget(unreadableRow_);

    // Format.
    auto* format = new QVBoxLayout();
    format->setSpacing(8);
    format->addWidget(new BriselSectionHeader(localized("Format"), QStringLiteral("textformat")));
    auto* segments = new QHBoxLayout();
    segments->setSpacing(0);
    markdown_ = new QPushButton(QStringLiteral("Markdown"));
    text_ = new QPushButton(localized("Text"));
    markdown_->setObjectName(QStringLiteral("exportFormatMarkdown"));
    text_->setObjectName(QStringLiteral("exportFormatText"));
    // A button group is exclusive by default, so checking one format unchecks the other.
    auto* group = new QButtonGroup(this);
    for (QPushButton* b : {markdown_, text_}) {
        b->setCheckable(true);
        b->setMaximumWidth(120);
        group->addButton(b);
        segments->addWidget(b);
    }
    segments->addStretch(1);
    // Uses clicked, which setChecked() does not emit. With toggled, the setChecked() calls in
    // refresh() would write the format back into the model.
    connect(markdown_, &QPushButton::clicked, this, [this] { model_->setExportFormat(QStringLiteral("markdown")); });
    connect(text_, &QPushButton::clicked, this, [this] { model_->setExportFormat(QStringLiteral("plaintext")); });
    format->addLayout(segments);
    column->addLayout(format);

    // Target folder.
    auto* target = new QVBoxLayout();
    target->setSpacing(8);
    target->addWidget(new BriselSectionHeader(localized("Zielordner"), QStringLiteral("folder")));
    // A widget of its own around label and picker, so that one setVisible() hides both.
    companyRow_ = new QWidget();
    auto* companyLayout = row(companyRow_);
    companyLayout->addWidget(secondary(localized("Ordner von:")));
    companyPicker_ = new QComboBox();
    companyPicker_->setObjectName(QStringLiteral("exportCompanyPicker"));
    companyPicker_->setMaximumWidth(220);
    companyLayout->addWidget(companyPicker_);
    companyLayout->addStretch(1);
    // The activated signal comes from a choice by the user, not from the clear, addItem and
    // setCurrentIndex calls in refresh(). With currentIndexChanged, refilling the picker would
    // overwrite the preferred customer.
    connect(companyPicker_, &QComboBox::activated, this, [this](int index) {
        model_->setPreferredCustomerID(companyPicker_->itemData(index).toUuid());
    });
    target->addWidget(companyRow_);

    // This box and the warning box below are alternatives: refresh() shows this one while there is
    // a target folder and the warning while there is none.
    folderBox_ = new TintedBox(TintedBox::controlBackground());
    folderBox_->setObjectName(QStringLiteral("exportFolderBox"));
    auto* box = new QVBoxLayout(folderBox_);
    box->setContentsMargins(12, 12, 12, 12);
    box->setSpacing(8);
    auto* folderRow = row();
    auto* folderIcon = new SymbolView(QStringLiteral("folder.fill"), 20);
    folderIcon->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    folderRow->addWidget(folderIcon);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    folderName_ = new KitLabel();
    folderName_->setFont(Theme::font(13, QFont::Medium));
    folderPath_ = secondary(QString());
    folderPath_->setElideMode(Qt::ElideMiddle);
    names->addWidget(folderName_);
    names->addWidget(folderPath_);
    folderRow->addLayout(names, 1);
    auto* change = new BriselButton(localized("Ändern…"), QString(), BriselButton::ButtonStyle::secondary, false, [this] { selectCustomFolder(); });
    change->setObjectName(QStringLiteral("exportChangeFolder"));
    folderRow->addWidget(change);
    box->addLayout(folderRow);
    auto* sourceRow = row();
    sourceSymbol_ = new SymbolView(QStringLiteral("gear"), 14);
    sourceSymbol_->setColorRole(Theme::Role::secondaryLabel);
    sourceText_ = secondary(QString());
    sourceText_->setObjectName(QStringLiteral("exportFolderSource"));
    sourceRow->addWidget(sourceSymbol_);
    sourceRow->addWidget(sourceText_, 1);
    box->addLayout(sourceRow);
    // Holds the two links that make sense for a manually chosen folder; refresh() hides it while
    // the model has no manual folder.
    manualRow_ = new QWidget();
    auto* manual = row(manualRow_);
    auto* reset = linkButton(localized("Zurücksetzen"), QStringLiteral("arrow.uturn.backward"), QStringLiteral("exportResetFolder"));
    connect(reset, &QPushButton::clicked, this, [this] { model_->resetManualFolder(); });
    // The title is empty here because the model supplies it, and refresh() sets it.
    saveAsDefault_ = linkButton(QString(), QStringLiteral("star"), QStringLiteral("exportSaveAsDefault"));
    connect(saveAsDefault_, &QPushButton::clicked, this, [this] { model_->saveManualFolderAsDefault(); });
    manual->addWidget(reset);
    manual->addWidget(saveAsDefault_);
    manual->addStretch(1);
    box->addWidget(manualRow_);
    target->addWidget(folderBox_);

    warningBox_ = new TintedBox(TintedBox::tinted(Color::briselWarning(), 0.12));
    warningBox_->setObjectName(QStringLiteral("exportNoTargetBox"));
    auto* warn = new QVBoxLayout(warningBox_);
    warn->setContentsMargins(12, 12, 12, 12);
    warn->setSpacing(8);
    auto* warnTitle = row();
    auto* warnIcon = new SymbolView(QStringLiteral("exclamationmark.triangle"), 16);
    warnIcon->setColorProvider([](const QPalette&) { return Color::briselWarning(); });
    warnTitle->addWidget(warnIcon);
    warnTitle->addWidget(new KitLabel(localized("Kein Zielordner konfiguriert")), 1);
    warn->addLayout(warnTitle);
    auto* hint = secondary(localized("Setze einen Export-Ordner im Unternehmen oder in den App-Einstellungen, oder wähle einen manuell."));
    hint->setWordWrap(true);
    warn->addWidget(hint);
    auto* choose = new BriselButton(localized("Ordner wählen…"), QStringLiteral("folder.badge.plus"), BriselButton::ButtonStyle::secondary, false,
        [this] { selectCustomFolder(); });
    choose->setObjectName(QStringLiteral("exportChooseFolder"));
    auto* chooseRow = row();
    chooseRow->addWidget(choose);
    chooseRow->addStretch(1);
    warn->addLayout(chooseRow);
    target->addWidget(warningBox_);
    column->addLayout(target);

    // Preview.
    preview_ = new QWidget();
    auto* previewLayout = new QVBoxLayout(preview_);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(8);
    previewLayout->addWidget(new BriselSectionHeader(localized("Vorschau"), QStringLiteral("doc.text")));
    auto* previewBox = new TintedBox(TintedBox::controlBackground());
    auto* lines = new QGridLayout(previewBox);
    lines->setContentsMargins(12, 10, 12, 10);
    lines->setHorizontalSpacing(8);
    previewName_ = new KitLabel();
    previewName_->setObjectName(QStringLiteral("exportPreviewFileName"));
    previewName_->setFont(Theme::font(13, QFont::Medium));
    // Shown whole: the name is what the user looks for in the folder later.
    previewName_->setWordWrap(true);
    previewTarget_ = new KitLabel();
    previewTarget_->setElideMode(Qt::ElideMiddle);
    lines->addWidget(secondary(localized("Dateiname:")), 0, 0, Qt::AlignTop);
    lines->addWidget(previewName_, 0, 1);
    lines->addWidget(secondary(localized("Ziel:")), 1, 0, Qt::AlignTop);
    lines->addWidget(previewTarget_, 1, 1);
    lines->setColumnStretch(1, 1);
    previewLayout->addWidget(previewBox);
    column->addWidget(preview_);

    // Options.
    auto* options = new TintedBox(TintedBox::controlBackground());
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->setContentsMargins(12, 10, 12, 10);
    copySwitch_ = new QCheckBox(localized("Agent-Prompt nach Export in Zwischenablage"));
    copySwitch_->setObjectName(QStringLiteral("exportCopyAgentPromptSwitch"));
    // Unlike clicked, toggled is also emitted when code changes the box, which is why refresh()
    // blocks the signals while it sets the state.
    connect(copySwitch_, &QCheckBox::toggled, this, [this](bool on) { model_->setCopyAgentPromptOnExport(on); });
    optionsLayout->addWidget(copySwitch_);
    optionsLayout->addWidget(secondary(localized("Überschreibt die Zwischenablage nur wenn aktiv.")));
    column->addWidget(options);

    // Success box.
    successBox_ = new TintedBox(TintedBox::tinted(Color::briselSuccess(), 0.12));
    successBox_->setObjectName(QStringLiteral("exportSuccessBox"));
    auto* success = new QVBoxLayout(successBox_);
    success->setContentsMargins(12, 12, 12, 12);
    success->setSpacing(8);
    auto* done = row();
    auto* check = new SymbolView(QStringLiteral("checkmark.circle.fill"), 18);
    check->setColorProvider([](const QPalette&) { return Color::briselSuccess(); });
    done->addWidget(check);
    auto* doneText = new QVBoxLayout();
    doneText->setSpacing(2);
    auto* exported = new KitLabel(localized("Exportiert!"));
    exported->setFont(Theme::font(13, QFont::Medium));
    exported->setColorProvider([](const QPalette&) { return Color::briselSuccess(); });
    exportedAt_ = secondary(QString());
    doneText->addWidget(exported);
    doneText->addWidget(exportedAt_);
    done->addLayout(doneText, 1);
    success->addLayout(done);
    openInObsidian_ = new BriselButton(localized("In Obsidian öffnen"), QStringLiteral("arrow.up.forward.app"), BriselButton::ButtonStyle::secondary,
        true, [this] { model_->openInObsidian(); });
    openInObsidian_->setObjectName(QStringLiteral("exportOpenInObsidian"));
    // Takes the place of an explanation on the disabled button: refresh() shows it when the note
    // was exported for Obsidian but cannot be opened there.
    obsidianMissing_ = secondary(localized("Obsidian ist auf diesem Rechner nicht als Programm für obsidian:-Links eingerichtet, darum kann Halvora die Notiz nicht direkt öffnen. Zeig sie im Dateimanager und öffne sie von dort."));
    obsidianMissing_->setObjectName(QStringLiteral("exportObsidianMissing"));
    obsidianMissing_->setWordWrap(true);
    auto* reveal = new BriselButton(localized("Im Dateimanager zeigen"), QStringLiteral("folder"), BriselButton::ButtonStyle::secondary, true,
        [this] { model_->revealInFileManager(); });
    reveal->setObjectName(QStringLiteral("exportRevealInFileManager"));
    copyPrompt_ = new BriselButton(localized("Agent-Prompt kopieren"), QStringLiteral("doc.on.clipboard"), BriselButton::ButtonStyle::secondary, true,
        [this] { model_->copyAgentPrompt(); });
    copyPrompt_->setObjectName(QStringLiteral("exportCopyAgentPrompt"));
    // Tags the button with its action under the gate's property key. Whether it is enabled is set
    // separately in refresh() from the model's copyRefusal().
    copyPrompt_->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::copyAgentPrompt));
    // The casts are needed because a braced list in a range-for must have a single element type.
    // The order here is the order on screen.
    for (QWidget* b : {static_cast<QWidget*>(openInObsidian_), static_cast<QWidget*>(obsidianMissing_), static_cast<QWidget*>(reveal),
             static_cast<QWidget*>(copyPrompt_)})
        success->addWidget(b);
    column->addWidget(successBox_);

    confirmation_ = new TintedBox(TintedBox::tinted(Color::briselSuccess(), 0.12));
    confirmation_->setObjectName(QStringLiteral("exportConfirmation"));
    auto* conf = row(confirmation_);
    conf->setContentsMargins(12, 8, 8, 8);
    auto* confIcon = new SymbolView(QStringLiteral("checkmark.circle.fill"), 14);
    confIcon->setColorProvider([](const QPalette&) { return Color::briselSuccess(); });
    confirmationText_ = new KitLabel();
    auto* close = new QPushButton(SymbolIcon::icon(QStringLiteral("xmark")), QString());
    close->setFlat(true);
    close->setObjectName(QStringLiteral("exportConfirmationClose"));
    // Clears the message in the model instead of hiding the box; otherwise the next refresh()
    // would bring it back.
    connect(close, &QPushButton::clicked, this, [this] { model_->clearConfirmation(); });
    conf->addWidget(confIcon);
    conf->addWidget(confirmationText_, 1);
    conf->addWidget(close);
    column->addWidget(confirmation_);

    errorRow_ = errorBox(QStringLiteral("exportErrorRow"), QStringLiteral("exclamationmark.circle.fill"), errorText_);
    errorText_->setColorProvider([](const QPalette&) { return Color::briselError(); });
    column->addWidget(errorRow_);
    // The stretch comes last so that spare height gathers below the sections instead of spreading
    // them apart.
    column->addStretch(1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    outer->addWidget(divider);
    auto* bar = new TintedBox(TintedBox::controlBackground(), 0, this);
    auto* barLayout = row(bar);
    barLayout->setContentsMargins(16, 10, 16, 10);
    barLayout->addStretch(1);
    // Title, symbol, style and enabled state are placeholders until the first refresh(). The click
    // goes straight to the model, and an existing file comes back as a pending overwrite path.
    exportButton_ = new BriselButton(QString(), QString(), BriselButton::ButtonStyle::primary, false, [this] { model_->performExport(false); });
    exportButton_->setObjectName(QStringLiteral("exportButton"));
    exportButton_->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::exportNote));
    barLayout->addWidget(exportButton_);
    outer->addWidget(bar);
}

// Style sheets hold the colours as literal text and do not follow the palette. They are therefore
// written anew on a palette change as well as on a change of format.
void ExportView::styleFormatButtons()
{
    // Fusion marks a checked button faintly; the chosen segment takes the kit's colour.
    const QString chosen = QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1; border-radius: 5px; padding: 3px 10px; }")
                               .arg(Color::briselPrimary(palette()).name());
    // The other segment on the kit's control colours, not Fusion's grey.
    const auto css = [](const QColor& c) {
        // Keeps the alpha value, which QColor::name() would drop by default. Black with alpha 25
        // becomes "rgba(0, 0, 0, 25)".
        return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    };
    const QString other = QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 5px; padding: 3px 10px; }")
                              .arg(css(Theme::color(Theme::Role::controlBackground, palette())),
                                  css(Theme::color(Theme::Role::label, palette())), css(Theme::color(Theme::Role::separator, palette())));
    // Reads the button, not the model, so the checked states must be set before this runs.
    const bool plain = text_->isChecked();
    markdown_->setStyleSheet(plain ? other : chosen);
    text_->setStyleSheet(plain ? chosen : other);
}

// Copies the whole state of the model into the widgets, whatever it was that changed. It can run
// repeatedly without altering the model, which matters because user actions lead back here through
// the changed signal.
void ExportView::refresh()
{
    ExportViewModel& m = *model_;
    // The format is a string; a value other than "plaintext" shows as Markdown.
    const bool plain = m.exportFormat() == QLatin1String("plaintext");
    markdown_->setChecked(!plain);
    text_->setChecked(plain);
    // Has to follow the two setChecked() calls, since the styling goes by the checked state.
    styleFormatButtons();

    companyRow_->setVisible(m.showsCompanyRow());
    // The list is rebuilt on each refresh, so the selection has to be found again by ID.
    companyPicker_->clear();
    for (const ExportViewModel::CompanyChoice& c : m.companyChoices()) {
        companyPicker_->addItem(c.displayName, c.id);
        // The item just added is the last one, hence count() - 1. If no ID matches, the first
        // entry stays selected, because Qt selects the first item that enters an empty box.
        if (m.preferredCustomerID() == c.id)
            companyPicker_->setCurrentIndex(companyPicker_->count() - 1);
    }

    // An empty string means there is no target. Folder box and preview then give way to the
    // warning; their labels are still filled, but with nothing to show.
    const QString target = m.targetFolder();
    folderBox_->setVisible(!target.isEmpty());
    warningBox_->setVisible(target.isEmpty());
    preview_->setVisible(!target.isEmpty());
    // The last part of the path: "Notes" for "/home/user/Notes". The line below it carries the
    // path as the model words it.
    folderName_->setText(QFileInfo(target).fileName());
    folderPath_->setText(ExportViewModel::shownPath(target));
    switch (m.sourceSymbol()) {
    case ExportViewModel::SourceSymbol::manual:
        sourceSymbol_->setName(QStringLiteral("hand.point.right"));
        break;
    case ExportViewModel::SourceSymbol::company:
        sourceSymbol_->setName(QStringLiteral("building.2"));
        break;
    case ExportViewModel::SourceSymbol::application:
        sourceSymbol_->setName(QStringLiteral("gear"));
        break;
    }
    sourceText_->setText(m.folderSource());
    manualRow_->setVisible(m.manualFolder().has_value());
    saveAsDefault_->setText(ButtonTitle::plain(m.saveAsDefaultTitle()));
    previewName_->setText(breakableName(m.previewFileName()));
    previewTarget_->setText(ExportViewModel::shownPath(target));

    {
        // Without the blocker, setChecked() would emit toggled and call the model's setter from
        // inside a refresh. The surrounding braces end the block right after, so clicks are heard
        // again.
        const QSignalBlocker block(copySwitch_);
        copySwitch_->setChecked(m.copyAgentPromptOnExport());
    }
    // What an export or a copy brings shows below the options, out of sight
    // at the window's default size: one that appears on screen is scrolled to.
    const QList<QWidget*> outcomes {successBox_, confirmation_, errorRow_};
    QList<bool> wereShown;
    // Recorded before the setVisible() calls below, to tell a box that has just appeared from one
    // that was there already. isVisibleTo(this) ignores whether the page itself is on screen;
    // isVisible() would report the boxes as hidden while another tab is open, and coming back
    // would scroll to old results.
    for (QWidget* w : outcomes)
        wereShown << w->isVisibleTo(this);
    successBox_->setVisible(m.exportedPath().has_value());
    exportedAt_->setText(m.lastExportedText());
    exportedAt_->setVisible(!m.lastExportedText().isEmpty());
    openInObsidian_->setVisible(m.useObsidian());
    // Whether Obsidian can open links is asked just when the answer shows, that is, with Obsidian
    // in use and a note exported. Then either the button is enabled or the explanation appears,
    // not both.
    if (m.useObsidian() && m.exportedPath()) {
        const bool canOpen = ExportViewModel::canOpenInObsidian();
        openInObsidian_->setEnabled(canOpen);
        obsidianMissing_->setVisible(!canOpen);
    } else {
        obsidianMissing_->setVisible(false);
    }
    confirmation_->setVisible(m.copyConfirmation().has_value());
    confirmationText_->setText(m.copyConfirmation().value_or(QString()));
    errorRow_->setVisible(m.exportError().has_value());
    errorText_->setText(m.exportError().value_or(QString()));
    // Runs from the bottom box to the top one, so that the topmost new box is scrolled to last and
    // wins. If success box and confirmation appear together, the confirmation's scroll is queued
    // first and the success box ends up in view. The zero delay lets the layout give the new boxes
    // their positions first; scrolling at once would use stale geometry.
    for (int i = outcomes.size() - 1; i >= 0; --i) {
        // While the page is hidden nothing is scrolled. The box counts as shown by the next
        // refresh, so opening the page later does not jump to it.
        if (isVisible() && !wereShown[i] && outcomes[i]->isVisibleTo(this))
            QTimer::singleShot(0, outcomes[i], [this, w = outcomes[i]] { scroll_->ensureWidgetVisible(w, 0, kMargin); });
    }

    exportButton_->setTitle(m.exportButtonTitle());
    exportButton_->setIconName(m.exportButtonSymbol());
    exportButton_->setButtonStyle(m.exportButtonIsPrimary() ? BriselButton::ButtonStyle::primary : BriselButton::ButtonStyle::secondary);
    // The model decides this on its own terms; the refusal read below only supplies the reason in
    // the row and the tooltip.
    exportButton_->setEnabled(m.exportEnabled());
    // The gate's reason stands above the options; an export refused anyway
    // says it in the error row instead.
    const auto refusal = m.exportRefusal();
    // With an export error present the row stays hidden, so the two red rows do not stand on the
    // page together.
    unreadableRow_->setVisible(refusal.has_value() && !m.exportError());
    unreadableText_->setText(refusal.value_or(QString()));
    // An empty string removes the tooltip of an earlier refusal.
    exportButton_->setToolTip(refusal ? *refusal : QString());
    const auto copyRefusal = m.copyRefusal();
    copyPrompt_->setEnabled(!copyRefusal);
    copyPrompt_->setToolTip(copyRefusal ? *copyRefusal : QString());

    // The question waits for the event loop, because its dialog blocks and would otherwise run
    // inside this refresh and the signal that caused it. While the dialog is open, refreshes can
    // still arrive; asking_ keeps them from queueing another one.
    if (m.pendingOverwritePath() && !asking_)
        QTimer::singleShot(0, this, &ExportView::askToOverwrite);
}

// Asks about the pending path and reports the answer through confirmOverwrite() or
// cancelOverwrite().
void ExportView::askToOverwrite()
{
    // Looked up again because several refreshes may have queued this call before the first ran. A
    // later call finds the question open or already settled and returns.
    const auto path = model_->pendingOverwritePath();
    if (!path || asking_)
        return;
    // Set before exec(), whose nested event loop can deliver further refreshes and queued calls of
    // this method.
    asking_ = true;
    PlainMessageBox box(QMessageBox::Warning, localized("Datei existiert bereits"),
        MeetingActionGate::overwriteQuestion(*path),
        QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("exportOverwriteDialog"));
    QPushButton* overwrite = box.addButton(localized("Überschreiben"), QMessageBox::DestructiveRole);
    box.addButton(localized("Abbrechen"), QMessageBox::RejectRole);
    box.exec();
    // Reset before the model hears the answer: its reaction may lead to refresh(), and a new
    // pending path must then be able to raise a new question.
    asking_ = false;
    // Anything but a click on the overwrite button counts as a cancel, including Escape and
    // closing the window, so the file is replaced on explicit consent.
    if (box.clickedButton() == overwrite)
        model_->confirmOverwrite();
    else
        model_->cancelOverwrite();
}

// Returns at once; the chosen folder arrives later through the dialog's signal. With this view as
// context, the delayed call is dropped if the view is destroyed during the 200 ms.
void ExportView::selectCustomFolder()
{
    // A short pause lets the window come to the front before the panel opens.
    QTimer::singleShot(200, this, [this] {
        // The current target is read when the timer fires, so the dialog gets the folder valid at
        // that moment.
        auto* dialog = FileDialogs::make(this, localized("Export-Ordner wählen"), model_->targetFolder());
        dialog->setObjectName(QStringLiteral("exportFolderDialog"));
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::Accept, localized("Auswählen"));
        // open() does not wait for the user, so the dialog lives on the heap and deletes itself
        // when closed.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Cancelling does not emit fileSelected, so the model keeps its folder.
        connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& folder) {
            if (!folder.isEmpty())
                model_->chooseFolder(folder);
        });
        dialog->open();
    });
}
