// The engine's operations on rooms, views and video: conversions onto the
// flat functions, the default connection or the platform glue.
#include <atomic>
#include <cstring>
#include <new>

#include "api/vrtc_engine_forward.h"
#include "api/vrtc_engine_impl.h"
#include "api/vrtc_media_engine.h"
#include "api/vrtc_platform_glue.h"
#include "dodada/vl_rtc_api.h"
#include "support/rtc_log.h"

using namespace velora::rtc;

namespace {

// Sizes the array in setVideoEncoderConfig and bounds the loop that fills it. That it equals the
// texture format number below is a coincidence; the two are unrelated.
constexpr uint32_t kMaxEncoders = 5;
// FlatFrame copies the texture fields for this format alone.
constexpr uint32_t kTextureFormat = 5;
constexpr uint32_t kPushLogEvery = 30;
// Values for dualStreamKind, which tells VL_RTC_SetVideoEncoderParam which of the two streams is
// meant.
constexpr uint32_t kMainStream = 2;
constexpr uint32_t kSmallStream = 1;
// Must stay equal to the values VRTCExtMediaFrameOutput compares against, or frames would go to
// the wrong handler method or to none.
constexpr int32_t kMediaVideo = 1;
constexpr int32_t kMediaAuxVideo = 2;
// Capture rectangle limits of a screen share (an empty side means all).
constexpr int64_t kMinShareWidth = 96;
// The limits are inclusive: a width of 96 or 4096 is accepted, 95 or 4097 is not.
constexpr int64_t kMaxShareWidth = 4096;
constexpr int64_t kMinShareHeight = 92;
constexpr int64_t kMaxShareHeight = 2160;

// One counter per stream, so a busy main stream does not use up the log turns of the auxiliary
// one. They are atomic because pushes may come from several threads.
std::atomic<uint32_t> g_videoPushes{0};
std::atomic<uint32_t> g_auxPushes{0};

// A user id is required by the operations that log it.
bool UserIdGiven(const char *operation, const char *userId)
{
    // Refuses null only; an empty id passes. Callers hand in __func__ so that the warning names
    // the operation, and turn false into RTC_ERR_CODE_PARAM_ERROR.
    if (userId == nullptr) {
        RtcLogGetLogFunc()("rtc", RTC_LOG_WARNING, operation, __FILE__, static_cast<uint32_t>(__LINE__),
                           "userId is null");
        return false;
    }
    return true;
}

// Meant to be used as a temporary inside a log call: buf lives until the end of the full
// expression, so a pointer to it must not be stored. The initializer of buf runs before the
// constructor body, so it clears the buffer first and does not wipe the masked id.
struct MaskedId {
    explicit MaskedId(const char *userId) { maskUserId(userId, buf, sizeof(buf)); }
    char buf[RTC_API_USER_ID_LEN + 1] = {};
};

// Leaves streamType and dualStreamKind alone. The callers choose the stream themselves, and may do
// so before or after this copy.
void CopyEncoder(const VRTCVideoEncParam &from, RtcVideoEncParam *to)
{
    to->width = from.width;
    to->height = from.height;
    to->frameRate = from.frameRate;
    to->minFrameRate = from.minFrameRate;
    to->bitrate = from.bitrate;
    to->minBitrate = from.minBitrate;
    to->disableAdjustRes = VRTCFlag(from.disableAdjustRes);
}

// A shallow conversion: data and the texture context still refer to the caller's memory. The
// result must not outlive the frame it was made from.
RtcVideoFrame FlatFrame(const VRTCExternalVideoFrame &frame)
{
    RtcVideoFrame flat{};
    flat.format = frame.format;
    flat.width = frame.width;
    flat.height = frame.height;
    flat.data = frame.data;
    flat.dataLen = frame.dataLen;
    // For other formats the texture fields stay 0, whatever the caller left in them, so stale
    // texture ids are not passed on.
    if (frame.format == kTextureFormat) {
        flat.textureType = frame.textureType;
        flat.textureId = frame.textureId;
        flat.textureFormat = frame.textureFormat;
        flat.textureContext = reinterpret_cast<uintptr_t>(frame.textureContext);
    }
    return flat;
}

void LogPush(std::atomic<uint32_t> &counter, const char *operation, const char *what, const RtcVideoFrame &frame)
{
    // fetch_add gives the value before the addition, so the first push is logged, then the 31st
    // and the 61st. Logging each frame would flood the log at video rates.
    if (counter.fetch_add(1) % kPushLogEvery == 0) {
        RtcLogGetLogFunc()("rtc", RTC_LOG_ERROR, operation, __FILE__, static_cast<uint32_t>(__LINE__),
                           "tex2d %s textureId = %d , width = %d  height = %d  dataLen = %d", what,
                           static_cast<int32_t>(frame.textureId), static_cast<int32_t>(frame.width),
                           static_cast<int32_t>(frame.height), static_cast<int32_t>(frame.dataLen));
    }
}

// Shared by the audio, main video and auxiliary video setters, which differ in the media type and
// in whether a format is given. With a null format both output options stay 0.
uint32_t FrameOutput(int32_t mediaType, bool localEnable, bool remoteEnable, const VRTCImageBufferFormat *format)
{
    RtcExtMediaFrameOutParam param{};
    param.mediaType = mediaType;
    param.remoteEnable = VRTCFlag(remoteEnable);
    param.localEnable = VRTCFlag(localEnable);
    if (format != nullptr) {
        param.videoOutOption1 = static_cast<uint32_t>(format->format);
        param.videoOutOption2 = static_cast<uint32_t>(format->bufferType);
    }
    // The field is a void pointer, so the compiler no longer checks the signature. Changing the
    // parameters of VRTCExtMediaFrameOutput has to go together with the type the service calls it
    // through.
    param.extMediaFrameOutFun = reinterpret_cast<void *>(&VRTCExtMediaFrameOutput);
    return VL_RTC_SetExternalMediaFrameOutput(&param);
}

}  // namespace

uint32_t IVRTCEngineImpl::switchCamera()
{
    return VRTCGetPlatformPort().switchCamera();
}

uint32_t IVRTCEngineImpl::setupLocalVideo(void *view, int viewMode)
{
    return setupLocalViewExCpp(view, viewMode);
}

uint32_t IVRTCEngineImpl::setupLocalVideo(void *view)
{
    return setupLocalViewCpp(view);
}

uint32_t IVRTCEngineImpl::startRemoteStreamView(const char *userId, void *view, int streamType, bool disableAdjustRes)
{
    if (!UserIdGiven(__func__, userId)) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("startRemoteStreamView:userId=%s, streamType=%d", MaskedId(userId).buf, streamType);
    // The lambda captures the arguments by reference, here and in the other forwards, so it is
    // valid only while this method runs and must not be kept for later.
    return VRTCForward(defaultConnection(__func__),
                       [&](IVRTCConnectionImpl *c) { return c->startRemoteStreamView(userId, view, streamType,
                                                                                     disableAdjustRes); });
}

uint32_t IVRTCEngineImpl::setupRemoteView(const char *userId, void *view)
{
    if (!UserIdGiven(__func__, userId)) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("setupRemoteView:userId=%s", MaskedId(userId).buf);
    return VRTCForward(defaultConnection(__func__), [&](IVRTCConnectionImpl *c) { return c->setupRemoteView(userId, view); });
}

uint32_t IVRTCEngineImpl::setupAllRemoteView(int count, const VRTCViewInfo *views)
{
    // Has to come before the cast to unsigned, which would turn -1 into 4294967295 views.
    if (count < 0) {
        RTC_LOG_ERR("set all remote view error, counts = %d", count);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return VRTCForward(defaultConnection(__func__), [&](IVRTCConnectionImpl *c) {
        return c->setupAllRemoteView(static_cast<unsigned>(count), views);
    });
}

uint32_t IVRTCEngineImpl::stopRemoteStreamView(const char *userId)
{
    if (!UserIdGiven(__func__, userId)) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("stopRemoteStreamView:userId=%s", MaskedId(userId).buf);
    return VRTCForward(defaultConnection(__func__), [&](IVRTCConnectionImpl *c) { return c->stopRemoteStreamView(userId); });
}

uint32_t IVRTCEngineImpl::setRemoteViewRotation(const char *userId, int rotation)
{
    return VRTCForward(defaultConnection(__func__),
                       [&](IVRTCConnectionImpl *c) { return c->setRemoteViewRotation(userId, rotation); });
}

uint32_t IVRTCEngineImpl::updateRemoteRenderMode(const char *userId, int displayMode, int mirrorMode)
{
    // Tested here and not through UserIdGiven, so no warning is logged and the code is
    // RTC_ERR_CODE_WRONG_ORDER.
    if (userId == nullptr) {
        return RTC_ERR_CODE_WRONG_ORDER;
    }
    return VRTCForward(defaultConnection(__func__), [&](IVRTCConnectionImpl *c) {
        return c->updateRemoteRenderMode(userId, displayMode, mirrorMode);
    });
}

uint32_t IVRTCEngineImpl::setRemoteViewOrientation(const char *userId, int orientation)
{
    return VRTCForward(defaultConnection(__func__),
                       [&](IVRTCConnectionImpl *c) { return c->setRemoteViewOrientation(userId, orientation); });
}

uint32_t IVRTCEngineImpl::pushLocalVideo(bool push)
{
    // The flat call mutes, this one pushes, hence the swap: push true sends 0, push false sends 1.
    return VL_RTC_MuteLocalVideo(push ? 0 : 1);
}

uint32_t IVRTCEngineImpl::setVideoPaddingImage(const char *imagePath, int fps)
{
    return VL_RTC_SetVideoPaddingImage(imagePath, fps);
}

uint32_t IVRTCEngineImpl::enableLocalVideo(bool enable)
{
    return VL_RTC_EnableLocalVideo(VRTCFlag(enable));
}

uint32_t IVRTCEngineImpl::muteRemoteAudio(const char *userId, bool mute)
{
    return VRTCForward(defaultConnection(__func__), [&](IVRTCConnectionImpl *c) { return c->muteRemoteAudio(userId, mute); });
}

uint32_t IVRTCEngineImpl::muteAllRemoteAudio(bool mute)
{
    return VRTCForward(defaultConnection(__func__), [&](IVRTCConnectionImpl *c) { return c->muteAllRemoteAudio(mute); });
}

uint32_t IVRTCEngineImpl::pullRemoteVideo(const char *userId, bool pull)
{
    return VRTCForward(defaultConnection(__func__), [&](IVRTCConnectionImpl *c) { return c->pullRemoteVideo(userId, pull); });
}

uint32_t IVRTCEngineImpl::pullAllRemoteVideo(bool pull)
{
    return VRTCForward(defaultConnection(__func__), [&](IVRTCConnectionImpl *c) { return c->pullAllRemoteVideo(pull); });
}

uint32_t IVRTCEngineImpl::changeUserRole(int role, const char *signature, uint64_t ctime)
{
    return VRTCForward(defaultConnection(__func__),
                       [&](IVRTCConnectionImpl *c) { return c->changeUserRole(role, signature, ctime); });
}

uint32_t IVRTCEngineImpl::setVideoEncoderConfig(int totalBitRate, const VRTCVideoEncParam *params, uint32_t count)
{
    // Count is tested before the pointer, so a null list with count 0 is reported as an empty
    // list.
    if (count == 0) {
        RTC_LOG_ERR("counts is 0 ");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (params == nullptr) {
        RTC_LOG_ERR("encoderParams is null ");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RtcVideoEncParam flat[kMaxEncoders] = {};
    for (uint32_t i = 0; i < count; ++i) {
        // Stops before the write that would run past flat. With count 6, entries 0 to 4 are
        // converted, i = 5 fails, and since the flat call comes after the loop, none of the
        // entries takes effect.
        if (i >= kMaxEncoders) {
            RTC_LOG_ERR("counts is more than RTC_MAX_ENCODE_NUMBER");
            return RTC_ERR_CODE_PARAM_ERROR;
        }
        // This overload names the stream by streamType and leaves dualStreamKind at 0; the
        // single-stream overload does the reverse.
        flat[i].streamType = static_cast<uint32_t>(params[i].streamFlag);
        CopyEncoder(params[i], &flat[i]);
    }
    return VL_RTC_SetVideoEncParam(totalBitRate, flat, count);
}

uint32_t IVRTCEngineImpl::setVideoEncoderConfig(const VRTCVideoEncParam *param)
{
    if (param == nullptr) {
        RTC_LOG_ERR("encoderParams is null ");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RtcVideoEncParam flat{};
    flat.dualStreamKind = kMainStream;
    CopyEncoder(*param, &flat);
    // The first argument is the enable flag, the same place where enableSmallVideoStream passes
    // its own. The main stream is always sent as enabled.
    return VL_RTC_SetVideoEncoderParam(1, &flat);
}

uint32_t IVRTCEngineImpl::enableSmallVideoStream(bool enable, const VRTCVideoEncParam *param)
{
    RtcVideoEncParam flat{};
    flat.dualStreamKind = kSmallStream;
    // When switching off, param is not looked at, even if given: only the stream kind is filled in
    // and the encoder values go out as 0.
    if (enable) {
        if (param == nullptr) {
            RTC_LOG_ERR("encoderParams is null ");
            return RTC_ERR_CODE_PARAM_ERROR;
        }
        CopyEncoder(*param, &flat);
    }
    return VL_RTC_SetVideoEncoderParam(VRTCFlag(enable), &flat);
}

uint32_t IVRTCEngineImpl::startLocalPreview()
{
    const uint32_t ret = VL_RTC_StartLocalPreview();
    // The platform port is told only after the preview has really started. Its own result is
    // dropped, so a failure there does not turn a running preview into an error.
    if (ret != 0) {
        return ret;
    }
    (void)VRTCGetPlatformPort().afterJoinRoom(nullptr);
    return 0;
}

uint32_t IVRTCEngineImpl::stopLocalPreview()
{
    return VL_RTC_StopLocalPreview();
}

uint32_t IVRTCEngineImpl::startScreenShare()
{
    return startScreenShareCpp();
}

uint32_t IVRTCEngineImpl::stopScreenShare()
{
    return stopScreenShareCpp();
}

uint32_t IVRTCEngineImpl::startRemoteAuxiliaryStreamView(const char *userId, void *view)
{
    return VRTCForward(defaultConnection(__func__),
                       [&](IVRTCConnectionImpl *c) { return c->startRemoteAuxiliaryStreamView(userId, view); });
}

uint32_t IVRTCEngineImpl::stopRemoteAuxiliaryStreamView(const char *userId)
{
    return VRTCForward(defaultConnection(__func__),
                       [&](IVRTCConnectionImpl *c) { return c->stopRemoteAuxiliaryStreamView(userId); });
}

uint32_t IVRTCEngineImpl::setRemoteAuxiliaryStreamViewRotation(const char *userId, int rotation)
{
    return VRTCForward(defaultConnection(__func__), [&](IVRTCConnectionImpl *c) {
        return c->setRemoteAuxiliaryStreamViewRotation(userId, rotation);
    });
}

uint32_t IVRTCEngineImpl::updateRemoteAuxiliaryStreamRenderMode(const char *userId, int displayMode, int mirrorMode)
{
    // Same rule and same code for null as in updateRemoteRenderMode.
    if (userId == nullptr) {
        return RTC_ERR_CODE_WRONG_ORDER;
    }
    return VRTCForward(defaultConnection(__func__), [&](IVRTCConnectionImpl *c) {
        return c->updateRemoteAuxiliaryStreamRenderMode(userId, displayMode, mirrorMode);
    });
}

uint32_t IVRTCEngineImpl::setRemoteAuxiliaryStreamViewOrientation(const char *userId, int orientation)
{
    return VRTCForward(defaultConnection(__func__), [&](IVRTCConnectionImpl *c) {
        return c->setRemoteAuxiliaryStreamViewOrientation(userId, orientation);
    });
}

uint32_t IVRTCEngineImpl::enableStreamRecvPacketNotify(bool enable, int interval)
{
    return VRTCForward(defaultConnection(__func__),
                       [&](IVRTCConnectionImpl *c) { return c->enableStreamRecvPacketNotify(enable, interval); });
}

uint32_t IVRTCEngineImpl::renewAuthorization(const char *signature, uint64_t ctime)
{
    return VRTCForward(defaultConnection(__func__),
                       [&](IVRTCConnectionImpl *c) { return c->renewAuthorization(signature, ctime); });
}

uint32_t IVRTCEngineImpl::setAuxiliaryVideoEncodeSmooth(bool enable)
{
    return setAuxiliaryVideoEncodeSmoothCpp(enable);
}

uint32_t IVRTCEngineImpl::setCameraConfig(const VRTCCameraConfig *config)
{
    // Only the direction of the config is used. It becomes the default camera index, and the
    // result is 0 whatever the port answers.
    if (config == nullptr) {
        RTC_LOG_ERR("camera config is null");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    (void)VRTCGetPlatformPort().setDefaultCameraIndex(config->direction);
    return 0;
}

uint32_t IVRTCEngineImpl::setVideoEncoderMirror(int mirrorType)
{
    return VL_RTC_SetVideoEncoderMirror(mirrorType);
}

uint32_t IVRTCEngineImpl::updateLocalRenderMode(int displayMode, int mirrorMode)
{
    (void)VL_RTC_SetLocalViewDisplayMode(displayMode);
    // The display mode goes first and its result is discarded, so the mirror is set even if the
    // mode was refused. The caller's mirror value has to pass through VRTCMirrorMode before the
    // flat call gets it.
    return VL_RTC_SetLocalViewMirror(VRTCMirrorMode(mirrorMode));
}

uint32_t IVRTCEngineImpl::setExternalVideoCapture(bool enable, int format)
{
    return VL_RTC_SetExternalVideoCapture(static_cast<int32_t>(VRTCFlag(enable)), format);
}

uint32_t IVRTCEngineImpl::setAuxExternalVideoCapture(bool enable, int format)
{
    return VL_RTC_SetAuxExternalVideoCapture(static_cast<int32_t>(VRTCFlag(enable)), format);
}

uint32_t IVRTCEngineImpl::pushExternalVideoFrame(const VRTCExternalVideoFrame *frame)
{
    if (frame == nullptr) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // Converted before logging, so the log line shows what is really sent: for a frame that is not
    // a texture, textureId reads 0.
    const RtcVideoFrame flat = FlatFrame(*frame);
    LogPush(g_videoPushes, __func__, "pushExtenalVideo", flat);
    return VL_RTC_PushExternalVideoFrame(&flat);
}

uint32_t IVRTCEngineImpl::pushAuxExternalVideoFrame(const VRTCExternalVideoFrame *frame)
{
    if (frame == nullptr) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    const RtcVideoFrame flat = FlatFrame(*frame);
    LogPush(g_auxPushes, __func__, "pushExtenalData", flat);
    return VL_RTC_PushAuxExternalVideoFrame(&flat);
}

uint32_t IVRTCEngineImpl::setExternalVideoFrameOutput(bool localEnable, bool remoteEnable, VRTCImageBufferFormat format)
{
    // format is a by-value parameter, so its address is good for the duration of this call;
    // FrameOutput reads two fields from it and does not keep the pointer.
    return FrameOutput(kMediaVideo, localEnable, remoteEnable, &format);
}

uint32_t IVRTCEngineImpl::setAuxiliaryExternalVideoFrameOutput(bool localEnable, bool remoteEnable)
{
    return FrameOutput(kMediaAuxVideo, localEnable, remoteEnable, nullptr);
}

uint32_t IVRTCEngineImpl::setExternalMediaFrameOutput(bool localEnable, bool remoteEnable)
{
    // 0 is the audio media type, which VRTCExtMediaFrameOutput names kMediaAudio.
    return FrameOutput(0, localEnable, remoteEnable, nullptr);
}

uint32_t IVRTCEngineImpl::setVideoBeauty(bool enable, const VRTCBeautyOptions *options)
{
    (void)options;
    return VL_RTC_SetVideoBeauty(static_cast<int32_t>(VRTCFlag(enable)));
}

uint32_t IVRTCEngineImpl::setVideoBrighten(bool enable)
{
    return setVideoBrightenCpp(enable);
}

uint32_t IVRTCEngineImpl::setPriorRemoteVideoStreamType(int streamType)
{
    RTC_LOG_INF("setPriorRemoteVideoStreamType:%d", streamType);
    return VRTCForward(defaultConnection(__func__),
                       [&](IVRTCConnectionImpl *c) { return c->setPriorRemoteVideoStreamType(streamType); });
}

uint32_t IVRTCEngineImpl::setRemoteVideoStreamType(const char *userId, int streamType)
{
    // The null test comes first because the log line below masks the id.
    if (!UserIdGiven(__func__, userId)) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("VRTCVideoStreamType:userId=%s, %d", MaskedId(userId).buf, streamType);
    return VRTCForward(defaultConnection(__func__),
                       [&](IVRTCConnectionImpl *c) { return c->setRemoteVideoStreamType(userId, streamType); });
}

uint32_t IVRTCEngineImpl::setRemoteVideoAdjustResolution(bool enable)
{
    return VRTCForward(defaultConnection(__func__),
                       [&](IVRTCConnectionImpl *c) { return c->setRemoteVideoAdjustResolution(enable); });
}

uint32_t IVRTCEngineImpl::disableRejoinRoom(bool disable)
{
    return VRTCForward(defaultConnection(__func__), [&](IVRTCConnectionImpl *c) { return c->disableRejoinRoom(disable); });
}

uint32_t IVRTCEngineImpl::setEncrytionParam(const VRTCEncryptionConfig *config)
{
    // config is not tested here; what a null config means is up to the connection.
    return VRTCForward(defaultConnection(__func__), [&](IVRTCConnectionImpl *c) { return c->setEncryption(config); });
}

IVRTCScreenShareSourceList *IVRTCEngineImpl::getScreenShareSourceList()
{
    return nullptr;
}

uint32_t IVRTCEngineImpl::setScreenShareTarget(const VRTCScreenShareSourceInfo *source,
                                               const VRTCScreenCaptureOption *option)
{
    if (source == nullptr || option == nullptr) {
        RTC_LOG_ERR("setScreenShareTarget params is NULL");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("setScreenShareTarget sourceName: %s, type: %d", source->sourceName, static_cast<int>(source->type));
    // Sources of type 0 are refused without a name; other types may leave it empty.
    if (source->type == 0 && source->sourceName[0] == '\0') {
        RTC_LOG_ERR("screen capture sourceName is empty");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RtcScreenShareTarget target{};
    target.type = source->type;
    // The numeric source id travels in the pointer-sized view field. It is an identifier, not an
    // address to read through.
    target.view = reinterpret_cast<void *>(static_cast<uintptr_t>(source->sourceId));
    // The option says exclude and the target says capture, so the flag is inverted: excludeMouse
    // true gives 0.
    target.m_bCaptureMouse = option->excludeMouse ? 0U : 1U;
    target.rect = {option->left, option->top, option->right, option->bottom};
    // The copy below takes the whole array by the target's size. If the two arrays ever differ,
    // the build fails here instead of the copy reading past the source.
    static_assert(sizeof(target.sourceName) == sizeof(source->sourceName), "whole source name");
    std::memcpy(target.sourceName, source->sourceName, sizeof(target.sourceName));
    // Guarantees a terminator. A name that fills the array loses its last byte.
    target.sourceName[sizeof(target.sourceName) - 1] = '\0';
    // One side is widened before the subtraction, so extreme coordinates cannot overflow: right
    // 2147483647 and left -1 give 2147483648, which the width limit then refuses.
    const int64_t width = static_cast<int64_t>(option->right) - option->left;
    const int64_t height = static_cast<int64_t>(option->bottom) - option->top;
    // Each side is judged by itself. Left 10 and right 100 give 90, which is below 96 and refused;
    // left 100 and right 10 give -90, refused by the same test. Left 0 and right 1920 pass, and
    // equal edges give 0, which skips the limits.
    if ((width != 0 && (width < kMinShareWidth || width > kMaxShareWidth)) ||
        (height != 0 && (height < kMinShareHeight || height > kMaxShareHeight))) {
        RTC_LOG_ERR("rect params is error, %dx%d.", static_cast<int>(width), static_cast<int>(height));
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return VL_RTC_SelectScreenShareTarget(&target);
}

uint32_t IVRTCEngineImpl::setAuxiliaryVideoEncoderConfig(const VRTCAuxVideoEncParam *param)
{
    return setSubStreamEncParamCpp(param);
}

uint32_t IVRTCEngineImpl::changeUserName(const char *userName)
{
    return VRTCForward(defaultConnection(__func__), [&](IVRTCConnectionImpl *c) { return c->changeUserName(userName); });
}

uint32_t IVRTCEngineImpl::addHiddenShareWindow(void *view)
{
    // The second argument of the flat call below is 0 to hide a window and 1 to show it again.
    if (view == nullptr) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return VL_RTC_HiddenShareWindow(view, 0);
}

uint32_t IVRTCEngineImpl::removeHiddenShareWindow(void *view)
{
    // Without this test a null view would reach the flat call with flag 1, the very call
    // removeAllHiddenShareWindows makes, and one bad pointer would bring back all the hidden
    // windows.
    if (view == nullptr) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return VL_RTC_HiddenShareWindow(view, 1);
}

uint32_t IVRTCEngineImpl::removeAllHiddenShareWindows()
{
    return VL_RTC_HiddenShareWindow(nullptr, 1);
}

uint32_t IVRTCEngineImpl::setVideoEncodeResolutionMode(int mode)
{
    return setVideoEncodeResolutionModeCpp(mode);
}

uint32_t IVRTCEngineImpl::applyGSensorMode(int mode)
{
    return VRTCGetPlatformPort().applyGSensorMode(mode);
}

uint32_t IVRTCEngineImpl::setVideoWaterMark(void *image, float widthRatio, float xOffset, float yOffset)
{
    // Made on the first call and reused afterwards. The nothrow form leaves the pointer null on
    // failure, so a later call tries again.
    if (mWaterMarkObserver == nullptr) {
        mWaterMarkObserver = new (std::nothrow) VRTCWaterMarkVideoFrameObserver();
    }
    // The watermark is not drawn on this platform: the hook accepts it.
    (void)image, (void)widthRatio, (void)xOffset, (void)yOffset;
    return 0;
}

uint32_t IVRTCEngineImpl::createRenderer(void *param1, void *param2)
{
    return createRendererCpp(param1, param2);
}
