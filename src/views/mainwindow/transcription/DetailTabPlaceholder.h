#pragma once

#include <QWidget>

// Stands in for a tab whose screen has not been built yet: the tab's name,
// centred.
class DetailTabPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit DetailTabPlaceholder(const QString& title, QWidget* parent = nullptr);
};
