#include "api/vrtc_engine_guard.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

std::atomic<IVRTCEngineImpl *> g_engine{nullptr};
std::atomic<int> g_inUse{0};
std::atomic<bool> g_waiting{false};
std::mutex g_waitMutex;
std::condition_variable g_left;
thread_local int t_ownUses = 0;

}  // namespace

VRTCEngineUse::VRTCEngineUse()
{
    // Counting first and reading second (both sequentially consistent)
    // pairs with Withdraw's clear-then-count: a use either sees no engine or
    // is counted before the engine goes.
    g_inUse.fetch_add(1);
    ++t_ownUses;
    engine_ = g_engine.load();
}

VRTCEngineUse::~VRTCEngineUse()
{
    --t_ownUses;
    g_inUse.fetch_sub(1);
    // A release waiting now rechecks under the mutex; one that starts to
    // wait later sees the lower count itself.
    if (g_waiting.load()) {
        std::lock_guard<std::mutex> lock(g_waitMutex);
        g_left.notify_all();
    }
}

IVRTCEngineImpl *VRTCEngineGuardPeek()
{
    return g_engine.load();
}

void VRTCEngineGuardPublish(IVRTCEngineImpl *engine)
{
    g_engine.store(engine);
}

IVRTCEngineImpl *VRTCEngineGuardWithdraw()
{
    IVRTCEngineImpl *engine = g_engine.exchange(nullptr);
    const int own = t_ownUses;
    g_waiting.store(true);
    {
        std::unique_lock<std::mutex> lock(g_waitMutex);
        g_left.wait(lock, [own] { return g_inUse.load() <= own; });
    }
    g_waiting.store(false);
    return engine;
}
