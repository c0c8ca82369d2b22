#include "support/CaseIsolation.h"

#include "app/analysis/PaidCallHold.h"
#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"
#include "platform/ChildProcesses.h"
#include "platform/PartialFiles.h"
#include "platform/UserDefaults.h"
#include "platform/WorkPool.h"
#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <optional>

namespace {
// The owners a case's work and child processes belong to, as main makes
// them for the application's life: a quit's stop is one-way.
struct Owners {
    ChildProcesses children;
    WorkPool pool;
};

class CaseReset : public ::testing::EmptyTestEventListener {
public:
    CaseReset()
        : home_(qEnvironmentVariable("HOME"))
        , environment_(QProcessEnvironment::systemEnvironment())
    {
    }

private:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        // The last case's work ends (and its children with it) before its
        // files go, and none of it runs on into this case.
        owners_.reset();
        owners_.emplace();
        if (!first_)
            reset();
        first_ = false;
    }

    // Before the statics the owners' work may still use go.
    void OnTestProgramEnd(const ::testing::UnitTest&) override { owners_.reset(); }

    void reset()
    {
        // Objects the last case handed to deleteLater go before their files do.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A session the last case signed in stays with the shared service,
        // and a locale it chose with the process.
        CloudAuthService::signOutForTesting();
        // A quit the last case asked holds no call of this one.
        PaidCallHold::reset();
        QLocale::setDefault(locale_);
        UserDefaults& defaults = UserDefaults::standard();
        for (const QString& key : defaults.allKeys())
            defaults.remove(key);
        defaults.sync();
        DatabaseService::resetForTesting();
        // What the last case's run named was in its home, gone with it.
        PartialFiles::resetForTesting();
        // Only the home the main made: a case may have pointed HOME elsewhere.
        if (home_ == TestHome::preparedHome())
            empty(home_, {QLatin1String(TestHome::kTemporaryFolder)});
        restoreEnvironment();
        TestHome::applyEnvironment(home_);
        // After the home is emptied: a line that work of the last case logs
        // meanwhile must not open a file that is then deleted under it.
        AppLogger::resetForTesting();
        // No choice is stored: the language follows the locale (German here).
        LocalizationService::resetForTesting();
        // The closed loopback port again, not the fake of the last case.
        CloudAPIService::resetForTesting();
    }

    // Also what a case left read-only (full-disk and permission cases).
    static void empty(const QString& folder, const QStringList& kept = {})
    {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QDir dir(folder);
        for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (kept.contains(entry.fileName()))
                continue;
            if (entry.isDir() && !entry.isSymLink()) {
                empty(entry.filePath());
                dir.rmdir(entry.fileName());
            } else {
                QFile::remove(entry.filePath());
            }
        }
    }

    // Cases point variables at folders of their own (XDG_RUNTIME_DIR, LANG)
    // and leave them so.
    void restoreEnvironment() const
    {
        const QProcessEnvironment now = QProcessEnvironment::systemEnvironment();
        for (const QString& key : now.keys()) {
            if (!environment_.contains(key))
                qunsetenv(key.toLocal8Bit().constData());
        }
        for (const QString& key : environment_.keys()) {
            const QString value = environment_.value(key);
            if (!now.contains(key) || now.value(key) != value)
                qputenv(key.toLocal8Bit().constData(), value.toLocal8Bit());
        }
    }

    QString home_;
    QProcessEnvironment environment_;
    const QLocale locale_;
    std::optional<Owners> owners_;
    bool first_ = true;
};
}

void CaseIsolation::install()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseReset);
}
