/* The own software H.265 decoder: plain C functions over an opaque handle.
 * It accepts single-layer 8-bit 4:2:0 streams (Annex B byte streams of NAL
 * units with start codes). IVL265D_DecodeAU takes one complete access unit
 * per call; IVL265D_DecodeFrame takes a continuous stream in any chunking
 * and drains it with eDecodeMode 1. Every function returns a 32-bit code:
 * 0 success, 0xF040xxxx errors, 0xE040xxxx warnings (IVL265D_DecodeFrame
 * also returns 1 when all input was taken and no picture came out). All
 * memory is taken through MallocFxn/FreeFxn at creation, sized from the
 * maximum picture size; refusals are logged through LogFxn (level 0 error,
 * level 1 warning), one fixed text per refusal ending with a line feed.
 * Calls on one handle must be serialised by the caller. Both decode calls
 * rewrite input bytes in place (emulation-prevention removal): the buffer
 * given to IVL265D_DecodeAU must be writable. */
#ifndef DODADA_VL265_DECODER_H
#define DODADA_VL265_DECODER_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

typedef void *IVL265D_HANDLE;

/* The user handle is pointer-wide: a handle cut to 32 bits could not be
 * used by the callbacks. */
typedef void *(*IVL265D_MallocFxn)(void *pUserData, uint32_t size);
typedef void (*IVL265D_FreeFxn)(void *pUserData, void *block);
typedef void (*IVL265D_LogFxn)(void *pUserData, uint32_t level, const char *format, ...);

typedef enum IH265D_OUTPUT_ORDER {
    IH265D_DECODE_ORDER = 0,
    IH265D_DISPLAY_ORDER = 1
} IH265D_OUTPUT_ORDER;

typedef struct IVL265D_INIT_PARAM {
    void *pUserData;
    int32_t iMaxWidth;     /* 8..16384 */
    int32_t iMaxHeight;    /* 8..16384 */
    uint32_t iMaxRefNum;   /* 0..15 */
    uint32_t iMaxVPSNum;   /* 1..16 */
    uint32_t iMaxSPSNum;   /* 1..16 */
    uint32_t iMaxPPSNum;   /* 1..64 */
    uint32_t iBitDepth;    /* 8 or 10 (sample size of the picture buffers) */
    uint32_t uiReserved0;
    uint32_t eThreadType;  /* 0 single-threaded, 1 parallel */
    uint32_t eOutputOrder; /* IH265D_OUTPUT_ORDER; larger values become 1 */
    uint64_t uiReserved1;
    IVL265D_MallocFxn MallocFxn;
    IVL265D_FreeFxn FreeFxn;
    IVL265D_LogFxn LogFxn;
} IVL265D_INIT_PARAM;

typedef struct IVL265D_INARGS {
    uint8_t *pStream;
    uint32_t iStreamSize;
    uint64_t uiTimeStamp;
    uint32_t eDecodeMode; /* 0 decode, 1 end of stream (IVL265D_DecodeFrame) */
} IVL265D_INARGS;

typedef struct IVL265D_OUTARGS {
    void *pUserData;
    int32_t iBytesUsed;
    uint64_t uiTimeStamp;
    uint32_t eFrameType;    /* 0 I, 1 P, 2 B */
    uint32_t eDecodeStatus; /* 0 picture, 1 more input needed, 2 no picture */
    uint32_t uiDecWidth;
    uint32_t uiDecHeight;
    uint32_t uiYStride;
    uint32_t uiUVStride;
    uint32_t uiBitDepthY;
    uint32_t uiBitDepthC;
    uint32_t auiDisplayPrimariesX[3];
    uint32_t auiDisplayPrimariesY[3];
    uint32_t uiWhitePointX;
    uint32_t uiWhitePointY;
    uint32_t uiMaxDisplayMasteringLuminance;
    uint32_t uiMinDisplayMasteringLuminance;
    uint32_t uiMaxContentLightLevel;
    uint32_t uiMaxPicAverageLightLevel;
    uint8_t *apucPlane[3];
    uint32_t uiCodedBytes;
    uint32_t auiReserved0[2];
    uint32_t uiUserDataLen;
    uint8_t *pucUserData;
    uint64_t uiReserved1;
    uint32_t uiAspectRatioIdc;
    uint32_t uiSarWidth;
    uint32_t uiSarHeight;
    uint32_t uiNumUnitsInTick;
    uint32_t uiTimeScale;
    uint32_t auiCuStat[18];
    uint32_t bDecodeError;
    uint32_t uiLayerId;
    int32_t iPoc;
} IVL265D_OUTARGS;

typedef struct IVL265D_VERSION {
    char acCodecVersion[48];
    char acReleaseTime[28];
    uint32_t uiCompileVersion;
} IVL265D_VERSION;

DODADA_API uint32_t IVL265D_Create(IVL265D_HANDLE *phDecoder, IVL265D_INIT_PARAM *pstInitParam);
DODADA_API uint32_t IVL265D_DecodeAU(IVL265D_HANDLE hDecoder, IVL265D_INARGS *pstInArgs,
                                     IVL265D_OUTARGS *pstOutArgs);
DODADA_API uint32_t IVL265D_DecodeFrame(IVL265D_HANDLE hDecoder, IVL265D_INARGS *pstInArgs,
                                        IVL265D_OUTARGS *pstOutArgs);
DODADA_API uint32_t IVL265D_Delete(IVL265D_HANDLE hDecoder);
DODADA_API uint32_t IVL265D_GetVersion(IVL265D_VERSION *pstVersion);

/* Blocks from the process heap, 16-byte aligned; the decoder itself does not
 * use them. */
DODADA_API void *H265D_Malloc(uint32_t size);
DODADA_API void H265D_Free(void *block);

DODADA_EXTERN_C_END

#endif
