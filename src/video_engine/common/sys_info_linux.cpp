// System information on Linux: the host sets the application state through
// DeviceStateManager (it has no platform notifications to follow); uname,
// sysconf and sysinfo give the device texts, processors and memory;
// getrandom(2) gives the seed.
#include <sys/random.h>
#include <sys/sysinfo.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "support/securec.h"
#include "video_engine/common/monotonic_time.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// State set through SetAppState and the flag that it was set; the host's
// state. Shared by every SysInfoGetWrapper.
std::atomic<uint8_t> g_appState{0};
std::atomic<bool> g_appStateSet{false};
std::atomic<uint8_t> g_hostAppState{0};

// 0 means not asked yet; DetectNumberOfCores moves it to 1.
std::atomic<int32_t> g_coreCount{0};
// Counts every overrun, including those that are not reported.
std::atomic<uint32_t> g_sleepOverruns{0};
std::atomic<SleepFunction> g_sleepHook{nullptr};
std::atomic<MillisecondClock> g_clockHook{nullptr};

constexpr int kSleepOverrunMarginMs = 10;
constexpr uint32_t kSleepReportEvery = 50;

class SysInfoGetLinux : public SysInfoGetWrapper {
public:
    int32_t SetAppState(uint8_t state) override
    {
        // The value goes in before the flag, so a reader that sees the flag set also sees a state
        // stored by SetAppState and not the initial 0.
        g_appState.store(state);
        g_appStateSet.store(true);
        return 0;
    }
    int32_t GetAppState(uint8_t &state) override
    {
        state = g_appStateSet.load() ? g_appState.load() : DeviceStateManager::SharedManager().GetAppState();
        return 0;
    }
};

// The arrays start zeroed, so a failed uname leaves empty strings rather than garbage.
struct DeviceTexts {
    char machine[65] = {};
    char systemName[65] = {};
    char release[65] = {};
};

const DeviceTexts &Texts()
{
    // The static's initialiser runs once, even with several first callers, and the texts are never
    // changed afterwards. The pointers the getters hand out therefore stay valid and need no
    // freeing.
    static const DeviceTexts texts = [] {
        DeviceTexts read;
        struct utsname name {};
        if (uname(&name) == 0) {
            (void)strncpy_s(read.machine, sizeof(read.machine), name.machine, sizeof(read.machine) - 1);
            (void)strncpy_s(read.systemName, sizeof(read.systemName), name.sysname, sizeof(read.systemName) - 1);
            (void)strncpy_s(read.release, sizeof(read.release), name.release, sizeof(read.release) - 1);
        }
        return read;
    }();
    return texts;
}

void RealSleep(uint32_t microseconds)
{
    (void)usleep(microseconds);
}

}  // namespace

SysInfoGetWrapper *SysInfoGetWrapper::Create()
{
    return new SysInfoGetLinux();
}

DeviceStateManager &DeviceStateManager::SharedManager()
{
    static DeviceStateManager manager;
    return manager;
}

void DeviceStateManager::SetApplicationState(uint8_t state)
{
    g_hostAppState.store(state);
}

uint8_t DeviceStateManager::GetAppState() const
{
    return g_hostAppState.load();
}

const char *GetDeviceModelString()
{
    return Texts().machine;
}

const char *GetDeviceModel()
{
    return Texts().machine;
}

const char *GetDeviceLocalizedModel()
{
    return Texts().machine;
}

const char *GetSystemName()
{
    return Texts().systemName;
}

float GetSystemVersion()
{
    unsigned major = 0;
    unsigned minor = 0;
    // One converted number is enough: a release of "6" leaves minor at 0 and gives 6.0, while text
    // without a leading number gives 0.
    if (sscanf_s(Texts().release, "%u.%u", &major, &minor) < 1) {
        return 0.0f;
    }
    // The divisor places the minor number behind the decimal point: 6.1 is 6 + 1/10, and 5.15 is 5
    // + 15/100.
    return static_cast<float>(major) + static_cast<float>(minor) / (minor >= 10 ? 100.0f : 10.0f);
}

int32_t GetProcessorCount()
{
    static const int32_t count = [] {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        // sysconf gives -1 on failure; callers then get 1, so the count is at least one.
        return online > 0 ? static_cast<int32_t>(online) : 1;
    }();
    return count;
}

int64_t GetPhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return -1;
    }
    // Widened before multiplying, so the product is formed in 64 bits even where long is 32 bits.
    return static_cast<int64_t>(pages) * pageSize;
}

int64_t GetFreeMemoryMiB()
{
    struct sysinfo info {};
    if (sysinfo(&info) != 0) {
        return -1;
    }
    // freeram counts units of mem_unit bytes. Dividing last rounds down only once: 3,000,000 free
    // bytes give 2.
    return static_cast<int64_t>(info.freeram) * info.mem_unit / (1024 * 1024);
}

int32_t DetectNumberOfCores()
{
    int32_t expected = 0;
    // Only the caller that changes 0 to 1 logs the warning; later or simultaneous callers fail the
    // exchange and just read the 1.
    if (g_coreCount.compare_exchange_strong(expected, 1)) {
        VME_TRACE(kTraceModule, kTraceWarning, -1, "No function to get number of cores");
    }
    return g_coreCount.load();
}

int64_t GetMicroseconds()
{
    struct timeval now {};
    (void)gettimeofday(&now, nullptr);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

void SleepMS(int ms)
{
    // Both hooks are read once, so the start and end times come from the same clock even if the
    // hooks are replaced during the sleep.
    const MillisecondClock clockHook = g_clockHook.load();
    const SleepFunction sleepHook = g_sleepHook.load();
    auto now = [clockHook] { return clockHook != nullptr ? clockHook() : MonotonicMilliseconds(); };
    const int64_t start = now();
    const uint32_t microseconds = ms > 0 ? static_cast<uint32_t>(ms) * 1000u : 0u;
    (sleepHook != nullptr ? sleepHook : &RealSleep)(microseconds);
    const int64_t elapsed = now() - start;
    // The margin itself is still allowed: for ms = 20, an elapsed time of 30 passes and 31 counts
    // as an overrun.
    if (elapsed > static_cast<int64_t>(ms) + kSleepOverrunMarginMs) {
        // fetch_add returns the count before this overrun, so the 1st, 51st and 101st are
        // reported.
        if (g_sleepOverruns.fetch_add(1) % kSleepReportEvery == 0) {
            // The system woke the thread late (a busy machine): a timing
            // warning, as a send the system held up is.
            VME_TRACE(kTraceTiming, kTraceWarning, -1, "SleepMs Exception, Need sleep time :%d but Real Sleep time :%lld",
                      ms, static_cast<long long>(elapsed));
            TraceReport("SEND_PROCESS_TAG", "SleepMs Exception, Need sleep time :%d, but Real Sleep ms: %lld", ms,
                        static_cast<long long>(elapsed));
        }
    }
}

EventTypeWrapper WaitForEventMS(EventWrapper &event, uint32_t ms)
{
    const SleepFunction sleepHook = g_sleepHook.load();
    if (sleepHook == nullptr) {
        return event.Wait(ms);
    }
    // A zero wait only polls, so an event that is already set is reported without calling the
    // hook.
    if (event.Wait(0) == kEventSignaled) {
        return kEventSignaled;
    }
    // Capped because the product must fit 32 bits: 4,294,967 ms still converts exactly, and
    // anything longer becomes the largest value instead of wrapping to a short sleep.
    sleepHook(ms > 0xFFFFFFFFu / 1000u ? 0xFFFFFFFFu : ms * 1000u);
    return kEventTimeout;
}

uint64_t GenerateRandomSeed()
{
    uint64_t seed = 0;
    // An error or a short read both fail this comparison, so a partly filled seed is never
    // returned.
    if (getrandom(&seed, sizeof(seed), 0) == static_cast<ssize_t>(sizeof(seed))) {
        return seed;
    }
    struct timeval now {};
    (void)gettimeofday(&now, nullptr);
    // The microseconds pick a shift of 0 to 7 and are then added: with tv_usec = 123457 the shift
    // is 1, so the seed is twice the seconds plus 123457.
    return (static_cast<uint64_t>(now.tv_sec) << (now.tv_usec % 8)) + static_cast<uint64_t>(now.tv_usec);
}

void SetSleepHooksForTest(SleepFunction sleep, MillisecondClock clock)
{
    // These are two separate stores, so install the hooks while no other thread is in SleepMS,
    // which could otherwise pair a new sleep with the old clock.
    g_sleepHook.store(sleep);
    g_clockHook.store(clock);
}

uint32_t SleepOverrunCountForTest()
{
    return g_sleepOverruns.load();
}

void ResetSleepOverrunCountForTest()
{
    // The next overrun finds a count of 0 and is therefore reported again.
    g_sleepOverruns.store(0);
}

void ResetCoreCountForTest()
{
    g_coreCount.store(0);
}

}  // namespace vme_engine
