/*
 * Parses palette coding units from the CABAC stream, reconstructs their samples at once and
 * carries a palette predictor from one unit to the next. DecodePaletteCodingUnit drives the steps,
 * which communicate through the H265D_PALETTE_CU in the slice context. Each step reads fields that
 * earlier ones filled, so their order is fixed by these dependencies as well as by the bitstream.
 * PaletteCtuInit and PaletteCtuSave work around a CTU to reset, restore or store the predictor. A
 * value out of bounds ends the unit with kH265BadSliceData before a sample is written or the
 * predictor changes.
 */
#include "h265/syntax/h265d_palette.h"

#include "h265/picture/h265d_frame.h"
#include "h265/syntax/h265d_cabac_syntax.h"
#include "h265/syntax/h265d_coding_tree.h"
#include "h265/syntax/h265d_ctu_records.h"
#include "h265/syntax/h265d_decoder.h"
#include "h265/syntax/h265d_qp.h"
#include "support/securec.h"

namespace dodada::h265dec {

namespace {

// Logs one value and yields the error code, so that a parse step can reject the stream with a
// single return statement.
uint32_t Fail(const H265D_DECODER *dec, const char *message, int32_t value)
{
    H265D_LOG(dec, kLogError, message, value);
    return kH265BadSliceData;
}

void CopyPredictor(H265D_PALETTE_PRED *to, const H265D_PALETTE_PRED *from)
{
    (void)memcpy_s(to, sizeof(*to), from, sizeof(*from));
}

}  // namespace

void InitPaletteEntries(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx)
{
    H265D_PALETTE_PRED &pred = ctx->stPalettePred;
    const H265D_SPS *sps = dec->pstCurSPS;
    const H265D_PPS *pps = dec->pstCurPPS;
    (void)memset_s(&pred, sizeof(pred), 0, sizeof(pred));
    // The PPS flag alone decides: a PPS that carries initialisers with a count of 0 gives an empty
    // predictor and the SPS is not consulted. With neither flag set, the memset above leaves iSize
    // at 0.
    if (pps->pps_palette_predictor_initializers_present_flag != 0) {
        pred.iSize = static_cast<int32_t>(pps->pps_num_palette_predictor_initializers);
        (void)memcpy_s(pred.aucEntries, sizeof(pred.aucEntries), pps->palette_predictor_initializers,
                       sizeof(pps->palette_predictor_initializers));
    } else if (sps->sps_palette_predictor_initializers_present_flag != 0) {
        pred.iSize = static_cast<int32_t>(sps->sps_num_palette_predictor_initializers_minus1) + 1;
        (void)memcpy_s(pred.aucEntries, sizeof(pred.aucEntries), sps->palette_predictor_initializers,
                       sizeof(sps->palette_predictor_initializers));
    }
}

void PaletteCtuInit(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx, int32_t ctbAddrTs)
{
    const H265D_SPS *sps = dec->pstCurSPS;
    const H265D_PPS *pps = dec->pstCurPPS;
    if (sps->palette_mode_enabled_flag == 0) {
        return;
    }
    const H265D_SLICE_HEADER &sh = dec->stSliceHeader;
    // The slice address is in raster order and ctbAddrTs in tile scan, hence the conversion. A
    // dependent slice segment does not count as a start here, so it goes on with the predictor
    // already in the context.
    const bool sliceStart =
        ctbAddrTs == pps->CtbAddrRsToTs[sh.slice_segment_address] && sh.dependent_slice_segment_flag == 0;
    // The test for ctbAddrTs > 0 keeps the look back at the previous CTB inside TileId.
    const bool tileStart =
        pps->tiles_enabled_flag != 0 && ctbAddrTs > 0 && pps->TileId[ctbAddrTs] != pps->TileId[ctbAddrTs - 1];
    const bool rowStart = ctbAddrTs % sps->PicWidthInCtbsY == 0;
    // A slice or tile start takes precedence over the wavefront restore, so a new slice at the
    // start of a row does not inherit entries from the row above.
    if (sliceStart || tileStart) {
        InitPaletteEntries(dec, ctx);
    } else if (pps->entropy_coding_sync_enabled_flag != 0 && rowStart) {
        // With the context states: a picture one CTB wide has no CTB above
        // and to the right to take them from.
        if (sps->PicWidthInCtbsY == 1) {
            InitPaletteEntries(dec, ctx);
        } else {
            CopyPredictor(&ctx->stPalettePred, &ctx->stPaletteWppStore);
        }
    }
}

void PaletteCtuSave(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx, int32_t ctbAddrTs)
{
    const H265D_SPS *sps = dec->pstCurSPS;
    if (sps->palette_mode_enabled_flag == 0) {
        return;
    }
    const int32_t x = ctbAddrTs % sps->PicWidthInCtbsY;
    if (dec->pstCurPPS->entropy_coding_sync_enabled_flag != 0) {
        // Column 1 is the second CTB of the row; in a picture 10 CTBs wide, address 21 gives 21 %
        // 10 = 1. The store is overwritten once per row, so it has to be used by the next row
        // before that row reaches its own second CTB.
        if (x == 1) {
            CopyPredictor(&ctx->stPaletteWppStore, &ctx->stPalettePred);
        }
    }
}

// Even rows run left to right and odd rows right to left, so consecutive scan positions are always
// neighbours. With nCbS = 8, k = 7 is column 7 of row 0, k = 8 is column 7 of row 1 and k = 9 is
// column 6 of row 1.
void scanorder_trav_init(H265D_PALETTE_CU *pal, int32_t nCbS)
{
    for (int32_t k = 0; k < nCbS * nCbS; ++k) {
        const int32_t y = k / nCbS;
        const int32_t x = (y & 1) == 0 ? k % nCbS : nCbS - 1 - k % nCbS;
        pal->aucTraverse[k][0] = static_cast<uint8_t>(x);
        pal->aucTraverse[k][1] = static_cast<uint8_t>(y);
    }
}

// Turns the coded runs into reuse flags. A run of 0 reuses the entry at hand, 1 ends the list, and
// a larger run skips run - 1 entries first. Runs 0, 3, 1 thus reuse entry 0, move from 1 to 3,
// reuse entry 3 and stop. Reaching palette_max_size also ends the loop, and then no terminating 1
// is read. The maps cleared here belong to the previous CU; ausEscape is not cleared.
uint32_t DecodePalettePredIndicator(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx, H265D_PALETTE_CU *pal)
{
    H265D_CABAC *c = &ctx->stCabac;
    const H265D_PALETTE_PRED &pred = ctx->stPalettePred;
    const auto maxSize = static_cast<int32_t>(dec->pstCurSPS->palette_max_size);
    (void)memset_s(pal->aucReuseFlags, sizeof(pal->aucReuseFlags), 0, sizeof(pal->aucReuseFlags));
    (void)memset_s(pal->aucCopyAbove, sizeof(pal->aucCopyAbove), 0, sizeof(pal->aucCopyAbove));
    (void)memset_s(pal->ausIndexMap, sizeof(pal->ausIndexMap), 0, sizeof(pal->ausIndexMap));
    (void)memset_s(pal->aucEscapeMap, sizeof(pal->aucEscapeMap), 0, sizeof(pal->aucEscapeMap));
    (void)memset_s(pal->ausIndexIdc, sizeof(pal->ausIndexIdc), 0, sizeof(pal->ausIndexIdc));
    pal->NumPredictedPaletteEntries = 0;
    // 64 bits wide, so that adding a huge 32-bit run cannot wrap round to a small index and pass
    // the bounds check.
    int64_t entry = 0;
    while (entry < pred.iSize && pal->NumPredictedPaletteEntries < maxSize) {
        const uint32_t run = decode_palette_predictor_run(c);
        if (run == 1) {
            break;
        }
        if (run > 1) {
            entry += static_cast<int64_t>(run) - 1;
        }
        if (entry >= kPaletteEntries) {
            return Fail(dec, "predictorEntryIdx is %d, should not been larger than 128 !\n",
                        entry > INT32_MAX ? INT32_MAX : static_cast<int32_t>(entry));
        }
        pal->aucReuseFlags[entry] = 1;
        pal->NumPredictedPaletteEntries++;
        ++entry;
    }
    return kH265Ok;
}

uint32_t DecodePaletteCurrEntries(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx, H265D_CU_INFO *cu,
                                  H265D_PALETTE_CU *pal)
{
    H265D_CABAC *c = &ctx->stCabac;
    const H265D_PALETTE_PRED &pred = ctx->stPalettePred;
    const auto maxSize = static_cast<int32_t>(dec->pstCurSPS->palette_max_size);
    int32_t size = 0;
    // Reused entries keep their predictor order and are packed to the front. The number copied
    // equals NumPredictedPaletteEntries, because each flag was set at a distinct, rising index;
    // the new entries can therefore start right behind them.
    for (int32_t i = 0; i < kPaletteEntries; ++i) {
        if (pal->aucReuseFlags[i] != 0) {
            for (int32_t comp = 0; comp < 3; ++comp) {
                pal->aucPalette[comp][size] = pred.aucEntries[comp][i];
            }
            ++size;
        }
    }
    uint32_t signalled = 0;
    if (pal->NumPredictedPaletteEntries < maxSize) {
        // The whole value is checked: an oversized count must not wrap
        // into an acceptable one.
        signalled = decode_num_signalled_palette_entries(c);
        if (signalled >= kPaletteEntries) {
            return Fail(dec, "the num_signalled_palette_entries is %d, should not been larger than 128 !\n",
                        signalled > INT32_MAX ? INT32_MAX : static_cast<int32_t>(signalled));
        }
    }
    pal->num_signalled_palette_entries = static_cast<int32_t>(signalled);
    // New entries are coded one component at a time, all values of component 0 before those of
    // component 1, so the loops cannot be swapped.
    for (int32_t comp = 0; comp < 3; ++comp) {
        for (int32_t i = 0; i < pal->num_signalled_palette_entries; ++i) {
            const int32_t at = pal->NumPredictedPaletteEntries + i;
            if (at < kPaletteEntries) {
                pal->aucPalette[comp][at] = static_cast<uint8_t>(decode_new_palette_entry(c));
            } else {
                (void)decode_new_palette_entry(c);  // rejected below
            }
        }
    }
    pal->CurrentPaletteSize = pal->NumPredictedPaletteEntries + pal->num_signalled_palette_entries;
    if (pal->CurrentPaletteSize > maxSize) {
        H265D_LOG(dec, kLogError,
                  "the Current Palette Size is %d, should not been larger than palette_max_size %d !\n",
                  pal->CurrentPaletteSize, maxSize);
        return kH265BadSliceData;
    }
    // An empty palette leaves nothing to index, so the flag is not read and escapes are taken as
    // present.
    pal->palette_escape_val_present_flag =
        static_cast<uint8_t>(pal->CurrentPaletteSize != 0 ? decode_palette_escape_val_present_flag(c) : 1);
    // With escapes, the highest index denotes an escape sample: 4 entries give indices 0 to 3 for
    // colours and MaxPaletteIndex = 4 for escapes. Without them it is 3, an ordinary entry. At 0
    // each sample has index 0 and no index syntax is read.
    pal->MaxPaletteIndex = pal->CurrentPaletteSize - 1 + pal->palette_escape_val_present_flag;
    pal->num_palette_indices_minus1 = 0;
    pal->copy_above_indices_for_final_run_flag = 0;
    pal->palette_transpose_flag = 0;
    if (pal->MaxPaletteIndex > 0) {
        const uint64_t count = decode_num_palette_indices_minus1(c, pal->MaxPaletteIndex);
        // Bounds the count by the size of ausIndexIdc, which suits a 32x32 CU. A count too large
        // for a smaller CU is caught later by the negative maxRun in DecodePaletteCurrIndexes: 100
        // indices in an 8x8 CU give 64 - 0 - 1 - 99 = -36 or less at the first position.
        if (count > kPaletteMaxSamples - 1) {
            return Fail(dec, "pstCU->num_palette_indices_minus1 is %d,should not bigger than  1024 !\n",
                        count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count));
        }
        pal->num_palette_indices_minus1 = static_cast<int32_t>(count);
        for (int32_t i = 0; i <= pal->num_palette_indices_minus1; ++i) {
            // Only the first index can take the full range. Each later one is known to differ from
            // a reference index, so one value fewer has to be coded.
            const int32_t cMax = i == 0 ? pal->MaxPaletteIndex : pal->MaxPaletteIndex - 1;
            pal->ausIndexIdc[i] = static_cast<uint16_t>(decode_palette_index_idc(c, cMax));
        }
        pal->copy_above_indices_for_final_run_flag =
            static_cast<uint8_t>(decode_copy_above_indices_for_final_run_flag(c));
        pal->palette_transpose_flag = static_cast<uint8_t>(decode_palette_transpose_flag(c));
    }
    // Only escape samples are dequantised, so the QP delta is read just when they may occur, and
    // only if IsCuQpDeltaCoded shows that none was read before. The sign follows only a nonzero
    // magnitude: 3 with sign 1 gives -3.
    if (pal->palette_escape_val_present_flag != 0 && dec->pstCurPPS->cu_qp_delta_enabled_flag != 0 &&
        c->IsCuQpDeltaCoded == 0) {
        const int32_t abs = decode_cu_qp_delta_abs(c);
        if (abs > 26) {
            return Fail(dec, "Palette Mode's cu_qp_delta is %d, should not been larger than 26 ! \n", abs);
        }
        c->CuQpDeltaVal = abs != 0 && decode_cu_qp_delta_sign_flag(c) != 0 ? -abs : abs;
        c->IsCuQpDeltaCoded = 1;
        SetQpY(dec, c, cu->x0, cu->y0, cu->log2CbSize, c->CuQpDeltaVal, 1);
    }
    return kH265Ok;
}

// Fills the index map run by run in traverse order. A run either repeats one index or copies the
// indices from the row above; the indices themselves were all parsed beforehand into ausIndexIdc
// and are taken from there in order.
uint32_t DecodePaletteCurrIndexes(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx, H265D_PALETTE_CU *pal)
{
    H265D_CABAC *c = &ctx->stCabac;
    const int32_t n = pal->nCbS;
    const int32_t total = n * n;
    const int32_t maxIndex = pal->MaxPaletteIndex;
    const int32_t finalCopy = pal->copy_above_indices_for_final_run_flag;
    int32_t left = pal->num_palette_indices_minus1 + 1;  // indices not used yet
    int32_t used = 0;
    int32_t prevCopy = 0;
    int32_t scanPos = 0;
    while (scanPos < total) {
        const int32_t x = pal->aucTraverse[scanPos][0];
        const int32_t y = pal->aucTraverse[scanPos][1];
        int32_t copyAbove = 0;
        // Copying needs a row above, hence scanPos >= n, and cannot directly follow another copy
        // run, since the two would have been one longer run.
        if (maxIndex > 0 && scanPos >= n && prevCopy == 0) {
            if (scanPos < total - 1 && left > 0) {
                copyAbove = decode_copy_above_palette_indices_flag(c);
            } else {
                // The flag is not coded when only one choice remains: an index left over at the
                // last position must be used there, and with no index left the run can only copy.
                copyAbove = scanPos == total - 1 && left > 0 ? 0 : 1;
            }
        }
        int32_t index = 0;
        int32_t idc = 0;
        if (copyAbove == 0 && maxIndex > 0) {
            if (left == 0) {
                // A damaged stream: every signalled index is used up.
                return Fail(dec, "palette index run at scan position %d has no palette_index_idc left !\n",
                            scanPos);
            }
            idc = pal->ausIndexIdc[used];
            // One above the largest index, so at the first position, which has no reference, idc
            // is taken unchanged.
            int32_t reference = maxIndex + 1;
            if (scanPos > 0) {
                const int32_t px = pal->aucTraverse[scanPos - 1][0];
                const int32_t py = pal->aucTraverse[scanPos - 1][1];
                // After a copy run the sample differs from the one above it, or that run would
                // have gone on; after an index run it differs from the previous sample in the
                // scan.
                reference = prevCopy != 0 ? pal->ausIndexMap[y - 1][x] : pal->ausIndexMap[py][px];
            }
            // Puts the excluded reference value back into the range. With MaxPaletteIndex 4 and
            // reference 2, idc 0, 1, 2, 3 become indices 0, 1, 3, 4.
            index = idc >= reference ? idc + 1 : idc;
            ++used;
            --left;
        }
        int32_t run = total - scanPos - 1;  // to the end of the block
        // The run length is coded except for the final run, which fills the rest of the block: no
        // index is left and the run type matches the final-run flag. A block whose only index is 0
        // is likewise a single run.
        if (maxIndex > 0 && (left > 0 || copyAbove != finalCopy)) {
            // Holds back one position for each index still to come and one for a final copy run.
            // At position 10 of an 8x8 block with 3 indices left and finalCopy 1, the limit is 64
            // - 10 - 1 - 3 - 1 = 49.
            const int32_t maxRun = total - scanPos - 1 - left - finalCopy;
            if (maxRun < 0) {
                return Fail(dec, "PaletteMaxRun  is %d, should  been larger than 0 \n", maxRun);
            }
            run = maxRun > 0 ? decode_palette_run_value(c, maxRun, copyAbove, idc) : 0;
        }
        // The run counts the samples after the first, so run + 1 are written. A copy may span
        // several rows, because the row above is complete by the time the scan reaches the next
        // one.
        for (int32_t k = 0; k <= run; ++k, ++scanPos) {
            const int32_t rx = pal->aucTraverse[scanPos][0];
            const int32_t ry = pal->aucTraverse[scanPos][1];
            pal->aucCopyAbove[ry][rx] = static_cast<uint8_t>(copyAbove);
            pal->ausIndexMap[ry][rx] = static_cast<uint16_t>(copyAbove != 0 ? pal->ausIndexMap[ry - 1][rx] : index);
        }
        prevCopy = copyAbove;
    }
    return kH265Ok;
}

// To be called only when escapes are present, as MaxPaletteIndex otherwise names a normal palette
// entry. Values are coded component by component, so the whole block is scanned three times.
void DecodePaletteEscapes(H265D_SLICE_CONTEXT *ctx, H265D_PALETTE_CU *pal)
{
    H265D_CABAC *c = &ctx->stCabac;
    const int32_t total = pal->nCbS * pal->nCbS;
    for (int32_t comp = 0; comp < 3; ++comp) {
        for (int32_t k = 0; k < total; ++k) {
            const int32_t x = pal->aucTraverse[k][0];
            const int32_t y = pal->aucTraverse[k][1];
            if (pal->ausIndexMap[y][x] != pal->MaxPaletteIndex) {
                continue;
            }
            pal->aucEscapeMap[y][x] = 1;
            // The CU starts on an even luma position, so the parity of the
            // offsets is that of the picture position.
            if (comp == 0 || ((x | y) & 1) == 0) {
                const uint32_t v = decode_palette_escape_val(c, pal->cu_transquant_bypass_flag);
                pal->ausEscape[comp][y][x] = static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v);
            }
        }
    }
}

void decode_palette_mode_recsample(H265D_DECODER *dec, const H265D_PALETTE_CU *pal)
{
    const H265D_PLANES &planes = ReconPlanes(dec);
    const int32_t lumaStride = dec->stFrame.iLumaStride;
    const int32_t chromaStride = dec->stFrame.iChromaStride;
    // Chroma planes are halved both ways: a CU at x0 = 24, y0 = 16 starts at luma column 24, row
    // 16 and chroma column 12, row 8.
    uint8_t *luma = planes.apucOrigin[0] + static_cast<intptr_t>(pal->y0) * lumaStride + pal->x0;
    const intptr_t chroma = static_cast<intptr_t>(pal->y0 / 2) * chromaStride + pal->x0 / 2;
    // The kernel table starts at 8x8, so log2CbSize 3, 4 and 5 select entries 0, 1 and 2; a
    // smaller CU would index before the table.
    dec->stKernel.apfnPalette[pal->log2CbSize - 3](lumaStride, chromaStride, pal, luma, planes.apucOrigin[1] + chroma,
                                                   planes.apucOrigin[2] + chroma);
}

void UpdatePredEntries(H265D_PALETTE_PRED *pred, const H265D_PALETTE_CU *pal, int32_t maxPredictorSize)
{
    // The new list is built aside because the old entries are still being read while it grows.
    uint8_t next[3][kPaletteEntries];
    int32_t size = 0;
    for (; size < pal->CurrentPaletteSize && size < kPaletteEntries; ++size) {
        for (int32_t comp = 0; comp < 3; ++comp) {
            next[comp][size] = pal->aucPalette[comp][size];
        }
    }
    // Skipping reused entries avoids duplicates, as they are already in the current palette. A
    // palette of 3 entries, 2 of them reused from a predictor of 5, gives 3 + 3 = 6 entries if the
    // limit allows; beyond it the last old entries drop out.
    for (int32_t i = 0; i < pred->iSize && size < maxPredictorSize; ++i) {
        if (pal->aucReuseFlags[i] == 0) {
            for (int32_t comp = 0; comp < 3; ++comp) {
                next[comp][size] = pred->aucEntries[comp][i];
            }
            ++size;
        }
    }
    for (int32_t comp = 0; comp < 3; ++comp) {
        (void)memcpy_s(pred->aucEntries[comp], kPaletteEntries, next[comp], static_cast<size_t>(size));
    }
    pred->iSize = size;
}

// The predictor is updated last, since the reuse flags refer to positions in the old one. An error
// in a parse step returns before that.
uint32_t DecodePaletteCodingUnit(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx, H265D_CU_INFO *cu)
{
    H265D_PALETTE_CU *pal = &ctx->stPaletteCu;
    pal->x0 = cu->x0;
    pal->y0 = cu->y0;
    pal->log2CbSize = cu->log2CbSize;
    pal->nCbS = 1 << cu->log2CbSize;
    pal->cu_transquant_bypass_flag = cu->cu_transquant_bypass_flag;
    scanorder_trav_init(pal, pal->nCbS);
    uint32_t result = DecodePalettePredIndicator(dec, ctx, pal);
    if (result == kH265Ok) {
        result = DecodePaletteCurrEntries(dec, ctx, cu, pal);
    }
    if (result == kH265Ok) {
        result = DecodePaletteCurrIndexes(dec, ctx, pal);
    }
    if (result != kH265Ok) {
        return result;
    }
    if (pal->palette_escape_val_present_flag != 0) {
        DecodePaletteEscapes(ctx, pal);
        // Must follow DecodePaletteCurrEntries, which may have applied a QP delta for this CU.
        CalCuQp(dec, ctx->stCabac.QpY, cu);
        pal->aiQp[0] = cu->iQpY;
        pal->aiQp[1] = cu->iQpCb;
        pal->aiQp[2] = cu->iQpCr;
    }
    if (dec->pstCurPic != nullptr) {
        decode_palette_mode_recsample(dec, pal);
    } else {
        // Parsing and the predictor update still take place without a picture, so the following
        // CUs are decoded from the right state.
        dec->bPicStandIn = 1;  // no picture to write into
    }
    const H265D_SPS *sps = dec->pstCurSPS;
    UpdatePredEntries(&ctx->stPalettePred, pal,
                      static_cast<int32_t>(sps->palette_max_size + sps->delta_palette_max_predictor_size));
    return kH265Ok;
}

}  // namespace dodada::h265dec
