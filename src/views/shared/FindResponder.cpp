/*
 * Offers a key press to the responders below a window in turn, skipping hidden views and other
 * windows' views, until one callback returns true.
 */
#include "views/shared/FindResponder.h"

#include <QWidget>

FindResponder::FindResponder(QWidget& view, std::function<bool()> find)
    : QObject(&view)
    , view_(view)
    , find_(std::move(find))
{
}

bool FindResponder::dispatch(QWidget& window)
{
    for (FindResponder* responder : window.findChildren<FindResponder*>()) {
        if (responder->view_.isVisible() && responder->view_.window() == &window && responder->find_())
            return true;
    }
    return false;
}
