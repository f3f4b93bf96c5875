/* VideoDownRender: the remote render of one watched stream, drawn into the
 * application's view through a render channel of the video engine. It
 * keeps the view and the display settings while no engine render exists,
 * so that they survive a restart; EnableRender (re)creates, binds the
 * decoder, applies the parameters and starts the engine render, and
 * deletes it again on any failure after creation. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_DOWN_RENDER_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_DOWN_RENDER_H

#include <stdint.h>

#include "media_layer/engine/media_vme_video_ops.h"

/* The render settings of a watched stream. */
struct VideoDownRenderInfo {
    void *hWindow;
    uint32_t uiRenderMode;  /* 20 or 21 reach the engine, else 0 */
    uint32_t uiDisplayType; /* 6 also sets the device orientation */
    uint32_t uiMirrorType;  /* 2 mirrors around the Y axis */
    uint32_t uiRotateType;  /* 0-3 for 0, 90, 180, 270 degrees; others 0 */
    uint32_t uiOrientation;
};

class VideoDownRender {
public:
    VideoDownRender() = default;
    ~VideoDownRender();
    VideoDownRender(const VideoDownRender &) = delete;
    VideoDownRender &operator=(const VideoDownRender &) = delete;

    /* 0, the engine's code, or -1. */
    uint32_t EnableRender(void *decoderHandle);
    /* Always 0; a failed delete keeps the handle. */
    uint32_t DisableRender();
    /* Stores the settings; a started render takes the parameters at once
     * and their result is returned, else 0. */
    uint32_t SetRenderInfo(const VideoDownRenderInfo *info);
    const VideoDownRenderInfo &RenderInfo() const { return m_stInfo; }
    /* 1 when the view differs from the stored one. */
    uint32_t ShouldRenderRestart(const VideoDownRenderInfo *info) const;
    void RegisterRenderMsgCallback(uint64_t user, VME_V_MSG_CALLBACK fn);
    /* The engine's remain-frame attribute; failures logged. */
    void SetRemainFrame(uint8_t flag);
    uint32_t IsStarted() const { return m_bRenderStarted; }
    VME_V_RENDER_HANDLE Handle() const { return m_hRender; }
    uint32_t GetRenderStatistics(VME_V_RENDER_STATISTICS *stat) const;

private:
    uint32_t ApplyParams();
    void DeleteEngineRender();

    VME_V_RENDER_HANDLE m_hRender = nullptr;
    VideoDownRenderInfo m_stInfo{};
    uint32_t m_bRenderStarted = 0;
};

#endif
