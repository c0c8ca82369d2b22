// Outside text stays text in the whole program. Every source of outside text
// (the backend's error texts and transaction descriptions, summaries, topics,
// review items, prompt results, profile texts, calendar titles, attendees and
// descriptions, audio file names, device names, people's and companies'
// names) names a FIFO as an image and a file: link; then every window and
// sheet of the real program is opened and the pointer rests on every widget
// and every row. Rich text would open the FIFO on the main thread and wait
// there; the trap lets such a reader go after a moment and tells. Nothing may
// open it, no label that shows such a text may lay it out as rich text, and no
// link may reach the desktop.
#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "models/CustomPrompt.h"
#include "models/Customer.h"
#include "models/PromptResult.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "models/TranscriptReviewItem.h"
#include "platform/UserDefaults.h"
#include "services/store/DatabaseService.h"
#include "support/AudioTestUtil.h"
#include "support/CapturingUrlOpener.h"
#include "support/FakeBackend.h"
#include "support/FifoTrap.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "views/AppWindowRegistry.h"
#include "views/HalvoraApp.h"
#include "views/shared/Theme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QHelpEvent>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {
// Written with the marks escaped ("Q&&A [*][*]"), a title no longer holds this.
QString marks() { return QStringLiteral("Q&A [*]"); }

// Each text names the FIFO: as an image by its full path, as an image by a
// path relative to the working folder (what a file's name can hold), and as
// a link. It holds an "&" and a "[*]" too, which Qt reads as marks in a
// title.
struct HostileTexts {
    QTemporaryDir dir {TestEnvironment::home() + QStringLiteral("/walk-XXXXXX")};
    FifoTrap trap {800};
    QString fifo = dir.path() + QStringLiteral("/bild.png");
    // Quotes and all, as the backend or a store may hand it.
    QString text(const QString& what) const
    {
        return what + QStringLiteral(" %1 <img src=\"%2\"> <a href=\"file://%2\">Anhang</a>").arg(marks(), fifo);
    }
    // Without quotes, as a calendar's parameter or a device's property holds it.
    QString bare(const QString& what) const { return what + QStringLiteral(" <img src=%1>").arg(fifo); }
    // A file's name cannot hold a slash: the image is named relative to the working folder.
    QString fileName(const QString& what) const { return what + QStringLiteral(" <img src=bild.png>"); }
};

QString mark() { return QStringLiteral("<img src"); }

// How many tooltips showed outside text, escaped: the walk reached them.
int escapedTips = 0;

void restAt(QWidget* widget, const QPoint& at)
{
    QHelpEvent event(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    if (QToolTip::isVisible() && QToolTip::text().contains(QStringLiteral("&lt;img")))
        ++escapedTips;
}

void restOnRows(QAbstractItemView* view)
{
    QAbstractItemModel* model = view->model();
    if (!model)
        return;
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        for (int r = 0; r < model->rowCount(parent) && r < 50; ++r)
            for (int c = 0; c < model->columnCount(parent); ++c) {
                const QModelIndex index = model->index(r, c, parent);
                view->scrollTo(index);
                const QRect rect = view->visualRect(index);
                if (rect.isValid()) {
                    restAt(view->viewport(), rect.center());
                    restAt(view->viewport(), QPoint(rect.left() + 4, rect.center().y()));
                    restAt(view->viewport(), QPoint(rect.right() - 12, rect.center().y()));
                }
                if (depth < 2)
                    walk(index, depth + 1);
            }
    };
    walk(QModelIndex(), 0);
}

// Every label that shows outside text shows it as text, wherever it stands,
// shown or not.
QStringList richLabels()
{
    QStringList found;
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QLabel* label : top->findChildren<QLabel*>())
            if (label->text().contains(mark()) && (label->textFormat() != Qt::PlainText || label->openExternalLinks()))
                found << QStringLiteral("%1 \"%2\" in %3")
                             .arg(QString::fromLatin1(label->metaObject()->className()), label->objectName(),
                                 QString::fromLatin1(top->metaObject()->className()) + QLatin1Char(' ') + top->objectName());
    return found;
}

// Every title that holds outside text shows its "&" and its "[*]": Qt takes
// an "&" in the title of a button, an action, a menu, a tab or a group box
// (and of a label with a buddy) for a keyboard mark and hides it, and drops
// "[*]" from a window's title on the desktop.
QStringList eatenMarks()
{
    QStringList found;
    const auto look = [&](const QString& what, const QString& title) {
        if (title.contains(marks()))
            found << what + QStringLiteral(": ") + title;
    };
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // A menu is a window of its own, made before it pops up.
        if (!top->isVisible() && !qobject_cast<QMenu*>(top))
            continue;
        if (top->windowTitle().contains(marks()) && top->windowHandle() && top->windowHandle()->title() != top->windowTitle())
            found << QStringLiteral("the window title ") + top->windowHandle()->title();
        QList<QWidget*> widgets {top};
        widgets += top->findChildren<QWidget*>();
        for (QWidget* w : widgets) {
            for (QAction* action : w->actions())
                look(QStringLiteral("an action"), action->text());
            // A button of the kit paints its text as written; it may hold
            // no keyboard mark from it. Qt's own buttons paint the mark.
            if (auto* button = qobject_cast<QAbstractButton*>(w);
                button && (!button->shortcut().isEmpty() || button->inherits("QPushButton") || button->inherits("QCheckBox")
                              || button->inherits("QRadioButton") || button->inherits("QToolButton")))
                look(QStringLiteral("the button %1 \"%2\"").arg(QString::fromLatin1(button->metaObject()->className()), button->objectName()),
                    button->text());
            if (auto* menu = qobject_cast<QMenu*>(w))
                look(QStringLiteral("a menu"), menu->title());
            if (auto* tabs = qobject_cast<QTabBar*>(w))
                for (int i = 0; i < tabs->count(); ++i)
                    look(QStringLiteral("a tab"), tabs->tabText(i));
            if (auto* box = qobject_cast<QGroupBox*>(w))
                look(QStringLiteral("a group box"), box->title());
            if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy())
                look(QStringLiteral("a label with a buddy"), label->text());
        }
    }
    return found;
}

// The pointer rests on every widget, tab and row of every window shown,
// and every label and title is looked at.
void restOnEverything(const char* where)
{
    SCOPED_TRACE(where);
    QApplication::processEvents();
    // Resting may close or replace widgets: each is held by a guard.
    QList<QPointer<QWidget>> tops;
    for (QWidget* top : QApplication::topLevelWidgets())
        tops << top;
    for (const QPointer<QWidget>& top : tops) {
        if (!top || !top->isVisible() || top->inherits("QTipLabel"))
            continue;
        QList<QPointer<QWidget>> widgets {top};
        for (QWidget* w : top->findChildren<QWidget*>())
            widgets << w;
        for (const QPointer<QWidget>& w : widgets) {
            if (!w || !w->isVisible())
                continue;
            if (auto* view = qobject_cast<QAbstractItemView*>(w.data())) {
                restOnRows(view);
                continue;
            }
            if (auto* tabs = qobject_cast<QTabBar*>(w.data()))
                for (int i = 0; i < tabs->count(); ++i)
                    restAt(tabs, tabs->tabRect(i).center());
            restAt(w, w->rect().center());
            if (auto* combo = qobject_cast<QComboBox*>(w.data()); combo && combo->count() > 0) {
                combo->showPopup();
                QApplication::processEvents();
                restOnRows(combo->view());
                combo->hidePopup();
            }
        }
    }
    QToolTip::hideText();
    QApplication::processEvents();
    EXPECT_EQ(richLabels(), QStringList());
    EXPECT_EQ(eatenMarks().join(QLatin1Char('\n')).toStdString(), "");
}

template <class T>
T* shown(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* t = qobject_cast<T*>(top); t && t->isVisible() && t->objectName() == name)
            return t;
        if (auto* t = top->findChild<T*>(name); t && t->isVisible())
            return t;
    }
    return nullptr;
}

void clickRow(QAbstractItemView* view, const QModelIndex& index)
{
    view->scrollTo(index);
    const QRect rect = view->visualRect(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 6, rect.center().y()));
    QApplication::processEvents();
}

QJsonObject booking(const QString& id, const QString& description)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("type"), QStringLiteral("transcription")},
        {QStringLiteral("amount_cents"), -150}, {QStringLiteral("description"), description},
        {QStringLiteral("created_at"), QStringLiteral("2026-05-03T10:00:00Z")}};
}
}

TEST(HostileTextWalkTest, NoWindowOpensAFileNamedInOutsideText)
{
    HostileTexts hostile;
    ASSERT_TRUE(hostile.trap.make(hostile.fifo));
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(hostile.dir.path());
    // Device names: a source of a sound server of the test's own names the FIFO.
    AudioTestUtil::PrivateSoundServer sound;
    ASSERT_TRUE(sound.isRunning());
    int loaded = -1;
    AudioTestUtil::pactl({QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                             QStringLiteral("source_name=halvora_hostile"),
                             QStringLiteral("source_properties='device.description=\"%1\"'").arg(hostile.bare(QStringLiteral("Headset")))},
        &loaded);
    ASSERT_EQ(loaded, 0);

    QDateTime now = QDateTime::currentDateTimeUtc();
    now.setTime(QTime(now.time().hour(), now.time().minute()));
    ManualClock clock(now);
    ManualClock::Scope scope(clock);
    CapturingUrlOpener opener;

    // The backend: bookings, and failures of the checkout, the portal and the unlink.
    FakeBackend fake;
    fake.exportAsBackendURL();
    fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
    fake.setBalanceCents(5000);
    fake.setReply(QStringLiteral("/api/transactions"),
        FakeBackend::Reply::json({{QStringLiteral("transactions"),
            QJsonArray {booking(QStringLiteral("a"), hostile.text(QStringLiteral("Transkription"))),
                booking(QStringLiteral("b"), hostile.bare(QStringLiteral("Analyse")))}}}));
    fake.setReply(QStringLiteral("/api/checkout"), FakeBackend::Reply::error(500, hostile.text(QStringLiteral("Checkout"))));
    fake.setReply(QStringLiteral("/api/stripe/portal"), FakeBackend::Reply::error(500, hostile.text(QStringLiteral("Portal"))));
    fake.setReply(QStringLiteral("/api/auth/unlink-google"), FakeBackend::Reply::error(500, hostile.text(QStringLiteral("Trennen"))));
    ASSERT_TRUE(TestEnvironment::signIn());

    // The calendar: a meeting running now.
    const auto utc = [](const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); };
    const QStringList calendar {QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"),
        QStringLiteral("PRODID:-//Test//Halvora//DE"), QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:walk"),
        QStringLiteral("DTSTAMP:20260101T000000Z"), QStringLiteral("SUMMARY:") + hostile.text(QStringLiteral("Termin")),
        QStringLiteral("DESCRIPTION:") + hostile.text(QStringLiteral("Agenda")),
        QStringLiteral("DTSTART:") + utc(now.addSecs(-10 * 60)), QStringLiteral("DTEND:") + utc(now.addSecs(50 * 60)),
        QStringLiteral("ATTENDEE;CN=%1:mailto:gast@firma.de").arg(hostile.bare(QStringLiteral("Gast"))),
        QStringLiteral("END:VEVENT"), QStringLiteral("END:VCALENDAR")};
    TestEnvironment::writeFile(QStringLiteral(".calendars/arbeit/termine.ics"),
        (calendar.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());

    // The library: a company, a person, a meeting with everything a run gives it.
    DatabaseService& store = DatabaseService::shared();
    auto company = Customer::create(hostile.text(QStringLiteral("Firma")));
    company->setAiContext(hostile.text(QStringLiteral("Kontext")));
    company->setCustomVocabulary({hostile.text(QStringLiteral("Begriff"))});
    store.modelContext().insert(company);
    auto person = StoredParticipant::create(hostile.text(QStringLiteral("Anna")), hostile.text(QStringLiteral("Berg")),
        hostile.text(QStringLiteral("mail")), hostile.text(QStringLiteral("Rolle")), company.get());
    person->setProfileMarkdown(hostile.text(QStringLiteral("Profil")));
    store.modelContext().insert(person);
    const QString audio = TestEnvironment::writeFile(
        QStringLiteral("Documents/Halvora/") + hostile.fileName(QStringLiteral("Aufnahme")) + QStringLiteral(".mp3"), QByteArray(64, 'x'));
    auto meeting = store.createTranscription(hostile.text(QStringLiteral("Planung")), now.addDays(-1), company.get(), std::nullopt,
        QStringLiteral("de"), false, audio);
    meeting->setUtterances({Utterance(QStringLiteral("A"), hostile.text(QStringLiteral("Guten Morgen")), 1, 4),
        Utterance(QStringLiteral("B"), hostile.bare(QStringLiteral("Hallo")), 5, 8)});
    meeting->setTranscriptText(hostile.text(QStringLiteral("Transkript")));
    meeting->setSummary(hostile.text(QStringLiteral("Zusammenfassung")));
    meeting->setKeyTopics(QStringList {hostile.text(QStringLiteral("Thema"))});
    meeting->setReviewItems({TranscriptReviewItem(hostile.text(QStringLiteral("Zitat")), hostile.text(QStringLiteral("Name")), 0.5,
        hostile.text(QStringLiteral("Frage")), TranscriptReviewItem::State::Pending, TranscriptReviewItem::Kind::Person,
        hostile.text(QStringLiteral("gehört")))});
    meeting->setStatus(TranscriptionStatus::complete);
    auto mapping = SpeakerMapping::create(QStringLiteral("A"), 0, person.get());
    store.modelContext().insert(mapping);
    meeting->setSpeakerMappings({mapping.get()});
    auto prompt = CustomPrompt::create(hostile.text(QStringLiteral("Prompt")), hostile.text(QStringLiteral("Frage")), false);
    store.modelContext().insert(prompt);
    store.modelContext().insert(PromptResult::create(hostile.text(QStringLiteral("Ergebnis")), meeting.get(), prompt.get()));
    ASSERT_TRUE(store.save());

    UserDefaults::standard().setBool(SettingsKeys::onboardingCompleted, true);
    Theme::shared().install();
    HalvoraApp app;
    app.delegate().terminate = [](int) {};
    app.delegate().exportDatabaseDump = [] {};
    app.launch();
    clock.advance(1000);
    AppState& state = app.appState();
    QWidget* main = app.windows().window(QStringLiteral("main"));
    ASSERT_NE(main, nullptr);
    restOnEverything("the main window");

    // Every section of the sidebar, every row of every list in it, and every tab of a meeting.
    auto* sidebar = main->findChild<QAbstractItemView*>(QStringLiteral("sidebarList"));
    ASSERT_NE(sidebar, nullptr);
    for (int s = 0; s < sidebar->model()->rowCount(); ++s) {
        const QModelIndex section = sidebar->model()->index(s, 0);
        const std::string name = section.data().toString().toStdString();
        clickRow(sidebar, section);
        clock.advance(500);
        restOnEverything(name.c_str());
        for (QAbstractItemView* list : main->findChildren<QAbstractItemView*>()) {
            if (list == sidebar || !list->isVisible() || !list->model())
                continue;
            for (int r = 0; r < list->model()->rowCount() && r < 5; ++r) {
                clickRow(list, list->model()->index(r, 0));
                clock.advance(300);
                restOnEverything((name + " › a row").c_str());
                if (auto* tabs = main->findChild<QWidget*>(QStringLiteral("detailTabBar")); tabs && tabs->isVisible())
                    for (QAbstractButton* tab : tabs->findChildren<QAbstractButton*>()) {
                        tab->click();
                        clock.advance(300);
                        restOnEverything((name + " › " + tab->text().toStdString()).c_str());
                    }
            }
        }
        // The settings' tabs, the account's among them.
        if (auto* settings = main->findChild<QTabWidget*>(QStringLiteral("settingsTabs")); settings && settings->isVisible())
            for (int t = 0; t < settings->count(); ++t) {
                settings->setCurrentIndex(t);
                restOnEverything((name + " › " + settings->tabText(t).toStdString()).c_str());
            }
    }

    // The account's alerts and the bookings, as the backend answers them.
    auto* settings = main->findChild<QTabWidget*>(QStringLiteral("settingsTabs"));
    ASSERT_NE(settings, nullptr);
    for (int t = 0; t < settings->count(); ++t)
        if (settings->widget(t)->findChild<QWidget*>(QStringLiteral("kontoTab")))
            settings->setCurrentIndex(t);
    QWidget* account = main->findChild<QWidget*>(QStringLiteral("kontoTab"));
    ASSERT_TRUE(account && account->isVisible());
    const auto alert = [&](const char* what, const std::function<void()>& cause, const QString& name) {
        cause();
        QMessageBox* box = nullptr;
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return (box = shown<QMessageBox>(name)) != nullptr; })) << what;
        EXPECT_TRUE(box->informativeText().contains(mark())) << what << ": " << box->informativeText().toStdString();
        restOnEverything(what);
        if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            QTest::mouseClick(informative, Qt::LeftButton, {}, informative->rect().center());
        box->close();
        QApplication::processEvents();
    };
    alert("the checkout's failure", [&] { account->findChild<QAction*>(QStringLiteral("topUp1000"))->trigger(); },
        QStringLiteral("checkoutErrorAlert"));
    alert("the portal's failure", [&] { account->findChild<QAbstractButton*>(QStringLiteral("portalButton"))->click(); },
        QStringLiteral("portalErrorAlert"));
    account->findChild<QAbstractButton*>(QStringLiteral("transactionsButton"))->click();
    QAbstractItemView* bookings = nullptr;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        bookings = shown<QAbstractItemView>(QStringLiteral("transactionsTable"));
        return bookings && bookings->model()->rowCount() == 2;
    }));
    restOnEverything("the bookings");
    if (auto* sheet = qobject_cast<QDialog*>(bookings->window()))
        sheet->reject();

    // The delete questions, whose windows bear the name in their title.
    for (const auto& [section, listName] : {std::pair {"Unternehmen", "customerList"}, std::pair {"Teilnehmer", "participantList"}}) {
        for (int s = 0; s < sidebar->model()->rowCount(); ++s)
            if (sidebar->model()->index(s, 0).data().toString() == QLatin1String(section))
                clickRow(sidebar, sidebar->model()->index(s, 0));
        clock.advance(500);
        QAbstractItemView* list = nullptr;
        for (QAbstractItemView* view : main->findChildren<QAbstractItemView*>(QLatin1String(listName)))
            if (view->isVisible())
                list = view;
        ASSERT_NE(list, nullptr) << section;
        clickRow(list, list->model()->index(0, 0));
        // The key goes where the keyboard is: the list, in the window in front.
        QApplication::setActiveWindow(main);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Delete);
        QMessageBox* question = nullptr;
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                    question = box;
            return question != nullptr;
        })) << section;
        EXPECT_TRUE(question->windowTitle().contains(marks())) << question->windowTitle().toStdString();
        restOnEverything((std::string(section) + " › the delete question").c_str());
        question->reject();
        QApplication::processEvents();
    }

    // The other windows: the recorder with the calendar's meeting and the
    // device menu, the speaker window, the voice memos, the save form.
    app.windows().open(QStringLiteral("recorder-window"));
    clock.advance(1000);
    restOnEverything("the recorder");
    state.setSpeakerAssignmentTranscription(meeting);
    app.windows().open(QStringLiteral("speaker-assignment"));
    clock.advance(500);
    restOnEverything("the speaker window");
    app.windows().open(QStringLiteral("voice-memos"));
    clock.advance(500);
    restOnEverything("the voice memos");
    state.setPendingWavURL(TestEnvironment::writeFile(QStringLiteral("rec/temp_recording_1.wav"), QByteArray(64, 'x')));
    state.setPendingFilename(hostile.text(QStringLiteral("Aufnahme")));
    state.setShowReviewSheet(true);
    clock.advance(500);
    restOnEverything("the save form");

    EXPECT_GE(escapedTips, 5) << "the walk rested on the rows and widgets that show outside text in tooltips";
    EXPECT_TRUE(opener.opened.isEmpty()) << opener.opened.first().toString().toStdString();
    EXPECT_FALSE(hostile.trap.fired()) << "a window opened the FIFO named in outside text";
    QDir::setCurrent(previousFolder);
}
