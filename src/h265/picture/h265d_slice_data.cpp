/*
 * Decodes the CTUs of one slice segment after its header is read and finishes the picture once its
 * last CTU is done. Control runs from DecodeSliceSegment through MultSliceSegmentInit into a loop
 * of ParseOne, ReconstructCTU and AfterCtu, or to the row threads, which stand in for that loop.
 * ParseOne fills the CTU record of the slice context; ReconstructCTU turns it into samples, stored
 * motion and filtered output. The segments of a picture are tied together by iLcuCnt, the
 * tile-scan address where the next one has to start, and by the per-picture maps, which gather
 * marks across segments.
 */
#include "h265/picture/h265d_slice_data.h"

#include "h265/kernels/h265d_border_copy.h"
#include "h265/picture/h265d_frame.h"
#include "h265/picture/h265d_row_dispatch.h"
#include "h265/picture/h265d_row_threads.h"
#include "h265/recon/h265d_deblock.h"
#include "h265/recon/h265d_sao.h"
#include "h265/recon/h265d_inter_pred.h"
#include "h265/recon/h265d_intra_pred.h"
#include "h265/recon/h265d_mv_pred.h"
#include "h265/syntax/h265d_cabac_ctu.h"
#include "h265/syntax/h265d_coding_tree.h"
#include "h265/syntax/h265d_ctu_records.h"
#include "h265/syntax/h265d_memory.h"
#include "h265/syntax/h265d_nal.h"
#include "h265/syntax/h265d_palette.h"
#include "h265/syntax/h265d_slice_header.h"
#include "support/securec.h"

namespace dodada::h265dec {

namespace {

// The last DPB entry serves as the filter picture. The index stays fixed while the planes behind
// it change with every finished picture, so don't keep its plane pointers across FinishPicture.
H265D_DPB_PIC &Spare(H265D_DECODER *dec)
{
    return dec->astDpb[dec->iDpbSize - 1];
}

// Runs once per picture, not per slice segment, because the deblocking of a CTU also reads the
// entries of its left and upper neighbours, which may belong to earlier segments. The edge maps
// have to start at zero since MarkBlockEdges only ORs bits in. The intra map starts at 0xFF, the
// value deblocking takes as "not intra"; zero would give every marked edge strength 2.
void ClearPictureMaps(H265D_DECODER *dec)
{
    const H265D_FRAME_PARAM &f = dec->stFrame;
    H265D_WORK_ARRAYS &w = dec->stWork;
    const auto blocks4 = static_cast<size_t>(f.iPicWidthIn4x4) * static_cast<size_t>(f.iPicHeightIn4x4);
    const auto blocks8 = static_cast<size_t>(f.iPicWidthIn8x8) * static_cast<size_t>(f.iPicHeightIn8x8);
    (void)memset_s(w.pucCbfMap, blocks4, 0, blocks4);
    (void)memset_s(w.pucIntraModeMap, blocks4, 0xFF, blocks4);
    (void)memset_s(w.pucEdgeVer, blocks4, 0, blocks4);
    (void)memset_s(w.pucEdgeHor, blocks4, 0, blocks4);
    (void)memset_s(w.pucDbfMap0, blocks8, 0, blocks8);
    (void)memset_s(w.pucDbfMap1, blocks8, 0, blocks8);
    const auto rows = static_cast<size_t>(f.iPicHeightInCtbs) * sizeof(int32_t);
    (void)memset_s(w.piRowMvNum, rows, 0, rows);
    const auto ctbs = static_cast<size_t>(f.iPicWidthInCtbs) * static_cast<size_t>(f.iPicHeightInCtbs);
    (void)memset_s(w.pucSaoSaved, ctbs, 0, ctbs);
}

// Reconstruction of the parsed CTU (into the planes of ReconPlanes), then,
// unless it was reconstructed in place, its copy into the spare entry's
// planes where the loop filters work.
void DecodeCTU(H265D_DECODER *dec, H265D_CTU_INFO &ctu, int16_t (*buf)[kInterPredBlock])
{
    // With deblocking disabled no edge is marked, so the maps stay zero here and DeblockCtu finds
    // nothing to filter for these blocks. Since a block marks its left and top edges only, the
    // slice holding the right or lower block decides about a shared edge.
    const bool deblock = dec->stSliceHeader.slice_deblocking_filter_disabled_flag == 0;
    int32_t offset = 0;
    int32_t firstTu = 0;
    for (int32_t i = 0; i < ctu.iCuCount; ++i) {
        const H265D_CU_INFO &cu = ctu.astCu[i];
        if (deblock) {
            const int32_t size = 1 << cu.log2CbSize;
            MarkBlockEdges(dec, cu.x0, cu.y0, size, size);
            for (int32_t k = 0; k < cu.iTuCount; ++k) {
                const H265D_TU_INFO &tu = ctu.astTu[firstTu + k];
                MarkBlockEdges(dec, tu.x0, tu.y0, 1 << tu.log2TrafoSize, 1 << tu.log2TrafoSize);
            }
            // Starts at unit 1 because the first unit begins at the CU's corner, whose edges are
            // marked already. The separate kind matters: coefficients raise the strength to 1 only
            // on transform edges, while a pure prediction edge is judged by intra use and motion.
            if (cu.CuPredMode == MODE_INTER || cu.CuPredMode == MODE_SKIP) {
                int32_t units[4][4] = {};
                const int32_t count = PredictionUnits(cu, units);
                for (int32_t k = 1; k < count; ++k) {
                    MarkBlockEdges(dec, units[k][0], units[k][1], units[k][2], units[k][3], kEdgePrediction);
                }
            }
        }
        if (cu.CuPredMode == MODE_INTRA) {
            IntraPred(dec, &ctu, cu, firstTu, offset);
        } else if (cu.CuPredMode != MODE_PALETTE) {  // palette CUs are in place since their parse
            InterPred(dec, &ctu, buf, cu, firstTu);
        }
        // Both running positions advance for palette CUs too, or the next CU would read another
        // one's data. The offset counts luma samples: an 8x8 CU (log2 size 3) adds 1 << 6 = 64.
        offset += 1 << (2 * cu.log2CbSize);
        firstTu += cu.iTuCount;
    }
    const H265D_PLANES &from = ReconPlanes(dec);
    const int32_t lumaStride = dec->stFrame.iLumaStride;
    const int32_t chromaStride = dec->stFrame.iChromaStride;
    // The CTB's last unfiltered sample row into its row's line buffers.
    const int32_t bottom = ctu.iBottomY - 1;
    // This copy has to come before FilterCTU, which may change the same samples when the CTU was
    // reconstructed in place. Column x lands at index x + 1, which leaves one entry in front of
    // the picture's first column. Chroma halves the row: bottom 63 gives chroma row 31.
    for (int c = 0; c < 3; ++c) {
        const int32_t width = c == 0 ? ctu.CtbSizeY : ctu.iChromaCtbWidth;
        const int32_t x = c == 0 ? ctu.x : ctu.x / 2;
        const intptr_t row = c == 0 ? static_cast<intptr_t>(bottom) * lumaStride
                                    : static_cast<intptr_t>(bottom / 2) * chromaStride;
        (void)memcpy_s(LineBuffer(dec, c, ctu.iCtbY) + x + 1, static_cast<size_t>(width), from.apucOrigin[c] + row + x,
                       static_cast<size_t>(width));
    }
    if (ReconInPlace(dec)) {
        return;
    }
    const H265D_PLANES &to = Spare(dec).stPlanes;
    // One offset and one stride address both pictures, so the two sets of planes must share the
    // same layout.
    const intptr_t luma = static_cast<intptr_t>(ctu.y) * lumaStride + ctu.x;
    const H265D_KERNEL_FXN &k = dec->stKernel;
    k.pfnCopyLumaForDb(from.apucOrigin[0] + luma, to.apucOrigin[0] + luma, lumaStride, ctu.CtbSizeY);
    const intptr_t chroma = static_cast<intptr_t>(ctu.y / 2) * chromaStride + ctu.x / 2;
    for (int c = 1; c < 3; ++c) {
        k.pfnCopyChromaForDb(from.apucOrigin[c] + chroma, to.apucOrigin[c] + chroma, chromaStride, ctu.iChromaCtbWidth);
    }
}

// The compressed motion field of the CTU, for the temporal candidates of
// later pictures.
void SaveCTU(H265D_DECODER *dec, const H265D_CTU_INFO &ctu)
{
    CompressColMv(dec, ctu);
}

// The loop filters behind the reconstruction: the CTU is deblocked, then
// sample adaptive offset runs for the CTBs whose deblocking is now
// complete around them: the one above-left; in the last column also the
// one above; in the last row also the one to the left; the picture's last
// CTB also itself. Every CTB is thus offset exactly once, and in row
// threads only CTBs two columns behind the row above are touched.
void FilterCTU(H265D_DECODER *dec, const H265D_CTU_INFO &ctu)
{
    const H265D_PLANES &planes = Spare(dec).stPlanes;
    const int32_t x = ctu.iCtbX;
    const int32_t y = ctu.iCtbY;
    // DeblockCtu leaves the horizontal edges of the CTB's last 8 columns to the right neighbour,
    // and the edge below to the CTB row below. The lower right corner of the CTB above-left is
    // therefore final only after this call, and offsetting it earlier would use samples that still
    // change.
    DeblockCtu(dec, planes, x, y);
    const bool lastColumn = x + 1 == dec->pstCurSPS->PicWidthInCtbsY;
    const bool lastRow = y + 1 == dec->pstCurSPS->PicHeightInCtbsY;
    // In a picture of 3x2 CTBs, the first row offsets nothing and neither does (0,1). CTB (1,1)
    // then offsets (0,0) and (0,1), and CTB (2,1) offsets (1,0), (2,0), (1,1) and itself: six
    // CTBs, each once.
    if (x > 0 && y > 0) {
        SaoCtu(dec, planes, x - 1, y - 1);
    }
    if (lastColumn && y > 0) {
        SaoCtu(dec, planes, x, y - 1);
    }
    if (lastRow && x > 0) {
        SaoCtu(dec, planes, x - 1, y);
    }
    if (lastColumn && lastRow) {
        SaoCtu(dec, planes, x, y);
    }
}

}  // namespace

// The order matters: filtering reads the edge marks and the spare picture's samples that DecodeCTU
// leaves behind.
void ReconstructCTU(H265D_DECODER *dec, H265D_CTU_INFO &ctu, int16_t (*buf)[kInterPredBlock])
{
    DecodeCTU(dec, ctu, buf);
    SaveCTU(dec, ctu);
    FilterCTU(dec, ctu);
}

void ExtendCtbRowBorders(H265D_DECODER *dec, int32_t ctbRow)
{
    const int32_t ctb = 1 << dec->pstCurSPS->CtbLog2SizeY;
    const int32_t first = ctbRow * ctb;
    const int32_t height = dec->stFrame.iPicHeight;
    // The last row may be cut: with a height of 1080 and 64-sample CTBs, row 16 starts at 1024 and
    // has 56 lines.
    ExtendFrameLeftRight(dec, &Spare(dec).stPlanes, first + ctb < height ? ctb : height - first, first);
}

namespace {

void FinishPicture(H265D_DECODER *dec)
{
    H265D_DPB_PIC &spare = Spare(dec);
    // The row threads extended every CTB row but the last behind the rows
    // (ExtendCtbRowBorders); one thread leaves every row to ExtendFrame.
    const bool rowsExtended = RowThreadsApply(dec);
    if (rowsExtended) {
        ExtendCtbRowBorders(dec, dec->pstCurSPS->PicHeightInCtbsY - 1);
    }
    ExtendFrame(dec, &spare.stPlanes, rowsExtended);
    H265D_DPB_PIC *pic = dec->pstCurPic;
    pic->bDecoded = 1;
    pic->bSamplesDecoded = dec->bPicStandIn == 0 ? 1 : 0;
    // The filtered result lies in the spare entry, so the planes are exchanged rather than copied;
    // the old planes of the current picture become the filter picture of the next one. The cropped
    // pointers have to move with them, or they would stay behind with the other entry's planes.
    const H265D_PLANES planes = pic->stPlanes;
    pic->stPlanes = spare.stPlanes;
    spare.stPlanes = planes;
    for (int c = 0; c < 3; ++c) {
        uint8_t *cropped = pic->apucCropped[c];
        pic->apucCropped[c] = spare.apucCropped[c];
        spare.apucCropped[c] = cropped;
    }
}

int32_t DecodedSpsCount(const H265D_DECODER *dec)
{
    int32_t count = 0;
    for (const H265D_SPS *sps : dec->apstSPS) {
        if (sps != nullptr && sps->valid != 0) {
            ++count;
        }
    }
    return count;
}

}  // namespace

// Writes the result only on failure, so the caller has to preset it to success.
bool ParseOne(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx, int32_t ts, int32_t total, uint32_t *result)
{
    const int32_t rs = dec->pstCurPPS->CtbAddrTsToRs[ts];
    if (rs >= total) {
        H265D_LOG(dec, kLogError, "IVL265D_Decode : the iCtbAddrRs is %d,it should not be bigger than %d!\n", rs,
                  total);
        *result = kH265BadSliceData;
        return false;
    }
    CabacInit(dec, &ctx->stCabac, ts);
    PaletteCtuInit(dec, ctx, ts);
    UpdateCTU(dec, ctx, rs, ts);
    const uint32_t parsed = ParseCTU(dec, ctx, ts);
    if (parsed != kH265Ok) {
        *result = parsed;
        return false;
    }
    // States are saved only after the whole CTU has parsed, so a failed CTU leaves nothing for a
    // later one to start from.
    SaveStates(dec, &ctx->stCabac, ts);
    PaletteCtuSave(dec, ctx, ts);
    return true;
}

Step AfterCtu(H265D_DECODER *dec, const H265D_SLICE_CONTEXT *ctx, int32_t ts, int32_t total, uint32_t *result)
{
    // The end flag is tested before the address, so a segment that ends exactly on the picture's
    // last CTU is a normal end and not an overrun.
    if (ctx->pstCtu->end_of_slice_segment_flag != 0) {
        return Step::kEnd;
    }
    if (ts < total) {
        return Step::kNext;
    }
    const bool strict = DecodedSpsCount(dec) > 1;
    H265D_LOG(dec, strict ? kLogError : kLogWarning,
              "IVL265D_Decode : the iCtbAddrTs is %d,it should not be bigger than %d!\n", ts, total);
    if (strict) {
        *result = kH265BadSliceData;
        return Step::kFail;
    }
    // The tolerant case ends the segment with ts equal to or above total, so
    // DecodeSliceSegmentData still finishes the picture.
    dec->bRefMissing = 1;
    return Step::kEnd;
}

void MultSliceSegmentInit(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx)
{
    const H265D_SLICE_HEADER &sh = dec->stSliceHeader;
    const H265D_SPS *sps = dec->pstCurSPS;
    const H265D_PPS *pps = dec->pstCurPPS;
    H265D_CABAC *cabac = &ctx->stCabac;
    if (sh.first_slice_segment_in_pic_flag != 0) {
        ClearPictureMaps(dec);
        dec->iLcuCnt = 0;
        dec->bPicStandIn = 0;
    }
    // Residual coding tools of the range extension are not built either:
    // their blocks would be parsed or reconstructed wrongly.
    if (sps->transform_skip_rotation_enabled_flag != 0 || sps->transform_skip_context_enabled_flag != 0 ||
        sps->implicit_rdpcm_enabled_flag != 0 || sps->explicit_rdpcm_enabled_flag != 0 ||
        sps->extended_precision_processing_flag != 0 || sps->persistent_rice_adaptation_enabled_flag != 0 ||
        sps->cabac_bypass_alignment_enabled_flag != 0) {
        // Only the first segment of a picture clears this flag, above, so once set it holds for
        // all the picture's later segments.
        dec->bPicStandIn = 1;
    }
    // A dependent segment leaves the flag alone and so carries on with the QP prediction of the
    // segment before it.
    if (sh.dependent_slice_segment_flag == 0) {
        cabac->bFirstQg = 1;
    }
    if (pps->cu_qp_delta_enabled_flag == 0) {
        // Wraps the slice QP into -QpBdOffsetY to 51 and leaves a value in that range as it is:
        // with offset 0, QP 30 gives 82 % 52 = 30; with offset 12, QP -3 gives 73 % 64 - 12 = -3.
        cabac->QpY = ((sh.SliceQpY + 52 + 2 * sps->QpBdOffsetY) % (52 + sps->QpBdOffsetY)) - sps->QpBdOffsetY;
    }
}

uint32_t ThreadDecodeSliceSegmentData(H265D_DECODER *dec)
{
    // The fallbacks have to be in force before DecodeSliceSegmentData asks RowThreadsApply, and
    // changing the mode between segments of one picture is avoided by doing it at the first.
    if (dec->stSliceHeader.first_slice_segment_in_pic_flag != 0) {
        ApplyThreadFallbacks(dec);
    }
    return DecodeSliceSegmentData(dec);
}

uint32_t DecodeSliceSegmentData(H265D_DECODER *dec)
{
    const H265D_SLICE_HEADER &sh = dec->stSliceHeader;
    const H265D_SPS *sps = dec->pstCurSPS;
    const H265D_PPS *pps = dec->pstCurPPS;
    H265D_SLICE_CONTEXT *ctx = dec->pstSliceCtx;
    // Must precede the address check below, since it resets iLcuCnt for a new picture; otherwise
    // the first segment would be compared with the previous picture's count.
    MultSliceSegmentInit(dec, ctx);
    const int32_t total = sps->PicWidthInCtbsY * sps->PicHeightInCtbsY;
    int32_t ts = pps->CtbAddrRsToTs[sh.slice_segment_address];
    // Segments have to follow each other without gap or overlap: after one that stopped at 12, the
    // next must start at tile-scan address 12.
    if (ts != dec->iLcuCnt) {
        H265D_LOG(dec, kLogError, "IVL265D_Decode : the Curcent iCtbAddrTs is %d,the last decode LcuCnt is %d!\n", ts,
                  dec->iLcuCnt);
        return kH265BadSliceData;
    }
    uint32_t result = kH265Ok;
    if (RowThreadsApply(dec)) {
        result = DecodeRowsInPool(dec, &ts, total);
    } else {
        for (;;) {
            if (!ParseOne(dec, ctx, ts, total, &result)) {
                return result;
            }
            // Advanced before AfterCtu, which expects the address of the next CTU; ReconstructCTU
            // works from the record and doesn't need ts.
            ++ts;
            ReconstructCTU(dec, *ctx->pstCtu, ctx->asInterPredBuf);
            const Step step = AfterCtu(dec, ctx, ts, total, &result);
            if (step == Step::kFail) {
                return result;
            }
            if (step == Step::kEnd) {
                break;
            }
        }
    }
    if (result != kH265Ok) {
        return result;
    }
    // Reached on success only. After an error the count keeps the failed segment's start, so
    // segments further on are refused until a new picture resets it.
    dec->iLcuCnt = ts;
    if (ts >= total) {
        FinishPicture(dec);
    }
    return kH265Ok;
}

uint32_t DecodeSliceSegment(H265D_DECODER *dec)
{
    const uint32_t result = DecodeMultSliceHeader(dec, &dec->stBs, &dec->stSliceHeader, 0);
    if (result != kH265Ok) {
        return result;
    }
    // A RASL picture after a sequence start has marking 0: its slices are
    // read but not decoded.
    H265D_DPB_PIC *pic = dec->pstCurPic;
    // Skipping is reported as success, so the caller goes on with the next NAL unit.
    if (pic == nullptr || pic->uiMarking == 0 || dec->stFrame.bFirstSliceInPic == 0) {
        return kH265Ok;
    }
    if (dec->pstThreadPool != nullptr) {
        return ThreadDecodeSliceSegmentData(dec);
    }
    return DecodeSliceSegmentData(dec);
}

}  // namespace dodada::h265dec
