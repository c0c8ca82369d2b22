#include "core/FutureContinuation.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QPromise>
#include <QtConcurrentRun>

#include <gtest/gtest.h>

TEST(FutureContinuationTest, RunsOnTheContextsThreadWithTheResult)
{
    QObject context;
    std::optional<int> got;
    Qt::HANDLE ranOn = nullptr;
    FutureContinuation::onFinished(QtConcurrent::run([] { return 42; }), &context, [&](int v) {
        got = v;
        ranOn = QThread::currentThreadId();
    });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return got.has_value(); }));
    EXPECT_EQ(got, 42);
    EXPECT_EQ(ranOn, QThread::currentThreadId());
}

TEST(FutureContinuationTest, AContextGoneWhileTheWorkEndsHearsNothing)
{
    // Many contexts destroyed just as their work ends on a worker thread: the
    // moment a continuation posted to the raw object would reach a dead one.
    int calls = 0;
    for (int i = 0; i < 3000; ++i) {
        auto* context = new QObject();
        FutureContinuation::onFinished(QtConcurrent::run([] { return 1; }), context, [&calls](int) { ++calls; });
        if (i % 3)
            QThread::yieldCurrentThread();
        delete context;
        QCoreApplication::processEvents();
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);

    // Finished before the context goes: heard once.
    QObject context;
    QPromise<int> promise;
    promise.start();
    FutureContinuation::onFinished(promise.future(), &context, [&calls](int v) { calls += v; });
    promise.addResult(5);
    promise.finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 5);
}
