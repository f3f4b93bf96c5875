#include "objc/vl_engine_lease.h"

#include <condition_variable>
#include <mutex>

using velora::rtc::IVRTCEngine;

namespace {

struct LeaseTable {
    std::mutex lock;
    std::condition_variable idle;
    IVRTCEngine *engine = nullptr;
    bool retiring = false;
    int held = 0;
};

LeaseTable &Table()
{
    static LeaseTable table;
    return table;
}

/* Leases the current thread holds (nested interface calls). */
thread_local int t_held = 0;

}  // namespace

VLEngineLease::VLEngineLease()
{
    LeaseTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    if (table.engine != nullptr && !table.retiring) {
        engine_ = table.engine;
        ++table.held;
        ++t_held;
    }
}

VLEngineLease::~VLEngineLease()
{
    if (engine_ == nullptr) {
        return;
    }
    LeaseTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    --table.held;
    --t_held;
    table.idle.notify_all();
}

IVRTCEngine *VLEngineInstall(IVRTCEngine *(*make)())
{
    LeaseTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    if (table.engine == nullptr && !table.retiring && make != nullptr) {
        table.engine = make();
    }
    return table.engine;
}

void VLEngineRetire()
{
    LeaseTable &table = Table();
    IVRTCEngine *engine = nullptr;
    {
        std::unique_lock<std::mutex> guard(table.lock);
        if (table.engine == nullptr || table.retiring) {
            return;
        }
        table.retiring = true;
        const int own = t_held;
        while (table.held > own) {
            table.idle.wait(guard);
        }
        engine = table.engine;
    }
    /* Callbacks the release raises may call into the interface: they find
     * no engine instead of waiting for this release. */
    engine->release();
    std::lock_guard<std::mutex> guard(table.lock);
    table.engine = nullptr;
    table.retiring = false;
}
