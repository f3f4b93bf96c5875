// Rate control on scripted costs and frame sizes: derived values, the first
// frame's fall-back, QP limits, macroblock QPs, skip mode, the predictor
// clamp and the mean bit rate of a closed loop with a simple size model.
#include "h264/encoder/rate_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace dodada::h264 {
namespace {

// Drives the rate control without an encoder: the tests feed it frame costs and made-up frame
// sizes and check the QPs and state that result. The constructor derives the settings from type,
// rate and picture size, then initialises and resets the controller. Frame closes the loop, since
// the QP chosen for a macroblock sets its bits, and those bits are reported back and shape later
// choices. Tests that need one rule alone skip Frame and call the limit, macroblock or predictor
// functions directly on rc.
struct RcFixture {
    RateControl rc{};
    std::vector<double> rows;
    RcSettings s{};

    explicit RcFixture(uint32_t type, double kbps = 500, double fps = 25, int32_t mbW = 22, int32_t mbH = 18)
    {
        s.type = type;
        s.mbWidth = mbW;
        s.mbHeight = mbH;
        s.pixels = mbW * mbH * 256;
        s.keyInterval = 0;
        s.frameRate = fps;
        s.bitRate = kbps * 1000;
        s.maxBitRate = kbps * 1000 * 1.5;
        s.peakRatio = 1.0;
        const int32_t maxRows = mbW > mbH ? mbW : mbH;
        rows.assign(VL264E_RcRowBytes(maxRows) / sizeof(double), 0.0);
        // The controller works on memory owned by rows, so rows must not be resized or destroyed
        // while rc is in use. The larger picture dimension sets its size.
        VL264E_InitRc(&rc, rows.data(), maxRows);
        // s was zero-initialised, so minQp and maxQp are 0 here and the type's own limits hold
        // until a test sets both and calls VL264E_RcSetLimits.
        VL264E_ResetRc(&rc, &s);
    }

    // One frame through start, every macroblock and end; the frame's bits
    // follow bits = k x cost / qscale(QP) spread evenly over macroblocks.
    int32_t Frame(bool idr, int64_t cost, uint64_t counter, double k = 6.0, int64_t *bitsOut = nullptr,
                  int32_t nalRefIdc = 2)
    {
        // The division drops the remainder: a cost of 60000 over 396 macroblocks gives 151 each,
        // 59796 in all, while info.cost keeps the full 60000.
        std::vector<int32_t> mbCosts(static_cast<size_t>(s.mbWidth * s.mbHeight),
                                     static_cast<int32_t>(cost / (s.mbWidth * s.mbHeight)));
        RcFrameInfo info{};
        info.idr = idr ? 1 : 0;
        info.layers = 1;
        info.nalRefIdc = nalRefIdc;
        info.cost = cost;
        info.frameCounter = counter;
        info.mbCosts = mbCosts.data();
        const int32_t qp = VL264E_RcFrameStart(&rc, &info);
        VL264E_RcContextShare(&rc, 0, s.mbHeight);
        int64_t total = 0;
        for (int32_t y = 0; y < s.mbHeight; y++) {
            for (int32_t x = 0; x < s.mbWidth; x++) {
                const int32_t mbQp = VL264E_RcMBStart(&rc, nalRefIdc != 0, 0.0);
                // Bits are truncated per macroblock. With cost 151, k = 6 and QP 24 this is 6 x
                // 151 / 3.4 = 266 bits, or 105336 for the 396 macroblocks.
                const auto bits = static_cast<int64_t>(k * static_cast<double>(mbCosts[0]) / RcQscale(mbQp));
                total += bits;
                VL264E_RcMBEnd(&rc, bits, x, y);
            }
        }
        VL264E_RcFrameEnd(&rc, total);
        if (bitsOut != nullptr) {
            *bitsOut = total;
        }
        // This is the frame's QP; the macroblock QPs used for the bits above can differ from it.
        return qp;
    }
};

TEST(RateControl, QscaleConversions)
{
    EXPECT_NEAR(RcQscale(24), 3.4, 1e-12);
    // The scale doubles every 6 QPs, so two steps up from 24 give 3.4 x 2^(1/3).
    EXPECT_NEAR(RcQscale(26), 4.283731569642569, 1e-12);
    for (double qp : {0.0, 12.0, 26.5, 51.0, 69.0}) {
        EXPECT_NEAR(RcQp(RcQscale(qp)), qp, 1e-9);
    }
}

TEST(RateControl, DerivedValuesAt500kAnd25fps)
{
    for (uint32_t type : {0u, 1u, 2u}) {
        RcFixture f(type);
        EXPECT_DOUBLE_EQ(f.rc.bitsPerFrame, 20000.0);
        // Five seconds at 500 kbit/s, and fill starts at half of it.
        EXPECT_DOUBLE_EQ(f.rc.bufferSize, 2500000.0);
        EXPECT_EQ(f.rc.fill, 1250000);
        EXPECT_NEAR(f.rc.decay, 0.85, 1e-12);
        EXPECT_EQ(f.rc.singleFrame, 0);
        if (type == 0) {
            // 25 frames are one second, and 25 x 20000 bits give the starting windowSum; the other
            // types use half the frames, rounded down to 12, and start from an empty sum.
            EXPECT_EQ(f.rc.windowLen, 25);
            EXPECT_DOUBLE_EQ(f.rc.windowTarget, 1000000.0);
            EXPECT_DOUBLE_EQ(f.rc.windowSum, 500000.0);
            EXPECT_DOUBLE_EQ(f.rc.wantedWindow, 0.0);
        } else {
            EXPECT_EQ(f.rc.windowLen, 12);
            EXPECT_DOUBLE_EQ(f.rc.windowTarget, 500000.0);
            EXPECT_DOUBLE_EQ(f.rc.windowSum, 0.0);
            EXPECT_DOUBLE_EQ(f.rc.wantedWindow, 20000.0);
        }
    }
}

TEST(RateControl, TypeLimits)
{
    RcFixture t0(0);
    EXPECT_EQ(t0.rc.floorQp, 13.0);
    EXPECT_EQ(t0.rc.ceilQp, 48.0);
    RcFixture t1(1);
    EXPECT_EQ(t1.rc.floorQp, 0.0);
    EXPECT_EQ(t1.rc.ceilQp, 51.0);
    RcFixture t2small(2, 500, 25, 44, 36);  // 704x576 exactly: the larger floor
    EXPECT_EQ(t2small.rc.floorQp, 24.0);
    // 40x23 is 920 macroblocks, below the 1584 of the picture above, so the lower floor applies.
    RcFixture t2(2, 500, 25, 40, 23);
    EXPECT_EQ(t2.rc.floorQp, 22.0);
}

TEST(RateControl, FirstFrameWithZeroCostFallsBackToQp24)
{
    for (uint32_t type : {0u, 1u, 2u}) {
        RcFixture f(type);
        EXPECT_EQ(f.Frame(true, 0, 0), 24) << "type " << type;
    }
}

TEST(RateControl, Type0CeilingRaisedForOneFrameAfterCostJump)
{
    RcFixture f(0);
    // The first call has no earlier cost to compare with, so it cannot count as a jump. Later
    // calls compare with the cost of the call before: 1.8 x 18000 = 32400, which 32401 just
    // passes.
    VL264E_RcType0Ceiling(&f.rc, 10000);
    EXPECT_EQ(f.rc.ceilQp, 48.0);
    VL264E_RcType0Ceiling(&f.rc, 18000);  // exactly 1.8x: no jump
    EXPECT_EQ(f.rc.ceilQp, 48.0);
    VL264E_RcType0Ceiling(&f.rc, 32401);  // above 1.8x
    EXPECT_EQ(f.rc.ceilQp, 51.0);         // 48 + 5 capped at 51
    VL264E_RcType0Ceiling(&f.rc, 32401);
    EXPECT_EQ(f.rc.ceilQp, 48.0);

    RcFixture caller(0);
    caller.s.minQp = 20;
    caller.s.maxQp = 40;
    VL264E_RcSetLimits(&caller.rc, &caller.s);
    VL264E_RcType0Ceiling(&caller.rc, 100);
    // Ten times the earlier cost is a jump, but a ceiling set by the caller is not raised.
    VL264E_RcType0Ceiling(&caller.rc, 1000);
    EXPECT_EQ(caller.rc.ceilQp, 40.0);
}

TEST(RateControl, Type1Limits)
{
    RcFixture f(1);
    // A share of 0.96 selects the narrower band of 22 to 44, and 0.5 the band of 26 to 45.
    VL264E_RcType1Limits(&f.rc, &f.s, 0, 5000, 0.96, 0);
    EXPECT_EQ(f.rc.floorQp, 22.0);
    EXPECT_EQ(f.rc.ceilQp, 44.0);
    VL264E_RcType1Limits(&f.rc, &f.s, 0, 5000, 0.5, 0);
    EXPECT_EQ(f.rc.floorQp, 26.0);
    EXPECT_EQ(f.rc.ceilQp, 45.0);

    // Screen content: 22x18 macroblocks, 20x16 interior blocks.
    RcFixture d(1);
    d.s.desktopShare = 1;
    d.s.adaptQpMax = 1;
    VL264E_RcType1Limits(&d.rc, &d.s, 1, 320 * 400, 1.0, 0);  // c = 400: a = 3
    EXPECT_EQ(d.rc.ceilQp, 41.0);
    EXPECT_EQ(d.rc.floorQp, 26.0);
    // Still frames (cost below 1.5 x 396) lower the ceiling by 0.5 each,
    // never below the floor.
    for (int i = 1; i <= 4; i++) {
        VL264E_RcType1Limits(&d.rc, &d.s, 0, 100, 0.0, 0);
        EXPECT_EQ(d.rc.floorQp, 13.0);
        EXPECT_DOUBLE_EQ(d.rc.ceilQp, 39.0 - 0.5 * i);
    }
    // A cost of 16000 is well above the still-frame bound of 594, so the ceiling returns to 45 at
    // once instead of climbing back from 37.
    VL264E_RcType1Limits(&d.rc, &d.s, 0, 320 * 50, 0.1, 1);
    EXPECT_EQ(d.rc.floorQp, 26.0);
    EXPECT_EQ(d.rc.ceilQp, 45.0);
    // With the same cost, the larger share alone narrows the band from both ends.
    VL264E_RcType1Limits(&d.rc, &d.s, 0, 320 * 50, 0.9, 1);
    EXPECT_EQ(d.rc.floorQp, 31.0);
    EXPECT_EQ(d.rc.ceilQp, 39.0);
}

TEST(RateControl, ReferenceMacroblocksHalfAQpLower)
{
    // A reference macroblock takes qpFloat rounded down and the others take it rounded to nearest,
    // so 30.7 gives 30 and 31. The type 0 limits of 13 and 48 are applied as well, as the last two
    // cases show.
    RcFixture f(0);
    const struct {
        double qp;
        int32_t ref;
        int32_t nonRef;
    } cases[] = {{30.5, 30, 31}, {30.2, 30, 30}, {30.7, 30, 31}, {12.0, 13, 13}, {60.0, 48, 48}};
    for (const auto &c : cases) {
        f.rc.qpFloat = c.qp;
        EXPECT_EQ(VL264E_RcMBStart(&f.rc, 1, 0.0), c.ref) << c.qp;
        EXPECT_EQ(VL264E_RcMBStart(&f.rc, 0, 0.0), c.nonRef) << c.qp;
    }
}

TEST(RateControl, CallerLimitsHoldForEveryFrameAndMacroblock)
{
    for (uint32_t type : {0u, 1u, 2u}) {
        RcFixture f(type);
        f.s.minQp = 30;
        f.s.maxQp = 35;
        VL264E_RcSetLimits(&f.rc, &f.s);
        for (uint64_t i = 0; i < 60; i++) {
            // Costs from very easy to very hard, with scene cuts.
            const int64_t cost = (i % 17 == 5) ? 900000 : 2000 + static_cast<int64_t>(i % 7) * 30000;
            // Both limit functions can move the floor and ceiling, so they run before Frame for
            // all three types, and the caller's 30 to 35 must survive them.
            VL264E_RcType0Ceiling(&f.rc, cost);
            VL264E_RcType1Limits(&f.rc, &f.s, i == 0, cost, 0.5, 0);
            const int32_t qp = f.Frame(i % 30 == 0, cost, i);
            EXPECT_GE(qp, 30);
            EXPECT_LE(qp, 35);
            for (int32_t ref : {0, 1}) {
                const int32_t mbQp = VL264E_RcMBStart(&f.rc, ref, 0.0);
                EXPECT_GE(mbQp, 30);
                EXPECT_LE(mbQp, 35);
            }
        }
    }
}

TEST(RateControl, SkipModeKeepsTheLastFrameQp)
{
    RcFixture f(2);
    f.Frame(true, 40000, 0);
    const double qp = f.rc.qpFloat;
    const RateControl before = f.rc;
    f.s.skipMode = 1;
    VL264E_SetBitRate(&f.rc, 0, &f.s);
    // 100000 bits are five times the frame budget of 20000, so counting them would visibly change
    // the state compared below.
    VL264E_RcMBEnd(&f.rc, 100000, f.s.mbWidth - 1, 0);
    VL264E_RcFrameEnd(&f.rc, 100000);
    EXPECT_EQ(f.rc.qpFloat, qp);
    EXPECT_EQ(f.rc.fill, before.fill);
    EXPECT_EQ(f.rc.rowBits[0], before.rowBits[0]);
    EXPECT_EQ(VL264E_RcMBStart(&f.rc, 1, 0.0), static_cast<int32_t>(qp));
}

TEST(RateControl, PredictorUpdateClamp)
{
    // The fields are coeff, count, decay, offset and the minimum coefficient. coeff and count are
    // decayed sums, so the current estimate is coeff / count, here 2.
    RcPredictor p{2.0, 1.0, 0.5, 0.0, 0.5};
    // Cost below 10: no change.
    VL264E_RcPredictorUpdate(&p, 2, 4.0, 9.0, 1e6);
    EXPECT_EQ(p.coeff, 2.0);
    EXPECT_EQ(p.count, 1.0);
    // Types 1 and 2: n = 4 x 10000 / 1000 = 40, clamped to 3; offset
    // 40000 - 3000 >= 0 is kept.
    VL264E_RcPredictorUpdate(&p, 2, 4.0, 1000.0, 10000.0);
    // The old sum decays to 2 x 0.5 = 1 before the new value is added. The clamp of 3 is 1.5 times
    // the old estimate, and count becomes 1 x 0.5 + 1.
    EXPECT_DOUBLE_EQ(p.coeff, 1.0 + 3.0);
    EXPECT_DOUBLE_EQ(p.offset, 37000.0);
    EXPECT_DOUBLE_EQ(p.count, 1.5);
    // Far below: n = 0.004 clamped up to c / 1.5 gives a negative offset,
    // so the unclamped coefficient is added and no offset.
    RcPredictor q{2.0, 1.0, 0.5, 0.0, 0.5};
    VL264E_RcPredictorUpdate(&q, 2, 4.0, 1000.0, 1.0);
    // The lower clamp would be 2 / 1.5 = 1.33, and 4 - 1333 is negative, so 4 x 1 / 1000 = 0.004
    // goes in unclamped.
    EXPECT_DOUBLE_EQ(q.coeff, 1.0 + 0.004);
    EXPECT_DOUBLE_EQ(q.offset, 0.0);
    // Type 0 keeps the minimum coefficient.
    RcPredictor r{2.0, 1.0, 0.5, 0.0, 0.75};
    VL264E_RcPredictorUpdate(&r, 0, 4.0, 1000.0, 1.0);
    EXPECT_DOUBLE_EQ(r.coeff, 1.0 + 0.75);
}

TEST(RateControl, ClosedLoopMeanRateNearTarget)
{
    // A scripted sequence with a size model the predictors must learn; the
    // rate must settle near the target for every type and three rates.
    for (uint32_t type : {0u, 1u, 2u}) {
        for (double kbps : {200.0, 500.0, 1500.0}) {
            RcFixture f(type, kbps, 15);
            double sum = 0;
            const int frames = 90;
            for (int i = 0; i < frames; i++) {
                int64_t bits = 0;
                // Costs average 68000, so the size model needs a QP of about 43 at 200 kbit/s and
                // about 26 at 1500, both inside type 0's limits of 13 to 48.
                const int64_t cost = 60000 + (i % 5) * 4000;
                f.Frame(i == 0, cost, static_cast<uint64_t>(i), 6.0, &bits);
                // The first 30 frames are left out while the predictors learn, so the mean covers
                // 60 frames, or four seconds.
                if (i >= 30) {
                    sum += static_cast<double>(bits);
                }
            }
            const double rate = sum / (frames - 30) * 15;
            std::printf("type %u at %.0f kbit/s: %.3f of the target\n", type, kbps, rate / (kbps * 1000));
            EXPECT_NEAR(rate / (kbps * 1000), 1.0, 0.1) << "type " << type << " at " << kbps;
        }
    }
}

}  // namespace
}  // namespace dodada::h264
