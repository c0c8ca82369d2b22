/*
 * Builds the shared pieces of a settings page with free functions that keep no state. page()
 * installs the outer column on a widget, section() nests a header and a card in it and hands back
 * the card's inner column, and the small factories make the widgets that go inside. Those widgets
 * start without a parent and get one when they are added to a layout that sits on a widget.
 * selectFolder() works differently: it returns while its panel is still open, and the answer
 * arrives later through a signal.
 */
#include "views/settings/SettingsPageLayout.h"

#include "localization/LocalizationService.h"
#include "views/shared/BriselSectionHeader.h"
#include "views/shared/FileDialogs.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SegmentedPicker.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QFileDialog>
#include <QFrame>
#include <QPointer>
#include <QVBoxLayout>

namespace SettingsPageLayout {

QVBoxLayout* page(QWidget* page)
{
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);
    return column;
}

QVBoxLayout* section(QVBoxLayout* column, const QString& title, const QString& symbol, int spacing, const QString& name)
{
    auto* block = new QVBoxLayout();
    block->setSpacing(8);
    auto* header = new BriselSectionHeader(title, symbol);
    // The card's edge lines up with the page, not with the header's own inset.
    header->layout()->setContentsMargins(0, 0, 0, 0);
    block->addWidget(header);
    auto* card = new TintedBox(TintedBox::controlBackground(), 10);
    if (!name.isEmpty())
        card->setObjectName(name);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(14, 14, 14, 14);
    inner->setSpacing(spacing);
    block->addWidget(card);
    // The block has no parent until this call, which also puts the header and the card under the
    // widget the column is installed on.
    column->addLayout(block);
    return inner;
}

SegmentedPicker* picker(const QString& name, const QStringList& titles, int width)
{
    auto* picker = new SegmentedPicker(titles);
    picker->setObjectName(name);
    picker->setPreferredWidth(width);
    return picker;
}

KitLabel* caption(const QString& text)
{
    auto* label = new KitLabel(text);
    label->setFont(Theme::font(12, QFont::Medium));
    label->setColorRole(Theme::Role::secondaryLabel);
    return label;
}

KitLabel* hint(const QString& text)
{
    auto* label = new KitLabel(text);
    label->setFont(Theme::font(11));
    label->setColorRole(Theme::Role::secondaryLabel);
    label->setWordWrap(true);
    return label;
}

QFrame* divider()
{
    auto* line = new QFrame();
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

void selectFolder(SettingsViewModel& model, SettingsViewModel::FolderTarget target, QWidget* parent)
{
    // A free window, not a sheet: the settings stay usable while it is open,
    // and a second press opens a second panel that stores its own answer.
    auto* panel = FileDialogs::make(parent ? parent->window() : nullptr, SettingsViewModel::folderPanelTitle(target),
        model.folderFor(target));
    panel->setObjectName(QStringLiteral("folderPanel"));
    // Panels for different folders share one object name, so this property tells which setting a
    // panel belongs to.
    panel->setProperty("settingsKey", SettingsViewModel::folderKey(target));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::NonModal);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly, true);
    panel->setLabelText(QFileDialog::Accept, localized("Auswählen"));
    // The panel hangs on the window and does not block it, so it can outlive the model. The
    // guarded pointer is null by then, and the chosen folder is dropped.
    QPointer<SettingsViewModel> guard(&model);
    QObject::connect(panel, &QFileDialog::fileSelected, panel, [guard, target](const QString& folder) {
        if (guard)
            guard->storeChosenFolder(target, folder);
    });
    panel->show();
}
}
