// The remote render of a watched stream (see media_video_down_render.h).
#include "media_layer/video/media_video_down_render.h"

#include "media_layer/common/media_log.h"
#include "media_layer/common/media_types.h"
#include "media_layer/video/media_video_render.h"

namespace {

constexpr uint32_t kFail = MEDIA_ERR_INVALID;
constexpr uint32_t kRenderFrameRate = 20;
constexpr uint32_t kDisplayWithOrientation = 6;

}  // namespace

// DisableRender returns early on a render that is not marked started, and keeps the handle when
// its delete fails. DeleteEngineRender then takes whatever is left, and does nothing once the
// handle is null.
VideoDownRender::~VideoDownRender()
{
    if (m_hRender != nullptr) {
        (void)DisableRender();
        DeleteEngineRender();
    }
}

// Undoes EnableRender in reverse: the render is stopped, the decoder's stream taken off it, and
// then the channel deleted. Stop and remove results are ignored, because the delete follows in
// either case.
void VideoDownRender::DeleteEngineRender()
{
    if (m_hRender == nullptr) {
        return;
    }
    const MediaVmeVideoOps *vme = MediaVmeV();
    (void)vme->VME_V_Render_Stop(m_hRender);
    (void)vme->VME_V_Render_RemoveStream(m_hRender);
    const uint32_t ret = vme->VME_V_Render_Delete(m_hRender);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME_V_Render_Delete:ret(%d)", static_cast<int32_t>(ret));
    }
    // Cleared even when the delete failed, unlike in DisableRender, so EnableRender starts from an
    // empty handle.
    m_hRender = nullptr;
}

// Pushes the stored settings to the engine. Without an engine render it succeeds, since the
// settings stay in m_stInfo and EnableRender calls this again once it has created one.
uint32_t VideoDownRender::ApplyParams()
{
    if (m_hRender == nullptr) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "SetRenderParams: no engine render yet");
        return 0;
    }
    static constexpr uint32_t kAngles[] = {0, 90, 180, 270};
    VME_V_RENDER_PARAMS params{};
    params.eDisplayMode = m_stInfo.uiDisplayType;
    // The check keeps the index inside the four-entry table: type 3 gives 270, type 4 gives 0.
    params.eRotateAngle = m_stInfo.uiRotateType < 4 ? kAngles[m_stInfo.uiRotateType] : 0;
    params.bMirrorXAxis = 0;
    params.bMirrorYAxis = m_stInfo.uiMirrorType == 2 ? 1 : 0;
    params.uiFrameRate = kRenderFrameRate;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "remote mirror type:%d [0:no, 1:x mirror, 2:y mirror]",
               static_cast<int32_t>(m_stInfo.uiMirrorType));
    uint32_t ret = MediaVmeV()->VME_V_Render_SetParams(m_hRender, &params);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME_V_Render_SetParams:ret(%d)", static_cast<int32_t>(ret));
        return ret;
    }
    // The orientation is not part of the parameter record and goes in as a separate attribute. Its
    // result replaces ret, so a failure here also makes EnableRender drop the new render.
    if (m_stInfo.uiDisplayType == kDisplayWithOrientation) {
        const uint32_t orientation = m_stInfo.uiOrientation;
        ret = MediaVmeV()->VME_V_Render_SetHighExtAttribute(m_hRender, VME_V_RENDER_DEV_ORITATION, &orientation);
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME_V_Render_SetHighExtAttribute:ret(%d)", static_cast<int32_t>(ret));
        }
    }
    return ret;
}

// Window and mode come from m_stInfo, so SetRenderInfo has to run first. An existing engine render
// is deleted at the start, which makes a call on a running render a restart with the stored
// settings.
uint32_t VideoDownRender::EnableRender(void *decoderHandle)
{
    DeleteEngineRender();
    const MediaVmeVideoOps *vme = MediaVmeV();
    const uint32_t mode = m_stInfo.uiRenderMode == 20 || m_stInfo.uiRenderMode == 21 ? m_stInfo.uiRenderMode : 0;
    uint32_t ret = vme->VME_V_Render_Create(&m_hRender, m_stInfo.hWindow, mode);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME_V_Render_Create(type:%d):ret(%d)", 1, static_cast<int32_t>(ret));
        m_hRender = nullptr;
        return ret;
    }
    ret = vme->VME_V_Render_AddStream(m_hRender, decoderHandle);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME_V_Render_AddStream:ret(%d)", static_cast<int32_t>(ret));
        (void)vme->VME_V_Render_Delete(m_hRender);
        m_hRender = nullptr;
        // A failed bind or parameter step returns kFail, while failed create and start steps
        // return the engine's own code.
        return kFail;
    }
    if (ApplyParams() != 0) {
        (void)vme->VME_V_Render_RemoveStream(m_hRender);
        (void)vme->VME_V_Render_Delete(m_hRender);
        m_hRender = nullptr;
        return kFail;
    }
    ret = vme->VME_V_Render_Start(m_hRender);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME_V_Render_Start:ret(%d)", static_cast<int32_t>(ret));
        (void)vme->VME_V_Render_RemoveStream(m_hRender);
        // The handle is dropped only if the delete worked. Otherwise it is kept, and the next
        // EnableRender or the destructor tries to delete it again.
        if (vme->VME_V_Render_Delete(m_hRender) == 0) {
            m_hRender = nullptr;
        }
        return ret;
    }
    // Set only after the engine has started the render; DisableRender and SetRenderInfo decide by
    // this flag whether there is a running render to act on.
    m_bRenderStarted = 1;
    return 0;
}

uint32_t VideoDownRender::DisableRender()
{
    if (m_hRender == nullptr || m_bRenderStarted == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Render is not enabled, don't need to disable.(m_hRender<%p>, m_bRenderStarted<%d>)",
                   m_hRender, static_cast<int32_t>(m_bRenderStarted));
        return 0;
    }
    // When this reports false, both the handle and the started flag stay, so IsStarted still gives
    // 1 and a later call tries again.
    if (!VideoRenderStopAndDelete(m_hRender)) {
        return 0;
    }
    m_hRender = nullptr;
    m_bRenderStarted = 0;
    return 0;
}

uint32_t VideoDownRender::SetRenderInfo(const VideoDownRenderInfo *info)
{
    if (info == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>>SetRenderInfo failed, pstRenderInfo is null");
        return kFail;
    }
    m_stInfo = *info;
    // Only the values ApplyParams sends reach a running render. The window and the render mode are
    // read when EnableRender creates the channel, so a change to them waits for that.
    return m_bRenderStarted != 0 ? ApplyParams() : 0;
}

// The window is handed over only at VME_V_Render_Create, so a new one needs a new engine render.
// Display type, mirror and rotation can be set on the existing one and are not compared.
uint32_t VideoDownRender::ShouldRenderRestart(const VideoDownRenderInfo *info) const
{
    if (info == nullptr || info->hWindow == m_stInfo.hWindow) {
        return 0;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Need to restart render, m_hWindow change from (%p) to (%p)", m_stInfo.hWindow,
               info->hWindow);
    return 1;
}

// The registration names the current engine handle, so callers make it after EnableRender has
// succeeded.
void VideoDownRender::RegisterRenderMsgCallback(uint64_t user, VME_V_MSG_CALLBACK fn)
{
    const uint32_t ret = MediaVmeV()->VME_V_Engine_SetMsgCallback(user, VME_V_MSG_RENDER_SIZE_CHANGED, m_hRender, fn);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>RegisterRenderMsgCallback:ret(%d)", static_cast<int32_t>(ret));
    }
}

void VideoDownRender::SetRemainFrame(uint8_t flag)
{
    if (m_hRender == nullptr) {
        return;  // nothing drawn, nothing to keep
    }
    // The engine reads a u32 and takes its lowest byte as the flag: the
    // one-byte flag goes in a whole u32, never read past its end.
    const uint32_t value = flag;
    const uint32_t ret = MediaVmeV()->VME_V_Render_SetHighExtAttribute(m_hRender, VME_V_RENDER_REMAIN_FRAME, &value);
    if (ret != 0) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "set remain frame %u: ret(%d)", flag, static_cast<int32_t>(ret));
    }
}

// Without an engine render this fails and leaves stat untouched.
uint32_t VideoDownRender::GetRenderStatistics(VME_V_RENDER_STATISTICS *stat) const
{
    if (m_hRender == nullptr) {
        return kFail;
    }
    return MediaVmeV()->VME_V_Render_GetRenderStatistics(m_hRender, stat);
}
