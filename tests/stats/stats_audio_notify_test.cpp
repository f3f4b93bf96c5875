// The audio statistics body built from media control's audio statistics:
// the local half from the encoder entry, the remote half from the decoder
// entries (user id from the stream label, at most 17), and the RTT that
// stands in for a stream without one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "stats/rtc_stats_audio_notify.h"

namespace {

// Fills one decoder entry per index with values that differ by index, so a test can tell which
// entry was copied where. Entry 2 gets label "102-user-2", bit rate 20002 and loss 2. The count is
// stored as given, while the filling stops at the end of the array.
MediaCtrlAudioDotdata WithDecoders(uint32_t count)
{
    MediaCtrlAudioDotdata r{};
    r.decCount = count;
    for (uint32_t i = 0; i < count && i < AUDIO_DEC_DOTDATA_MAX; ++i) {
        (void)std::snprintf(r.dec[i].ssrcLabel, sizeof(r.dec[i].ssrcLabel), "%u-user-%u", 100 + i, i);
        r.dec[i].uiDstAudioBitRate = 20000 + i;
        r.dec[i].ucNetLos = static_cast<uint8_t>(i);
    }
    return r;
}

TEST(AudioStatsBody, LocalHalfFromTheEncoderEntry)
{
    MediaCtrlAudioDotdata r{};
    r.encCount = 1;
    r.enc.iSampleRate = 48000;
    r.enc.iChannels = 1;
    r.enc.uiSrcSndVEL = 7;
    r.enc.uiSrcAudioBitRate = 32000;
    // 250 is above 127 on purpose: read as a signed byte it would be -6 and widen to 4294967290.
    r.enc.ucSrcLossFormRtcp = 250;
    r.enc.uiJitter = 12;
    r.enc.uiRTT = 35;
    r.enc.uiSrcAudioBytesCount = 4000;
    RtcNotifyAudioStatsInfo body{};
    // Both video values are non-zero and differ from the encoder's 35, so a delay of 80 or 90
    // would show that a fallback was taken although the stream has its own RTT.
    const RtcStatsVideoRtt videoRtt{80, 90};
    RtcServiceSetAudioEncodeStat(&r, &videoRtt, &body);
    ASSERT_EQ(body.localStats.counts, 1U);
    const RtcLocalAudioStatsInfo &s = body.localStats.statsInfo[0];
    EXPECT_EQ(s.sampleRate, 48000U);
    EXPECT_EQ(s.channels, 1U);
    EXPECT_EQ(s.sendVEL, 7U);
    EXPECT_EQ(s.bitRate, 32000U);
    EXPECT_EQ(s.packetLoss, 250U) << "the loss is the byte widened, not sign-extended";
    EXPECT_EQ(s.jitter, 12U);
    EXPECT_EQ(s.delay, 35U);
    EXPECT_EQ(s.bytes, 4000U);

    // Only the count changes; the entry still holds 32000 and the rest. A zero bit rate in the
    // fresh body therefore proves that the count decides whether the entry is read.
    r.encCount = 0;
    RtcNotifyAudioStatsInfo none{};
    RtcServiceSetAudioEncodeStat(&r, &videoRtt, &none);
    EXPECT_EQ(none.localStats.counts, 0U);
    EXPECT_EQ(none.localStats.statsInfo[0].bitRate, 0U) << "no encoder: the entry stays zero";
}

// The two video values are the encoder's RTT, then the decoder's. With no audio RTT and {80, 90},
// the local half takes the first (80) and the remote half the second (90); with {0, 90} the local
// half moves on to 90 as well.
struct RttCase {
    const char *name;
    uint32_t audioRtt;
    RtcStatsVideoRtt video;
    uint32_t localDelay;
    uint32_t remoteDelay;
};

class AudioStatsDelay : public ::testing::TestWithParam<RttCase> {};

TEST_P(AudioStatsDelay, OwnRttFirstThenTheVideoRtts)
{
    const RttCase &c = GetParam();
    MediaCtrlAudioDotdata r = WithDecoders(1);
    r.encCount = 1;
    // Encoder and decoder entries get the same RTT, so different local and remote delays can come
    // only from the order in which each half tries the video values.
    r.enc.uiRTT = c.audioRtt;
    r.dec[0].uiRTT = c.audioRtt;
    RtcNotifyAudioStatsInfo body{};
    RtcServiceSetAudioEncodeStat(&r, &c.video, &body);
    RtcServiceSetAudioDecodeStat(&r, &c.video, &body);
    EXPECT_EQ(body.localStats.statsInfo[0].delay, c.localDelay);
    EXPECT_EQ(body.remoteStats.statsInfo[0].delay, c.remoteDelay);
}

INSTANTIATE_TEST_SUITE_P(Fallbacks, AudioStatsDelay,
                         ::testing::Values(RttCase{"OwnRtt", 30, {80, 90}, 30, 30},
                                           RttCase{"VideoEncoderRtt", 0, {80, 90}, 80, 90},
                                           RttCase{"VideoDecoderRttWithoutEncoderRtt", 0, {0, 90}, 90, 90},
                                           RttCase{"NoRttAnywhere", 0, {0, 0}, 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// The id is cut at the first dash only, so "7-bob-the-second" keeps its later dashes. A label with
// no dash, or with nothing after it, gives an empty id.
struct LabelCase {
    const char *name;
    const char *label;
    const char *userId;
};

class AudioStatsUserId : public ::testing::TestWithParam<LabelCase> {};

TEST_P(AudioStatsUserId, IsTheTextAfterTheFirstDash)
{
    MediaCtrlAudioDotdata r = WithDecoders(1);
    (void)std::snprintf(r.dec[0].ssrcLabel, sizeof(r.dec[0].ssrcLabel), "%s", GetParam().label);
    RtcNotifyAudioStatsInfo body{};
    // No video RTTs are passed although the entry's own RTT is 0, so the decoder half has to cope
    // with a null pointer just when it would look for a fallback.
    RtcServiceSetAudioDecodeStat(&r, nullptr, &body);
    EXPECT_STREQ(body.remoteStats.statsInfo[0].userId, GetParam().userId);
}

INSTANTIATE_TEST_SUITE_P(Labels, AudioStatsUserId,
                         ::testing::Values(LabelCase{"SsrcAndUser", "100200-alice", "alice"},
                                           LabelCase{"UserWithDashes", "7-bob-the-second", "bob-the-second"},
                                           LabelCase{"NoDash", "100200", ""},
                                           LabelCase{"DashLast", "100200-", ""},
                                           LabelCase{"VoiceActivatedStream", "5-0", "0"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The array is filled to its full size, and the body must hold the first seventeen entries in
// their order: entry 16 is the last, with bit rate 20016 and user "user-16".
TEST(AudioStatsBody, RemoteHalfTakesAtMostSeventeenEntries)
{
    const MediaCtrlAudioDotdata r = WithDecoders(AUDIO_DEC_DOTDATA_MAX);
    RtcNotifyAudioStatsInfo body{};
    RtcServiceSetAudioDecodeStat(&r, nullptr, &body);
    ASSERT_EQ(body.remoteStats.counts, 17U);
    for (uint32_t i = 0; i < 17; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(body.remoteStats.statsInfo[i].bitRate, 20000U + i);
        EXPECT_EQ(body.remoteStats.statsInfo[i].packetLoss, i);
        EXPECT_EQ(std::string(body.remoteStats.statsInfo[i].userId), "user-" + std::to_string(i));
        // Without a room the user list knows nobody: no frozen time.
        EXPECT_EQ(body.remoteStats.statsInfo[i].totalFrozenTime, 0U);
        EXPECT_EQ(body.remoteStats.statsInfo[i].frozenRate, 0U);
    }
}

}  // namespace
