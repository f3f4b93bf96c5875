// The arithmetic decoding engine of CABAC slices: context variables (2 x
// pStateIdx + valMPS), decision, bypass and terminate decoding with 16 bits
// of look-ahead below the offset, refilled two bytes at a time (zeros past
// the end of the data, and an overrun state once a refill would start more
// than two bytes beyond it), and the unary syntax elements whose loops stop
// on an overrun: ref_idx_l0, mb_qp_delta and the mvd_l0 components.
//
// The context initialisation values (m, n) are supplied by the caller.
#ifndef DODADA_H264_DECODER_DEC_CABAC_ENGINE_H
#define DODADA_H264_DECODER_DEC_CABAC_ENGINE_H

#include <cstdint>

namespace dodada::h264dec {

constexpr int kCabacContextCount = 460;

// The LPS ranges (by q = (codIRange >> 6) & 3, in bits 8q..8q+7 of
// lpsByQ) and the next states (after a most and a least probable symbol) of
// a packed state: one 8-byte row per decision, in a table whose address is
// a link-time constant (no registers held for it in the bin loops). The
// four ranges in one word are loaded before the range is known and picked
// by a shift, which keeps a memory access off the chain from one bin's
// range to the next.
struct CabacStateRow {
    uint32_t lpsByQ;
    uint8_t next[2];  // by whether the bin was the least probable symbol
    uint8_t unused[2];
};
struct CabacStateTable {
    CabacStateRow rows[128];
    // The renormalising shift of a range 1..511 after a decision: 8 less
    // the index of its top bit (0 for 256 and above).
    uint8_t renormShift[512];
};
extern const CabacStateTable kCabacStates;

struct CabacEngine {
    uint64_t value;    // codIOffset << bitsHeld, the look-ahead bits below it
    int32_t bitsHeld;  // look-ahead bits below codIOffset
    uint32_t range;    // codIRange, 256..510 between bins
    const uint8_t *start;
    const uint8_t *next;
    const uint8_t *end;
    int32_t overrun;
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
// engine itself reload and store its state around every bin. The read
// position, the end and the overrun state stay in the engine: only a
// refill (about once per dozen bins) touches them, and the bin loops keep
// their registers for their own counters.
struct CabacRegs {
    uint64_t value;
    int32_t bitsHeld;
    uint32_t range;
    CabacEngine *engine;
};

inline CabacRegs CabacLoadRegs(CabacEngine *e)
{
    return {e->value, e->bitsHeld, e->range, e};
}

inline void CabacStoreRegs(CabacEngine *e, const CabacRegs &r)
{
    e->value = r.value;
    e->bitsHeld = r.bitsHeld;
    e->range = r.range;
}

inline bool CabacOverrun(const CabacRegs &r)
{
    return r.engine->overrun != 0;
}

// Two more bytes below the look-ahead (zeros past the end of the data); a
// refill starting more than two bytes beyond the end sets the overrun state
// and adds only zeros. The slow path near the end is out of line (inlined
// into every bin site it would crowd the loops around them) and takes no
// reference to the local state, which then stays in registers.
[[gnu::noinline]] uint32_t CabacRefillBytesNearEnd(CabacEngine *e);

inline void cabac_refill(CabacRegs &r)
{
    CabacEngine *const e = r.engine;
    const uint8_t *const p = e->next;
    uint32_t bytes = 0;
    if (__builtin_expect(e->end - p >= 2, 1)) {
        bytes = (uint32_t{p[0]} << 8) | p[1];
        e->next = p + 2;
    } else {
        bytes = CabacRefillBytesNearEnd(e);
    }
    r.value = (r.value << 16) | bytes;
    r.bitsHeld += 16;
}

// One decision on the packed context variable held in state (updated),
// written without a branch on the decoded bin: the LPS case's value and
// range are selections the compiler may make conditional moves (where the
// bin steers a loop anyway it may branch on it instead), and the range is
// renormalised by a table of shifts (0 after most MPS bins, at most 7, so
// one refill always suffices). Runs of bins on one context keep its state
// in a register this way instead of storing and reloading it between bins.
inline int32_t CabacDecideState(CabacRegs &r, uint32_t &state)
{
    const uint32_t s = state;
    const CabacStateRow &row = kCabacStates.rows[s];
    const uint32_t lps = (row.lpsByQ >> ((r.range >> 3) & 24)) & 0xFF;
    const uint32_t mpsRange = r.range - lps;
    // codIOffset >= the MPS range, compared with the range brought to the
    // offset's place in the value word (the look-ahead bits below it are
    // less than one step there): one shift, and the LPS case's new value and
    // range are picked by conditional moves rather than masks.
    const uint64_t scaled = uint64_t{mpsRange} << r.bitsHeld;
    const uint32_t isLps = r.value >= scaled ? 1u : 0u;
    const uint64_t lpsValue = r.value - scaled;
    r.value = isLps != 0 ? lpsValue : r.value;
    const uint32_t range = isLps != 0 ? lps : mpsRange;
    state = row.next[isLps];
    const int32_t shift = kCabacStates.renormShift[range];
    r.range = range << shift;
    r.bitsHeld -= shift;
    if (__builtin_expect(r.bitsHeld < 0, 0)) {
        cabac_refill(r);
    }
    return static_cast<int32_t>((s & 1) ^ isLps);
}

// One decision on the packed context variable *ctx.
inline int32_t CabacDecide(CabacRegs &r, uint8_t *ctx)
{
    uint32_t state = *ctx;
    const int32_t bin = CabacDecideState(r, state);
    *ctx = static_cast<uint8_t>(state);
    return bin;
}

inline int32_t CabacBypass(CabacRegs &r)
{
    r.bitsHeld -= 1;
    if (__builtin_expect(r.bitsHeld < 0, 0)) {
        cabac_refill(r);
    }
    const uint64_t scaled = uint64_t{r.range} << r.bitsHeld;
    // The bin from the sign of value - scaled (both lie far below 2^63):
    // arithmetic rather than a comparison, which the compiler would turn
    // into a branch where the caller computes with the bin, as with the
    // coefficients' signs, a coin toss each.
    const uint64_t difference = r.value - scaled;
    const auto zeroMask = static_cast<uint64_t>(static_cast<int64_t>(difference) >> 63);  // all ones for a 0 bin
    r.value = difference + (scaled & zeroMask);
    return static_cast<int32_t>(zeroMask + 1);
}

inline int32_t CabacDecodeDecision(CabacEngine *e, int32_t ctxIdx)
{
    CabacRegs r = CabacLoadRegs(e);
    const int32_t bin = CabacDecide(r, &e->ctx[ctxIdx]);
    CabacStoreRegs(e, r);
    return bin;
}

inline int32_t cabac_decode_bypass(CabacEngine *e)
{
    CabacRegs r = CabacLoadRegs(e);
    const int32_t bin = CabacBypass(r);
    CabacStoreRegs(e, r);
    return bin;
}

int32_t CabacDecodeTerminate(CabacEngine *e);

// ref_idx_l0: bin 0 at ctxIdx 54 + ctxInc (0..3), bin 1 at 58, later bins
// at 59; 127 after 32 one-bins.
int32_t cabac_decode_ref_idx(CabacEngine *e, int32_t ctxInc);
// mb_qp_delta: bin 0 at 60 + (previous macroblock's delta not 0), bin 1 at
// 62, later bins at 63; the unary count mapped 1, -1, 2, -2, ... At most 103
// bins are read: a longer run gives a value outside -26..25.
int32_t decode_cabac_mb_dqp(CabacEngine *e, bool previousNonZero);
// One mvd_l0 component: ctxOffset 40 (horizontal) or 47 (vertical),
// absSum the sum of the neighbours' absolute components. A suffix with more
// than 21 leading one-bins gives -1 as its value.
int32_t cabac_decode_mvd(CabacEngine *e, int32_t ctxOffset, int32_t absSum);

}  // namespace dodada::h264dec

#endif
