/* CRTCVideoRender: draws one stream (a capture for the local preview, a
 * decoder channel for a remote stream) into one application view through a
 * render channel of the video engine. The view and the display settings are
 * kept while no engine render exists, so that they survive a restart, and
 * one view is drawn by one render at a time: a render enabled on a view
 * that another render holds disables that one first.
 *
 * The process-wide registry maps views and engine render handles back to
 * render objects (one reader-writer lock); the engine callbacks look render
 * handles up in it. Render objects are driven from "RTCV-Process" only.
 *
 * Views are the application's pointers (on Linux the view stand-in); the
 * render keeps the pointer and never dereferences it. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_RENDER_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_RENDER_H

#include <stdint.h>

#include "media_layer/common/media_types.h"
#include "media_layer/engine/media_vme_video_ops.h"

#define VIDEO_RENDER_LOCAL 0U
#define VIDEO_RENDER_REMOTE 1U
#define VIDEO_RENDER_IMAGE_LEN 256
/* Display type that also sends the device orientation. */
#define VIDEO_RENDER_DISPLAY_ORIENTED 6U
/* The frame rate given to every engine render. */
#define VIDEO_RENDER_FRAME_RATE 20U

/* The exchange record of GetRenderInfo / SetRenderInfo. */
typedef struct VideoRenderInfo {
    uint32_t uiIdentifier; /* -1 when read */
    void *hRenderHandle;   /* the view */
    uint32_t uiRenderMode;
    uint8_t ucDisplayType;
    uint8_t ucMirrorType; /* 0 none, 1 X mirror, 2 Y mirror */
    uint8_t ucRotateType; /* 0..3 quarter turns */
    char acStartImage[VIDEO_RENDER_IMAGE_LEN];
    uint8_t ucDeviceOrientation;
} VideoRenderInfo;

/* Stops an engine render, takes its stream off and deletes it, logging each
 * refusal; true when the render was deleted. */
bool VideoRenderStopAndDelete(VME_V_RENDER_HANDLE render);

class CRTCVideoRender {
public:
    explicit CRTCVideoRender(uint32_t renderType);
    ~CRTCVideoRender();
    CRTCVideoRender(const CRTCVideoRender &) = delete;
    CRTCVideoRender &operator=(const CRTCVideoRender &) = delete;

    /* Creates (or re-creates) and starts the engine render drawing the
     * stream; 0, the engine's code, or -1. */
    uint32_t EnableRender(void *streamHandle);
    /* Stops and deletes the engine render; always 0. */
    uint32_t DisableRender();
    void DeleteRenderIfExisted();
    uint32_t SetRenderInfo(const VideoRenderInfo *info);
    uint32_t GetRenderInfo(VideoRenderInfo *info) const;
    uint32_t ShouldRenderRestart(const VideoRenderInfo *info) const;
    void RegisterRenderMsgCallback(uint64_t user, VME_V_MSG_CALLBACK fn);
    uint32_t GetRenderStatistics(VME_V_RENDER_STATISTICS *stats) const;

    void *View() const { return m_hWindow; }
    VME_V_RENDER_HANDLE EngineHandle() const { return m_hRender; }
    uint32_t RenderStarted() const { return m_bRenderStarted; }
    uint32_t RenderType() const { return m_uiRenderType; }

    /* The render object of an engine render handle (null for an unknown or
     * null handle), and of a view. */
    static CRTCVideoRender *FindByHandle(VME_V_RENDER_HANDLE handle);
    static CRTCVideoRender *FindByView(void *view);

private:
    uint32_t SetRenderParams();
    void Register();
    void Unregister();
    void SetStartImage();

    VME_V_RENDER_HANDLE m_hRender = nullptr;
    uint32_t m_uiRenderType;
    void *m_hWindow = nullptr;
    uint32_t m_uiRenderMode = 0;
    uint32_t m_uiDisplayType = 0;
    uint32_t m_uiMirrorType = 0;
    uint32_t m_uiRotateType = 0;
    uint32_t m_uiDeviceOrientation = 0;
    char m_acStartImage[VIDEO_RENDER_IMAGE_LEN] = {};
    uint32_t m_bRenderStarted = 0;
};

#endif
