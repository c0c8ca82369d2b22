/*
 * Builds the pick area's rows once in the constructor and afterwards shows or hides and refills
 * them from the view model in sync(). The buttons change no widget themselves: a click goes to the
 * model directly, or through the file dialog or the trimmer window, whose results go to the model
 * as well. What the model made of it becomes visible with the next sync(). No copy of the picked
 * file is kept here, so the model stays the one source for name, details, cost and check state.
 */
#include "views/workshop/WorkshopFileSection.h"

#include "localization/LocalizationService.h"
#include "presentation/workshop/WorkshopStartViewModel.h"
#include "services/audio/AudioFileKinds.h"
#include "services/audio/MP3ConverterService.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/FileDialogs.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/SymbolView.h"
#include "views/trimmer/AudioTrimmerWindow.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using KitLayout::row;

// Keeps a plain pointer to the model, which therefore has to outlive this widget's handlers. The
// constructor does not call sync() itself: until the owner does so, both the choose row and the
// picked row count as visible and the labels are empty.
WorkshopFileSection::WorkshopFileSection(WorkshopStartViewModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
{
    setObjectName(QStringLiteral("dateiSektion"));
    auto* l = KitLayout::column(8, this);
    l->addWidget(KitLayout::sectionHeading(QStringLiteral("doc.badge.plus"), localized("Audio importieren")));

    // The row gets a widget of its own because a layout cannot be hidden as a whole; sync() swaps
    // this row with the picked one.
    chooseFileRow_ = new QWidget();
    auto* choose = row(0);
    chooseFileRow_->setLayout(choose);
    auto* chooseButton = new BriselButton(localized("Datei wählen"), QStringLiteral("doc.badge.plus"), BriselButton::ButtonStyle::secondary,
        false, [this] { showImporter(); });
    chooseButton->setObjectName(QStringLiteral("chooseFileButton"));
    choose->addWidget(chooseButton);
    choose->addStretch(1);
    l->addWidget(chooseFileRow_);

    pickedFileRow_ = new QWidget();
    pickedFileRow_->setObjectName(QStringLiteral("pickedFileRow"));
    // Wider than the file row of the original layout: our buttons are wider, and
    // the file's name should not be the part that gives way.
    pickedFileRow_->setMaximumWidth(600);
    auto* picked = row(8);
    pickedFileRow_->setLayout(picked);
    auto* wave = new SymbolView(QStringLiteral("waveform"), 14);
    wave->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    picked->addWidget(wave);
    fileName_ = KitLabel::withFont(QString(), 13, QFont::Medium);
    fileName_->setObjectName(QStringLiteral("pickedFileName"));
    fileName_->setElideMode(Qt::ElideMiddle);
    // Ignored makes the layout disregard the width of the text, so a long name cannot widen the
    // row. The stretch of 1 below hands the label what the two buttons leave over, and the middle
    // elision keeps the end of the name, with its extension, readable.
    fileName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    picked->addWidget(fileName_, 1);
    auto* trim = new BriselButton(localized("Vorher kürzen"), QStringLiteral("scissors"), BriselButton::ButtonStyle::secondary, false,
        [this] { openTrimmer(); });
    trim->setObjectName(QStringLiteral("trimFirstButton"));
    picked->addWidget(trim);
    auto* other = new BriselButton(localized("Andere Datei wählen"), QString(), BriselButton::ButtonStyle::secondary, false,
        [this] { showImporter(); });
    other->setObjectName(QStringLiteral("otherFileButton"));
    picked->addWidget(other);
    l->addWidget(pickedFileRow_);

    // What the upload will be billed for, before the start: the length that
    // decodes and its estimated cost.
    fileDetails_ = KitLabel::withFont(QString(), 12, QFont::Normal, true);
    fileDetails_->setObjectName(QStringLiteral("pickedFileDetails"));
    fileCost_ = KitLabel::withFont(QString(), 12, QFont::Medium);
    fileCost_->setObjectName(QStringLiteral("pickedFileCost"));
    auto* facts = row(12);
    facts->setContentsMargins(22, 0, 0, 0);
    facts->addWidget(fileDetails_);
    facts->addWidget(fileCost_);
    facts->addStretch(1);
    l->addLayout(facts);
    // A long file takes a while to check (its copy is made first); the user
    // may give up on it.
    checkRow_ = new QWidget();
    auto* check = row(12);
    check->setContentsMargins(0, 0, 0, 0);
    checkRow_->setLayout(check);
    checking_ = KitLabel::withFont(localized("Datei wird geprüft …"), 12, QFont::Normal, true);
    checking_->setObjectName(QStringLiteral("fileCheckRunning"));
    // A file's name may take 255 bytes: it is shortened, never "Abbrechen".
    checking_->setElideMode(Qt::ElideMiddle);
    check->addWidget(checking_);
    auto* cancel = new BriselButton(localized("Abbrechen"), QString(), BriselButton::ButtonStyle::secondary, false,
        [this] { model_->cancelCheck(); });
    cancel->setObjectName(QStringLiteral("fileCheckCancel"));
    check->addWidget(cancel);
    check->addStretch(1);
    l->addWidget(checkRow_);
    // The meeting's title is outside text: the label keeps it literal.
    likely_ = KitLabel::withFont(QString(), 12, QFont::DemiBold);
    likely_->setObjectName(QStringLiteral("workshopLikelyMeeting"));
    likely_->setWordWrap(true);
    likely_->setVisible(false);
    l->addWidget(likely_);
}

// May run any number of times, as it sets each widget outright from the model and keeps no
// previous state. The details and cost labels are hidden along with the picked row, so they take
// no space before a file is chosen.
void WorkshopFileSection::sync()
{
    const WorkshopStartViewModel& m = *model_;
    const bool picked = m.pickedURL().has_value();
    chooseFileRow_->setVisible(!picked);
    pickedFileRow_->setVisible(picked);
    fileName_->setText(m.pickedFileName());
    fileDetails_->setText(m.fileDetailLine());
    fileCost_->setText(m.costLine());
    fileDetails_->setVisible(picked);
    fileCost_->setVisible(picked);
    // Depends on the check alone, not on a picked file: while the first file is being checked, the
    // choose row and the check row can stand together.
    checkRow_->setVisible(m.isChecking());
    checking_->setText(m.checkingText());
    // The label may be elided, so the tooltip carries the full text.
    checking_->setToolTip(m.checkingText());
    likely_->setText(m.likelyMeetingNotice());
    // Needs both conditions: a notice without a picked file stays hidden, and an empty one leaves
    // no blank line in the form.
    likely_->setVisible(picked && !m.likelyMeetingNotice().isEmpty());
}

// open() returns at once, so the choice arrives later through the signal. The dialog therefore
// lives on the heap and deletes itself on close; as a local object it would be gone before the
// user could choose.
void WorkshopFileSection::showImporter()
{
    auto* dialog = FileDialogs::make(this, localized("Audio importieren"), MP3ConverterService::defaultDirectory());
    dialog->setObjectName(QStringLiteral("workshopFileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(AudioFileKinds::nameFilter());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A cancel or an error reaches the model as an empty list: nothing changes.
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList& files) { model_->handleImportResult(files); });
    dialog->open();
}

// Works on a copy of the optional path, and does nothing when no file is picked, so the
// dereference below always has a value.
void WorkshopFileSection::openTrimmer()
{
    const auto url = model_->pickedURL();
    if (!url)
        return;
    // The callback runs whenever the trimmer delivers, possibly after this widget or the model is
    // gone. It captures the guarded pointer and not this, and a result that comes too late is
    // dropped.
    const QPointer<WorkshopStartViewModel> model(model_);
    AudioTrimmerWindow::open(*url, false, [model](const QString& trimmed, double) {
        if (model)
            model->takeTrimmedFile(trimmed);
    });
}
