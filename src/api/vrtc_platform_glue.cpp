/*
 * Keeps the table of platform functions in force and turns the interface's view and encoder
 * arguments into the flat API's records. Callers reach the table through VRTCGetPlatformPort,
 * which follows an atomic pointer to either the constant default table or the installed copy. The
 * view and sub-stream conversions do not use that table: they fill a zeroed record on the stack
 * and pass its address to one VL_RTC function, so that function's result becomes theirs.
 */
#include "api/vrtc_platform_glue.h"

#include "api/vrtc_platform_adaptor.h"

#include <atomic>
#include <cstring>

#include "dodada/vl_rtc_api.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// The default port: the glue's own functions over the platform adaptor.
void GlueSurfaceNull(void *view)
{
    setSurfaceNullFromIndex(view);
}

// The entries are matched to VRTCPlatformPort's fields by position. Several share one signature,
// such as setSpeakerModel and setDefaultSpeakerModel, so a swapped pair would still compile; keep
// this order in step with the struct.
const VRTCPlatformPort kDefaultPort = {&initPlatformPara,      &releasePlatformPara,    &setMuteAudioRoute,
                                       &rtcPrepareforJoinroom, &afterJoinRoomCpp,       &enableAudioRouteInCall,
                                       &GlueSurfaceNull,       &switchCameraCpp,        &isSpeakerphoneEnabledCpp,
                                       &setSpeakerModel,       &setDefaultSpeakerModel, &applyGSensorMode,
                                       &setDefaultCameraIndex, &VRTCDomainOverride};

// Holds the completed copy of a custom port, so the caller's struct need not outlive the install
// call.
VRTCPlatformPort g_installed{};
// Starts at the default table, so the getter has a valid target before any port is installed.
std::atomic<const VRTCPlatformPort *> g_port{&kDefaultPort};

// Both parameters share the type F, so a fallback with a different signature from the entry does
// not compile.
template <typename F>
void Fill(F &entry, F fallback)
{
    if (entry == nullptr) {
        entry = fallback;
    }
}

// Bounds both the count check and the local array in setupAllRemoteViewCpp; the two must stay
// equal.
constexpr uint32_t kMaxRemoteViews = RTC_MAX_REMOTE_VIEWS;

}  // namespace

const VRTCPlatformPort &VRTCGetPlatformPort()
{
    return *g_port.load(std::memory_order_acquire);
}

void VRTCSetPlatformPort(const VRTCPlatformPort *port)
{
    if (port == nullptr) {
        g_port.store(&kDefaultPort, std::memory_order_release);
        return;
    }
    // Works on a copy because filling the gaps must not alter the caller's table. A port that sets
    // only switchCamera, for example, ends up with that entry and thirteen defaults. A field added
    // to the struct needs a Fill line here too, or a null entry could be called.
    VRTCPlatformPort p = *port;
    Fill(p.initPlatformPara, kDefaultPort.initPlatformPara);
    Fill(p.releasePlatformPara, kDefaultPort.releasePlatformPara);
    Fill(p.setMuteAudioRoute, kDefaultPort.setMuteAudioRoute);
    Fill(p.rtcPrepareforJoinroom, kDefaultPort.rtcPrepareforJoinroom);
    Fill(p.afterJoinRoom, kDefaultPort.afterJoinRoom);
    Fill(p.enableAudioRouteInCall, kDefaultPort.enableAudioRouteInCall);
    Fill(p.setSurfaceNullFromIndex, kDefaultPort.setSurfaceNullFromIndex);
    Fill(p.switchCamera, kDefaultPort.switchCamera);
    Fill(p.isSpeakerphoneEnabled, kDefaultPort.isSpeakerphoneEnabled);
    Fill(p.setSpeakerModel, kDefaultPort.setSpeakerModel);
    Fill(p.setDefaultSpeakerModel, kDefaultPort.setDefaultSpeakerModel);
    Fill(p.applyGSensorMode, kDefaultPort.applyGSensorMode);
    Fill(p.setDefaultCameraIndex, kDefaultPort.setDefaultCameraIndex);
    Fill(p.domainOverride, kDefaultPort.domainOverride);
    g_installed = p;
    // Published last: the release store pairs with the acquire load in the getter, so a thread
    // that sees this pointer for the first time also sees the filled entries.
    g_port.store(&g_installed, std::memory_order_release);
}

uint32_t setupAllRemoteViewCpp(RtcRoomHandle handle, unsigned count, const velora::rtc::VRTCViewInfo *views)
{
    // Must come before the loop, which writes one array element per view. A count equal to the
    // limit is accepted.
    if (count > kMaxRemoteViews) {
        RTC_LOG_ERR("set all remote view error, counts = %u", count);
        return RTC_ERR_CODE_MAX_REMOTE_VIEWS;
    }
    // A count of 0 passes even with null views; the loop is then skipped and the flat function
    // receives a count of 0.
    if (count > 0 && views == nullptr) {
        RTC_LOG_ERR("invalid param, viewInfo is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RtcRemoteViewInfo infos[kMaxRemoteViews] = {};
    for (unsigned i = 0; i < count; ++i) {
        infos[i].view = views[i].view;
        infos[i].streamType = static_cast<uint32_t>(views[i].streamType);
        infos[i].disableAdjustRes = static_cast<uint32_t>(views[i].disableAdjustRes);
        // One id that does not fit ends the whole call before the flat function is reached. If the
        // third of five ids is too long, none of the five views is set.
        if (strcpy_s(infos[i].userId, sizeof(infos[i].userId), views[i].userId) != 0) {
            RTC_LOG_ERR("userId strcpy_s fail");
            return RTC_ERR_CODE_PARAM_ERROR;
        }
    }
    return VL_RTC_SetupAllRemoteView(handle, count, infos);
}

uint32_t startRemoteStreamViewCpp(RtcRoomHandle handle, const char *userId, void *view, int streamType,
                                  bool disableAdjustRes)
{
    RtcRemoteViewInfo info{};
    info.view = view;
    info.streamType = static_cast<uint32_t>(streamType);
    info.disableAdjustRes = disableAdjustRes ? 1U : 0U;
    if (strcpy_s(info.userId, sizeof(info.userId), userId) != 0) {
        RTC_LOG_ERR("userId strcpy_s fail");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return VL_RTC_StartRemoteStreamView(handle, &info);
}

// Leaves streamType and disableAdjustRes at the zero the initialiser gave them, since the caller
// has no say in either here.
uint32_t startRemoteAuxiliaryStreamViewCpp(RtcRoomHandle handle, const char *userId, void *view)
{
    RtcRemoteViewInfo info{};
    info.view = view;
    if (strcpy_s(info.userId, sizeof(info.userId), userId) != 0) {
        RTC_LOG_ERR("userId strcpy_s fail");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return VL_RTC_StartRemoteAuxiliaryStreamView(handle, &info);
}

// Refuses a null param only; the four values are cast to unsigned without a range check, and the
// flat function's code is the verdict on them.
uint32_t setSubStreamEncParamCpp(const velora::rtc::VRTCAuxVideoEncParam *param)
{
    if (param == nullptr) {
        RTC_LOG_ERR("encoder setting is null");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RtcSubStreamEncParam enc{};
    enc.frameRate = static_cast<uint32_t>(param->frameRate);
    enc.width = static_cast<uint32_t>(param->width);
    enc.height = static_cast<uint32_t>(param->height);
    enc.bitrate = static_cast<uint32_t>(param->bitrate);
    return VL_RTC_SetSubStreamEncParam(&enc);
}

uint32_t setupLocalViewExCpp(void *view, int viewMode)
{
    RtcLocalViewInfo info{};
    info.view = view;
    info.viewMode = static_cast<uint32_t>(viewMode);
    return VL_RTC_SetupLocalViewEx(&info);
}

uint32_t setVideoEncodeResolutionModeCpp(int mode)
{
    RtcLogGetLogFunc()("rtc", RTC_LOG_INFO, "setVideoEncodeResolutionMode", __FILE__,
                       static_cast<uint32_t>(__LINE__), "setVideoEncodeResolutionMode trace!");
    return VL_RTC_SetVideoEncodeResolutionMode(mode);
}

// Creates nothing and ignores both arguments; the log line is the sole sign of the call, as the
// result is 0.
uint32_t createRendererCpp(void *param1, void *param2)
{
    (void)param1, (void)param2;
    RtcLogGetLogFunc()("rtc", RTC_LOG_ERROR, "createRenderer", __FILE__, static_cast<uint32_t>(__LINE__),
                       "ios not support createRenderer!");
    return 0;
}
