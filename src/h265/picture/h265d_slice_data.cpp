#include "h265/picture/h265d_slice_data.h"

#include <condition_variable>
#include <mutex>

#include "h265/kernels/h265d_border_copy.h"
#include "h265/picture/h265d_frame.h"
#include "h265/picture/h265d_recon_worker.h"
#include "h265/recon/h265d_deblock.h"
#include "h265/recon/h265d_sao.h"
#include "h265/recon/h265d_inter_pred.h"
#include "h265/recon/h265d_intra_pred.h"
#include "h265/recon/h265d_mv_pred.h"
#include "h265/syntax/h265d_cabac_ctu.h"
#include "h265/syntax/h265d_coding_tree.h"
#include "h265/syntax/h265d_ctu_records.h"
#include "h265/syntax/h265d_memory.h"
#include "h265/syntax/h265d_palette.h"
#include "h265/syntax/h265d_slice_header.h"
#include "support/securec.h"

namespace dodada::h265dec {

namespace {

H265D_DPB_PIC &Spare(H265D_DECODER *dec)
{
    return dec->astDpb[dec->iDpbSize - 1];
}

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

// Reconstruction of the parsed CTU, then its copy into the spare entry's
// planes where the loop filters work.
void DecodeCTU(H265D_DECODER *dec, H265D_CTU_INFO &ctu, int16_t (*buf)[kInterPredBlock])
{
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
        offset += 1 << (2 * cu.log2CbSize);
        firstTu += cu.iTuCount;
    }
    const H265D_PLANES &from = dec->pstCurPic->stPlanes;
    const H265D_PLANES &to = Spare(dec).stPlanes;
    const int32_t lumaStride = dec->stFrame.iLumaStride;
    const int32_t chromaStride = dec->stFrame.iChromaStride;
    // The CTB's last unfiltered sample row into its row's line buffers.
    const int32_t bottom = ctu.iBottomY - 1;
    for (int c = 0; c < 3; ++c) {
        const int32_t width = c == 0 ? ctu.CtbSizeY : ctu.iChromaCtbWidth;
        const int32_t x = c == 0 ? ctu.x : ctu.x / 2;
        const intptr_t row = c == 0 ? static_cast<intptr_t>(bottom) * lumaStride
                                    : static_cast<intptr_t>(bottom / 2) * chromaStride;
        (void)memcpy_s(LineBuffer(dec, c, ctu.iCtbY) + x + 1, static_cast<size_t>(width), from.apucOrigin[c] + row + x,
                       static_cast<size_t>(width));
    }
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
    DeblockCtu(dec, planes, x, y);
    const bool lastColumn = x + 1 == dec->pstCurSPS->PicWidthInCtbsY;
    const bool lastRow = y + 1 == dec->pstCurSPS->PicHeightInCtbsY;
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

// Reconstruction, motion store and loop filters of one parsed CTU.
void ReconstructCTU(H265D_DECODER *dec, H265D_CTU_INFO &ctu, int16_t (*buf)[kInterPredBlock])
{
    if (dec->iBitDepth != 8) {
        dec->bPicStandIn = 1;  // reconstruction and filters write 1-byte samples only
        return;
    }
    DecodeCTU(dec, ctu, buf);
    SaveCTU(dec, ctu);
    FilterCTU(dec, ctu);
}

void FinishPicture(H265D_DECODER *dec)
{
    H265D_DPB_PIC &spare = Spare(dec);
    ExtendFrame(dec, &spare.stPlanes);
    H265D_DPB_PIC *pic = dec->pstCurPic;
    pic->bDecoded = 1;
    pic->bSamplesDecoded = dec->bPicStandIn == 0 ? 1 : 0;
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

// Parses the CTU at ts into the record of the context; false (with the
// code) when the CTU cannot be parsed.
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
    SaveStates(dec, &ctx->stCabac, ts);
    PaletteCtuSave(dec, ctx, ts);
    return true;
}

enum class Step { kNext, kEnd, kFail };

// After the CTU before ts: the slice segment goes on, ends, or runs past
// the picture (an error when the stream has more than one SPS, else the
// picture is marked as referring to something missing).
Step AfterCtu(H265D_DECODER *dec, const H265D_SLICE_CONTEXT *ctx, int32_t ts, int32_t total, uint32_t *result)
{
    if (ctx->stCtu.end_of_slice_segment_flag != 0) {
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
    dec->bRefMissing = 1;
    return Step::kEnd;
}

// The two threads take the CTB rows of a slice segment in turn. A row is
// parsed in one go by its thread once the row above is parsed (the CABAC
// engine and the parse maps are used by one thread at a time, handed over
// under the mutex), then reconstructed and filtered CTU by CTU, each CTU
// waiting until the row above has finished the CTUs up to the one above and
// to the right of it, which intra prediction and the motion candidates read
// and whose deblocking and offsets must precede this CTU's filters. Rows
// not parsed by this call (before the first or after the last CTU of the
// slice segment) are complete already or untouched.
struct RowRun {
    H265D_DECODER *dec;
    int32_t total;
    int32_t width;     // CTBs per row
    int32_t firstRow;  // CTB row of the segment's first CTU
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by the mutex:
    int32_t parseTurn = 0;   // rows of this call parsed so far
    bool parseOver = false;  // the segment ended or failed: no more rows
    int32_t ts = 0;          // next CTU to parse
    uint32_t result = kH265Ok;
};

void RowJob(void *arg, int32_t half)
{
    RowRun &r = *static_cast<RowRun *>(arg);
    H265D_DECODER *dec = r.dec;
    H265D_SLICE_CONTEXT *ctx = dec->pstSliceCtx;
    const H265D_PPS *pps = dec->pstCurPPS;
    H265D_CTU_INFO *records = dec->apstRowCtus[half];
    auto *buf = reinterpret_cast<int16_t (*)[kInterPredBlock]>(dec->apsRowPredBuf[half]);
    int32_t *progress = dec->piRowProgress;
    for (int32_t i = half;; i += 2) {
        int32_t ts;
        {
            std::unique_lock<std::mutex> lock(r.mutex);
            r.changed.wait(lock, [&] { return r.parseTurn == i || r.parseOver; });
            if (r.parseOver) {
                return;  // the segment ended in an earlier row
            }
            ts = r.ts;
            progress[r.firstRow + i] = i == 0 ? pps->CtbAddrTsToRs[ts] % r.width : 0;
        }
        const int32_t y = r.firstRow + i;
        int32_t count = 0;
        uint32_t result = kH265Ok;
        Step step = Step::kNext;
        for (;;) {
            const int32_t rs = pps->CtbAddrTsToRs[ts];
            if (rs < r.total && rs / r.width != y && count > 0) {
                break;  // the row is parsed
            }
            if (count >= dec->iRowCtuSlots || (rs < r.total && rs / r.width != y) ||
                !ParseOne(dec, ctx, ts, r.total, &result)) {
                step = Step::kFail;
                if (result == kH265Ok) {
                    result = kH265BadSliceData;
                }
                break;
            }
            ++ts;
            (void)memcpy_s(&records[count], sizeof(H265D_CTU_INFO), &ctx->stCtu, sizeof(H265D_CTU_INFO));
            ++count;
            step = AfterCtu(dec, ctx, ts, r.total, &result);
            if (step != Step::kNext) {
                break;
            }
        }
        {
            const std::lock_guard<std::mutex> lock(r.mutex);
            r.ts = ts;
            r.parseTurn = i + 1;
            if (step != Step::kNext) {
                r.parseOver = true;
                r.result = result;
            }
        }
        r.changed.notify_all();
        for (int32_t k = 0; k < count; ++k) {
            const int32_t x = records[k].iCtbX;
            if (i > 0) {
                const int32_t needed = x + 2 < r.width ? x + 2 : r.width;
                std::unique_lock<std::mutex> lock(r.mutex);
                r.changed.wait(lock, [&] { return progress[y - 1] >= needed; });
            }
            ReconstructCTU(dec, records[k], buf);
            {
                const std::lock_guard<std::mutex> lock(r.mutex);
                progress[y] = x + 1;
            }
            r.changed.notify_all();
        }
        {
            const std::lock_guard<std::mutex> lock(r.mutex);
            progress[y] = r.width;
        }
        r.changed.notify_all();
    }
}

// Row threads need the worker, 8-bit samples (the only ones reconstructed)
// and no tiles (whose rows are not runs of the tile scan).
bool RowThreadsApply(const H265D_DECODER *dec)
{
    return dec->pstReconWorker != nullptr && dec->iBitDepth == 8 && dec->pstCurPPS->tiles_enabled_flag == 0;
}

uint32_t DecodeRowsOnBoth(H265D_DECODER *dec, int32_t *ts, int32_t total)
{
    RowRun run;
    run.dec = dec;
    run.total = total;
    run.width = dec->pstCurSPS->PicWidthInCtbsY;
    run.firstRow = dec->pstCurPPS->CtbAddrTsToRs[*ts] / run.width;
    run.ts = *ts;
    RunOnBoth(dec->pstReconWorker, RowJob, &run);
    *ts = run.ts;
    return run.result;
}

}  // namespace

uint32_t DecodeSliceSegmentData(H265D_DECODER *dec)
{
    const H265D_SLICE_HEADER &sh = dec->stSliceHeader;
    const H265D_SPS *sps = dec->pstCurSPS;
    const H265D_PPS *pps = dec->pstCurPPS;
    H265D_SLICE_CONTEXT *ctx = dec->pstSliceCtx;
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
        dec->bPicStandIn = 1;
    }
    if (sh.dependent_slice_segment_flag == 0) {
        cabac->bFirstQg = 1;
    }
    if (pps->cu_qp_delta_enabled_flag == 0) {
        cabac->QpY = ((sh.SliceQpY + 52 + 2 * sps->QpBdOffsetY) % (52 + sps->QpBdOffsetY)) - sps->QpBdOffsetY;
    }
    const int32_t total = sps->PicWidthInCtbsY * sps->PicHeightInCtbsY;
    int32_t ts = pps->CtbAddrRsToTs[sh.slice_segment_address];
    if (ts != dec->iLcuCnt) {
        H265D_LOG(dec, kLogError, "IVL265D_Decode : the Curcent iCtbAddrTs is %d,the last decode LcuCnt is %d!\n", ts,
                  dec->iLcuCnt);
        return kH265BadSliceData;
    }
    uint32_t result = kH265Ok;
    if (RowThreadsApply(dec)) {
        result = DecodeRowsOnBoth(dec, &ts, total);
    } else {
        for (;;) {
            if (!ParseOne(dec, ctx, ts, total, &result)) {
                return result;
            }
            ++ts;
            ReconstructCTU(dec, ctx->stCtu, ctx->asInterPredBuf);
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
    dec->iLcuCnt = ts;
    if (ts >= total) {
        FinishPicture(dec);
    }
    return kH265Ok;
}

H265D_RECON_WORKER *CreateSliceWorker(H265D_DECODER *dec)
{
    const int32_t slots = (dec->iMaxWidth + 15) / 16;
    const int32_t rows = (dec->iMaxHeight + 15) / 16 + 1;
    for (int32_t half = 0; half < 2; ++half) {
        dec->apstRowCtus[half] = static_cast<H265D_CTU_INFO *>(VL265D_MmMalloc(
            &dec->stMm, static_cast<uint32_t>(sizeof(H265D_CTU_INFO)) * static_cast<uint32_t>(slots), dec->uiAlign));
        dec->apsRowPredBuf[half] = static_cast<int16_t *>(
            VL265D_MmMalloc(&dec->stMm, static_cast<uint32_t>(sizeof(int16_t) * 4 * kInterPredBlock), dec->uiAlign));
    }
    dec->piRowProgress = static_cast<int32_t *>(
        VL265D_MmMalloc(&dec->stMm, static_cast<uint32_t>(sizeof(int32_t)) * static_cast<uint32_t>(rows), dec->uiAlign));
    dec->iRowCtuSlots = slots;
    if (dec->stMm.status == 0) {
        return nullptr;
    }
    return CreateReconWorker(dec);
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
    if (pic == nullptr || pic->uiMarking == 0 || dec->stFrame.bFirstSliceInPic == 0) {
        return kH265Ok;
    }
    return DecodeSliceSegmentData(dec);
}

}  // namespace dodada::h265dec
