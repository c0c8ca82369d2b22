/*
 * Exercises the state behind a tabbed detail page: the chosen tab, the hovered tab and a toast
 * that expires. The chosen tab travels through the process-wide UserDefaults, so one view model
 * writes it and a second one reads it back. The toast is timed by a clock the test moves by hand,
 * which makes its expiry exact to the millisecond.
 */
#include "core/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "presentation/TranscriptionDetailViewModel.h"
#include "support/ManualClock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(TranscriptionDetailViewModelTest, StoredTabChoiceCarriesOverAndUnknownValuesOpenTheTranscript)
{
    UserDefaults& defaults = UserDefaults::standard();
    {
        TranscriptionDetailViewModel first;
        EXPECT_EQ(first.selectedTab(), DetailTab::transcript) << "nothing stored";
        defaults.setString(SettingsKeys::libraryDetailTab, QStringLiteral("Zusammenfassung"));
        EXPECT_EQ(first.selectedTab(), DetailTab::transcript) << "a value that names no tab";
        QSignalSpy spy(&first, &TranscriptionDetailViewModel::selectedTabChanged);
        first.setSelectedTab(DetailTab::analysis);
        EXPECT_EQ(spy.count(), 1);
    }
    // The first view model is gone by now; the stored text is the raw value "Analyse", not the
    // enumerator's name.
    EXPECT_EQ(defaults.string(SettingsKeys::libraryDetailTab), QStringLiteral("Analyse"));
    TranscriptionDetailViewModel next;
    EXPECT_EQ(next.selectedTab(), DetailTab::analysis);
    EXPECT_FALSE(next.hidePublikum());
    EXPECT_FALSE(next.exportToast());

    QStringList raw;
    for (DetailTab tab : DetailTabs::all())
        raw << DetailTabs::rawValue(tab);
    EXPECT_EQ(raw, (QStringList{"Transkript", "Analyse", "Export"}));
}

TEST(TranscriptionDetailViewModelTest, LateHoverEndOfTheOldTabKeepsTheNewOne)
{
    TranscriptionDetailViewModel vm;
    vm.hoverEntered(DetailTab::transcript);
    vm.hoverEntered(DetailTab::analysis);
    vm.hoverLeft(DetailTab::transcript);
    EXPECT_EQ(vm.hoveredTab(), DetailTab::analysis);
    vm.hoverLeft(DetailTab::analysis);
    EXPECT_EQ(vm.hoveredTab(), std::nullopt);
}

TEST(TranscriptionDetailViewModelTest, ANewerToastGetsItsOwnFullTime)
{
    ManualClock clock;
    // Opened before the view model and closed after it, so its timers run on the manual clock
    // throughout.
    ManualClock::Scope scope(clock);
    TranscriptionDetailViewModel vm;
    vm.showExportToast({QUuid::createUuid(), QStringLiteral("Erste"), QUrl(), false});
    clock.advance(3000);
    vm.showExportToast({QUuid::createUuid(), QStringLiteral("Zweite"), QUrl(), true});
    // The second toast came at 3000, so at 6999 it still shows, although the first one's 4000 have
    // long passed.
    clock.advance(3999);
    ASSERT_TRUE(vm.exportToast());
    EXPECT_EQ(vm.exportToast()->message, QStringLiteral("Zweite"));
    clock.advance(1);
    EXPECT_FALSE(vm.exportToast());

    vm.showExportToast({QUuid::createUuid(), QStringLiteral("Dritte"), QUrl(), false});
    vm.dismissExportToast();
    EXPECT_FALSE(vm.exportToast());
    // Dismissing must also take the timer with it, not just hide the toast.
    EXPECT_EQ(clock.pendingTimers(), 0);
}
