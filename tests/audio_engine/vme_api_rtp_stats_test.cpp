// RTP identity, reports, receive-buffer limits, the packet time-out, RTP
// dumps, the resampler and the recording frame parameters over the whole
// engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/api/vme_api_rtp_stats.h"
#include "vme_real_engine.h"
#include "vme_test_env.h"

namespace {

using vme_test::LastError;

constexpr uint32_t kFlagSsrc = 0x01;
constexpr uint32_t kFlagTimestamp = 0x02;
constexpr uint32_t kFlagCname = 0x10;
constexpr uint32_t kFlagTool = 0x200;

class RtpStatsTest : public vme_test::RealEngineTest {
protected:
    vme_test::LogFolder log_;
};

struct JbCase {
    const char *name;
    int32_t mode;
    int32_t params[3];
    int32_t result;
    uint32_t error;
    int32_t after[3];  // the caller's record after the call
};

class JitterBufParamsTest : public RtpStatsTest, public ::testing::WithParamInterface<JbCase> {};

// The minimum must lie in 40..500; a maximum above 1500 and a window
// outside 10000..60000 are corrected in the caller's record.
TEST_P(JitterBufParamsTest, LimitsAreCheckedOrCorrected)
{
    const JbCase &c = GetParam();
    int32_t params[3] = {c.params[0], c.params[1], c.params[2]};
    EXPECT_EQ(VME_SetJitterBufParams(channel_, c.mode, params), c.result);
    EXPECT_EQ(LastError(), c.error);
    EXPECT_EQ(params[0], c.after[0]);
    EXPECT_EQ(params[1], c.after[1]);
    EXPECT_EQ(params[2], c.after[2]);
    if (c.result == 0 && c.mode == 1) {
        int32_t mode = -1;
        int32_t read[2] = {0, 0};
        ASSERT_EQ(VME_GetJitterBufParams(channel_, &mode, read), 0);
        EXPECT_EQ(mode, 1);
        EXPECT_EQ(read[1], c.after[1]) << "the maximum the receive stream holds";
        ASSERT_EQ(VME_SetJitterBufParams(channel_, 0, nullptr), 0);
        ASSERT_EQ(VME_GetJitterBufParams(channel_, &mode, read), 0);
        EXPECT_EQ(mode, 0);
        EXPECT_EQ(read[1], 1000) << "mode 0 restores the default maximum";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, JitterBufParamsTest,
    ::testing::Values(JbCase {"MinimumThirtyNine", 1, {39, 1000, 20000}, -1, VME_ERR_INVALPARAM, {39, 1000, 20000}},
                      JbCase {"MinimumFiveHundredOne", 1, {501, 1000, 20000}, -1, VME_ERR_INVALPARAM,
                              {501, 1000, 20000}},
                      JbCase {"MaximumAndWindowCorrected", 1, {40, 2000, 5000}, 0, VME_ERR_OK, {40, 1500, 10000}},
                      JbCase {"NegativeMaximumLowered", 1, {60, -5, 60000}, 0, VME_ERR_OK, {60, 1500, 60000}},
                      JbCase {"ModeTwo", 2, {40, 1000, 20000}, -1, VME_ERR_INVALPARAM, {40, 1000, 20000}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RtpStatsTest, JitterBufParamsModeZeroNeedsNoRecordAndListeningRefusesAChange)
{
    EXPECT_EQ(VME_SetJitterBufParams(channel_, 0, nullptr), 0);
    EXPECT_EQ(VME_SetJitterBufParams(channel_, 1, nullptr), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    ASSERT_EQ(VME_StartListen(channel_), 0);
    int32_t params[3] = {40, 1000, 20000};
    EXPECT_EQ(VME_SetJitterBufParams(channel_, 1, params), -1);
    EXPECT_EQ(LastError(), VME_ERR_STATUS);
    EXPECT_EQ(VME_SetJitterBufParams(18, 1, params), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALCHANNELID);
}

TEST_F(RtpStatsTest, PacketTimeoutRefusalKeepsTheEarlierSetting)
{
    ASSERT_EQ(VME_SetPacketTimeoutNotification(channel_, 1, 3), 0);
    EXPECT_EQ(VME_SetPacketTimeoutNotification(channel_, 1, 0), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    int32_t enable = -1;
    uint8_t seconds = 0;
    ASSERT_EQ(VME_GetPacketTimeoutNotification(channel_, &enable, &seconds), 0);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(seconds, 3);
    ASSERT_EQ(VME_SetPacketTimeoutNotification(channel_, 0, 0), 0);
    ASSERT_EQ(VME_GetPacketTimeoutNotification(channel_, &enable, &seconds), 0);
    EXPECT_EQ(enable, 0);
    EXPECT_EQ(seconds, 0);
    ASSERT_EQ(VME_StartListen(channel_), 0);
    EXPECT_EQ(VME_SetPacketTimeoutNotification(channel_, 1, 3), -1);
    EXPECT_EQ(LastError(), 7U);
}

struct DumpCase {
    const char *name;
    int32_t kinds;
    int32_t result;
    uint32_t error;
};

class DumpKindsTest : public RtpStatsTest, public ::testing::WithParamInterface<DumpCase> {};

// No kind asked is refused; bits above the six kinds open nothing.
TEST_P(DumpKindsTest, KindsAreCheckedAndUnknownBitsOpenNothing)
{
    const DumpCase &c = GetParam();
    EXPECT_EQ(VME_StartDumpRtpToFiles(channel_, c.kinds), c.result);
    EXPECT_EQ(LastError(), c.error);
    uint32_t status = 99;
    ASSERT_EQ(VME_GetRtpDumpStatus(channel_, &status), 0);
    EXPECT_EQ(status, 0U);
    EXPECT_EQ(VME_StopDumpRtpToFiles(channel_, c.kinds), c.result);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DumpKindsTest,
                         ::testing::Values(DumpCase {"None", 0, -1, VME_ERR_INVALPARAM},
                                           DumpCase {"Negative", -1, -1, VME_ERR_INVALPARAM},
                                           DumpCase {"OnlyAnUnknownBit", 64, 0, VME_ERR_OK}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RtpStatsTest, LocalRtpInfoSetsTextsNeverTheTimestampAndTheSsrcOnlyWhenFree)
{
    VME_RTP_INFO_STRU before {};
    before.uiFlags = kFlagSsrc;
    ASSERT_EQ(VME_GetLocalRtpInfo(channel_, &before), 0);
    VME_RTP_INFO_STRU info {};
    info.uiFlags = kFlagSsrc | kFlagTimestamp | kFlagCname | kFlagTool;
    info.uiSsrc = before.uiSsrc + 1;
    info.uiTimestamp = 12345;
    (void)std::snprintf(info.CNAME, sizeof(info.CNAME), "%s", "alice@example");
    (void)std::snprintf(info.TOOL, sizeof(info.TOOL), "%s", "api test");
    ASSERT_EQ(VME_SetLocalRtpInfo(channel_, &info), 0);
    EXPECT_EQ(info.uiFlags & kFlagTimestamp, 0U) << "the timestamp bit is cleared";
    VME_RTP_INFO_STRU read {};
    read.uiFlags = kFlagSsrc | kFlagCname | kFlagTool;
    ASSERT_EQ(VME_GetLocalRtpInfo(channel_, &read), 0);
    EXPECT_STREQ(read.CNAME, "alice@example");
    EXPECT_STREQ(read.TOOL, "api test");
    EXPECT_EQ(read.uiSsrc, before.uiSsrc + 1) << "a channel that does not send takes the SSRC";

    // Sending with capture (data type 0): the SSRC stays.
    ASSERT_EQ(VME_StartSend(channel_), 0);
    info.uiFlags = kFlagSsrc;
    info.uiSsrc = before.uiSsrc + 2;
    ASSERT_EQ(VME_SetLocalRtpInfo(channel_, &info), 0);
    EXPECT_EQ(info.uiFlags & kFlagSsrc, 0U);
    read.uiFlags = kFlagSsrc;
    ASSERT_EQ(VME_GetLocalRtpInfo(channel_, &read), 0);
    EXPECT_EQ(read.uiSsrc, before.uiSsrc + 1);
}

TEST_F(RtpStatsTest, ReportsNeedARecordAndWriteNothingBeforeAReportArrived)
{
    EXPECT_EQ(VME_GetRemoteRtcpReports(channel_, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    VME_RTCP_SENDER_INFO_STRU sender {};
    std::memset(&sender, 0x5A, sizeof(sender));
    EXPECT_EQ(VME_GetRemoteRtcpReports(channel_, nullptr, &sender, nullptr), 0);
    EXPECT_EQ(sender.uiNtpSec, 0x5A5A5A5AU);
    EXPECT_EQ(VME_GetLocalRtcpReports(channel_, &sender), 0);
    EXPECT_EQ(sender.uiNtpSec, 0x5A5A5A5AU);
    EXPECT_EQ(VME_GetLocalRtcpReports(channel_, nullptr), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
}

struct RecordFrameCase {
    const char *name;
    int32_t rate;
    int32_t channels;
    int32_t samples;
    int32_t result;
};

class RecordFrameParamTest : public ::testing::TestWithParam<RecordFrameCase> {};

// samples must lie within channels x rate/300 x 2 .. channels x rate/100 x 6.
TEST_P(RecordFrameParamTest, SamplesPerCallAreBoundedByRateAndChannels)
{
    vme_test::LogFolder log;
    const RecordFrameCase &c = GetParam();
    EXPECT_EQ(VME_SetRecordingFrameParam(c.rate, c.channels, 0, c.samples), c.result);
    EXPECT_EQ(LastError(), c.result == 0 ? VME_ERR_OK : VME_ERR_NOTINIT);
    EXPECT_EQ(VME_ClearRecordFrameParam(), 0);
}

INSTANTIATE_TEST_SUITE_P(Frames, RecordFrameParamTest,
                         ::testing::Values(RecordFrameCase {"Hundred16kMono", 16000, 1, 100, -1},
                                           RecordFrameCase {"HundredSixty16kMono", 16000, 1, 160, 0},
                                           RecordFrameCase {"StereoDoublesTheMinimum", 16000, 2, 160, -1},
                                           RecordFrameCase {"Rate22050", 22050, 1, 441, -1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RtpStatsTest, ResamplerTurnsTenMillisecondsOf16kInto48k)
{
    void *handle = nullptr;
    ASSERT_EQ(VME_OpenResample(16000, 48000, &handle), 0);
    std::vector<int16_t> in(160);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 500.0 * static_cast<double>(i) / 16000.0));
    }
    std::vector<int16_t> out(480, 0);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(VME_ApplyResample(in.data(), out.data(), handle), 0);
    }
    int peak = 0;
    for (int16_t v : out) {
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    EXPECT_GT(peak, 4000) << "the tone comes through";
    EXPECT_EQ(VME_ApplyResample(in.data(), nullptr, handle), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    EXPECT_EQ(VME_ReinitResample(handle), 0);
    EXPECT_EQ(VME_CloseResample(handle), 0);
    EXPECT_EQ(VME_CloseResample(nullptr), -1);
    EXPECT_EQ(VME_OpenResample(0, 48000, &handle), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
}

// The hub keeps a clock compensation from its creation on; without the
// engine there is nothing to read.
TEST_F(RtpStatsTest, RecordAndPlayStatisticsNeedARecordAndReadTheCompensation)
{
    EXPECT_EQ(VME_GetRecAndPlayStats(nullptr), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    VME_REC_PLAY_STATS_STRU stats {};
    stats.aiWords[18] = 7;
    ASSERT_EQ(VME_GetRecAndPlayStats(&stats), 0);
    EXPECT_EQ(LastError(), VME_ERR_OK);
    EXPECT_EQ(stats.aiWords[18], 0);
    EXPECT_GE(stats.aiWords[5], 0) << "write count";
}

TEST_F(RtpStatsTest, InitialisationCountAndCallbacksOnlyBeforeInitialisation)
{
    int32_t state = -1;
    int32_t count = -1;
    ASSERT_EQ(VME_GetCountOfInit(&state, &count), 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(VME_RegEncrypt(nullptr, nullptr), -1);
    EXPECT_EQ(LastError(), 8U);
    EXPECT_EQ(VME_RegKeyLogCallback(nullptr, nullptr), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    ASSERT_EQ(VME_SetDTMFRedundant(channel_, 5), 0);
    VME_CHANNEL_STRU *record = nullptr;
    ASSERT_EQ(VME_EngineRun_GetChannel(&record, channel_), 0U);
    EXPECT_EQ(record->uiDtmfRedundancy, 1U);
    ASSERT_EQ(VME_SetDTMFRedundant(channel_, 0), 0);
    EXPECT_EQ(record->uiDtmfRedundancy, 0U);
}

}  // namespace
