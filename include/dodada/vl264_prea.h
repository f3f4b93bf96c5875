/* Pre-analysis of captured video without encoding: for each I420 picture
 * the share of blocks cheaper as intra and the mean motion, normalised to a
 * 352x288 picture. Callbacks as for the encoder. */
#ifndef DODADA_VL264_PREA_H
#define DODADA_VL264_PREA_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/vl264_encoder.h"

DODADA_EXTERN_C_BEGIN

typedef void *IVL264PreA_HANDLE;

typedef struct IVL264PreA_INIT_PARAM {
    void *pUserData;
    int32_t iMaxWidth;  /* >= 64, even */
    int32_t iMaxHeight; /* >= 64, even */
    IVL264E_MallocFxn MallocFxn;
    IVL264E_FreeFxn FreeFxn;
    IVL264E_LogFxn LogFxn;
} IVL264PreA_INIT_PARAM;

typedef struct IVL264PreA_INARGS {
    uint8_t *pY; /* I420 of the creation size, luma rows iMaxWidth apart */
    uint8_t *pU;
    uint8_t *pV;
    int32_t isIdr; /* 0 or 1: 1 analyses without the previous picture */
} IVL264PreA_INARGS;

/* pOut receives two values: the intra share and the motion. */
DODADA_API uint32_t IVL264PreA_Create(IVL264PreA_HANDLE *phPreA, const IVL264PreA_INIT_PARAM *pstInitParam);
DODADA_API uint32_t IVL264_PreAnalyse(IVL264PreA_HANDLE hPreA, const IVL264PreA_INARGS *pstInArgs, double *pOut);
DODADA_API uint32_t IVL264PreA_Delete(IVL264PreA_HANDLE hPreA);

DODADA_EXTERN_C_END

#endif
