// The local audio streams follow who is in the room: encoding runs while
// someone can listen and the local user sends, the audio down streams run
// while other users are present.
#include "media_ctrl/stream/media_ctrl_audio_stream_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_ctrl/stream/media_ctrl_down_audio.h"
#include "stream_block_test.h"

namespace {

using dodada_test::MediaCall;
using dodada_test::StreamBlockTest;

struct StartCase {
    const char *name;
    uint32_t direction;      // negotiated audio direction
    uint32_t encoding;       // encoder state before
    uint32_t downStarted;    // audio down streams running before
    uint32_t isAudioSending; // the room's flag
    uint32_t notAlone;
    uint32_t anyAudience;
    std::vector<uint64_t> switches;  // encoder switches asked of the media layer
    uint32_t downAfter;
};

class AudioStreamStart : public StreamBlockTest, public ::testing::WithParamInterface<StartCase> {
protected:
    std::vector<uint64_t> EncodingSwitches() const
    {
        std::vector<uint64_t> out;
        for (const MediaCall &call : media.Calls("MEDIA_AudioEnableEncoding")) {
            out.push_back(call.args[1]);
        }
        return out;
    }
};

TEST_P(AudioStreamStart, EncodingAndDownStreamsFollowTheListeners)
{
    const StartCase &c = GetParam();
    block->negotiated.audio.cap.direction = c.direction;
    block->stream.isAudioSending = c.encoding;
    block->stream.audioDownStarted = c.downStarted;
    ASSERT_EQ(MediaCtrlStartAudioStream("room", c.isAudioSending, c.notAlone, c.anyAudience), 0U);
    EXPECT_EQ(EncodingSwitches(), c.switches);
    EXPECT_EQ(block->stream.audioDownStarted, c.downAfter);
    // Starting or stopping the down streams is one down-direction update.
    EXPECT_EQ(media.Count("MEDIA_UpdateStream"), c.downStarted != c.downAfter ? 1U : 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Users, AudioStreamStart,
    ::testing::Values(
        StartCase {"AnotherUserArrives", MEDIA_CTRL_DIR_SENDRECV, 0, 0, 1, 1, 0, {1}, 1},
        StartCase {"SecondArrivalChangesNothing", MEDIA_CTRL_DIR_SENDRECV, 1, 1, 1, 1, 0, {}, 1},
        StartCase {"LastOtherUserLeaves", MEDIA_CTRL_DIR_SENDRECV, 1, 1, 1, 0, 0, {0}, 0},
        StartCase {"OnlyAnAudienceListens", MEDIA_CTRL_DIR_SENDRECV, 0, 0, 1, 0, 1, {1}, 0},
        StartCase {"LocalUserDoesNotSend", MEDIA_CTRL_DIR_SENDRECV, 0, 0, 0, 1, 0, {}, 1},
        StartCase {"ReceiveOnlyNeverEncodes", MEDIA_CTRL_DIR_RECVONLY, 0, 0, 1, 1, 0, {}, 1},
        StartCase {"SendOnlyHearsNobody", MEDIA_CTRL_DIR_SENDONLY, 0, 0, 1, 1, 0, {1}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

using AudioStreamStartErrors = StreamBlockTest;

TEST_F(AudioStreamStartErrors, RoomMustBeNamedAndKnown)
{
    EXPECT_EQ(MediaCtrlStartAudioStream(nullptr, 1, 1, 0), 3U);
    EXPECT_EQ(MediaCtrlStartAudioStream("elsewhere", 1, 1, 0), 5U);
    EXPECT_TRUE(media.Calls().empty());
}

TEST_F(AudioStreamStartErrors, EncoderRefusalIsReportedAndTheDownStreamsWait)
{
    media.SetResult("MEDIA_AudioEnableEncoding", 1);
    EXPECT_EQ(MediaCtrlStartAudioStream("room", 1, 1, 0), 1U);
    EXPECT_EQ(block->stream.isAudioSending, 0U);
    EXPECT_EQ(block->stream.audioDownStarted, 0U);
}

}  // namespace
