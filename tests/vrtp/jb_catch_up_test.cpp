// A receiver that fell behind catches up: the receive path on the test
// clock is stopped for 5 s in the middle of a 15 fps fixture trace (the
// datagrams of those seconds wait in the socket, all of them or only what a
// socket buffer holds, and are read at 20 a millisecond beside the process
// steps and pulls when it goes on) and must be back at the delay it had
// before within a few seconds, dropping or hurrying what is late rather
// than keeping the delay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "fixture_access_units.h"
#include "jb_trace.h"
#include "jb_trace_log.h"
#include "vrtp_test_log.h"

namespace {

using vrtp_test::Bytes;
using vrtp_test::RunTrace;
using vrtp_test::TraceResult;
using vrtp_test::TraceSettings;

vrtp_test::FixtureAccessUnits *const g_fixtures = vrtp_test::FixtureAccessUnits::Register("vrtp_jb_catch_up");

// Sixty frames of IPPP at 352x288, a key frame every thirtieth.
const std::vector<Bytes> &Frames()
{
    dodada_fixture::EncodeSettings s;
    s.codec = dodada_fixture::VideoCodec::H264;
    s.name = "jbcatch264";
    s.width = 352;
    s.height = 288;
    s.frames = 60;
    s.keyint = 30;
    s.x264Extra = ":weightp=0";
    return g_fixtures->Get(s, nullptr);
}

constexpr int64_t kStallAtMs = 6000;
constexpr int64_t kStallMs = 5000;
constexpr int64_t kResumeMs = kStallAtMs + kStallMs;

constexpr uint32_t kSpacingMs = 66;
constexpr uint32_t kTimestampStep = 6000;

// The median delay (pull time less send time) of the frames pulled in
// [fromMs, toMs) of the trace; -1 when none was.
double MedianDelay(const TraceResult &r, int64_t fromMs, int64_t toMs)
{
    std::vector<double> delays;
    for (const vrtp_test::PulledFrame &f : r.frames) {
        const int64_t at = f.ms - vrtp_test::ManualClock::kStartMs;
        if (at < fromMs || at >= toMs) {
            continue;
        }
        const int64_t sent = static_cast<int64_t>((f.timestamp - 90000) / kTimestampStep) * kSpacingMs;
        delays.push_back(static_cast<double>(at - sent));
    }
    if (delays.empty()) {
        return -1;
    }
    std::sort(delays.begin(), delays.end());
    return delays[delays.size() / 2];
}

struct StallRow {
    std::string name;
    double lossRate;
    uint32_t jitterMs;
    size_t holdBytes;  // what the socket keeps of the stopped seconds
    bool decoderFirst;  // the decoding thread wakes first
};

class CatchUpTest : public vrtp_test::TraceLogFixture<::testing::TestWithParam<StallRow>> {};

// Before the stop the delay settles at the link's plus the buffer's jitter
// allowance; from 2 s after the receiver went on (each second from then to
// the end of the trace) it must be back within 20 % or 30 ms of that, with
// pictures coming at the source's rate.
TEST_P(CatchUpTest, DelayBackWithinSecondsOfGoingOn)
{
    const StallRow &row = GetParam();
    const std::vector<Bytes> &units = Frames();
    std::vector<Bytes> trace;
    for (int i = 0; i < 5; ++i) {
        trace.insert(trace.end(), units.begin(), units.end());  // 20 s
    }
    TraceSettings s;
    s.frameSpacingMs = kSpacingMs;
    s.timestampStep = kTimestampStep;
    s.stallDrainPerMs = 20;
    s.link.delayMs = 20;
    s.link.jitterMs = row.jitterMs;
    s.link.lossRate = row.lossRate;
    s.nack = row.lossRate > 0;
    s.seed = 61;
    s.tailMs = 200;
    s.stallAtMs = kStallAtMs;
    s.stallMs = kStallMs;
    s.stallHoldBytes = row.holdBytes;
    s.stallDecoderFirst = row.decoderFirst;
    size_t stalledBytes = 0;
    for (int64_t i = kStallAtMs / kSpacingMs; i < kResumeMs / kSpacingMs; ++i) {
        stalledBytes += trace[static_cast<size_t>(i)].size();
    }
    const TraceResult r = RunTrace(trace, s);
    const double before = MedianDelay(r, 2000, kStallAtMs);
    std::vector<double> after;
    std::string seconds;
    for (int64_t k = 0; k < 8; ++k) {
        after.push_back(MedianDelay(r, kResumeMs + k * 1000, kResumeMs + (k + 1) * 1000));
        seconds += " " + std::to_string(static_cast<int>(after.back()));
    }
    size_t lateFrames = 0;
    for (const vrtp_test::PulledFrame &f : r.frames) {
        lateFrames += f.ms - vrtp_test::ManualClock::kStartMs >= kResumeMs + 2000 ? 1 : 0;
    }
    std::printf("%s: %zu bytes sent in the stop; delay before it %.0f ms; the seconds after it:%s ms; %zu frames "
                "from 2 s after\n",
                row.name.c_str(), stalledBytes, before, seconds.c_str(), lateFrames);
    ASSERT_GT(before, 0);
    const double bound = std::max(before * 1.2, before + 30);
    for (size_t k = 2; k < after.size(); ++k) {
        EXPECT_GE(after[k], 0) << "no frame in second " << k << " after the stop";
        EXPECT_LE(after[k], bound) << "second " << k << " after the stop";
    }
    // From 2 s after the stop to the end of the trace (7 s of it, 105
    // frames sent), nearly every frame comes out.
    EXPECT_GE(lateFrames, 100U);
    if (row.holdBytes == SIZE_MAX && row.lossRate == 0) {
        // Every frame is there to catch up on: nothing is thrown away for a
        // key frame, whichever thread looked first.
        EXPECT_EQ(r.keyRequests, 0U);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stall, CatchUpTest,
    ::testing::Values(StallRow{"EverythingHeld", 0.0, 20, SIZE_MAX, true},
                      StallRow{"EverythingHeldProcessStepFirst", 0.0, 20, SIZE_MAX, false},
                      StallRow{"SocketOverflows", 0.0, 20, 60000, true},
                      StallRow{"TenPercentLossFortyMsJitter", 0.10, 40, 60000, true},
                      StallRow{"TenPercentLossProcessStepFirst", 0.10, 40, 60000, false}),
    [](const ::testing::TestParamInfo<StallRow> &info) { return info.param.name; });

}  // namespace
