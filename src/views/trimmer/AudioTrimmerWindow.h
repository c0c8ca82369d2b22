#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The trimmer in a floating window of its own, one at a time: opening it again
// closes the previous window without a word to its caller. A successful trim
// reports to the caller first and then closes the window; cancelling or closing
// reports nothing.
class AudioTrimmerWindow {
public:
    AudioTrimmerWindow() = delete;

    // `replaceOriginal` decides whether the trim replaces the file or makes a
    // new one; `startCheck`, where given, may refuse the trim where it starts.
    static void open(const QString& audioURL, bool replaceOriginal,
        std::function<void(const QString& url, double seconds)> onComplete,
        std::function<std::optional<QString>()> startCheck = {});
    // Replaces the file and reports only the new duration.
    static void open(const QString& audioURL, std::function<void(double seconds)> onComplete);

    static constexpr int contentWidth = 750;
    static constexpr int contentHeight = 550;
    static constexpr int minimumWidth = 600;
    static constexpr int minimumHeight = 450;
    static constexpr int maximumWidth = 1400;
    static constexpr int maximumHeight = 900;
};
