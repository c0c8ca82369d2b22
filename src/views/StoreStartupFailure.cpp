/*
 * Handles a store that cannot be opened or is still held by another program, at a point where no
 * window exists yet. Both entry points look for a usable display before they build a box, then run
 * it through one helper that skips it when the program has already been asked to end. The box
 * builders turn Ctrl+Q and a termination signal into a click on the quitting button, so exec()
 * returns the same way for all of them.
 */
#include "views/StoreStartupFailure.h"

#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"
#include "platform/UnixSignalWatcher.h"
#include "views/shared/PlainMessageBox.h"
#include "views/shared/QuitShortcut.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <memory>

namespace {
// The cast fails without an application object and for one that cannot show widgets. The two named
// platforms draw nothing a user could see, so a box there would wait for an answer that cannot
// come.
bool hasDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && platform != QLatin1String("offscreen")
        && platform != QLatin1String("minimal");
}

// The lambda keeps a reference to the button, which must belong to the box: with the box as
// context, the connections end when it is destroyed.
void answerWithQuitting(QMessageBox& box, QAbstractButton& quit)
{
    const auto press = [&quit] { quit.click(); };
    QObject::connect(QuitShortcut::addTo(&box), &QAction::triggered, &box, press);
    QObject::connect(&UnixSignalWatcher::shared(), &UnixSignalWatcher::terminationRequested, &box, press);
}

// Returns whether the box was run. After false it has no clicked button, which askAboutHeldStore()
// takes as quitting.
bool execUnlessQuitting(QMessageBox& box)
{
    // A signal that came before the box had a listener already asked.
    if (UnixSignalWatcher::endRequested())
        return false;
    AppLogger::shared().info(QStringLiteral("Before any window, %1 waits for an answer").arg(box.objectName()), QStringLiteral("Halvora/HalvoraApp"));
    box.exec();
    return true;
}
}

int reportStoreStartupFailure(const QString& message)
{
    AppLogger::shared().error(message, QStringLiteral("Halvora/HalvoraApp"));
    // The log is flushed before the box opens, because exec() may block for as long as nobody
    // answers.
    AppLogger::shared().flush();
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    if (hasDisplay()) {
        const std::unique_ptr<QMessageBox> box(storeFailureBox(message));
        execUnlessQuitting(*box);
    }
    return 1;
}

QMessageBox* storeFailureBox(const QString& message, QWidget* parent)
{
    auto* box = new PlainMessageBox(QMessageBox::Critical, QStringLiteral("Halvora"), message, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("storeFailureBox"));
    // Ok is the one button asked for, so it also serves as the quitting button.
    answerWithQuitting(*box, *box->button(QMessageBox::Ok));
    return box;
}

QMessageBox* heldStoreQuestion(const QString& message, QWidget* parent)
{
    auto* box = new PlainMessageBox(parent);
    box->setObjectName(QStringLiteral("heldStoreQuestion"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Halvora"));
    box->setText(localized("Die Bibliothek ist noch belegt"));
    box->setInformativeText(message);
    // A message box sizes itself by its buttons: the sentences get room of their own.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setMinimumWidth(380);
    }
    auto* retry = box->addButton(localized("Erneut versuchen"), QMessageBox::AcceptRole);
    retry->setObjectName(QStringLiteral("heldStoreRetryButton"));
    auto* quit = box->addButton(localized("Halvora beenden"), QMessageBox::RejectRole);
    quit->setObjectName(QStringLiteral("heldStoreQuitButton"));
    box->setDefaultButton(retry);
    box->setEscapeButton(quit);
    answerWithQuitting(*box, *quit);
    return box;
}

HeldStoreAnswer askAboutHeldStore(const QString& message)
{
    if (!hasDisplay())
        return HeldStoreAnswer::notAsked;
    const std::unique_ptr<QMessageBox> box(heldStoreQuestion(message));
    const bool asked = execUnlessQuitting(*box);
    const QAbstractButton* clicked = box->clickedButton();
    // The retry button is recognised by the object name set in heldStoreQuestion(), so the two
    // must stay equal. No click, or a click on another button, counts as quitting.
    const bool retry = asked && clicked && clicked->objectName() == QLatin1String("heldStoreRetryButton");
    if (retry)
        return HeldStoreAnswer::tryAgain;
    // Logged as an error just when the user gives up; a retry leaves no error entry from here.
    AppLogger::shared().error(message, QStringLiteral("Halvora/HalvoraApp"));
    AppLogger::shared().flush();
    return HeldStoreAnswer::quit;
}
