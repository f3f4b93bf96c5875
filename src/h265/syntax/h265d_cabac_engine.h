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

int32_t decode_decision(H265D_CABAC *cabac, uint8_t *state);
int32_t decode_bypass(H265D_CABAC *cabac);
// n bypass bins, most significant first (n up to 16).
uint32_t decode_bypass_bins(H265D_CABAC *cabac, int32_t n);
int32_t decode_terminate(H265D_CABAC *cabac);
int32_t decode_end_of_slice_flag(H265D_CABAC *cabac);
int32_t decode_end_of_sub_stream_one_bit(H265D_CABAC *cabac);
int32_t decode_pcm_flag(H265D_CABAC *cabac);

// The state byte of initialisation value v at the slice QP.
uint8_t CabacInitState(uint8_t v, int32_t sliceQp);
// initType from the slice type (2 I, 1 P, 0 B) and cabac_init_flag.
int32_t CabacInitType(int32_t sliceType, int32_t cabacInitFlag);
// Initialises the 183 states for the initType and slice QP.
void CabacInitStates(H265D_CABAC *cabac, int32_t initType, int32_t sliceQp);

}  // namespace dodada::h265dec

#endif
