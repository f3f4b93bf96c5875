// The video API's process-wide engine state.
#include "video_engine/api/vme_v_engine_state.h"

#include <condition_variable>

#include "video_engine/api/vme_v_enc_api.h"
#include "video_engine/api/vme_v_version.h"
#include "video_engine/api/vme_video_util.h"

namespace {

// Holds the one engine block, the init flag and the init count behind accessor functions, and
// supplies the entry frames that API functions go through. A frame refuses bad arguments first;
// VmeVLockInited then tests the flag, takes the engine mutex, waits until no call is outside it
// and tests the flag again, and after that the entry banner is traced. The caller owns the
// unique_lock, so the mutex stays held for its body. The teardown reaches channel code through the
// operations table kept here, which starts out empty.
VmeVEngineBlock g_engine;
std::atomic<uint32_t> g_inited{0};
std::atomic<int32_t> g_initCount{0};
// Stands in whenever no table is installed, so g_channelOps never holds null and readers may
// dereference it at once.
const VmeVChannelOps kNoChannelOps{};
// API calls out of the engine mutex (VmeVLeaveEngineLock), counted under
// the mutex; the condition is signalled as each comes back.
uint32_t g_outsideCalls = 0;
std::condition_variable g_outsideReturned;
std::atomic<const VmeVChannelOps *> g_channelOps{&kNoChannelOps};

}  // namespace

VmeVEngineBlock &VmeVEngine()
{
    return g_engine;
}

std::mutex &VmeVEngineMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::mutex &VmeVCallbackMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::atomic<uint32_t> &VmeVEngineInited()
{
    return g_inited;
}

std::atomic<int32_t> &VmeVInitCount()
{
    return g_initCount;
}

uint32_t VmeVCheckInited()
{
    if (g_inited.load() == 0) {
        VME_V_API_ERROR("VME Video Engine is not inited!");
        return VME_V_ERR_NOT_INITED;
    }
    return 0;
}

// lock must come in without the engine mutex: the temporary locks it before the assignment and
// would block on a mutex this thread already holds.
uint32_t VmeVLockInited(std::unique_lock<std::mutex> &lock)
{
    if (VmeVCheckInited() != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    lock = std::unique_lock<std::mutex>(VmeVEngineMutex());
    // An exit can finish while this thread blocks on the mutex or sleeps here, so the flag read
    // before locking no longer counts and is tested again below.
    g_outsideReturned.wait(lock, [] { return g_outsideCalls == 0; });
    if (g_inited.load() == 0) {
        lock.unlock();
        VME_V_API_ERROR("VME Video Engine is not inited!");
        return VME_V_ERR_NOT_INITED;
    }
    return 0;
}

void VmeVLeaveEngineLock(std::unique_lock<std::mutex> &lock)
{
    ++g_outsideCalls;
    lock.unlock();
}

void VmeVReturnToEngineLock(std::unique_lock<std::mutex> &lock)
{
    // Locks directly, because VmeVLockInited would wait for this call's own count to drop and
    // never return.
    lock.lock();
    --g_outsideCalls;
    g_outsideReturned.notify_all();
}

// Keeps the pointer without copying the table, so ops must outlive its installation.
void VmeVSetChannelOps(const VmeVChannelOps *ops)
{
    g_channelOps.store(ops != nullptr ? ops : &kNoChannelOps);
}

void VmeVAddChannelOps(void (*add)(VmeVChannelOps &table))
{
    static VmeVChannelOps table;
    // A table installed from elsewhere is copied in first so that its entries survive. Once one
    // kind has added its entries the static table itself is installed, and a second kind adds
    // beside them without a copy. After VmeVSetChannelOps(nullptr) the next add starts again from
    // the empty table.
    if (g_channelOps.load() != &table) {
        table = *g_channelOps.load();
    }
    add(table);
    g_channelOps.store(&table);
}

const VmeVChannelOps &VmeVChannelOpsTable()
{
    return *g_channelOps.load();
}

uint32_t VmeVFindHandle(void *const *slots, int32_t size, const void *handle, const char *tag, const char *name,
                        const char *kind)
{
    if (g_inited.load() == 0) {
        VME_V_API_ERROR("%s VME Video Engine is not inited!", tag);
        return VME_V_ERR_NOT_INITED;
    }
    if (handle == nullptr) {
        VME_V_API_ERROR("%s %s is NULL!", tag, name);
        return VME_V_ERR_INVALID_HANDLE;
    }
    // FindHandleSlot answers size when nothing matches: with the 3 capture slots, 0 to 2 is a hit
    // and 3 a miss.
    if (FindHandleSlot(slots, size, handle) == size) {
        VME_V_API_ERROR("%s %s(%p) has been deleted by another thread, or %s is not invalid %s handle.", tag, name,
                        handle, name, kind);
        return VME_V_ERR_INVALID_HANDLE;
    }
    return 0;
}

uint32_t VmeVEnter(std::unique_lock<std::mutex> &lock, const char *function)
{
    if (VmeVLockInited(lock) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    vme_engine::TraceFxnIn(function);
    return 0;
}

uint32_t VmeVEnterWithArgument(std::unique_lock<std::mutex> &lock, const char *function, const void *argument,
                               const char *nullLine)
{
    // Refused ahead of the init check, so a null argument gives VME_V_ERR_INVALID_PARAM even while
    // the engine is down.
    if (argument == nullptr) {
        VME_V_API_ERROR("%s", nullLine);
        return VME_V_ERR_INVALID_PARAM;
    }
    return VmeVEnter(lock, function);
}

uint32_t VmeVEnterWithArgument(uint32_t (*enter)(std::unique_lock<std::mutex> &, const char *, void *),
                               std::unique_lock<std::mutex> &lock, const char *function, void *handle,
                               const void *argument, const char *nullLine)
{
    if (argument == nullptr) {
        VME_V_API_ERROR("%s", nullLine);
        return VME_V_ERR_INVALID_PARAM;
    }
    return enter(lock, function, handle);
}

uint32_t VmeVEnterHandle(std::unique_lock<std::mutex> &lock, const char *function, const char *name, void *handle,
                         uint32_t (*check)(const void *))
{
    if (VmeVEnter(lock, function) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    vme_engine::TraceIn(1, "%-37s%p", name, handle);
    // A refusal here leaves lock holding the mutex; it is let go when the caller's unique_lock
    // goes out of scope.
    return check(handle);
}

uint32_t VmeVEnterCreate(std::unique_lock<std::mutex> &lock, const char *function, const char *tag,
                         const char *outName, void *out, const char *flagName, uint32_t flag, const char *typeName,
                         uint32_t type)
{
    if (out == nullptr) {
        VME_V_API_ERROR("%s %s is NULL!", tag, outName);
        return VME_V_ERR_INVALID_PARAM;
    }
    // type is unsigned, so testing the upper bound alone covers the range.
    if (type > VME_V_DATATYPE_ONLY_RTCP) {
        VME_V_API_ERROR("%s eChannelType(%d) out of range[%d, %d]", tag, static_cast<int>(type), 0, 2);
        return VME_V_ERR_INVALID_PARAM;
    }
    if (VmeVEnter(lock, function) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    vme_engine::TraceIn(1, "%-37s%p\r\n                %-37s%u\r\n                %-37s%u", outName, out, flagName, flag,
                        typeName, type);
    return 0;
}

void VmeVCreated(const char *function, const char *name, void *handle)
{
    vme_engine::TraceOut(1, "%-37s%p  %s  %s  %s  %s", name, handle, "OS and version", kVmeVProductString,
                         kVmeVVersionString, VmeVBuildStamp());
    vme_engine::TraceFxnOut(function);
}

uint32_t VmeVRefuseUnsupported(const char *line)
{
    VME_V_API_ERROR("%s", line);
    return VME_V_ERR_NOT_SUPPORTED;
}

uint32_t VmeVEnterUnchecked(std::unique_lock<std::mutex> &lock, const char *function, const char *name, void *handle)
{
    return VmeVEnterHandle(lock, function, name, handle, [](const void *) -> uint32_t { return 0; });
}
