/* The own software H.264 decoder: plain C functions over an opaque handle.
 * It accepts progressive 8-bit 4:2:0 streams of profile_idc 66, 77 or 100
 * with I and P slices and returns each picture, by pointer into its own
 * picture buffer, on the call that completes it. Every function returns a
 * 32-bit code: 0 success, 0xF0201xxx instance and memory errors, 0xF0202xxx
 * argument errors, 0xF0204xxx stream errors. All memory comes from the
 * caller's MallocFxn/FreeFxn; refusals are logged through LogFxn at level 0,
 * one fixed text per refusal ending with a line feed. Calls on one handle must
 * be serialised by the caller. IVL264D_Decode rewrites the input bytes in
 * place (emulation-prevention removal): the buffer must be writable. */
#ifndef DODADA_VL264_DECODER_H
#define DODADA_VL264_DECODER_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

typedef void *IVL264D_HANDLE;

typedef void *(*IVL264D_MallocFxn)(void *pUserData, uint32_t size);
typedef void (*IVL264D_FreeFxn)(void *pUserData, void *block);
typedef void (*IVL264D_LogFxn)(void *pUserData, int32_t level, const char *format, ...);

typedef struct IVL264D_INIT_PARAM {
    void *pUserData;
    int32_t iRsolutionInterval; /* at least 15 */
    IVL264D_MallocFxn MallocFxn;
    IVL264D_FreeFxn FreeFxn;
    IVL264D_LogFxn LogFxn;
} IVL264D_INIT_PARAM;

typedef struct IVL264D_INARGS {
    uint8_t *pStream;    /* rewritten in place by the call */
    int32_t iStreamSize;
    int32_t iNalMode;    /* 1: one NAL unit with its start code; else the buffer is searched */
} IVL264D_INARGS;

typedef struct IVL264D_OUTARGS {
    int32_t iBytesUsed;
    uint32_t uiNalType;     /* all ones when no NAL header could be read */
    uint64_t pUserData;
    uint32_t uiProfileIdc;
    uint32_t uiLevelIdc;
    uint32_t uiRefFrameNum;
    int32_t iWidth;         /* cropped */
    int32_t iHeight;        /* cropped */
    int32_t iStride;        /* luma; chroma uses half */
    uint32_t auiMbStat[8];  /* I4x4 blocks, I8x8 blocks, I16x16, P16x16, P16x8, P8x16, P8x8 partitions, P_Skip */
    int32_t bPictureOut;
    uint8_t *apucPlane[3];  /* top-left decoded sample; not moved by the left/top crop */
    int32_t iPoc;
    int32_t eFrameType;     /* 3 key unit, 0 otherwise */
} IVL264D_OUTARGS;

typedef struct IVL264D_VERSION {
    char acCodecVersion[48];
    char acReleaseTime[28];
    uint32_t uiCompileVersion;
} IVL264D_VERSION;

/* Filled by IVL264D_DecodeSpsPps; the caller clears it first. */
typedef struct IVL264D_STREAM_INFO {
    int32_t iProfileIdc;
    int32_t iLevelIdc;
    int32_t iWidth;
    int32_t iHeight;
    int32_t iRefFrameNum;
    int32_t iEntropyCodingMode;
    int32_t iTransform8x8Mode;
    int32_t iScalingMatrixPresent;
    int32_t iWidthInMbs;
    int32_t iHeightInMapUnits;
    int32_t iLog2MaxFrameNumMinus4;
} IVL264D_STREAM_INFO;

/* Filled by IVL264D_DecodeSliceHeader. */
typedef struct IVL264D_SLICE_INFO {
    uint32_t uiFirstMbInSlice;
    uint32_t uiFrameNum;
} IVL264D_SLICE_INFO;

DODADA_API uint32_t IVL264D_Create(IVL264D_HANDLE *phDecoder, const IVL264D_INIT_PARAM *pstInitParam);
DODADA_API uint32_t IVL264D_Decode(IVL264D_HANDLE hDecoder, const IVL264D_INARGS *pstInArgs,
                                   IVL264D_OUTARGS *pstOutArgs);
DODADA_API uint32_t IVL264D_Delete(IVL264D_HANDLE hDecoder);
DODADA_API uint32_t IVL264D_GetVersion(IVL264D_VERSION *pstVersion);
/* piValues: 32 entries, the picture order counts of the long-term frames
 * (-1 behind them); piSeiValue: the value carried by the last SEI unit. */
DODADA_API uint32_t IVL264D_GetLongIndex(IVL264D_HANDLE hDecoder, int32_t *piValues, int32_t *piSeiValue);

/* Processor queries kept for callers of the codec interface: they query
 * nothing from the system and the decoder's choice of kernels does not depend
 * on them. The first has no effect; the second always returns 0. */
DODADA_API void VL264E_GetHostCpuType(void);
DODADA_API int32_t VL264E_IsHostVendorCpu(void);

/* Stateless light parsers: the byte runs begin with their start code and are
 * left unchanged. pfnLog receives 0xAF001AB0 as its user handle. */
DODADA_API uint32_t IVL264D_DecodeSpsPps(const uint8_t *pucSps, int32_t iSpsLen, const uint8_t *pucPps,
                                         int32_t iPpsLen, IVL264D_STREAM_INFO *pstInfo, IVL264D_LogFxn pfnLog);
DODADA_API uint32_t IVL264D_DecodeSliceHeader(const uint8_t *pucNal, int32_t iNalLen,
                                              int32_t iLog2MaxFrameNumMinus4, IVL264D_SLICE_INFO *pstInfo,
                                              IVL264D_LogFxn pfnLog);

DODADA_EXTERN_C_END

#endif
