/* The engine object under the Objective-C interface and the leases its
 * calls hold on it. A call takes a lease for as long as it uses the engine;
 * the interface's release waits until no other lease is held before it
 * releases the engine, and from the moment it starts, new leases are
 * refused, so a call racing the release either finishes first or finds no
 * engine. A call made on a thread that holds a lease already (an engine
 * callback calling back into the interface) does not hold the release up. */
#ifndef DODADA_SRC_OBJC_VL_ENGINE_LEASE_H
#define DODADA_SRC_OBJC_VL_ENGINE_LEASE_H

#include "dodada/rtc/ivrtc_engine.h"

class VLEngineLease {
public:
    VLEngineLease();
    ~VLEngineLease();
    VLEngineLease(const VLEngineLease &) = delete;
    VLEngineLease &operator=(const VLEngineLease &) = delete;

    /* The engine, or null when there is none or it is being released. */
    velora::rtc::IVRTCEngine *get() const { return engine_; }
    velora::rtc::IVRTCEngine *operator->() const { return engine_; }
    explicit operator bool() const { return engine_ != nullptr; }

private:
    velora::rtc::IVRTCEngine *engine_ = nullptr;
};

/* Installs the engine unless one is installed; returns the installed one. */
velora::rtc::IVRTCEngine *VLEngineInstall(velora::rtc::IVRTCEngine *(*make)());
/* Refuses new leases, waits until the leases of other threads are given
 * back, then releases the engine and forgets it. */
void VLEngineRetire();

#endif
