// The arithmetic decoding engine of CABAC slices: context variables (2 x
// pStateIdx + valMPS), decision, bypass and terminate decoding with 16 bits
// of look-ahead below the offset, refilled two bytes at a time (zeros past
// the end of the data, and an overrun state once a refill would start more
// than two bytes beyond it), and the unary syntax elements whose loops stop
// on an overrun: ref_idx_l0, mb_qp_delta and the mvd_l0 components.
//
// The context initialisation values (m, n) are supplied by the caller; the
// macroblock layer on top of this engine is not built (CABAC slices end
// their picture without samples).
#ifndef DODADA_H264_DECODER_DEC_CABAC_ENGINE_H
#define DODADA_H264_DECODER_DEC_CABAC_ENGINE_H

#include <cstdint>

namespace dodada::h264dec {

constexpr int kCabacContextCount = 460;

struct CabacEngine {
    uint64_t value;    // codIOffset << bitsHeld, the look-ahead bits below it
    int32_t bitsHeld;  // look-ahead bits below codIOffset
    uint32_t range;    // codIRange, 256..510 between bins
    const uint8_t *start;
    const uint8_t *next;
    const uint8_t *end;
    int32_t overrun;
    // The LPS range and state transition tables on the packed state, set
    // when the engine starts (one look-up of the shared tables per slice).
    const uint8_t (*lpsTable)[4];
    const uint8_t (*nextTable)[128];  // by decoded bin
    uint8_t ctx[kCabacContextCount];  // 2 x pStateIdx + valMPS
};

// Starts the engine on the bytes [data, end): three bytes form the offset.
void CabacStartEngine(CabacEngine *e, const uint8_t *data, const uint8_t *end);

// The packed context variable of initialisation values (m, n) at SliceQPY.
uint8_t CabacInitContext(int32_t m, int32_t n, int32_t sliceQp);
// Initialises contexts [0, count) from count (m, n) pairs.
void CabacInitContexts(CabacEngine *e, const int8_t (*mn)[2], int32_t count, int32_t sliceQp);

// Two more bytes below the look-ahead (zeros past the end of the data); a
// refill starting more than two bytes beyond the end sets the overrun state
// and adds only zeros. The common case, two bytes inside the data, is inline.
void CabacRefillSlow(CabacEngine *e);

inline void CabacRefill(CabacEngine *e)
{
    if (e->end - e->next >= 2) {
        e->value = (e->value << 16) | (uint32_t{e->next[0]} << 8) | e->next[1];
        e->next += 2;
        e->bitsHeld += 16;
        return;
    }
    CabacRefillSlow(e);
}

// Decisions are the innermost loop of CABAC slices: inline, with the
// renormalisation shift from the leading zeros of the range (which is at
// least 6 after any bin, so the count is defined and one refill suffices).
inline int32_t CabacDecodeDecision(CabacEngine *e, int32_t ctxIdx)
{
    const uint32_t s = e->ctx[ctxIdx];
    const uint32_t lps = e->lpsTable[s][(e->range >> 6) & 3];
    uint32_t range = e->range - lps;
    const uint64_t scaled = uint64_t{range} << e->bitsHeld;
    uint32_t bin = s & 1;
    if (e->value >= scaled) {
        e->value -= scaled;
        range = lps;
        bin ^= 1;
    }
    e->ctx[ctxIdx] = e->nextTable[bin][s];
    if (range < 256) {
        const int32_t shift = __builtin_clz(range) - 23;
        range <<= shift;
        if (e->bitsHeld < shift) {
            CabacRefill(e);
        }
        e->bitsHeld -= shift;
    }
    e->range = range;
    return static_cast<int32_t>(bin);
}

inline int32_t CabacDecodeBypass(CabacEngine *e)
{
    if (e->bitsHeld < 1) {
        CabacRefill(e);
    }
    e->bitsHeld -= 1;
    const uint64_t scaled = uint64_t{e->range} << e->bitsHeld;
    if (e->value >= scaled) {
        e->value -= scaled;
        return 1;
    }
    return 0;
}

int32_t CabacDecodeTerminate(CabacEngine *e);

// ref_idx_l0: bin 0 at ctxIdx 54 + ctxInc (0..3), bin 1 at 58, later bins
// at 59; 127 after 32 one-bins.
int32_t CabacDecodeRefIdx(CabacEngine *e, int32_t ctxInc);
// mb_qp_delta: bin 0 at 60 + (previous macroblock's delta not 0), bin 1 at
// 62, later bins at 63; the unary count mapped 1, -1, 2, -2, ... At most 103
// bins are read: a longer run gives a value outside -26..25.
int32_t CabacDecodeMbQpDelta(CabacEngine *e, bool previousNonZero);
// One mvd_l0 component: ctxOffset 40 (horizontal) or 47 (vertical),
// absSum the sum of the neighbours' absolute components. A suffix with more
// than 21 leading one-bins gives -1 as its value.
int32_t CabacDecodeMvd(CabacEngine *e, int32_t ctxOffset, int32_t absSum);

}  // namespace dodada::h264dec

#endif
