/* The informal extension and the screen-share source list. */
#ifndef DODADA_API_VRTC_INFORMAL_H
#define DODADA_API_VRTC_INFORMAL_H

#include <atomic>
#include <cstdint>
#include <map>

#include "dodada/rtc/ivrtc_informal.h"

class IVRTCInformalImpl : public velora::rtc::IVRTCInformal {
public:
    uint32_t setEventHandler(velora::rtc::IVRTCInformalEventHandler *handler) override;
    uint32_t getVideoSuperResolutionAbility() override;
    uint32_t loadVideoSuperResolutionModel(const char *modelPath, int ability, int nums) override;
    uint32_t unloadVideoSuperResolutionModel() override;
    uint32_t enableVideoSuperResolution(bool enable) override;
    /* Gives up one reference; below none the object deletes itself (the
     * engine's own reference is not counted). */
    void release() override;
    uint32_t setUserNotifyType(int type) override;
    uint32_t setRenderParam(const RtcRenderParam *param) override;
    uint32_t setCaptureParam(const RtcCaptureParam *param) override;

    void addRef() { ++refCount_; }
    /* Notifies 45, 67 and 68 (notify thread). */
    void notifyCallback(uint32_t notifyId, int32_t infoCode, const void *body);

private:
    ~IVRTCInformalImpl() override = default;

    std::atomic<velora::rtc::IVRTCInformalEventHandler *> eventHandler_{nullptr};
    std::atomic<int32_t> refCount_{0};
};

class VRTCScreenShareSourceList : public velora::rtc::IVRTCScreenShareSourceList {
public:
    int32_t getSourceCount() override { return count_; }
    velora::rtc::VRTCScreenShareSourceInfo getSourceInfo(int32_t index) override;
    void release() override;

private:
    int32_t count_ = 0;
    std::map<int32_t, velora::rtc::VRTCScreenShareSourceInfo> sources_;
};

#endif
