// The event injector driving the Linux device's session listeners:
// interruptions and their restart, becoming active, call end, plug and
// route events, route-change settling, output volume, media-services reset
// and the re-activation check of the engine's watchdog.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio_engine/device/vme_dev_events.h"
#include "audio_engine/device/vme_linuxdev.h"
#include "audio_engine/notify/vme_notify.h"
#include "audio_engine/os/vme_os.h"
#include "linuxdev_fixture.h"

namespace {

using linuxdev_test::LinuxDevice;
using linuxdev_test::WaitFor;

using Event = std::pair<int32_t, int32_t>;

// Guards g_events, so a notification may be recorded on one thread while a test copies or clears
// the list on another.
std::mutex g_lock;
std::vector<Event> g_events;

// The payload type depends on the notification: the output volume is a single byte, and reading it
// as an int32_t would run past it. Other payloads are read as int32_t, and -1 marks a notification
// without one. The value is copied out, so the list holds no pointer into the caller's data.
int32_t Record(const VME_NOTIFY_STRU *notify)
{
    int32_t value = -1;
    if (notify->pData != nullptr) {
        value = notify->iNotifyId == VME_OUTPUT_VOLUME_NOTIFY ? *static_cast<const uint8_t *>(notify->pData)
                                                              : *static_cast<const int32_t *>(notify->pData);
    }
    std::lock_guard<std::mutex> guard(g_lock);
    g_events.emplace_back(notify->iNotifyId, value);
    return 0;
}

// Replaces the clock while the hook is set, so a test can step over time limits without sleeping.
uint32_t g_tick = 1000;
uint32_t TestTick()
{
    return g_tick;
}

class DevEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        VME_LINUXDEV_CONFIG_STRU config = dev_.WavConfig(44100, 441, true);
        config.szInput[0] = '\0';
        config.szOutput[0] = '\0';
        // The device must be up before the tests send it events. The list is cleared last, so each
        // test starts without notifications left over from the setup.
        ASSERT_EQ(dev_.Start(config), 0U);
        ASSERT_EQ(VME_Notify_SetCallBack(Record), 0U);
        VME_LinuxDev_SetDealInterrupt(1);
        Clear();
    }
    // Puts back the interrupt handling, the other-audio state and the tick hook, which are global
    // and would otherwise carry over into the next test.
    void TearDown() override
    {
        VME_LinuxDev_SetDealInterrupt(0);
        VME_DevEvent_OtherAudio(0);
        VME_OS_SetTickHook(nullptr);
    }
    static void Clear()
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_events.clear();
    }
    // Events other than the device start (24).
    static std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> guard(g_lock);
        std::vector<Event> out;
        for (const Event &e : g_events) {
            if (e.first != VME_IOS_AUDIOUNIT_INIT_NOTIFY) {
                out.push_back(e);
            }
        }
        return out;
    }

    LinuxDevice dev_;
};

TEST_F(DevEvents, InterruptionStopsThenItsEndRestartsTheStream)
{
    VME_DevEvent_Interruption(VME_DEV_INTERRUPTION_BEGAN);
    EXPECT_EQ(VME_LinuxDev_IsRunning(), 0);
    EXPECT_EQ(VME_LinuxDev_GetInterruptFlag(), 1);
    VME_DevEvent_Interruption(VME_DEV_INTERRUPTION_ENDED);
    EXPECT_EQ(VME_LinuxDev_IsRunning(), 1);
    EXPECT_EQ(VME_LinuxDev_GetInterruptFlag(), 0);
    // The payload is 1 for the beginning and 0 for the end. Comparing the full list also proves
    // that neither is reported twice.
    EXPECT_EQ(Events(), (std::vector<Event> {{VME_IOS_INTERRUPTION_NOTIFY, 1}, {VME_IOS_INTERRUPTION_NOTIFY, 0}}));
    // Cleared after the restart; samples captured before the interruption would otherwise satisfy
    // the wait at once.
    dev_.frames.Clear();
    EXPECT_TRUE(WaitFor([&] { return dev_.frames.CapturedSamples() > 0; })) << "audio flows again";
}

// An end is ignored in two situations: no beginning came before it, or interrupt handling is off,
// in which case the beginning is ignored as well and the stream keeps running.
struct IgnoredCase {
    std::string name;
    int32_t dealInterrupt;
    bool beginFirst;
};

class IgnoredInterruptions : public DevEvents, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredInterruptions, NothingHappens)
{
    // Overrides the 1 that the fixture's SetUp has set.
    VME_LinuxDev_SetDealInterrupt(GetParam().dealInterrupt);
    if (GetParam().beginFirst) {
        VME_DevEvent_Interruption(VME_DEV_INTERRUPTION_BEGAN);
    }
    VME_DevEvent_Interruption(VME_DEV_INTERRUPTION_ENDED);
    VME_DevEvent_CallEnd();
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(VME_LinuxDev_IsRunning(), 1);
}

INSTANTIATE_TEST_SUITE_P(DevEvents, IgnoredInterruptions,
                         ::testing::Values(IgnoredCase {"EndWithoutBegin", 1, false},
                                           IgnoredCase {"DealInterruptOff", 0, true}),
                         [](const auto &info) { return info.param.name; });

TEST_F(DevEvents, CallEndActsAsAnInterruptionEnd)
{
    VME_DevEvent_Interruption(VME_DEV_INTERRUPTION_BEGAN);
    VME_DevEvent_CallEnd();
    EXPECT_EQ(VME_LinuxDev_IsRunning(), 1);
    EXPECT_EQ(Events().back(), (Event {VME_IOS_INTERRUPTION_NOTIFY, 0}));
}

// No interruption end is sent here. Becoming active must by itself restart the stream, clear the
// interrupt flag and replace the background state.
TEST_F(DevEvents, BecomingActiveRestartsPendingDirections)
{
    VME_DevEvent_Interruption(VME_DEV_INTERRUPTION_BEGAN);
    VME_DevEvent_AppState(VME_DEV_APP_BACKGROUND);
    EXPECT_EQ(VME_LinuxDev_GetAppState(), VME_DEV_APP_BACKGROUND);
    VME_DevEvent_BecomeActive();
    EXPECT_EQ(VME_LinuxDev_GetAppState(), VME_DEV_APP_ACTIVE);
    EXPECT_EQ(VME_LinuxDev_IsRunning(), 1);
    EXPECT_EQ(VME_LinuxDev_GetInterruptFlag(), 0);
}

// Starting at tick 1000, the checks fall at 2000, 2100 and 2500. The first is refused because of
// the other audio yet still starts the 500 ms interval; the second comes 100 ms into it; the third
// comes exactly 500 ms after the first and resumes. The skipped check at 2100 must not restart the
// interval, or the third would be too early as well.
TEST_F(DevEvents, WatchdogResumesOnceNoOtherAudioPlays)
{
    VME_OS_SetTickHook(TestTick);
    VME_DevEvent_OtherAudio(1);
    VME_DevEvent_Interruption(VME_DEV_INTERRUPTION_BEGAN);
    g_tick += 1000;
    VME_LinuxDev_CheckOtherAudioAndReActive();
    EXPECT_EQ(VME_LinuxDev_IsRunning(), 0) << "other audio still plays";
    VME_DevEvent_OtherAudio(0);
    g_tick += 100;
    VME_LinuxDev_CheckOtherAudioAndReActive();
    EXPECT_EQ(VME_LinuxDev_IsRunning(), 0) << "checked at most every 500 ms";
    g_tick += 400;
    VME_LinuxDev_CheckOtherAudioAndReActive();
    EXPECT_EQ(VME_LinuxDev_IsRunning(), 1);
}

// Each change gives the plug notification first and the route second: 3 then 4 for the headset's
// arrival, 2 then 1 for the return to the speaker. The route read back afterwards has to agree
// with the last one notified.
TEST_F(DevEvents, HeadphonesPluggedAndUnplugged)
{
    VME_DevEvent_RouteChange(VME_AUDDEV_ROUTE_HEADSET, VME_DEV_ROUTE_REASON_NEW_DEVICE);
    VME_DevEvent_RouteChange(VME_AUDDEV_ROUTE_SPEAKER, VME_DEV_ROUTE_REASON_OLD_DEVICE_GONE);
    EXPECT_EQ(Events(), (std::vector<Event> {{VME_AUDIO_DEV_PLUGIN_NOTIFY, 3},
                                             {VME_AUDIO_ROUTE_CHANGE_NOTIFY, 4},
                                             {VME_AUDIO_DEV_PLUGIN_NOTIFY, 2},
                                             {VME_AUDIO_ROUTE_CHANGE_NOTIFY, 1}}));
    uint32_t route = 0;
    EXPECT_EQ(VME_AudDev_GetAudioRoute(&route), 0U);
    EXPECT_EQ(route, 1U);
}

TEST_F(DevEvents, BluetoothReplacingHeadsetGivesArrivalThenDeparture)
{
    VME_DevEvent_RouteChange(VME_AUDDEV_ROUTE_HEADSET, VME_DEV_ROUTE_REASON_NEW_DEVICE);
    Clear();
    // The reason names just the new device, so the headset's departure has to be worked out from
    // the previous route. One change therefore gives two plug notifications, 1 and then 2, but a
    // single route notification.
    VME_DevEvent_RouteChange(VME_AUDDEV_ROUTE_BLUETOOTH, VME_DEV_ROUTE_REASON_NEW_DEVICE);
    EXPECT_EQ(Events(), (std::vector<Event> {{VME_AUDIO_DEV_PLUGIN_NOTIFY, 1},
                                             {VME_AUDIO_DEV_PLUGIN_NOTIFY, 2},
                                             {VME_AUDIO_ROUTE_CHANGE_NOTIFY, 2}}));
}

TEST_F(DevEvents, SameRouteAgainIsNoChange)
{
    VME_DevEvent_RouteChange(VME_AUDDEV_ROUTE_RECEIVER, VME_DEV_ROUTE_REASON_CATEGORY);
    // The first change may or may not notify, depending on the route before it, so its events are
    // dropped and only the repetition is judged.
    Clear();
    VME_DevEvent_RouteChange(VME_AUDDEV_ROUTE_RECEIVER, VME_DEV_ROUTE_REASON_CATEGORY);
    EXPECT_TRUE(Events().empty());
}

TEST_F(DevEvents, SecondRouteChangeIsRepeatedAndTenRenderBuffersSettleIt)
{
    // Starting at -1 makes a value that was never written stand out. Outputs that are not wanted
    // may be passed as null.
    int32_t repeated = -1;
    int32_t pending = -1;
    int32_t settled = -1;
    int32_t times = -1;
    VME_DevEvent_RouteChange(VME_AUDDEV_ROUTE_HEADSET, VME_DEV_ROUTE_REASON_NEW_DEVICE);
    VME_LinuxDev_GetRouteChangeState(&repeated, &pending, &settled, &times);
    EXPECT_EQ(repeated, 0) << "the first change is not a repeat";
    EXPECT_EQ(times, 1);
    VME_DevEvent_RouteChange(VME_AUDDEV_ROUTE_SPEAKER, VME_DEV_ROUTE_REASON_OLD_DEVICE_GONE);
    VME_LinuxDev_GetRouteChangeState(&repeated, &pending, nullptr, &times);
    EXPECT_EQ(times, 2);
    EXPECT_TRUE(repeated == 1 || pending == 0);  // the render thread may already have settled it
    // Settling is driven by the running render thread, so it has to be polled. The lambda
    // refreshes all three values together, and the two checks after the wait therefore see the
    // same poll that reported the settling.
    ASSERT_TRUE(WaitFor([&] {
        VME_LinuxDev_GetRouteChangeState(&repeated, &pending, &settled, nullptr);
        return settled == 1;
    }));
    EXPECT_EQ(repeated, 0);
    EXPECT_EQ(pending, 0);
}

// One level appears on two scales: 0.5 is notified as 50 and read back as 5000.
TEST_F(DevEvents, OutputVolumeIsNotifiedAndReadBack)
{
    VME_DevEvent_OutputVolume(0.5F);
    EXPECT_EQ(Events(), (std::vector<Event> {{VME_OUTPUT_VOLUME_NOTIFY, 50}}));
    uint16_t level = 0;
    EXPECT_EQ(VME_AudDev_GetSpeakerVolume(&level), 0U);
    EXPECT_EQ(level, 5000);
}

TEST_F(DevEvents, MediaServicesResetRebuildsAndRestartsTheDevice)
{
    // Both directions have to be running again without a separate start call, and the frames are
    // cleared afterwards so that only audio captured since then counts.
    VME_DevEvent_MediaServicesReset();
    EXPECT_EQ(VME_LinuxDev_IsRunning(), 1);
    EXPECT_EQ(VME_AudDev_IsCaptureRunning(), 1);
    EXPECT_EQ(VME_AudDev_IsRenderRunning(), 1);
    dev_.frames.Clear();
    EXPECT_TRUE(WaitFor([&] { return dev_.frames.CapturedSamples() > 0; }));
}

TEST_F(DevEvents, SelectingADeviceRebuildsTheStreamAndReportsTheRoute)
{
    // The refused call must leave no trace: the event list at the end holds just the plug and
    // route notifications of the accepted call, although both calls name the headset route.
    EXPECT_EQ(VME_DevEvent_SelectDevice("", VME_AUDDEV_ROUTE_HEADSET), 1U);
    EXPECT_EQ(VME_DevEvent_SelectDevice("plughw:7", VME_AUDDEV_ROUTE_HEADSET), 0U);
    VME_LINUXDEV_CONFIG_STRU config {};
    VME_LinuxDev_GetConfig(&config);
    EXPECT_STREQ(config.szAlsaDevice, "plughw:7");
    EXPECT_EQ(VME_LinuxDev_IsRunning(), 1) << "the WAV device keeps running";
    EXPECT_EQ(Events(), (std::vector<Event> {{VME_AUDIO_DEV_PLUGIN_NOTIFY, 3}, {VME_AUDIO_ROUTE_CHANGE_NOTIFY, 4}}));
}

}  // namespace
