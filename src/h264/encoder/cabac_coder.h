// The binary arithmetic coder of CABAC slices: decisions on adaptive
// context states, bypass bins, the terminating bin and the flush that ends
// the slice data with its stop bit. A context state is the 7-bit value of
// the standard's initialisation formula (1..126): its top bit is the most
// probable symbol. Output bytes wait while they may still receive a carry
// (a run of 0xFF bytes is only counted until the byte after it is known).
#ifndef DODADA_H264_ENCODER_CABAC_CODER_H
#define DODADA_H264_ENCODER_CABAC_CODER_H

#include <cstdint>

namespace dodada::h264 {

constexpr int kCabacContexts = 460;

// The standard's LPS ranges and state transitions laid out per 7-bit
// state, and the renormalisation shift by range >> 3.
struct CabacCoderTables {
    uint8_t lps[128][4];
    uint8_t next[2][128];
    uint8_t shift[64];
};
extern const CabacCoderTables kCabacCoderTables;
extern const uint8_t (&CABAC_RANGE_LPS_TABLE)[128][4];
extern const uint8_t (&CABAC_TRANSITION_TABLE)[2][128];
extern const uint8_t (&RENORM_SHIFT_TABLE)[64];

struct CabacCoder {
    int32_t low;
    int32_t range;
    int32_t queue;        // bits held before the next output byte (-9 at start)
    int32_t outstanding;  // 0xFF bytes that a carry may still reach
    uint8_t *start;
    uint8_t *ptr;
    uint8_t *end;
    uint32_t droppedBytes;  // bytes that did not fit before the end
    uint8_t state[kCabacContexts];
};

// The initial state of a context with initialisation values (m, n) at a
// slice QP.
uint8_t VL264E_CabacInitState(int32_t m, int32_t n, int32_t qp);

void VL264E_CabacEncodeInit(CabacCoder *cb, uint8_t *start, uint8_t *end);
// Hands out the byte that the held bits complete (queue >= 0).
void VL264E_CabacPutByte(CabacCoder *cb);

// Brings the range back to 256..510, and hands out the byte the shifted
// bits may complete.
inline void VL264E_CabacRenormalise(CabacCoder *cb)
{
    const int shift = kCabacCoderTables.shift[cb->range >> 3];
    cb->range <<= shift;
    cb->low <<= shift;
    cb->queue += shift;
    if (cb->queue >= 0) {
        VL264E_CabacPutByte(cb);
    }
}

// A decision is coded a few times per coefficient: it is inline, and only
// the byte it may complete goes out of line.
inline void VL264E_CabacEncodeDecision(CabacCoder *cb, int32_t ctx, int32_t bin)
{
    const int s = cb->state[ctx];
    const int32_t lps = kCabacCoderTables.lps[s][(cb->range >> 6) & 3];
    cb->range -= lps;
    if (bin != (s >> 6)) {
        cb->low += cb->range;
        cb->range = lps;
    }
    cb->state[ctx] = kCabacCoderTables.next[bin != 0 ? 1 : 0][s];
    VL264E_CabacRenormalise(cb);
}

// A bypass bin (a sign, an escape suffix), inline as a decision is.
inline void VL264E_CabacEncodeBypass(CabacCoder *cb, int32_t bin)
{
    cb->low <<= 1;
    if (bin != 0) {
        cb->low += cb->range;
    }
    cb->queue++;
    if (cb->queue >= 0) {
        VL264E_CabacPutByte(cb);
    }
}

void VL264E_CabacEncodeTerminal(CabacCoder *cb, int32_t bin);
// Ends the slice data after a terminating bin 1: the final bits, the stop
// bit and the alignment zeros, then any bytes still held.
void VL264E_CabacEncodeFlush(CabacCoder *cb);
// Bit position of the coder: (bytes written and held) x 8 + queue.
int32_t VL264E_CabacPos(const CabacCoder *cb);

}  // namespace dodada::h264

#endif
