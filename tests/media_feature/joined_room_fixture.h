// Test fixture of the mixing features: a joined room with its media control
// block (or none, for the cases outside a room), the recording media layer,
// the service bus that records the notifies, and the audio files.
#ifndef DODADA_TESTS_MEDIA_FEATURE_JOINED_ROOM_FIXTURE_H
#define DODADA_TESTS_MEDIA_FEATURE_JOINED_ROOM_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_api_audio_payloads.h"
#include "bus_notifies.h"
#include "common/audio_file_fixture.h"
#include "common/fake_media_layer.h"
#include "common/service_bus.h"
#include "common/service_fakes.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "media_ctrl/player/media_player.h"
#include "media_ctrl/player/player_audio_frame.h"
#include "media_feature/rtc_media_mixing.h"

namespace media_feature_test {

inline const dodada_test::AudioFiles &Files()
{
    return dodada_test::SharedAudioFiles();
}

// A message payload with a path behind its fixed fields.
template <typename Param>
std::vector<uint8_t> PathPayload(const Param &fixed, const std::string &path)
{
    std::vector<uint8_t> bytes(offsetof(Param, filePath) + path.size() + 1, 0);
    std::memcpy(bytes.data(), &fixed, offsetof(Param, filePath));
    std::memcpy(bytes.data() + offsetof(Param, filePath), path.c_str(), path.size() + 1);
    reinterpret_cast<Param *>(bytes.data())->filePathLen = static_cast<uint32_t>(path.size());
    return bytes;
}

// One 10 ms frame of 16 kHz mono as the audio hooks hand it over.
struct HookFrame {
    explicit HookFrame(int16_t value = 0)
        : samples(160, value), frame(TenMsMonoFrame(reinterpret_cast<uint8_t *>(samples.data()), 320))
    {
    }
    std::vector<int16_t> samples;
    MediaAudioFrame frame;
};

// Runs the capture and render mixing passes as the audio hooks do until
// done() holds or the time limit passes; true when done.
template <typename Done>
bool DriveHooks(Done done, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        HookFrame captured;
        HookFrame played;
        (void)MediaPlayerAudioMixing(0, &captured.frame);
        (void)MediaPlayerAudioMixing(1, &played.frame);
        std::this_thread::yield();
    }
    return true;
}

class MixingFeatureTest : public ::testing::Test {
protected:
    // joined: a joined room with its media control block; else no room.
    void Prepare(bool joined)
    {
        ASSERT_TRUE(Files().Made());
        ASSERT_TRUE(bus_.Started());
        ASSERT_EQ(RtcRoomHandleInit(), 0U);
        ASSERT_EQ(MediaCtrlCbInit(), 0U);
        MediaPlayerCloseAll();
        if (joined) {
            room_ = std::make_unique<dodada_test::TestRoom>("mixing-room");
            ASSERT_EQ(MediaCtrlCbCreate("mixing-room", &blockId_), 0U);
        }
    }
    void TearDown() override
    {
        RtcServiceCloseMediaPlayers();
        room_.reset();
        MediaCtrlCbUnInit();
        RtcRoomHandleUnInit();
    }
    MediaCtrlCbBlock *Block() { return MediaCtrlCbGetBlock(blockId_); }

    // The notifies of one id posted so far, as their bodies.
    template <typename Body>
    std::vector<Body> Notifies(uint32_t id)
    {
        return BusNotifies<Body>(bus_, id);
    }

    dodada_test::ServiceBus bus_;
    dodada_test::FakeMediaLayer media_;
    std::unique_ptr<dodada_test::TestRoom> room_;
    MediaCtrlCbId blockId_ = MEDIA_CTRL_CB_ID_NONE;
};

}  // namespace media_feature_test

#endif
