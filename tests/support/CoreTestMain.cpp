// The main() of every test executable that needs no widgets.
#include "support/CaseIsolation.h"
#include "support/TestHome.h"

#include <QGuiApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Prepares a temporary home before the application object exists, then runs the cases with a reset
// between them.
int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/halvora-test-XXXXXX"));
    TestHome::prepare(home);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Halvora"));
    ::testing::InitGoogleMock(&argc, argv);
    // The listener copies the environment here, so a variable added later is unset again before
    // the next case.
    CaseIsolation::install();
    TestHome::finish(home, RUN_ALL_TESTS());
}
