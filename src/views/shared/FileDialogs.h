#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// The program's file and folder dialogs: they start where the user's data is
// rather than in the process's working directory, and open whole on screen.
namespace FileDialogs {

// `folder` when it exists, else the nearest folder above it that does, else
// the home folder. Files name their folder. Called before each panel is
// made: it keeps Qt's settings away from names refused right now.
QString startFolder(const QString& folder);

// A dialog titled `title` over `parent`, showing startFolder(folder).
QFileDialog* make(QWidget* parent, const QString& title, const QString& folder);
}
