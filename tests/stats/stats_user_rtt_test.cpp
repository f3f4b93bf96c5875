// The round trip to each remote user that the audio statistics give, kept
// for the video statistics: a user's video entry without a round trip of
// its own reports the audio channel's, an entry with one keeps it, and the
// table holds the seventeen users given last.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "control_base/rtc_room_ctrl_cb.h"
#include "stats/rtc_stats_audio_notify.h"
#include "stats/rtc_stats_user_rtt.h"
#include "stats/rtc_stats_video_notify.h"

namespace {

class UserRtt : public ::testing::Test {
protected:
    void SetUp() override { RtcStatsClearUserRtts(); }
    void TearDown() override { RtcStatsClearUserRtts(); }
};

TEST_F(UserRtt, TheLastGivenIsKeptPerUserAndZeroIsNot)
{
    RtcStatsKeepUserRtt("alice", 40);
    RtcStatsKeepUserRtt("bob", 70);
    RtcStatsKeepUserRtt("alice", 45);
    RtcStatsKeepUserRtt("alice", 0);
    RtcStatsKeepUserRtt("", 10);
    RtcStatsKeepUserRtt(nullptr, 10);
    EXPECT_EQ(RtcStatsUserRtt("alice"), 45U);
    EXPECT_EQ(RtcStatsUserRtt("bob"), 70U);
    EXPECT_EQ(RtcStatsUserRtt("carol"), 0U);
    EXPECT_EQ(RtcStatsUserRtt(""), 0U);
    EXPECT_EQ(RtcStatsUserRtt(nullptr), 0U);
    RtcStatsClearUserRtts();
    EXPECT_EQ(RtcStatsUserRtt("alice"), 0U);
}

TEST_F(UserRtt, TheUserGivenLeastRecentlyMakesRoom)
{
    for (uint32_t i = 0; i < RTC_MAX_REMOTE_AUDIO_STATS; ++i) {
        RtcStatsKeepUserRtt(("user-" + std::to_string(i)).c_str(), 10 + i);
    }
    RtcStatsKeepUserRtt("user-0", 99);  // user-1 is now the least recent
    RtcStatsKeepUserRtt("newcomer", 5);
    EXPECT_EQ(RtcStatsUserRtt("newcomer"), 5U);
    EXPECT_EQ(RtcStatsUserRtt("user-0"), 99U);
    EXPECT_EQ(RtcStatsUserRtt("user-1"), 0U);
    EXPECT_EQ(RtcStatsUserRtt("user-2"), 12U);
    // A user id of the longest length is told apart by its last character.
    const std::string longest(RTC_NOTIFY_USER_ID_LEN - 1, 'x');
    RtcStatsKeepUserRtt(longest.c_str(), 33);
    EXPECT_EQ(RtcStatsUserRtt(longest.c_str()), 33U);
    EXPECT_EQ(RtcStatsUserRtt((longest.substr(1) + "y").c_str()), 0U);
}

struct VideoDelayCase {
    const char *name;
    uint32_t audioRtt;  // the audio channel's own round trip to the user
    uint32_t videoRtt;  // the video decoder's
    uint32_t delay;     // the user's remote video delay
};

class VideoDelayFromAudio : public UserRtt, public ::testing::WithParamInterface<VideoDelayCase> {};

TEST_P(VideoDelayFromAudio, AVideoEntryWithoutItsOwnRoundTripTakesTheAudioOne)
{
    const VideoDelayCase &c = GetParam();
    MediaCtrlAudioDotdata audio{};
    audio.decCount = 1;
    (void)std::snprintf(audio.dec[0].ssrcLabel, sizeof(audio.dec[0].ssrcLabel), "100200-alice");
    audio.dec[0].uiRTT = c.audioRtt;
    RtcNotifyAudioStatsInfo audioBody{};
    // The audio entry's stand-in from video must not come back as video's.
    const RtcStatsVideoRtt standIn{0, 77};
    RtcServiceSetAudioDecodeStat(&audio, &standIn, &audioBody);

    auto video = std::make_unique<MediaCtrlVideoDotdata>();
    video->decCount = 1;
    (void)std::snprintf(video->dec[0].ssrcLabel, sizeof(video->dec[0].ssrcLabel), "100300-alice");
    video->dec[0].stats.RTT = c.videoRtt;
    auto cb = std::make_unique<RtcRoomCtrlCB>();
    auto body = std::make_unique<RtcNotifyVideoStatsInfo>();
    auto quality = std::make_unique<RtcNotifyNetworkQualityInfo>();
    RtcServiceSetVideoDecodeStat(cb.get(), video.get(), body.get(), quality.get());
    ASSERT_EQ(body->remoteStats.counts, 1U);
    EXPECT_STREQ(body->remoteStats.statsInfo[0].userId, "alice");
    EXPECT_EQ(body->remoteStats.statsInfo[0].delay, c.delay);
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoDelayFromAudio,
                         ::testing::Values(VideoDelayCase{"AudioOnly", 42, 0, 42},
                                           VideoDelayCase{"VideoOwnFirst", 42, 60, 60},
                                           VideoDelayCase{"Neither", 0, 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
