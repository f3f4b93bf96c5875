// What each of the two threads of the parallel mode (eThreadType 1) keeps
// for the row runs it takes: its own copy of the instance, which its
// reconstruction reads; the CTU records its last run parsed; the slice
// state that was current when each of those CTUs was parsed.
//
// The parse of a picture passes from thread to thread in one shared parse
// context (the instance and its CABAC engine), and moves on to the next
// slice segment's header while the other thread still reconstructs CTUs of
// the previous one. So reconstruction never reads the instance: the copy
// is refreshed from it when a run of the threads starts (its leading part,
// kWorkerRefreshBytes; the rest, fixed at creation, the first time only),
// and before each CTU the copy takes the slice state saved for that CTU.
#ifndef DODADA_H265_PICTURE_H265D_ROW_WORKER_H
#define DODADA_H265_PICTURE_H265D_ROW_WORKER_H

#include <cstdint>

#include "h265/picture/h265d_frame_records.h"
#include "h265/syntax/h265d_records.h"
#include "h265/syntax/h265d_slice_header.h"

namespace dodada::h265dec {

struct H265D_DECODER;
struct H265D_CTU_INFO;

// The part of the instance that a slice segment header changes and that
// reconstruction reads.
struct H265D_SLICE_STATE {
    H265D_SLICE_HEADER stSliceHeader;
    H265D_RPS_LIST astRefPicList[2];
    int32_t bIndepSliceValid;
    int32_t iSliceAddrRs;
    int32_t iLastSliceType;
    H265D_VPS *pstCurVPS;
    H265D_SPS *pstCurSPS;
    H265D_PPS *pstCurPPS;
    H265D_FRAME_PARAM stFrame;
};

struct H265D_ROW_WORKER {
    H265D_DECODER *pstDec;  // the thread's copy of the instance
    H265D_CTU_INFO *pstCtus;  // the CTUs of the run being worked on, in parse order
    int16_t *psPredBuf;  // 16-bit scratch blocks of inter prediction (4 x 64 x 64)
    // Slice states of the run: the one current at its start, then one per
    // slice segment starting inside it; per parsed CTU the entry it takes.
    H265D_SLICE_STATE *pstStates;
    int32_t *piCtuState;
    int32_t iStates;
    int32_t iStateSlots;
    int32_t iRestored;  // entry the copy holds now, -1 after a refresh
    int32_t bWholeCopy;  // the copy holds the part fixed at creation
};

// Both threads' records from the instance's pool, sized for runs of up to
// ctuSlots CTUs; false when the pool failed.
bool AllocRowWorkers(H265D_DECODER *dec, int32_t ctuSlots);

// The copy takes the instance as it is now (the caller's thread, no run
// going on): the leading part, and the first time the whole instance.
void RefreshRowWorker(const H265D_DECODER *dec, H265D_ROW_WORKER *worker);

// A run starts: its first slice state is the instance's current one.
void StartRunStates(const H265D_DECODER *dec, H265D_ROW_WORKER *worker);
// A slice segment starts inside the run: the CTUs parsed from now on take
// the instance's new slice state.
// False when the run has no room left for it (it cannot happen: a run
// holds one CTU of each of its slice segments at least).
bool AddRunState(const H265D_DECODER *dec, H265D_ROW_WORKER *worker);
// The k-th CTU of the run was parsed with the latest state.
void MarkCtuState(H265D_ROW_WORKER *worker, int32_t k);
// Before reconstructing the k-th CTU: the copy takes its slice state (when
// it does not hold it already) and is returned.
H265D_DECODER *CopyForCtu(H265D_ROW_WORKER *worker, int32_t k);

}  // namespace dodada::h265dec

#endif
