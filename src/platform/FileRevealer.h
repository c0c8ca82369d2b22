#pragma once

#include <QString>

// Shows a file selected in the desktop's file manager: the file manager's
// ShowItems call over the session bus, else its folder opened through the
// address opener.
namespace FileRevealer {
void reveal(const QString& path);
}
