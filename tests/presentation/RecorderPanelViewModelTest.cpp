/*
 * Checks the one-line audio quality label, first over a table of optional bit rates and channel
 * counts, then with the same kind of values stored in UserDefaults and read back.
 */
#include "core/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "presentation/RecorderPanelViewModel.h"

#include <gtest/gtest.h>

TEST(RecorderPanelViewModelTest, QualityLineFromBitRateAndChannels)
{
    struct Case {
        std::optional<QString> bitrate;
        std::optional<qint64> channels;
        const char* line;
    };
    // A missing bit rate falls back to 64k. Only a channel count of exactly 1 gives Mono; 0, -1, 3
    // and a missing count all end up as Stereo.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "64kbps · Stereo"},
        {QStringLiteral("128k"), 1, "128kbps · Mono"},
        {QStringLiteral("32k"), 2, "32kbps · Stereo"},
        {QStringLiteral("192k"), 0, "192kbps · Stereo"},
        {std::nullopt, -1, "64kbps · Stereo"},
        {std::nullopt, 3, "64kbps · Stereo"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecorderPanelViewModel::audioQualityLabel(c.bitrate, c.channels), QString::fromUtf8(c.line));

    // Stored values read back through the typed reader.
    UserDefaults::standard().setString(SettingsKeys::audioBitrate, QStringLiteral("128k"));
    UserDefaults::standard().setInt(SettingsKeys::audioChannels, 1);
    EXPECT_EQ(RecorderPanelViewModel::audioQualityLabel(UserDefaults::standard().string(SettingsKeys::audioBitrate),
                  UserDefaults::standard().intValue(SettingsKeys::audioChannels)),
        QStringLiteral("128kbps · Mono"));
}
