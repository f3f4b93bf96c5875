/* The informal extension (video super-resolution, user notifies, capture
 * and render parameters) and the screen-share source list.
 *
 * IVRTCEngine::getInformal(1, &informal) hands out the engine's informal
 * object with one reference for the caller: call release() once for each
 * object obtained. Its event handler runs on the notify thread and must be
 * set before the events it wants. */
#ifndef DODADA_RTC_IVRTC_INFORMAL_H
#define DODADA_RTC_IVRTC_INFORMAL_H

#include <cstdint>

#include "dodada/rtc/vrtc_types.h"

struct RtcRenderParam;
struct RtcCaptureParam;

namespace velora {
namespace rtc {

class IVRTCInformalEventHandler {
public:
    virtual ~IVRTCInformalEventHandler() {}
    virtual void onLoadSuperResolutionResult(int32_t infoCode) = 0;
    virtual void onUnloadSuperResolutionResult(int32_t infoCode) = 0;
    virtual void onRecvMediaPacketCount(uint64_t totalCount) = 0;
};

class IVRTCInformal {
public:
    virtual ~IVRTCInformal() {}
    virtual uint32_t setEventHandler(IVRTCInformalEventHandler *handler) = 0;
    /* The ability value, or the service's error code (90000001 and up). */
    virtual uint32_t getVideoSuperResolutionAbility() = 0;
    virtual uint32_t loadVideoSuperResolutionModel(const char *modelPath, int ability, int nums) = 0;
    virtual uint32_t unloadVideoSuperResolutionModel() = 0;
    virtual uint32_t enableVideoSuperResolution(bool enable) = 0;
    /* Gives up one reference. */
    virtual void release() = 0;
    virtual uint32_t setUserNotifyType(int type) = 0;
    virtual uint32_t setRenderParam(const RtcRenderParam *param) = 0;
    virtual uint32_t setCaptureParam(const RtcCaptureParam *param) = 0;
};

class IVRTCScreenShareSourceList {
public:
    virtual ~IVRTCScreenShareSourceList() {}
    virtual int32_t getSourceCount() = 0;
    virtual VRTCScreenShareSourceInfo getSourceInfo(int32_t index) = 0;
    virtual void release() = 0;
};

}  // namespace rtc
}  // namespace velora

#endif
