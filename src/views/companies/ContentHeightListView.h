#pragma once

#include <QListView>

// A list that is as tall as its rows, for lists that scroll with the page
// around them; rows are still painted by a delegate, only the visible ones.
class ContentHeightListView : public QListView {
    Q_OBJECT
public:
    explicit ContentHeightListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

private:
    void fitHeight();
};
