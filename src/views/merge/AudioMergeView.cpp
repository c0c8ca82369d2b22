/*
 * Builds the audio merge page once and from then on mirrors a view model. Clicks, drops and typing
 * call the model; its changed signal runs sync, which reads the state again and sets texts,
 * visibility and enabled states from it. The build methods make the sections and keep pointers to
 * the widgets sync needs, so they must run before the first sync. The import dialog follows the
 * same loop: a flag in the model opens it, and finishing it clears the flag.
 */
#include "views/merge/AudioMergeView.h"

#include "core/DurationFormatter.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "platform/FileRevealer.h"
#include "presentation/merge/AudioMergeViewModel.h"
#include "services/audio/AudioFileKinds.h"
#include "services/audio/MP3ConverterService.h"
#include "views/companies/ContentHeightListView.h"
#include "views/merge/AudioFileRow.h"
#include "views/merge/AudioMergeDropZone.h"
#include "views/merge/MergeErrorRow.h"
#include "views/merge/MergeStatusRow.h"
#include "views/merge/MergeRowControls.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselSectionHeader.h"
#include "views/shared/Color.h"
#include "views/shared/FileDialogs.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/SwitchToggle.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
using KitLayout::row;

// Takes over the layout: setLayout makes the box its owner and gives the widgets in it their
// parent, so callers can fill the layout first and without a parent.
QWidget* card(QLayout* content, const char* name)
{
    auto* box = new TintedBox(TintedBox::controlBackground(), 12);
    box->setObjectName(QString::fromLatin1(name));
    content->setContentsMargins(16, 16, 16, 16);
    box->setLayout(content);
    return box;
}

SymbolView* symbol(const QString& name, int size, SymbolView::ColorProvider color)
{
    auto* s = new SymbolView(name, size);
    s->setColorProvider(std::move(color));
    return s;
}
}

// The model is used by reference in the lambdas and in sync, so it must live as long as the view.
AudioMergeView::AudioMergeView(AudioMergeViewModel& model, ImportSheetFactory makeImportSheet, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , makeImportSheet_(std::move(makeImportSheet))
{
    setObjectName(QStringLiteral("audioMerge"));
    setWindowTitle(localized("Audio zusammenführen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("audioMergeScroll"));
    // Lets the content take the width of the scroll area; with the horizontal bar off, anything
    // wider would be cut.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);

    dropZone_ = new AudioMergeDropZone();
    connect(dropZone_, &AudioMergeDropZone::clicked, this, &AudioMergeView::openFilePicker);
    connect(dropZone_, &AudioMergeDropZone::filesDropped, this, [this](const QStringList& paths) { model_.addFiles(paths); });
    // The hover goes by way of the model: sync hands isDropTargeted back to the zone, which tints
    // itself then.
    connect(dropZone_, &AudioMergeDropZone::hoverChanged, this, [this](bool on) { model_.setDropTargeted(on); });
    column->addWidget(dropZone_);
    // Files of unusual formats are converted before they join the list: a
    // long one takes a while, and the user may give up on it.
    conversionRow_ = new QWidget();
    conversionRow_->setObjectName(QStringLiteral("conversionRow"));
    auto* conversion = new QHBoxLayout(conversionRow_);
    conversion->setContentsMargins(0, 0, 0, 0);
    conversion->setSpacing(12);
    auto* converting = KitLabel::withFont(localized("Datei wird umgewandelt …"), 13, QFont::Medium);
    converting->setObjectName(QStringLiteral("conversionRunning"));
    conversion->addWidget(converting, 1);
    auto* stopConversion = new BriselButton(localized("Abbrechen"), QString(), BriselButton::ButtonStyle::secondary, false,
        [this] { model_.cancelConversions(); });
    stopConversion->setObjectName(QStringLiteral("conversionCancelButton"));
    conversion->addWidget(stopConversion);
    column->addWidget(conversionRow_);
    column->addWidget(buildFileList());
    column->addWidget(buildOutput());
    column->addWidget(buildStatus());
    column->addWidget(buildProgress());

    mergeButton_ = new BriselButton(localized("Zusammenführen"), QStringLiteral("waveform.circle.fill"),
        BriselButton::ButtonStyle::primary, false, [this] { model_.performMerge(); });
    mergeButton_->setObjectName(QStringLiteral("mergeButton"));
    column->addWidget(mergeButton_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // The content's layout must be set before this call, and the scroll area then owns the
    // content.
    scroll->setWidget(content);
    outer->addWidget(scroll);
    connect(&model_, &AudioMergeViewModel::changed, this, &AudioMergeView::sync);
    // A first sync by hand: without it, sections meant for a filled list would show on an empty
    // page until the next change.
    sync();
}

QWidget* AudioMergeView::buildFileList()
{
    fileListSection_ = new QWidget();
    fileListSection_->setObjectName(QStringLiteral("fileListSection"));
    auto* section = new QVBoxLayout(fileListSection_);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(8);

    auto* header = row(8);
    // Made with an empty title: its label is kept as fileCount_, and sync writes the number of
    // files there.
    auto* title = new BriselSectionHeader(QString(), QStringLiteral("doc.on.doc"));
    fileCount_ = title->titleLabel();
    fileCount_->setObjectName(QStringLiteral("fileCount"));
    header->addWidget(title);
    header->addStretch(1);
    totalDuration_ = KitLabel::withFont(QString(), 12, QFont::Normal, true);
    totalDuration_->setObjectName(QStringLiteral("totalDuration"));
    header->addWidget(totalDuration_);
    section->addLayout(header);

    auto* listCard = new TintedBox(TintedBox::controlBackground(), 12);
    listCard->setObjectName(QStringLiteral("fileListCard"));
    auto* cardLayout = new QVBoxLayout(listCard);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    auto* list = new ContentHeightListView();
    list->setObjectName(QStringLiteral("fileList"));
    // setItemDelegate takes no ownership, so the list is also passed as the delegate's parent.
    list->setItemDelegate(new AudioFileRow(
        [this](int row, MergeRowControls::Action action) {
            switch (action) {
            // Rows count from 0 and moves are given as from and to: up on row 2 calls moveFile(2,
            // 1), down calls moveFile(2, 3).
            case MergeRowControls::Action::moveUp: model_.moveFile(row, row - 1); break;
            case MergeRowControls::Action::moveDown: model_.moveFile(row, row + 1); break;
            case MergeRowControls::Action::remove: model_.removeFile(row); break;
            case MergeRowControls::Action::none: break;
            }
        },
        list));
    // The list shows the view model's own list model without owning it, so the rows follow that
    // model directly; sync just updates the texts around them.
    list->setModel(&model_.audioFiles());
    cardLayout->addWidget(list);
    section->addWidget(listCard);

    auto* footer = row(8);
    footer->addWidget(KitLabel::withFont(localized("Reihenfolge mit ↑↓ anpassen"), 11, QFont::Normal, true));
    footer->addStretch(1);
    auto* add = new BriselButton(localized("Dateien hinzufügen"), QStringLiteral("plus"),
        BriselButton::ButtonStyle::secondary, false, [this] { openFilePicker(); });
    add->setObjectName(QStringLiteral("addFilesButton"));
    footer->addWidget(add);
    section->addLayout(footer);
    return fileListSection_;
}

QWidget* AudioMergeView::buildOutput()
{
    outputSection_ = new QWidget();
    outputSection_->setObjectName(QStringLiteral("outputSection"));
    auto* section = new QVBoxLayout(outputSection_);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(8);
    auto* header = row(0);
    header->addWidget(new BriselSectionHeader(localized("Ausgabe"), QStringLiteral("square.and.arrow.down")));
    header->addStretch(1);
    section->addLayout(header);

    auto* nameColumn = new QVBoxLayout();
    nameColumn->setSpacing(8);
    nameColumn->addWidget(KitLabel::withFont(localized("Dateiname"), 13, QFont::Medium));
    auto* nameRow = row(6);
    nameField_ = new QLineEdit();
    nameField_->setObjectName(QStringLiteral("outputFileName"));
    nameField_->setPlaceholderText(localized("z.B. Workshop-komplett"));
    nameField_->setFont(Theme::font(13));
    // textEdited fires for the user's typing but not for setText, so sync can write the name
    // without calling back into the model.
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.setOutputFileName(text); });
    nameRow->addWidget(nameField_, 1);
    nameRow->addWidget(KitLabel::withFont(QStringLiteral(".mp3"), 13, QFont::Normal, true));
    nameColumn->addLayout(nameRow);
    auto* whereRow = row(6);
    whereRow->addWidget(symbol(QStringLiteral("folder"), 12,
        [](const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); }));
    whereRow->addWidget(KitLabel::withFont(localized("Speicherort: ~/Downloads/"), 11, QFont::Normal, true));
    whereRow->addStretch(1);
    nameColumn->addLayout(whereRow);
    section->addWidget(card(nameColumn, "nameCard"));

    auto* handOffColumn = new QVBoxLayout();
    handOffColumn->setSpacing(8);
    auto* switchRow = row(8);
    switchRow->addWidget(symbol(QStringLiteral("waveform"), 14, [](const QPalette& p) { return Color::briselPrimary(p); }));
    handOff_ = new SwitchToggle(localized("Als neue Aufnahme behandeln"));
    handOff_->setObjectName(QStringLiteral("autoStartTranscription"));
    // toggled also fires when sync sets the switch; the model then gets back the value it already
    // holds.
    connect(handOff_, &QAbstractButton::toggled, this, [this](bool on) { model_.setAutoStartTranscription(on); });
    switchRow->addWidget(handOff_);
    switchRow->addStretch(1);
    handOffColumn->addLayout(switchRow);
    auto* hint = KitLabel::withFont(localized("AN: Öffnet den Review-Dialog (Teilnehmer/Unternehmen eintragen, dort transkribieren oder "
                                 "speichern). AUS: Datei wird nur in Downloads gespeichert."),
        11, QFont::Normal, true);
    hint->setWordWrap(true);
    handOffColumn->addWidget(hint);
    section->addWidget(card(handOffColumn, "handOffCard"));
    return outputSection_;
}

QWidget* AudioMergeView::buildStatus()
{
    // sync does not touch this container; its two rows appear and vanish on their own.
    auto* status = new QWidget();
    status->setObjectName(QStringLiteral("statusMessages"));
    auto* column = new QVBoxLayout(status);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    errorRow_ = new MergeErrorRow();
    connect(errorRow_, &MergeErrorRow::dismissClicked, this, [this] { model_.clearMergeError(); });
    column->addWidget(errorRow_);

    // Taken once and held by value in the colour providers, so it does not depend on the palette
    // they are given.
    const QColor success = Color::briselSuccess();
    auto* successRow = new MergeStatusRow(QStringLiteral("successRow"), success);
    successRow_ = successRow;
    QHBoxLayout* successLayout = successRow->row();
    successLayout->addWidget(symbol(QStringLiteral("checkmark.circle.fill"), 16, [success](const QPalette&) { return success; }));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* done = KitLabel::withFont(localized("Erfolgreich zusammengeführt!"), 13, QFont::Medium);
    done->setColorProvider([success](const QPalette&) { return success; });
    texts->addWidget(done);
    successFile_ = KitLabel::withFont(QString(), 11, QFont::Normal, true);
    successFile_->setObjectName(QStringLiteral("mergedFileName"));
    // Elided in the middle, a long name keeps its start and its extension.
    successFile_->setElideMode(Qt::ElideMiddle);
    texts->addWidget(successFile_);
    successLayout->addLayout(texts, 1);
    auto* reveal = new BriselButton(localized("Im Dateimanager zeigen"), QStringLiteral("folder"),
        BriselButton::ButtonStyle::secondary, false, [this] {
            // The file is asked for at the click, so the button reveals the model's current
            // result; with none, nothing happens.
            if (const auto file = model_.mergeSuccess())
                FileRevealer::reveal(*file);
        });
    reveal->setObjectName(QStringLiteral("revealMergedFile"));
    successLayout->addWidget(reveal);
    column->addWidget(successRow_);
    return status;
}

QWidget* AudioMergeView::buildProgress()
{
    auto* content = new QVBoxLayout();
    content->setSpacing(12);
    auto* top = row(8);
    top->addWidget(KitLabel::withFont(localized("Wird zusammengeführt..."), 13, QFont::Medium));
    top->addStretch(1);
    percent_ = new KitLabel();
    percent_->setObjectName(QStringLiteral("mergePercent"));
    percent_->setFont(MergeRowControls::monospaced(13, QFont::DemiBold));
    percent_->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    top->addWidget(percent_);
    auto* cancel = new BriselButton(localized("Abbrechen"), QString(), BriselButton::ButtonStyle::secondary, false,
        [this] { model_.cancelMerge(); });
    cancel->setObjectName(QStringLiteral("mergeCancelButton"));
    top->addWidget(cancel);
    content->addLayout(top);
    progressBar_ = new QProgressBar();
    progressBar_->setObjectName(QStringLiteral("mergeProgressBar"));
    // Steps of a tenth of a percent: sync writes the progress, a fraction of 1, times 1000, so
    // 0.425 becomes 425.
    progressBar_->setRange(0, 1000);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedHeight(6);
    content->addWidget(progressBar_);
    auto* times = row(8);
    timeText_ = new KitLabel();
    timeText_->setObjectName(QStringLiteral("mergeTime"));
    speedText_ = new KitLabel();
    speedText_->setObjectName(QStringLiteral("mergeSpeed"));
    etaText_ = new KitLabel();
    etaText_->setObjectName(QStringLiteral("mergeRemaining"));
    for (KitLabel* l : { timeText_, speedText_, etaText_ }) {
        l->setFont(MergeRowControls::monospaced(11));
        l->setColorRole(Theme::Role::secondaryLabel);
    }
    // Replaces the monospaced font the loop just set, but keeps the secondary colour from it.
    etaText_->setFont(Theme::font(11));
    times->addWidget(timeText_);
    times->addStretch(1);
    times->addWidget(speedText_);
    times->addStretch(1);
    times->addWidget(etaText_);
    content->addLayout(times);
    // sync shows and hides the card as a whole, so the labels in it are filled even while no merge
    // runs.
    progressCard_ = card(content, "mergeProgressView");
    return progressCard_;
}

// Reads the state afresh instead of asking what changed, so a new piece of model state needs its
// line here to show up. The name field and the switch are compared first, as setting them can
// disturb the user or call back into the model.
void AudioMergeView::sync()
{
    // One file is enough to turn the large drop zone into the slim bar and to show the list and
    // output sections; removing the last one reverses it.
    const int count = int(model_.audioFiles().items().size());
    dropZone_->setCompact(count > 0);
    dropZone_->setTargeted(model_.isDropTargeted());
    fileListSection_->setVisible(count > 0);
    outputSection_->setVisible(count > 0);
    fileCount_->setText(L10n::fileCount(count));
    totalDuration_->setText(L10n::totalDuration(DurationFormatter::hms(model_.totalDuration())));
    // setText moves the cursor to the end and clears the undo history; without the comparison,
    // each sync would disturb someone typing in the middle of the name.
    if (nameField_->text() != model_.outputFileName())
        nameField_->setText(model_.outputFileName());
    if (handOff_->isChecked() != model_.autoStartTranscription())
        handOff_->setChecked(model_.autoStartTranscription());

    const auto error = model_.mergeError();
    // Without an error the row is hidden and its old message emptied.
    errorRow_->setVisible(error.has_value());
    errorRow_->setMessage(error.value_or(QString()));
    const auto success = model_.mergeSuccess();
    successRow_->setVisible(success.has_value());
    successFile_->setText(success ? QFileInfo(*success).fileName() : QString());

    conversionRow_->setVisible(model_.isConverting());
    progressCard_->setVisible(model_.isMerging());
    percent_->setText(AudioMergeViewModel::percentText(model_.mergeProgress()));
    // Rounded, not cut: 0.9996 gives 999.6 and so a full 1000.
    progressBar_->setValue(int(std::lround(model_.mergeProgress() * 1000)));
    // Fetched anew on each sync, so a changed primary colour reaches the bar with the next one.
    progressBar_->setPalette([this] {
        QPalette p = progressBar_->palette();
        p.setColor(QPalette::Highlight, Color::briselPrimary(this));
        return p;
    }());
    timeText_->setText(DurationFormatter::hms(model_.mergeCurrentTime()) + QStringLiteral(" / ")
        + DurationFormatter::hms(model_.mergeTotalDuration()));
    // A speed of 0 is hidden, not shown as 0.0x. The format uses a decimal point whatever the
    // locale: 12.34 reads 12.3x.
    speedText_->setVisible(model_.mergeSpeed() > 0);
    speedText_->setText(QString::asprintf("%.1f", model_.mergeSpeed()) + QLatin1Char('x'));
    const auto eta = model_.mergeEstimatedTimeRemaining();
    etaText_->setVisible(eta.has_value());
    etaText_->setText(eta ? AudioMergeViewModel::formatETALocalized(*eta) : QString());

    // Whether the button shows and whether it can be pressed are separate answers of the model, so
    // it can stay in view but disabled.
    mergeButton_->setVisible(model_.showsMergeButton());
    mergeButton_->setTitle(model_.isMerging() ? localized("Wird zusammengeführt...") : localized("Zusammenführen"));
    mergeButton_->setEnabled(model_.canMerge());

    // The flag stays set while the sheet is open, and sync may run meanwhile; importSheet_ keeps a
    // second sheet from opening.
    if (model_.showImportSheet() && !importSheet_)
        presentImportSheet();
}

void AudioMergeView::presentImportSheet()
{
    // Without a file, a factory or a sheet from it, the flag is taken back; left set, it would
    // start a new attempt on each sync.
    const auto file = model_.mergedFileURL();
    QDialog* sheet = file && makeImportSheet_ ? makeImportSheet_(*file, this) : nullptr;
    if (!sheet) {
        model_.setShowImportSheet(false);
        return;
    }
    importSheet_ = sheet;
    sheet->setMinimumSize(560, 520);
    sheet->setMaximumSize(900, 860);
    sheet->resize(640, 620);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Accepting, rejecting and closing the window end in finished alike, so the flag is cleared
    // whichever way the sheet goes.
    connect(sheet, &QDialog::finished, this, [this] { model_.setShowImportSheet(false); });
    sheet->open();
}

void AudioMergeView::openFilePicker()
{
    auto* picker = FileDialogs::make(this, localized("Audio-Dateien auswählen"), MP3ConverterService::defaultDirectory());
    picker->setObjectName(QStringLiteral("audioFilePicker"));
    picker->setFileMode(QFileDialog::ExistingFiles);
    picker->setLabelText(QFileDialog::Accept, localized("Hinzufügen"));
    picker->setNameFilter(AudioFileKinds::nameFilter());
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // filesSelected comes when the dialog is accepted, so cancelling leaves the list alone. The
    // paths take the same way into the model as dropped ones.
    connect(picker, &QFileDialog::filesSelected, this, [this](const QStringList& files) { model_.addFiles(files); });
    picker->open();
}
