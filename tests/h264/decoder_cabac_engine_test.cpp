// The decoder's CABAC engine against the encoder's arithmetic coder: random
// decisions on random context states, bypass and terminate bins decode to
// what was coded; the initialisation formula's packed states; the unary
// elements (ref_idx_l0, mb_qp_delta, mvd_l0) with their limits; bins read
// past the end of the data.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "h264/decoder/dec_cabac_engine.h"
#include "h264/encoder/cabac_coder.h"

namespace {

using namespace dodada::h264dec;
namespace enc = dodada::h264;

// Both sides start from the same (m, n) pairs at one QP.
struct Pair {
    enc::CabacCoder coder{};
    CabacEngine engine{};
    std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 16);
    size_t size = 0;

    Pair(uint32_t seed, int32_t qp)
    {
        std::mt19937 rng(seed);
        for (int i = 0; i < enc::kCabacContexts; ++i) {
            const int m = static_cast<int>(rng() % 61) - 30;
            const int n = static_cast<int>(rng() % 148) - 20;
            coder.state[i] = enc::VL264E_CabacInitState(m, n, qp);
            engine.ctx[i] = CabacInitContext(m, n, qp);
        }
        enc::VL264E_CabacEncodeInit(&coder, bytes.data(), bytes.data() + bytes.size());
    }
    void Finish()
    {
        enc::VL264E_CabacEncodeTerminal(&coder, 1);
        enc::VL264E_CabacEncodeFlush(&coder);
        size = static_cast<size_t>(coder.ptr - bytes.data());
        CabacStartEngine(&engine, bytes.data(), bytes.data() + size);
    }
    void Unary(int first, int second, int rest, int ones, bool terminated)
    {
        for (int i = 0; i < ones; ++i) {
            enc::VL264E_CabacEncodeDecision(&coder, i == 0 ? first : (i == 1 ? second : rest), 1);
        }
        if (terminated) {
            enc::VL264E_CabacEncodeDecision(&coder, ones == 0 ? first : (ones == 1 ? second : rest), 0);
        }
    }
};

TEST(DecoderCabacEngine, RandomBinsRoundTrip)
{
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        const int32_t qp = static_cast<int32_t>(seed * 9 % 52);
        Pair p(seed, qp);
        std::mt19937 rng(seed * 77);
        struct Op {
            int kind;  // 0 decision, 1 bypass, 2 terminate 0
            int ctx;
            int bin;
        };
        std::vector<Op> ops;
        for (int i = 0; i < 20000; ++i) {
            const int r = static_cast<int>(rng() % 100);
            Op op{r < 80 ? 0 : (r < 98 ? 1 : 2), static_cast<int>(rng() % enc::kCabacContexts), 0};
            // Mostly the context's current most probable symbol.
            op.bin = op.kind == 2 ? 0
                                  : (op.kind == 0 && rng() % 5 != 0 ? (p.coder.state[op.ctx] >> 6)
                                                                     : static_cast<int>(rng() % 2));
            if (op.kind == 0) {
                enc::VL264E_CabacEncodeDecision(&p.coder, op.ctx, op.bin);
            } else if (op.kind == 1) {
                enc::VL264E_CabacEncodeBypass(&p.coder, op.bin);
            } else {
                enc::VL264E_CabacEncodeTerminal(&p.coder, 0);
            }
            ops.push_back(op);
        }
        p.Finish();
        for (size_t i = 0; i < ops.size(); ++i) {
            const Op &op = ops[i];
            const int got = op.kind == 0
                                ? CabacDecodeDecision(&p.engine, op.ctx)
                                : (op.kind == 1 ? cabac_decode_bypass(&p.engine) : CabacDecodeTerminate(&p.engine));
            ASSERT_EQ(got, op.bin) << "bin " << i << " kind " << op.kind;
        }
        EXPECT_EQ(CabacDecodeTerminate(&p.engine), 1);
        EXPECT_EQ(p.engine.overrun, 0);
    }
}

TEST(DecoderCabacEngine, InitialisationPacksStateAndMps)
{
    struct Row {
        int m, n, qp;
        uint8_t packed;
    };
    const Row rows[] = {
        {0, 0, 26, 2 * 62},        // preCtxState clipped to 1: pStateIdx 62, MPS 0
        {0, 127, 26, 2 * 62 + 1},  // clipped to 126: pStateIdx 62, MPS 1
        {0, 63, 30, 0},            // 63: pStateIdx 0, MPS 0
        {0, 64, 30, 1},            // 64: pStateIdx 0, MPS 1
        {20, -15, 40, 2 * 28},     // (20 x 40) >> 4 - 15 = 35: pStateIdx 28, MPS 0
        {-9, 90, 20, 2 * 14 + 1},  // (-180 >> 4) + 90 = 78: pStateIdx 14, MPS 1
    };
    for (const Row &r : rows) {
        EXPECT_EQ(CabacInitContext(r.m, r.n, r.qp), r.packed) << r.m << " " << r.n << " " << r.qp;
    }
    // QP outside 0..51 is clipped as the slice QP range is.
    EXPECT_EQ(CabacInitContext(-16, 100, 60), CabacInitContext(-16, 100, 51));
}

TEST(DecoderCabacEngine, UnaryElementsAndTheirLimits)
{
    Pair p(11, 30);
    // ref_idx: 3 (ctxInc 2), then 32 one-bins.
    p.Unary(56, 58, 59, 3, true);
    p.Unary(54, 58, 59, 32, false);
    // mb_qp_delta: 25 (49 ones), -26 (52 ones), 26 (51 ones), 0, and 110
    // ones (cut at 103 bins: outside the range).
    p.Unary(61, 62, 63, 49, true);
    p.Unary(60, 62, 63, 52, true);
    p.Unary(60, 62, 63, 51, true);
    p.Unary(60, 62, 63, 0, true);
    p.Unary(60, 62, 63, 110, false);
    enc::VL264E_CabacEncodeDecision(&p.coder, 62, 0);
    // mvd values: prefix (truncated unary, cMax 9), Exp-Golomb order 3
    // suffix, sign.
    const int mvds[] = {0, 1, -1, 8, -9, 10, 100, -3000, 16384};
    const int kInc[9] = {0, 3, 4, 5, 6, 6, 6, 6, 6};
    for (int v : mvds) {
        const int a = std::abs(v);
        const int base = 47;
        const int prefix = a < 9 ? a : 9;
        for (int i = 0; i < prefix; ++i) {
            enc::VL264E_CabacEncodeDecision(&p.coder, base + (i == 0 ? 1 : kInc[i]), 1);
        }
        if (prefix < 9) {
            enc::VL264E_CabacEncodeDecision(&p.coder, base + (prefix == 0 ? 1 : kInc[prefix]), 0);
        } else {
            int rest = a - 9;
            int k = 3;
            while (rest >= (1 << k)) {
                enc::VL264E_CabacEncodeBypass(&p.coder, 1);
                rest -= 1 << k;
                ++k;
            }
            enc::VL264E_CabacEncodeBypass(&p.coder, 0);
            while (k-- > 0) {
                enc::VL264E_CabacEncodeBypass(&p.coder, (rest >> k) & 1);
            }
        }
        if (a != 0) {
            enc::VL264E_CabacEncodeBypass(&p.coder, v < 0 ? 1 : 0);
        }
    }
    p.Finish();
    EXPECT_EQ(cabac_decode_ref_idx(&p.engine, 2), 3);
    EXPECT_EQ(cabac_decode_ref_idx(&p.engine, 0), 127);
    EXPECT_EQ(decode_cabac_mb_dqp(&p.engine, true), 25);
    EXPECT_EQ(decode_cabac_mb_dqp(&p.engine, false), -26);
    EXPECT_EQ(decode_cabac_mb_dqp(&p.engine, false), 26);
    EXPECT_EQ(decode_cabac_mb_dqp(&p.engine, false), 0);
    const int cut = decode_cabac_mb_dqp(&p.engine, false);
    EXPECT_TRUE(cut < -26 || cut > 25) << cut;
    // The 7 one-bins left of the 110 and the closing zero.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(CabacDecodeDecision(&p.engine, 63), 1);
    }
    EXPECT_EQ(CabacDecodeDecision(&p.engine, 62), 0);
    for (int v : mvds) {
        EXPECT_EQ(cabac_decode_mvd(&p.engine, 47, 5), v);
    }
    EXPECT_EQ(CabacDecodeTerminate(&p.engine), 1);
}

// Two bytes of data: bins past the end read zeros, the overrun state is set
// once a refill starts more than two bytes beyond the end, and the unary
// loops then stop at once.
TEST(DecoderCabacEngine, BinsPastTheDataEnd)
{
    const uint8_t data[2] = {0xFF, 0xFF};
    CabacEngine e{};
    for (uint8_t &c : e.ctx) {
        c = 1;  // pStateIdx 0, MPS 1: every decision costs little
    }
    CabacStartEngine(&e, data, data + 2);
    int reads = 0;
    while (e.overrun == 0 && reads < 10000) {
        (void)cabac_decode_bypass(&e);
        ++reads;
    }
    EXPECT_EQ(e.overrun, 1);
    EXPECT_LT(reads, 100);
    EXPECT_LE(e.next, data + 2 + 4);
    const int ref = cabac_decode_ref_idx(&e, 0);
    EXPECT_LT(ref, 32);  // stopped by the overrun, not by 32 one-bins
    (void)decode_cabac_mb_dqp(&e, false);
    (void)cabac_decode_mvd(&e, 40, 0);
    EXPECT_EQ(e.overrun, 1);
}

}  // namespace
