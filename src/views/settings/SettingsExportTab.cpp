/*
 * Edits export and recording settings that live in a SettingsViewModel. Input travels from a
 * control to a setter of the model, and the model's changed signal brings the state back through
 * refresh(), which rewrites the controls. Text fields need care in this circle: they report only
 * what the user types, and showText() leaves a field alone when its text already matches. Pickers
 * know nothing but an index, which the lists below translate to and from stored values.
 */
#include "views/settings/SettingsExportTab.h"

#include "localization/LocalizationService.h"
#include "presentation/settings/SettingsViewModel.h"
#include "views/settings/SettingsPageLayout.h"
#include "views/settings/SettingsToggle.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SegmentedPicker.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The stored values behind the pickers' segments, in segment order.
const QStringList kFormats {QStringLiteral("markdown"), QStringLiteral("plaintext")};
// Stored as the number of channels, not the index: segment 0, "Mono", saves 1 and segment 1,
// "Stereo", saves 2.
const QList<qint64> kChannels {1, 2};
// Used both as the picker's labels and as the saved values, so the two cannot fall out of step.
// Changing the wording of a label here also changes what is stored.
const QStringList kBitrates {QStringLiteral("32k"), QStringLiteral("64k"), QStringLiteral("128k"), QStringLiteral("192k")};

// Creates a field without a parent or a text; the layout gives it the first and refresh() the
// second.
QLineEdit* field(const QString& name, const QString& placeholder)
{
    auto* edit = new QLineEdit();
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Shows a stored text without disturbing the cursor of the field being typed in.
void showText(QLineEdit* edit, const QString& text)
{
    // setText() moves the cursor to the end and drops selection and undo history, even for an
    // equal text. Someone correcting a letter in the middle of a path would be thrown to its end
    // on each key press if the model's answer were written back unchecked.
    if (edit->text() != text)
        edit->setText(text);
}
}

// Keeps a reference to the model, which must outlive the tab. Controls are connected as they are
// built, and the first refresh() comes last.
SettingsExportTab::SettingsExportTab(SettingsViewModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("exportTab"));
    using Target = SettingsViewModel::FolderTarget;
    QVBoxLayout* page = SettingsPageLayout::page(this);

    // Export.
    QVBoxLayout* card = SettingsPageLayout::section(page, localized("Export"), QStringLiteral("square.and.arrow.up"));
    auto* formatBlock = new QVBoxLayout();
    formatBlock->setSpacing(6);
    formatBlock->addWidget(SettingsPageLayout::caption(localized("Export-Format")));
    // The labels follow the order of kFormats, since only the index comes back from the picker.
    format_ = SettingsPageLayout::picker(QStringLiteral("exportFormatPicker"), {localized("Markdown (.md)"), localized("Plain Text (.txt)")}, 300);
    format_->setAccessibleName(QStringLiteral("Format"));
    formatBlock->addWidget(format_);
    // Empty here because the hint depends on the chosen format; refresh() asks the model for the
    // matching text.
    formatHint_ = SettingsPageLayout::hint(QString());
    formatHint_->setObjectName(QStringLiteral("exportFormatHint"));
    formatBlock->addWidget(formatHint_);
    card->addLayout(formatBlock);
    connect(format_, &SegmentedPicker::activated, this, [this](int i) { model_.setExportFormat(kFormats.at(i)); });

    card->addWidget(SettingsPageLayout::divider());
    obsidian_ = new SettingsToggle(QStringLiteral("useObsidianSwitch"), localized("Obsidian-Integration"),
        localized("Zeigt nach dem Export einen „In Obsidian öffnen\"-Button. Aus, wenn du eine andere Notiz-App nutzt."),
        SettingsToggle::Style::switchButton);
    card->addWidget(obsidian_);
    connect(obsidian_, &SettingsToggle::toggledByUser, this, [this](bool on) { model_.setUseObsidian(on); });

    card->addWidget(SettingsPageLayout::divider());
    auto* vaultBlock = new QVBoxLayout();
    vaultBlock->setSpacing(8);
    vaultBlock->addWidget(SettingsPageLayout::caption(localized("Obsidian Vault Pfad")));
    auto* vaultRow = new QHBoxLayout();
    vaultRow->setSpacing(8);
    vaultPath_ = field(QStringLiteral("vaultPathField"), localized("Pfad zum Obsidian Vault"));
    vaultRow->addWidget(vaultPath_, 1);
    auto* chooseVault = new QPushButton(localized("Wählen…"));
    chooseVault->setObjectName(QStringLiteral("chooseVaultFolder"));
    vaultRow->addWidget(chooseVault);
    vaultBlock->addLayout(vaultRow);
    vaultBlock->addWidget(SettingsPageLayout::hint(localized("Meetings-Ordner werden automatisch in diesem Vault gesucht.")));
    card->addLayout(vaultBlock);
    // textEdited fires for typing but not for setText(), so a value written by refresh() is not
    // sent back to the model as if the user had entered it. textChanged would report both.
    connect(vaultPath_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.setObsidianVaultPath(t); });
    // Only the target tells the shared folder dialog which setting is meant. The path field is not
    // touched here and takes the new value from the model in refresh().
    connect(chooseVault, &QPushButton::clicked, this, [this] { SettingsPageLayout::selectFolder(model_, Target::vault, this); });

    auto* nameBlock = new QVBoxLayout();
    nameBlock->setSpacing(8);
    nameBlock->addWidget(SettingsPageLayout::caption(localized("Vault-Name")));
    vaultName_ = field(QStringLiteral("vaultNameField"), localized("z.B. MeetingVault"));
    nameBlock->addWidget(vaultName_);
    nameBlock->addWidget(SettingsPageLayout::hint(localized("Wird im Agent-Prompt als Vault-Name und für den vault-relativen Pfad genutzt.")));
    card->addLayout(nameBlock);
    connect(vaultName_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.setVaultName(t); });

    auto* notice = new TintedBox(TintedBox::tinted(Color::briselAccent(), 0.1), 8);
    notice->setObjectName(QStringLiteral("vaultNotice"));
    auto* noticeRow = new QHBoxLayout(notice);
    noticeRow->setContentsMargins(10, 10, 10, 10);
    noticeRow->setSpacing(6);
    auto* bulb = new SymbolView(QStringLiteral("lightbulb"), 12);
    bulb->setColorProvider([](const QPalette&) { return Color::briselAccent(); });
    noticeRow->addWidget(bulb, 0, Qt::AlignVCenter);
    noticeRow->addWidget(SettingsPageLayout::hint(localized("Noch kein Vault-Pfad gesetzt — wähle oben einen Ordner.")), 1);
    // Kept so that refresh() can show or hide the whole box; the model decides when the notice
    // applies.
    vaultNotice_ = notice;
    card->addWidget(notice);

    page->addWidget(SettingsPageLayout::hint(localized("Agent-Handover-Vorlage: jetzt unter „Prompts“ pflegbar.")));

    // Recordings.
    QVBoxLayout* recCard = SettingsPageLayout::section(page, localized("Aufnahmen"), QStringLiteral("mic.fill"));
    auto* folderBlock = new QVBoxLayout();
    folderBlock->setSpacing(6);
    folderBlock->addWidget(SettingsPageLayout::caption(localized("Aufnahmeordner")));
    auto* folderRow = new QHBoxLayout();
    folderRow->setSpacing(8);
    // The placeholder names the folder used while none is set; it is a path, not a text to translate.
    recordingFolder_ = field(QStringLiteral("recordingFolderField"), QStringLiteral("~/Documents/Halvora/"));
    recordingFolder_->setFont(Theme::font(12));
    folderRow->addWidget(recordingFolder_, 1);
    auto* chooseRecording = new QPushButton(localized("Wählen…"));
    chooseRecording->setObjectName(QStringLiteral("chooseRecordingFolder"));
    chooseRecording->setFont(Theme::font(12));
    folderRow->addWidget(chooseRecording);
    folderBlock->addLayout(folderRow);
    recCard->addLayout(folderBlock);
    // Each edit is passed on while typing, so the model also sees unfinished paths.
    connect(recordingFolder_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.setDefaultRecordingFolder(t); });
    connect(chooseRecording, &QPushButton::clicked, this,
        [this] { SettingsPageLayout::selectFolder(model_, Target::recordings, this); });

    recCard->addWidget(SettingsPageLayout::divider());
    auto* audioRow = new QHBoxLayout();
    audioRow->setSpacing(24);
    auto* channelBlock = new QVBoxLayout();
    channelBlock->setSpacing(6);
    channelBlock->addWidget(SettingsPageLayout::caption(localized("Kanäle")));
    channels_ = SettingsPageLayout::picker(QStringLiteral("channelsPicker"), {QStringLiteral("Mono"), QStringLiteral("Stereo")}, 160);
    channelBlock->addWidget(channels_);
    auto* bitrateBlock = new QVBoxLayout();
    bitrateBlock->setSpacing(6);
    bitrateBlock->addWidget(SettingsPageLayout::caption(localized("Bitrate")));
    bitrate_ = SettingsPageLayout::picker(QStringLiteral("bitratePicker"), kBitrates, 260);
    bitrateBlock->addWidget(bitrate_);
    // The stretch factors repeat the widths given to the two pickers, so the columns share the row
    // in the ratio 160 to 260. The last stretch has a factor of only 1 and gets next to nothing of
    // the space.
    audioRow->addLayout(channelBlock, 160);
    audioRow->addLayout(bitrateBlock, 260);
    audioRow->addStretch(1);
    recCard->addLayout(audioRow);
    // at() needs an index within the list, so a further segment also needs its value in kChannels
    // or kBitrates.
    connect(channels_, &SegmentedPicker::activated, this, [this](int i) { model_.setAudioChannels(kChannels.at(i)); });
    connect(bitrate_, &SegmentedPicker::activated, this, [this](int i) { model_.setAudioBitrate(kBitrates.at(i)); });
    qualityInfo_ = SettingsPageLayout::hint(QString());
    qualityInfo_->setObjectName(QStringLiteral("audioQualityInfo"));
    recCard->addWidget(qualityInfo_);

    page->addStretch(1);
    connect(&model_, &SettingsViewModel::changed, this, &SettingsExportTab::refresh);
    // Loads the stored values into the controls, which are blank until now. All members used by
    // refresh() have to exist by this point.
    refresh();
}

// Writes the full state each time, whichever setting changed. That keeps dependent texts such as
// the format hint and the audio quality line in step with the controls they describe.
void SettingsExportTab::refresh()
{
    // Looks up the segment for the stored value: "plaintext" gives 1. A value missing from the
    // list gives -1; the same holds for channels and bitrate below.
    format_->setCurrentIndex(int(kFormats.indexOf(model_.exportFormat())));
    formatHint_->setText(SettingsViewModel::exportFormatHint(model_.exportFormat()));
    obsidian_->setOn(model_.useObsidian());
    // The three text fields go through showText() and not setText(), because one of them may be
    // the field being typed in when this runs.
    showText(vaultPath_, model_.obsidianVaultPath());
    showText(vaultName_, model_.vaultName());
    vaultNotice_->setVisible(model_.showsVaultNotice());
    showText(recordingFolder_, model_.defaultRecordingFolder());
    channels_->setCurrentIndex(int(kChannels.indexOf(model_.audioChannels())));
    bitrate_->setCurrentIndex(int(kBitrates.indexOf(model_.audioBitrate())));
    qualityInfo_->setText(model_.audioQualityInfo());
}
