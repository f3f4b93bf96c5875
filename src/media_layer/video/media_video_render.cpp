// The render object and its process-wide registry (see media_video_render.h).
#include "media_layer/video/media_video_render.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "media_layer/common/media_log.h"

namespace {

constexpr uint32_t kModeMetal = 20;
constexpr uint32_t kModeGles = 21;
constexpr uint32_t kStartImageFormat = 300;
constexpr uint32_t kMirrorY = 2;

// One lock guards both maps, so Register and Unregister change the pair in a single step that no
// lookup can see half done. The pointers are borrowed: a render takes itself out in its
// destructor.
struct RenderRegistry {
    std::shared_mutex lock;
    std::map<void *, CRTCVideoRender *> byView;
    std::map<VME_V_RENDER_HANDLE, CRTCVideoRender *> byHandle;
};

// Never destroyed: a process that exits without taking the media layer
// down destroys the media manager's sessions (and their renders, which
// take themselves out of the registry) among its static objects, in an
// order the registry's first use does not set.
RenderRegistry &Registry()
{
    static RenderRegistry *registry = new RenderRegistry();
    return *registry;
}

// Matches on the stored object, not on the key, because the key may no longer be known:
// SetRenderInfo can change m_hWindow after Register, and m_hRender may already be null. The whole
// map is walked, so several entries of one render all go.
template <typename Map>
void EraseObject(Map &map, const CRTCVideoRender *render)
{
    for (auto it = map.begin(); it != map.end();) {
        it = it->second == render ? map.erase(it) : std::next(it);
    }
}

// The whole file, or an empty vector (logged) when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const char *path)
{
    std::vector<uint8_t> bytes;
    FILE *fp = std::fopen(path, "rb");
    if (fp == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "start image %s cannot be opened", path);
        return bytes;
    }
    // Stays -1 when the seek fails, and ftell gives -1 on its own failure, so the one test on a
    // positive length covers both cases and an empty file too.
    long length = -1;
    if (std::fseek(fp, 0, SEEK_END) == 0) {
        length = std::ftell(fp);
    }
    if (length > 0 && std::fseek(fp, 0, SEEK_SET) == 0) {
        bytes.resize(static_cast<size_t>(length));
        // A short read drops everything: the caller gets the complete image or none, never a
        // truncated one.
        if (std::fread(bytes.data(), 1, bytes.size(), fp) != bytes.size()) {
            bytes.clear();
        }
    }
    (void)std::fclose(fp);
    return bytes;
}

}  // namespace

CRTCVideoRender::CRTCVideoRender(uint32_t renderType) : m_uiRenderType(renderType) {}

// DisableRender has to come first, as it needs the engine handle and takes the registry entries
// out itself when the engine deletes the render.
CRTCVideoRender::~CRTCVideoRender()
{
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "~CRTCVideoRender enter");
    if (m_hRender != nullptr) {
        (void)DisableRender();
    }
    // A render whose engine delete failed leaves no registry entry pointing
    // at a destroyed object.
    Unregister();
    m_hWindow = nullptr;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "~CRTCVideoRender leave");
}

CRTCVideoRender *CRTCVideoRender::FindByHandle(VME_V_RENDER_HANDLE handle)
{
    if (handle == nullptr) {
        return nullptr;
    }
    RenderRegistry &r = Registry();
    // Shared mode lets lookups from several threads run side by side; they wait only while
    // Register or Unregister holds the lock exclusively.
    std::shared_lock<std::shared_mutex> lock(r.lock);
    auto it = r.byHandle.find(handle);
    return it != r.byHandle.end() ? it->second : nullptr;
}

CRTCVideoRender *CRTCVideoRender::FindByView(void *view)
{
    RenderRegistry &r = Registry();
    std::shared_lock<std::shared_mutex> lock(r.lock);
    auto it = r.byView.find(view);
    return it != r.byView.end() ? it->second : nullptr;
}

// Called right after a successful create, when both keys are valid. Assignment through the index
// replaces an entry left under the same view or handle, so the newest render wins.
void CRTCVideoRender::Register()
{
    RenderRegistry &r = Registry();
    std::unique_lock<std::shared_mutex> lock(r.lock);
    r.byView[m_hWindow] = this;
    r.byHandle[m_hRender] = this;
}

void CRTCVideoRender::Unregister()
{
    RenderRegistry &r = Registry();
    std::unique_lock<std::shared_mutex> lock(r.lock);
    EraseObject(r.byView, this);
    EraseObject(r.byHandle, this);
}

// Hands the start image to the engine render, which must exist by now. Every failure is only
// logged: EnableRender goes on without the picture.
void CRTCVideoRender::SetStartImage()
{
    if (m_acStartImage[0] == '\0') {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>SetStartImage:ret(%d)", -1);
        return;
    }
    std::vector<uint8_t> bytes = ReadWholeFile(m_acStartImage);
    if (bytes.empty()) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>SetStartImage:ret(%d)", -1);
        return;
    }
    VME_V_FRAME image{};
    image.eFormat = kStartImageFormat;
    // The frame borrows the vector's memory, so the vector has to stay alive until the engine call
    // returns.
    image.pcData = bytes.data();
    image.uiDataLen = static_cast<uint32_t>(bytes.size());
    const uint32_t ret = MediaVmeV()->VME_V_Render_SetStartImage(m_hRender, &image);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>SetStartImage:ret(%d)", static_cast<int32_t>(ret));
    }
}

// The order is fixed: drop the old engine render, free the view, create, set the start image, add
// the stream, set the parameters, start. A failed create or start returns the engine's code, while
// a refused stream or parameter set returns MEDIA_ERR_INVALID.
uint32_t CRTCVideoRender::EnableRender(void *streamHandle)
{
    // Leaves m_hRender null even if the engine refuses the delete, so the create branch below runs
    // and the render picks up the present view and mode.
    DeleteRenderIfExisted();
    CRTCVideoRender *other = FindByView(m_hWindow);
    // This render can still be listed under its own view when the engine refused the delete above,
    // hence the test against this.
    if (other != nullptr && other != this) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Disable occupied renderOjb:%p hRender:%p, hWindow:%p.",
                   static_cast<void *>(other), other->EngineHandle(), m_hWindow);
        (void)other->DisableRender();
    }
    const MediaVmeVideoOps *vme = MediaVmeV();
    if (m_hRender == nullptr) {
        // Only the two known modes are passed on, any other value becomes 0: mode 21 stays 21,
        // mode 5 is sent as 0.
        const uint32_t mode = m_uiRenderMode == kModeMetal || m_uiRenderMode == kModeGles ? m_uiRenderMode : 0;
        const uint32_t ret = vme->VME_V_Render_Create(&m_hRender, m_hWindow, mode);
        if (ret != 0 && m_hWindow == nullptr) {
            // No view was given (a host without a preview window): nothing
            // to render into, as asked.
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "no view: VME_V_Render_Create(type:%d):ret(%d)",
                       static_cast<int32_t>(m_uiRenderType), static_cast<int32_t>(ret));
        } else if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME_V_Render_Create(type:%d):ret(%d)",
                       static_cast<int32_t>(m_uiRenderType), static_cast<int32_t>(ret));
        }
        if (ret != 0) {
            // Clears whatever the failed create may have written, since a non-null m_hRender means
            // an engine render exists.
            m_hRender = nullptr;
            return ret;
        }
        Register();
    }
    SetStartImage();
    // Every failure after creation deletes the engine render again; only a
    // delete the engine accepted takes the render out of the registry.
    auto dropRender = [this, vme] {
        if (vme->VME_V_Render_Delete(m_hRender) == 0) {
            Unregister();
        } else {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Render_Delete failed");
        }
        m_hRender = nullptr;
    };
    uint32_t ret = vme->VME_V_Render_AddStream(m_hRender, streamHandle);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Render_AddStream failed(%d)", static_cast<int32_t>(ret));
        dropRender();
        return MEDIA_ERR_INVALID;
    }
    // The stream is already attached here, so it is taken off before the render is deleted; the
    // AddStream failure above has nothing to take off.
    if (SetRenderParams() != 0) {
        (void)vme->VME_V_Render_RemoveStream(m_hRender);
        dropRender();
        return MEDIA_ERR_INVALID;
    }
    ret = vme->VME_V_Render_Start(m_hRender);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Render_Start failed(%d)", static_cast<int32_t>(ret));
        if (vme->VME_V_Render_Delete(m_hRender) == 0) {
            Unregister();
            m_hRender = nullptr;
        }
        return ret;
    }
    // Set only after a successful start. DisableRender does nothing without it, and SetRenderInfo
    // uses it to decide whether new settings go to the engine at once.
    m_bRenderStarted = 1;
    return 0;
}

// Sends the kept display settings to the engine. With no engine render it reports success, as the
// values stay in the members and EnableRender sends them later.
uint32_t CRTCVideoRender::SetRenderParams()
{
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "local mirror type:%d [0:no, 1:x mirror, 2:y mirror]",
               static_cast<int32_t>(m_uiMirrorType));
    if (m_hRender == nullptr) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "SetRenderParams: no engine render");
        return 0;
    }
    static const uint32_t kAngles[4] = {0, 90, 180, 270};
    VME_V_RENDER_PARAMS params{};
    params.eDisplayMode = m_uiDisplayType;
    // Quarter turns become degrees, for example 3 gives 270. A value above 3 would read past the
    // table, so it falls back to 0.
    params.eRotateAngle = m_uiRotateType <= 3 ? kAngles[m_uiRotateType] : 0;
    params.bMirrorXAxis = 0;
    params.bMirrorYAxis = m_uiMirrorType == kMirrorY ? 1 : 0;
    params.uiFrameRate = VIDEO_RENDER_FRAME_RATE;
    const MediaVmeVideoOps *vme = MediaVmeV();
    uint32_t ret = vme->VME_V_Render_SetParams(m_hRender, &params);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Render_SetParams failed(%d)", static_cast<int32_t>(ret));
        return ret;
    }
    // The orientation goes out as a separate attribute, after the parameters were accepted. Its
    // failure is returned too, and makes EnableRender drop the new render.
    if (m_uiDisplayType == VIDEO_RENDER_DISPLAY_ORIENTED) {
        const uint32_t orientation = m_uiDeviceOrientation;
        ret = vme->VME_V_Render_SetHighExtAttribute(m_hRender, VME_V_RENDER_DEV_ORITATION, &orientation);
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Render_SetHighExtAttribute failed(%d)", static_cast<int32_t>(ret));
        }
    }
    return ret;
}

// A refused stop or stream removal does not end the sequence; the delete is still tried and alone
// decides the result.
bool VideoRenderStopAndDelete(VME_V_RENDER_HANDLE render)
{
    const MediaVmeVideoOps *vme = MediaVmeV();
    uint32_t ret = vme->VME_V_Render_Stop(render);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Render_Stop failed(%d)", static_cast<int32_t>(ret));
    }
    ret = vme->VME_V_Render_RemoveStream(render);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Render_RemoveStream failed(%d)", static_cast<int32_t>(ret));
    }
    ret = vme->VME_V_Render_Delete(render);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Render_Delete failed(%d)", static_cast<int32_t>(ret));
        return false;
    }
    return true;
}

uint32_t CRTCVideoRender::DisableRender()
{
    if (m_hRender == nullptr || m_bRenderStarted == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO,
                   "Render is not enabled, don't need to disable.(m_hRender<%p>, m_bRenderStarted<%d>)", m_hRender,
                   static_cast<int32_t>(m_bRenderStarted));
        return 0;
    }
    // When the delete is refused, the handle, the started flag and the registry entries all stay,
    // so a later call can try again.
    if (!VideoRenderStopAndDelete(m_hRender)) {
        return 0;
    }
    Unregister();
    m_hRender = nullptr;
    m_bRenderStarted = 0;
    return 0;
}

// Unlike DisableRender, this does not ask whether the render was started, and it gives up the
// handle even when the delete is refused.
void CRTCVideoRender::DeleteRenderIfExisted()
{
    if (m_hRender == nullptr) {
        return;
    }
    const MediaVmeVideoOps *vme = MediaVmeV();
    (void)vme->VME_V_Render_Stop(m_hRender);
    (void)vme->VME_V_Render_RemoveStream(m_hRender);
    const uint32_t ret = vme->VME_V_Render_Delete(m_hRender);
    if (ret == 0) {
        Unregister();
    } else {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Render_Delete failed(%d)", static_cast<int32_t>(ret));
    }
    m_hRender = nullptr;
}

// Stores everything first, then sends the settings only to a started render. View, mode and start
// image are not among the parameters sent; they take effect at the next EnableRender.
uint32_t CRTCVideoRender::SetRenderInfo(const VideoRenderInfo *info)
{
    if (info == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>>SetRenderInfo failed, pstRenderInfo is null");
        return MEDIA_ERR_INVALID;
    }
    m_hWindow = info->hRenderHandle;
    m_uiRenderMode = info->uiRenderMode;
    m_uiDisplayType = info->ucDisplayType;
    m_uiMirrorType = info->ucMirrorType;
    m_uiRotateType = info->ucRotateType;
    m_uiDeviceOrientation = info->ucDeviceOrientation;
    // The bounded length copes with a path that has no terminator. Both buffers hold 256 bytes, so
    // 255 characters still fit with the terminator, and 256 means none was found and the path is
    // dropped.
    const size_t n = strnlen(info->acStartImage, sizeof(info->acStartImage));
    if (n >= sizeof(m_acStartImage)) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SetRenderInfo: start image path too long");
        m_acStartImage[0] = '\0';
    } else {
        std::memcpy(m_acStartImage, info->acStartImage, n);
        m_acStartImage[n] = '\0';
    }
    return m_bRenderStarted != 0 ? SetRenderParams() : 0;
}

uint32_t CRTCVideoRender::GetRenderInfo(VideoRenderInfo *info) const
{
    if (info == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>>GetRenderInfo failed, pstRenderInfo is null");
        return MEDIA_ERR_INVALID;
    }
    *info = VideoRenderInfo{};
    info->uiIdentifier = 0xFFFFFFFFU;
    info->hRenderHandle = m_hWindow;
    info->uiRenderMode = m_uiRenderMode;
    // The narrowing loses nothing, as SetRenderInfo filled these members from 8-bit fields.
    info->ucDisplayType = static_cast<uint8_t>(m_uiDisplayType);
    info->ucMirrorType = static_cast<uint8_t>(m_uiMirrorType);
    info->ucRotateType = static_cast<uint8_t>(m_uiRotateType);
    info->ucDeviceOrientation = static_cast<uint8_t>(m_uiDeviceOrientation);
    std::memcpy(info->acStartImage, m_acStartImage, sizeof(info->acStartImage));
    return 0;
}

// Compares the view alone; a null record asks for no restart. It has to be called before
// SetRenderInfo, which overwrites m_hWindow and would make the two views equal.
uint32_t CRTCVideoRender::ShouldRenderRestart(const VideoRenderInfo *info) const
{
    if (info != nullptr && info->hRenderHandle != m_hWindow) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Need to restart render, m_hWindow change from (%p) to (%p)", m_hWindow,
                   info->hRenderHandle);
        return 1;
    }
    return 0;
}

// Uses the handle of the moment. EnableRender makes a new engine render without repeating this
// registration.
void CRTCVideoRender::RegisterRenderMsgCallback(uint64_t user, VME_V_MSG_CALLBACK fn)
{
    const uint32_t ret = MediaVmeV()->VME_V_Engine_SetMsgCallback(user, VME_V_MSG_RENDER_SIZE_CHANGED, m_hRender, fn);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "RegisterRenderMsgCallback ret(%d)", static_cast<int32_t>(ret));
}

uint32_t CRTCVideoRender::GetRenderStatistics(VME_V_RENDER_STATISTICS *stats) const
{
    if (m_hRender == nullptr || stats == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    return MediaVmeV()->VME_V_Render_GetRenderStatistics(m_hRender, stats);
}
