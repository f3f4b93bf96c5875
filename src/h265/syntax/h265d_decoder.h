// The H.265 decoder instance: one block from the caller's allocator holding
// the header, the stream buffer, the active parameter sets, the frame
// parameters and work arrays, the picture records, the parameter-set slots,
// the memory manager and the NAL collection of the parallel mode. Every
// large block hangs off it, taken from the pool at creation.
#ifndef DODADA_H265_SYNTAX_H265D_DECODER_H
#define DODADA_H265_SYNTAX_H265D_DECODER_H

#include <cstddef>
#include <cstdint>

#include "dodada/vl265_decoder.h"
#include "h265/kernels/h265d_kernel_table.h"
#include "h265/picture/h265d_frame_records.h"
#include "h265/picture/h265d_row_worker.h"
#include "h265/syntax/h265d_records.h"
#include "h265/syntax/h265d_slice_header.h"

namespace dodada::h265dec {

struct H265D_SLICE_CONTEXT;
struct H265D_THREAD_POOL;
struct H265D_ROW_JOB;
struct H265D_CTU_INFO;

// Result codes.
constexpr uint32_t kH265Ok = 0;
constexpr uint32_t kH265Boundary = 2;  // a new picture starts with this NAL unit
constexpr uint32_t kH265NullArg = 0xF0401000;
constexpr uint32_t kH265BadHandle = 0xF0401001;
constexpr uint32_t kH265MallocFail = 0xF0402000;
constexpr uint32_t kH265BadWidth = 0xF0402001;
constexpr uint32_t kH265BadHeight = 0xF0402002;
constexpr uint32_t kH265BadRefNum = 0xF0402003;
constexpr uint32_t kH265BadVpsNum = 0xF0402004;
constexpr uint32_t kH265BadSpsNum = 0xF0402005;
constexpr uint32_t kH265BadPpsNum = 0xF0402006;
constexpr uint32_t kH265BadThreadType = 0xF0402007;
constexpr uint32_t kH265NoMalloc = 0xF0402008;
constexpr uint32_t kH265NoFree = 0xF0402009;
constexpr uint32_t kH265NoLog = 0xF040200A;
constexpr uint32_t kH265SeiTooLong = 0xF040200C;
constexpr uint32_t kH265BadNal = 0xF0404001;
constexpr uint32_t kH265BadVps = 0xF0404002;
constexpr uint32_t kH265BadSps = 0xF0404003;
constexpr uint32_t kH265BadPps = 0xF0404004;
constexpr uint32_t kH265BadSliceHeader = 0xF0404005;
constexpr uint32_t kH265BadSliceData = 0xF0404006;
constexpr uint32_t kH265RefMissing = 0xE0404007;
constexpr uint32_t kH265ThreadsFail = 0xE0404008;
constexpr uint32_t kH265CollectOverflow = 0xFFFFFFFF;

constexpr uint32_t kH265LiveMarker = 0x11335577;
constexpr uint32_t kH265Align = 64;
constexpr int kMmSlots = 512;
constexpr int kMaxSliceNum = 2176;  // NAL units of one collection
constexpr uint32_t kMinStreamCapacity = 3133440;
constexpr int kMaxVpsSlots = 16;
constexpr int kMaxSpsSlots = 16;
constexpr int kMaxPpsSlots = 64;

constexpr uint32_t kLogError = 0;
constexpr uint32_t kLogWarning = 1;

// Collection states of the parallel mode.
constexpr int32_t kCollectIdle = 0;
constexpr int32_t kCollectFlush = 1;
constexpr int32_t kCollectStarting = 2;

struct H265D_MEM_MANAGE {
    void *pUserData;
    uint32_t status;  // 1 while every allocation succeeded, 0 after the first failure
    int32_t count;
    uint8_t *blocks[kMmSlots];
    IVL265D_MallocFxn MallocFxn;
    IVL265D_FreeFxn FreeFxn;
};

// The NAL units of one picture (or access unit) collected before decoding.
struct H265D_NAL_COLLECTION {
    int32_t prevState;
    int32_t state;
    int32_t count;
    uint32_t endOffset[kMaxSliceNum];
    uint32_t startCodeTotal[kMaxSliceNum];
    int32_t nalType[kMaxSliceNum];
    uint8_t *buffer;
    uint32_t fill;
    uint32_t startCodeBytes;
    int32_t index;
    // While the units are decoded: the header they are decoded with, and
    // whether each slice segment's header becomes the last VCL header.
    int32_t bDecoding;
    H265D_NAL_UNIT_HEADER stHeader;
    int32_t bFlushAfterFirstSlice;
};

struct H265D_DECODER {
    // Header
    void *pUserData;
    uint32_t uiAlign;
    uint64_t auiTimeStamp[4];  // delay line T0..T3
    int32_t bTimeStampPrimed;
    uint32_t eThreadType;
    uint32_t eThreadTypeActive;
    uint32_t eOutputOrder;
    int32_t iMaxWidth;  // rounded up to 64
    int32_t iMaxHeight;
    uint32_t iMaxRefNum;
    uint32_t iMaxVPSNum;
    uint32_t iMaxSPSNum;
    uint32_t iMaxPPSNum;
    uint32_t iBitDepth;
    int32_t bNextPicStartsCvs;
    int32_t bNoRaslOutputFlag;
    int32_t bBoundaryToggle;
    int32_t iHighestTid;
    int32_t iCvsCount;
    int32_t iCurNalType;
    // Access-unit flags
    int32_t bAuMode;
    int32_t bLastNal;
    int32_t bPicDecodedInAu;
    H265D_NAL_UNIT_HEADER stLastVclHeader;
    uint32_t uiMarker;
    H265D_BIT_STREAM stBs;
    // Stream buffer
    uint8_t *pucStream;
    uint32_t uiStreamFill;
    uint32_t uiStreamCapacity;
    uint32_t uiCodedBytes;
    int32_t bErrorFlag;
    int32_t bErrorRecorded;
    H265D_NAL_UNIT_HEADER stNalHeader;
    // Active sets
    H265D_VPS *pstCurVPS;
    H265D_SPS *pstCurSPS;
    H265D_PPS *pstCurPPS;
    // Frame
    H265D_FRAME_PARAM stFrame;
    H265D_WORK_ARRAYS stWork;
    H265D_DPB_PIC *pstCurPic;
    int32_t bRefMissing;
    // Slice header and the state kept across slice segments
    H265D_SLICE_HEADER stSliceHeader;
    int32_t bIndepSliceValid;
    int32_t iSliceAddrRs;
    int32_t iLastSliceType;
    // Picture buffer: iMaxRefNum + 2 ordinary entries and the spare one last
    H265D_DPB_PIC astDpb[kMaxDpbPictures];
    int32_t iDpbSize;
    H265D_RPS_LIST astRpsList[RPS_LISTS];  // of the current picture
    H265D_RPS_LIST astRefPicList[2];
    int32_t iPrevPicNalType;
    int32_t iPrevTid0Poc;
    int32_t bHavePrevPic;  // a picture started before (its values below)
    int32_t iPrevPicPoc;
    int32_t iPrevPicTid;
    // What follows is set at creation, or is not read by reconstruction:
    // the row threads' worker contexts take the instance up to here when a
    // run of the threads starts, and the rest once (kWorkerRefreshBytes).
    // Parameter-set slots
    H265D_VPS *apstVPS[kMaxVpsSlots];
    H265D_SPS *apstSPS[kMaxSpsSlots];
    H265D_PPS *apstPPS[kMaxPpsSlots];
    int32_t *piTileColWidth;  // shared work tables of the PPS reader
    int32_t *piTileRowHeight;
    uint32_t uiTileColEntries;
    uint32_t uiTileRowEntries;
    H265D_SEI *pstSEI;
    // Callbacks
    IVL265D_MallocFxn MallocFxn;
    IVL265D_FreeFxn FreeFxn;
    IVL265D_LogFxn LogFxn;
    H265D_MEM_MANAGE stMm;
    // Entropy-decoder blocks
    uint8_t *pucCabacContextStore;  // 192 context bytes saved for wavefront rows
    H265D_SLICE_CONTEXT *pstSliceCtx;  // the engine and the CTU record of the slice data
    int32_t iLcuCnt;  // CTUs of the current picture decoded so far (tile scan)
    // The current picture needs what is not reconstructed here (inter
    // prediction, loop filters): it completes but leaves without planes.
    int32_t bPicStandIn;
    // Parallel mode
    H265D_NAL_COLLECTION stCollect;
    // The sample routines, filled at creation and read-only afterwards.
    H265D_KERNEL_FXN stKernel;
    // eThreadType 1: the pool of two threads, and per worker context its
    // copy of the instance, the parsed CTU records of one row run (CTUs of
    // one CTB row inside one tile) with their slice states and the 16-bit
    // scratch blocks of inter prediction; the reconstruction progress of
    // every row run of a run of the threads.
    H265D_THREAD_POOL *pstThreadPool;
    H265D_ROW_WORKER astRowWorker[2];
    int32_t iRowCtuSlots;
    int32_t *piRowProgress;  // per row run
    int32_t iRowRunSlots;
    H265D_ROW_JOB *pstRowJobs;  // the pool jobs of the row runs in flight, one per run
    int32_t iRowJobSlots;
    // Threads that take row runs: 2, lowered for good to 1 by a picture of
    // one CTB row and to 0 by one at most 3 CTBs wide or by one with tiles
    // in several tile rows and several slice segments.
    int32_t iRowWorkers;
    // Row jobs the last call of the row threads stopped on an error: the
    // one whose run failed and every later one of the call, each stopped
    // at its parse wait behind it.
    int32_t iRowJobsStopped;
};

// The leading part of the instance that reconstruction reads and decoding
// changes (slice header, active sets, frame parameters and work arrays, the
// picture buffer with the spare entry, reference lists).
inline constexpr size_t kWorkerRefreshBytes = offsetof(H265D_DECODER, apstVPS);

// Logs through the instance's callback.
#define H265D_LOG(dec, level, ...) (dec)->LogFxn((dec)->pUserData, (level), __VA_ARGS__)

}  // namespace dodada::h265dec

#endif
