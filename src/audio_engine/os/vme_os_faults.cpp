// Fault injection and live-resource counts of the OS layer: tests make a
// chosen creation fail and check that every resource handed out was
// released again.
#include "audio_engine/os/vme_os_internal.h"

#include <atomic>

namespace {

std::atomic<VME_OS_FailFn> g_failHook{nullptr};
std::atomic<int32_t> g_live[VME_OS_RES_COUNT];

}  // namespace

void VME_OS_SetFailHook(VME_OS_FailFn fail)
{
    g_failHook.store(fail);
}

int32_t VME_OS_LiveCount(VME_OS_RES kind)
{
    return kind < VME_OS_RES_COUNT ? g_live[kind].load() : 0;
}

bool VmeOsRefused(VME_OS_RES kind)
{
    VME_OS_FailFn fail = g_failHook.load();
    return fail != nullptr && fail(kind) != 0;
}

void VmeOsCountUp(VME_OS_RES kind)
{
    g_live[kind].fetch_add(1);
}

void VmeOsCountDown(VME_OS_RES kind)
{
    g_live[kind].fetch_sub(1);
}
