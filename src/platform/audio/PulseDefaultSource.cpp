/*
 * Each public call builds its own connection, sends at most one request and drives the main loop
 * on the calling thread until the reply or a time limit. Callbacks run inside that loop and write
 * into the caller's local variables, so calls share no state.
 */
#include "platform/audio/PulseDefaultSource.h"

#include <pulse/pulseaudio.h>

#include <QElapsedTimer>

#include <functional>

namespace {
constexpr int kTimeoutMs = 2000;

// One short-lived connection with its own main loop, driven until done() or
// the time-out, so the caller gets a plain synchronous answer.
class Connection {
public:
    Connection()
    {
        loop_ = pa_mainloop_new();
        ctx_ = pa_context_new(pa_mainloop_get_api(loop_), "Halvora");
        if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        // The wait also ends when the connection fails, so the state is checked again afterwards.
        ready_ = run([this] {
            const auto s = pa_context_get_state(ctx_);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        }) && pa_context_get_state(ctx_) == PA_CONTEXT_READY;
    }
    // The context uses the loop's API, so it must go before the loop.
    ~Connection()
    {
        pa_context_disconnect(ctx_);
        pa_context_unref(ctx_);
        pa_mainloop_free(loop_);
    }
    bool ready() const { return ready_; }
    pa_context* context() const { return ctx_; }

    // The limit applies to each wait: connecting and a request may take about 2 seconds each, 4
    // together.
    bool run(const std::function<bool()>& done)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > kTimeoutMs)
                return false;
            // Polls for at most 50 ms (given in microseconds), so the time limit is checked even
            // when nothing arrives.
            if (pa_mainloop_prepare(loop_, 50 * 1000) < 0 || pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0)
                return false;
        }
        return true;
    }

    // Uses up the caller's reference to op. True means only that it stopped running, not that the
    // server agreed.
    bool waitFor(pa_operation* op)
    {
        if (!op)
            return false;
        const bool ok = run([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        pa_operation_unref(op);
        return ok;
    }

private:
    pa_mainloop* loop_ = nullptr;
    pa_context* ctx_ = nullptr;
    bool ready_ = false;
};
}

bool PulseDefaultSource::serverAnswers() { return Connection().ready(); }

QString PulseDefaultSource::name()
{
    Connection c;
    if (!c.ready())
        return {};
    QString result;
    auto cb = [](pa_context*, const pa_server_info* info, void* user) {
        if (info && info->default_source_name)
            *static_cast<QString*>(user) = QString::fromUtf8(info->default_source_name);
    };
    c.waitFor(pa_context_get_server_info(c.context(), cb, &result));
    return result;
}

bool PulseDefaultSource::set(const QString& sourceName)
{
    Connection c;
    if (!c.ready())
        return false;
    int success = 0;
    auto cb = [](pa_context*, int ok, void* user) { *static_cast<int*>(user) = ok; };
    const QByteArray n = sourceName.toUtf8();
    // Needs both a finished operation and the server's own yes.
    return c.waitFor(pa_context_set_default_source(c.context(), n.constData(), cb, &success)) && success;
}
