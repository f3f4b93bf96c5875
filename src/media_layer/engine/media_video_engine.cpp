// Loading, unloading and re-initialisation of the video engine, the video
// capability read and the external codec engine (see media_video_engine.h).
#include "media_layer/engine/media_video_engine.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "media_layer/common/media_events.h"
#include "media_layer/session/media_global.h"
#include "media_layer/common/media_log.h"
#include "media_layer/session/media_manager.h"
#include "media_layer/strategy/media_strategy_codec.h"
#include "media_layer/video/media_video.h"
#include "media_layer/video/media_video_capture.h"
#include "media_layer/engine/media_video_codec_config.h"
#include "support/kavo_thread.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kCpuLoadThreshold = 95;
constexpr uint32_t kVersionBuffer = 100;
constexpr uint32_t kReportTextMax = 2048;
// Pause between the light unload and the new load in ReInitVideoDirect.
constexpr uint32_t kReInitPauseMs = 100;
constexpr uint32_t kReInitTickMs = 10;
// Upper bound of the wait in ReInitVideoProcess: 1000 ticks of 10 ms, about 10 s. With a log line
// every 100 ticks, a full wait writes ten progress lines about one second apart.
constexpr uint32_t kReInitTicks = 1000;
constexpr uint32_t kReInitLogEvery = 100;
constexpr uint32_t kAlarmLogReport = 504;
constexpr uint32_t kLocalStateFailed = 3;

// Becomes 1 as the last step of a successful LoadVideo and 0 once the engine's exit call has
// succeeded, so a failed step on either path leaves the earlier value standing.
std::atomic<uint32_t> g_bVideoLoaded{0};
std::atomic<uint32_t> g_bExtCodecEngineRegistered{0};
// Handshake between a thread that posted a re-initialisation and the video thread: the poster sets
// it, and ReInitVideoProcess running on the video thread clears it.
std::atomic<uint32_t> g_bReInitWaiting{0};
// The loading switch: -1 until first read, when the environment decides
// (kEngineLoadingVariable "0" switches it off, anything else or nothing
// leaves it on).
std::atomic<int32_t> g_engineLoading{-1};
constexpr char kEngineLoadingVariable[] = "DODADA_VIDEO_ENGINE_LOADING";
// Null selects KAVO_SleepMs; see Sleep.
std::atomic<MediaVideoSleepFunc> g_sleep{nullptr};

// Guards g_logPath, which is a whole character array and so cannot be swapped atomically like the
// flags above. RTCSetLogParams writes under it and VideoEngineLogPath reads under it.
std::mutex g_logPathLock;
char g_logPath[VME_V_LOG_PATH_LEN] = {};

void Sleep(uint32_t ms)
{
    // The hook is read once, so the null test and the call use the same pointer even if
    // MediaVideoSetSleepHook changes it in between.
    const MediaVideoSleepFunc hook = g_sleep.load();
    if (hook != nullptr) {
        hook(ms);
    } else {
        (void)KAVO_SleepMs(ms);
    }
}

// Turns the media layer's log level into the engine's. Only 3 moves up, to 4; level 2 and every
// value above 3 land on 3 through the default case.
uint32_t MapLogLevel(uint32_t level)
{
    switch (level) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 3:
            return 4;
        default:
            return 3;
    }
}

// Copies at most size-1 characters of text into out and terminates it.
void CopyText(char *out, size_t size, const char *text)
{
    // Needs size of at least 1, since size - 1 would wrap around at 0, and a text that is not
    // null. With size 4, "camera" becomes "cam" and the end mark goes to out[3].
    const size_t length = strnlen(text, size - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// The engine-wide messages registered at load: a camera change is logged,
// a capture failure raises the local-state event (state 3, the failure
// code), a log report raises the alarm event of type 504.
void VideoEngineNotifyMsgProc(uint64_t userId, int32_t msgType, const void *data)
{
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "NotifyMsgProcCallback: uiUserID:%llu  msgType:%d",
               static_cast<unsigned long long>(userId), msgType);
    // What data holds depends on the message type: a camera record, an error code packed into the
    // pointer itself, or an array of two text pointers. A new case has to settle this before it
    // reads data.
    switch (msgType) {
        case VME_V_MSG_CAMERA_CHANGED: {
            if (data == nullptr) {
                return;
            }
            const auto *camera = static_cast<const VME_V_CAMERA_INFO *>(data);
            // The precision limits each print to the size of its field, so a name that fills the
            // field without an end mark is not read past its end.
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Capture Name:%.*s, ID:%.*s",
                       static_cast<int>(sizeof(camera->szCameraName)), camera->szCameraName,
                       static_cast<int>(sizeof(camera->szCameraID)), camera->szCameraID);
            return;
        }
        case VME_V_MSG_CAPTURE_FAIL: {
            MediaLocalStateInfo state{};
            state.state = kLocalStateFailed;
            // Here the pointer value is the failure code and is never dereferenced. That is why
            // this case has no null check: null simply means code 0.
            state.error = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
            (void)MediaEventNotify(RTC_MEDIA_NTF_V_LOCAL_STATE_CHANGE, 0, &state, sizeof(state));
            return;
        }
        case VME_V_MSG_LOG_REPORT: {
            if (data == nullptr) {
                return;
            }
            const auto *texts = static_cast<const char *const *>(data);
            MediaAlarmInfo alarm{};
            alarm.type = kAlarmLogReport;
            // Either text may be missing. The record starts zeroed, so a skipped text leaves its
            // field as an empty string and the alarm is still raised.
            if (texts[0] != nullptr) {
                CopyText(alarm.typeDesc, sizeof(alarm.typeDesc), texts[0]);
            }
            if (texts[1] != nullptr) {
                CopyText(alarm.errInfo, sizeof(alarm.errInfo), texts[1]);
            }
            (void)MediaEventNotify(RTC_MEDIA_NTF_V_ALARM, 0, &alarm, sizeof(alarm));
            return;
        }
        default:
            return;
    }
}

void RegisterEngineMessages()
{
    const MediaVmeVideoOps *vme = MediaVmeV();
    struct {
        int32_t type;
        const char *name;
    } const kinds[] = {{VME_V_MSG_CAMERA_CHANGED, "VME_V_MSG_CAMERA_CHANGED"},
                       {VME_V_MSG_CAPTURE_FAIL, "VME_V_MSG_CAPTURE_FAIL"},
                       {VME_V_MSG_LOG_REPORT, "VME_V_MSG_LOG_REPORT"}};
    // Each message is registered on its own, for user id 0. A refusal is logged and the loop goes
    // on, so the load does not fail because of a missing notification.
    for (const auto &kind : kinds) {
        const uint32_t ret = vme->VME_V_Engine_SetMsgCallback(0, kind.type, nullptr, &VideoEngineNotifyMsgProc);
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Engine_SetMsgCallback %s failed iRet:%d ", kind.name,
                       static_cast<int32_t>(ret));
        }
    }
}

// The default camera of new capture objects: index 1 with two or more
// cameras, 0 with one; without a camera none is chosen.
void ChooseDefaultCamera()
{
    // Finding no camera is no error for the load: the function returns nothing, and LoadVideo
    // carries on without a default.
    uint32_t count = 0;
    if (VideoGetCameraCount(&count) != 0 || count == 0) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "Get default camera failed, uiDefaultIndex: %d", -1);
        return;
    }
    const uint32_t index = count >= 2 ? 1 : 0;
    MediaVideoCaptureDevice camera{};
    if (VideoGetCameraInfo(index, &camera) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Get default camera failed, index (%d) is invalid.", static_cast<int32_t>(index));
        return;
    }
    VideoSetDefaultCameraId(camera.uiDeviceID);
}

// The camera list part of the capability read: every camera the engine
// lists, in an array the caller frees with MEDIA_ReleaseMem.
uint32_t GetCameraCaps(MediaVideoCapsInfo *capsInfo)
{
    // Leaves the device part of capsInfo untouched when the count fails, when no camera can be
    // read or when memory runs out; only the first and last of these return an error.
    uint32_t count = 0;
    const uint32_t ret = VideoGetCameraCount(&count);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "GetCameraCount fail, iRet:%d", static_cast<int32_t>(ret));
        return ret;
    }
    std::vector<MediaVideoCaptureDevice> cameras;
    for (uint32_t i = 0; i < count; ++i) {
        MediaVideoCaptureDevice camera{};
        if (VideoGetCameraInfo(i, &camera) != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "GetCameraInfo fail, index(%d)", static_cast<int32_t>(i));
            // An unreadable camera is left out instead of ending the list, so positions in the
            // result can differ from the engine's indexes: if index 1 of 0 to 2 fails, the result
            // holds cameras 0 and 2 at positions 0 and 1. Callers should identify cameras by
            // device id.
            continue;
        }
        cameras.push_back(camera);
    }
    if (cameras.empty()) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Get no camera.");
        return 0;
    }
    // uiCaptureNum is one byte: at most 255 cameras are listed.
    const size_t listed = cameras.size() > UINT8_MAX ? UINT8_MAX : cameras.size();
    // Sized by the capped count, as are the copy and uiCaptureNum below. Without the cap, 300
    // cameras would be reported as 44 after the cast to one byte.
    auto *array = static_cast<MediaVideoCaptureDevice *>(std::calloc(listed, sizeof(MediaVideoCaptureDevice)));
    if (array == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "GetVideoCaps fail, mediaNew pstCapture failed");
        return MEDIA_ERR_INVALID;
    }
    std::memcpy(array, cameras.data(), listed * sizeof(MediaVideoCaptureDevice));
    capsInfo->stDeviceInfo.pstCapture = array;
    capsInfo->stDeviceInfo.uiCaptureNum = static_cast<uint8_t>(listed);
    return 0;
}

// The camera name part: the name of the camera with the record's device id.
uint32_t GetCameraInfoByDeviceId(MediaVideoCapsInfo *capsInfo)
{
    const uint32_t id = capsInfo->stCameraInfo.uiDeviceID;
    // Id 0 means that no camera was named. This counts as success, and strName stays as the caller
    // left it.
    if (id == 0) {
        return 0;
    }
    std::string name;
    if (!VideoGetDeviceInfoById(id, &name, nullptr)) {
        return MEDIA_ERR_INVALID;
    }
    // The name must be shorter than the field because the copy below takes size() + 1 bytes, the
    // end mark included. A name that is too long is refused, not cut.
    if (name.size() >= sizeof(capsInfo->stCameraInfo.strName)) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "GetCameraInfoByDeviceId illegal length!");
        return MEDIA_ERR_INVALID;
    }
    std::memcpy(capsInfo->stCameraInfo.strName, name.c_str(), name.size() + 1);
    return 0;
}

}  // namespace

void RTCReportVmeInterfaceError(uint32_t module, const char *format, uint32_t result, const char *func,
                                int32_t line)
{
    // Result 0 is accepted silently, so callers may pass an engine result on without testing it
    // first, as RTCInitVMEV does for the optimal-flow call.
    if (result == 0 || format == nullptr) {
        return;
    }
    char where[kReportTextMax] = {};
    (void)snprintf(where, sizeof(where), "[%s:%d]", func != nullptr ? func : "", line);
    char text[kReportTextMax] = {};
    // The format carries one %d for the engine's result.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    (void)snprintf(text, sizeof(text), format, static_cast<int32_t>(result));
#pragma GCC diagnostic pop
    MEDIA_LOGE(module, "%s%s", where, text);
}

// Fills only the level, size and path of the record and keeps a copy of the path for
// VideoEngineLogPath. It cannot fail: a refused path is logged, and the load goes on with an empty
// one.
void RTCSetLogParams(const VideoInitParam *param, VME_V_ENGINE_INIT_PARAMS *record)
{
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Log level for VME:%d, size:%d", static_cast<int32_t>(param->uiLogLevel),
               static_cast<int32_t>(param->uiLogSize));
    record->eLogLevel = MapLogLevel(param->uiLogLevel);
    // Converts MB to bytes and adds one: 10 becomes 10485761. The arithmetic is 32-bit, so sizes
    // up to 4095 fit.
    record->uiLogSize = param->uiLogSize * (1U << 20) + 1U;
    const char *path = param->pcLogPath;
    // The scan stops at the limit, so any path of 260 characters or more gives exactly 260 and is
    // refused below, while a null path counts as empty.
    const size_t length = path != nullptr ? strnlen(path, VIDEO_LOG_PATH_REFUSED) : 0;
    if (length == 0 || length >= VIDEO_LOG_PATH_REFUSED) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME log path err");
        record->szLogPath[0] = '\0';
    } else {
        // Zero-filled and one byte larger than the limit so that the longest accepted path still
        // fits: 259 characters at 0 to 258, the added slash at 259 and the end mark at 260.
        char full[VIDEO_LOG_PATH_REFUSED + 1] = {};
        std::memcpy(full, path, length);
        if (full[length - 1] != '/') {
            full[length] = '/';
        }
        // The engine's field keeps at most its length less the end mark.
        CopyText(record->szLogPath, sizeof(record->szLogPath), full);
    }
    // Taken only for the final copy. A refused path is stored as well, so the kept path becomes
    // empty and does not show the one from an earlier load.
    std::lock_guard<std::mutex> lock(g_logPathLock);
    if (strcpy_s(g_logPath, sizeof(g_logPath), record->szLogPath) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "strcpy_s failed");
    }
}

int32_t RTCInitVMEV(const VideoInitParam *param)
{
    VME_V_ENGINE_INIT_PARAMS record{};
    RTCSetLogParams(param, &record);
    record.bEnableOnlineDebug = 0;
    record.uiCpuLoadOptimization = 0;
    record.uiCpuLoadThreshold = kCpuLoadThreshold;
    record.bEnableAutoTestLog = 1;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "VME log level:%d,size:%d", static_cast<int32_t>(record.eLogLevel),
               static_cast<int32_t>(record.uiLogSize));

    const MediaVmeVideoOps *vme = MediaVmeV();
    // The media layer keeps the mode as given, while the engine gets 1 for mode 1 and 0 for every
    // other value. Both are set before VME_V_Engine_Init, and neither is put back if that call
    // fails.
    MediaVideoSetNetAdaptMode(param->uiNetAdaptMode);
    const int32_t engineMode = param->uiNetAdaptMode == 1 ? 1 : 0;
    (void)vme->VME_V_Engine_SetNetAdaptMode(engineMode);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "VME set net adapt mode: %u", static_cast<uint32_t>(engineMode));

    const uint32_t ret = vme->VME_V_Engine_Init(&record);
    if (ret != 0) {
        RTCReportVmeInterfaceError(MEDIA_MODULE_VIDEO, "err>VME_V_Engine_Init:%d", ret, __func__, __LINE__);
        return -1;
    }
    // Comes after a successful initialisation and is not essential: a failure is logged and the
    // function still returns 0.
    const uint32_t flow = vme->VME_V_Engine_SetOptimalFlowEnable(0);
    RTCReportVmeInterfaceError(MEDIA_MODULE_VIDEO, "err>VME_V_Engine_SetOptimalFlowEnable:%d", flow, __func__,
                               __LINE__);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "RETURN");
    return 0;
}

// Runs in a fixed order: engine initialisation, message callbacks, codec configuration, default
// camera, and the loaded flag last. Only a failed initialisation stops it after the argument
// checks, and then the flag is still 0, so the load can be tried again.
uint32_t LoadVideo(const VideoInitParam *param)
{
    if (g_bVideoLoaded.load() != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Video has been loaded");
        return MEDIA_ERR_INVALID;
    }
    if (param == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "pstInitParams is null");
        return MEDIA_ERR_INVALID;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "RTC Video,built at %s, %s", __DATE__, __TIME__);
    char version[kVersionBuffer] = {};
    // The version is asked for the log only; a failure here does not stop the load.
    const uint32_t versionRet = MediaVmeV()->VME_V_Engine_GetVersion(version, sizeof(version));
    if (versionRet != 0) {
        RTCReportVmeInterfaceError(MEDIA_MODULE_VIDEO, "err>VME_V_Engine_GetVersion err! ret(%d)", versionRet,
                                   __func__, __LINE__);
    } else {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "VME_V_Engine_GetVersion: %d", static_cast<int32_t>(versionRet));
    }
    const int32_t ret = RTCInitVMEV(param);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>RTCInitVMEV:ret(%d)", ret);
        return MEDIA_ERR_INVALID;
    }
    RegisterEngineMessages();
    RTCVideoCodecConfig().LoadCodecConfig();
    // The sessions' strategies read the configuration from now on.
    MediaStrategySetCodecQueries(&RTCVideoCodecConfig());
    ChooseDefaultCamera();
    // Set last, so whoever reads 1 from VideoEngineLoaded knows that the steps above have run.
    g_bVideoLoaded.store(1);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "RETURN");
    return 0;
}

// Empties the camera table and removes callbacks before the engine exits. If the camera-change
// callback cannot be removed or the exit fails, the engine's code is returned and the loaded flag
// stays 1, so the unload can be called again; a failure to remove the capture-failure callback is
// only logged.
uint32_t UnloadVideoBase(uint32_t light)
{
    if (g_bVideoLoaded.load() == 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Video has been unloaded!");
        return MEDIA_ERR_INVALID;
    }
    VideoClearDeviceInfo();
    const MediaVmeVideoOps *vme = MediaVmeV();
    uint32_t ret = vme->VME_V_Engine_SetMsgCallback(0, VME_V_MSG_CAMERA_CHANGED, nullptr, nullptr);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Engine_SetMsgCallback null failed !");
        return ret;
    }
    ret = vme->VME_V_Engine_SetMsgCallback(0, VME_V_MSG_CAPTURE_FAIL, nullptr, nullptr);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Engine_SetMsgCallback VME_V_MSG_CAPTURE_FAIL null failed !");
    }
    ret = light != 0 ? vme->VME_V_Engine_Exit_Light() : vme->VME_V_Engine_Exit();
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Engine_Exit failed !");
        return ret;
    }
    g_bVideoLoaded.store(0);
    return 0;
}

uint32_t UninitVideo(void)
{
    // Cleared whatever the unload returns; otherwise RegisterExtCodecEngine would refuse a new
    // codec engine after the next load. A re-initialisation calls UnloadVideoBase directly and
    // therefore keeps the flag.
    g_bExtCodecEngineRegistered.store(0);
    return UnloadVideoBase(0);
}

uint32_t GetVideoCaps(MediaVideoCapsInfo *capsInfo)
{
    if (capsInfo == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "GetVideoCaps fail, pstVideoCapsInfo is null");
        return MEDIA_ERR_INVALID;
    }
    // Each mask bit selects one independent part. A part that fails is logged, its output stays as
    // the caller set it and the remaining parts still run, so a return of 0 does not prove that
    // every requested field was filled.
    const uint32_t mask = capsInfo->uiParamMask;
    if ((mask & MEDIA_VIDEO_CAPS_CAMERA_LIST_MASK) != 0) {
        const uint32_t ret = GetCameraCaps(capsInfo);
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "GetVideoCaps fail, GetCameraCaps faile %d", static_cast<int32_t>(ret));
        }
    }
    if ((mask & MEDIA_VIDEO_CAPS_CODEC_MASK) != 0) {
        // GetVideoCodecCaps writes two entries, H.264 and then H.265, so this array must never
        // hold fewer than two.
        VideoCodecCapsEntry entries[MEDIA_VIDEO_CODEC_CAPS] = {};
        const int32_t ret = RTCVideoCodecConfig().GetVideoCodecCaps(entries);
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "GetVideoCaps fail, GetCodecCaps failed %d", ret);
        } else {
            for (uint32_t i = 0; i < MEDIA_VIDEO_CODEC_CAPS; ++i) {
                MediaVideoCodecCaps &out = capsInfo->stVideoCapInfo.stVideoCodec[i];
                const VideoCodecCapsEntry &in = entries[i];
                // The first ten words in order, then the long-term
                // reference flag after the resolution table.
                out.isValid = in.isValid;
                out.enProtocolType = in.enProtocolType;
                out.isSupportEncoder = in.isSupportEncoder;
                // The names differ here: the value is the hardware-encoder flag of the entry, not
                // the texture flags from GetCodecSupportTexture.
                out.isSupportTexture = in.isSupportHardEncoder;
                out.isSupportDecoder = in.isSupportDecoder;
                out.uiMaxEncWidth = in.uiMaxEncWidth;
                out.uiMaxEncHeight = in.uiMaxEncHeight;
                out.uiMaxEncFramesize = in.uiMaxEncFramesize;
                out.uiMaxDecWidth = in.uiMaxDecWidth;
                out.uiMaxDecHeight = in.uiMaxDecHeight;
                out.isDecoderSupportLtrf = in.isDecoderSupportLtrf;
            }
        }
    }
    if ((mask & MEDIA_VIDEO_CAPS_CAMERA_NAME_MASK) != 0) {
        const uint32_t ret = GetCameraInfoByDeviceId(capsInfo);
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "GetVideoCaps fail, GetCameraInfoByDeviceId failed %d",
                       static_cast<int32_t>(ret));
        }
    }
    const MediaVmeVideoOps *vme = MediaVmeV();
    if ((mask & MEDIA_VIDEO_CAPS_SUPER_RESOLUTION_MASK) != 0) {
        VME_V_ALGO_ABILITY ability{};
        // The mask picks the ability asked for: 1 is answered in uiSuperResolutionAbilityMask, and
        // 2, in the next part, in uiBackgroundProcessAbilityMask. Each query uses its own zeroed
        // record.
        ability.uiAlgoMask = 1;
        const uint32_t ret = vme->VME_V_Engine_GetAlgoAbility(&ability);
        if (ret != 0) {
            RTCReportVmeInterfaceError(MEDIA_MODULE_VIDEO, "VME_V_Engine_GetAlgoAbility failed %d", ret, __func__,
                                       __LINE__);
        } else {
            capsInfo->uiSuperResolutionAbility = ability.uiSuperResolutionAbilityMask;
        }
    }
    if ((mask & MEDIA_VIDEO_CAPS_BACKGROUND_MASK) != 0) {
        VME_V_ALGO_ABILITY ability{};
        ability.uiAlgoMask = 2;
        const uint32_t ret = vme->VME_V_Engine_GetAlgoAbility(&ability);
        if (ret != 0) {
            RTCReportVmeInterfaceError(MEDIA_MODULE_VIDEO, "VME_V_Engine_GetAlgoAbility failed %d", ret, __func__,
                                       __LINE__);
        } else {
            capsInfo->uiBackgroundProcessAbility = ability.uiBackgroundProcessAbilityMask;
        }
    }
    return 0;
}

int32_t ReInitVideoDirect(int32_t mode)
{
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Enter ReInitVideoDirect, mode: %d", mode);
    // The connections are handled on opposite sides of the reload: removed before the unload for
    // any mode but 1, created after the load for mode 1.
    if (mode != 1) {
        // Deleted while the engine still holds them: its unload takes its
        // RTP-stack manager with every connection, after which a delete
        // could only fail.
        (void)MediaManager().DeleteAllMediaVrtpConnection();
    }
    // Has to come before LoadVideo, which refuses to run while the loaded flag is set. If it
    // fails, the function ends here and no load is attempted.
    uint32_t ret = UnloadVideoBase(1);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "unload video failed, ret=%d", static_cast<int32_t>(ret));
        return static_cast<int32_t>(ret);
    }
    MediaKeptVideoLog kept = MediaGetKeptVideoLog();
    VideoInitParam param{};
    // Borrowed from kept, which must therefore stay in scope until LoadVideo has returned.
    param.pcLogPath = kept.directory;
    param.uiLogLevel = static_cast<uint32_t>(kept.level);
    param.uiLogSize = static_cast<uint32_t>(kept.size);
    param.uiNetAdaptMode = static_cast<uint32_t>(mode);
    Sleep(kReInitPauseMs);
    ret = LoadVideo(&param);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Leave, load video failed, iRet=%d", static_cast<int32_t>(ret));
        return static_cast<int32_t>(ret);
    }
    // Only now is the newly loaded engine there to hold the connections. The result of this step
    // becomes the result of the whole call, although the engine itself is already loaded.
    ret = mode == 1 ? MediaManager().CreateAllMediaVrtpConnection() : 0;
    return static_cast<int32_t>(ret);
}

// Serves both sides of the handshake. A caller on another thread posts the request and polls the
// flag; on the video thread the same function does the work and clears it. The handler of the
// posted message must come back through here, because the flag is private to this file and nothing
// else clears it after a successful post.
uint32_t ReInitVideoProcess(CRTCVideo *video, int32_t mode)
{
    if (CMediaMsg::IsMainVideoThread() != 0) {
        // An open capture is closed before the engine beneath it is unloaded. On this path video
        // may be null, and the re-initialisation still runs.
        if (video != nullptr && video->IsCaptureClosed() == 0) {
            (void)video->CloseCapture(0);
        }
        const int32_t ret = ReInitVideoDirect(mode);
        // Cleared after failure too, so a waiting thread is released in either case. Its return of
        // 0 means that the work has ended; the actual result goes only to the caller on the video
        // thread and into the log.
        g_bReInitWaiting.store(0);
        return static_cast<uint32_t>(ret);
    }
    if (video == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    // Must be set before the message is posted. If it were set afterwards, the video thread could
    // finish and clear it first, and this thread would then wait out the full 10 s.
    g_bReInitWaiting.store(1);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Send Msg MEDIA_MSG_ASYN_VIDEO_REINIT");
    const uint32_t record = static_cast<uint32_t>(mode);
    if (video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_REINIT, 0, 0, &record, sizeof(record)) != 0) {
        // Nothing will clear the flag: no wait.
        g_bReInitWaiting.store(0);
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "post MEDIA_MSG_ASYN_VIDEO_REINIT failed");
        return MEDIA_ERR_INVALID;
    }
    // Blocks the calling thread, so the caller must not hold a lock that the video thread needs to
    // finish the work.
    for (uint32_t tick = 0; tick < kReInitTicks; ++tick) {
        if (g_bReInitWaiting.load() == 0) {
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "ReInitVideoDirect over");
            return 0;
        }
        if (tick % kReInitLogEvery == 0) {
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "waiting for ReInitVideoDirect over: %u", tick + 1);
        }
        Sleep(kReInitTickMs);
    }
    // The last tick sleeps after its test, so this check catches work that finished during that
    // final sleep. On a timeout the posted request is not withdrawn and may still run later.
    if (g_bReInitWaiting.load() == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "ReInitVideoDirect over");
        return 0;
    }
    MEDIA_LOGE(MEDIA_MODULE_VIDEO, "waiting for ReInitVideoDirect timeout");
    return MEDIA_ERR_INVALID;
}

uint32_t RegisterExtCodecEngine(void *codecEngine)
{
    // One external codec engine at a time: a second registration is refused, even with the same
    // pointer, until UnRegisterExtCodecEngine or UninitVideo clears the flag.
    if (g_bExtCodecEngineRegistered.load() != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "has already registered extCodecEngine(%p)", codecEngine);
        return MEDIA_ERR_INVALID;
    }
    const uint32_t ret = MediaVmeV()->VME_V_Engine_RegisterCodecEngine(codecEngine);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Engine_RegisterCodecEngine err");
        return MEDIA_ERR_INVALID;
    }
    // Set only once the engine has accepted the codec engine, so a refused registration can be
    // repeated. The configuration is then marked for a refill, because the set of available codecs
    // may have changed.
    g_bExtCodecEngineRegistered.store(1);
    RTCVideoCodecConfig().LoadCodecConfig();
    return 0;
}

uint32_t UnRegisterExtCodecEngine(void)
{
    // Having nothing registered counts as success, so this may be called without checking first.
    if (g_bExtCodecEngineRegistered.load() == 0) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "No need unregister extCodecEngine");
        return 0;
    }
    const uint32_t ret = MediaVmeV()->VME_V_Engine_UnRegisterCodecEngine();
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Engine_UnRegisterCodecEngine err");
        return MEDIA_ERR_INVALID;
    }
    // Reached only after the engine has let go of the codec engine; on a failure the flag stays 1
    // and the call can be repeated.
    g_bExtCodecEngineRegistered.store(0);
    RTCVideoCodecConfig().LoadCodecConfig();
    return 0;
}

void MediaVideoSetEngineLoading(uint32_t on)
{
    // Stores only 0 or 1, never the unread mark -1, so after this call the environment variable is
    // no longer consulted.
    g_engineLoading.store(on != 0 ? 1 : 0);
}

uint32_t VideoEngineLoadingEnabled(void)
{
    // Checked before the switch, so an installed table other than the built-in one loads even
    // where the switch is off.
    if (MediaVmeV() != MediaVmeVDefault()) {
        return 1;
    }
    int32_t on = g_engineLoading.load();
    if (on < 0) {
        const char *text = std::getenv(kEngineLoadingVariable);
        const int32_t fromEnvironment = (text != nullptr && std::strcmp(text, "0") == 0) ? 0 : 1;
        // Stores the environment's answer only if the switch is still unread. If another thread
        // sets it to 0 after the load above while the environment says 1, the exchange fails, 0
        // stays, and the reload below returns it.
        int32_t unset = -1;
        (void)g_engineLoading.compare_exchange_strong(unset, fromEnvironment);
        on = g_engineLoading.load();
    }
    return on != 0 ? 1U : 0U;
}

uint32_t VideoEngineLoaded(void)
{
    return g_bVideoLoaded.load();
}

uint32_t VideoExtCodecEngineRegistered(void)
{
    return g_bExtCodecEngineRegistered.load();
}

void VideoEngineLogPath(char *out, uint32_t size)
{
    if (out == nullptr || size == 0) {
        return;
    }
    // Copies under the lock so that a load in progress cannot mix two paths. The text is cut to
    // size - 1 characters, is empty before the first load and survives an unload.
    std::lock_guard<std::mutex> lock(g_logPathLock);
    CopyText(out, size, g_logPath);
}

void MediaVideoSetSleepHook(MediaVideoSleepFunc sleep)
{
    g_sleep.store(sleep);
}
