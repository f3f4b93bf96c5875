#include "h265/picture/h265d_slice_data.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "h265/kernels/h265d_border_copy.h"
#include "h265/picture/h265d_frame.h"
#include "h265/picture/h265d_thread_pool.h"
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

// The pool's threads take the row runs of a slice segment in turn: a run
// is the CTUs of one CTB row inside one tile (the whole picture row without
// tiles), so the tile scan visits them in order. The caller's thread hands
// the runs to the pool one by one, each with the worker context of its turn
// (run i takes context i mod workers), and waits for the run before the
// same context is used again, so at most `workers` runs are in flight.
//
// A run is parsed in one go once the run before it is parsed (the CABAC
// engine and the parse maps are used by one thread at a time, handed over
// under the mutex: the parse handshake), then reconstructed and filtered
// CTU by CTU. Inside a tile each CTU waits until the run above has finished
// the CTUs up to the one above and to the right of it (or the tile's last
// column), which intra prediction and the motion candidates read and whose
// deblocking and offsets must precede this CTU's filters; the first run of
// a tile waits until the previous tile is finished, since the filters of
// its first column and row work on samples of the tiles left of and above
// it. Runs not parsed by this call (before the first or after the last CTU
// of the slice segment) are complete already or untouched.
//
// A run whose parse fails stops at once (its CTUs are not reconstructed)
// and raises its abort flag; the run after it sees the flag at its next
// wait and stops as well; every run marks itself finished on the way out,
// so no wait is left hanging, and the caller submits no further run. The
// picture then stays incomplete and the parse error is returned.
constexpr int32_t kRunDone = INT32_MAX;

struct RowRun;

// The job of one row run: the run's index in this call and the worker
// context it is decoded with.
struct RowJobArg {
    RowRun *run = nullptr;
    int32_t index = 0;
    int32_t worker = 0;
    std::atomic<bool> abort{false};  // this run stopped the picture
};

struct RowRun {
    H265D_DECODER *dec;  // the parse context: read and written only by the thread whose turn it is to parse
    H265D_SLICE_CONTEXT *ctx;
    const H265D_PPS *pps;  // the slice segments taken on name the same one
    int32_t total;
    int32_t width;  // CTBs per row
    int32_t *progress;  // per run of this call: columns done (absolute), kRunDone when finished
    int32_t runSlots;   // entries of progress
    int32_t workers;    // worker contexts in use (1 or 2)
    RowJobArg jobs[2];  // per worker context
    std::mutex mutex;
    std::condition_variable changed;
    // Written under the mutex (and then announced on the condition), read
    // without it by a waiting thread while it spins:
    std::atomic<int32_t> parseTurn{0};  // runs of this call parsed so far
    std::atomic<bool> parseOver{false};  // the segment ended or failed: no more runs
    // Guarded by the mutex:
    int32_t ts = 0;          // next CTU to parse
    int32_t lastTile = -1;   // tile of the run parsed last
    uint32_t result = kH265Ok;
};

int32_t LoadProgress(int32_t &slot)
{
    return std::atomic_ref<int32_t>(slot).load(std::memory_order_acquire);
}

// Sets a progress entry and wakes the thread that may wait on it.
void PublishProgress(RowRun &r, int32_t &slot, int32_t value)
{
    {
        const std::lock_guard<std::mutex> lock(r.mutex);
        std::atomic_ref<int32_t>(slot).store(value, std::memory_order_release);
    }
    r.changed.notify_all();
}

// Waits until done() (reading only atomics) holds. The awaited CTU or row
// parse of the other thread usually ends within some tens of microseconds,
// and a wait comes at nearly every CTU when both rows go at the same pace,
// while putting a thread to sleep and waking it up costs up to a few
// hundred microseconds on a busy or virtual machine (the woken thread's
// processor may have to be brought back first). So the thread checks
// for a short while, then keeps checking while yielding its processor to
// any other thread that wants it, and only then sleeps on the condition.
template <typename Done>
void AwaitRun(RowRun &r, Done done)
{
    constexpr auto kSpin = std::chrono::microseconds(20);
    constexpr auto kYield = std::chrono::microseconds(400);
    const auto start = std::chrono::steady_clock::now();
    for (int32_t check = 1;; ++check) {
        if (done()) {
            return;
        }
        if ((check & 15) != 0) {
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
            continue;
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited > kYield) {
            break;
        }
        if (waited > kSpin) {
            std::this_thread::yield();
        }
    }
    std::unique_lock<std::mutex> lock(r.mutex);
    r.changed.wait(lock, done);
}

// Tile of the CTU at ts and its columns [first, end).
int32_t TileColumns(const H265D_PPS *pps, int32_t rs, int32_t ts, int32_t width, int32_t *first, int32_t *end)
{
    const int32_t x = rs % width;
    if (pps->tiles_enabled_flag == 0) {
        *first = 0;
        *end = width;
        return 0;
    }
    int32_t a = x;
    while (a > 0 && pps->TileId[pps->CtbAddrRsToTs[rs - (x - a) - 1]] == pps->TileId[ts]) {
        --a;
    }
    int32_t b = x + 1;
    while (b < width && pps->TileId[pps->CtbAddrRsToTs[rs + (b - x)]] == pps->TileId[ts]) {
        ++b;
    }
    *first = a;
    *end = b;
    return pps->TileId[ts];
}

// After the slice segment ended at the CTU before ts with the picture not
// done: the next collected slice segment, when it goes on with the
// picture, is started here, so that the run goes on over it. kNext when
// it was, kEnd when the run ends here, kFail with its error.
Step NextSegment(RowRun &r, H265D_ROW_WORKER &worker, int32_t ts, uint32_t *result)
{
    H265D_DECODER *dec = r.dec;
    bool taken = false;
    *result = TakeNextSliceSegment(dec, &taken);
    if (*result != kH265Ok) {
        return Step::kFail;
    }
    if (!taken) {
        return Step::kEnd;
    }
    const int32_t start = r.pps->CtbAddrRsToTs[dec->stSliceHeader.slice_segment_address];
    if (start != ts) {
        H265D_LOG(dec, kLogError, "IVL265D_Decode : the Curcent iCtbAddrTs is %d,the last decode LcuCnt is %d!\n",
                  start, ts);
        *result = kH265BadSliceData;
        return Step::kFail;
    }
    MultSliceSegmentInit(dec);
    if (!AddRunState(dec, &worker)) {
        *result = kH265BadSliceData;
        return Step::kFail;
    }
    return Step::kNext;
}

// Parses the run that starts at r.ts into the worker's records (the parse
// turn is the caller's); the number of CTUs parsed, or -1 with the error in
// *result. *step tells how the slice segment went on after the run.
int32_t ParseRun(RowRun &r, H265D_ROW_WORKER &worker, int32_t ts, int32_t y, int32_t tile, Step *step, uint32_t *result)
{
    H265D_DECODER *dec = r.dec;
    H265D_SLICE_CONTEXT *ctx = r.ctx;
    const H265D_PPS *pps = r.pps;
    int32_t count = 0;
    *step = Step::kNext;
    StartRunStates(dec, &worker);
    for (;;) {
        const int32_t rs = pps->CtbAddrTsToRs[ts];
        const bool runOver = rs < r.total && (rs / r.width != y || pps->TileId[ts] != tile);
        if (runOver && count > 0) {
            break;  // the run is parsed
        }
        if (count >= dec->iRowCtuSlots || runOver || !ParseOne(dec, ctx, ts, r.total, result)) {
            *step = Step::kFail;
            if (*result == kH265Ok) {
                *result = kH265BadSliceData;
            }
            break;
        }
        ++ts;
        (void)memcpy_s(&worker.pstCtus[count], sizeof(H265D_CTU_INFO), &ctx->stCtu, sizeof(H265D_CTU_INFO));
        MarkCtuState(&worker, count);
        ++count;
        *step = AfterCtu(dec, ctx, ts, r.total, result);
        if (*step == Step::kEnd && ts < r.total && ctx->stCtu.end_of_slice_segment_flag != 0) {
            *step = NextSegment(r, worker, ts, result);
        }
        if (*step != Step::kNext) {
            break;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(r.mutex);
        r.ts = ts;
        r.lastTile = tile;
    }
    return *step == Step::kFail ? -1 : count;
}

// One row run on a pool thread: 0, or -1 when it stopped the picture or
// stopped because the run before it did.
int32_t RowJob(void *arg)
{
    RowJobArg &job = *static_cast<RowJobArg *>(arg);
    RowRun &r = *job.run;
    const int32_t i = job.index;
    const RowJobArg *above = i > 0 ? &r.jobs[(i - 1) % r.workers] : nullptr;
    const auto aboveAborted = [above] { return above != nullptr && above->abort.load(std::memory_order_acquire); };
    int32_t *progress = r.progress;
    // Marks the run finished (waking the run below) and tells the caller.
    const auto leave = [&](bool aborted) {
        if (aborted) {
            job.abort.store(true, std::memory_order_release);
        }
        PublishProgress(r, progress[i], kRunDone);
        return aborted ? -1 : 0;
    };
    // The parse handshake: the run above has been parsed, or stopped.
    AwaitRun(r, [&] { return r.parseTurn.load(std::memory_order_acquire) == i || r.parseOver.load() || aboveAborted(); });
    if (aboveAborted()) {
        return leave(true);
    }
    if (r.parseOver.load()) {
        return leave(false);  // the segment ended in an earlier run
    }
    int32_t ts;
    {
        const std::lock_guard<std::mutex> lock(r.mutex);
        ts = r.ts;
    }
    H265D_DECODER *dec = r.dec;
    const H265D_PPS *pps = r.pps;
    H265D_ROW_WORKER &worker = dec->astRowWorker[job.worker];
    const int32_t firstRs = pps->CtbAddrTsToRs[ts];
    int32_t tileFirst = 0;
    int32_t tileEnd = r.width;
    const int32_t tile = firstRs < r.total ? TileColumns(pps, firstRs, ts, r.width, &tileFirst, &tileEnd) : -1;
    bool sameTileAbove = false;
    {
        const std::lock_guard<std::mutex> lock(r.mutex);
        std::atomic_ref<int32_t>(progress[i]).store(i == 0 ? firstRs % r.width : 0, std::memory_order_release);
        sameTileAbove = i > 0 && r.lastTile == tile;
    }
    Step step = Step::kNext;
    uint32_t result = kH265Ok;
    const int32_t count = ParseRun(r, worker, ts, firstRs / r.width, tile, &step, &result);
    {
        const std::lock_guard<std::mutex> lock(r.mutex);
        if (step != Step::kNext) {
            r.result = result;
            r.parseOver.store(true);
        }
        if (count < 0) {
            job.abort.store(true, std::memory_order_release);
        }
        r.parseTurn.store(i + 1, std::memory_order_release);
    }
    r.changed.notify_all();
    if (count < 0) {
        return leave(true);
    }
    auto *buf = reinterpret_cast<int16_t (*)[kInterPredBlock]>(worker.psPredBuf);
    for (int32_t k = 0; k < count; ++k) {
        H265D_CTU_INFO &ctu = worker.pstCtus[k];
        const int32_t x = ctu.iCtbX;
        if (i > 0) {
            const int32_t needed = !sameTileAbove ? kRunDone : (x + 2 < tileEnd ? x + 2 : tileEnd);
            AwaitRun(r, [&] { return LoadProgress(progress[i - 1]) >= needed || aboveAborted(); });
            if (aboveAborted()) {
                return leave(true);
            }
        }
        ReconstructCTU(CopyForCtu(&worker, k), ctu, buf);
        PublishProgress(r, progress[i], x + 1);
    }
    return leave(false);
}

// Row threads need the pool, and are off while the instance's fallbacks
// say so.
bool RowThreadsApply(const H265D_DECODER *dec)
{
    return dec->pstThreadPool != nullptr && dec->iRowWorkers >= 1;
}

// The caller's side of the row runs: submits them in turn to the pool;
// before a worker context is used again its previous run is waited for, and
// once a run has stopped the picture, or the slice segments taken on have
// ended, no further run is submitted. Then every run in flight is waited
// for. The first `workers` runs go out at once, so a failure in the first
// run always meets the second one waiting for its parse.
uint32_t DecodeRowsInPool(H265D_DECODER *dec, int32_t *ts, int32_t total)
{
    RowRun run;
    run.dec = dec;
    run.ctx = dec->pstSliceCtx;
    run.pps = dec->pstCurPPS;
    run.total = total;
    run.width = dec->pstCurSPS->PicWidthInCtbsY;
    run.progress = dec->piRowProgress;
    run.runSlots = dec->iRowRunSlots;
    run.workers = dec->iRowWorkers < 2 ? 1 : 2;
    run.ts = *ts;
    bool busy[2] = {false, false};
    int32_t stopped = 0;
    for (int32_t w = 0; w < run.workers; ++w) {
        RefreshRowWorker(dec, &dec->astRowWorker[w]);
        run.jobs[w].run = &run;
        run.jobs[w].worker = w;
    }
    for (int32_t i = 0; i < run.runSlots; ++i) {
        RowJobArg &job = run.jobs[i % run.workers];
        if (busy[job.worker]) {
            stopped += ThreadPoolWait(dec->pstThreadPool, &job) != 0 ? 1 : 0;
            busy[job.worker] = false;
            if (stopped > 0 || run.parseOver.load()) {
                break;
            }
        }
        job.index = i;
        job.abort.store(false, std::memory_order_relaxed);
        ThreadPoolRun(dec->pstThreadPool, RowJob, &job);
        busy[job.worker] = true;
    }
    for (int32_t w = 0; w < run.workers; ++w) {
        if (busy[w]) {
            stopped += ThreadPoolWait(dec->pstThreadPool, &run.jobs[w]) != 0 ? 1 : 0;
        }
    }
    dec->iRowRunsStopped = stopped;
    const std::lock_guard<std::mutex> lock(run.mutex);
    if (!run.parseOver.load()) {
        run.result = kH265BadSliceData;  // cannot happen: a run holds one CTU at least
    }
    if (stopped > 0 && run.result == kH265Ok) {
        run.result = kH265BadSliceData;
    }
    *ts = run.ts;
    return run.result;
}

}  // namespace

void MultSliceSegmentInit(H265D_DECODER *dec)
{
    const H265D_SLICE_HEADER &sh = dec->stSliceHeader;
    const H265D_SPS *sps = dec->pstCurSPS;
    const H265D_PPS *pps = dec->pstCurPPS;
    H265D_CABAC *cabac = &dec->pstSliceCtx->stCabac;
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
}

void ApplyThreadFallbacks(H265D_DECODER *dec)
{
    const H265D_SPS *sps = dec->pstCurSPS;
    const H265D_PPS *pps = dec->pstCurPPS;
    if (dec->iRowWorkers == 0) {
        return;
    }
    if (sps->PicWidthInCtbsY <= 3) {
        dec->iRowWorkers = 0;
        return;
    }
    if (sps->PicHeightInCtbsY < dec->iRowWorkers) {
        dec->iRowWorkers = sps->PicHeightInCtbsY;
    }
    if (pps->tiles_enabled_flag != 0 && pps->num_tile_rows > 1) {
        const H265D_NAL_COLLECTION &c = dec->stCollect;
        int32_t vcl = 0;
        for (int32_t i = 0; i < c.count && i < kMaxSliceNum; ++i) {
            const int32_t type = c.nalType[i];
            vcl += (type >= 0 && type <= 9) || (type >= 16 && type <= 21) ? 1 : 0;
        }
        if (vcl > 1) {
            dec->iRowWorkers = 0;
        }
    }
}

uint32_t ThreadDecodeSliceSegmentData(H265D_DECODER *dec)
{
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
    MultSliceSegmentInit(dec);
    const int32_t total = sps->PicWidthInCtbsY * sps->PicHeightInCtbsY;
    int32_t ts = pps->CtbAddrRsToTs[sh.slice_segment_address];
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

H265D_THREAD_POOL *CreateSliceWorkers(H265D_DECODER *dec)
{
    const int32_t slots = (dec->iMaxWidth + 15) / 16;
    const int32_t rows = (dec->iMaxHeight + 15) / 16;
    (void)AllocRowWorkers(dec, slots);
    // A run holds one CTU at least: as many runs as CTBs of the largest
    // picture.
    const int32_t runs = slots * rows;
    dec->piRowProgress = static_cast<int32_t *>(
        VL265D_MmMalloc(&dec->stMm, static_cast<uint32_t>(sizeof(int32_t)) * static_cast<uint32_t>(runs), dec->uiAlign));
    dec->iRowCtuSlots = slots;
    dec->iRowRunSlots = runs;
    dec->iRowWorkers = 2;
    if (dec->stMm.status == 0) {
        return nullptr;
    }
    return ThreadPoolInit(2, nullptr, nullptr);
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
    if (dec->pstThreadPool != nullptr) {
        return ThreadDecodeSliceSegmentData(dec);
    }
    return DecodeSliceSegmentData(dec);
}

}  // namespace dodada::h265dec
