// The media layer's notify handlers on the engine's own notify service and
// its Linux device stand-in: the event injector's plug events arrive as
// device-status events while the route manager is on, interruptions are
// only logged, and the device's system-API error codes become local states.
#include <gtest/gtest.h>

#include <vector>

#include "audio_engine/device/vme_dev_events.h"
#include "audio_engine/device/vme_linuxdev.h"
#include "audio_engine/linuxdev_fixture.h"
#include "audio_engine/notify/vme_notify.h"
#include "media_event_sink.h"
#include "media_layer/audio/media_audio.h"
#include "media_layer/audio_settings/media_audio_notify.h"
#include "media_layer/audio_settings/media_audio_settings.h"
#include "media_layer/engine/media_vme_ops.h"

namespace {

using linuxdev_test::LinuxDevice;
using media_test::EventSink;

class AudioDeviceEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RTCAudioResetSettings();
        VME_LINUXDEV_CONFIG_STRU config = dev_.WavConfig(44100, 441, true);
        config.szInput[0] = '\0';
        config.szOutput[0] = '\0';
        ASSERT_EQ(dev_.Start(config), 0U);
        RTCAudioSetEventCallback(&MediaAudioEventNotify);
        // The engine's own registration (no fake engine in this program).
        ASSERT_EQ(MediaVme(), MediaVmeDefault());
        ASSERT_EQ(RTCAudioRegisterNotify(), 0);
        VME_LinuxDev_SetDealInterrupt(1);
    }
    void TearDown() override
    {
        VME_LinuxDev_SetDealInterrupt(0);
        RTCAudioSetEventCallback(nullptr);
        RTCAudioResetSettings();
    }
    std::vector<int32_t> PlugStates() const
    {
        std::vector<int32_t> out;
        for (const auto &e : sink_.Of(RTC_MEDIA_NTF_A_DEVICE_STATUS_CHANGE)) {
            out.push_back(e.As<int32_t>());
        }
        return out;
    }

    LinuxDevice dev_;
    EventSink sink_;
};

TEST_F(AudioDeviceEventsTest, HeadsetPlugAndUnplugBecomeDeviceStatusEvents)
{
    VME_DevEvent_RouteChange(VME_AUDDEV_ROUTE_HEADSET, VME_DEV_ROUTE_REASON_NEW_DEVICE);
    VME_DevEvent_RouteChange(VME_AUDDEV_ROUTE_SPEAKER, VME_DEV_ROUTE_REASON_OLD_DEVICE_GONE);
    EXPECT_EQ(PlugStates(), (std::vector<int32_t>{3, 2}));
}

TEST_F(AudioDeviceEventsTest, PlugEventsAreDroppedWithTheRouteManagerOff)
{
    MediaAudioCaps caps{};
    caps.uiParamMask = MEDIA_AUDIO_CAPS_ROUTE_MANAGER_MASK;
    caps.bEnableAudioRouteManagr = 0;
    // The engine entry is not offered yet; the flag is the media layer's.
    (void)RTCAudioSetGlobalAudioCaps(&caps, 1);
    VME_DevEvent_RouteChange(VME_AUDDEV_ROUTE_BLUETOOTH, VME_DEV_ROUTE_REASON_NEW_DEVICE);
    EXPECT_TRUE(PlugStates().empty());
}

TEST_F(AudioDeviceEventsTest, InterruptionsAreHandledWithoutEvents)
{
    VME_DevEvent_Interruption(VME_DEV_INTERRUPTION_BEGAN);
    VME_DevEvent_Interruption(VME_DEV_INTERRUPTION_ENDED);
    EXPECT_TRUE(sink_.All().empty());
}

TEST_F(AudioDeviceEventsTest, SystemApiErrorBecomesLocalState)
{
    int32_t data[2] = {8224, 1};
    VME_Notify_SendEvent(VME_DEVICE_SYSAPI_ERROR_NOTIFY, data);
    const auto states = sink_.Of(RTC_MEDIA_NTF_A_LOCAL_STATE_CHANGE);
    ASSERT_EQ(states.size(), 1U);
    EXPECT_EQ(states[0].As<MediaAudioLocalStateInfo>().state, 3U);
    EXPECT_EQ(states[0].As<MediaAudioLocalStateInfo>().error, 6U);
}

}  // namespace
