/*
 * Shows a company's default export folder and lets the user set or clear it. The widget keeps no
 * copy of the folder: choosing and removing write to the Customer, and updateFolder reads the
 * value back into the label whenever the customer reports a change. The customer is held through a
 * QPointer that is tested before each use, so a customer that has been deleted reads as having no
 * folder.
 */
#include "views/companies/ExportFolderSection.h"

#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "views/companies/CompanyTipBox.h"
#include "views/shared/Color.h"
#include "views/shared/FileDialogs.h"
#include "views/shared/ScreenPlacement.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

ExportFolderSection::ExportFolderSection(Customer* customer, QWidget* parent)
    : QWidget(parent)
    , customer_(customer)
{
    setObjectName(QStringLiteral("exportFolderSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* title = new KitLabel(localized("Export-Ordner"), this);
    title->setFont(Theme::font(12, QFont::Medium));
    title->setColorRole(Theme::Role::secondaryLabel);
    column->addWidget(title);
    auto* explanation = new KitLabel(localized("Transkripte werden standardmäßig in diesen Ordner exportiert."), this);
    explanation->setFont(Theme::font(12));
    explanation->setColorRole(Theme::Role::secondaryLabel);
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* folder = new SymbolView(QStringLiteral("folder"), 14, this);
    folder->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    row->addWidget(folder);
    path_ = new KitLabel(QString(), this);
    path_->setObjectName(QStringLiteral("exportFolderPath"));
    path_->setFont(Theme::font(12));
    path_->setElideMode(Qt::ElideMiddle);
    // Ignored takes the text's width out of the row's size calculation, so a long path cannot
    // widen the panel. The label gets the space left over by its stretch of 1 and elides in the
    // middle, which keeps both ends of the path readable.
    path_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(path_, 1);
    auto* choose = new QPushButton(localized("Auswählen…"), this);
    choose->setObjectName(QStringLiteral("chooseExportFolderButton"));
    choose->setFont(Theme::font(11));
    connect(choose, &QPushButton::clicked, this, &ExportFolderSection::chooseFolder);
    row->addWidget(choose);
    remove_ = new SymbolButton(QStringLiteral("xmark.circle"), 13,
        [](const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); }, this);
    remove_->setObjectName(QStringLiteral("removeExportFolderButton"));
    remove_->setToolTip(localized("Export-Ordner entfernen"));
    connect(remove_, &SymbolButton::clicked, this, [this] {
        // Tested at click time, since the customer may be gone by then. std::nullopt stands for no
        // folder.
        if (customer_)
            customer_->setDefaultExportFolder(std::nullopt);
    });
    row->addWidget(remove_);
    column->addLayout(row);

    column->addWidget(new CompanyTipBox(
        localized("Tipp: Wähle für dieses Unternehmen den Meetings-Ordner in deinem Obsidian-Vault."), this));

    if (customer)
        connect(customer, &PersistentModel::changed, this, &ExportFolderSection::updateFolder);
    // The signal reports later changes only, so the first fill is done by hand, once path_ and
    // remove_ exist.
    updateFolder();
}

void ExportFolderSection::chooseFolder()
{
    // Only a local folder can serve as the dialog's starting point; no folder or a remote URL
    // passes an empty string to startFolder.
    const std::optional<QUrl> current = customer_ ? customer_->defaultExportFolder() : std::nullopt;
    QFileDialog dialog(this, localized("Export-Ordner für dieses Unternehmen wählen"),
        FileDialogs::startFolder(current && current->isLocalFile() ? current->toLocalFile() : QString()));
    dialog.setObjectName(QStringLiteral("companyExportFolderDialog"));
    ScreenPlacement::fitOnScreen(&dialog, this);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, localized("Auswählen"));
    // exec() runs its own event loop, in which the customer can be deleted, so customer_ is tested
    // again here.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty() || !customer_)
        return;
    customer_->setDefaultExportFolder(dialog.selectedUrls().front());
}

void ExportFolderSection::updateFolder()
{
    const std::optional<QUrl> folder = customer_ ? customer_->defaultExportFolder() : std::nullopt;
    if (folder) {
        path_->setText(folder->isLocalFile() ? folder->toLocalFile() : folder->path());
        path_->setColorRole(Theme::Role::label);
    } else {
        path_->setText(localized("Kein Ordner ausgewählt"));
        path_->setColorRole(Theme::Role::secondaryLabel);
    }
    remove_->setVisible(folder.has_value());
}
