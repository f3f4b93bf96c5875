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

// The engine's arithmetic state in a local copy. Loops over many bins (the
// residual blocks) work on such a copy: the context stores are byte stores,
// which may alias anything reachable through the engine, so decisions on the
// engine itself reload and store its state around every bin.
struct CabacRegs {
    uint64_t value;
    int32_t bitsHeld;
    uint32_t range;
    const uint8_t *next;
    const uint8_t *end;
    int32_t overrun;
    const uint8_t (*lpsTable)[4];
    const uint8_t (*nextTable)[128];
};

inline CabacRegs CabacLoadRegs(const CabacEngine *e)
{
    return {e->value, e->bitsHeld, e->range, e->next, e->end, e->overrun, e->lpsTable, e->nextTable};
}

inline void CabacStoreRegs(CabacEngine *e, const CabacRegs &r)
{
    e->value = r.value;
    e->bitsHeld = r.bitsHeld;
    e->range = r.range;
    e->next = r.next;
    e->overrun = r.overrun;
}

// Two more bytes below the look-ahead (zeros past the end of the data); a
// refill starting more than two bytes beyond the end sets the overrun state
// and adds only zeros.
inline void CabacRefill(CabacRegs &r)
{
    uint32_t bytes = 0;
    if (__builtin_expect(r.end - r.next >= 2, 1)) {
        bytes = (uint32_t{r.next[0]} << 8) | r.next[1];
        r.next += 2;
    } else if (r.next > r.end + 2) {
        r.overrun = 1;
    } else {
        for (int i = 0; i < 2; ++i) {
            const uint8_t *p = r.next + i;
            bytes = (bytes << 8) | (p < r.end ? *p : 0u);
        }
        r.next += 2;
    }
    r.value = (r.value << 16) | bytes;
    r.bitsHeld += 16;
}

// One decision on the packed context variable *ctx. The renormalisation
// shift comes from the leading zeros of the range (at least 6 after any
// bin, so the count is defined and one refill suffices).
inline int32_t CabacDecide(CabacRegs &r, uint8_t *ctx)
{
    const uint32_t s = *ctx;
    const uint32_t lps = r.lpsTable[s][(r.range >> 6) & 3];
    uint32_t range = r.range - lps;
    const uint64_t scaled = uint64_t{range} << r.bitsHeld;
    uint32_t bin = s & 1;
    if (r.value >= scaled) {
        r.value -= scaled;
        range = lps;
        bin ^= 1;
    }
    *ctx = r.nextTable[bin][s];
    if (range < 256) {
        const int32_t shift = __builtin_clz(range) - 23;
        range <<= shift;
        if (r.bitsHeld < shift) {
            CabacRefill(r);
        }
        r.bitsHeld -= shift;
    }
    r.range = range;
    return static_cast<int32_t>(bin);
}

inline int32_t CabacBypass(CabacRegs &r)
{
    if (r.bitsHeld < 1) {
        CabacRefill(r);
    }
    r.bitsHeld -= 1;
    const uint64_t scaled = uint64_t{r.range} << r.bitsHeld;
    if (r.value >= scaled) {
        r.value -= scaled;
        return 1;
    }
    return 0;
}

inline int32_t CabacDecodeDecision(CabacEngine *e, int32_t ctxIdx)
{
    CabacRegs r = CabacLoadRegs(e);
    const int32_t bin = CabacDecide(r, &e->ctx[ctxIdx]);
    CabacStoreRegs(e, r);
    return bin;
}

inline int32_t CabacDecodeBypass(CabacEngine *e)
{
    CabacRegs r = CabacLoadRegs(e);
    const int32_t bin = CabacBypass(r);
    CabacStoreRegs(e, r);
    return bin;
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
