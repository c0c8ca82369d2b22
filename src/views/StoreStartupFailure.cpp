#include "views/StoreStartupFailure.h"

#include "platform/AppLogger.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

int reportStoreStartupFailure(const QString& message)
{
    AppLogger::shared().error(message, QStringLiteral("Halvora/HalvoraApp"));
    AppLogger::shared().flush();
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    const QString platform = QGuiApplication::platformName();
    const bool hasDisplay = qobject_cast<QApplication*>(QCoreApplication::instance()) && platform != QLatin1String("offscreen")
        && platform != QLatin1String("minimal");
    if (hasDisplay)
        QMessageBox::critical(nullptr, QStringLiteral("Halvora"), message);
    return 1;
}
