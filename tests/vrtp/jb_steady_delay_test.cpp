// The receive buffer holds a frame no longer than the jitter asks for: on
// the test clock, one-packet frames at 15 fps cross a link of 20 ms (and a
// little jitter) with three frames at 3 s delayed by a burst, as behind a
// queue that filled and drained; once the jitter estimate has let the
// burst go, frames must come out within the estimate of being complete,
// every one of them, at the source's pace. (The output interval alone kept
// the delay a late frame had set, up to a whole frame's spacing, for the
// rest of the call.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "jb_harness.h"
#include "vrtp/jitter/jitter_buffer.h"
#include "vrtp_manual_clock.h"
#include "vrtp_test_log.h"

namespace {

using vrtp_test::ManualClock;
using vrtp_test::SynthPacket;
using vrtp_test::Unit;

constexpr int64_t kSpacingMs = 66;
constexpr uint32_t kTsStep = 90 * kSpacingMs;
constexpr uint32_t kFirstTs = 90000;
constexpr uint32_t kFrames = 180;  // 12 s
constexpr int64_t kLinkMs = 20;
constexpr uint32_t kBurstFrame = 45;
constexpr int64_t kBurstMs[] = {200, 130, 60};
constexpr int64_t kSettledMs = 9000;  // more than 5 s after the burst

struct SteadyRow {
    std::string name;
    uint32_t jitterMs;  // each packet's extra delay drawn from 0..jitterMs
};

struct Pulled {
    int64_t ms;
    uint32_t timestamp;
};

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())))];
}

class SteadyDelayTest : public ::testing::TestWithParam<SteadyRow> {};

TEST_P(SteadyDelayTest, HoldsNoLongerThanTheJitterAsks)
{
    const SteadyRow &row = GetParam();
    vrtp_test::TestLog::Install(VRTP_LOG_NONE);
    ManualClock clock;
    vrtp::PacketPool pool;
    pool.CreateStreamLock(0);
    vrtp_test::RecordingJbEvents events;
    auto jb = std::make_unique<vrtp::JitterBuffer>(VrtpPacketId{7, 100});
    VrtpCodecParams codec{VRTP_CODEC_H264, 0, 500, 0};
    jb->SetCodecParams(codec);
    jb->EnableReferenceExt(1);
    VrtpJitterBufferParams params{vrtp::JB_POLICY_PULL, 0};
    jb->SetParams(params);
    jb->RegisterJbEventCallback(&events);

    // Every packet by the millisecond it arrives.
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> jitter(0, row.jitterMs);
    std::multimap<int64_t, SynthPacket> arrivals;
    uint16_t seq = 1;
    for (uint32_t i = 0; i < kFrames; ++i) {
        const uint32_t ts = kFirstTs + i * kTsStep;
        const int64_t burst = i >= kBurstFrame && i - kBurstFrame < std::size(kBurstMs) ? kBurstMs[i - kBurstFrame] : 0;
        const int64_t at = static_cast<int64_t>(i) * kSpacingMs + kLinkMs + burst;
        SynthPacket p;
        p.timestamp = ts;
        p.refTs = i == 0 ? 0 : ts - kTsStep;
        if (i == 0) {
            p.seq = seq++;
            p.unit = Unit::kSps;
            p.marker = false;
            arrivals.emplace(at, p);
            p.unit = Unit::kIdr;
            p.marker = true;
        } else {
            p.unit = Unit::kSlice;
        }
        p.seq = seq++;
        p.tag = static_cast<uint8_t>(p.seq);
        arrivals.emplace(at + jitter(random), p);
    }
    std::vector<Pulled> pulled;
    const int64_t start = clock.Ms();
    const int64_t end = static_cast<int64_t>(kFrames) * kSpacingMs + 500;
    for (int64_t t = 0; t <= end; ++t) {
        while (!arrivals.empty() && arrivals.begin()->first <= t) {
            vrtp::PacketWrapper *w = vrtp_test::MakeSynthPacket(pool, arrivals.begin()->second, clock.Ms());
            (void)jb->InputPacket(w);
            w->Release();
            arrivals.erase(arrivals.begin());
        }
        jb->ProcessEvent();
        for (int guard = 0; guard < 10; ++guard) {
            VrtpFrameInfo info{};
            const int32_t ret = jb->GetFrame(info);
            delete[] info.data;
            if (ret != 1) {
                break;
            }
            pulled.push_back({clock.Ms() - start, info.timestamp});
        }
        clock.Advance(1);
    }
    std::vector<double> holds;    // beyond the link's worst delay
    std::vector<double> spacings;
    int64_t previous = -1;
    for (const Pulled &f : pulled) {
        if (f.ms < kSettledMs) {
            continue;
        }
        const int64_t sent = static_cast<int64_t>((f.timestamp - kFirstTs) / kTsStep) * kSpacingMs;
        holds.push_back(static_cast<double>(f.ms - sent - kLinkMs - row.jitterMs));
        if (previous >= 0) {
            spacings.push_back(static_cast<double>(f.ms - previous));
        }
        previous = f.ms;
    }
    const uint32_t estimate = jb->EffectiveJitter();
    const double hold = Percentile(holds, 0.5);
    std::printf("%s: %zu frames pulled of %u; held beyond the link's worst p50 %.0f p95 %.0f ms; jitter estimate "
                "%u ms; spacing p5 %.0f p95 %.0f ms\n",
                row.name.c_str(), pulled.size(), kFrames, hold, Percentile(holds, 0.95), estimate,
                Percentile(spacings, 0.05), Percentile(spacings, 0.95));
    // Holding less must drop nothing and keep the source's pace.
    EXPECT_EQ(pulled.size(), kFrames);
    EXPECT_EQ(events.keyRequests, 0U);
    EXPECT_GT(Percentile(spacings, 0.05), kSpacingMs / 2);
    EXPECT_LT(Percentile(spacings, 0.95), 3 * kSpacingMs / 2);
    // The frames wait no longer than the estimate after the link's worst.
    EXPECT_LE(hold, static_cast<double>(estimate));
    EXPECT_LT(hold, kSpacingMs / 2);
}

INSTANTIATE_TEST_SUITE_P(Links, SteadyDelayTest,
                         ::testing::Values(SteadyRow{"NoJitter", 0}, SteadyRow{"FiveMsJitter", 5},
                                           SteadyRow{"FifteenMsJitter", 15}),
                         [](const ::testing::TestParamInfo<SteadyRow> &info) { return info.param.name; });

}  // namespace
