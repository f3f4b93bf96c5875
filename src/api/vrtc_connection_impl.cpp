#include "api/vrtc_connection_impl.h"

#include <cstring>

#include "api/vrtc_frame_crypt.h"
#include "api/vrtc_platform_glue.h"
#include "dodada/rtc_join_room_info.h"
#include "dodada/vl_rtc_api.h"
#include "support/rtc_log.h"
#include "support/securec.h"

using velora::rtc::IVRTCConnectionEventHandler;
using velora::rtc::VRTCEncryptionConfig;
using velora::rtc::VRTCJoinParam;
using velora::rtc::VRTCViewInfo;

namespace {

constexpr uint32_t kMediaTypeAudioVideo = 1;
constexpr int32_t kModeBuiltIn = 1;
constexpr int32_t kModeApplication = 2;

uint32_t Flag(bool value)
{
    return value ? 1U : 0U;
}

}  // namespace

IVRTCConnectionImpl::IVRTCConnectionImpl()
    : handle_(RTC_ROOM_HANDLE_NONE), eventHandler_(nullptr), roomId_{}, videoFrameObserver_(nullptr)
{
}

IVRTCConnectionImpl::~IVRTCConnectionImpl() = default;

void IVRTCConnectionImpl::destroyConnection()
{
    if (handle_ != RTC_ROOM_HANDLE_NONE) {
        VL_RTC_DestroyConnection(handle_);
    }
}

const char *IVRTCConnectionImpl::getRoomId()
{
    return roomId_;
}

uint32_t IVRTCConnectionImpl::enableStreamRecvPacketNotify(bool enable, int interval)
{
    return VL_RTC_EnableStreamRecvPacketNotify(handle_, Flag(enable), interval);
}

uint32_t IVRTCConnectionImpl::setEncryption(const VRTCEncryptionConfig *config)
{
    if (config == nullptr) {
        RTC_LOG_ERR("encryption config is null");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    uint32_t ret = VL_RTC_EnableSrtp(handle_, 1);
    if (ret != 0) {
        RTC_LOG_ERR("VL_RTC_EnableSrtp failed");
        return ret;
    }
    RtcExtEncryptionConfig ext{};
    ext.enableExtEncrypt = static_cast<uint32_t>(config->cryptionMode);
    if (config->cryptionMode == kModeBuiltIn) {
        const char *key = config->cryptionSec != nullptr ? config->cryptionSec : "";
        const auto keyLen = static_cast<uint32_t>(strnlen(key, UINT32_MAX));
        const VRTCFrameCipherOps &ops = VRTCGetFrameCipherOps();
        const int32_t videoRet = ops.videoSetKey(key, keyLen);
        if (videoRet != 0) {
            RTC_LOG_ERR("SetEncryptSec failed");
            return static_cast<uint32_t>(videoRet);
        }
        ret = ops.audioSetKey(key, keyLen);
        if (ret != 0) {
            RTC_LOG_ERR("Audio SetEncryptSec failed");
            return ret;
        }
        ext.encryptCallback = reinterpret_cast<void *>(&EncryptFrameCallback);
        ext.decryptCallback = reinterpret_cast<void *>(&DecryptFrameCallback);
    } else if (config->cryptionMode == kModeApplication) {
        RtcFrameCryptCallback encrypt = nullptr;
        RtcFrameCryptCallback decrypt = nullptr;
        getEncDecryptFrameCallbacks(&encrypt, &decrypt);
        if (encrypt == nullptr || decrypt == nullptr) {
            RTC_LOG_ERR("encDecryptCall is null");
            return RTC_ERR_CODE_PARAM_ERROR;
        }
        ext.encryptCallback = reinterpret_cast<void *>(encrypt);
        ext.decryptCallback = reinterpret_cast<void *>(decrypt);
    }
    return VL_RTC_SetExtEncryptionConfig(handle_, &ext);
}

uint32_t IVRTCConnectionImpl::joinRoom(const VRTCJoinParam *param)
{
    if (param == nullptr) {
        RTC_LOG_ERR("join param is null");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RtcJoinRoomInfo info{};
    info.mediaType = kMediaTypeAudioVideo;
    const uint32_t prepared = VRTCGetPlatformPort().rtcPrepareforJoinroom();
    RTC_LOG_INF("joinroom rtcPrepareforJoinroom. ret = %u", prepared);
    const char *roomId = getRoomId();
    if (roomId == nullptr || strcpy_s(info.roomId, sizeof(info.roomId), roomId) != 0) {
        RTC_LOG_ERR("get roomId fail");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RtcUserInfo &user = info.userInfo;
    if (strcpy_s(user.userId, sizeof(user.userId), param->userId) != 0) {
        RTC_LOG_ERR("userId strcpy_s fail");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (strcpy_s(user.userName, sizeof(user.userName), param->userName) != 0) {
        RTC_LOG_ERR("userName strcpy_s fail");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    user.ctime = param->ctime;
    if (strcpy_s(user.optionInfo, sizeof(user.optionInfo), param->optionInfo) != 0) {
        RTC_LOG_WARN("optionInfo strcpy_s fail");
        user.optionInfo[0] = '\0';
    }
    user.scenario = param->scenario;
    if (strcpy_s(user.authorization, sizeof(user.authorization), param->authorization) != 0) {
        RTC_LOG_WARN("authorization strcpy_s fail");
        user.authorization[0] = '\0';
    }
    user.sfuType = param->sfuType;
    user.role = static_cast<uint32_t>(param->role);
    info.autoSubscribeAudio = Flag(param->autoSubscribeAudio);
    info.autoSubscribeVideo = Flag(param->autoSubscribeVideo);
    const uint32_t ret = VL_RTC_JoinRoom(handle_, &info);
    // The record carries the authorization: wipe the stack copy.
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    if (ret != 0) {
        return ret;
    }
    const uint32_t after = VRTCGetPlatformPort().afterJoinRoom(roomId_);
    RTC_LOG_INF("joinroom setCameraFront. ret = %u", after);
    return 0;
}

uint32_t IVRTCConnectionImpl::leaveRoom()
{
    return VL_RTC_LeaveRoom(handle_);
}

uint32_t IVRTCConnectionImpl::renewAuthorization(const char *authorization, uint64_t ctime)
{
    return VL_RTC_RenewSignature(handle_, authorization, ctime);
}

uint32_t IVRTCConnectionImpl::disableRejoinRoom(bool disable)
{
    return VL_RTC_DisableRejoinRoom(handle_, Flag(disable));
}

uint32_t IVRTCConnectionImpl::changeUserRole(int role, const char *authorization, uint64_t ctime)
{
    if (authorization != nullptr) {
        return VL_RTC_SetUserRoleWithSignature(handle_, role, authorization, ctime);
    }
    return VL_RTC_SetUserRole(handle_, role);
}

uint32_t IVRTCConnectionImpl::muteRemoteAudio(const char *userId, bool mute)
{
    return VL_RTC_MuteRemoteAudio(handle_, userId, Flag(mute));
}

uint32_t IVRTCConnectionImpl::muteAllRemoteAudio(bool mute)
{
    return VL_RTC_MuteAllRemoteAudio(handle_, Flag(mute));
}

uint32_t IVRTCConnectionImpl::setPriorRemoteVideoStreamType(int type)
{
    return VL_RTC_SetPriorRemoteVideoStreamType(handle_, static_cast<uint32_t>(type));
}

uint32_t IVRTCConnectionImpl::setupAllRemoteView(unsigned count, const VRTCViewInfo *views)
{
    return setupAllRemoteViewCpp(handle_, count, views);
}

uint32_t IVRTCConnectionImpl::setupRemoteView(const char *userId, void *view)
{
    return setupRemoteViewCpp(handle_, userId, view);
}

uint32_t IVRTCConnectionImpl::startRemoteStreamView(const char *userId, void *view, int streamType,
                                                    bool disableAdjustRes)
{
    return startRemoteStreamViewCpp(handle_, userId, view, streamType, disableAdjustRes);
}

uint32_t IVRTCConnectionImpl::stopRemoteStreamView(const char *userId)
{
    return stopRemoteStreamViewCpp(handle_, userId);
}

uint32_t IVRTCConnectionImpl::setRemoteVideoStreamType(const char *userId, int type)
{
    return setRemoteVideoStreamTypeCpp(handle_, userId, static_cast<uint32_t>(type));
}

uint32_t IVRTCConnectionImpl::setRemoteViewRotation(const char *userId, int rotation)
{
    return setRemoteViewRotationCpp(handle_, userId, rotation);
}

uint32_t IVRTCConnectionImpl::updateRemoteRenderMode(const char *userId, int displayMode, int mirrorMode)
{
    const uint32_t display = VL_RTC_SetRemoteViewDisplayMode(handle_, userId, displayMode);
    const uint32_t mirror = VL_RTC_SetRemoteViewMirrorMode(handle_, userId, VRTCMirrorMode(mirrorMode));
    return (display != 0 && mirror != 0) ? 1U : 0U;
}

uint32_t IVRTCConnectionImpl::setLocalViewMirror(int displayMode, int mirrorMode)
{
    (void)VL_RTC_SetLocalViewDisplayMode(displayMode);
    return VL_RTC_SetLocalViewMirror(VRTCMirrorMode(mirrorMode));
}

uint32_t IVRTCConnectionImpl::setRemoteViewOrientation(const char *userId, int orientation)
{
    return setRemoteViewOrientationCpp(handle_, userId, orientation);
}

uint32_t IVRTCConnectionImpl::startRemoteAuxiliaryStreamView(const char *userId, void *view)
{
    return startRemoteAuxiliaryStreamViewCpp(handle_, userId, view);
}

uint32_t IVRTCConnectionImpl::stopRemoteAuxiliaryStreamView(const char *userId)
{
    return stopRemoteAuxiliaryStreamViewCpp(handle_, userId);
}

uint32_t IVRTCConnectionImpl::setRemoteAuxiliaryStreamViewRotation(const char *userId, int rotation)
{
    return VL_RTC_SetRemoteAuxiliaryStreamViewRotation(handle_, userId, rotation);
}

uint32_t IVRTCConnectionImpl::setRemoteAuxiliaryStreamViewOrientation(const char *userId, int orientation)
{
    return setRemoteAuxiliaryStreamViewOrientationCpp(handle_, userId, orientation);
}

uint32_t IVRTCConnectionImpl::updateRemoteAuxiliaryStreamRenderMode(const char *userId, int displayMode,
                                                                    int mirrorMode)
{
    const uint32_t mirror = VL_RTC_SetRemoteSubStreamViewMirrorMode(handle_, userId, VRTCMirrorMode(mirrorMode));
    const uint32_t display = VL_RTC_SetRemoteSubStreamViewDisplayMode(handle_, userId, displayMode);
    return (display != 0 && mirror != 0) ? 1U : 0U;
}

uint32_t IVRTCConnectionImpl::pullRemoteVideo(const char *userId, bool pull)
{
    return VL_RTC_MuteRemoteVideo(handle_, userId, Flag(!pull));
}

uint32_t IVRTCConnectionImpl::pullAllRemoteVideo(bool pull)
{
    return VL_RTC_MuteAllRemoteVideo(handle_, Flag(!pull));
}

uint32_t IVRTCConnectionImpl::setRemoteVideoAdjustResolution(bool enable)
{
    return VL_RTC_SetRemoteVideoAdjustResolution(handle_, Flag(enable));
}

uint32_t IVRTCConnectionImpl::changeUserName(const char *userName)
{
    return VL_RTC_ChangeUserName(handle_, userName);
}

uint32_t IVRTCConnectionImpl::adjustPlaybackVolume(const char *userId, int volume)
{
    return VL_RTC_AdjustUserPlaybackVolume(handle_, userId, static_cast<uint32_t>(volume));
}

uint32_t IVRTCConnectionImpl::setAudioConfig(int level, int scene)
{
    return VL_RTC_SetAudioConfig(static_cast<uint32_t>(level), static_cast<uint32_t>(scene));
}

RtcRoomHandle IVRTCConnectionImpl::getHandle() const
{
    return handle_;
}

void IVRTCConnectionImpl::attachHandle(RtcRoomHandle handle, IVRTCConnectionEventHandler *eventHandler)
{
    handle_ = handle;
    eventHandler_.store(eventHandler);
}

uint32_t IVRTCConnectionImpl::bindRoomId(const char *roomId)
{
    if (strcpy_s(roomId_, sizeof(roomId_), roomId) != 0) {
        RTC_LOG_ERR("roomId strcpy_s fail");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return VL_RTC_ConnectionBindRoomId(handle_, roomId);
}

uint32_t IVRTCConnectionImpl::setVideoFrameObserver(velora::rtc::IVRTCConnectionVideoFrameObserver *observer)
{
    videoFrameObserver_.store(observer);
    RtcMediaProcessEnableParam param{};
    param.type = 1;
    param.preEnable = observer != nullptr ? 1U : 0U;
    param.postEnable = observer != nullptr ? 1U : 0U;
    return VL_RTC_SetMediaProcessEnable(handle_, &param);
}
