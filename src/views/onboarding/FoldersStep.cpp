/*
 * Lays out a header and a card with two folder rows, and ties both rows to the view model. A click
 * on a row opens a folder dialog through chooseFolder, and a confirmed folder goes to the model's
 * setter. The rows are filled only in refresh, which runs on the model's changed signal and once
 * at the end of construction, so they show what the model holds and not what the dialog returned.
 */
#include "views/onboarding/FoldersStep.h"

#include "localization/LocalizationService.h"
#include "presentation/onboarding/OnboardingViewModel.h"
#include "views/onboarding/FolderPickerRow.h"
#include "views/onboarding/OnboardingOutline.h"
#include "views/shared/BriselCard.h"
#include "views/shared/Color.h"
#include "views/shared/FileDialogs.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QFileDialog>
#include <QFrame>
#include <QPointer>
#include <QVBoxLayout>

FoldersStep::FoldersStep(OnboardingViewModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("foldersStep"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 48, 0, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout();
    header->setSpacing(8);
    header->setContentsMargins(40, 0, 40, 36);
    auto* symbol = new SymbolView(QStringLiteral("folder.fill.badge.gearshape"), 40, this);
    symbol->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    header->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = new KitLabel(localized("Speicherorte"), this);
    title->setObjectName(QStringLiteral("foldersTitle"));
    title->setFont(Theme::font(22, QFont::Bold));
    header->addWidget(title, 0, Qt::AlignHCenter);
    auto* subtitle = new KitLabel(localized("Wo sollen Aufnahmen und Exporte gespeichert werden?"), this);
    subtitle->setObjectName(QStringLiteral("foldersSubtitle"));
    subtitle->setFont(Theme::font(14));
    subtitle->setColorRole(Theme::Role::secondaryLabel);
    subtitle->setAlignment(Qt::AlignHCenter);
    subtitle->setWordWrap(true);
    header->addWidget(subtitle);
    column->addLayout(header);

    auto* content = new QWidget();
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(24);
    recordings_ = new FolderPickerRow(QStringLiteral("mic.fill"), localized("Aufnahmen"),
        localized("Standard: ~/Documents/Halvora/"),
        [this] {
            // The dialog starts in the folder chosen so far, or in the default one while the
            // model's is empty. That default is only a starting point: it reaches the model only
            // if the user confirms it.
            chooseFolder(model_.recordingFolder().isEmpty() ? OnboardingViewModel::defaultRecordingFolder() : model_.recordingFolder(),
                [this](const QString& path) { model_.setRecordingFolder(path); });
        }, content);
    recordings_->setObjectName(QStringLiteral("recordingsRow"));
    rows->addWidget(recordings_);
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    rows->addWidget(divider);
    exports_ = new FolderPickerRow(QStringLiteral("square.and.arrow.up.fill"), localized("Exporte"),
        localized("Optional — ideal für Obsidian oder andere Notiz-Apps."),
        [this] {
            // There is no default to fall back on here, so the dialog is given an empty start path
            // until an export folder is chosen.
            chooseFolder(model_.exportFolder(), [this](const QString& path) { model_.setExportFolder(path); });
        }, content);
    exports_->setObjectName(QStringLiteral("exportsRow"));
    rows->addWidget(exports_);
    auto* card = new BriselCard(content, this);
    card->setObjectName(QStringLiteral("foldersCard"));
    // No pointer is kept: the outline becomes a child of the card, which deletes it, and follows
    // the card's size by itself.
    new OnboardingOutline(card, OnboardingOutline::separator());
    auto* cardRow = new QVBoxLayout();
    cardRow->setContentsMargins(40, 0, 40, 0);
    cardRow->addWidget(card);
    column->addLayout(cardRow);

    column->addSpacing(24);
    column->addStretch(1);

    connect(&model_, &OnboardingViewModel::changed, this, &FoldersStep::refresh);
    // The signal reports later changes only, so folders the model already holds are shown here.
    // Both rows must exist before this call.
    refresh();
}

void FoldersStep::chooseFolder(const QString& current, std::function<void(const QString&)> apply)
{
    // Modal over the wizard, as the wizard has nothing else to offer meanwhile;
    // opened rather than executed, so no second event loop runs under it.
    auto* panel = FileDialogs::make(window(), localized("Ordner auswählen"), current);
    panel->setObjectName(QStringLiteral("folderPanel"));
    // open() returns at once and no pointer to the panel is kept, so the panel has to delete
    // itself when it closes.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->setFileMode(QFileDialog::Directory);
    // This option takes effect only in Directory mode, so it goes together with the line above.
    panel->setOption(QFileDialog::ShowDirsOnly, true);
    panel->setLabelText(QFileDialog::Accept, localized("Wählen"));
    // The panel is made for the window, not for this step, and the connection below has the panel
    // as its context, so the step's destruction would not break it. The callbacks hold a plain
    // pointer to the step; the guard turns null when the step is gone, and they are then not run.
    QPointer<FoldersStep> guard(this);
    connect(panel, &QFileDialog::fileSelected, panel, [guard, apply = std::move(apply)](const QString& folder) {
        if (guard && !folder.isEmpty())
            apply(folder);
    });
    panel->open();
}

// An empty folder in the model brings that row's hint back.
void FoldersStep::refresh()
{
    recordings_->setPath(model_.recordingFolder());
    exports_->setPath(model_.exportFolder());
}
