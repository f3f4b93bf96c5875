/* The guard between the engine's callbacks and release.
 *
 * Notify and frame callbacks arrive on service and media threads at any
 * time. Each enters the guard, which hands it the engine only while the
 * engine exists; release clears the engine and then waits until every
 * callback that got it has left, so no callback ever uses a destroyed
 * engine, connection, handler or engine-owned object. */
#ifndef DODADA_API_VRTC_ENGINE_GUARD_H
#define DODADA_API_VRTC_ENGINE_GUARD_H

class IVRTCEngineImpl;

/* A callback's use of the engine: the engine while it exists (null after
 * release started); the engine stays alive until the use ends. */
class VRTCEngineUse {
public:
    VRTCEngineUse();
    ~VRTCEngineUse();
    VRTCEngineUse(const VRTCEngineUse &) = delete;
    VRTCEngineUse &operator=(const VRTCEngineUse &) = delete;

    IVRTCEngineImpl *engine() const { return engine_; }
    explicit operator bool() const { return engine_ != nullptr; }

private:
    IVRTCEngineImpl *engine_;
};

/* The engine singleton, read without waiting. */
IVRTCEngineImpl *VRTCEngineGuardPeek();
/* Publishes the engine (creation). */
void VRTCEngineGuardPublish(IVRTCEngineImpl *engine);
/* Clears the engine and waits until no callback uses it any more, except
 * the uses held by the calling thread itself (a release from inside a
 * callback). Returns the engine that was published. */
IVRTCEngineImpl *VRTCEngineGuardWithdraw();

#endif
