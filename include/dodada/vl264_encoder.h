/* The own software H.264 encoder: plain C functions over opaque handles.
 * Every function returns a 32-bit code: 0 success, 0xF0101xxx argument,
 * handle and state errors, 0xF0102xxx creation, parameter and memory errors,
 * 0xF0103xxx control-parameter range errors, 0xF0104xxx per-frame input
 * errors. All memory comes from the caller's MallocFxn/FreeFxn; diagnostics
 * go to the caller's LogFxn (levels 0 error, 1 warning, 2 information,
 * 3 debug; every message ends with a line feed). Calls on one handle must be
 * serialised by the caller. */
#ifndef DODADA_VL264_ENCODER_H
#define DODADA_VL264_ENCODER_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

typedef void *IVL264E_HANDLE;

typedef struct IVL264E_NAL {
    uint8_t *pData;          /* start code included */
    int32_t iSize;           /* bytes */
    int32_t eNalUnitType;
    int32_t eNalRefIdc;
    uint64_t uiFrameCounter; /* frames encoded since the last full re-initialisation */
    int32_t bFirstFlag;      /* SPS, PPS, SEI: 1; else 1 for a context's first slice */
    int32_t bLastFlag;       /* SPS, PPS, SEI: 1; else 1 when the picture's last macroblock is in it */
} IVL264E_NAL;

typedef void *(*IVL264E_MallocFxn)(void *pUserData, int32_t size);
typedef void (*IVL264E_FreeFxn)(void *pUserData, void *block);
typedef void (*IVL264E_LogFxn)(void *pUserData, int32_t level, const char *format, ...);
typedef void (*IVL264E_StreamFxn)(void *pUserData, int32_t index, const IVL264E_NAL *nal);

typedef struct IVL264E_INIT_PARAM {
    void *pUserData;
    int32_t iMaxWidth;
    int32_t iMaxHeight;
    int32_t iRefNum;
    IVL264E_MallocFxn MallocFxn;
    IVL264E_FreeFxn FreeFxn;
    IVL264E_LogFxn LogFxn;
    IVL264E_StreamFxn StreamFxn;
    int32_t iThreadNum;
    int32_t iShortTermRefFrmCnt;
    int32_t iLongTermRefFrmCnt;
    int32_t iLongTermRefFrmInterval;
} IVL264E_INIT_PARAM;

typedef struct IVL264E_CTRL_PARAM {
    uint32_t eQuality;           /* 0..2 */
    int32_t iImgWidth;           /* >= 64, even */
    int32_t iImgHeight;          /* >= 64, even */
    int32_t iImgStride;          /* width..3840, even */
    int32_t iBitRate;            /* kbit/s, 10..30000 */
    int32_t iMaxBitRate;         /* kbit/s, >= iBitRate */
    float fFrameRate;            /* 1..60 */
    int32_t iKeyInterval;        /* >= 0; 0: only the first and forced frames are IDR */
    int32_t iSliceBytes;         /* 0 or >= 100 */
    uint32_t eProfile;           /* 66, 77, 100 */
    uint32_t eRcType;            /* low 16 bits 0..2 */
    uint32_t bCabac;
    uint32_t bDct8x8;
    uint32_t bFmo;
    int32_t iMIR;
    float fPeakRatio;            /* >= 1 */
    float fSkipThresh;
    uint32_t iHierarchical_flag;
    uint32_t svc_extension_flag;
    uint32_t temporallayer_num;
    uint32_t iSmallPFrame_num;
    int32_t i3PpDiffRatioMode;
    uint32_t iDesktopShare;
    uint32_t iSkipMode;
    uint32_t iMinQP;
    uint32_t iMaxQP;
    uint32_t isFastEncode;
    uint32_t isAdaptQPmax;
    uint32_t iFmeThresh;
    uint32_t isEnhanceRegion;
} IVL264E_CTRL_PARAM;

typedef struct IVL264E_INARGS {
    uint8_t *pY;
    uint8_t *pU;
    uint8_t *pV;
    uint32_t bForceIdr;
    uint32_t uiROINum;
    uint8_t iROIRegion[320]; /* not read by the encoder */
    uint32_t bCurFrmMarkLTR;
    uint32_t bRefBaseLTRF;
    int32_t iLTRFIdxArray[32];
} IVL264E_INARGS;

typedef struct IVL264E_OUTARGS {
    void *pUserData;
    int32_t eFrmType;  /* 0 P, 3 IDR */
    int32_t iFrameSize;
    int32_t iLongTermIdx;
    int32_t bIsMarkLTR;
    int32_t bRefBaseLTRF;
    double dIntraRatio;
    double dMotion;
    uint8_t *pRecY;
    uint8_t *pRecUV;
    int32_t iRecStrideY;
    int32_t iRecStrideUV;
} IVL264E_OUTARGS;

typedef struct IVL264E_VERSION {
    char CodecVersion[48];
    char ReleaseTime[24];
    uint32_t uiReserved;
    uint32_t uiCompileVersion;
} IVL264E_VERSION;

typedef struct IVL264E_SPSPPS_PARAM {
    uint32_t eProfile;
    int32_t iLevelId;
    int32_t iMaxWidth;
    int32_t iMaxHeight;
    int32_t iRefNum;
    uint32_t bCabac;
    IVL264E_MallocFxn MallocFxn;
    IVL264E_FreeFxn FreeFxn;
    IVL264E_LogFxn LogFxn;
} IVL264E_SPSPPS_PARAM;

/* Commands of IVL264E_Control. */
#define IVL264E_CTRL_SET 0u
#define IVL264E_CTRL_GET 1u

/* Size of the buffer IVL264E_GetSpsPps fills. */
#define IVL264E_SPSPPS_BUFFER_SIZE 256

DODADA_API uint32_t IVL264E_Create(IVL264E_HANDLE *phEncoder, const IVL264E_INIT_PARAM *pstInitParam);
DODADA_API uint32_t IVL264E_Control(IVL264E_HANDLE hEncoder, uint32_t uiCommand, IVL264E_CTRL_PARAM *pstCtrlParam);
DODADA_API uint32_t IVL264E_Encode(IVL264E_HANDLE hEncoder, const IVL264E_INARGS *pstInArgs,
                                   IVL264E_OUTARGS *pstOutArgs);
DODADA_API uint32_t IVL264E_GetSpsPps(const IVL264E_SPSPPS_PARAM *pstParam, uint8_t *pucSpsPps, int32_t *piLength);
DODADA_API uint32_t IVL264E_GetLongIndex(IVL264E_HANDLE hEncoder, int32_t *piLongIndex);
DODADA_API uint32_t IVL264E_GetVersion(IVL264E_VERSION *pstVersion);
DODADA_API uint32_t IVL264E_Delete(IVL264E_HANDLE hEncoder);

/* PSNR of picture B against picture A, both I420: A's luma rows iStrideA
 * bytes apart followed by its Cb and Cr planes (rows iStrideA / 2 apart), B
 * packed (rows iWidth and iWidth / 2 apart). Luma, Cb, Cr and overall PSNR
 * in dB as -10 log10(mse / 65025); 100 for an mse of at most 1e-10 or an
 * empty picture. */
DODADA_API void CalculateMBPSNRFunc(const uint8_t *pucPicA, const uint8_t *pucPicB, int32_t iWidth, int32_t iHeight,
                                    int32_t iStrideA, double *pdPsnrY, double *pdPsnrU, double *pdPsnrV,
                                    double *pdPsnrAll);

DODADA_EXTERN_C_END

#endif
