// The arithmetic decoding engine of the H.265 decoder's slice data: the
// offset register holds the 9-bit offset in bits 17..25 with up to 16
// look-ahead bits below it and a marker bit that shows when two more bytes
// are due (zeros past the end of the data, which is never read beyond);
// decision, bypass and terminating bins; the byte where the arithmetic code
// stopped (PCM samples, substream ends) and restarts after it; and the
// context states (pStateIdx << 1 | valMps) initialised per slice QP from the
// 183 initialisation values of the three initTypes.
#ifndef DODADA_H265_SYNTAX_H265D_CABAC_ENGINE_H
#define DODADA_H265_SYNTAX_H265D_CABAC_ENGINE_H

#include <cstdint>

#include "h265/syntax/h265d_records.h"
#include "h26x_syntax/h26x_cabac_tables.h"

namespace dodada::h265dec {

constexpr int kCabacStates = 192;
constexpr int kCabacInitialised = 183;

struct H265D_CABAC {
    int32_t offset;
    uint32_t range;
    const uint8_t *start;
    const uint8_t *cursor;
    const uint8_t *end;
    uint8_t bFirstQg;
    int32_t QpY;
    int32_t CuQpDeltaVal;
    uint8_t IsCuQpDeltaCoded;
    int32_t cqtDepth;
    int32_t iIntraModeForScan;
    uint8_t states[kCabacStates];
};

// The initialisation values of each initType (0: I, 1 and 2: P and B).
extern const uint8_t g_aucCabacInitValues[3][kCabacInitialised];

// Skips the alignment after the slice header (one bit, then to the byte
// boundary) and starts the engine there; the data end at the reader's end.
void CabacDecoderInit(H265D_BIT_STREAM *bs, H265D_CABAC *cabac);
void InitCabacDecoder(H265D_CABAC *cabac, const uint8_t *data, int32_t length);
// The byte where the arithmetic code stopped into *out, then n bytes
// skipped and the engine restarted after them (the end stays). With fewer
// than n bytes left *out is null and nothing changes.
void CabacSkipBytes(H265D_CABAC *cabac, const uint8_t **out, int32_t n);
void CabacReInit(H265D_CABAC *cabac);

// The bin decoders run several times per coded coefficient; they live
// here, inline, so that the syntax and residual parsers in other files
// do not pay a call per bin.
namespace cabac_detail {

inline constexpr int32_t kCabacMask = 0xFFFF;
inline constexpr int32_t kCabacScale = 17;  // the 9-bit offset sits in bits 17..25

// The probability tables H.264 shares.
using dodada::h26x::kCabacRangeLps;
using dodada::h26x::kCabacTransLps;

struct CabacTables {
    uint8_t lps[4][128];      // by qRangeIdx and state byte
    uint8_t next[2][128];     // by LPS (1) or MPS (0) and state byte
    uint8_t renorm[512];      // left shift bringing 1..511 to 256..511
};

constexpr CabacTables MakeCabacTables()
{
    CabacTables t{};
    for (int s = 0; s < 128; ++s) {
        const int p = s >> 1;
        const int mps = s & 1;
        for (int q = 0; q < 4; ++q) {
            t.lps[q][s] = kCabacRangeLps[p][q];
        }
        const int up = p < 62 ? p + 1 : p;
        t.next[0][s] = static_cast<uint8_t>((up << 1) | mps);
        const int flipped = p == 0 ? 1 - mps : mps;
        t.next[1][s] = static_cast<uint8_t>((kCabacTransLps[p] << 1) | flipped);
    }
    for (int v = 1; v < 512; ++v) {
        int shift = 0;
        while ((v << shift) < 256) {
            ++shift;
        }
        t.renorm[v] = static_cast<uint8_t>(shift);
    }
    t.renorm[0] = 9;
    return t;
}

inline constexpr CabacTables kCabacTables = MakeCabacTables();

// Two more bytes into the look-ahead, placed below the marker that has
// just left the low 16 bits (shift: how far it went past bit 16).
template <typename Engine>
inline void Refill(Engine *c, int32_t shift)
{
    int32_t bytes = 0;
    const intptr_t left = c->end - c->cursor;
    if (left >= 2) {
        bytes = (c->cursor[0] << 9) + (c->cursor[1] << 1);
        c->cursor += 2;
    } else if (left == 1) {
        bytes = c->cursor[0] << 9;
        c->cursor += 1;
    }
    c->offset += static_cast<int32_t>(static_cast<uint32_t>(bytes - kCabacMask) << shift);
}

template <typename Engine>
inline void RefillAfterRenorm(Engine *c)
{
    if ((c->offset & kCabacMask) != 0) {
        return;
    }
    const auto low = static_cast<uint32_t>(c->offset);
    const uint32_t marker = (low ^ (low - 1)) >> 15;
    Refill(c, 7 - kCabacTables.renorm[marker]);
}

// The bins on any engine holding offset, range, cursor and end: the
// H.265 CABAC record itself, or a local copy (H265D_CABAC_REGS) that a
// parser of many bins keeps for the length of its loop. Through the record,
// every state byte written may alias the offset and range, so they go back
// to memory after each bin; a local copy stays in registers.
template <typename Engine>
inline int32_t CabacDecision(Engine *cabac, uint8_t *state)
{
    const uint8_t s = *state;
    const uint32_t lps = kCabacTables.lps[(cabac->range >> 6) & 3][s];
    uint32_t range = cabac->range - lps;
    int32_t offset = cabac->offset;
    const int32_t scaled = static_cast<int32_t>(range << kCabacScale);
    int32_t bin = s & 1;
    if (offset >= scaled) {
        offset -= scaled;
        range = lps;
        bin ^= 1;
        *state = kCabacTables.next[1][s];
    } else {
        *state = kCabacTables.next[0][s];
    }
    const int32_t shift = kCabacTables.renorm[range];
    cabac->range = range << shift;
    cabac->offset = static_cast<int32_t>(static_cast<uint32_t>(offset) << shift);
    RefillAfterRenorm(cabac);
    return bin;
}

template <typename Engine>
inline int32_t CabacBypass(Engine *cabac)
{
    cabac->offset = static_cast<int32_t>(static_cast<uint32_t>(cabac->offset) << 1);
    if ((cabac->offset & kCabacMask) == 0) {
        Refill(cabac, 0);
    }
    const int32_t scaled = static_cast<int32_t>(cabac->range << kCabacScale);
    if (cabac->offset >= scaled) {
        cabac->offset -= scaled;
        return 1;
    }
    return 0;
}

template <typename Engine>
inline uint32_t CabacBypassBins(Engine *cabac, int32_t n)
{
    uint32_t value = 0;
    for (int32_t i = 0; i < n; ++i) {
        value = (value << 1) | static_cast<uint32_t>(CabacBypass(cabac));
    }
    return value;
}

}  // namespace cabac_detail

// The engine registers of a H265D_CABAC, copied out for a loop of many bins
// and written back after it (nothing else may use the record meanwhile).
struct H265D_CABAC_REGS {
    int32_t offset;
    uint32_t range;
    const uint8_t *cursor;
    const uint8_t *end;

    explicit H265D_CABAC_REGS(const H265D_CABAC &c) : offset(c.offset), range(c.range), cursor(c.cursor), end(c.end)
    {
    }
    void StoreTo(H265D_CABAC *c) const
    {
        c->offset = offset;
        c->range = range;
        c->cursor = cursor;
    }
};

inline int32_t decode_decision(H265D_CABAC *cabac, uint8_t *state)
{
    return cabac_detail::CabacDecision(cabac, state);
}

inline int32_t decode_bypass(H265D_CABAC *cabac)
{
    return cabac_detail::CabacBypass(cabac);
}

// n bypass bins, most significant first (n up to 16).
inline uint32_t decode_bypass_bins(H265D_CABAC *cabac, int32_t n)
{
    return cabac_detail::CabacBypassBins(cabac, n);
}

int32_t decode_terminate(H265D_CABAC *cabac);
int32_t decode_end_of_slice_flag(H265D_CABAC *cabac);
int32_t decode_end_of_sub_stream_one_bit(H265D_CABAC *cabac);
int32_t decode_pcm_flag(H265D_CABAC *cabac);

// The state byte of initialisation value v at the slice QP.
uint8_t CabacInitState(uint8_t v, int32_t sliceQp);
// initType from the slice type (2 I, 1 P, 0 B) and cabac_init_flag.
int32_t CabacInitType(int32_t sliceType, int32_t cabacInitFlag);
// Initialises the 183 states for the initType and slice QP.
void CabacStateInit(H265D_CABAC *cabac, int32_t initType, int32_t sliceQp);

}  // namespace dodada::h265dec

#endif
