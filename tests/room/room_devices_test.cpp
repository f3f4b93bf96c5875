// Tests of the devices of a joined room against the loopback signalling
// server: unplugging the current microphone tells the room that the local
// audio went off (the media-state signal on the wire) and the application
// that the device was removed; another microphone's removal tells only the
// application.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "media_layer/common/media_event_records.h"
#include "room_harness.h"

namespace {

using room_test::RoomHarness;
using signal_server::SignalServer;

constexpr char kRoom[] = "device-room";
constexpr uint32_t kSession = 4711;
constexpr int kWaitMs = 5000;

class RoomDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h_.Up());
        dodada_test::NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_DEVICE_CHANGE, sizeof(RtcNotifyDeviceChangeInfo));
        h_.Media().SetNextSessionId(kSession);
        (void)h_.Join(kRoom, "alice");
        ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
        ASSERT_EQ(VL_RTC_SetRecordDevice("mic-a"), 0U);
        ASSERT_NO_FATAL_FAILURE(Fence());
    }
    // Mutes and unmutes the local audio and waits for the unmute's signal
    // after the mute's: the link keeps the order, so every signal sent before
    // is in too. An unmuted state the join sends late is not taken for the
    // fence's own. Local audio is on again afterwards.
    void Fence()
    {
        const size_t before = AudioSignals().size();
        ASSERT_EQ(VL_RTC_MuteLocalAudio(1), 0U);
        ASSERT_EQ(VL_RTC_MuteLocalAudio(0), 0U);
        ASSERT_TRUE(SignalServer::WaitFor(
            [&] {
                const auto signals = AudioSignals();
                bool muted = false;
                for (size_t i = before; i < signals.size(); ++i) {
                    const bool mute = signals[i]["audioStreams"][0]["mute"] == true;
                    if (mute) {
                        muted = true;
                    } else if (muted) {
                        return true;
                    }
                }
                return false;
            },
            kWaitMs));
    }
    // The audio state signals the server received, in order.
    std::vector<nlohmann::json> AudioSignals() const
    {
        std::vector<nlohmann::json> out;
        for (const auto &signal : h_.FramesOfType("CHANGE_STREAM_STATUS")) {
            if (signal.contains("audioStreams")) {
                out.push_back(signal);
            }
        }
        return out;
    }
    // The audio engine's news of a removed input device, as the media layer
    // raises it for the room's media session.
    void Unplug(const char *name)
    {
        MediaCameraStateInfo device{};
        std::strncpy(device.strName, name, sizeof(device.strName) - 1);
        device.enCameraState = 2;
        h_.Media().RaiseEvent(RTC_MEDIA_NTF_A_INDEVICE_CHANGE, kSession, device);
    }
    static std::vector<std::string> Removals()
    {
        std::vector<std::string> out;
        for (const auto &n : RoomHarness::Of(RTC_NOTIFY_DEVICE_CHANGE)) {
            const auto info = n.BodyAs<RtcNotifyDeviceChangeInfo>();
            out.push_back(std::string(info.deviceId) + ":" + std::to_string(info.deviceType) + ":" +
                          std::to_string(info.deviceState));
        }
        return out;
    }

    RoomHarness h_;
};

TEST_F(RoomDevices, UnpluggingTheCurrentMicrophoneTellsTheRoomAudioIsOff)
{
    const size_t before = AudioSignals().size();
    Unplug("mic-a");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_DEVICE_CHANGE, 1, kWaitMs));
    EXPECT_EQ(Removals(), (std::vector<std::string>{"mic-a:1:2"}));
    ASSERT_TRUE(SignalServer::WaitFor([&] { return AudioSignals().size() > before; }, kWaitMs));
    const auto signals = AudioSignals();
    ASSERT_EQ(signals.size(), before + 1);
    EXPECT_EQ(signals.back()["audioStreams"][0]["mute"], true) << signals.back().dump();
}

TEST_F(RoomDevices, UnpluggingAnotherMicrophoneOnlyTellsTheApplication)
{
    const size_t before = AudioSignals().size();
    Unplug("mic-b");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_DEVICE_CHANGE, 1, kWaitMs));
    EXPECT_EQ(Removals(), (std::vector<std::string>{"mic-b:1:2"}));
    ASSERT_NO_FATAL_FAILURE(Fence());
    EXPECT_EQ(AudioSignals().size(), before + 2) << "only the fence's mute and unmute were signalled";
}

}  // namespace
