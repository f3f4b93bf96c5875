#include "api/vrtc_informal.h"

#include <cstring>

#include "api/vrtc_platform_glue.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/vl_rtc_api.h"
#include "support/rtc_log.h"

uint32_t IVRTCInformalImpl::setEventHandler(velora::rtc::IVRTCInformalEventHandler *handler)
{
    eventHandler_.store(handler);
    return 0;
}

uint32_t IVRTCInformalImpl::getVideoSuperResolutionAbility()
{
    uint32_t ability = 0;
    const uint32_t ret = VL_RTC_GetVideoSuperResolutionAbility(&ability);
    return ret == 0 ? ability : ret;
}

uint32_t IVRTCInformalImpl::loadVideoSuperResolutionModel(const char *modelPath, int ability, int nums)
{
    if (modelPath == nullptr) {
        RTC_LOG_ERR("modelPath is null");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return VL_RTC_LoadVideoSuperResolutionModel(modelPath, ability, nums);
}

uint32_t IVRTCInformalImpl::unloadVideoSuperResolutionModel()
{
    return VL_RTC_UnloadVideoSuperResolutionModel();
}

uint32_t IVRTCInformalImpl::enableVideoSuperResolution(bool enable)
{
    return VL_RTC_EnableVideoSuperResolution(enable ? 1 : 0);
}

void IVRTCInformalImpl::release()
{
    if (--refCount_ < 0) {
        delete this;
    }
}

uint32_t IVRTCInformalImpl::setUserNotifyType(int type)
{
    return setUserNotifyTypeCpp(static_cast<uint32_t>(type));
}

uint32_t IVRTCInformalImpl::setRenderParam(const RtcRenderParam *param)
{
    return VL_RTC_SetRenderParam(param);
}

uint32_t IVRTCInformalImpl::setCaptureParam(const RtcCaptureParam *param)
{
    return VL_RTC_SetCaptureParam(param);
}

void IVRTCInformalImpl::notifyCallback(uint32_t notifyId, int32_t infoCode, const void *body)
{
    velora::rtc::IVRTCInformalEventHandler *handler = eventHandler_.load();
    if (handler == nullptr) {
        return;
    }
    switch (notifyId) {
        case RTC_NOTIFY_LOAD_SUPER_RESOLUTION_RESULT:
            handler->onLoadSuperResolutionResult(infoCode);
            break;
        case RTC_NOTIFY_UNLOAD_SUPER_RESOLUTION_RESULT:
            handler->onUnloadSuperResolutionResult(infoCode);
            break;
        case RTC_NOTIFY_RECV_MEDIA_PACKET_COUNT:
            if (body != nullptr) {
                uint64_t total = 0;
                std::memcpy(&total, body, sizeof(total));
                handler->onRecvMediaPacketCount(total);
            }
            break;
        default:
            break;
    }
}

velora::rtc::VRTCScreenShareSourceInfo VRTCScreenShareSourceList::getSourceInfo(int32_t index)
{
    return sources_[index];
}

void VRTCScreenShareSourceList::release()
{
    sources_.clear();
    count_ = 0;
}
