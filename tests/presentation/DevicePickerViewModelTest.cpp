/*
 * Runs the device picker against a live PulseAudio server that offers two test sources. A choice
 * passes from the view model to the server's default source, the stored device id and the
 * recorder's level monitor, and the test reads each of these places back. The server is asked
 * through `pactl`, so the result does not rest on the program's own view of it.
 */
#include "support/AudioTestUtil.h"

#include "core/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/audio/PulseDefaultSource.h"
#include "presentation/DevicePickerViewModel.h"
#include "services/audio/AudioDeviceManager.h"
#include "services/audio/AudioRecorderService.h"

#include <QAbstractItemModelTester>

using namespace AudioTestUtil;

namespace {
const QString kSine = QStringLiteral("halvora_test_sine");
const QString kSine2 = QStringLiteral("halvora_test_sine2");

// Puts the default back even when an ASSERT leaves the test early. Declared first in the test, it
// runs last, after the view model and the recorder are gone.
struct RestoreDefault {
    ~RestoreDefault() { PulseDefaultSource::set(kSine); }
};

int rowOf(InputDeviceListModel& model, const QString& uid)
{
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.index(r).data(InputDeviceListModel::UniqueIdRole).toString() == uid)
            return r;
    return -1;
}
}

TEST(DevicePickerViewModelTest, ChoosingASourceMakesItTheDefaultAndReopensTheMonitor)
{
    SKIP_WITHOUT_PULSE();
    RestoreDefault restore;
    AudioDeviceManager devices;
    devices.initialize();
    AudioRecorderService recorder;
    // The recorder panel's meter is on screen.
    QObject meter;
    recorder.setLevelShown(&meter, true);
    DevicePickerViewModel vm(devices, recorder, false);
    QAbstractItemModelTester tester(&vm.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int second = rowOf(vm.model(), kSine2);
    ASSERT_GE(second, 0);
    ASSERT_GE(rowOf(vm.model(), kSine), 0);

    vm.choose(vm.model().deviceAt(second));
    EXPECT_EQ(pactl({QStringLiteral("get-default-source")}), kSine2);
    EXPECT_EQ(UserDefaults::standard().string(SettingsKeys::lastSelectedDeviceUID), std::optional<QString>(kSine2));
    EXPECT_EQ(vm.selectedRow(), second);
    EXPECT_EQ(vm.caption(), vm.model().index(second).data().toString());
    // Opening the monitor takes time, so its state is awaited and not read at once.
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return recorder.isMonitoring(); })) << recorder.monitoringError().toStdString();

    // No device: nothing happens.
    vm.choose(std::nullopt);
    EXPECT_EQ(vm.selectedRow(), second);

    // A device the server does not know: shown and stored, the default stays.
    vm.choose(AudioInputDevice {QStringLiteral("gone"), {}, QStringLiteral("USB-Mikrofon"), QStringLiteral("gone")});
    EXPECT_EQ(pactl({QStringLiteral("get-default-source")}), kSine2);
    EXPECT_EQ(vm.caption(), QStringLiteral("USB-Mikrofon"));
    // The caption comes from the chosen device itself, so it can name one that has no row.
    EXPECT_EQ(vm.selectedRow(), -1);
    EXPECT_EQ(UserDefaults::standard().string(SettingsKeys::lastSelectedDeviceUID), std::optional<QString>(QStringLiteral("gone")));

    // During a recording the monitor is left alone.
    recorder.stopMonitoring();
    vm.setIsRecording(true);
    // While recording, the server's default still changes; only the monitor stays closed.
    vm.choose(vm.model().deviceAt(rowOf(vm.model(), kSine)));
    EXPECT_EQ(pactl({QStringLiteral("get-default-source")}), kSine);
    EXPECT_FALSE(recorder.isMonitoring());
}
