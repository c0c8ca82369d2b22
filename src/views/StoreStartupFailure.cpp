#include "views/StoreStartupFailure.h"

#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace {
bool hasDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && platform != QLatin1String("offscreen")
        && platform != QLatin1String("minimal");
}
}

int reportStoreStartupFailure(const QString& message)
{
    AppLogger::shared().error(message, QStringLiteral("Halvora/HalvoraApp"));
    AppLogger::shared().flush();
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    if (hasDisplay())
        QMessageBox::critical(nullptr, QStringLiteral("Halvora"), message);
    return 1;
}

QMessageBox* heldStoreQuestion(const QString& message, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("heldStoreQuestion"));
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(QStringLiteral("Halvora"));
    box->setText(localized("Die Bibliothek ist noch belegt"));
    box->setInformativeText(message);
    // A message box sizes itself by its buttons: the sentences get room of their own.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        informative->setMinimumWidth(380);
    }
    auto* retry = box->addButton(localized("Erneut versuchen"), QMessageBox::AcceptRole);
    retry->setObjectName(QStringLiteral("heldStoreRetryButton"));
    auto* quit = box->addButton(localized("Halvora beenden"), QMessageBox::RejectRole);
    quit->setObjectName(QStringLiteral("heldStoreQuitButton"));
    box->setDefaultButton(retry);
    box->setEscapeButton(quit);
    return box;
}

HeldStoreAnswer askAboutHeldStore(const QString& message)
{
    if (!hasDisplay())
        return HeldStoreAnswer::notAsked;
    QMessageBox* box = heldStoreQuestion(message);
    box->exec();
    const QAbstractButton* clicked = box->clickedButton();
    const bool retry = clicked && clicked->objectName() == QLatin1String("heldStoreRetryButton");
    delete box;
    if (retry)
        return HeldStoreAnswer::tryAgain;
    AppLogger::shared().error(message, QStringLiteral("Halvora/HalvoraApp"));
    AppLogger::shared().flush();
    return HeldStoreAnswer::quit;
}
