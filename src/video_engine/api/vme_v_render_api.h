/* The video engine's render objects for the media layer: one per view of the
 * application, showing the stream of a capture object or a decoder channel;
 * display parameters, extended attributes, time-out and pushed images,
 * snapshots and render statistics. Handles are opaque; every function
 * answers an unsigned code, 0 on success. */
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_RENDER_API_H
#define DODADA_VIDEO_ENGINE_API_VME_V_RENDER_API_H

#include <stdint.h>

#include "video_engine/api/vme_v_api.h"
#include "video_engine/common/vie_records.h"

typedef void *VME_V_RENDER_HANDLE;

/* Render modes of VME_V_Render_Create (any other value: the default
 * renderer). */
#define VME_V_RENDER_MODE_METAL 20U
#define VME_V_RENDER_MODE_OPENGLES 21U
#define VME_V_RENDER_MODE_METAL_34 30U
#define VME_V_RENDER_MODE_METAL_35 31U
#define VME_V_RENDER_MODE_DEFERRED 32U
#define VME_V_RENDER_MODE_DECODER 33U

/* Extended attribute types of VME_V_Render_SetHighExtAttribute. */
#define VME_V_RENDER_REMAIN_FRAME 100U
#define VME_V_RENDER_DEV_ORITATION 101U

typedef struct {
    uint32_t eDisplayMode; /* 0, 1, 2 or 6 */
    uint32_t eRotateAngle; /* 0, 90, 180 or 270 */
    uint32_t bMirrorXAxis;
    uint32_t bMirrorYAxis;
    uint32_t uiFrameRate; /* 1 to 30 */
} VME_V_RENDER_PARAMS;

typedef struct {
    uint32_t uiIncomingFrameRate;
    uint32_t uiIncomingRenderTime;
    vme_engine::RenderChrStatistics stRenderChrStatics;
} VME_V_RENDER_STATISTICS;

/* Frames of an external render object: (user id, frame). */
typedef void (*VME_V_RENDER_FRAME_CALLBACK)(uint64_t ulUserID, const VME_V_FRAME *pstFrame);

uint32_t VME_V_Render_Create(VME_V_RENDER_HANDLE *phRenHandle, void *pWnd, uint32_t RenderMode);
uint32_t VME_V_Render_Delete(VME_V_RENDER_HANDLE hRenHandle);
uint32_t VME_V_Render_AddStream(VME_V_RENDER_HANDLE hRenHandle, void *hHandle);
uint32_t VME_V_Render_RemoveStream(VME_V_RENDER_HANDLE hRenHandle);
uint32_t VME_V_Render_Start(VME_V_RENDER_HANDLE hRenHandle);
uint32_t VME_V_Render_Stop(VME_V_RENDER_HANDLE hRenHandle);
uint32_t VME_V_Render_SetParams(VME_V_RENDER_HANDLE hRenHandle, const VME_V_RENDER_PARAMS *pstParams);
uint32_t VME_V_Render_GetParams(VME_V_RENDER_HANDLE hRenHandle, VME_V_RENDER_PARAMS *pstParams);
uint32_t VME_V_Render_SetHighExtAttribute(VME_V_RENDER_HANDLE hRenHandle, uint32_t enType, const void *pInParam);

uint32_t VME_V_Render_SetTimeOutImage(VME_V_RENDER_HANDLE hRenHandle, uint32_t uiTime, const VME_V_FRAME *pstFrame);
uint32_t VME_V_Render_DisplayImage(VME_V_RENDER_HANDLE hRenHandle, const VME_V_FRAME *pstFrame);
uint32_t VME_V_Render_GetSnapshot(VME_V_RENDER_HANDLE hRenHandle, VME_V_FRAME *pstFrame);
uint32_t VME_V_Render_SetFrameCallBack(VME_V_RENDER_HANDLE hRenHandle, uint64_t uiUserID,
                                       VME_V_RENDER_FRAME_CALLBACK fxnFrameCallback);
uint32_t VME_V_Render_GetRenderStatistics(VME_V_RENDER_HANDLE hRenHandle, VME_V_RENDER_STATISTICS *pstStatistics);

/* Calls of other platforms: 0xF0000004 whatever the arguments. */
uint32_t VME_V_Render_UseIndex(VME_V_RENDER_HANDLE hRenHandle, uint32_t uiIndex);
uint32_t VME_V_Render_SetSurface(VME_V_RENDER_HANDLE hRenHandle, void *pSurface);
uint32_t VME_V_Render_SetMode(VME_V_RENDER_HANDLE hRenHandle, uint32_t uiMode);
uint32_t VME_V_Render_SetRegion(VME_V_RENDER_HANDLE hRenHandle, const void *pRegion);
uint32_t VME_V_Render_GetRegion(VME_V_RENDER_HANDLE hRenHandle, void *pRegion);
uint32_t VME_V_Render_FixLayout(VME_V_RENDER_HANDLE hRenHandle, uint32_t bFixLayout);
uint32_t VME_V_Render_SetStartImage(VME_V_RENDER_HANDLE hRenHandle, const VME_V_FRAME *pstFrame);
uint32_t VME_V_Render_SetScaleRate(VME_V_RENDER_HANDLE hRenHandle, float fScaleRate);

#endif
