#pragma once

// The real main window with an application state of its own, the fake
// backend on 127.0.0.1 signed in, and the roads a user takes to a meeting's
// audio: a file picked through the sidebar's "Audio importieren" or dropped
// on the window and saved in its import form, the detail view's "…" menu,
// its questions and the trimmer.
#include "app/AppState.h"
#include "app/SidebarSection.h"
#include "app/WindowIdentifiers.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/WindowRegistry.h"
#include "services/audio/FFmpegDuration.h"
#include "services/store/DatabaseService.h"
#include "support/AudioTestUtil.h"
#include "support/FakeBackend.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/ui/ShowActive.h"
#include "views/AppWindowRegistry.h"
#include "views/mainwindow/MainWindowView.h"
#include "views/mainwindow/transcription/TranscriptionDetailView.h"
#include "views/shared/BriselButton.h"
#include "views/trimmer/AudioTrimmerView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDropEvent>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace ImportWindow {
using namespace AudioTestUtil;

inline const QString kUpload = QStringLiteral("/storage/upload/");

inline QString inbox(const QString& name) { return home(QStringLiteral("Eingang/") + name); }
inline QString learning(const QString& name) { return home(QStringLiteral("Lernen/") + name); }
// The folders the test's files are in, besides the recordings and the
// temporary folder.
inline const QStringList& folders()
{
    static const QStringList all {home(QStringLiteral("Eingang")), home(QStringLiteral("Lernen"))};
    return all;
}

inline QByteArray hashOf(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); }

inline QByteArray hashOfFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? hashOf(f.readAll()) : QByteArray("<missing>");
}

// A meeting's audio as its record names it.
struct Record {
    QString audio;
    double seconds = 0;
};

class ImportWindowTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualClock::Scope scope {clock};
    FakeBackend fake;
    AppWindowRegistry windows;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<MainWindowView> window;

    void SetUp() override
    {
        WindowRegistry::setShared(&windows);
        fake.exportAsBackendURL();
        fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
        fake.setBalanceCents(5000);
        fake.setKeptBodyLimit(64 * 1024 * 1024);
        // The result's length is the one the received file states.
        fake.setHandler(QStringLiteral("/api/transcribe/result"), [this](const FakeBackend::Request&) {
            const FakeBackend::Request upload = lastUpload();
            const QJsonObject asked = fake.requests(QStringLiteral("/api/transcribe/upload-url")).last().json();
            const double seconds = statedLength(upload.body, QFileInfo(asked.value(QStringLiteral("file_name")).toString()).suffix());
            const QJsonArray utterances {QJsonObject {{"speaker", "A"}, {"text", "Guten Morgen."}, {"start", 0.5}, {"end", 2.0}}};
            return FakeBackend::Reply::json({{"text", "Guten Morgen."}, {"utterances", utterances}, {"duration", seconds},
                {"detected_speakers", QJsonArray {"A"}}, {"language", "de"}, {"cost_cents", 3}, {"new_balance_cents", 4997}});
        });
        ASSERT_TRUE(TestEnvironment::signIn());
        appState = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
        window = std::make_unique<MainWindowView>(*appState);
        windows.adopt(window.get(), WindowIdentifiers::mainWindow);
        ASSERT_TRUE(UiTest::showActive(*window, {1400, 860}));
        appState->setPendingSidebarSection(SidebarSection::library);
        QApplication::processEvents();
    }

    void TearDown() override
    {
        window.reset();
        appState.reset();
        WindowRegistry::setShared(nullptr);
    }

    FakeBackend::Request lastUpload() const { return fake.lastRequestUnder(kUpload); }

    static std::vector<std::shared_ptr<Transcription>> meetings() { return DatabaseService::shared().fetchAllTranscriptions(); }

    // Every meeting's record by title.
    static QMap<QString, Record> records()
    {
        QMap<QString, Record> all;
        for (const auto& t : meetings())
            all.insert(t->title(), {t->audioURL() ? t->audioURL()->toLocalFile() : QString(), t->duration()});
        return all;
    }

    static std::shared_ptr<Transcription> meeting(const QString& title)
    {
        for (const auto& t : meetings())
            if (t->title() == title)
                return t;
        return nullptr;
    }

    // Lets the pipeline and the views move on.
    void tick()
    {
        clock.advance(200);
        QApplication::processEvents();
    }

    // The meeting's run has ended; one kept without a transcript once its
    // length was read beside the window.
    bool settled(const QString& title)
    {
        const auto t = meeting(title);
        return t && !appState->isTranscribing() && !appState->pipeline().transcriptions().isDraining()
            && QStringList {"failed", "needsSpeakerAssignment", "complete"}.contains(t->statusRaw())
            && (t->statusRaw() != QLatin1String("complete") || t->duration() > 0);
    }

    QDialog* importForm() const
    {
        for (QDialog* d : window->findChildren<QDialog*>(QStringLiteral("importSheet")))
            if (d->isVisible())
                return d;
        return nullptr;
    }

    // The file dropped on the window as a file manager drops it: the import form opens.
    QDialog* drop(const QString& file)
    {
        QWidget* columns = window->findChild<QWidget*>(QStringLiteral("columns"));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        const QPoint at = columns->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(columns, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(columns, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        return formFor(file);
    }

    // The sidebar's "Audio importieren", the file typed into its picker.
    QDialog* pick(const QString& file) { return choose(file) ? formFor(file) : nullptr; }

    // The same up to the picker's Return, with no form awaited.
    bool choose(const QString& file)
    {
        auto* list = window->findChild<QListView*>(QStringLiteral("sidebarList"));
        QModelIndex entry;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, 0).data(Qt::DisplayRole).toString() == QStringLiteral("Audio importieren"))
                entry = list->model()->index(r, 0);
        EXPECT_TRUE(entry.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(entry).center());
        QFileDialog* picker = nullptr;
        EXPECT_TRUE(TestEnvironment::waitUntil([&] {
            tick();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->objectName() == QLatin1String("importFilePicker") && d->isVisible())
                    picker = d;
            return picker != nullptr;
        }, 5000)) << "no picker";
        if (!picker)
            return false;
        auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        EXPECT_TRUE(name);
        if (!name)
            return false;
        name->setText(file);
        QTest::keyClick(name, Qt::Key_Return);
        return true;
    }

    // The import form once it opened for `file` and knows the file's length.
    QDialog* formFor(const QString& file)
    {
        TestEnvironment::waitUntil([&] {
            tick();
            return importForm() != nullptr;
        }, 30000);
        QDialog* form = importForm();
        EXPECT_TRUE(form) << "no import form for " << file.toStdString() << ": " << appState->lastError().value_or(QString()).toStdString();
        if (form)
            EXPECT_TRUE(TestEnvironment::waitUntil([&] {
                tick();
                auto* detail = form->findChild<QLabel*>(QStringLiteral("importFileDetail"));
                return detail && !detail->text().endsWith(QStringLiteral("…"));
            }, 30000));
        return form;
    }

    static void click(QWidget* w)
    {
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }

    // The form's title typed, its switch set, and its confirmation clicked.
    void confirm(QDialog* form, const QString& title, bool transcribe)
    {
        auto* field = form->findChild<QLineEdit*>(QStringLiteral("titleField"));
        field->selectAll();
        QTest::keyClicks(field, title);
        auto* toggle = form->findChild<QAbstractButton*>(QStringLiteral("transcribeSwitch"));
        EXPECT_TRUE(toggle);
        if (toggle && toggle->isChecked() != transcribe)
            click(toggle);
        click(form->findChild<QWidget*>(QStringLiteral("confirmButton")));
    }

    // The form saved under `title`, transcribed or not; the meeting once its run ended.
    std::shared_ptr<Transcription> save(QDialog* form, const QString& title, bool transcribe)
    {
        confirm(form, title, transcribe);
        // The confirm's start comes after the click's step, and its meeting
        // once the look whether one holds the file has answered.
        tick();
        EXPECT_TRUE(TestEnvironment::waitUntil([&] {
            tick();
            return !appState->pipeline().isClaiming() && settled(title);
        }, 90000)) << title.toStdString();
        return meeting(title);
    }

    TranscriptionDetailView* detail() const
    {
        auto* d = window->findChild<TranscriptionDetailView*>();
        return d && d->isVisible() ? d : nullptr;
    }

    void showDetail(const std::shared_ptr<Transcription>& t)
    {
        appState->setNavigateToTranscription(t);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            tick();
            return detail() != nullptr;
        }, 5000));
    }

    // Chooses the entry of the detail view's "…" menu by the keyboard.
    void chooseInMoreMenu(const QString& entry)
    {
        auto* more = detail()->findChild<QToolButton*>(QStringLiteral("moreMenuButton"));
        ASSERT_TRUE(more);
        bool chosen = false;
        QTimer::singleShot(0, window.get(), [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* a : menu->actions())
                if (a->objectName() == entry && a->isEnabled()) {
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                    chosen = true;
                    return;
                }
            menu->close();
        });
        more->showMenu();
        QApplication::processEvents();
        ASSERT_TRUE(chosen) << "no enabled entry " << entry.toStdString();
    }

    // Answers the question that opened with its button of this text.
    void answer(const QString& button)
    {
        QMessageBox* box = nullptr;
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            QApplication::processEvents();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                    box = b;
            for (QMessageBox* b : window->findChildren<QMessageBox*>())
                if (b->isVisible())
                    box = b;
            return box != nullptr;
        }, 5000)) << "no question";
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button) {
                click(b);
                return;
            }
        FAIL() << "no button " << button.toStdString();
    }

    static QWidget* trimmer()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->findChild<AudioTrimmerView*>())
                return w;
        return nullptr;
    }

    // In the trimmer that opened: the end five seconds earlier, "Audio
    // trimmen", and where `cancel`, "Abbrechen" while "Wird getrimmt..." shows.
    void trim(bool cancel)
    {
        QAbstractButton* start = nullptr;
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            tick();
            start = trimmer() ? trimmer()->findChild<QAbstractButton*>(QStringLiteral("trimButton")) : nullptr;
            return start && start->isEnabled();
        }, 30000)) << "the trimmer did not open";
        const QPointer<QWidget> open(trimmer());
        click(open->findChild<QWidget*>(QStringLiteral("endBoundButton")));
        click(open->findChild<QWidget*>(QStringLiteral("nudgeMinus5")));
        click(start);
        if (cancel) {
            auto* button = qobject_cast<BriselButton*>(start);
            ASSERT_TRUE(button);
            ASSERT_EQ(button->title(), QStringLiteral("Wird getrimmt..."));
            click(open->findChild<QWidget*>(QStringLiteral("cancelButton")));
        }
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            tick();
            return !open || !open->isVisible();
        }, 60000)) << "the trimmer stayed";
    }

    // Until no cut of the trim stands in `folder` any longer (`pattern`):
    // a trim stopped by a cancel has ended by then, and one handed on would
    // have replaced the file or been taken by the form.
    void waitForNoCut(const QString& folder, const QString& pattern)
    {
        const QDir dir(folder);
        EXPECT_TRUE(TestEnvironment::waitUntil([&] {
            tick();
            return dir.entryList({pattern}, QDir::Files | QDir::Hidden).isEmpty();
        }, 60000)) << dir.entryList(QDir::Files | QDir::Hidden).join(u", ").toStdString();
    }
    void waitForNoCutBeside(const QString& audio) { waitForNoCut(QFileInfo(audio).absolutePath(), QStringLiteral(".*.partial-*")); }
};
}
