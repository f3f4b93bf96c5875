// The H.265 reference-structure parser: follows parameter sets, slice
// segment headers, the picture order count, reference picture sets and
// reference lists of a received stream access unit by access unit without
// decoding picture data. All memory through the caller's hooks, taken at
// creation only; one thread per instance.
#ifndef DODADA_VRTP_H265_REF_H
#define DODADA_VRTP_H265_REF_H

#include <cstdint>

namespace vrtp {

using IVL265DRef_MallocFxn = void *(*)(uint32_t channel, uint32_t size);
using IVL265DRef_FreeFxn = void (*)(uint32_t channel, void *block);
// level 0 = error, 1 = warning, 2 = info
using IVL265DRef_LogFxn = void (*)(uint32_t channel, int32_t level, const char *format, ...);

constexpr uint32_t IH265D_DECODE_ORDER = 0;
constexpr uint32_t IH265D_DISPLAY_ORDER = 1;

struct tagIVL265DREF_INIT_PARAM {
    uint32_t uiChannel;  // passed back as the first argument of every hook
    int32_t iMaxWidth;   // 8..16384
    int32_t iMaxHeight;  // 8..16384
    uint32_t iMaxRefNum;  // 0..15; the picture buffer holds iMaxRefNum + 2 pictures
    int32_t iMaxVPSNum;   // 1..16
    int32_t iMaxSPSNum;   // 1..16
    int32_t iMaxPPSNum;   // 1..64
    uint32_t iBitDepth;   // 8 or 10
    uint32_t uiReserved0;
    uint32_t eThreadType;   // 0 or 1
    uint32_t eOutputOrder;  // a value above 1 is replaced by IH265D_DISPLAY_ORDER
    uint32_t uiReserved1;
    uint64_t uiReserved2;
    IVL265DRef_MallocFxn MallocFxn;
    IVL265DRef_FreeFxn FreeFxn;
    IVL265DRef_LogFxn LogFxn;
};

struct tagIH265DECREF_INARGS {
    uint8_t *pStream;  // one access unit, parsed in place (emulation prevention is removed)
    uint32_t iStreamSize;
    uint64_t uiTimeStamp;  // kept with the pictures that start in this access unit
    uint32_t uiReserved;   // set to 0
};

constexpr int kIVL265DRefMaxRefs = 15;

struct tagIVL265DRef_OUTARGS {
    int32_t iNalType;  // 9 slice segment, 32 VPS, 33 SPS, 34 PPS, 37 end of sequence, 40 SEI, 64 none
    int32_t iWidth;
    int32_t iHeight;
    int32_t iPoc;
    int32_t aiRefPoc[kIVL265DRefMaxRefs];
    int32_t iRefNum;
    int32_t iFrameType;  // slice_type after a slice; 0 intra, 1 P, 2 B after the output step
};

using IVL265DRef_HANDLE = void *;

// Return codes.
constexpr int32_t kH265RefOk = 0;
constexpr int32_t kH265RefNullArg = static_cast<int32_t>(0xf0401000U);
constexpr int32_t kH265RefBadMarker = static_cast<int32_t>(0xf0401001U);
constexpr int32_t kH265RefNoMemory = static_cast<int32_t>(0xf0402000U);
constexpr int32_t kH265RefWidth = static_cast<int32_t>(0xf0402001U);
constexpr int32_t kH265RefHeight = static_cast<int32_t>(0xf0402002U);
constexpr int32_t kH265RefRefNum = static_cast<int32_t>(0xf0402003U);
constexpr int32_t kH265RefVpsNum = static_cast<int32_t>(0xf0402004U);
constexpr int32_t kH265RefSpsNum = static_cast<int32_t>(0xf0402005U);
constexpr int32_t kH265RefPpsNum = static_cast<int32_t>(0xf0402006U);
constexpr int32_t kH265RefThreadType = static_cast<int32_t>(0xf0402007U);
constexpr int32_t kH265RefNullMalloc = static_cast<int32_t>(0xf0402008U);
constexpr int32_t kH265RefNullFree = static_cast<int32_t>(0xf0402009U);
constexpr int32_t kH265RefNullLog = static_cast<int32_t>(0xf040200aU);
constexpr int32_t kH265RefNalError = static_cast<int32_t>(0xf0404001U);
constexpr int32_t kH265RefVpsError = static_cast<int32_t>(0xf0404002U);
constexpr int32_t kH265RefSpsError = static_cast<int32_t>(0xf0404003U);
constexpr int32_t kH265RefPpsError = static_cast<int32_t>(0xf0404004U);
constexpr int32_t kH265RefSliceError = static_cast<int32_t>(0xf0404005U);
constexpr int32_t kH265RefMissingRef = static_cast<int32_t>(0xe0404007U);
constexpr int32_t kH265RefNoCurrentRef = static_cast<int32_t>(0xe040400aU);

int32_t IVL265DRef_Create(IVL265DRef_HANDLE *phDecoder, tagIVL265DREF_INIT_PARAM *pstInitParam);
int32_t IVL265DRef_DecodeAU(IVL265DRef_HANDLE hDecoder, tagIH265DECREF_INARGS *pstInArgs,
                            tagIVL265DRef_OUTARGS *pstOutArgs);
int32_t IVL265DRef_Delete(IVL265DRef_HANDLE hDecoder);

// Default hooks for callers without their own: plain malloc/free counted in
// the globals below, and a log that appends to "H265D_Log.txt" in the
// current directory. Nothing in the library installs them.
extern uint32_t g_MallocCnt;
extern uint64_t g_MallocSize;
extern uint32_t g_FreeCnt;
void *VL265D_Malloc(uint32_t channel, uint32_t size);
void VL265D_Free(uint32_t channel, void *block);
void VL265D_Log(uint32_t channel, int32_t level, const char *format, ...);

}  // namespace vrtp

#endif
