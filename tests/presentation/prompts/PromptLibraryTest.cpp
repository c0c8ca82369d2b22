/*
 * Checks the prompt library from its text rules up to the screen: how prompts are listed, created,
 * selected, edited and deleted, and how the handover template is kept in the settings. Prompts
 * live in the model context and the list follows changes there at once, while the handover text is
 * a draft that reaches the settings on save. Changing the selection does real work, since it
 * removes blank prompts and reloads the draft. The saved marks run on the manual clock, so tests
 * advance it instead of waiting.
 */
#include "core/SettingsKeys.h"
#include "models/CustomPrompt.h"
#include "models/StoreSchema.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/ModelContainer.h"
#include "presentation/prompts/PromptDetailModel.h"
#include "presentation/prompts/PromptLibraryRules.h"
#include "presentation/prompts/PromptLibraryViewModel.h"
#include "presentation/prompts/PromptListModel.h"
#include "services/export/AgentPromptBuilder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace R = PromptLibraryRules;

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

// A store and a settings file of its own for each test.
struct Library {
    QTemporaryDir dir {TestEnvironment::home() + QStringLiteral("/prompts-XXXXXX")};
    std::unique_ptr<ModelContainer> store = ModelContainer::open(StoreSchema::shared(), dir.path() + u("/Test.store"));
    ModelContext& ctx = store->mainContext();
    UserDefaults defaults {dir.path() + u("/settings.ini")};
    ManualClock clock;
    ManualClock::Scope scope {clock};

    std::shared_ptr<CustomPrompt> prompt(const char* title, const char* text = "Text", bool builtIn = false)
    {
        auto p = CustomPrompt::create(u(title), u(text), builtIn);
        ctx.insert(p);
        return p;
    }
    // appear() is part of opening the screen and may write the default handover template, so
    // settings a test needs must be stored before this call.
    std::unique_ptr<PromptLibraryViewModel> screen()
    {
        auto vm = std::make_unique<PromptLibraryViewModel>(ctx, defaults);
        vm->appear();
        return vm;
    }
    // Starts at row 1 because row 0 is the handover entry, which is not a prompt.
    QStringList titles(const PromptListModel& list) const
    {
        QStringList out;
        for (int r = 1; r < list.rowCount(); ++r)
            out << list.index(r).data(PromptListModel::TitleRole).toString();
        return out;
    }
    // The fallback text keeps a key that was never written apart from one that holds an empty
    // string.
    QString storedTemplate() const { return defaults.stringOr(SettingsKeys::exportAgentPromptTemplate, u("<absent>")); }
};
}

TEST(PromptLibraryRulesTest, BlankMeansBlanksAndTabsOnly)
{
    struct Case {
        const char* title;
        const char* text;
        bool disabled;
    };
    // One blank field is enough to disable saving. An em space (U+2003) counts as blank, a line
    // break does not, so a text of two line breaks can be saved.
    for (const Case& c : {Case {"Action Items", "Liste", false}, Case {"   ", "Liste", true}, Case {"A", " \t ", true},
             Case {"A", "\n\n", false}, Case {"\u2003", "x", true}, Case {"", "", true}})
        EXPECT_EQ(R::isSaveDisabled(u(c.title), u(c.text)), c.disabled) << c.title << "|" << c.text;
    EXPECT_EQ(R::trimmed(u("  Action Items  ")), u("Action Items"));
    // Trimming stops at the line break: the tab in front and the blank behind go, the break itself
    // stays.
    EXPECT_EQ(R::trimmed(u("\tText\n ")), u("Text\n"));
    EXPECT_EQ(R::firstLine(u("\nzweite")), QString());
    EXPECT_EQ(R::firstLine(u("eins\nzwei")), u("eins"));
    EXPECT_TRUE(R::isBuiltInPeopleProfileTemplate(true, u("People-Profile-Template")));
    // The match is exact: other case, a trailing blank or a prompt that is not built in each turn
    // it off.
    EXPECT_FALSE(R::isBuiltInPeopleProfileTemplate(true, u("people-profile-template")));
    EXPECT_FALSE(R::isBuiltInPeopleProfileTemplate(true, u("People-Profile-Template ")));
    EXPECT_FALSE(R::isBuiltInPeopleProfileTemplate(false, u("People-Profile-Template")));
}

TEST(PromptLibraryTest, ListKeepsTheHandoverRowFirstAndFollowsTitles)
{
    Library lib;
    lib.prompt("Zusammenfassung");
    auto beta = lib.prompt("Beta");
    lib.prompt("People-Profile-Template", "# {Name}", true);
    PromptListModel list(lib.ctx);
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(list.index(0).data(PromptListModel::IsHandoverRole).toBool());
    EXPECT_EQ(lib.titles(list), (QStringList {u("Beta"), u("People-Profile-Template"), u("Zusammenfassung")}));

    // From here on the model already exists, so these steps test that it follows inserts, renames
    // and removals without being rebuilt or the context being saved.
    auto fresh = lib.prompt("");
    EXPECT_EQ(list.rowOf(fresh.get()), 1) << "an empty title sorts first";
    beta->setTitle(u("Zeta"));
    fresh->setTitle(u("Mitte"));
    EXPECT_EQ(lib.titles(list), (QStringList {u("Mitte"), u("People-Profile-Template"), u("Zeta"), u("Zusammenfassung")}));
    beta->setPromptText(u("\nzweite Zeile"));
    EXPECT_EQ(list.index(list.rowOf(beta.get())).data(PromptListModel::FirstLineRole).toString(), QString());
    lib.ctx.remove(beta.get());
    // The handover row and the three prompts left make 4.
    EXPECT_EQ(list.rowCount(), 4);
}

TEST(PromptLibraryTest, EmptyStateFollowsTheUsersOwnPrompts)
{
    Library lib;
    lib.prompt("People-Profile-Template", "# {Name}", true);
    auto vm = lib.screen();
    EXPECT_TRUE(vm->showsEmptyState()) << "built-in prompts alone leave it";
    EXPECT_FALSE(vm->selection());
    vm->createPrompt();
    EXPECT_FALSE(vm->showsEmptyState());
    // ASSERT ends the test here if nothing is selected, because the next lines dereference the
    // selection.
    ASSERT_TRUE(vm->selection());
    EXPECT_EQ(vm->selection()->prompt->title(), QString());
    EXPECT_FALSE(vm->selection()->prompt->isBuiltIn());
}

TEST(PromptLibraryTest, NewPromptTwiceLeavesOneBlankPrompt)
{
    Library lib;
    auto kept = lib.prompt("Action Items");
    auto vm = lib.screen();
    vm->createPrompt();
    vm->createPrompt();
    // Of the two blank prompts asked for, one may remain, and it has to be the selected one.
    const auto blank = lib.ctx.fetch<CustomPrompt>([](const CustomPrompt& p) { return p.title().isEmpty(); });
    ASSERT_EQ(blank.size(), 1u);
    EXPECT_EQ(vm->selection()->prompt, blank.front());
    // Leaving a prompt with text only in one field keeps it; a prompt of
    // line breaks is not blank either.
    blank.front()->setPromptText(u("\n"));
    // Moving the selection away is what triggers the removal of blank prompts. Both prompts must
    // survive it, here and again when the selection moves on to the kept one.
    vm->setSelection(PromptSelection::handover());
    EXPECT_EQ(lib.ctx.fetch<CustomPrompt>().size(), 2u);
    vm->setSelection(PromptSelection::of(kept));
    EXPECT_EQ(lib.ctx.fetch<CustomPrompt>().size(), 2u);
}

TEST(PromptLibraryTest, DeletingClearsOnlyItsOwnSelection)
{
    Library lib;
    auto a = lib.prompt("A");
    auto b = lib.prompt("B");
    auto vm = lib.screen();
    vm->setSelection(PromptSelection::of(a));
    // Deleting takes two steps: requestDelete() only marks the prompt, and confirmDelete() removes
    // it and saves. Since b is not the selected prompt, the selection has to stay on a.
    vm->requestDelete(b);
    EXPECT_EQ(vm->promptToDelete(), b);
    vm->confirmDelete();
    EXPECT_EQ(vm->selection(), PromptSelection::of(a));
    EXPECT_FALSE(vm->promptToDelete());

    // The selected prompt, emptied by hand first: the delete empties the
    // selection and the removal of blank prompts leaves the deleted one alone.
    a->setTitle(QString());
    a->setPromptText(QString());
    vm->requestDelete(a);
    vm->confirmDelete();
    EXPECT_FALSE(vm->selection());
    EXPECT_TRUE(lib.ctx.fetch<CustomPrompt>().empty());
    EXPECT_FALSE(lib.ctx.hasChanges());

    auto builtIn = lib.prompt("People-Profile-Template", "x", true);
    vm->requestDelete(builtIn);
    EXPECT_FALSE(vm->promptToDelete()) << "built-in prompts are never deleted here";
    auto c = lib.prompt("C");
    vm->requestDelete(c);
    vm->cancelDelete();
    EXPECT_FALSE(vm->promptToDelete());
    // The built-in prompt and C are both still there: the first request was ignored, the second
    // cancelled.
    EXPECT_EQ(lib.ctx.fetch<CustomPrompt>().size(), 2u);
}

TEST(PromptLibraryTest, SaveTrimsBlanksButKeepsLineBreaks)
{
    Library lib;
    auto p = lib.prompt("");
    // The pane saves through this callback and relies on its result: the saved mark appears only
    // when the callback reports success.
    PromptDetailModel pane(p, [&] { return lib.ctx.save(); });
    pane.setTitle(u("  Action Items  "));
    pane.setPromptText(u("   "));
    EXPECT_TRUE(pane.isSaveDisabled());
    pane.save();
    EXPECT_FALSE(pane.saved());
    EXPECT_EQ(p->title(), u("  Action Items  ")) << "a disabled save changes nothing";
    // The leading tab is trimmed and the final line break kept, as the rules above require. The
    // title loses its blanks in the same save.
    pane.setPromptText(u("\tListe alle Aufgaben\n"));
    pane.save();
    EXPECT_EQ(p->title(), u("Action Items"));
    EXPECT_EQ(p->promptText(), u("Liste alle Aufgaben\n"));
    EXPECT_FALSE(lib.ctx.hasChanges());
    EXPECT_TRUE(pane.saved());
    EXPECT_FALSE(pane.isBuiltInPeopleProfileTemplate());

    // A library that writes nothing more: the save is not made, and no mark says it was.
    lib.clock.advance(2000);
    // The mark of the earlier save has to be gone first, or the last check could not tell an old
    // mark from a new one.
    ASSERT_FALSE(pane.saved());
    // After a read of the prompt table is noted as incomplete, the store refuses to save it. The
    // edit stays pending in the context.
    lib.store->noteIncompleteRead(10 /* SQLITE_IOERR */, u("disk I/O error"), {CustomPrompt::entityDescription().table()});
    pane.setPromptText(u("Neu"));
    pane.save();
    EXPECT_TRUE(lib.ctx.hasChanges());
    EXPECT_FALSE(pane.saved());
}

TEST(PromptLibraryTest, ProfileTemplateResetRestoresItsTextAndShowsSavedForTwoSeconds)
{
    Library lib;
    auto tpl = lib.prompt("People-Profile-Template", "verändert", true);
    PromptDetailModel pane(tpl, [&] { return lib.ctx.save(); });
    ASSERT_TRUE(pane.isBuiltInPeopleProfileTemplate());
    pane.resetToDefault();
    EXPECT_EQ(tpl->promptText(), CustomPrompt::peopleProfileTemplateText());
    // Pins the length in UTF-8 bytes, so an edit to the built-in text that changes its size fails
    // here.
    EXPECT_EQ(CustomPrompt::peopleProfileTemplateText().toUtf8().size(), 246);
    EXPECT_FALSE(lib.ctx.hasChanges());
    EXPECT_TRUE(pane.saved());
    // The reset sets the mark at 0 ms and the save follows at 1000. The mark still shows at 1999
    // and is gone at 2000; had the save restarted it, it would last until 3000.
    lib.clock.advance(1000);
    pane.save(); // a second save does not extend the first one's mark
    lib.clock.advance(999);
    EXPECT_TRUE(pane.saved());
    lib.clock.advance(1);
    EXPECT_FALSE(pane.saved());

    // Whether this is the profile template is worked out from the current title, so renaming the
    // prompt changes the answer on the open pane.
    tpl->setTitle(u("people-profile-template"));
    EXPECT_FALSE(pane.isBuiltInPeopleProfileTemplate());
}

TEST(PromptLibraryTest, FirstVisitStoresTheDefaultTemplate)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        QString expected;
    };
    // Blank is wider here than in the save rule: a stored template of blanks and line breaks also
    // counts as unset and is replaced by the default. Text with real content is left as it is,
    // outer blanks included.
    const QString def = AgentPromptBuilder::defaultTemplate();
    const Case cases[] = {
        {"absent", std::nullopt, def},
        {"empty", u(""), def},
        {"blanks and line breaks", u(" \n\t\n "), def},
        {"custom text with blanks around stays byte for byte", u("  Mein {title}\n"), u("  Mein {title}\n")},
    };
    for (const Case& c : cases) {
        Library lib;
        if (c.stored)
            lib.defaults.setString(SettingsKeys::exportAgentPromptTemplate, *c.stored);
        auto vm = lib.screen();
        EXPECT_EQ(lib.storedTemplate(), c.expected) << c.name;
        vm->setSelection(PromptSelection::handover());
        EXPECT_EQ(vm->handoverDraft(), c.expected) << c.name;
    }
}

TEST(PromptLibraryTest, HandoverDraftIsStoredOnlyBySave)
{
    Library lib;
    auto other = lib.prompt("A");
    auto vm = lib.screen();
    vm->setSelection(PromptSelection::handover());
    const QString def = vm->handoverDraft();

    vm->setHandoverDraft(u("getippt"));
    // Leaving the handover entry and coming back reloads the draft from the settings, which is how
    // the test tells typed text from stored text.
    vm->setSelection(PromptSelection::of(other));
    vm->setSelection(PromptSelection::handover());
    EXPECT_EQ(vm->handoverDraft(), def) << "unsaved typing is dropped";

    vm->setHandoverDraft(u("Eigene {title}"));
    vm->saveHandover();
    EXPECT_EQ(lib.storedTemplate(), u("Eigene {title}"));
    EXPECT_TRUE(vm->handoverSaved());
    // The reset changes the draft and takes the saved mark away, since the text on screen no
    // longer matches what is stored.
    vm->resetHandoverToDefault();
    EXPECT_EQ(vm->handoverDraft(), def);
    EXPECT_FALSE(vm->handoverSaved());
    EXPECT_EQ(lib.storedTemplate(), u("Eigene {title}")) << "the reset alone stores nothing";
    vm->setSelection(PromptSelection::of(other));
    vm->setSelection(PromptSelection::handover());
    EXPECT_EQ(vm->handoverDraft(), u("Eigene {title}"));

    // An empty draft is saved as it is, with no default put in its place. The default comes back
    // in two separate ways: into the draft when the editor appears, and into the settings at the
    // next appear().
    vm->setHandoverDraft(QString());
    vm->saveHandover();
    EXPECT_EQ(lib.storedTemplate(), QString());
    vm->handoverEditorAppeared();
    EXPECT_EQ(vm->handoverDraft(), def) << "an editor that appears with an empty draft shows the effective text";
    lib.clock.advance(2000);
    EXPECT_FALSE(vm->handoverSaved());
    vm->appear();
    EXPECT_EQ(lib.storedTemplate(), def);
}
