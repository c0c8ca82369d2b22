#include "platform/QtLegacyKeychain.h"

#include "support/TestEnvironment.h"

#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace {
QString absentAccount() { return QStringLiteral("absent-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }
}

// The system's keychain reads on a thread of its own. Whatever the machine
// offers (a secret store, KWallet or neither), an item nobody wrote is read
// as missing, told on the thread that asked; a read whose context went
// first tells nobody, and one without a context is still told.
TEST(QtLegacyKeychainTest, AnswersOnTheAskingThreadAndNeverToAContextThatWent)
{
    QtLegacyKeychain keychain;
    QObject context;
    bool answered = false;
    QThread* answeredOn = nullptr;
    std::optional<QByteArray> value = QByteArray("not read");
    keychain.read(absentAccount(), &context, [&](std::optional<QByteArray> v) {
        answered = true;
        answeredOn = QThread::currentThread();
        value = std::move(v);
    });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return answered; }, 60000));
    EXPECT_EQ(answeredOn, QThread::currentThread());
    EXPECT_FALSE(value.has_value());

    // The jobs run one after another: once the last read is told, the one
    // before it has been answered too.
    bool toldTheGone = false;
    auto gone = std::make_unique<QObject>();
    keychain.read(absentAccount(), gone.get(), [&](std::optional<QByteArray>) { toldTheGone = true; });
    gone.reset();
    keychain.remove(absentAccount());
    bool toldWithoutContext = false;
    keychain.read(absentAccount(), nullptr, [&](std::optional<QByteArray>) { toldWithoutContext = true; });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return toldWithoutContext; }, 60000));
    EXPECT_FALSE(toldTheGone);
}
