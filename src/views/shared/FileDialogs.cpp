#include "views/shared/FileDialogs.h"

#include "platform/LibrarySideFiles.h"
#include "views/shared/ScreenPlacement.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace FileDialogs {

QString startFolder(const QString& folder)
{
    // Every file panel reads Qt's own settings when it opens and saves them
    // when it closes: what stands at their names now, not at the start, decides.
    LibrarySideFiles::guardQtSettings();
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
    ScreenPlacement::fitOnScreen(dialog, parent);
    return dialog;
}

}
