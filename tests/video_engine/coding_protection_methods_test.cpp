// NACK, FEC and NACK-with-FEC protection methods.
#include <gtest/gtest.h>

#include <vector>

#include "video_engine/coding/fec_tables.h"
#include "video_engine/coding/protection_methods.h"

using namespace vme_engine;

namespace {

// lossPr whose loss index (x 255 x 1.1) is exactly `loss255`.
float LossPrFor(int loss255)
{
    // The added half puts the product midway between two whole numbers, so float rounding cannot
    // tip the truncated index to a neighbour: for 40, 40.5 / 280.5 x 280.5 is about 40.5, which
    // truncates to 40.
    return (loss255 + 0.5f) / 280.5f;
}

// Fields not set here stay zero through the value initialisation, so a test that needs a
// round-trip time, a FEC type or one of the enable switches has to set it. The three loss limits
// differ on purpose: an expected table column of 2 - 2, 3 - 2 or 4 - 2 then shows which limit the
// method picked.
LossProtParameters Params(float lossPr, float bitRate, float frameRate)
{
    LossProtParameters p{};
    p.lossPr = lossPr;
    p.bitRate = bitRate;
    p.frameRate = frameRate;
    p.maxLost1 = 2;
    p.maxLost2 = 3;
    p.maxLost3 = 4;
    p.packetsPerFrame = 1.0f;
    p.packetsPerFrameKey = 4.0f;
    p.lenRatio = 1.0f;
    return p;
}

// Both setters append to one vector, so a test can check their order as well as their arguments.
// Quality values are stored with 100 added, which keeps a quality of 0 apart from a key-frame
// period of 0.
class RecordingEncoderSetting : public VCMEncoderSettingCallback {
public:
    int32_t SetKeyFramePeriodAtLowBitrate(uint32_t period) override
    {
        calls.push_back(static_cast<int>(period));
        return 0;
    }
    int32_t SetCodecHighQuality(uint32_t quality) override
    {
        calls.push_back(100 + static_cast<int>(quality));
        return 0;
    }
    // Reports success but neither records the call nor writes the two output references.
    int32_t GetEncResizeResolution(uint32_t, uint32_t, uint32_t, uint32_t &, uint32_t &) override
    {
        return 0;
    }
    std::vector<int> calls;
};

}  // namespace

// Zero loss has to win over the FEC type, the reference and multi-frame switches, and the bit rate
// per frame.
TEST(ProtectionMethodsTest, ZeroLossGivesZeroFecFactors)
{
    struct Case {
        uint32_t fecType;
        uint32_t enableMulRef;
        uint32_t enableMultiframe;
        float bitRate;
        float frameRate;
    };
    const Case cases[] = {
        {0, 0, 0, 300.0f, 15.0f}, {0, 1, 0, 100.0f, 5.0f}, {1, 0, 1, 600.0f, 30.0f},
        {1, 1, 0, 2000.0f, 10.0f}, {2, 1, 0, 300.0f, 15.0f},
    };
    for (const Case &c : cases) {
        // A fresh method for each case keeps loss history and factors from an earlier case out of
        // the result.
        VCMFecMethod fec(1);
        LossProtParameters p = Params(0.0f, c.bitRate, c.frameRate);
        p.fecType = c.fecType;
        p.enableMulRef = c.enableMulRef;
        p.enableMultiframe = c.enableMultiframe;
        ASSERT_TRUE(fec.UpdateParameters(&p));
        EXPECT_EQ(0, fec.FactorD()) << c.fecType;
        EXPECT_EQ(0, fec.FactorKey()) << c.fecType;
        EXPECT_EQ(0, fec.FactorNRD()) << c.fecType;
        EXPECT_FLOAT_EQ(0.0f, fec.Cost());
    }
}

// Non-reference frames: same factor as delta frames from loss 26 (or under
// 8 fps), none below 13, the loss-0 column in between.
TEST(ProtectionMethodsTest, NonReferenceFactorFollowsLossBands)
{
    struct Case {
        int loss255;
        float frameRate;
        int wantColumn;  // -1: no protection, -2: same as delta
    };
    const Case cases[] = {{20, 15.0f, 0}, {12, 15.0f, -1}, {30, 15.0f, -2}, {20, 5.0f, -2}};
    for (const Case &c : cases) {
        VCMFecMethod fec(1);
        // Scaling the bit rate with the frame rate holds every case at 20 kbit per frame, hence
        // row 19 for delta frames. Key frames count as 50 kbit, hence row 49. Only the loss and
        // the frame rate can then change the outcome.
        LossProtParameters p = Params(LossPrFor(c.loss255), 20.0f * c.frameRate, c.frameRate);
        p.fecType = 0;
        p.enableMulRef = 1;
        ASSERT_TRUE(fec.UpdateParameters(&p));
        // Stops the case here if the filtered loss is off, because the expected table entries
        // below are looked up with the same index.
        ASSERT_EQ(c.loss255, fec.FilterLoss());
        const FecTriple &delta = kFecTableA[0][19][c.loss255];
        EXPECT_EQ(delta.factor, fec.FactorD()) << c.loss255;
        EXPECT_EQ(delta.media, fec.MediaPkt()) << c.loss255;
        // Key frames: 2.5 x the frame size.
        EXPECT_EQ(kFecTableA[0][49][c.loss255].factor, fec.FactorKey()) << c.loss255;
        if (c.wantColumn == -1) {
            EXPECT_EQ(0, fec.FactorNRD());
        } else if (c.wantColumn == -2) {
            EXPECT_EQ(fec.FactorD(), fec.FactorNRD());
        } else {
            // Loss 20 at 15 fps lies between the two limits: the row stays that of the delta
            // frame, but the column is 0 instead of 20.
            EXPECT_EQ(kFecTableA[0][19][0].factor, fec.FactorNRD()) << c.loss255;
            EXPECT_EQ(kFecTableA[0][19][0].media, fec.MediaNumNRD()) << c.loss255;
        }
    }
}

// Multi-frame groups: 15 fps fits three frames in 250 ms (table B3, third
// continuous-loss count); the switch lasts one update.
TEST(ProtectionMethodsTest, MultiframeGroupsUseTheirTableForOneUpdate)
{
    VCMFecMethod fec(1);
    // 600 / 15 gives 40 kbit per frame. In these tables three loss steps share a column, so loss
    // 40 lands in column 13.
    LossProtParameters p = Params(LossPrFor(40), 600.0f, 15.0f);
    p.fecType = 1;
    p.enableMultiframe = 1;
    ASSERT_TRUE(fec.UpdateParameters(&p));
    EXPECT_EQ(3, fec.MaxMultiframeNum());
    const FecTriple &e = kFecTableB3[12][4 - 2][40 / 3];  // 40 kbit per frame -> bucket 12
    EXPECT_EQ(e.factor, fec.FactorD());
    EXPECT_EQ(e.third, fec.MultiFrmNum());
    EXPECT_EQ(fec.FactorD(), fec.FactorNRD());
    EXPECT_EQ(0u, fec.EnableMultiframe());
    // Key frames use B1 with the single-frame continuous-loss count.
    EXPECT_EQ(kFecTableB1[32][0][40 / 3].factor, fec.FactorKey());

    // 6 fps fits two frames.
    p.frameRate = 6.0f;
    // 240 / 6 is again 40 kbit per frame, so the bucket stays 12 and only the table and the loss
    // limit change. The parameters still carry enableMultiframe = 1, which switches grouping on
    // again for this update.
    p.bitRate = 240.0f;
    ASSERT_TRUE(fec.UpdateParameters(&p));
    EXPECT_EQ(2, fec.MaxMultiframeNum());
    EXPECT_EQ(kFecTableB2[12][3 - 2][40 / 3].factor, fec.FactorD());
    // A frame rate of 0 gives no multi-frame group and no division by zero.
    p.frameRate = 0.0f;
    ASSERT_TRUE(fec.UpdateParameters(&p));
    EXPECT_EQ(1, fec.MaxMultiframeNum());
    EXPECT_EQ(kFecTableB1[0][0][40 / 3].factor, fec.FactorD());
}

// The percentage goes through the same x 255 x 1.1 scaling as a measured loss: 10 percent gives
// 28.05, so index 28, and 1 percent gives 2.8, so index 2. A loss of 100 percent would give 280
// but is held at column 128, and a frame size of 500 is held at row 69 for both frame kinds.
TEST(ProtectionMethodsTest, InitialLossRateByMode)
{
    struct Case {
        uint32_t mode;
        uint32_t frameSize;
        uint32_t lossPercent;
        uint8_t wantD;
        uint8_t wantKey;
    };
    const Case cases[] = {
        {31, 20, 5, 255, 255},   // loss 14, fixed rates
        {31, 20, 0, 0, 0},
        {31, 20, 1, 102, 102},   // loss 2
        {1, 20, 10, kFecTableA[2][19][28].factor, kFecTableA[2][49][28].factor},
        {1, 500, 100, kFecTableA[2][69][128].factor, kFecTableA[2][69][128].factor},
        {32, 30, 10, kFecTableB3[9][2][28 / 3].factor, kFecTableB3[24][2][28 / 3].factor},
        {1, 20, 0, 0, 0},
    };
    for (const Case &c : cases) {
        VCMFecMethod fec(1);
        EXPECT_EQ(1, fec.SetIniteLossRate(c.mode, c.frameSize, c.lossPercent));
        EXPECT_EQ(c.wantD, fec.FactorD()) << c.mode << " " << c.lossPercent;
        EXPECT_EQ(c.wantD, fec.FactorNRD()) << c.mode << " " << c.lossPercent;
        EXPECT_EQ(c.wantKey, fec.FactorKey()) << c.mode << " " << c.lossPercent;
    }
    // A pure NACK method accepts the call and returns 1, yet its FEC factor stays 0.
    VCMNackMethod nack(1);
    EXPECT_EQ(1, nack.SetIniteLossRate(31, 20, 5));
    EXPECT_EQ(0, nack.FactorD());
}

// The two limits differ by one step. NACK remains usable at an RTT of exactly 200, while the
// effective loss is already the full 0.2 x 255 = 51 there and is 0 only below 200. Efficiency is
// computed even when the method is refused; the cost then drops to 0.
TEST(ProtectionMethodsTest, NackUsableUpToItsRttThreshold)
{
    struct Case {
        uint32_t rtt;
        bool usable;
        uint8_t effectiveLoss;
    };
    const Case cases[] = {{199, true, 0}, {200, true, 51}, {201, false, 51}};
    for (const Case &c : cases) {
        VCMNackMethod nack(1);
        LossProtParameters p = Params(0.2f, 500.0f, 15.0f);
        p.rtt = c.rtt;
        EXPECT_EQ(c.usable, nack.UpdateParameters(&p)) << c.rtt;
        EXPECT_EQ(c.effectiveLoss, nack.EffectiveLoss()) << c.rtt;
        EXPECT_NEAR(0.2f * 500.0f / 1.2f, nack.Efficiency(), 1e-3f);
        EXPECT_FLOAT_EQ(c.usable ? nack.Efficiency() : 0.0f, nack.Cost()) << c.rtt;
    }
}

TEST(ProtectionMethodsTest, NackFecAtShortRttLeavesFactorsAlone)
{
    // The object is new, so the zeros below are its starting values, which the short round trip
    // must not replace.
    VCMNackFecMethod method(1);
    LossProtParameters p = Params(0.2f, 500.0f, 15.0f);
    p.rtt = 10;
    EXPECT_TRUE(method.UpdateParameters(&p));
    EXPECT_EQ(0, method.FactorD());
    EXPECT_EQ(0, method.FactorKey());
    EXPECT_EQ(0, method.EffectiveLoss());
    EXPECT_FLOAT_EQ(0.0f, method.Cost());
}

TEST(ProtectionMethodsTest, NackFecFactorsFromTableP)
{
    // 300 kbit/s at 15 fps: 20 kbit per frame (row 3), 3 packets, boost 0.5;
    // loss 0.1 -> 25 of 255.
    VCMNackFecMethod method(1);
    LossProtParameters p = Params(0.1f, 300.0f, 15.0f);
    p.rtt = 50;
    ASSERT_TRUE(method.UpdateParameters(&p));
    // The delta factor adds 127.5 / 3 = 42.5 to half the table entry and is then held between 51
    // and 128.
    int d = std::min(128, std::max(51, static_cast<int>(127.5f / 3 + 0.5f * kFecTableP[3][25])));
    // The key factor is the largest of its own table entry, twice the delta factor and the loss
    // itself, again capped at 128.
    int k = std::min(128, std::max({static_cast<int>(kFecTableP[16][25]), std::min(2 * d, 128), 25}));
    EXPECT_EQ(NackFecConvertFactor(static_cast<uint8_t>(d)), method.FactorD());
    EXPECT_EQ(NackFecConvertFactor(static_cast<uint8_t>(k)), method.FactorKey());
    // The weight table is indexed by the RTT and holds fractions in units of 1 / 4096, applied
    // here to the loss of 25.
    EXPECT_EQ(static_cast<uint8_t>(kFecTableW[50] / 4096.0f * 25), method.EffectiveLoss());
    float s = 25.0f / 255.0f;
    // With s about 0.098 this comes to roughly 26.8 kbit/s.
    EXPECT_NEAR(s * 300.0f / (s + 1.0f), method.Cost(), 1e-3f);
    EXPECT_TRUE(method.UseUepKey());

    // Beyond 100 ms the efficiency comes from the previous delta factor.
    uint8_t previous = method.FactorD();
    // The old factor has to be read before this update, since the update computes the efficiency
    // from it and may then replace it.
    p.rtt = 150;
    ASSERT_TRUE(method.UpdateParameters(&p));
    EXPECT_NEAR(previous / 255.0f * 300.0f, method.Cost(), 1e-3f);
}

TEST(ProtectionMethodsTest, ConvertFactor)
{
    // The expected values fit 255 x f / (255 - f), rounded and capped at 255: 51 gives 63.75, so
    // 64, and 128 gives 257, so 255. An input of 255 would make the divisor zero and yields 0
    // instead.
    const int cases[][2] = {{0, 0}, {255, 0}, {128, 255}, {51, 64}, {127, 253}};
    for (const auto &c : cases) {
        EXPECT_EQ(c[1], NackFecConvertFactor(static_cast<uint8_t>(c[0]))) << c[0];
    }
}

TEST(ProtectionMethodsTest, PreparingRollsTheEncoderBack)
{
    VCMFecMethod fec(1);
    LossProtParameters p = Params(0.2f, 80.0f, 15.0f);
    EXPECT_EQ(0, fec.PreparingForUpdateParameters(&p));  // no callback: nothing to do
    RecordingEncoderSetting cb;
    fec.SetEncoderSettingCallback(&cb);
    for (float rate : {80.0f, 100.0f, 500.0f}) {
        // Each rate has to produce the full pair by itself: first period 0, then quality 0,
        // recorded as 100.
        cb.calls.clear();
        p.bitRate = rate;
        EXPECT_EQ(0, fec.PreparingForUpdateParameters(&p));
        EXPECT_EQ((std::vector<int>{0, 100}), cb.calls) << rate;
    }
}

TEST(ProtectionMethodsTest, MaxPayloadSizeRange)
{
    VCMNackMethod nack(1);
    // Both ends of the range 300 to 1500 are accepted. The refused 1501 comes last, so the check
    // after the loop also shows that a refusal keeps the stored size.
    const std::pair<uint32_t, bool> cases[] = {{299, false}, {300, true}, {1500, true}, {1501, false}};
    for (const auto &c : cases) {
        EXPECT_EQ(c.second, nack.SetMaxPayLoadSize(c.first)) << c.first;
    }
    EXPECT_EQ(1500u, nack.MaxPayloadSize());
}
