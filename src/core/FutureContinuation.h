#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <utility>

// Runs a continuation on the context's thread when a future finishes, never
// after the context is gone.
//
// QFuture::then(context, ...) in Qt 6.4 reads its guard of the context on the
// worker thread and posts the continuation to the raw object: a context
// destroyed on the main thread at that moment receives an event after its
// death. A QFutureWatcher owned by the context detaches from the future under
// the future's own lock when it is destroyed, so nothing reaches a dead object.
namespace FutureContinuation {

template <typename T, typename Fn>
void onFinished(QFuture<T> future, QObject* context, Fn fn)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, fn = std::move(fn)]() mutable {
        watcher->deleteLater();
        if constexpr (std::is_void_v<T>)
            fn();
        else
            fn(watcher->result());
    });
    watcher->setFuture(std::move(future));
}

}
