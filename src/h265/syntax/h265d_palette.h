// Palette coding units of the H.265 decoder (screen content): the palette
// predictor kept across coding units with its wavefront store for the start
// of the next CTB row, the current palette built from reused predictor entries and
// new ones, the palette indices with their runs in traverse scan, the escape
// values, the reconstruction of the CU's samples (through the kernel table)
// and the predictor update. A palette CU is reconstructed as soon as it is
// parsed.
#ifndef DODADA_H265_SYNTAX_H265D_PALETTE_H
#define DODADA_H265_SYNTAX_H265D_PALETTE_H

#include <cstdint>

#include "h265/syntax/h265d_records.h"

namespace dodada::h265dec {

struct H265D_DECODER;
struct H265D_SLICE_CONTEXT;
struct H265D_CU_INFO;

constexpr int kPaletteMaxCu = 32;  // palette CUs are at most 32x32
constexpr int kPaletteMaxSamples = kPaletteMaxCu * kPaletteMaxCu;

struct H265D_PALETTE_PRED {
    int32_t iSize;  // PredictorPaletteSize
    uint8_t aucEntries[3][kPaletteEntries];
};

// The palette data of the CU being decoded (one per decoding context: a
// palette CU is reconstructed before the next CU is parsed). The maps are in
// traverse coordinates, [row][column] of the horizontal traverse scan; the
// transpose applies at reconstruction.
struct H265D_PALETTE_CU {
    int32_t x0;
    int32_t y0;
    int32_t log2CbSize;
    int32_t nCbS;
    uint8_t cu_transquant_bypass_flag;
    uint8_t aucReuseFlags[kPaletteEntries];  // PalettePredictorEntryReuseFlags
    int32_t NumPredictedPaletteEntries;
    int32_t num_signalled_palette_entries;
    int32_t CurrentPaletteSize;
    uint8_t aucPalette[3][kPaletteEntries];  // reused entries, then the new ones
    uint8_t palette_escape_val_present_flag;
    int32_t MaxPaletteIndex;
    int32_t num_palette_indices_minus1;
    uint16_t ausIndexIdc[kPaletteMaxSamples];  // palette_index_idc in signalling order
    uint8_t copy_above_indices_for_final_run_flag;
    uint8_t palette_transpose_flag;
    uint8_t aucTraverse[kPaletteMaxSamples][2];  // column, row of each scan position
    uint8_t aucCopyAbove[kPaletteMaxCu][kPaletteMaxCu];
    uint16_t ausIndexMap[kPaletteMaxCu][kPaletteMaxCu];
    uint8_t aucEscapeMap[kPaletteMaxCu][kPaletteMaxCu];
    // Escape values kept in 16 bits: lossy escapes reach 2^9 - 1 at 8 bits
    // (larger values of a damaged stream saturate).
    uint16_t ausEscape[3][kPaletteMaxCu][kPaletteMaxCu];
    int32_t aiQp[3];  // Qp'Y, Qp'Cb, Qp'Cr of the escape dequantisation
};

// The predictor from the parameter sets: the PPS initialisers when present,
// else the SPS ones, else empty.
void InitPaletteEntries(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx);
// Before a CTU (after CabacInit): the predictor initialised at the first CTB
// of an independent slice segment or of a tile, and at a wavefront row start
// of a picture one CTB wide (where the context states are initialised too);
// restored from the wavefront store at other wavefront row starts. (The row
// threads hand the predictor, with the store, from the context that parsed
// a row to the one that parses the next: HandOverParseState.)
void PaletteCtuInit(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx, int32_t ctbAddrTs);
// After a CTU is parsed (with SaveStates): the predictor into the wavefront
// store after the second CTB of a row.
void PaletteCtuSave(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx, int32_t ctbAddrTs);

// The horizontal traverse scan of an nCbS block.
void scanorder_trav_init(H265D_PALETTE_CU *pal, int32_t nCbS);

// palette_coding() of the CU (palette_mode_flag read as 1), its escape
// values, the reconstruction into the current picture and the predictor
// update. Sets the CU's QPs (CalCuQp) when it has escapes. 0, or
// kH265BadSliceData (logged) for a value out of its bounds.
uint32_t DecodePaletteCodingUnit(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx, H265D_CU_INFO *cu);

// The steps of DecodePaletteCodingUnit.
uint32_t DecodePalettePredIndicator(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx, H265D_PALETTE_CU *pal);
uint32_t DecodePaletteCurrEntries(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx, H265D_CU_INFO *cu,
                                  H265D_PALETTE_CU *pal);
uint32_t DecodePaletteCurrIndexes(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx, H265D_PALETTE_CU *pal);
void DecodePaletteEscapes(H265D_SLICE_CONTEXT *ctx, H265D_PALETTE_CU *pal);
void decode_palette_mode_recsample(H265D_DECODER *dec, const H265D_PALETTE_CU *pal);
// The new predictor: the current palette, then the old entries not reused,
// up to PaletteMaxPredictorSize.
void UpdatePredEntries(H265D_PALETTE_PRED *pred, const H265D_PALETTE_CU *pal, int32_t maxPredictorSize);

}  // namespace dodada::h265dec

#endif
