// System information of the video engine: the application state that makes
// the trace writer and the module process thread sleep longer in the
// background, the device model, the core count the engine works with, a
// millisecond sleep that reports overruns, a microsecond clock and a random
// seed.
#ifndef DODADA_VIDEO_ENGINE_COMMON_SYS_INFO_H
#define DODADA_VIDEO_ENGINE_COMMON_SYS_INFO_H

#include <stdint.h>

#include "video_engine/common/event_wrapper.h"

namespace vme_engine {

// Application states.
enum AppState : uint8_t {
    kAppActive = 0,
    kAppInactive = 1,  // about to resign
    kAppBackground = 2,
};

class SysInfoGetWrapper {
public:
    static SysInfoGetWrapper *Create();

    virtual ~SysInfoGetWrapper() = default;
    // Stores the state process-wide; from then on it wins over the host's
    // state for the rest of the process. 0.
    virtual int32_t SetAppState(uint8_t state) = 0;
    // The state set through SetAppState once one was, else the host's. 0.
    virtual int32_t GetAppState(uint8_t &state) = 0;

protected:
    SysInfoGetWrapper() = default;
};

// The host's view of the application: the host program calls it when the
// application becomes active (0), is about to resign (1) or goes to the
// background (2). 0 until the host sets it.
class DeviceStateManager {
public:
    static DeviceStateManager &SharedManager();
    void SetApplicationState(uint8_t state);
    uint8_t GetAppState() const;

private:
    DeviceStateManager() = default;
};

// Machine identifier (uname's hardware name), read once.
const char *GetDeviceModelString();
// Model, localized model and system name (uname), read once.
const char *GetDeviceModel();
const char *GetDeviceLocalizedModel();
const char *GetSystemName();
// Major.minor of the kernel release as a number (6.1 for "6.1.0-...").
float GetSystemVersion();
// Online processors, read once.
int32_t GetProcessorCount();
// Physical and free memory; -1 on failure.
int64_t GetPhysicalMemoryBytes();
int64_t GetFreeMemoryMiB();

// The core count the engine's shared data works with: 1 (warned once).
int32_t DetectNumberOfCores();

// Sleeps ms; a sleep longer than ms + 10 counts as an overrun, of which the
// first and every 50th is traced and reported.
void SleepMS(int ms);
// Waits at most ms for the event (see EventWrapper::Wait). With a test
// sleep hook installed (SetSleepHooksForTest) the hook stands for the wait
// when the event is not set already: it gets the time in microseconds and
// the wait ends as timed out.
EventTypeWrapper WaitForEventMS(EventWrapper &event, uint32_t ms);
// Time of day in microseconds since 1970.
int64_t GetMicroseconds();
// 64 random bits from the system's generator (time-based when it fails).
uint64_t GenerateRandomSeed();

// Test seams: the sleep and the monotonic millisecond clock SleepMS uses
// (null restores the real one), and the overrun counter.
typedef void (*SleepFunction)(uint32_t microseconds);
typedef int64_t (*MillisecondClock)();
void SetSleepHooksForTest(SleepFunction sleep, MillisecondClock clock);
uint32_t SleepOverrunCountForTest();
// Forgets the cached core count, so the next DetectNumberOfCores warns again.
void ResetCoreCountForTest();
void ResetSleepOverrunCountForTest();

}  // namespace vme_engine

#endif
