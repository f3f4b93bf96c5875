// The capture object of a video object (see media_video_capture.h): its
// settings, the open, start, stop and close of the engine capture, the
// camera format in use, the hooks and the external frames.
#include "media_layer/video/media_video_capture.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "media_layer/common/media_events.h"
#include "media_layer/common/media_log.h"
#include "media_layer/engine/media_video_codec_config.h"

namespace {

// Limits SetCaptureParam puts on the size sent to the engine. Each side is clamped on its own, so
// a mode outside them can change its aspect ratio: 2560 x 1440 becomes 1920 x 1200.
constexpr uint32_t kMinSide = 96;
constexpr uint32_t kMaxWidth = 1920;
constexpr uint32_t kMaxHeight = 1200;
// Lowest rate used when searching the camera's modes. A request of 0 or 3 is searched as 5, but
// the stored request keeps its own value.
constexpr uint32_t kMinRequestRate = 5;
// Two caps act one after the other: GetCameraCapability limits the chosen mode to 30, then
// SetCaptureParam limits what the engine receives to 15. The stored mode keeps the value from
// before the second cap.
constexpr uint32_t kMaxCameraRate = 30;
constexpr uint32_t kMaxEngineRate = 15;
constexpr uint32_t kCapOverTimeInterval = 33;
// Marks a capability without a format. It is replaced by kDefaultCapFormat before the mode is
// used.
constexpr uint32_t kFormatUnset = 999;
constexpr uint32_t kParamsNotSet = 0xF0000006U;
// Format of a camera capability with no format of its own.
constexpr uint32_t kDefaultCapFormat = 100;

// Both ends are inclusive, and low must not exceed high. With 96 and 1920, 64 gives 96, 1920
// stays, and 2560 gives 1920.
uint32_t Clamp(uint32_t value, uint32_t low, uint32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

// Bits per pixel of the raw frame formats whose size the engine reads from
// width and height; 0 for the formats it does not (JPEG, native frames) or
// does not take.
uint32_t BitsPerPixel(uint32_t format)
{
    // The result is an average over the frame, so 12 fits the planar 4:2:0 formats: 8 bits of luma
    // per pixel plus two chroma planes at a quarter of the resolution, 8 + 2 + 2. InputExternData
    // skips its length check when the result is 0.
    switch (format) {
        case 100:  // I420
        case 101:  // YV12
        case 104:  // NV12
        case 105:  // NV21
            return 12;
        case 102:  // YUY2
        case 103:  // UYVY
        case 202:  // RGB565
        case 204:  // ARGB4444
        case 205:  // ARGB1555
            return 16;
        case 201:  // RGB24 (BMP rows)
            return 24;
        case 200:  // ARGB
        case 206:  // RGBA
        case 207:  // BGRA
            return 32;
        default:
            return 0;
    }
}

// Builds the engine's camera record of a table entry.
void FillCameraRecord(const std::string &name, const std::string &identifier, VME_V_CAMERA_INFO *camera)
{
    *camera = VME_V_CAMERA_INFO{};
    (void)identifier.copy(camera->szCameraID, sizeof(camera->szCameraID) - 1);
    (void)name.copy(camera->szCameraName, sizeof(camera->szCameraName) - 1);
}

// Guards both the id table and the id counter, which all capture objects in the process share.
std::mutex g_idMutex;
// Holds one entry for each engine handle currently stored by a capture object. SetHandle is what
// adds and removes entries, so a handle stored in any other way would have no id.
std::map<uint32_t, VME_V_CAP_HANDLE> g_captureIds;
// The id given out last, not the next free one; SetHandle increments it before use.
uint32_t g_nextCaptureId = 0;

}  // namespace

// Searches by value, because the map is keyed by id. A null handle never matches, so it gives 0,
// which SetHandle never assigns as an id.
uint32_t VideoCaptureIdOf(VME_V_CAP_HANDLE handle)
{
    std::lock_guard<std::mutex> lock(g_idMutex);
    for (const auto &entry : g_captureIds) {
        if (entry.second == handle && handle != nullptr) {
            return entry.first;
        }
    }
    return 0;
}

// An id whose handle has been replaced or cleared gives null, as does 0. A holder of an old id
// therefore gets no handle instead of one that belongs to a deleted engine object.
VME_V_CAP_HANDLE VideoCaptureHandleOf(uint32_t captureId)
{
    std::lock_guard<std::mutex> lock(g_idMutex);
    auto it = g_captureIds.find(captureId);
    return it != g_captureIds.end() ? it->second : nullptr;
}

// Drops the old handle's entry and gives the new one a fresh id, even when the engine hands out
// the same pointer again. For example, the first open gets id 1; after a close and a second open
// the id is 2, and looking up 1 gives null. Passing null only removes the entry.
void CRTCVideoCapture::SetHandle(VME_V_CAP_HANDLE handle)
{
    VME_V_CAP_HANDLE old = m_hCapture.exchange(handle);
    std::lock_guard<std::mutex> lock(g_idMutex);
    if (old != nullptr) {
        for (auto it = g_captureIds.begin(); it != g_captureIds.end(); ++it) {
            if (it->second == old) {
                g_captureIds.erase(it);
                break;
            }
        }
    }
    if (handle != nullptr) {
        // Ids start at 1 and skip 0 when they wrap.
        do {
            // The unsigned counter wraps from 0xFFFFFFFF to 0, which the loop rejects, so the next
            // candidate is 1. If 1 still belongs to a live capture, the loop moves on to 2.
            ++g_nextCaptureId;
        } while (g_nextCaptureId == 0 || g_captureIds.count(g_nextCaptureId) != 0);
        g_captureIds[g_nextCaptureId] = handle;
    }
}

// The default camera is read once, at construction. Changing the default later does not affect
// capture objects that already exist.
CRTCVideoCapture::CRTCVideoCapture() : m_uiCameraCRCId(VideoDefaultCameraId()) {}

CRTCVideoCapture::~CRTCVideoCapture()
{
    if (m_hCapture.load() != nullptr) {
        (void)DisableCapture();
    }
    // A capture whose engine object was deleted by a failed start still
    // has its thread stopped here.
    if (m_captureThread.joinable()) {
        // The flag must be set before the join, since the join waits for PictureLoop to return.
        // Destroying a std::thread that is still joinable would end the process through
        // std::terminate.
        m_bStopThread.store(true);
        m_captureThread.join();
    }
}

// Takes over the whole device record without looking at its parameter mask, so the caller must
// fill in every field. Of the new settings, only a changed rotation reaches a running camera from
// here. A new type, camera or picture needs a restart, which ShouldCaptureRestart reports if it is
// asked before this call overwrites the stored values.
uint32_t CRTCVideoCapture::SetCaptureInfo(const MediaVideoDevice *device)
{
    if (device == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SetCaptureInfo device is null");
        return MEDIA_ERR_INVALID;
    }
    // Saved before the new value is stored; the comparison at the end needs it to detect a change.
    const uint8_t oldRotation = m_ucCameraRotation;
    m_uiCameraCRCId = device->uiCameraCRCId;
    m_ucCameraRotation = device->uiCameraRotation;
    m_eCaptureType = device->enCaptureType;
    m_usImageFrameRate.store(device->usImageFrameRate);
    m_uiCaptureLevel = device->uiDataFormat;
    if (m_uiCaptureLevel == VIDEO_CAPTURE_LEVEL_TEXTURE_A || m_uiCaptureLevel == VIDEO_CAPTURE_LEVEL_TEXTURE_B) {
        const uint32_t flags = RTCVideoCodecConfig().GetCodecSupportTexture();
        // Either of the two low flag bits turns texture input on: flags 2 gives 1, flags 4 gives
        // 0. The value changes only for the two texture levels; any other level leaves the
        // previous setting in place.
        m_bEnableEncTexture = (flags & 0x3U) != 0 ? 1 : 0;
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "info>>SetCaptureInfo m_bEnableEncTexture:%d, level:%d, flags:%u",
                   static_cast<int32_t>(m_bEnableEncTexture), static_cast<int32_t>(m_uiCaptureLevel), flags);
        uint32_t payload = m_bEnableEncTexture;
        // The user id field carries the owning video object's session.
        (void)MediaEventNotify(MEDIA_EVENT_V_ENCODER_TEXTURE, m_uiOwnerSessionId, &payload, sizeof(payload));
    }
    const size_t pathLen = strnlen(device->defaultImage, sizeof(device->defaultImage));
    // The path needs one byte for its terminator, so a length equal to the buffer size is already
    // too long. Such a path is replaced by an empty one instead of being cut, and the remaining
    // settings still apply.
    if (pathLen >= sizeof(m_szPicturePath)) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SetCaptureInfo failed, strcpy_s err = %d", -1);
        m_szPicturePath[0] = '\0';
    } else {
        std::memcpy(m_szPicturePath, device->defaultImage, pathLen);
        m_szPicturePath[pathLen] = '\0';
    }
    // Resends the current mode so that the engine receives the new angle while the capture keeps
    // running. A stopped capture needs nothing here, because the next camera open sends the
    // rotation with its parameters.
    if (m_bCaptureStarted != 0 && m_eCaptureType == MEDIA_CAPTURE_CAMERA && oldRotation != m_ucCameraRotation) {
        const uint32_t ret = SetCaptureParam(&m_stCurCapability, 0);
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SetCaptureInfo SetCaptureParam failed(%d)", static_cast<int32_t>(ret));
            return ret;
        }
    }
    return 0;
}

// Sets every mask bit to mark all fields as valid. The type returned is the one in effect, so
// after a failed camera open it reads as picture even though a camera was asked for.
uint32_t CRTCVideoCapture::GetCaptureInfo(MediaVideoDevice *device) const
{
    if (device == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    device->uiParamMask = 0xFFFFFFFFU;
    device->uiCameraCRCId = m_uiCameraCRCId;
    device->uiCameraRotation = m_ucCameraRotation;
    device->usImageFrameRate = m_usImageFrameRate.load();
    device->enCaptureType = m_eCaptureType;
    device->uiDataFormat = m_uiCaptureLevel;
    std::memset(device->defaultImage, 0, sizeof(device->defaultImage));
    // The zeroed field and the bounded length keep the copied path terminated.
    std::memcpy(device->defaultImage, m_szPicturePath, strnlen(m_szPicturePath, sizeof(m_szPicturePath) - 1));
    return 0;
}

// Compares a new record with the stored settings, so it must run before SetCaptureInfo; afterwards
// the two would match. Rotation is left out because SetCaptureInfo applies it live. After a
// fallback to picture, a record that still asks for the camera counts as a type change and gives
// 1.
uint32_t CRTCVideoCapture::ShouldCaptureRestart(const MediaVideoDevice *device) const
{
    if (device == nullptr) {
        return 0;
    }
    if (device->enCaptureType != m_eCaptureType) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Need to restart capture, type change from (%d) to (%d)",
                   static_cast<int32_t>(m_eCaptureType.load()), static_cast<int32_t>(device->enCaptureType));
        return 1;
    }
    // The camera id matters only for the camera type, just as path and image rate matter only for
    // picture. Changes to fields that the current type does not use give 0.
    if (m_eCaptureType == MEDIA_CAPTURE_CAMERA && device->uiCameraCRCId != m_uiCameraCRCId) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Need to restart capture, camera index change from (%u) to (%u)",
                   m_uiCameraCRCId, device->uiCameraCRCId);
        return 1;
    }
    if (m_eCaptureType == MEDIA_CAPTURE_PICTURE) {
        if (strncmp(device->defaultImage, m_szPicturePath, sizeof(m_szPicturePath)) != 0) {
            return 1;
        }
        if (device->usImageFrameRate != m_usImageFrameRate.load()) {
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Need to restart capture, image frame rate change from (%u) to (%u)",
                       m_usImageFrameRate.load(), device->usImageFrameRate);
            return 1;
        }
    }
    return 0;
}

// Stores the request only. The engine sees it at the next camera open or when UpdateCapture runs.
void CRTCVideoCapture::SetCaptureCapability(const VideoCaptureCap *cap)
{
    if (cap == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "pstCaptureCap is null.");
        return;
    }
    m_uiReqWidth = cap->uiWidth;
    m_uiReqHeight = cap->uiHeight;
    m_uiReqFrameRate = cap->uiFrameRate;
}

// Gives the requested size and rate, not what the camera delivers; GetCameraCurrentCapability
// gives the chosen mode.
void CRTCVideoCapture::GetCurrentCaptureCapability(VideoCaptureCap *cap) const
{
    if (cap != nullptr) {
        *cap = VideoCaptureCap{m_uiReqWidth, m_uiReqHeight, m_uiReqFrameRate};
    }
}

// All zero before a camera mode is chosen and after a successful close. The rate is the one from
// before the 15 fps engine limit, so a mode stored at 30 reads as 30 while the engine was given
// 15.
void CRTCVideoCapture::GetCameraCurrentCapability(VideoCaptureCap *cap) const
{
    if (cap != nullptr) {
        *cap = VideoCaptureCap{m_stCurCapability.uiWidth, m_stCurCapability.uiHeight, m_stCurCapability.uiCapFps};
    }
}

// Runs in a fixed order: open, hooks, start. The hooks need the handle that the open creates, and
// they are in place before the first frame can arrive. A call on a started capture returns 0
// without applying new settings.
uint32_t CRTCVideoCapture::EnableCapture()
{
    if (m_bCaptureStarted != 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Capture has been started.");
        return 0;
    }
    m_bCaptureEnabled = 1;
    uint32_t ret = OpenCapture();
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "OpenCapture failed.");
        return ret;
    }
    const MediaVmeVideoOps *vme = MediaVmeV();
    VME_V_CAP_HANDLE handle = m_hCapture.load();
    const auto user = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_pHookUser));
    // Hooks are handed to the engine only here, so callbacks must be registered before the capture
    // is enabled. A hook that the engine refuses is logged and the capture still starts, without
    // that output.
    if (m_pfnCaptureOutput != nullptr) {
        const uint32_t hook = vme->VME_V_DFX_SetHookCallback(handle, user, VME_V_HOOK_CAPTURE_OUTPUT, m_pfnCaptureOutput);
        if (hook != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "set capture output hook failed(%d)", static_cast<int32_t>(hook));
        }
    }
    if (m_pfnCaptureRenderOutput != nullptr) {
        // Stays -1 for a format without a matching hook kind, which skips the registration below.
        int32_t kind = -1;
        if (m_RenderFormat == VIDEO_RENDER_FORMAT_I420) {
            kind = VME_V_HOOK_CAPTURE_RENDER_I420;
        } else if (m_RenderFormat == VIDEO_RENDER_FORMAT_RGBA) {
            kind = VME_V_HOOK_CAPTURE_RENDER_RGBA;
        } else if (m_RenderFormat == VIDEO_RENDER_FORMAT_BGRA) {
            kind = VME_V_HOOK_CAPTURE_RENDER_BGRA;
        } else {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "m_RenderFormat[%d] is invalid,", static_cast<int32_t>(m_RenderFormat));
        }
        if (kind >= 0) {
            const uint32_t hook = vme->VME_V_DFX_SetHookCallback(handle, user, kind, m_pfnCaptureRenderOutput);
            if (hook != 0) {
                MEDIA_LOGE(MEDIA_MODULE_VIDEO, "set capture render hook failed(%d)", static_cast<int32_t>(hook));
            }
        }
    }
    ret = StartCapture();
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "StartCapture failed.");
        return ret;
    }
    // Set last, so that SetCaptureParam sees 0 while the capture is being opened, and
    // InputExternData refuses frames until the engine has started.
    m_bCaptureStarted = 1;
    return 0;
}

// Picks the engine object for the type. An unknown camera id switches the type to picture and
// carries on, so the call can still succeed with a still picture. If creating or setting up the
// object fails, the type also becomes picture but the error is returned; the next EnableCapture
// then opens a picture unless SetCaptureInfo sets the type again.
uint32_t CRTCVideoCapture::OpenCapture()
{
    VME_V_CAMERA_INFO camera{};
    if (m_eCaptureType == MEDIA_CAPTURE_CAMERA) {
        std::string name;
        std::string identifier;
        if (!VideoGetDeviceInfoById(m_uiCameraCRCId, &name, &identifier)) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>GetDeviceInfoById :ret(%d) m_uiCameraCRCId(%u)", -1, m_uiCameraCRCId);
            m_eCaptureType = MEDIA_CAPTURE_PICTURE;
        } else {
            FillCameraRecord(name, identifier, &camera);
            // The copies below stop one byte short of each buffer and std::string::copy writes no
            // terminator, so zeroing first is what terminates the names.
            std::memset(m_szCurrentCameraName, 0, sizeof(m_szCurrentCameraName));
            std::memset(m_szCurrentCameraID, 0, sizeof(m_szCurrentCameraID));
            (void)name.copy(m_szCurrentCameraName, sizeof(m_szCurrentCameraName) - 1);
            (void)identifier.copy(m_szCurrentCameraID, sizeof(m_szCurrentCameraID) - 1);
        }
    }
    uint32_t ret = 0;
    // The type is tested again because the lookup above may have changed it to picture.
    if (m_eCaptureType == MEDIA_CAPTURE_CAMERA) {
        ret = OpenCameraCapture(&camera);
    } else {
        VME_V_CAP_HANDLE handle = nullptr;
        // Picture and external captures are created without a camera record. The engine's own code
        // is replaced by the module's create error.
        ret = MediaVmeV()->VME_V_Capture_Create(&handle, nullptr, 0) == 0 ? 0 : VIDEO_CAPTURE_ERR_CREATE;
        SetHandle(ret == 0 ? handle : nullptr);
    }
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>>OpenCapture(type:%d) failed, ret=%d", static_cast<int32_t>(m_eCaptureType.load()),
                   static_cast<int32_t>(ret));
        m_eCaptureType = MEDIA_CAPTURE_PICTURE;
    }
    return ret;
}

// Creates the engine object, chooses a mode and sends it. Any failure after the creation deletes
// the object and clears both handle and mode, so that the caller is not left with a
// half-configured capture.
uint32_t CRTCVideoCapture::OpenCameraCapture(const VME_V_CAMERA_INFO *camera)
{
    m_stCurCapability = VME_V_CAPABILITY{};
    const MediaVmeVideoOps *vme = MediaVmeV();
    VME_V_CAP_HANDLE handle = nullptr;
    if (vme->VME_V_Capture_Create(&handle, camera, 0) != 0) {
        m_eCaptureType = MEDIA_CAPTURE_PICTURE;
        return VIDEO_CAPTURE_ERR_CREATE;
    }
    // Must come before SetCaptureParam, which reads the handle from m_hCapture and not from an
    // argument.
    SetHandle(handle);
    uint32_t ret = 0;
    if (!GetCameraCapability(&m_stCurCapability)) {
        ret = VIDEO_CAPTURE_ERR_NO_FORMAT;
    } else {
        if (m_stCurCapability.eCapFormat == kFormatUnset) {
            m_stCurCapability.eCapFormat = kDefaultCapFormat;
        }
        // Only lowers the rate, and a request of 0 means no limit. With a mode of 30, a request of
        // 24 stores 24, while a request of 60 leaves 30.
        if (m_uiReqFrameRate != 0 && m_uiReqFrameRate < m_stCurCapability.uiCapFps) {
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "mobile device:reduce framerate from %d to %d",
                       static_cast<int32_t>(m_stCurCapability.uiCapFps), static_cast<int32_t>(m_uiReqFrameRate));
            m_stCurCapability.uiCapFps = m_uiReqFrameRate;
        }
        if (SetCaptureParam(&m_stCurCapability, 0) != 0) {
            ret = VIDEO_CAPTURE_ERR_PARAMS;
        }
    }
    if (ret != 0) {
        // The engine object made above is not left behind: the next open
        // creates a new one.
        const uint32_t del = vme->VME_V_Capture_Delete(handle);
        if (del != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Capture_Delete failed(%d)", static_cast<int32_t>(del));
        }
        SetHandle(nullptr);
        m_stCurCapability = VME_V_CAPABILITY{};
    }
    return ret;
}

// Asks the engine for the camera's modes and fills out with the best match for the stored request.
// The camera is looked up again by id, so it must still be in the device table. False means the
// camera is unknown, reports no modes, or has none that fits.
bool CRTCVideoCapture::GetCameraCapability(VME_V_CAPABILITY *out)
{
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "request %u x %u @ %u", m_uiReqWidth, m_uiReqHeight, m_uiReqFrameRate);
    // The raised rate serves the search only. With a request of 3 the search uses 5, and the
    // callers then lower the chosen mode to 3.
    const uint32_t rate = m_uiReqFrameRate < kMinRequestRate ? kMinRequestRate : m_uiReqFrameRate;
    std::string name;
    std::string identifier;
    if (!VideoGetDeviceInfoById(m_uiCameraCRCId, &name, &identifier)) {
        return false;
    }
    VME_V_CAMERA_INFO camera{};
    FillCameraRecord(name, identifier, &camera);
    const MediaVmeVideoOps *vme = MediaVmeV();
    int32_t count = 0;
    if (vme->VME_V_Engine_GetCapabilityCount(&camera, &count) != 0 || count <= 0) {
        return false;
    }
    if (count > VIDEO_MAX_CAPABILITIES) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>camera caps num change:%d to %d", count, VIDEO_MAX_CAPABILITIES);
        count = VIDEO_MAX_CAPABILITIES;
    }
    const int32_t index = VideoFindBestCaptureIndex(&camera, count, m_uiReqWidth, m_uiReqHeight, rate);
    if (index < 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err to find capability from capability list");
        return false;
    }
    const uint32_t ret = vme->VME_V_Engine_EnumCapability(&camera, index, out);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Engine_EnumCapability failed(%d)", static_cast<int32_t>(ret));
    }
    // A 60 fps mode is stored as 30. The callers compare the requested rate with this capped
    // value.
    if (out->uiCapFps > kMaxCameraRate) {
        out->uiCapFps = kMaxCameraRate;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "[output]%u x %u @ %ufps, type:%u", out->uiWidth, out->uiHeight, out->uiCapFps,
               out->eCapFormat);
    return true;
}

// Accepts two encodings of the rotation: 0 to 3 count quarter turns, so 3 gives 270, and larger
// values are taken as degrees already, so 90 stays 90. Types other than camera are not rotated.
uint32_t CRTCVideoCapture::SetCameraAngle() const
{
    if (m_eCaptureType != MEDIA_CAPTURE_CAMERA) {
        return 0;
    }
    switch (m_ucCameraRotation) {
        case 0:
            return 0;
        case 1:
            return 90;
        case 2:
            return 180;
        case 3:
            return 270;
        default:
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "camera rotation %u used as degrees", m_ucCameraRotation);
            return m_ucCameraRotation;
    }
}

// Turns a camera mode into engine parameters and applies them to the current handle, running or
// not. The stored processing switches are sent first, which is how switches set before the open
// reach the engine. The format argument is not modified, so the limits applied here do not show in
// m_stCurCapability.
uint32_t CRTCVideoCapture::SetCaptureParam(const VME_V_CAPABILITY *format, uint32_t restartHint)
{
    VME_V_CAPTURE_PARAMS params{};
    params.uiWidth = Clamp(format->uiWidth, kMinSide, kMaxWidth);
    params.uiHeight = Clamp(format->uiHeight, kMinSide, kMaxHeight);
    params.uiFrameRate = format->uiCapFps;
    if (params.uiFrameRate > kMaxEngineRate) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "ios capture framerate(%ufps) limit to 15fps!", params.uiFrameRate);
        params.uiFrameRate = kMaxEngineRate;
    }
    (void)SetProcessInfo(nullptr);
    params.eRotationType = SetCameraAngle();
    params.eCaptureSource = 0;
    const MediaVmeVideoOps *vme = MediaVmeV();
    VME_V_CAP_HANDLE handle = m_hCapture.load();
    VME_V_CAPTURE_PARAMS current{};
    const uint32_t got = vme->VME_V_Capture_GetParams(handle, &current);
    // Reading the old parameters serves only the size comparison below, so no failure here stops
    // the new ones from being set. The code kParamsNotSet is accepted without a log entry.
    if (got != 0 && got != kParamsNotSet) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Capture_GetParams failed(%d)", static_cast<int32_t>(got));
    }
    if ((m_bCaptureStarted != 0 && (params.uiWidth > current.uiWidth || params.uiHeight > current.uiHeight ||
                                    params.uiFrameRate > current.uiFrameRate)) ||
        restartHint != 0) {
        // The capture is not restarted here: the engine takes the new
        // parameters on the running capture.
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "resolution change bigger! need restart");
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "resolution change bigger! but not need restart for ios");
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Capture Rotation choose %d, Rotation:%d, iRet:%d",
               static_cast<int32_t>(params.eRotationType), m_ucCameraRotation, 0);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Capture Param is %ux%u @%ufps, CaptureSource %d", params.uiWidth,
               params.uiHeight, params.uiFrameRate, static_cast<int32_t>(params.eCaptureSource));
    // This is the call that decides the result. The SetChrParams call after it is logged when it
    // fails but does not fail the method.
    const uint32_t set = vme->VME_V_Capture_SetParams(handle, &params);
    if (set != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Capture_SetParams failed(%d)", static_cast<int32_t>(set));
        return MEDIA_ERR_INVALID;
    }
    VME_V_CAP_CHR_PARAMS chr{kCapOverTimeInterval};
    const uint32_t chrRet = vme->VME_V_Capture_SetChrParams(handle, &chr);
    if (chrRet != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Capture_SetChrParams failed(%d)", static_cast<int32_t>(chrRet));
    }
    return 0;
}

// Starts the engine object and, for the picture type, the thread that feeds it. A failed start
// deletes the object, so the next EnableCapture creates a new one; the capture type is kept.
uint32_t CRTCVideoCapture::StartCapture()
{
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "StartCapture type %u", m_eCaptureType.load());
    const MediaVmeVideoOps *vme = MediaVmeV();
    VME_V_CAP_HANDLE handle = m_hCapture.load();
    const uint32_t ret = vme->VME_V_Capture_Start(handle);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Capture_Start failed(%d)", static_cast<int32_t>(ret));
        if (vme->VME_V_Capture_Delete(handle) == 0) {
            SetHandle(nullptr);
        }
        return VIDEO_CAPTURE_ERR_START;
    }
    if (m_eCaptureType == MEDIA_CAPTURE_PICTURE) {
        // A thread that has finished on its own is still joinable, and assigning a new std::thread
        // over a joinable one calls std::terminate. It therefore has to be joined first.
        if (m_captureThread.joinable()) {
            m_bStopThread.store(true);
            m_captureThread.join();
        }
        // Both flags are reset before the thread exists. Resetting the stop flag afterwards could
        // erase a stop request, and not resetting it would leave the new loop with the old one.
        m_bStopThread.store(false);
        m_bThreadDone.store(false);
        // The thread uses this object through the captured pointer, so the object must not go away
        // before the join in StopCapture or the destructor.
        m_captureThread = std::thread([this] {
            PictureLoop();
            m_bThreadDone.store(true);
        });
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "RTCVActiveCapture thread started");
    }
    return 0;
}

// Stops the engine first, then ends the picture thread. Joining here matters because
// DisableCapture deletes the engine object next, and the loop must no longer be using it.
uint32_t CRTCVideoCapture::StopCapture()
{
    VME_V_CAP_HANDLE handle = m_hCapture.load();
    if (handle == nullptr) {
        return 0;
    }
    const uint32_t ret = MediaVmeV()->VME_V_Capture_Stop(handle);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "VME_V_Capture_Stop ret(%d)", static_cast<int32_t>(ret));
    // The camera type has no feeding thread, and its stop code is logged but not returned, so
    // DisableCapture goes on to close the camera.
    if (m_eCaptureType == MEDIA_CAPTURE_CAMERA) {
        return 0;
    }
    if (m_captureThread.joinable()) {
        m_bStopThread.store(true);
        m_captureThread.join();
    }
    return ret;
}

uint32_t CRTCVideoCapture::CloseCapture()
{
    VME_V_CAP_HANDLE handle = m_hCapture.load();
    if (handle == nullptr) {
        return 0;
    }
    const uint32_t ret = MediaVmeV()->VME_V_Capture_Delete(handle);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Capture_Delete failed(%d)", static_cast<int32_t>(ret));
        return 0;
    }
    std::memset(m_szCurrentCameraName, 0, sizeof(m_szCurrentCameraName));
    std::memset(m_szCurrentCameraID, 0, sizeof(m_szCurrentCameraID));
    m_stCurCapability = VME_V_CAPABILITY{};
    SetHandle(nullptr);
    return 0;
}

// Undoes EnableCapture in reverse: stop, remove the output hook, delete the engine object. It
// returns 0 when there is nothing started, so calling it twice is harmless.
uint32_t CRTCVideoCapture::DisableCapture()
{
    m_bCaptureEnabled = 0;
    if (m_hCapture.load() == nullptr || m_bCaptureStarted == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "DisableCapture: no started capture");
        return 0;
    }
    const uint32_t ret = StopCapture();
    // Leaves the handle and the started flag as they were, so a later call tries the stop again.
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "StopCapture failed.");
        return ret;
    }
    if (m_pHookUser != nullptr) {
        (void)MediaVmeV()->VME_V_DFX_SetHookCallback(m_hCapture.load(),
                                                     static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_pHookUser)),
                                                     VME_V_HOOK_CAPTURE_OUTPUT, nullptr);
    }
    (void)CloseCapture();
    m_bCaptureStarted = 0;
    return 0;
}

// Chooses a mode again for the latest SetCaptureCapability request and sends it to the running
// capture without a stop and start. Without a started capture it does nothing, as the next open
// uses the stored request anyway.
uint32_t CRTCVideoCapture::UpdateCapture()
{
    if (m_bCaptureStarted == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Capture has not been started.");
        return 0;
    }
    m_stCurCapability = VME_V_CAPABILITY{};
    if (!GetCameraCapability(&m_stCurCapability)) {
        return MEDIA_ERR_INVALID;
    }
    if (m_stCurCapability.eCapFormat == kFormatUnset) {
        m_stCurCapability.eCapFormat = kDefaultCapFormat;
    }
    if (m_uiReqFrameRate != 0 && m_uiReqFrameRate < m_stCurCapability.uiCapFps) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "mobile device:reduce framerate from %d to %d",
                   static_cast<int32_t>(m_stCurCapability.uiCapFps), static_cast<int32_t>(m_uiReqFrameRate));
        m_stCurCapability.uiCapFps = m_uiReqFrameRate;
    }
    // The hint of 1 only makes SetCaptureParam log the change; the parameters sent are the same as
    // with 0.
    const uint32_t ret = SetCaptureParam(&m_stCurCapability, 1);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "UpdateCapture failed.");
    }
    return ret;
}

// Updates only the switches whose mask bit is set, then sends the full set to the engine. With
// null it resends what is stored, as SetCaptureParam does. Without an engine object the values are
// kept and 0 is returned.
uint32_t CRTCVideoCapture::SetProcessInfo(const MediaVideoProcessSwitch *info)
{
    if (info != nullptr) {
        const uint32_t mask = info->uiParamMask;
        if ((mask & MEDIA_VIDEO_SWITCH_BEAUTY_MASK) != 0) {
            m_bFaceBeauty = info->bVideoBeauty;
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "SetProcessInfo bFaceBeauty:%d", static_cast<int32_t>(m_bFaceBeauty));
        }
        if ((mask & MEDIA_VIDEO_SWITCH_BACKGROUND_MASK) != 0) {
            m_eBackgroundMode = info->stBackgroundSwitch.enMode;
            // Leaves room for the terminator, so a longer path is cut to fit, unlike the picture
            // path in SetCaptureInfo, which is emptied.
            const size_t n = strnlen(info->stBackgroundSwitch.replaceImgPath, sizeof(m_szBRImgDirectory) - 1);
            std::memcpy(m_szBRImgDirectory, info->stBackgroundSwitch.replaceImgPath, n);
            m_szBRImgDirectory[n] = '\0';
        }
        if ((mask & MEDIA_VIDEO_SWITCH_BRIGHTEN_MASK) != 0) {
            m_bBrighten = info->bVideoBrighten;
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "SetProcessInfo m_bBrighten:%d", static_cast<int32_t>(m_bBrighten));
        }
        if ((mask & MEDIA_VIDEO_SWITCH_DENOISE_MASK) != 0) {
            m_bMultFrameDenoise = info->bVideoMulFrameDenoise;
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "SetProcessInfo m_bMultFrameDenoise:%d",
                       static_cast<int32_t>(m_bMultFrameDenoise));
        }
    }
    VME_V_CAP_HANDLE handle = m_hCapture.load();
    if (handle == nullptr) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "SetProcessInfo m_hCapture = null");
        return 0;
    }
    VME_V_CAPTURE_PROCESS_PARAMS params{};
    params.bMultFrameDenoise = m_bMultFrameDenoise;
    params.bFaceBeauty = m_bFaceBeauty;
    params.bBrighten = 0;  // the stored brighten switch is not passed on
    params.eBackgroundMode = m_eBackgroundMode;
    std::memcpy(params.szBRImgDirectory, m_szBRImgDirectory, sizeof(params.szBRImgDirectory));
    return MediaVmeV()->VME_V_Capture_SetProcessParams(handle, &params) == 0 ? 0 : MEDIA_ERR_INVALID;
}

// Only stores the pair; EnableCapture passes it to the engine. The user pointer is shared with the
// render hook, so the value registered last goes to both.
void CRTCVideoCapture::SetCaptureOutputCallback(void *user, VME_V_HOOK_CALLBACK hook)
{
    m_pHookUser = user;
    m_pfnCaptureOutput = hook;
}

// Keeps m_pHookUser, which the render hook shares and which DisableCapture tests before it removes
// the output hook. A hook already given to the engine is not touched here.
void CRTCVideoCapture::ClearCaptureOutputCallback()
{
    m_pfnCaptureOutput = nullptr;
}

// Accepts any format; EnableCapture checks it and registers no render hook for one it does not
// know.
uint32_t CRTCVideoCapture::RegisterCaptureRenderCallBacks(void *user, VME_V_HOOK_CALLBACK hook, uint32_t format)
{
    m_pHookUser = user;
    m_pfnCaptureRenderOutput = hook;
    m_RenderFormat = format;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "m_RenderFormat:%u", format);
    return 0;
}

uint32_t CRTCVideoCapture::ConnectEncoder(VME_V_ENC_HANDLE encoder)
{
    VME_V_CAP_HANDLE handle = m_hCapture.load();
    if (handle == nullptr || encoder == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "ConnectEncoder capture %p encoder %p", handle, encoder);
    }
    return MediaVmeV()->VME_V_Capture_Connect(handle, encoder);
}

uint32_t CRTCVideoCapture::DisconnectEncoder(VME_V_ENC_HANDLE encoder)
{
    VME_V_CAP_HANDLE handle = m_hCapture.load();
    if (handle == nullptr || encoder == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "DisconnectEncoder capture %p encoder %p", handle, encoder);
    }
    return MediaVmeV()->VME_V_Capture_Disconnect(handle, encoder);
}

// Frames are taken only between a successful EnableCapture and the matching stop, and only for the
// external type. It runs on the caller's thread, which is why the handle, type and started flag it
// reads are atomics.
uint32_t CRTCVideoCapture::InputExternData(const MediaVideoFrame *frame)
{
    VME_V_CAP_HANDLE handle = m_hCapture.load();
    if (m_bCaptureStarted == 0 || m_eCaptureType != MEDIA_CAPTURE_EXTERNAL || handle == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "InputExternData failed, capture is not started");
        return MEDIA_ERR_INVALID;
    }
    if (frame == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    // The engine reads width x height of the format from the data: a
    // shorter frame would be read past its end.
    const uint32_t bits = BitsPerPixel(frame->eFormat);
    // Bits become bytes by the shift of 3. An I420 frame of 640 x 480 needs 307200 x 12 / 8 =
    // 460800 bytes, and the same size in ARGB needs 1228800. The cast makes the multiplication run
    // in 64 bits.
    const uint64_t need = (static_cast<uint64_t>(frame->uiWidth) * frame->uiHeight * bits) >> 3;
    // A longer buffer is accepted. Formats with 0 bits have no size to derive from width and
    // height, so their length is not checked.
    if (bits != 0 && static_cast<uint64_t>(frame->uiDataLen) < need) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "InputExternData refused: %u bytes for format %u %u x %u (%llu needed)",
                   frame->uiDataLen, frame->eFormat, frame->uiWidth, frame->uiHeight,
                   static_cast<unsigned long long>(need));
        return MEDIA_ERR_INVALID;
    }
    VME_V_FRAME input{};
    input.eFormat = frame->eFormat;
    input.uiWidth = frame->uiWidth;
    input.uiHeight = frame->uiHeight;
    input.pcData = frame->pcData;
    input.uiDataLen = frame->uiDataLen;
    return MediaVmeV()->VME_V_Capture_InputData(handle, &input);
}

uint32_t CRTCVideoCapture::GetCurrentCameraInfo(char *name, uint32_t nameLen, char *id, uint32_t idLen) const
{
    if (name == nullptr || id == nullptr || nameLen == 0 || idLen == 0) {
        return MEDIA_ERR_INVALID;
    }
    // The length is limited to one less than the caller's buffer, so a long name is cut and still
    // terminated: with nameLen 4, "Front" comes out as "Fro". Both strings are empty when no
    // camera has been opened.
    const size_t n = strnlen(m_szCurrentCameraName, nameLen - 1);
    std::memcpy(name, m_szCurrentCameraName, n);
    name[n] = '\0';
    const size_t i = strnlen(m_szCurrentCameraID, idLen - 1);
    std::memcpy(id, m_szCurrentCameraID, i);
    id[i] = '\0';
    return 0;
}
