/* The video engine's flat interface for the media layer (not exported):
 * engine life cycle, log settings, engine-wide settings and queries, codec
 * enumeration. Every function answers an unsigned code, 0 on success. */
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_API_H
#define DODADA_VIDEO_ENGINE_API_VME_V_API_H

#include <stdint.h>

#define VME_V_OK 0U
#define VME_V_ERR_INVALID_PARAM 0xF0000001U
#define VME_V_ERR_INVALID_HANDLE 0xF0000002U
#define VME_V_ERR_NOT_INITED 0xF0000003U
#define VME_V_ERR_NOT_SUPPORTED 0xF0000004U
#define VME_V_ERR_NO_MEMORY 0xF0000005U
#define VME_V_ERR_CALL_ORDER 0xF0000006U
#define VME_V_ERR_NO_RESOURCE 0xF0000007U
#define VME_V_ERR_NOT_STARTED 0xF0000008U
#define VME_V_ERR_STARTED 0xF0000009U
#define VME_V_ERR_CONNECTED 0xF000000AU
#define VME_V_ERR_NOT_CONNECTED 0xF000000BU
#define VME_V_ERR_PATH 0xF000000DU
/* A received packet that a caller's rewrite refused (nothing queued). */
#define VME_V_ERR_PACKET_DROPPED 0xF000000EU
/* A failure of the engine core passed on, or a failed initialisation step. */
#define VME_V_ERR_FAILED 0xFFFFFFFFU

#define VME_V_LOG_PATH_LEN 236
#define VME_V_LAST_ERROR_MSG_LEN 400
#define VME_V_VERSION_LEN 100

typedef enum {
    VME_V_LOG_LEVEL_NONE = 0,
    VME_V_LOG_LEVEL_1 = 1,
    VME_V_LOG_LEVEL_2 = 2,
    VME_V_LOG_LEVEL_3 = 3,
    VME_V_LOG_LEVEL_4 = 4,
} VME_V_LOG_LEVEL;

typedef struct {
    uint32_t eLogLevel; /* a VME_V_LOG_LEVEL; larger values are taken as 3 */
    uint32_t uiLogSize;
    char szLogPath[VME_V_LOG_PATH_LEN];
    uint32_t bEnableOnlineDebug;
    uint32_t uiCpuLoadOptimization;
    uint32_t uiCpuLoadThreshold;
    uint32_t bEnableAutoTestLog;
} VME_V_ENGINE_INIT_PARAMS;

typedef enum {
    VME_V_ENCODER_H264_SW = 1000,
    VME_V_ENCODER_H264_VL = 1001,
    VME_V_ENCODER_SVC_SW = 1020,
    VME_V_ENCODER_H265_SCC_SW = 1030,
    VME_V_ENCODER_H265_VL = 1031,
    VME_V_ENCODER_H265_SCC_AUTO = 1032,
    VME_V_DECODER_H264_SW = 2000,
    VME_V_DECODER_H264_HW_CAPABLE = 2001,
    VME_V_DECODER_H264_HW2 = 2002,
    VME_V_DECODER_H264_HW3 = 2003,
    VME_V_DECODER_SVC_SW = 2020,
    VME_V_DECODER_H265_SW = 2030,
    VME_V_DECODER_H265 = 2031,
    VME_V_DECODER_H265_HW = 2032,
} VME_V_CODEC_TYPE;

typedef struct {
    VME_V_CODEC_TYPE eCodecType;
    uint32_t uiMaxWidth;
    uint32_t uiMaxHeight;
    uint32_t uiMaxFps;
    uint32_t uiMaxInstanceNum;
    uint32_t uiHierarchicalLayer;
    uint32_t auiReserved[4];
    uint32_t uiExtParam;
    uint64_t ulExtValue;
} VME_V_CODEC_INFO;

typedef enum {
    VME_V_APPSTATE_ACTIVE = 0,
    VME_V_APPSTATE_INACTIVE = 1,
    VME_V_APPSTATE_BACKGROUND = 2,
} VME_V_APPSTATE;

typedef struct {
    uint32_t uiAlgoMask;
    uint8_t uiSuperResolutionAbilityMask;
    uint8_t uiBackgroundProcessAbilityMask;
    uint8_t uiGestureControlAbilityMask;
} VME_V_ALGO_ABILITY;

typedef struct {
    uint32_t uiAlgoMask;
    uint8_t uiSRAbilityMask;
    char pszSRModelDirectory[VME_V_LOG_PATH_LEN];
    uint8_t uiMaxSupportSRCnt;
    uint8_t uiBPAbilityMask;
    char pszBPModelDirectory[256];
    char pszSegProcDirectory[256];
    char pszSegCoordDirectory[256];
} VME_V_ALGO_INIT_PARAMS;

/* The frame and image record (raw video types; images 100 I420, 200 ARGB,
 * 300 JPEG). */
typedef struct {
    uint32_t eFormat;
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint8_t *pcData;
    uint32_t uiDataLen;
    void *pExtData;
    int32_t iExtDataLen;
    uint32_t uiExtDataParam;
} VME_V_FRAME;

/* The application's message callback: (user id, message kind, payload valid
 * for the call only). */
typedef void (*VME_V_MSG_CALLBACK)(uint64_t ulUserID, int32_t eMsgType, const void *pvData);

#define VME_V_MSG_LOG_REPORT 700
#define VME_V_MSG_KEY_LOG_REPORT 701

/* Log-encryption hook: (user pointer, line, line length, output buffer of
 * VME_V_LOG_ENCRYPT_BUFFER_LEN bytes, output length); 0 on success. */
#define VME_V_LOG_ENCRYPT_BUFFER_LEN 1073
typedef int32_t (*VME_V_LOG_ENCRYPT_CALLBACK)(void *pvUser, const char *pcLine, int32_t iLineLen, char *pcOut,
                                              int32_t *piOutLen);

uint32_t VME_V_Engine_Init(const VME_V_ENGINE_INIT_PARAMS *pstInitParams);
uint32_t VME_V_Engine_Exit(void);
uint32_t VME_V_Engine_Exit_Light(void);
uint32_t VME_V_Engine_GetInitCount(int32_t *piCount);

uint32_t VME_V_Engine_SetParams(const VME_V_ENGINE_INIT_PARAMS *pstInitParams);
uint32_t VME_V_Engine_GetInitParams(VME_V_ENGINE_INIT_PARAMS *pstInitParams);
uint32_t VME_V_DFX_GetLastErrorMsg(char *pszMsg, uint32_t uiLength);
uint32_t VME_V_Engine_SetLogEncryptCallback(void *pvUser, VME_V_LOG_ENCRYPT_CALLBACK pfnEncrypt);

uint32_t VME_V_Engine_GetVersion(char *pszVersion, uint32_t uiVersionLength);
uint32_t VME_V_Engine_SetNetAdaptMode(int32_t eNetAdaptMode);
uint32_t VME_V_Engine_SetCameraMode(int32_t cameraMode);
uint32_t VME_V_Engine_SetAppState(uint32_t eAppState);
uint32_t VME_V_Engine_SetOptimalFlowEnable(uint32_t bEnableOptimalFlow);
uint32_t VME_V_Engine_GetAlgoAbility(VME_V_ALGO_ABILITY *pstAlgoAbility);
uint32_t VME_V_Engine_AlgoInit(const VME_V_ALGO_INIT_PARAMS *pstAlgoInitParams);
uint32_t VME_V_Engine_AlgoUninit(uint32_t uiAlgoMask);
uint32_t VME_V_Engine_RegisterCodecEngine(void *extCodecEngine);
uint32_t VME_V_Engine_UnRegisterCodecEngine(void);
uint32_t VME_V_Engine_OpenLogcat(void);
uint32_t VME_V_Engine_DetectPerformance(void);
uint32_t VME_V_Engine_SetAndroidObjects(void);

uint32_t VME_V_Engine_GetCodecCount(uint32_t *puiCount);
uint32_t VME_V_Engine_EnumCodec(uint32_t uiIndex, VME_V_CODEC_INFO *pstCodec);

#endif
