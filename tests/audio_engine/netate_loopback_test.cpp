// The network adaptation at work on a looped call: channel A sends through
// the seeded impairment stage with bursty (Gilbert-Elliott) loss of about
// 10 % to channel B, whose loss reports travel back in its RTCP. With the
// adaptation on, the reports raise A's redundancy level, A's packets carry
// redundant blocks, and B's jitter buffer misses far fewer packets than
// with the adaptation off under the same loss pattern. Real time, as the
// adaptation's reorder wait and report timing run on the engine clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "engine_loopback.h"
#include "speech_fixture.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 20;
constexpr uint64_t kSeed = 7;

// A gliding tone with a slow tremolo: the encoder never idles.
std::vector<int16_t> Signal()
{
    std::vector<int16_t> x(static_cast<size_t>(kRate) * kSeconds);
    double phase = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += 2 * M_PI * (300.0 + 50.0 * t) / kRate;
        const double tremolo = 0.6 + 0.4 * std::sin(2 * M_PI * 3 * t);
        x[i] = static_cast<int16_t>(12000.0 * tremolo * std::sin(phase));
    }
    return x;
}

engine_loopback::Report Call(const dodada_test::TempDir &dir, bool adaptation)
{
    engine_loopback::Options options;
    options.in = dir.Join("in.wav");
    options.out = dir.Join(adaptation ? "on.wav" : "off.wav");
    // A burst starts at 3.7 % of the packets and lasts 3 on average:
    // about 10 % lost.
    options.burstStartPercent = 3.7;
    options.burstMeanLength = 3;
    options.adaptation = adaptation;
    options.seed = kSeed;
    options.tailSeconds = 0.5;
    return engine_loopback::Run(options);
}

TEST(NetateLoopbackTest, ReportsRaiseRedundancyAndTheJitterBufferMissesLess)
{
    dodada_test::TempDir dir("netate_loop");
    ASSERT_TRUE(dodada_fixture::WriteWavMono16(dir.Join("in.wav"), Signal(), kRate));

    const engine_loopback::Report off = Call(dir, false);
    ASSERT_TRUE(off.ok) << off.error;
    const engine_loopback::Report on = Call(dir, true);
    ASSERT_TRUE(on.ok) << on.error;

    for (const engine_loopback::Report *r : {&off, &on}) {
        ASSERT_GT(r->rtpSent, 500U);
        const double loss = static_cast<double>(r->rtpLost) / static_cast<double>(r->rtpSent);
        // Measured 8.3 % for this seed; the stage's pattern, not the engine.
        EXPECT_GT(loss, 0.06);
        EXPECT_LT(loss, 0.14);
    }
    EXPECT_EQ(off.redPackets, 0U);
    EXPECT_EQ(off.maxRedLevel, 0);
    // Measured: level 6 (the highest depth of the preset) within the first
    // seconds, and 88 % of the packets redundant.
    EXPECT_GE(on.maxRedLevel, 2);
    EXPECT_GT(on.redPackets, on.rtpSent / 2);
    // Measured over 20 s: 14 to 28 packets missed against 84 to 87 without
    // the adaptation (the first seconds, before the first reports, are
    // unprotected); asserted: at most 60 % of them.
    EXPECT_GT(off.jbLost, 40U);
    EXPECT_LE(on.jbLost * 10, off.jbLost * 6);
    RecordProperty("jb_lost_off", static_cast<int>(off.jbLost));
    RecordProperty("jb_lost_on", static_cast<int>(on.jbLost));
}

}  // namespace
