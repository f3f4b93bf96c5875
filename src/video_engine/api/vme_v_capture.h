// The capture object's handle record and the internal operations that the
// capture functions, the encoder deletion and the render objects share. The
// *_Internal operations expect the engine mutex held by the caller.
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_CAPTURE_H
#define DODADA_VIDEO_ENGINE_API_VME_V_CAPTURE_H

#include <stdint.h>

#include <mutex>

#include "video_engine/api/vme_v_capture_api.h"
#include "video_engine/api/vme_v_engine_state.h"
#include "video_engine/common/vie_observers.h"

// Capture ids: this base plus the registry slot index.
constexpr uint32_t kVmeVCaptureIdBase = 4097;
// Captures of one type the registry holds at most.
constexpr int32_t kVmeVMaxCameraCaptures = 1;
constexpr int32_t kVmeVMaxExternalCaptures = 2;
// The engine's answer to a snapshot of a capture that does not deliver, and
// to a disconnect of an encoder the capture does not feed.
constexpr uint32_t kVmeVCaptureNotConnected = 12303;
constexpr uint32_t kVmeVCaptureNoSnapshot = 12304;
// The answer to a camera that cannot be allocated.
constexpr uint32_t kVmeVCameraAllocateFailed = 0xFF000002;

struct VME_V_CAPTURE_HANDLE {
    uint32_t uiCaptureId;
    uint32_t uiCapMask;
    VmeVEngineBlock *pstEngine;
    uint32_t eCaptureType;
    uint32_t bParamsSet;
    VME_V_CAPTURE_PARAMS stCapParams;
    uint32_t bStarted;
    void *ahEncHandle[VME_V_CAPTURE_MAX_ENCODERS];
    uint32_t uiConnectedCount;
    VME_V_CAMERA_INFO stCameraInfo;
    // Data hooks and the first-frame observer; registered by their own
    // functions.
    vme_engine::DataHook *pDataHook;
    vme_engine::DataHook *pRenderHook;
    void *pFirstFrameObserver;
    // Pre-record dump writers of the frames entering and leaving the
    // capture; null until the pre-record writers exist.
    vme_engine::DataHook *pInPreRecord;
    vme_engine::DataHook *pOutPreRecord;
    // A zero-padded copy of a JPEG frame shorter than the length the engine
    // is told (w x h x 3 / 2), kept for the next frames.
    uint8_t *pcJpegPad;
    uint32_t uiJpegPadSize;
};

// 0 while handle stands in the capture slot table; VME_V_ERR_NOT_INITED or
// VME_V_ERR_INVALID_HANDLE (the handle is never read).
uint32_t FindCapbDeletedInVideoEngine(const void *handle);
uint32_t VideoCapture_Stop_Internal(VME_V_CAPTURE_HANDLE *handle);
// Removes the encoder from the capture's list and clears the encoder's
// capture link; 12303 when the capture does not feed it.
uint32_t VideoCapture_Disconnect_Internal(void *capture, void *encoder);
// Takes the encoder off the capture's list without asking the engine (an
// encoder being deleted whose disconnect failed).
void VideoCapture_DropEncoder(void *capture, const void *encoder);
// Always frees the record once the handle check passed.
uint32_t VideoCapture_Delete_Internal(VME_V_CAPTURE_HANDLE *handle);
// The image check of start, still and time-out images: 0 or
// VME_V_ERR_INVALID_PARAM.
uint32_t VideoCapture_CheckImageParams(const VME_V_FRAME *frame);

// The frame of a capture function: init check, engine mutex (held in lock
// on success), entry banner and the handle line, handle check; 0 or the
// code.
uint32_t VmeVEnterCapture(std::unique_lock<std::mutex> &lock, const char *function, void *handle);

// One process-wide per-second status counter of a per-frame call: counts
// the call and answers true (with the count in *count, then reset) once more
// than a second has passed since the last status. nowMs is read from the
// monotonic clock by the callers, so a step of the time of day neither
// floods nor silences the status lines.
struct VmeVFrameStatus {
    uint32_t calls;
    int64_t lastMs;
    bool started;
};
bool VmeVFrameStatusDue(VmeVFrameStatus &status, int64_t nowMs, uint32_t *count);

#endif
