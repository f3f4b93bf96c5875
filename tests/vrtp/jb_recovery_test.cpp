// The receive path under seeded loss: H.264 and H.265 IPPP fixture streams
// cut by our dividers, protected by Sec3 or RERS, dropped by the seeded
// impairment stage (random loss with bursts), rebuilt by the FEC decoder
// under the jitter buffer's scheduling and pulled with GetFrame. No frame
// may come out corrupt; FEC must complete more frames than the same seed
// without it; NACK resends complete their frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "fixture_access_units.h"
#include "hevc_idr_w_radl.h"
#include "jb_trace.h"
#include "jb_trace_log.h"
#include "vrtp/frame/nal_info.h"
#include "vrtp_test_log.h"

namespace {

using dodada_fixture::EncodeSettings;
using dodada_fixture::VideoCodec;
using vrtp_test::Bytes;
using vrtp_test::RunTrace;
using vrtp_test::TraceResult;
using vrtp_test::TraceSettings;

vrtp_test::FixtureAccessUnits *const g_fixtures = vrtp_test::FixtureAccessUnits::Register("vrtp_jb");

// IPPP access units, 352x288 (a key frame spans more than one group), two
// key frames, made once per program (x264 without weighted prediction, as
// our own encoder).
const std::vector<Bytes> &Frames(VrtpCodecType codec)
{
    EncodeSettings s;
    s.codec = codec == VRTP_CODEC_H264 ? VideoCodec::H264 : VideoCodec::H265;
    s.name = codec == VRTP_CODEC_H264 ? "jb264" : "jb265";
    s.width = 352;
    s.height = 288;
    s.frames = 60;
    s.keyint = 30;
    s.x264Extra = ":weightp=0";  // the reference parser reads no weighted-prediction tables
    s.x265Extra = ":info=0";
    // The receive side classifies IDR_W_RADL.
    return g_fixtures->Get(s, codec == VRTP_CODEC_H265 ? &vrtp_test::RewriteIdrNLpAsIdrWRadl : nullptr);
}

// The units a frame carries on the wire (AUD and SEI are never sent).
std::vector<Bytes> SourceUnits(VrtpCodecType codec, const Bytes &au)
{
    std::vector<vrtp::NalInfo> units;
    if (codec == VRTP_CODEC_H264) {
        vrtp::H264Info::FindNal(au.data(), static_cast<uint32_t>(au.size()), units);
    } else {
        vrtp::H265Info::FindNal(au.data(), static_cast<uint32_t>(au.size()), units);
    }
    std::vector<Bytes> out;
    for (const vrtp::NalInfo &u : units) {
        out.emplace_back(u.data, u.data + u.size);
    }
    return out;
}

std::vector<Bytes> BuiltUnits(const Bytes &frame)
{
    std::vector<Bytes> out;
    for (const auto &span : dodada_fixture::SplitNalUnits(frame.data(), frame.size())) {
        out.emplace_back(frame.begin() + static_cast<std::ptrdiff_t>(span.offset),
                         frame.begin() + static_cast<std::ptrdiff_t>(span.offset + span.size));
    }
    return out;
}

// Frames pulled whose units differ from their source frame's.
uint32_t CorruptFrames(VrtpCodecType codec, const std::vector<Bytes> &units, const TraceResult &r)
{
    uint32_t corrupt = 0;
    for (const vrtp_test::PulledFrame &f : r.frames) {
        const uint32_t index = (f.timestamp - 90000) / 3000;
        if (index >= units.size() || BuiltUnits(f.bytes) != SourceUnits(codec, units[index])) {
            ++corrupt;
            ADD_FAILURE() << "frame " << index << " (ts " << f.timestamp << ") came out corrupt";
        }
    }
    return corrupt;
}

impairment::Settings LossyLink()
{
    impairment::Settings link;
    link.lossRate = 0.05;
    link.burstStartRate = 0.005;
    link.burstMeanLength = 2;
    link.delayMs = 20;
    return link;
}

struct RecoveryRow {
    std::string name;
    VrtpCodecType codec;
    uint32_t fecType;
    uint32_t redRate;
    uint64_t seed;
};

class RecoveryTest : public vrtp_test::TraceLogFixture<::testing::TestWithParam<RecoveryRow>> {};

TEST_P(RecoveryTest, FecCompletesMoreFramesAndNoneIsCorrupt)
{
    const RecoveryRow &row = GetParam();
    const std::vector<Bytes> &units = Frames(row.codec);
    ASSERT_EQ(units.size(), 60U);

    TraceSettings withFec;
    withFec.codec = row.codec;
    withFec.fecType = row.fecType;
    withFec.redRate = row.redRate;
    withFec.link = LossyLink();
    withFec.seed = row.seed;
    const TraceResult fec = RunTrace(units, withFec);

    TraceSettings plain = withFec;
    plain.fecType = 0;
    const TraceResult bare = RunTrace(units, plain);

    EXPECT_EQ(CorruptFrames(row.codec, units, fec), 0U);
    EXPECT_EQ(CorruptFrames(row.codec, units, bare), 0U);
    EXPECT_GT(fec.recovered, 0U);
    EXPECT_GT(fec.frames.size(), bare.frames.size());
    EXPECT_EQ(fec.failedPulls, 0U);
    std::printf("%s: %zu of %zu frames with FEC (%u packets rebuilt, %u key requests), %zu without\n",
                row.name.c_str(), fec.frames.size(), units.size(), fec.recovered, fec.keyRequests,
                bare.frames.size());
}

INSTANTIATE_TEST_SUITE_P(
    SeededLoss, RecoveryTest,
    ::testing::Values(RecoveryRow{"h264_sec3", VRTP_CODEC_H264, VRTP_FEC_SEC3, 50, 11},
                      RecoveryRow{"h264_rers", VRTP_CODEC_H264, VRTP_FEC_RERS, 40, 12},
                      RecoveryRow{"h265_sec3", VRTP_CODEC_H265, VRTP_FEC_SEC3, 50, 13},
                      RecoveryRow{"h265_rers", VRTP_CODEC_H265, VRTP_FEC_RERS, 50, 14}),
    [](const ::testing::TestParamInfo<RecoveryRow> &info) { return info.param.name; });

class ReceivePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vrtp_test::TestLog::Install(std::getenv("JB_DEBUG") != nullptr ? VRTP_LOG_DEBUG : VRTP_LOG_WARNING);
    }
    void TearDown() override
    {
        if (HasFailure() && std::getenv("JB_DEBUG") != nullptr) {
            const auto lines = vrtp_test::TestLog::Get().Lines();
            for (size_t i = 0; i < lines.size(); ++i) {
                std::printf("%s\n", lines[i].c_str());
            }
        }
        vrtp_test::TestLog::Install(VRTP_LOG_NONE);
    }
};

TEST_F(ReceivePathTest, NackResendsCompleteTheirFrames)
{
    const std::vector<Bytes> &units = Frames(VRTP_CODEC_H264);
    TraceSettings s;
    s.link = LossyLink();
    s.seed = 21;
    s.nack = true;
    const TraceResult nack = RunTrace(units, s);
    s.nack = false;
    const TraceResult bare = RunTrace(units, s);
    EXPECT_EQ(CorruptFrames(VRTP_CODEC_H264, units, nack), 0U);
    EXPECT_GT(nack.resent, 0U);
    EXPECT_EQ(nack.frames.size(), units.size());
    EXPECT_LT(bare.frames.size(), units.size());
}

TEST_F(ReceivePathTest, RersRepairsNothingBeforeAKeyGroupAndAsksForKeyFrames)
{
    const std::vector<Bytes> &units = Frames(VRTP_CODEC_H264);
    TraceSettings s;
    s.fecType = VRTP_FEC_RERS;
    s.redRate = 50;
    s.link.lossRate = 0.05;
    s.seed = 31;
    s.tailMs = 200;
    // The first key frame never arrives; the second is 30 frames (1 s) on.
    // Cut the trace before it: 2.5 s of P frames.
    std::vector<Bytes> noKey(units.begin(), units.begin() + 29);
    for (int i = 0; i < 2; ++i) {
        noKey.insert(noKey.end(), units.begin() + 1, units.begin() + 29);
    }
    s.frameSpacingMs = 33;
    const TraceResult r = RunTrace(noKey, s, [](uint32_t frame, const vrtp_test::FecSentPacket &) { return frame == 0; });
    EXPECT_EQ(r.recovered, 0U);
    EXPECT_GT(r.keyRequests, 0U);
    EXPECT_TRUE(r.frames.empty());
}

TEST_F(ReceivePathTest, Sec3RepairsAtTheKthPacketOfAGroup)
{
    const std::vector<Bytes> &units = Frames(VRTP_CODEC_H264);
    vrtp_test::ManualClock clock;
    VrtpRtpParams params = vrtp_test::FecRtpParams(1000);
    vrtp_test::FecSender sender(VRTP_CODEC_H264, VRTP_FEC_SEC3, 30, params);
    std::vector<Bytes> copies(units.begin(), units.begin() + 2);
    for (uint32_t i = 0; i < copies.size(); ++i) {
        VrtpFrameInfo frame = vrtp_test::TraceFrameInfo(copies[i], i);
        ASSERT_EQ(sender.InputFrame(frame), 0);
    }
    params.enableBwe = 0;
    vrtp_test::TraceReceiver receiver(clock, VRTP_CODEC_H264, VRTP_FEC_SEC3, params);
    // The first group: its media packets, then its FEC packets.
    const auto &sent = sender.Sent();
    size_t firstFec = 0;
    while (firstFec < sent.size() && !sent[firstFec].isFec) {
        ++firstFec;
    }
    ASSERT_LT(firstFec, sent.size());
    ASSERT_GE(firstFec, 2U);
    for (size_t i = 0; i < firstFec; ++i) {
        if (i == 1) {
            continue;  // lost
        }
        ASSERT_EQ(receiver.Deliver(sent[i].bytes), 0);
        clock.Advance(1);
    }
    EXPECT_EQ(receiver.jb->RecoveredPackets(), 0U);  // k - 1 packets present
    ASSERT_EQ(receiver.Deliver(sent[firstFec].bytes), 0);  // the k-th
    // The lost media packet is back (and the group's FEC packets not yet
    // received with it): nothing is missing up to the FEC packet.
    EXPECT_GE(receiver.jb->RecoveredPackets(), 1U);
    std::vector<uint16_t> lost;
    ASSERT_EQ(receiver.jb->GetLostPacketSn(lost), 0);
    for (uint16_t seq : lost) {
        EXPECT_GT(static_cast<uint16_t>(seq - vrtp_test::SeqOf(sent[0].bytes)), firstFec) << "still missing " << seq;
    }
}

// Output timing: an even 30 fps trace with 40 ms of network jitter leaves
// GetFrame at the source's spacing.
TEST_F(ReceivePathTest, PullsAtTheSourceSpacingUnderJitter)
{
    const std::vector<Bytes> &units = Frames(VRTP_CODEC_H264);
    TraceSettings s;
    s.link.delayMs = 20;
    s.link.jitterMs = 40;
    s.seed = 41;
    const TraceResult r = RunTrace(units, s);
    ASSERT_EQ(CorruptFrames(VRTP_CODEC_H264, units, r), 0U);
    ASSERT_EQ(r.frames.size(), units.size());
    // Spacing of the frames after the first second (the rate is learnt).
    std::vector<int64_t> gaps;
    for (size_t i = 31; i < r.frames.size(); ++i) {
        gaps.push_back(r.frames[i].ms - r.frames[i - 1].ms);
    }
    int64_t sum = 0;
    int64_t worst = 0;
    for (int64_t g : gaps) {
        sum += g;
        worst = std::max(worst, g);
    }
    const double mean = static_cast<double>(sum) / static_cast<double>(gaps.size());
    std::printf("spacing: mean %.1f ms, largest %lld ms, effective jitter %u ms\n", mean,
                static_cast<long long>(worst), r.pkt.effectiveJitter);
    EXPECT_NEAR(mean, 33.3, 3.0);
    EXPECT_LE(worst, 80);
    EXPECT_GE(r.pkt.effectiveJitter, 30U);
}

// A jitter spike: three frames held back by 250 ms, two seconds apart.
// The effective jitter follows the peaks once enough of them recur (the
// build estimator from the second, the network one from the third), then
// falls back to the base once no peak came for twice their period.
TEST_F(ReceivePathTest, EffectiveJitterRisesWithRecurringSpikesThenDecays)
{
    const std::vector<Bytes> &units = Frames(VRTP_CODEC_H264);
    std::vector<Bytes> trace;
    for (int i = 0; i < 6; ++i) {
        trace.insert(trace.end(), units.begin(), units.end());  // 12 s, a key frame every second
    }
    const std::vector<uint32_t> spikes = {60, 120, 180};
    TraceSettings s;
    s.link.delayMs = 20;
    s.link.jitterMs = 10;
    s.seed = 51;
    s.tailMs = 500;
    s.extraDelayMs = [&](uint32_t frame) {
        return std::find(spikes.begin(), spikes.end(), frame) != spikes.end() ? 250U : 0U;
    };
    const int64_t start = vrtp_test::ManualClock::kStartMs;
    uint32_t before = 0;       // largest before the first spike
    uint32_t afterFirst = 0;   // largest between the first and the second spike
    uint32_t afterThird = 0;   // largest in the second after the third spike
    uint32_t atEnd = 0;
    const auto watch = [&](int64_t now, vrtp::JitterBuffer &jb) {
        const int64_t t = now - start;
        const uint32_t jitter = jb.EffectiveJitter();
        if (t > 1000 && t < 60 * 33) {
            before = std::max(before, jitter);
        } else if (t > 60 * 33 && t < 120 * 33) {
            afterFirst = std::max(afterFirst, jitter);
        } else if (t > 180 * 33 + 250 && t < 180 * 33 + 1250) {
            afterThird = std::max(afterThird, jitter);
        }
        atEnd = jitter;
    };
    const TraceResult r = RunTrace(trace, s, nullptr, watch);
    std::printf("effective jitter: %u ms before, %u ms after the first, %u ms after the third spike, %u ms at the end\n",
                before, afterFirst, afterThird, atEnd);
    EXPECT_EQ(r.failedPulls, 0U);
    EXPECT_LT(before, 100U);
    EXPECT_LT(afterFirst, 100U);  // one peak only starts the timing
    EXPECT_GE(afterThird, 150U);  // (3 x base + 7 x 250) / 10 and above
    EXPECT_LT(atEnd, 100U);  // 6 s without a spike: more than twice the 2 s period
    EXPECT_GE(r.frames.size(), trace.size() - 10);
}

}  // namespace
