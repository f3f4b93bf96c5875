#include "h264/decoder/dec_cabac_engine.h"

#include "h264/encoder/cabac_coder.h"

namespace dodada::h264dec {

namespace {

// The transition and LPS-range tables on the packed state 2 x pStateIdx +
// valMPS, laid out from the coder's tables (which pack the state as the
// 7-bit initialisation value).
struct PackedTables {
    uint8_t lps[128][4];
    uint8_t next[2][128];  // by decoded bin
};

constexpr int CoderState(int packed)
{
    const int p = packed >> 1;
    return (packed & 1) != 0 ? 64 + p : 63 - p;
}

constexpr int Packed(int coderState)
{
    return coderState >= 64 ? 2 * (coderState - 64) + 1 : 2 * (63 - coderState);
}

PackedTables MakeTables()
{
    PackedTables t{};
    for (int s = 0; s < 128; ++s) {
        const int c = CoderState(s);
        for (int q = 0; q < 4; ++q) {
            t.lps[s][q] = h264::CABAC_RANGE_LPS_TABLE[c][q];
        }
        for (int bin = 0; bin < 2; ++bin) {
            t.next[bin][s] = static_cast<uint8_t>(Packed(h264::CABAC_TRANSITION_TABLE[bin][c]));
        }
    }
    return t;
}

const PackedTables &Tables()
{
    static const PackedTables tables = MakeTables();
    return tables;
}

void Renormalise(CabacEngine *e)
{
    CabacRegs r = CabacLoadRegs(e);
    const int32_t shift = __builtin_clz(r.range) - 23;
    r.range <<= shift;
    if (r.bitsHeld < shift) {
        CabacRefill(r);
    }
    r.bitsHeld -= shift;
    CabacStoreRegs(e, r);
}

}  // namespace

void CabacStartEngine(CabacEngine *e, const uint8_t *data, const uint8_t *end)
{
    const PackedTables &t = Tables();
    e->lpsTable = t.lps;
    e->nextTable = t.next;
    e->start = data;
    e->end = end;
    e->overrun = 0;
    uint64_t v = 0;
    for (int i = 0; i < 3; ++i) {
        v = (v << 8) | (data + i < end ? data[i] : 0u);
    }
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
    e->range -= 2;
    const uint64_t scaled = uint64_t{e->range} << e->bitsHeld;
    if (e->value >= scaled) {
        return 1;
    }
    if (e->range < 256) {
        Renormalise(e);
    }
    return 0;
}

int32_t CabacDecodeRefIdx(CabacEngine *e, int32_t ctxInc)
{
    if (CabacDecodeDecision(e, 54 + ctxInc) == 0) {
        return 0;
    }
    int32_t value = 1;
    int32_t ctx = 58;
    while (e->overrun == 0 && CabacDecodeDecision(e, ctx) != 0) {
        ctx = 59;
        if (++value >= 32) {
            return 127;
        }
    }
    return value;
}

int32_t CabacDecodeMbQpDelta(CabacEngine *e, bool previousNonZero)
{
    if (CabacDecodeDecision(e, 60 + (previousNonZero ? 1 : 0)) == 0) {
        return 0;
    }
    int32_t count = 1;
    int32_t ctx = 62;
    while (e->overrun == 0 && count < 103 && CabacDecodeDecision(e, ctx) != 0) {
        ctx = 63;
        ++count;
    }
    return (count & 1) != 0 ? (count + 1) / 2 : -(count / 2);
}

int32_t CabacDecodeMvd(CabacEngine *e, int32_t ctxOffset, int32_t absSum)
{
    const int32_t inc0 = absSum < 3 ? 0 : (absSum <= 32 ? 1 : 2);
    if (CabacDecodeDecision(e, ctxOffset + inc0) == 0) {
        return 0;
    }
    constexpr int32_t kPrefixInc[8] = {3, 4, 5, 6, 6, 6, 6, 6};
    int32_t prefix = 1;
    while (prefix < 9 && e->overrun == 0 && CabacDecodeDecision(e, ctxOffset + kPrefixInc[prefix - 1]) != 0) {
        ++prefix;
    }
    int32_t value = prefix;
    if (prefix >= 9) {
        // Exp-Golomb suffix of order 3 in bypass bins.
        int32_t k = 3;
        int32_t ones = 0;
        while (e->overrun == 0 && CabacDecodeBypass(e) != 0) {
            value += 1 << k;
            ++k;
            if (++ones > 21) {
                return -1;
            }
        }
        int32_t bits = 0;
        while (k-- > 0) {
            bits = (bits << 1) | CabacDecodeBypass(e);
        }
        value += bits;
    }
    return CabacDecodeBypass(e) != 0 ? -value : value;
}

}  // namespace dodada::h264dec
