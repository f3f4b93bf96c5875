// What each of the two threads of the parallel mode (eThreadType 1) keeps
// for the row runs it takes: its own parse context (arithmetic decoder,
// context states, QP prediction state, palette predictor and wavefront
// palette store, CTU record, inter prediction scratch); its own copy of the
// instance, which its reconstruction reads; the CTU records its last run
// parsed; the slice state that was current when each of those CTUs was
// parsed.
//
// Rows are parsed one after another (a row's substream starts where the
// row before it ended, since the entry points are not kept), each in the
// parse context of the thread that took it: when a thread's turn to parse
// comes, its context takes over the parse state of the context that parsed
// the run before (HandOverParseState). The instance-wide parse data (slice
// header, active sets, picture maps, the wavefront context store) pass
// with the turn. The parse moves on to the next slice segment's header
// while the other thread still reconstructs CTUs of the previous one, so
// reconstruction never reads the instance: the copy is refreshed from it
// when a run of the threads starts (its leading part, kWorkerRefreshBytes;
// the rest, fixed at creation, the first time only), and before each CTU
// the copy takes the slice state saved for that CTU.
#ifndef DODADA_H265_PICTURE_H265D_ROW_WORKER_H
#define DODADA_H265_PICTURE_H265D_ROW_WORKER_H

#include <cstdint>

#include "h265/picture/h265d_frame_records.h"
#include "h265/syntax/h265d_records.h"
#include "h265/syntax/h265d_slice_header.h"

namespace dodada::h265dec {

struct H265D_DECODER;
struct H265D_CTU_INFO;
struct H265D_SLICE_CONTEXT;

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
    // The thread's parse context; its inter prediction blocks are the
    // scratch of the thread's reconstruction.
    H265D_SLICE_CONTEXT *pstCtx;
    H265D_CTU_INFO *pstCtus;  // the CTUs of the run being worked on, in parse order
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

// The parse state that goes on from one CTB row to the next: the
// arithmetic decoder (where the substream goes on or the next one starts),
// the context states, QP prediction, the palette predictor and the
// wavefront palette store (the predictor after the second CTB of the row
// before). The CTU record and the scratch blocks are not carried.
void HandOverParseState(const H265D_SLICE_CONTEXT *from, H265D_SLICE_CONTEXT *to);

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
