// Test fixture of the whole client with its real media layer and audio
// engine (the WAV device, output discarded) against the loopback signalling
// server and its media relay, audio only with SRTP; shared by the test
// programs that need real media flowing.
#ifndef DODADA_TESTS_ROOM_REAL_MEDIA_ROOM_H
#define DODADA_TESTS_ROOM_REAL_MEDIA_ROOM_H

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio_engine/device/vme_linuxdev_config.h"
#include "common/service_fakes.h"
#include "dodada/rtc_notify_bodies.h"
#include "dodada/vl_rtc_api.h"
#include "media_relay.h"
#include "room_host.h"
#include "signal_server.h"

namespace room_test {

using dodada_test::NotifyRecorder;

inline constexpr auto kWait = std::chrono::milliseconds(15000);
inline constexpr uint32_t kLocalStateFailed = 2;

// A 16-bit mono WAV at 44100 Hz holding a 440 Hz tone at a third of full scale.
inline bool WriteToneWav(const std::string &path, double seconds)
{
    constexpr uint32_t kRate = 44100;
    const auto samples = static_cast<uint32_t>(seconds * kRate);
    std::vector<int16_t> pcm(samples);
    for (uint32_t i = 0; i < samples; ++i) {
        pcm[i] = static_cast<int16_t>(10000.0 * std::sin(2.0 * M_PI * 440.0 * i / kRate));
    }
    const uint32_t dataBytes = samples * 2;
    auto le32 = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    std::vector<uint8_t> head{'R', 'I', 'F', 'F'};
    for (const auto &part : {le32(36 + dataBytes), std::vector<uint8_t>{'W', 'A', 'V', 'E', 'f', 'm', 't', ' '},
                             le32(16), std::vector<uint8_t>{1, 0, 1, 0}, le32(kRate), le32(kRate * 2),
                             std::vector<uint8_t>{2, 0, 16, 0, 'd', 'a', 't', 'a'}, le32(dataBytes)}) {
        head.insert(head.end(), part.begin(), part.end());
    }
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size() &&
                    std::fwrite(pcm.data(), 2, pcm.size(), file) == pcm.size();
    return std::fclose(file) == 0 && ok;
}

class RealMediaRoom : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(relay_.Start(&error)) << error;
        ASSERT_TRUE(server_.Start());
        server_.SetRoomHost(&host_);
        NotifyRecorder &notes = NotifyRecorder::Get();
        notes.Clear();
        notes.SetBodyLen(RTC_NOTIFY_JOIN_ROOM_FAILURE, sizeof(RtcErrorCodeInfo));
        notes.SetBodyLen(RTC_NOTIFY_LEAVE_ROOM, sizeof(RtcNotifyLeaveRoomInfo));
        notes.SetBodyLen(RTC_NOTIFY_JOIN_ROOM_SUCCESS, sizeof(RtcNotifyJoinRoomSuccessInfo));
        notes.SetBodyLen(RTC_NOTIFY_LOCAL_AUDIO_STATE_CHANGED, sizeof(RtcNotifyLocalAudioStateChangedInfo));
        url_ = server_.Url();
    }

    // Starts the engine with its WAV microphone reading input (empty: silence).
    void Init(const char *input = "")
    {
        if (*input != '\0') {
            // The device setting in-process, not through the environment,
            // which the threads of the servers and of an engine started
            // earlier may be reading.
            VME_LINUXDEV_CONFIG_STRU device{};
            (void)VME_LinuxDev_ConfigFromEnv(&device);
            ASSERT_LT(std::strlen(input), sizeof(device.szInput));
            std::strncpy(device.szInput, input, sizeof(device.szInput) - 1);
            ASSERT_EQ(VME_LinuxDev_SetConfig(&device), 0U);
        }
        if (const char *logs = std::getenv("REAL_MEDIA_LOGS")) {
            RtcLogParam log{};
            log.level = 3;
            std::strncpy(log.path, logs, sizeof(log.path) - 1);
            ASSERT_EQ(VL_RTC_SetLogParam(1, &log), 0U);
        } else {
            ASSERT_EQ(VL_RTC_SetLogParam(0, nullptr), 0U);
        }
        RtcInitConfig config{};
        config.domain = url_.c_str();
        config.appId = "real-media-test";
        ASSERT_EQ(VL_RTC_InitWithConfig(&config, &NotifyRecorder::Callback), 0U);
        initialised_ = true;
    }
    void TearDown() override
    {
        if (handle_ != RTC_ROOM_HANDLE_NONE) {
            VL_RTC_DestroyConnection(handle_);
        }
        (void)signal_server::SignalServer::WaitFor(
            [this] { return server_.Disconnected() >= server_.Established(); }, 3000);
        server_.Stop();
        if (initialised_) {
            (void)VL_RTC_UnInit();
        }
        server_.SetRoomHost(nullptr);
        relay_.Stop();
        NotifyRecorder::Get().Clear();
        // Read again at each start of the device (restarts included).
        (void)VME_LinuxDev_SetConfig(nullptr);
    }

    // Joins the room audio only and waits for the answer; autoSubscribe
    // asks to receive every remote audio and video the server announces.
    void JoinAndWait(size_t joinsSoFar, bool autoSubscribe = false)
    {
        if (handle_ == RTC_ROOM_HANDLE_NONE) {
            handle_ = VL_RTC_CreateConnection(nullptr, nullptr);
            ASSERT_NE(handle_, RTC_ROOM_HANDLE_NONE);
            ASSERT_EQ(VL_RTC_ConnectionBindRoomId(handle_, "real-room"), 0U);
        }
        RtcJoinRoomInfo join{};
        std::strncpy(join.roomId, "real-room", sizeof(join.roomId) - 1);
        std::strncpy(join.userInfo.userId, "real-user", sizeof(join.userInfo.userId) - 1);
        std::strncpy(join.userInfo.userName, "Real", sizeof(join.userInfo.userName) - 1);
        std::strncpy(join.userInfo.authorization, "test-token", sizeof(join.userInfo.authorization) - 1);
        join.mediaType = 2;
        join.autoSubscribeAudio = autoSubscribe ? 1U : 0U;
        join.autoSubscribeVideo = autoSubscribe ? 1U : 0U;
        ASSERT_EQ(VL_RTC_JoinRoom(handle_, &join), 0U);
        ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_JOIN_ROOM_SUCCESS, joinsSoFar + 1, kWait));
        EXPECT_TRUE(NotifyRecorder::Get().Notifies(RTC_NOTIFY_JOIN_ROOM_FAILURE).empty());
    }

    void LeaveAndWait(size_t leavesSoFar)
    {
        ASSERT_EQ(VL_RTC_LeaveRoom(handle_), 0U);
        ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_LEAVE_ROOM, leavesSoFar + 1, kWait));
    }

    media_relay::MediaRelay relay_;
    signal_server::SignalServer server_{signal_server::SignalServer::Options{}};
    signal_server::RoomHost host_{&relay_};
    std::string url_;
    bool initialised_ = false;
    RtcRoomHandle handle_ = RTC_ROOM_HANDLE_NONE;
};

}  // namespace room_test

#endif
