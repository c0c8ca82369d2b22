#pragma once

#include "presentation/library/LibraryRowMenuModel.h"

#include <QMenu>

#include <functional>

// A library row's context menu: the entries LibraryRowMenuModel lists, each
// disabled with its reason where the gate refuses it. A chosen entry is
// handed to `chosen`.
class LibraryRowMenu : public QMenu {
    Q_OBJECT
public:
    LibraryRowMenu(const QList<LibraryRowMenuEntry>& entries, std::function<void(LibraryRowMenuEntry::Kind)> chosen,
        QWidget* parent = nullptr);
};
