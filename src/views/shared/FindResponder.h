#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Ctrl+F belongs to the application's "In Bibliothek suchen" command. A view
// that can search its own content puts a FindResponder into itself; while the
// view is visible in the window the key is pressed in, the key goes to the
// view first, and only what no view takes reaches the library search. One
// owner for the key: two shortcuts for it in one window would cancel each
// other out.
class FindResponder : public QObject {
    Q_OBJECT
public:
    // `find` answers whether it used the key (a view with nothing to search
    // lets it pass on).
    FindResponder(QWidget& view, std::function<bool()> find);

    // Offers the key to the visible responders in `window`; true when one took it.
    static bool dispatch(QWidget& window);

private:
    QWidget& view_;
    std::function<bool()> find_;
};
