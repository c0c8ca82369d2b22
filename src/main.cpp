#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "services/AppLogger.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvora"));
    QApplication::setApplicationVersion(QStringLiteral(HALVORA_VERSION));

    QMainWindow window;
    window.setObjectName(QStringLiteral("main"));
    window.setWindowTitle(QStringLiteral("Halvora"));
    window.resize(1000, 700);
    window.show();
    AppLogger::shared().info(QStringLiteral("App launched, build %1").arg(QStringLiteral(HALVORA_BUILD)), QStringLiteral("Halvora/HalvoraApp"));
    const int rc = app.exec();
    AppLogger::shared().flush();
    return rc;
}
