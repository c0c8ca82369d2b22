#include "support/CaseIsolation.h"

#include "localization/LocalizationService.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace {
class SettingsReset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        if (!first_) {
            // The language follows the system (German here) once no choice is stored.
            LocalizationService::shared().setLanguage(QStringLiteral("system"));
            UserDefaults& defaults = UserDefaults::standard();
            for (const QString& key : defaults.allKeys())
                defaults.remove(key);
            defaults.sync();
        }
        first_ = false;
    }
    bool first_ = true;
};
}

void CaseIsolation::install()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new SettingsReset);
}
