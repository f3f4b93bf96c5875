// The render object's handle record and the internal operations that the
// render functions and the capture and decoder deletions share. The
// *_Internal operations expect the engine mutex held by the caller.
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_RENDER_H
#define DODADA_VIDEO_ENGINE_API_VME_V_RENDER_H

#include <stdint.h>

#include <mutex>

#include "video_engine/api/vme_v_engine_state.h"
#include "video_engine/api/vme_v_render_api.h"
#include "video_engine/common/vie_observers.h"

// Render ids: this base plus the registry slot index.
constexpr uint32_t kVmeVRenderIdBase = 0x3000;
// Engine render types of the render modes that draw without a renderer at
// creation, and of the modes the table does not name.
constexpr uint32_t kVmeVRenderTypeDeferred = 32;
constexpr uint32_t kVmeVRenderTypeDecoder = 33;
constexpr uint32_t kVmeVRenderTypeDefault = 0xF007;
// A capture with this camera name gets its renderer when it is bound.
constexpr char kVmeVRenderAtBindCamera[] = "STB_V4L2_YUV";

// Where the display parameters stand.
enum : uint32_t {
    kVmeVRenderParamsNone = 0,
    kVmeVRenderParamsRequested = 1,
    kVmeVRenderParamsApplied = 2,
};

struct VME_V_RENDER_CHANNEL_HANDLE {
    uint32_t uiRenderMask;
    VmeVEngineBlock *pstEngine;
    void *pWindow;
    uint32_t bStarted;
    // 1 for a render object whose frames go to an application callback; no
    // render mode sets it.
    uint32_t bExternalRender;
    void *hStream;
    uint32_t uiStreamId;
    uint32_t uiRenderId;
    VME_V_RENDER_PARAMS stParams;
    void *pFrameCallback;
    // Data hooks; registered by their own functions.
    vme_engine::DataHook *pInputHook;
    vme_engine::DataHook *pRenderHook;
    // Kept I420 copy (owned pixels) shown when the stream stops delivering.
    VME_V_FRAME stTimeOutImage;
    uint32_t uiTimeOut;
    // Pre-record dump writers; null until the pre-record writers exist.
    vme_engine::DataHook *pInPreRecord;
    vme_engine::DataHook *pOutPreRecord;
    uint32_t bRendererCreated;
    uint32_t uiParamsState;
    uint32_t uiEngineRenderType;
    void *pRdrInfoObserver;
};

// 0 while handle stands in the render slot table; VME_V_ERR_NOT_INITED or
// VME_V_ERR_INVALID_HANDLE (the handle is never read).
uint32_t FindRenderbDeletedInVideoEngine(const void *handle);
// True when render is a render record showing stream.
bool VideoRender_HasStream(const void *render, const void *stream);
// VME_V_ERR_FAILED for a null render.
uint32_t VideoRender_Stop_Internal(void *render);
uint32_t VideoRender_RemoveStream_Internal(void *render);
uint32_t VideoRender_Delete_Internal(VME_V_RENDER_CHANNEL_HANDLE *handle);
// Stops and unbinds the render objects that show a stream being deleted:
// the first one in registry order, or every one.
void VideoRender_ReleaseStream(const void *stream, bool firstOnly);

// The frame of a render function: init check, engine mutex (held in lock
// on success), entry banner and the handle line, handle check; 0 or the
// code.
uint32_t VmeVEnterRender(std::unique_lock<std::mutex> &lock, const char *function, void *handle);

#endif
