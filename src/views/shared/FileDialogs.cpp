#include "views/shared/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace FileDialogs {

QString startFolder(const QString& folder)
{
    QString path = folder.trimmed();
    if (path.startsWith(QLatin1String("file:")))
        path = QUrl(path).toLocalFile();
    if (!path.isEmpty() && QDir::isAbsolutePath(path)) {
        QFileInfo info(path);
        if (info.isFile())
            return info.absolutePath();
        // Climb to the nearest folder that is still there.
        QDir dir(QDir::cleanPath(path));
        while (!dir.exists() && !dir.isRoot()) {
            if (!dir.cdUp())
                break;
        }
        if (dir.exists() && !dir.isRoot())
            return dir.absolutePath();
    }
    return QDir::homePath();
}

QFileDialog* make(QWidget* parent, const QString& title, const QString& folder)
{
    auto* dialog = new QFileDialog(parent, title, startFolder(folder));
    placeOnScreen(dialog, parent);
    return dialog;
}

void placeOnScreen(QWidget* window, const QWidget* anchor)
{
    const QWidget* over = anchor ? anchor->window() : nullptr;
    QScreen* screen = over && over->screen() ? over->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Room for the frame the window manager adds.
    const QMargins frame(8, 32, 8, 8);
    const QRect usable = area.marginsRemoved(frame);
    const QSize wanted = window->size().isValid() && window->testAttribute(Qt::WA_Resized) ? window->size()
                                                                                          : window->sizeHint();
    const QSize size = wanted.boundedTo(usable.size()).expandedTo(window->minimumSizeHint().boundedTo(usable.size()));
    window->resize(size);
    const QPoint centre = over && over->isVisible() ? over->frameGeometry().center() : usable.center();
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(centre);
    placed.moveLeft(std::clamp(placed.left(), usable.left(), std::max(usable.left(), usable.right() - size.width() + 1)));
    placed.moveTop(std::clamp(placed.top(), usable.top(), std::max(usable.top(), usable.bottom() - size.height() + 1)));
    window->move(placed.topLeft());
}
}
