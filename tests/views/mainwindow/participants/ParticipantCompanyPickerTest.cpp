// The company picker of a person's panel: the main company and the further
// ones are chosen, linked, unlinked and created in it.
#include "app/AppState.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "support/DirectoryStore.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/ui/ScreenShots.h"
#include "views/mainwindow/participants/ParticipantCompanyPopover.h"
#include "views/mainwindow/participants/ParticipantDetailPanel.h"
#include "views/shared/CreateRowButton.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SelectedChip.h"
#include "views/shared/SymbolButton.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

using DirectoryStore::ctx;
using DirectoryStore::person;

// The open company window of the panel, by name; null once it closed.
ParticipantCompanyPopover* popover(QWidget* panel, const char* name)
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Widgets a layout gained are shown on a posted event of their own.
    QApplication::processEvents();
    auto* p = panel->findChild<ParticipantCompanyPopover*>(u(name));
    return p && p->isVisible() ? p : nullptr;
}

QStringList chipTexts(QWidget* root)
{
    QStringList out;
    for (auto* chip : root->findChildren<SelectedChip*>())
        if (chip->isVisibleTo(root))
            out << chip->text();
    return out;
}

QStringList resultRows(ParticipantCompanyPopover* p)
{
    auto* list = p->findChild<QListView*>(u("companyResultList"));
    QStringList out;
    if (!list->isVisibleTo(p))
        return out;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        out << list->model()->index(i, 0).data().toString();
    return out;
}

void clickResult(ParticipantCompanyPopover* p, const QString& name)
{
    auto* list = p->findChild<QListView*>(u("companyResultList"));
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        const QModelIndex index = list->model()->index(i, 0);
        if (index.data().toString() == name)
            return QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }
    ADD_FAILURE() << "no result " << name.toStdString();
}
}

// "Hauptfirma" in the header opens the company picker: picking a company
// makes it the main company and closes the window, removing its chip clears
// it and keeps the window, a typed new name creates the company.
TEST(ParticipantCompanyPickerTest, MainCompanyIsChosenWithThePicker)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    StoredParticipant* anna = DirectoryStore::seedSmallDirectory();
    AppState state(std::make_unique<IdleRecorder>());
    ParticipantDetailPanel panel(anna, state, ctx(), {});
    panel.resize(720, 560);
    panel.show();
    QApplication::processEvents();

    QTest::mouseClick(panel.findChild<QWidget*>(u("mainCompanyButton")), Qt::LeftButton);
    ParticipantCompanyPopover* main = popover(&panel, "mainCompanyPopover");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->findChild<KitLabel*>(u("companyPopoverTitle"))->text(), u("Hauptfirma"));
    EXPECT_EQ(chipTexts(main), QStringList {u("Acme GmbH")});
    EXPECT_TRUE(main->findChild<QWidget*>(u("noMainCompanyButton"))->isVisible());
    // Resting: the frequent row offers the companies not chosen.
    EXPECT_TRUE(main->findChild<QWidget*>(u("frequentCompanies"))->isVisible());
    EXPECT_FALSE(main->findChild<QWidget*>(u("noCompanyToChooseHint"))->isVisible());
    EXPECT_TRUE(ScreenShots::clippedTexts(main).isEmpty()) << ScreenShots::clippedTexts(main).join(u("\n")).toStdString();

    // Searching lists matches only; Return takes the one match.
    auto* field = main->findChild<QLineEdit*>(u("companySearchField"));
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, u("a"));
    EXPECT_EQ(resultRows(main), QStringList {u("Beta AG")});
    // In the light appearance the rows are written in dark ink, not pale.
    const QImage rows = main->findChild<QListView*>(u("companyResultList"))->viewport()->grab().toImage();
    int darkest = 255;
    for (int y = 0; y < rows.height(); ++y)
        for (int x = 0; x < rows.width(); ++x)
            if (const QColor c = rows.pixelColor(x, y); c.alpha() > 160)
                darkest = std::min(darkest, c.lightness());
    EXPECT_LT(darkest, 100);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(anna->customer()->name(), u("Beta AG"));
    EXPECT_FALSE(popover(&panel, "mainCompanyPopover")) << "a picked company closes the window";

    // The chip of the main company removed: none, and the window stays.
    QTest::mouseClick(panel.findChild<QWidget*>(u("mainCompanyButton")), Qt::LeftButton);
    main = popover(&panel, "mainCompanyPopover");
    ASSERT_TRUE(main);
    auto* chip = main->findChild<SelectedChip*>();
    ASSERT_TRUE(chip);
    QTest::mouseClick(chip->removeButton(), Qt::LeftButton);
    EXPECT_EQ(anna->customer(), nullptr);
    ASSERT_TRUE(popover(&panel, "mainCompanyPopover"));
    EXPECT_FALSE(main->findChild<QWidget*>(u("noMainCompanyButton"))->isVisible());

    // A typed new name: the create row makes the company the main company.
    field = main->findChild<QLineEdit*>(u("companySearchField"));
    QTest::keyClicks(field, u("  Gamma KG "));
    auto* create = main->findChild<CreateRowButton*>(u("companyCreateRow"));
    ASSERT_TRUE(create->isVisible());
    EXPECT_EQ(create->name(), u("Gamma KG"));
    QTest::mouseClick(create, Qt::LeftButton);
    ASSERT_TRUE(anna->customer());
    EXPECT_EQ(anna->customer()->name(), u("Gamma KG"));
    EXPECT_EQ(ctx().fetchCount<Customer>(), 3);
    EXPECT_FALSE(popover(&panel, "mainCompanyPopover"));
    EXPECT_EQ(panel.findChild<QWidget*>(u("mainCompanyButton"))->findChild<KitLabel*>()->text(), u("Gamma KG"));

    // "Kein Hauptkunde" clears it and closes.
    QTest::mouseClick(panel.findChild<QWidget*>(u("mainCompanyButton")), Qt::LeftButton);
    main = popover(&panel, "mainCompanyPopover");
    ASSERT_TRUE(main);
    QTest::mouseClick(main->findChild<QWidget*>(u("noMainCompanyButton")), Qt::LeftButton);
    EXPECT_EQ(anna->customer(), nullptr);
    EXPECT_FALSE(popover(&panel, "mainCompanyPopover"));
}

// The further companies: the picker offers every company but the main one,
// stays open while companies are linked and unlinked, and with nothing to
// offer says that a typed name creates one.
TEST(ParticipantCompanyPickerTest, FurtherCompaniesAreLinkedWithThePicker)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    DirectoryStore::clear();
    auto solo = Customer::create(u("Solo AG"));
    ctx().insert(solo);
    StoredParticipant* tom = person("Tom Roth", solo.get());
    AppState state(std::make_unique<IdleRecorder>());
    ParticipantDetailPanel panel(tom, state, ctx(), {});
    panel.resize(720, 560);
    panel.show();
    QApplication::processEvents();

    QTest::mouseClick(panel.findChild<QWidget*>(u("addFurtherCompanyButton")), Qt::LeftButton);
    ParticipantCompanyPopover* further = popover(&panel, "furtherCompaniesPopover");
    ASSERT_TRUE(further);
    EXPECT_EQ(further->findChild<KitLabel*>(u("companyPopoverTitle"))->text(), u("Weitere Firmen"));
    EXPECT_TRUE(further->findChild<QWidget*>(u("noCompanyToChooseHint"))->isVisible());
    EXPECT_FALSE(further->findChild<QWidget*>(u("noMainCompanyButton")));
    auto* field = further->findChild<QLineEdit*>(u("companySearchField"));
    ASSERT_TRUE(field->isVisible());
    // The main company's own name creates nothing and links nothing.
    QTest::keyClicks(field, u("solo ag"));
    QTest::mouseClick(further->findChild<QWidget*>(u("companyCreateRow")), Qt::LeftButton);
    EXPECT_TRUE(tom->additionalCustomerIDs().isEmpty());
    EXPECT_EQ(ctx().fetchCount<Customer>(), 1);
    ASSERT_TRUE(popover(&panel, "furtherCompaniesPopover"));
    // Escape clears the search and keeps the window.
    QTest::keyClicks(field, u("xy"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    ASSERT_TRUE(popover(&panel, "furtherCompaniesPopover"));

    QTest::keyClicks(field, u("Neu AG"));
    QTest::mouseClick(further->findChild<QWidget*>(u("companyCreateRow")), Qt::LeftButton);
    EXPECT_EQ(tom->additionalCustomerIDs().size(), 1);
    ASSERT_TRUE(popover(&panel, "furtherCompaniesPopover")) << "the window stays for the next company";
    EXPECT_EQ(chipTexts(further), QStringList {u("Neu AG")});
    EXPECT_FALSE(further->findChild<QWidget*>(u("noCompanyToChooseHint"))->isVisible());
    EXPECT_EQ(panel.findChildren<QWidget*>(u("furtherCompanyChip")).size(), 1);

    // A company that appeared meanwhile is offered; picking it links it too.
    auto other = Customer::create(u("Beta AG"));
    ctx().insert(other);
    QApplication::processEvents();
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, u("Beta"));
    clickResult(further, u("Beta AG"));
    EXPECT_EQ(tom->additionalCustomerIDs().size(), 2);
    ASSERT_TRUE(popover(&panel, "furtherCompaniesPopover"));
    EXPECT_EQ(chipTexts(further), (QStringList {u("Beta AG"), u("Neu AG")}));

    // A chip's mark unlinks it.
    for (auto* chip : further->findChildren<SelectedChip*>())
        if (chip->isVisible() && chip->text() == u("Neu AG"))
            QTest::mouseClick(chip->removeButton(), Qt::LeftButton);
    EXPECT_EQ(tom->additionalCustomerIDs(), QList<QUuid> {other->id()});
    EXPECT_EQ(tom->customer(), solo.get());
    further->close();
}
