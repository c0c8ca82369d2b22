#include "app/AppState.h"
#include "platform/Paths.h"
#include "support/AudioTestUtil.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "presentation/MainWindowViewModel.h"
#include "views/mainwindow/MainWindowView.h"

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

using namespace AudioTestUtil;

namespace {
struct Rig {
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    std::unique_ptr<MainWindowView> view;

    Rig()
    {
        view = std::make_unique<MainWindowView>(state);
        view->resize(1000, 700);
        view->show();
        QApplication::processEvents();
    }
    QWidget* columns() const { return view->findChild<QWidget*>(QStringLiteral("columns")); }
    QWidget* highlight() const { return view->findChild<QWidget*>(QStringLiteral("dropHighlight")); }
    QDialog* importSheet() const
    {
        for (QDialog* d : view->findChildren<QDialog*>(QStringLiteral("importSheet")))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    void drag(const QMimeData& data)
    {
        const QPoint at = columns()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(columns(), &enter);
        EXPECT_TRUE(enter.isAccepted());
    }
    void drop(const QMimeData& data)
    {
        drag(data);
        EXPECT_TRUE(highlight()->isVisible());
        QDropEvent event(QPointF(columns()->rect().center()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(columns(), &event);
        EXPECT_TRUE(event.isAccepted());
        EXPECT_FALSE(highlight()->isVisible());
    }
};

QMimeData* files(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}
}

TEST(MainWindowDropTest, DroppedAudioOpensTheImportFormOnce)
{
    Rig r;
    ASSERT_TRUE(r.highlight());
    EXPECT_FALSE(r.highlight()->isVisible());

    // A text file is welcome while dragged and then ignored.
    const QString text = TestEnvironment::writeFile(QStringLiteral("drop/notes.txt"), "Notizen");
    std::unique_ptr<QMimeData> data(files({text}));
    r.drop(*data);
    TestEnvironment::waitUntil([] { return false; }, 200);
    EXPECT_EQ(r.importSheet(), nullptr);

    // Leaving without a drop takes the highlight away.
    r.drag(*data);
    QDragLeaveEvent leave;
    QApplication::sendEvent(r.columns(), &leave);
    EXPECT_FALSE(r.highlight()->isVisible());

    const QString mp3 = makeAudio(home(QStringLiteral("drop/Kickoff.mp3")), QStringLiteral("sine=duration=1"));
    data.reset(files({mp3}));
    r.drop(*data);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r.importSheet() != nullptr; }));
    QDialog* sheet = r.importSheet();
    EXPECT_EQ(sheet->minimumSize(), QSize(700, 560));
    EXPECT_EQ(sheet->maximumSize(), QSize(1200, 900));

    // Closing the form, however it closes, ends the import.
    sheet->reject();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r.importSheet() == nullptr; }));

    // A Voice Memo choice now goes straight to a new form.
    const QString memo = makeAudio(home(QStringLiteral("memos/Memo.m4a")), QStringLiteral("sine=duration=1"));
    r.state.setSelectedVoiceMemoURLs({memo});
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r.importSheet() != nullptr; }));
}

TEST(MainWindowDropTest, TheImportPickerHandsItsFileToTheForm)
{
    Rig r;
    auto panel = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->objectName() == QLatin1String("importFilePicker") && d->isVisible())
                return d;
        return static_cast<QFileDialog*>(nullptr);
    };
    const QString qta = makeAudio(home(QStringLiteral("pick/Kundengespräch.qta")), QStringLiteral("sine=duration=1"), {"-f", "wav"});
    r.view->findChild<MainWindowViewModel*>()->requestImportFilePicker();
    // The panel follows a moment after the application came forward.
    EXPECT_EQ(panel(), nullptr);
    r.clock.advance(200);
    QFileDialog* dialog = panel();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Audio-Datei auswählen"));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Auswählen"));
    auto* message = dialog->findChild<QLabel*>(QStringLiteral("importFilePickerMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), QStringLiteral("Wähle eine Audio-Datei für die Transkription"));

    // Cancelling changes nothing.
    dialog->reject();
    TestEnvironment::waitUntil([] { return false; }, 100);
    EXPECT_EQ(r.importSheet(), nullptr);

    r.view->findChild<MainWindowViewModel*>()->requestImportFilePicker();
    r.clock.advance(200);
    dialog = panel();
    ASSERT_TRUE(dialog);
    // Typed as a user would into the panel's name field.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setText(qta);
    QMetaObject::invokeMethod(dialog, "accept");
    // Converted first, then offered.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r.importSheet() != nullptr; }, 20000));
    EXPECT_TRUE(QFile::exists(Paths::tempDir() + QStringLiteral("/Kundengespräch.m4a")));
}

TEST(MainWindowDropTest, Highlight)
{
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    QMimeData data;
    data.setText(QStringLiteral("irgendwas"));
    ScreenShots::render(QStringLiteral("drop-highlight"), [&]() -> QWidget* {
        auto* view = new MainWindowView(state);
        QWidget* columns = view->findChild<QWidget*>(QStringLiteral("columns"));
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(columns, &enter);
        return view;
    }, QSize(1000, 700));
}
