#pragma once

#include <QString>
#include <QUuid>

#include <functional>

// An error banner for the main window with an optional retry action. Every
// notice is new (its own id), even with the same text as the one before.
struct ErrorNotice {
    QUuid id = QUuid::createUuid();
    QString text;
    std::function<void()> retry;

    bool operator==(const ErrorNotice& other) const { return id == other.id; }
};
