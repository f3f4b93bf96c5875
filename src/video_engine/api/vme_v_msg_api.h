/* Engine messages: the kinds the application registers a message callback
 * for with VME_V_Engine_SetMsgCallback, and their payload records. */
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_MSG_API_H
#define DODADA_VIDEO_ENGINE_API_VME_V_MSG_API_H

#include <stdint.h>

#include "video_engine/api/vme_v_api.h"

#define VME_V_MSG_CAMERA_CHANGED 100
#define VME_V_MSG_CAPTURE_FIRST_FRAME 101
#define VME_V_MSG_INTERNAL 102
#define VME_V_MSG_CAPTURE_FAIL 103
#define VME_V_MSG_UP_RESAMPLE 300
#define VME_V_MSG_FRAMES_SENT_CALLBACK 301
#define VME_V_MSG_DECODE_SIZE_CHANGED 400
#define VME_V_MSG_IDR_REQUEST 401
#define VME_V_MSG_IDR_RECIEVE 404
#define VME_V_MSG_DECODE_FREEZE 407
#define VME_V_MSG_RECV_TMMBR 408
#define VME_V_MSG_SEND_TMMBR 409
#define VME_V_MSG_DECODE_PT_CHANGED 410
#define VME_V_MSG_RECV_STREAM_ID_CHANGED 411
#define VME_V_MSG_RECV_STREAM_CHANGED 412
#define VME_V_MSG_RENDER_SIZE_CHANGED 500
#define VME_V_MSG_RECORDER_ERROR 600
#define VME_V_MSG_RECORDER_ERROR_EXT 609
#define VME_V_MSG_JB_IS_FULL 625
#define VME_V_MSG_BP_ABNORMAL_STATUS 630

/* Codes of VME_V_MSG_CAPTURE_FAIL, carried as the payload pointer's value. */
#define VME_V_CAP_FAIL_NO_PERMISSION 100
#define VME_V_CAP_FAIL_DEVICE_BUSY 101
#define VME_V_CAP_FAIL_APP_IN_BACKGROUND 102
#define VME_V_CAP_FAIL_OPEN_CAMERA_FAILED 103
#define VME_V_CAP_FAIL_MULTIPLE_FOREGROUND_APP 104
#define VME_V_CAP_FAIL_DEVICE_DISCONNECTED 105
#define VME_V_CAP_FAIL_UNKNOWN_ERROR 109

typedef struct {
    char acCaptureName[256];
    char acCaptureID[1024];
    int32_t iState;
} VME_V_CAMERA_CHANGE_INFO;

typedef struct {
    uint64_t ulStreamID;
    uint32_t uiWidth;
    uint32_t uiHeight;
} VME_V_DECODE_SIZE_INFO;

/* uiSize: width in the low 16 bits, height in the high 16 bits. */
typedef struct {
    uint32_t uiSize;
    uint64_t ulRenderHandle;
} VME_V_RENDER_SIZE_INFO;

/* hHandle: the capture, encoder, decoder or render handle the kind is
 * observed on (null for the engine-wide kinds); a null fxnMsg removes. */
uint32_t VME_V_Engine_SetMsgCallback(uint64_t uiUserID, int32_t eType, void *hHandle, VME_V_MSG_CALLBACK fxnMsg);

#endif
