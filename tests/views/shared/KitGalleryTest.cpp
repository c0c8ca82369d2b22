// Renders every kit widget in the light and the dark appearance into PNGs in
// the build folder, for a look by eye after changes to the kit.
#include "views/shared/BriselBadge.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselCard.h"
#include "views/shared/BriselCloseButton.h"
#include "views/shared/BriselEmptyState.h"
#include "views/shared/BriselIconButton.h"
#include "views/shared/BriselInlineTextEdit.h"
#include "views/shared/BriselPill.h"
#include "views/shared/BriselSectionHeader.h"
#include "views/shared/BriselSheetHeader.h"
#include "views/shared/Color.h"
#include "views/shared/FlowLayout.h"
#include "views/shared/GoogleSignInButton.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {
// Builds one tall, parentless page with the widgets stacked in rows. The layouts reparent what is
// added to them, so deleting the returned root frees the whole page. The caller owns that root;
// render() holds it in a unique_ptr.
QWidget* buildGallery()
{
    auto* gallery = new QWidget();
    gallery->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(gallery);
    // Zero side margins let the sheet header run the full width, so the rows below set their own
    // 20 px insets. The 16 px at the bottom stay bare window background, and render() samples its
    // colour there, 2 px in from the corner.
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);

    column->addWidget(new BriselSheetHeader(QStringLiteral("Teilnehmer hinzufügen"), [] {}));

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(20, 0, 20, 0);
    buttons->addWidget(new BriselButton(QStringLiteral("Speichern"), QStringLiteral("checkmark"), BriselButton::ButtonStyle::primary, false));
    buttons->addWidget(new BriselButton(QStringLiteral("Abbrechen"), QString(), BriselButton::ButtonStyle::secondary, false));
    buttons->addWidget(new BriselButton(QStringLiteral("Aufnehmen"), QStringLiteral("mic.fill"), BriselButton::ButtonStyle::accent, false));
    buttons->addWidget(new BriselButton(QStringLiteral("Löschen"), QStringLiteral("trash"), BriselButton::ButtonStyle::destructive, false));
    // The same style as the first button, so the disabled look can be compared with the enabled
    // one in the same row.
    auto* disabled = new BriselButton(QStringLiteral("Gesperrt"), QString(), BriselButton::ButtonStyle::primary, false);
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    buttons->addWidget(new BriselIconButton(QStringLiteral("trash")));
    buttons->addWidget(new BriselIconButton(QStringLiteral("square.and.arrow.up")));
    buttons->addWidget(new BriselCloseButton());
    // The stretch takes the spare width; without it the row would share that width out between the
    // buttons.
    buttons->addStretch(1);
    column->addLayout(buttons);

    // A row of its own, because a full-width button takes all the room it is offered: 900 px less
    // 2 × 20 gives 860.
    auto* wide = new QHBoxLayout();
    wide->setContentsMargins(20, 0, 20, 0);
    wide->addWidget(new BriselButton(QStringLiteral("Volle Breite"), QStringLiteral("sparkles"), BriselButton::ButtonStyle::primary, true));
    column->addLayout(wide);

    auto* chips = new QWidget();
    auto* flow = new FlowLayout(6, chips);
    flow->setContentsMargins(20, 0, 20, 0);
    flow->addWidget(new BriselBadge(QStringLiteral("Fertig"), Color::briselSuccess()));
    flow->addWidget(new BriselBadge(QStringLiteral("Fehlgeschlagen"), Color::briselError()));
    flow->addWidget(new BriselBadge(QStringLiteral("Warnung"), Color::briselWarning()));
    flow->addWidget(new BriselPill(QStringLiteral("Acme GmbH"), QStringLiteral("building.2"), BriselPill::Variant::metadata, false));
    flow->addWidget(new BriselPill(QStringLiteral("2 Sprecher"), QStringLiteral("person.2"), BriselPill::Variant::action, true));
    // Without a text the pill shrinks to its symbol and padding.
    flow->addWidget(new BriselPill(QString(), QStringLiteral("calendar"), BriselPill::Variant::metadata, false));
    // The tags must appear in the picture as typed characters. Bold text here would mean the pill
    // reads its text as markup.
    flow->addWidget(new BriselPill(QStringLiteral("<b>kein Markup</b>"), QString(), BriselPill::Variant::metadata, false));
    flow->addWidget(new BriselPill(QStringLiteral("Schlüsselbegriffe"), QStringLiteral("text.quote"), BriselPill::Variant::action, false));
    column->addWidget(chips);

    auto* headers = new QHBoxLayout();
    headers->addWidget(new BriselSectionHeader(QStringLiteral("Teilnehmer"), QStringLiteral("person.2")));
    headers->addWidget(new BriselSectionHeader(QStringLiteral("Ohne Symbol")));
    headers->addStretch(1);
    column->addLayout(headers);

    auto* edits = new QHBoxLayout();
    edits->setContentsMargins(20, 0, 20, 0);
    edits->setSpacing(24);
    edits->addWidget(new BriselInlineTextEdit(QStringLiteral("Anna Beispiel"), QStringLiteral("Name"),
        Theme::font(15, QFont::DemiBold), Theme::font(15), 14, false));
    // An empty value, so the label shows the placeholder instead.
    edits->addWidget(new BriselInlineTextEdit(QString(), QStringLiteral("Rolle hinzufügen"), Theme::font(13), Theme::font(13), 12, true));
    auto* editing = new BriselInlineTextEdit(QStringLiteral("anna@example.org"), QStringLiteral("Email hinzufügen"),
        Theme::font(13), Theme::font(13), 12, true);
    // Opened before the page is shown, so the picture holds the text field with its save and
    // cancel buttons next to the two closed editors.
    editing->beginEditing();
    edits->addWidget(editing, 1);
    column->addLayout(edits);

    auto* cardRow = new QHBoxLayout();
    cardRow->setContentsMargins(20, 4, 20, 4);
    cardRow->setSpacing(20);
    auto* cardContent = new QWidget();
    auto* cardColumn = new QVBoxLayout(cardContent);
    // The card adds no padding of its own, so an inset has to come from the content's layout.
    cardColumn->setContentsMargins(16, 16, 16, 16);
    auto* cardTitle = new KitLabel(QStringLiteral("Karte mit Innenabstand"));
    cardTitle->setFont(Theme::font(15, QFont::DemiBold));
    cardColumn->addWidget(cardTitle);
    auto* cardText = new KitLabel(QStringLiteral("Schatten, runde Ecken, Hintergrund des Steuerelements."));
    cardText->setColorRole(Theme::Role::secondaryLabel);
    cardColumn->addWidget(cardText);
    cardRow->addWidget(new BriselCard(cardContent));
    // Content without padding touches the edges and is clipped at the corners.
    auto* edgeContent = new QWidget();
    edgeContent->setFixedSize(140, 70);
    // A plain child widget paints no background unless this is set; the accent colour put into its
    // palette below would not show.
    edgeContent->setAutoFillBackground(true);
    // palette() gives a const reference, so the colour is changed in a copy and the copy is set
    // back.
    QPalette edgePalette = edgeContent->palette();
    edgePalette.setColor(QPalette::Window, Color::briselAccent());
    edgeContent->setPalette(edgePalette);
    cardRow->addWidget(new BriselCard(edgeContent));
    auto* google = new QVBoxLayout();
    google->addWidget(new GoogleSignInButton(QStringLiteral("Mit Google anmelden")));
    cardRow->addLayout(google, 1);
    column->addLayout(cardRow);

    auto* symbols = new QWidget();
    auto* symbolFlow = new FlowLayout(10, symbols);
    symbolFlow->setContentsMargins(20, 0, 20, 0);
    // Takes the names from the icon table itself, so a symbol added there turns up in the gallery
    // without a change here.
    for (const QString& name : SymbolIcon::mappedNames()) {
        auto* view = new SymbolView(name, 18);
        view->setToolTip(name);
        symbolFlow->addWidget(view);
    }
    column->addWidget(symbols);

    auto* empty = new BriselEmptyState(QStringLiteral("doc.text"), QStringLiteral("Keine Transkripte"),
        QStringLiteral("Nimm ein Meeting auf oder importiere eine Audiodatei.\nZweite Zeile, zentriert."));
    // More height than the content needs, so the picture shows whether it is centred vertically.
    empty->setMinimumHeight(220);
    column->addWidget(empty);
    return gallery;
}

// Draws the gallery in one appearance, saves it next to the test program and returns the file's
// path. The theme must have been installed before the first call.
QString render(const QString& scheme)
{
    // Comes before buildGallery(), so that colours read while the widgets are constructed already
    // belong to this appearance.
    Theme::shared().applyColorScheme(scheme);
    std::unique_ptr<QWidget> gallery(buildGallery());
    // Only the width counts here. The height depends on how the rows wrap at 900 px and is worked
    // out after show(), so 10 is a placeholder.
    gallery->resize(900, 10);
    gallery->show();
    // heightForWidth() is -1 when nothing in the layout depends on the width; the size hint's
    // height is used then.
    gallery->resize(900, gallery->heightForWidth(900) > 0 ? gallery->heightForWidth(900) : gallery->sizeHint().height());
    // Lets pending layout and resize events run, so the grab shows the final positions.
    QApplication::processEvents();
    const QImage image = gallery->grab().toImage();
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/kit-gallery-%1.png").arg(scheme);
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this function
    // returns a string. The format follows from the .png ending.
    EXPECT_TRUE(image.save(path));
    // The window background follows the appearance.
    const QColor background = image.pixelColor(image.width() - 2, image.height() - 2);
    // Lightness runs from 0 to 255, and the two sides must agree: a light page gives false ==
    // false, a dark one true == true. A page that kept the other appearance fails either way
    // round.
    EXPECT_EQ(background.lightness() < 128, scheme == QLatin1String("dark")) << qPrintable(scheme);
    return path;
}
}

TEST(KitGalleryTest, RendersEveryKitWidgetInLightAndDark)
{
    Theme::shared().install();
    for (const char* scheme : {"light", "dark"}) {
        const QString path = render(QString::fromLatin1(scheme));
        // QFileInfo gives size 0 for a file that does not exist, so this catches a failed save as
        // well as a picture with next to nothing on it.
        EXPECT_GT(QFileInfo(path).size(), 10000) << qPrintable(path);
    }
}
