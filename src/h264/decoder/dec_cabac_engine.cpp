/*
 * Builds the state table at compile time, starts the arithmetic engine and its contexts, and
 * decodes the terminating bin and the unary elements. CabacStartEngine sets the arithmetic state
 * and CabacInitContexts the contexts; both are needed before context-coded bins are decoded. The
 * element functions run on a CabacRegs copy and must store it back, while contexts, read position
 * and overrun state change in the engine itself. The overrun state, set by the refill near the
 * end, stops the unary loops once the data is used up.
 */
#include "h264/decoder/dec_cabac_engine.h"

#include "h264/common/cabac_tables.h"

namespace dodada::h264dec {

namespace {

constexpr int32_t kMaxStateIndex = 62;  // the top state 63 is kept for the terminating bin

constexpr CabacStateRow StateRow(int packed)
{
    const int p = packed >> 1;
    const int mps = packed & 1;
    CabacStateRow row{};
    for (int q = 0; q < 4; ++q) {
        row.lpsByQ |= uint32_t{h264::kCabacRangeLps[p][q]} << (8 * q);
    }
    // The most probable symbol moves the state up but never into 63: packed 125 (p = 62, MPS 1)
    // stays 125.
    row.next[0] = static_cast<uint8_t>(2 * (p < kMaxStateIndex ? p + 1 : p) + mps);
    // At p = 0 a least probable symbol swaps the MPS instead, so packed 0 and 1 lead to each
    // other.
    row.next[1] = static_cast<uint8_t>(p == 0 ? 1 - mps : 2 * h264::kCabacTransLps[p] + mps);
    return row;
}

constexpr CabacStateTable MakeStateTable()
{
    CabacStateTable t{};
    for (int s = 0; s < 128; ++s) {
        t.rows[s] = StateRow(s);
    }
    // Starts at 1 because 0 has no top bit. A range of 100 has top bit 6 and gets shift 2, which
    // makes it 400.
    for (int range = 1; range < 512; ++range) {
        int top = 0;
        while ((range >> (top + 1)) != 0) {
            ++top;
        }
        t.renormShift[range] = static_cast<uint8_t>(8 - top);
    }
    return t;
}

void Renormalise(CabacEngine *e)
{
    CabacRegs r = CabacLoadRegs(e);
    const int32_t shift = __builtin_clz(r.range) - 23;
    r.range <<= shift;
    // Value is not shifted: doubling the range while lowering bitsHeld by one leaves the scaled
    // range, and so the comparison, unchanged.
    r.bitsHeld -= shift;
    if (r.bitsHeld < 0) {
        cabac_refill(r);
    }
    CabacStoreRegs(e, r);
}

}  // namespace

constinit const CabacStateTable kCabacStates = MakeStateTable();

uint32_t CabacRefillBytesNearEnd(CabacEngine *e)
{
    // Once overrun, next stays put and each further refill gives zeros. With one byte left, the
    // first refill returns it above a zero byte, the second returns zeros, and the third sets the
    // state.
    if (e->next - e->end > 2) {
        e->overrun = 1;
        return 0;
    }
    uint32_t bytes = 0;
    for (int i = 0; i < 2; ++i) {
        const uint8_t *p = e->next + i;
        bytes = (bytes << 8) | (p < e->end ? *p : 0u);
    }
    e->next += 2;
    return bytes;
}

void CabacStartEngine(CabacEngine *e, const uint8_t *data, const uint8_t *end)
{
    e->start = data;
    e->end = end;
    e->overrun = 0;
    uint64_t v = 0;
    for (int i = 0; i < 3; ++i) {
        v = (v << 8) | (data + i < end ? data[i] : 0u);
    }
    // May already lie past end for data under three bytes; the excess counts towards the overrun.
    e->next = data + 3;
    e->value = v;
    e->bitsHeld = 15;  // the top 9 of the 24 bits are the offset
    e->range = 510;
}

uint8_t CabacInitContext(int32_t m, int32_t n, int32_t sliceQp)
{
    const int32_t qp = sliceQp < 0 ? 0 : (sliceQp > 51 ? 51 : sliceQp);
    int32_t pre = ((m * qp) >> 4) + n;
    pre = pre < 1 ? 1 : (pre > 126 ? 126 : pre);
    // The clamp to 1..126 keeps p within 0..62. With m = 10, n = 20 and QP 32, pre is 20 + 20 =
    // 40, giving p = 23, MPS 0 and packed 46.
    return static_cast<uint8_t>(pre <= 63 ? 2 * (63 - pre) : 2 * (pre - 64) + 1);
}

void CabacInitContexts(CabacEngine *e, const int8_t (*mn)[2], int32_t count, int32_t sliceQp)
{
    for (int32_t i = 0; i < count && i < kCabacContextCount; ++i) {
        e->ctx[i] = CabacInitContext(mn[i][0], mn[i][1], sliceQp);
    }
}

int32_t CabacDecodeTerminate(CabacEngine *e)
{
    // The terminating bin takes a fixed 2 off the range and uses no context. On a 1 the state is
    // left without renormalising.
    e->range -= 2;
    const uint64_t scaled = uint64_t{e->range} << e->bitsHeld;
    if (e->value >= scaled) {
        return 1;
    }
    // The range was at least 256, so it is now at least 254 and one shift is enough.
    if (e->range < 256) {
        Renormalise(e);
    }
    return 0;
}

namespace {

// The unary elements on a local copy of the arithmetic state (see
// CabacRegs); ctx points at the element's ctxIdxOffset.

int32_t RefIdxBins(CabacRegs &r, uint8_t *ctx, int32_t ctxInc)
{
    if (CabacDecide(r, ctx + ctxInc) == 0) {
        return 0;
    }
    int32_t value = 1;
    uint8_t *bin = ctx + 4;
    while (!CabacOverrun(r) && CabacDecide(r, bin) != 0) {
        bin = ctx + 5;
        // value counts the one-bins including the first: 1, 1, 0 gives 2. The cap bounds the loop
        // on damaged data.
        if (++value >= 32) {
            return 127;
        }
    }
    return value;
}

int32_t MbQpDeltaBins(CabacRegs &r, uint8_t *ctx, bool previousNonZero)
{
    if (CabacDecide(r, ctx + (previousNonZero ? 1 : 0)) == 0) {
        return 0;
    }
    int32_t count = 1;
    uint8_t *bin = ctx + 2;
    // The count is tested before the decision, so no bin is consumed once the limit is reached.
    while (!CabacOverrun(r) && count < 103 && CabacDecide(r, bin) != 0) {
        bin = ctx + 3;
        ++count;
    }
    return (count & 1) != 0 ? (count + 1) / 2 : -(count / 2);
}

int32_t MvdBins(CabacRegs &r, uint8_t *ctx, int32_t absSum)
{
    // Sums 0..2 select context 0, 3..32 context 1 and larger ones context 2.
    const int32_t inc0 = absSum < 3 ? 0 : (absSum <= 32 ? 1 : 2);
    if (CabacDecide(r, ctx + inc0) == 0) {
        return 0;
    }
    constexpr int32_t kPrefixInc[8] = {3, 4, 5, 6, 6, 6, 6, 6};
    int32_t prefix = 1;
    while (prefix < 9 && !CabacOverrun(r) && CabacDecide(r, ctx + kPrefixInc[prefix - 1]) != 0) {
        ++prefix;
    }
    int32_t value = prefix;
    // Nine one-bins mean that a suffix follows. Each leading one adds 1 << k and lengthens the
    // tail by a bit: suffix 1, 0, 0101 gives 9 + 8 + 5 = 22.
    if (prefix >= 9) {
        // Exp-Golomb suffix of order 3 in bypass bins.
        int32_t k = 3;
        int32_t ones = 0;
        while (!CabacOverrun(r) && CabacBypass(r) != 0) {
            value += 1 << k;
            ++k;
            // Keeps the shifts and the sum within int32; this exit reads neither tail nor sign.
            if (++ones > 21) {
                return -1;
            }
        }
        int32_t bits = 0;
        while (k-- > 0) {
            bits = (bits << 1) | CabacBypass(r);
        }
        value += bits;
    }
    // A sign bin follows just for nonzero values, as zero returned above.
    return CabacBypass(r) != 0 ? -value : value;
}

}  // namespace

int32_t cabac_decode_ref_idx(CabacEngine *e, int32_t ctxInc)
{
    CabacRegs r = CabacLoadRegs(e);
    const int32_t value = RefIdxBins(r, e->ctx + 54, ctxInc);
    CabacStoreRegs(e, r);
    return value;
}

int32_t decode_cabac_mb_dqp(CabacEngine *e, bool previousNonZero)
{
    CabacRegs r = CabacLoadRegs(e);
    const int32_t value = MbQpDeltaBins(r, e->ctx + 60, previousNonZero);
    CabacStoreRegs(e, r);
    return value;
}

int32_t cabac_decode_mvd(CabacEngine *e, int32_t ctxOffset, int32_t absSum)
{
    CabacRegs r = CabacLoadRegs(e);
    const int32_t value = MvdBins(r, e->ctx + ctxOffset, absSum);
    CabacStoreRegs(e, r);
    return value;
}

}  // namespace dodada::h264dec
