#include "h265/picture/h265d_row_threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "h265/picture/h265d_slice_data.h"
#include "h265/picture/h265d_thread_pool.h"
#include "h265/syntax/h265d_ctu_records.h"
#include "h265/syntax/h265d_memory.h"
#include "h265/syntax/h265d_nal.h"
#include "support/securec.h"

namespace dodada::h265dec {

namespace {

// The pool's threads take the row runs of a range in turn: a run is the
// CTUs of one CTB row inside one tile (the whole picture row without
// tiles), so the tile scan visits them in order. The caller's thread hands
// one pool job per run to the pool, all of the range at once, and then
// waits for them, the newest first: the pool's threads take them oldest
// first, so the caller sleeps once per range instead of being woken
// between rows (its wake-up costs about as much as a row on a busy
// machine). Run i is decoded with worker context i mod workers: with two
// workers, a thread takes run i + 2 only once it has finished a run after
// run i, so the two contexts are never used by two runs at once; with one
// worker the runs are handed over one at a time.
//
// A run is parsed in one go once the run before it is parsed (the parse
// handshake: a run's substream goes on, or the next one starts, where the
// run before ended), in the parse context of its worker, which first takes
// over the parse state of the context that parsed the run before (engine,
// context states, QP prediction, palette predictor and wavefront palette
// store); the instance's parse data (slice header, picture maps, the
// wavefront context store) pass with the turn under the mutex. Then the
// run is reconstructed and filtered CTU by CTU. Each CTU waits until the
// run above has finished the CTUs up to the one above and to the right of
// it (or the tile's last column), which intra prediction and the motion
// candidates read and whose deblocking and offsets must precede this CTU's
// filters. A range lies inside one tile, and the call waits for all its
// runs, so the first run of a call reads only what earlier calls finished:
// the rows above it, and the tiles left of and above it, which the filters
// of its first column and row work on. The CTU at the right end of a CTB
// row extends the left and right borders of the row above, which is final
// then (the picture end extends the last row and the rows above and below
// the picture). Runs not parsed by this call (before the first or after
// the last CTU of the range or of the slice segments) are complete already
// or untouched.
//
// A run whose parse fails stops its job at once (its CTUs are not
// reconstructed) and raises its abort flag and the call's failure; every
// later run of the call, none of which has parsed, stops at its parse wait
// when it sees them; every run marks itself finished on the way out, so no
// wait is left hanging. The picture then stays incomplete and the parse
// error is returned.
constexpr int32_t kRunDone = INT32_MAX;

}  // namespace

struct RowRun;

// The pool job of one row run.
struct H265D_ROW_JOB {
    RowRun *run;
    int32_t index;  // of the run in the call
    int32_t abort;  // the run stopped the picture, or stopped behind a run that did (atomic)
};

struct RowRun {
    H265D_DECODER *dec;  // read and written by the parse only on the thread whose turn it is to parse
    // The parse context that parsed the last run (the instance's own before
    // the first): the next run's context takes its state over. Written by
    // the parsing thread before it passes the turn on.
    H265D_SLICE_CONTEXT *parsedIn;
    const H265D_PPS *pps;  // the slice segments taken on name the same one
    int32_t total;
    int32_t endTs;  // the range ends before this CTU (tile scan)
    bool followSegments;  // a segment ending inside the range is followed by the next collected one
    int32_t width;  // CTBs per row
    int32_t *progress;  // per run of this call: columns done (absolute), kRunDone when finished
    int32_t runSlots;   // entries of progress
    int32_t workers;    // worker contexts in use (1 or 2)
    H265D_ROW_JOB *jobs;  // run i's job is entry i mod jobSlots
    int32_t jobSlots;
    std::mutex mutex;
    std::condition_variable changed;
    // Written under the mutex (and then announced on the condition), read
    // without it by a waiting thread while it spins:
    std::atomic<int32_t> parseTurn{0};  // runs of this call parsed so far
    std::atomic<bool> parseOver{false};  // the range or segment ended, or a run failed: no more runs
    std::atomic<bool> failed{false};     // a run's parse failed (set before parseOver)
    // Guarded by the mutex:
    int32_t ts = 0;          // next CTU to parse
    Step lastStep = Step::kNext;  // how the slice segment went on after the last run parsed
    bool nextRefused = false;     // the segment ended and the next collected unit did not go on with it
    uint32_t result = kH265Ok;
};

namespace {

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

// After the slice segment ended at the CTU before ts inside the range: the
// next collected slice segment, when it goes on with the picture there, is
// started in the run's parse context, and the run goes on over it. kNext
// when it was, kEnd when the run ends here, kFail with its error.
Step NextSegment(RowRun &r, H265D_ROW_WORKER &worker, H265D_SLICE_CONTEXT *ctx, int32_t ts, uint32_t *result)
{
    bool taken = false;
    *result = TakeSegmentAt(r.dec, ctx, ts, &taken);
    if (*result != kH265Ok) {
        return Step::kFail;
    }
    if (!taken) {
        return Step::kEnd;
    }
    if (!AddRunState(r.dec, &worker)) {
        *result = kH265BadSliceData;
        return Step::kFail;
    }
    return Step::kNext;
}

// Parses the run that starts at r.ts in the worker's parse context into its
// records (the parse turn is the caller's); the number of CTUs parsed, or
// -1 with the error in *result. *step tells how the slice segment went on
// after the run.
int32_t ThreadParseLcuRow(RowRun &r, H265D_ROW_WORKER &worker, int32_t ts, int32_t y, int32_t tile, Step *step,
                          uint32_t *result)
{
    H265D_DECODER *dec = r.dec;
    H265D_SLICE_CONTEXT *ctx = worker.pstCtx;
    const H265D_PPS *pps = r.pps;
    int32_t count = 0;
    bool refused = false;
    *step = Step::kNext;
    if (r.parsedIn != ctx) {
        HandOverParseState(r.parsedIn, ctx);
    }
    StartRunStates(dec, &worker);
    for (;;) {
        const int32_t rs = pps->CtbAddrTsToRs[ts];
        const bool runOver =
            ts >= r.endTs || (rs < r.total && (rs / r.width != y || pps->TileId[ts] != tile));
        if (runOver && count > 0) {
            break;  // the run is parsed
        }
        const bool room = count < dec->iRowCtuSlots && !runOver;
        if (room) {
            ctx->pstCtu = &worker.pstCtus[count];  // parsed in place for the reconstruction
        }
        if (!room || !ParseOne(dec, ctx, ts, r.total, result)) {
            *step = Step::kFail;
            if (*result == kH265Ok) {
                *result = kH265BadSliceData;
            }
            break;
        }
        ++ts;
        MarkCtuState(&worker, count);
        ++count;
        *step = AfterCtu(dec, ctx, ts, r.total, result);
        if (*step == Step::kEnd && r.followSegments && ts < r.endTs && ctx->pstCtu->end_of_slice_segment_flag != 0) {
            *step = NextSegment(r, worker, ctx, ts, result);
            refused = *step == Step::kEnd;
        }
        if (*step != Step::kNext) {
            break;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(r.mutex);
        r.ts = ts;
        r.lastStep = *step;
        r.nextRefused = refused;
        r.parsedIn = ctx;
    }
    return *step == Step::kFail ? -1 : count;
}

enum class RunEnd { kGoOn, kOver, kStopped };

int32_t LoadFlag(int32_t &flag)
{
    return std::atomic_ref<int32_t>(flag).load(std::memory_order_acquire);
}

// Row run job.index on a pool thread: kGoOn, kOver when the range or the
// slice segments taken on ended before it, kStopped when it stopped the
// picture or stopped because a run before it did.
RunEnd RowRunJob(H265D_ROW_JOB &job)
{
    RowRun &r = *job.run;
    const int32_t i = job.index;
    H265D_ROW_JOB *above = i > 0 ? &r.jobs[(i - 1) % r.jobSlots] : nullptr;
    const auto aboveAborted = [above] { return above != nullptr && LoadFlag(above->abort) != 0; };
    int32_t *progress = r.progress;
    // Marks the run finished (waking the run below).
    const auto leave = [&](RunEnd end) {
        if (end == RunEnd::kStopped) {
            std::atomic_ref<int32_t>(job.abort).store(1, std::memory_order_release);
        }
        PublishProgress(r, progress[i], kRunDone);
        return end;
    };
    // The parse handshake: the run above has been parsed, or stopped. A
    // failed parse stops every later run here (none of them has parsed).
    AwaitRun(r, [&] { return r.parseTurn.load(std::memory_order_acquire) == i || r.parseOver.load() || aboveAborted(); });
    if (aboveAborted() || r.failed.load()) {
        return leave(RunEnd::kStopped);
    }
    if (r.parseOver.load()) {
        return leave(RunEnd::kOver);  // the range or the segments ended in an earlier run
    }
    int32_t ts;
    {
        const std::lock_guard<std::mutex> lock(r.mutex);
        ts = r.ts;
    }
    H265D_DECODER *dec = r.dec;
    const H265D_PPS *pps = r.pps;
    H265D_ROW_WORKER &worker = dec->astRowWorker[i % r.workers];
    const int32_t firstRs = pps->CtbAddrTsToRs[ts];
    int32_t tileFirst = 0;
    int32_t tileEnd = r.width;
    const int32_t tile = firstRs < r.total ? TileColumns(pps, firstRs, ts, r.width, &tileFirst, &tileEnd) : -1;
    {
        const std::lock_guard<std::mutex> lock(r.mutex);
        std::atomic_ref<int32_t>(progress[i]).store(i == 0 ? firstRs % r.width : 0, std::memory_order_release);
    }
    Step step = Step::kNext;
    uint32_t result = kH265Ok;
    const int32_t count = ThreadParseLcuRow(r, worker, ts, firstRs / r.width, tile, &step, &result);
    {
        const std::lock_guard<std::mutex> lock(r.mutex);
        if (count < 0) {
            std::atomic_ref<int32_t>(job.abort).store(1, std::memory_order_release);
            r.failed.store(true);
        }
        if (step != Step::kNext || r.ts >= r.endTs) {
            r.result = result;
            r.parseOver.store(true);
        }
        r.parseTurn.store(i + 1, std::memory_order_release);
    }
    r.changed.notify_all();
    if (count < 0) {
        return leave(RunEnd::kStopped);
    }
    // The parse context's scratch blocks: the next parse on this thread
    // comes after the run is reconstructed.
    int16_t (*buf)[kInterPredBlock] = worker.pstCtx->asInterPredBuf;
    for (int32_t k = 0; k < count; ++k) {
        H265D_CTU_INFO &ctu = worker.pstCtus[k];
        const int32_t x = ctu.iCtbX;
        if (i > 0) {
            const int32_t needed = x + 2 < tileEnd ? x + 2 : tileEnd;
            AwaitRun(r, [&] { return LoadProgress(progress[i - 1]) >= needed || aboveAborted(); });
            if (aboveAborted()) {
                return leave(RunEnd::kStopped);
            }
        }
        H265D_DECODER *copy = CopyForCtu(&worker, k);
        ReconstructCTU(copy, ctu, buf);
        if (x + 1 == r.width && ctu.iCtbY > 0) {
            // The CTB row above is final: this CTU ends the row's deblocking
            // (the tiles left of it are finished) and the offsets of the row
            // above, and the run above is finished.
            ExtendCtbRowBorders(copy, ctu.iCtbY - 1);
        }
        PublishProgress(r, progress[i], x + 1);
    }
    return leave(RunEnd::kGoOn);
}

// The pool job of one row run: 0, or -1 when it stopped.
int32_t LcuRowJob(void *arg)
{
    return RowRunJob(*static_cast<H265D_ROW_JOB *>(arg)) == RunEnd::kStopped ? -1 : 0;
}

}  // namespace

bool RowThreadsApply(const H265D_DECODER *dec)
{
    return dec->pstThreadPool != nullptr && dec->iRowWorkers >= 1;
}

uint32_t TakeSegmentAt(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx, int32_t ts, bool *taken)
{
    const uint32_t result = TakeNextSliceSegment(dec, taken);
    if (result != kH265Ok || !*taken) {
        return result;
    }
    const int32_t start = dec->pstCurPPS->CtbAddrRsToTs[dec->stSliceHeader.slice_segment_address];
    if (start != ts) {
        H265D_LOG(dec, kLogError, "IVL265D_Decode : the Curcent iCtbAddrTs is %d,the last decode LcuCnt is %d!\n",
                  start, ts);
        return kH265BadSliceData;
    }
    MultSliceSegmentInit(dec, ctx);
    return kH265Ok;
}

uint32_t RunRowsInPool(H265D_DECODER *dec, int32_t *ts, int32_t endTs, bool followSegments, RowsEnd *end)
{
    const H265D_SPS *sps = dec->pstCurSPS;
    RowRun run;
    run.dec = dec;
    run.parsedIn = dec->pstSliceCtx;
    run.pps = dec->pstCurPPS;
    run.total = sps->PicWidthInCtbsY * sps->PicHeightInCtbsY;
    run.endTs = endTs;
    run.followSegments = followSegments;
    run.width = sps->PicWidthInCtbsY;
    run.progress = dec->piRowProgress;
    run.runSlots = dec->iRowRunSlots;
    run.workers = dec->iRowWorkers < 2 ? 1 : 2;
    run.jobs = dec->pstRowJobs;
    run.jobSlots = dec->iRowJobSlots;
    run.ts = *ts;
    const H265D_PPS *pps = dec->pstCurPPS;
    // The CTB rows the range touches, one run each (a range inside a tile
    // covers consecutive rows of it).
    const int32_t runs = pps->CtbAddrTsToRs[endTs - 1] / run.width - pps->CtbAddrTsToRs[*ts] / run.width + 1;
    // Every context is refreshed before the first job parses on the
    // instance.
    for (int32_t w = 0; w < run.workers; ++w) {
        RefreshRowWorker(dec, &dec->astRowWorker[w]);
    }
    // One worker context: a run at a time. Two: all at once, as far as the
    // pool's job records go (a range has no more rows than the largest
    // picture). Either way the entry of the run above a running run is not
    // reused before that run ends: one entry more than runs in flight.
    const int32_t inFlight = run.workers == 1 ? 1 : run.jobSlots - 1;
    H265D_THREAD_POOL *pool = dec->pstThreadPool;
    int32_t stopped = 0;
    for (int32_t i = 0; i < runs; ++i) {
        if (i >= inFlight) {
            stopped += ThreadPoolWait(pool, &run.jobs[(i - inFlight) % run.jobSlots]) != 0 ? 1 : 0;
        }
        H265D_ROW_JOB &job = run.jobs[i % run.jobSlots];
        job.run = &run;
        job.index = i;
        std::atomic_ref<int32_t>(job.abort).store(0, std::memory_order_relaxed);
        ThreadPoolRun(pool, LcuRowJob, &job);
    }
    // The newest job first: it ends last, or nearly, so the others are
    // mostly waiting on the done list by then.
    const int32_t oldest = runs > inFlight ? runs - inFlight : 0;
    stopped += ThreadPoolWait(pool, &run.jobs[(runs - 1) % run.jobSlots]) != 0 ? 1 : 0;
    for (int32_t i = oldest; i + 1 < runs; ++i) {
        stopped += ThreadPoolWait(pool, &run.jobs[i % run.jobSlots]) != 0 ? 1 : 0;
    }
    dec->iRowJobsStopped = stopped;
    const std::lock_guard<std::mutex> lock(run.mutex);
    if (!run.parseOver.load()) {
        run.result = kH265BadSliceData;  // cannot happen: a run holds one CTU at least
    }
    if (stopped > 0 && run.result == kH265Ok) {
        run.result = kH265BadSliceData;
    }
    *ts = run.ts;
    if (run.result != kH265Ok) {
        *end = RowsEnd::kFailed;
    } else if (run.lastStep == Step::kNext) {
        *end = RowsEnd::kRangeDone;
    } else {
        *end = run.nextRefused ? RowsEnd::kSegmentsOver : RowsEnd::kSegmentEnded;
    }
    // The next call, a slice segment started between calls and one decoded
    // after a unit that ended the calls go on from where this parse stopped
    // (a dependent segment with these context states and predictor).
    if (run.parsedIn != dec->pstSliceCtx) {
        HandOverParseState(run.parsedIn, dec->pstSliceCtx);
    }
    return run.result;
}

H265D_THREAD_POOL *CreateLcuRowThreadInFrameThreads(H265D_DECODER *dec)
{
    const int32_t slots = (dec->iMaxWidth + 15) / 16;
    const int32_t rows = (dec->iMaxHeight + 15) / 16;
    (void)AllocRowWorkers(dec, slots);
    // A call's runs lie in one tile or in a picture without tiles: no more
    // than the CTB rows of the largest picture, whose CTBs are 16 high at
    // least; as many pool records, and one progress and job entry more.
    const int32_t runs = rows + 1;
    dec->piRowProgress = static_cast<int32_t *>(
        VL265D_MmMalloc(&dec->stMm, static_cast<uint32_t>(sizeof(int32_t)) * static_cast<uint32_t>(runs), dec->uiAlign));
    dec->pstRowJobs = static_cast<H265D_ROW_JOB *>(VL265D_MmMalloc(
        &dec->stMm, static_cast<uint32_t>(sizeof(H265D_ROW_JOB)) * static_cast<uint32_t>(rows + 1), dec->uiAlign));
    dec->iRowCtuSlots = slots;
    dec->iRowRunSlots = runs;
    dec->iRowJobSlots = rows + 1;
    dec->iRowWorkers = 2;
    if (dec->stMm.status == 0) {
        return nullptr;
    }
    return ThreadPoolInit(2, rows, nullptr, nullptr);
}

}  // namespace dodada::h265dec
