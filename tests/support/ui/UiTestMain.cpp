// The main() of every widget test executable.
#include "support/CaseIsolation.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Prepares a temporary home before QApplication is constructed, so Qt starts up inside it, and
// runs the tests before that home is handed to finish().
int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/halvora-test-XXXXXX"));
    TestHome::prepare(home);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvora"));
    ::testing::InitGoogleMock(&argc, argv);
    CaseIsolation::install();
    TestHome::finish(home, RUN_ALL_TESTS());
}
