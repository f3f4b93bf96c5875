// The H.264 reference-structure parser: follows parameter sets, the first
// slice header of every picture, the picture order count, reference marking
// and reference list 0 of a received stream without decoding picture data.
// One NAL unit per call; all memory through the caller's hooks; one thread
// per instance.
#ifndef DODADA_VRTP_H264_REF_H
#define DODADA_VRTP_H264_REF_H

#include <cstdint>

namespace vrtp {

using IVL264DRef_MallocFxn = void *(*)(uint64_t channel, uint32_t size);
using IVL264DRef_FreeFxn = void (*)(uint64_t channel, void *block);
using IVL264DRef_LogFxn = void (*)(uint64_t channel, int32_t level, const char *format, ...);

struct tagIVL264DRef_INIT_PARAM {
    uint64_t uiChannel;  // passed back as the first argument of every hook
    IVL264DRef_MallocFxn MallocFxn;
    IVL264DRef_FreeFxn FreeFxn;
    IVL264DRef_LogFxn LogFxn;
};

struct tagIVL264DRef_INARGS {
    uint8_t *pStream;  // parsed in place (emulation prevention is removed)
    int32_t iStreamSize;
    uint32_t iSingleNal;  // 1: the buffer is one unit starting with its start code
};

constexpr int kIVL264DRefMaxRefs = 16;

struct tagIVL264DRef_OUTARGS {
    int32_t iNalType;
    int32_t iWidth;
    int32_t iHeight;
    int32_t iPoc;
    int32_t iFrameNum;
    int32_t aiRefPoc[kIVL264DRefMaxRefs];
    int32_t iRefNum;
    int32_t iFrameType;  // 3 for IDR slices and parameter sets, else 0
};

using IVL264DRef_HANDLE = void *;

// Return codes.
constexpr int32_t kH264RefOk = 0;
constexpr int32_t kH264RefNullHandle = static_cast<int32_t>(0xf0201000U);
constexpr int32_t kH264RefBadMarker = static_cast<int32_t>(0xf0201001U);
constexpr int32_t kH264RefNoMemory = static_cast<int32_t>(0xf0201002U);
constexpr int32_t kH264RefNullArg = static_cast<int32_t>(0xf0202000U);
constexpr int32_t kH264RefNullMalloc = static_cast<int32_t>(0xf0202001U);
constexpr int32_t kH264RefNullFree = static_cast<int32_t>(0xf0202002U);
constexpr int32_t kH264RefNullLog = static_cast<int32_t>(0xf0202003U);
constexpr int32_t kH264RefNullStream = static_cast<int32_t>(0xf0202005U);
constexpr int32_t kH264RefStreamTooSmall = static_cast<int32_t>(0xf0202006U);
constexpr int32_t kH264RefProfile = static_cast<int32_t>(0xf0204001U);
constexpr int32_t kH264RefLevel = static_cast<int32_t>(0xf0204002U);
constexpr int32_t kH264RefPicSize = static_cast<int32_t>(0xf0204003U);
constexpr int32_t kH264RefTooManyRefs = static_cast<int32_t>(0xf0204005U);
constexpr int32_t kH264RefField = static_cast<int32_t>(0xf0204006U);
constexpr int32_t kH264RefWeighted = static_cast<int32_t>(0xf0204007U);
constexpr int32_t kH264RefSpsError = static_cast<int32_t>(0xf0204008U);
constexpr int32_t kH264RefPpsError = static_cast<int32_t>(0xf0204009U);
constexpr int32_t kH264RefNalError = static_cast<int32_t>(0xf020400aU);
constexpr int32_t kH264RefSyntax = static_cast<int32_t>(0xf020400bU);
constexpr int32_t kH264RefNoSps = static_cast<int32_t>(0xf020400cU);
constexpr int32_t kH264RefNoPps = static_cast<int32_t>(0xf020400dU);
constexpr int32_t kH264RefMissingRef = static_cast<int32_t>(0xf020400fU);
constexpr int32_t kH264RefRepeatedPoc = static_cast<int32_t>(0xf0204010U);
constexpr int32_t kH264RefNotFirstSlice = static_cast<int32_t>(0xf0204011U);

int32_t IVL264DRef_Create(IVL264DRef_HANDLE *phDecoder, const tagIVL264DRef_INIT_PARAM *pstInitParam);
int32_t IVL264DRef_Decode(IVL264DRef_HANDLE hDecoder, tagIVL264DRef_INARGS *pstInArgs,
                          tagIVL264DRef_OUTARGS *pstOutArgs);
int32_t IVL264DRef_Delete(IVL264DRef_HANDLE hDecoder);

}  // namespace vrtp

#endif
