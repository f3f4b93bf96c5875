/*
 * Gives each row thread storage of its own, so that one run can be reconstructed while a later one
 * is already being parsed. While a run is parsed, its slice states are saved in a list and each
 * CTU notes the entry it belongs to; reconstruction later loads that entry into the worker's copy
 * of the instance. The order is AllocRowWorkers once, RefreshRowWorker before a range,
 * StartRunStates, MarkCtuState and AddRunState during the parse, then CopyForCtu.
 */
#include "h265/picture/h265d_row_worker.h"

#include "h265/syntax/h265d_ctu_records.h"
#include "h265/syntax/h265d_decoder.h"
#include "h265/syntax/h265d_memory.h"
#include "support/securec.h"

namespace dodada::h265dec {

namespace {

void *Pool(H265D_DECODER *dec, size_t size)
{
    return VL265D_MmMalloc(&dec->stMm, static_cast<uint32_t>(size), dec->uiAlign);
}

// The slice state a CTU is reconstructed with, copied between the instance
// and a saved state (the two name its fields alike).
template <typename To, typename From>
void CopySliceState(To *to, const From &from)
{
    to->stSliceHeader = from.stSliceHeader;
    to->astRefPicList[0] = from.astRefPicList[0];
    to->astRefPicList[1] = from.astRefPicList[1];
    to->bIndepSliceValid = from.bIndepSliceValid;
    to->iSliceAddrRs = from.iSliceAddrRs;
    to->iLastSliceType = from.iLastSliceType;
    // The sets are carried as pointers and stay shared, so their contents must not change while a
    // run is still being reconstructed.
    to->pstCurVPS = from.pstCurVPS;
    to->pstCurSPS = from.pstCurSPS;
    to->pstCurPPS = from.pstCurPPS;
    to->stFrame = from.stFrame;
}

}  // namespace

bool AllocRowWorkers(H265D_DECODER *dec, int32_t ctuSlots)
{
    const auto slots = static_cast<size_t>(ctuSlots);
    for (H265D_ROW_WORKER &w : dec->astRowWorker) {
        w.pstDec = static_cast<H265D_DECODER *>(Pool(dec, sizeof(H265D_DECODER)));
        w.pstCtus = static_cast<H265D_CTU_INFO *>(Pool(dec, sizeof(H265D_CTU_INFO) * slots));
        w.pstCtx = static_cast<H265D_SLICE_CONTEXT *>(Pool(dec, sizeof(H265D_SLICE_CONTEXT)));
        if (w.pstCtx != nullptr) {
            w.pstCtx->pstCtu = &w.pstCtx->stCtu;  // pointed at the run's records while it parses
        }
        // A slice segment starts at one CTU of the run at most, and one
        // state is current at the run's start.
        w.pstStates = static_cast<H265D_SLICE_STATE *>(Pool(dec, sizeof(H265D_SLICE_STATE) * (slots + 1)));
        w.piCtuState = static_cast<int32_t *>(Pool(dec, sizeof(int32_t) * slots));
        w.iStates = 0;
        w.iStateSlots = ctuSlots + 1;
        w.iRestored = -1;
        w.bWholeCopy = 0;
    }
    // The loop does not stop at a failed request; the pool's status is checked once for both
    // workers.
    return dec->stMm.status != 0;
}

void HandOverParseState(const H265D_SLICE_CONTEXT *from, H265D_SLICE_CONTEXT *to)
{
    to->stCabac = from->stCabac;
    to->stPalettePred = from->stPalettePred;
    to->stPaletteWppStore = from->stPaletteWppStore;
}

void RefreshRowWorker(const H265D_DECODER *dec, H265D_ROW_WORKER *worker)
{
    const size_t bytes = worker->bWholeCopy != 0 ? kWorkerRefreshBytes : sizeof(H265D_DECODER);
    (void)memcpy_s(worker->pstDec, sizeof(H265D_DECODER), dec, bytes);
    worker->bWholeCopy = 1;
    // No entry has index -1, so the next CopyForCtu loads its state whatever the refresh
    // overwrote.
    worker->iRestored = -1;
}

void StartRunStates(const H265D_DECODER *dec, H265D_ROW_WORKER *worker)
{
    CopySliceState(&worker->pstStates[0], *dec);
    worker->iStates = 1;
    worker->iRestored = -1;  // entry 0 is a new state
}

bool AddRunState(const H265D_DECODER *dec, H265D_ROW_WORKER *worker)
{
    if (worker->iStates >= worker->iStateSlots) {
        return false;
    }
    CopySliceState(&worker->pstStates[worker->iStates], *dec);
    ++worker->iStates;
    return true;
}

void MarkCtuState(H265D_ROW_WORKER *worker, int32_t k)
{
    // The caller marks a CTU before it takes on the next segment: in a run of five CTUs with a
    // segment starting at CTU 3, the entries are 0, 0, 0, 1, 1.
    worker->piCtuState[k] = worker->iStates - 1;
}

H265D_DECODER *CopyForCtu(H265D_ROW_WORKER *worker, int32_t k)
{
    const int32_t state = worker->piCtuState[k];
    // In that run the state is copied at CTUs 0 and 3.
    if (state != worker->iRestored) {
        CopySliceState(worker->pstDec, worker->pstStates[state]);
        worker->iRestored = state;
    }
    return worker->pstDec;
}

}  // namespace dodada::h265dec
