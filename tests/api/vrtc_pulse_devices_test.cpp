// The device managers and the device notify of an application on a real
// PulseAudio server (started by the test, with null sinks): the playback
// and recording lists of the flat functions and of the C++ device manager
// are the server's sinks and sources as pactl lists them, with their names;
// a device chosen by id becomes the current one and an unknown id is
// refused; plugging and unplugging a sink and changing the default device
// reach the engine handler's onDeviceStateChangedNotify once each, in
// order. The whole service runs (no fakes) with the engine's PulseAudio
// backend; the tests fail, never skip, when the server cannot start.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api_fixture.h"
#include "common/pulse_server.h"
#include "dodada/rtc_notify_bodies.h"

namespace {

using namespace api_test;
using dodada_test::PulseServer;

[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

constexpr uint32_t kSetDeviceFailed = 90000009;

struct Listed {
    std::vector<std::string> ids;
    std::vector<std::string> names;
};

Listed Flat(uint32_t (*list)(RtcDeviceInfo *, uint32_t *))
{
    std::vector<RtcDeviceInfo> devices(20);
    uint32_t count = 20;
    EXPECT_EQ(list(devices.data(), &count), 0U);
    Listed out;
    for (uint32_t i = 0; i < count; ++i) {
        out.ids.emplace_back(devices[i].deviceId);
        out.names.emplace_back(devices[i].deviceName);
    }
    return out;
}

Listed Managed(IVRTCAudioDeviceManager *manager, bool playback)
{
    std::vector<VRTCDeviceInfo> devices(20);
    uint32_t count = 20;
    EXPECT_EQ(playback ? manager->getPlaybackDevices(devices.data(), &count)
                       : manager->getRecordDevices(devices.data(), &count),
              0U);
    Listed out;
    for (uint32_t i = 0; i < count; ++i) {
        out.ids.emplace_back(devices[i].deviceId);
        out.names.emplace_back(devices[i].deviceName);
    }
    return out;
}

std::set<std::string> AsSet(const std::vector<std::string> &names)
{
    return std::set<std::string>(names.begin(), names.end());
}

class PulseDevicesTest : public ::testing::Test {
protected:
    PulseDevicesTest()
        : server_(dodada_test::TwoSpeakers())
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(server_.Ok()) << "the PulseAudio server did not start:\n" << server_.Log();
        ASSERT_TRUE(backend_.Ok());
        engine_ = createVRtcEngine();
        ASSERT_NE(engine_, nullptr);
        VRTCEngineConfig config;
        config.appId = "api-pulse-test";
        config.eventHandler = &events_;
        ASSERT_EQ(engine_->initialize(&config), 0U);
    }
    void TearDown() override
    {
        if (getVRtcEngine() != nullptr) {
            getVRtcEngine()->release();
        }
    }
    void Pactl(const std::string &arguments)
    {
        int status = -1;
        const std::string out = server_.Pactl(arguments, &status);
        ASSERT_EQ(status, 0) << arguments << ": " << out;
    }
    // The device notifies before the first one equal to marker, once it came.
    std::vector<std::string> DeviceNotifiesBefore(const std::string &marker)
    {
        std::vector<std::string> before;
        EXPECT_TRUE(events_.log.Wait(marker)) << "no " << marker;
        for (const std::string &call : events_.log.Calls("onDeviceStateChangedNotify")) {
            if (call == marker) {
                break;
            }
            before.push_back(call);
        }
        return before;
    }

    PulseServer server_;
    dodada_test::ScopedAudioBackend backend_{"pulse"};
    EngineHandler events_;
    IVRTCEngine *engine_ = nullptr;
};

TEST_F(PulseDevicesTest, ListsAreTheServersInTheFlatAndTheCppForm)
{
    IVRTCAudioDeviceManager *manager = engine_->getAudioDeviceManager();
    ASSERT_NE(manager, nullptr);
    const struct {
        const char *kind;
        bool playback;
        uint32_t (*flat)(RtcDeviceInfo *, uint32_t *);
        std::vector<std::string> names;
    } cases[] = {{"sinks", true, &VL_RTC_GetPlaybackDevices, {"SpeakerA", "SpeakerB"}},
                 {"sources", false, &VL_RTC_GetRecordDevices, {"Monitor of SpeakerA", "Monitor of SpeakerB"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const std::vector<std::string> listed = server_.ShortNames(c.kind);
        ASSERT_EQ(listed.size(), 2U);
        for (const Listed &got : {Flat(c.flat), Managed(manager, c.playback)}) {
            EXPECT_EQ(AsSet(got.ids), AsSet(listed));
            EXPECT_EQ(got.ids.size(), listed.size());
            EXPECT_EQ(got.names, c.names) << "the server's default first, each with its description";
        }
    }
}

// With no device chosen the current ones are the server's defaults in use,
// in the flat and the C++ form, and they follow a change of the default.
TEST_F(PulseDevicesTest, WithNoDeviceChosenTheCurrentOnesAreTheServersDefaults)
{
    const auto defaultOf = [&](const char *kind) {
        std::string name = server_.Pactl(std::string("get-default-") + kind);
        while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) {
            name.pop_back();
        }
        return name;
    };
    IVRTCAudioDeviceManager *manager = engine_->getAudioDeviceManager();
    ASSERT_NE(manager, nullptr);
    char current[RTC_DEVICE_TEXT_LEN] = {0};
    ASSERT_EQ(VL_RTC_GetCurrentPlaybackDevice(current, sizeof(current)), 0U);
    EXPECT_EQ(std::string(current), defaultOf("sink"));
    EXPECT_NE(std::string(current), "");
    ASSERT_EQ(VL_RTC_GetCurrentRecordDevice(current, sizeof(current)), 0U);
    EXPECT_EQ(std::string(current), defaultOf("source"));
    char managed[RTC_DEVICE_TEXT_LEN] = {0};
    ASSERT_EQ(manager->getCurrentPlaybackDevice(managed), 0U);
    EXPECT_EQ(std::string(managed), defaultOf("sink"));

    Pactl("set-default-sink dodada_b");
    // The server reports the change on its own time: asked again, bounded.
    bool followed = false;
    for (int i = 0; i < 250 && !followed; ++i) {
        followed = VL_RTC_GetCurrentPlaybackDevice(current, sizeof(current)) == 0 && std::string(current) == "dodada_b";
        if (!followed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_TRUE(followed) << current;
}

TEST_F(PulseDevicesTest, ADeviceChosenByIdIsCurrentAnUnknownOneIsRefused)
{
    EXPECT_EQ(VL_RTC_SetPlaybackDevice("dodada_b"), 0U);
    EXPECT_EQ(VL_RTC_SetRecordDevice("dodada_b.monitor"), 0U);
    char current[RTC_DEVICE_TEXT_LEN] = {0};
    ASSERT_EQ(VL_RTC_GetCurrentPlaybackDevice(current, sizeof(current)), 0U);
    EXPECT_STREQ(current, "dodada_b");
    ASSERT_EQ(VL_RTC_GetCurrentRecordDevice(current, sizeof(current)), 0U);
    EXPECT_STREQ(current, "dodada_b.monitor");
    EXPECT_EQ(VL_RTC_SetPlaybackDevice("no_such_sink"), kSetDeviceFailed);
    EXPECT_EQ(engine_->getAudioDeviceManager()->setRecordDevice("dodada_a"), kSetDeviceFailed)
        << "a sink is no recording device";
    ASSERT_EQ(VL_RTC_GetCurrentPlaybackDevice(current, sizeof(current)), 0U);
    EXPECT_STREQ(current, "dodada_b") << "a refused choice changes nothing";
}

TEST_F(PulseDevicesTest, PlugUnplugAndDefaultChangeReachTheDeviceNotifyOnceEachInOrder)
{
    int status = -1;
    const std::string module = server_.Pactl("load-module module-null-sink sink_name=plugged", &status);
    ASSERT_EQ(status, 0) << module;
    ASSERT_TRUE(events_.log.Wait("onDeviceStateChangedNotify(plugged,"));
    Pactl("unload-module " + module.substr(0, module.find('\n')));
    Pactl("set-default-sink dodada_b");
    // A last change marks the end: what came before it came once.
    Pactl("set-default-source dodada_b.monitor");
    const std::string added = std::to_string(RTC_DEVICE_STATE_ACTIVE);
    const std::string gone = std::to_string(RTC_DEVICE_STATE_UNPLUGGED);
    const std::string isDefault = std::to_string(RTC_DEVICE_STATE_DEFAULT);
    const std::vector<std::string> expected = {
        "onDeviceStateChangedNotify(plugged,0," + added + ")",
        "onDeviceStateChangedNotify(plugged.monitor,1," + added + ")",
        "onDeviceStateChangedNotify(plugged,0," + gone + ")",
        "onDeviceStateChangedNotify(plugged.monitor,1," + gone + ")",
        "onDeviceStateChangedNotify(dodada_b,0," + isDefault + ")",
    };
    EXPECT_EQ(DeviceNotifiesBefore("onDeviceStateChangedNotify(dodada_b.monitor,1," + isDefault + ")"), expected);
    // The new default is the current playback device.
    char current[RTC_DEVICE_TEXT_LEN] = {0};
    ASSERT_EQ(VL_RTC_GetCurrentPlaybackDevice(current, sizeof(current)), 0U);
    EXPECT_STREQ(current, "dodada_b");
}

}  // namespace
