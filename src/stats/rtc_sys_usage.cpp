// CPU and memory of the device and of the application, read from /proc:
// the device's CPU ticks of /proc/stat, the process's CPU time and start
// of /proc/self/stat, the free and active memory of /proc/meminfo and the
// resident pages of /proc/self/statm.
#include "stats/rtc_sys_usage.h"

#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "control_base/rtc_service_util.h"
#include "stats/rtc_stats_json_fields.h"
#include "stats/rtc_stats_quality_record.h"
#include "stats/rtc_stats_thread.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Passed to RtcDoubleRound for the percentages of the samplers, so 12.34 is delivered as 12.3.
constexpr uint32_t kRoundDecimals = 1;
constexpr double kMaxPercent = 100.0;

// Milliseconds since boot, with time spent in suspend included. The process start time in
// /proc/self/stat also counts from boot, so the two can be subtracted. Parts of a millisecond are
// dropped. A failing clock gives 0, which RtcSysGetAppCpuUsage treats as no time passed.
uint64_t BootTimeMs()
{
    struct timespec ts {};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) {
        return 0;
    }
    return static_cast<uint64_t>(ts.tv_sec) * 1000U + static_cast<uint64_t>(ts.tv_nsec) / 1000000U;
}

// All zero at the start, which PathOr, ValueOr and NowMs take as "use the system's own".
RtcSysUsageSources g_sources{};

// Previous device ticks (user, system, idle, nice), as the 32-bit counters
// the difference rule works on.
struct DeviceTicks {
    uint32_t user;
    uint32_t system;
    uint32_t idle;
    uint32_t nice;
};
// Starts at zero, so the first device figure covers the whole time since boot and later ones the
// time since the previous call.
DeviceTicks g_prevDevice{};

// Previous process sample: CPU ticks and the time it was taken; before the
// first sample, the process's start.
struct AppSample {
    bool valid;
    uint64_t ticks;
    uint64_t atMs;
};
AppSample g_prevApp{};

const char *PathOr(const char *path, const char *fallback)
{
    return path != nullptr ? path : fallback;
}

// A value of zero or less selects sysconf, which can itself return -1. Callers therefore check the
// result before they divide or multiply by it.
long ValueOr(long value, int name)
{
    return value > 0 ? value : sysconf(name);
}

uint64_t NowMs()
{
    return g_sources.nowMs != nullptr ? g_sources.nowMs() : BootTimeMs();
}

// The first line of a file into buf; false when it cannot be read.
bool ReadFirstLine(const char *path, char *buf, size_t size)
{
    // The "e" opens the file close-on-exec, so a program started by this process doesn't inherit
    // the descriptor.
    FILE *file = fopen(path, "re");
    if (file == nullptr) {
        return false;
    }
    // An empty file counts as a failure. A line longer than the buffer is cut at size - 1
    // characters and still counts as read.
    const bool ok = fgets(buf, static_cast<int>(size), file) != nullptr;
    (void)fclose(file);
    return ok;
}

bool ReadDeviceTicks(DeviceTicks *out)
{
    char line[512] = {0};
    if (!ReadFirstLine(PathOr(g_sources.procStat, "/proc/stat"), line, sizeof(line))) {
        return false;
    }
    unsigned long long user = 0;
    unsigned long long nice = 0;
    unsigned long long system = 0;
    unsigned long long idle = 0;
    // The file lists user, nice, system, idle, while DeviceTicks holds user, system, idle, nice.
    // The assignment below goes by position, so its order matters. Columns after idle aren't read
    // and count neither as busy nor in the total.
    if (sscanf(line, "cpu %llu %llu %llu %llu", &user, &nice, &system, &idle) != 4) {
        return false;
    }
    *out = {static_cast<uint32_t>(user), static_cast<uint32_t>(system), static_cast<uint32_t>(idle),
            static_cast<uint32_t>(nice)};
    return true;
}

// utime + stime and the start time (ticks since boot) of the process.
bool ReadProcessTicks(uint64_t *cpuTicks, uint64_t *startTicks)
{
    char line[1024] = {0};
    if (!ReadFirstLine(PathOr(g_sources.selfStat, "/proc/self/stat"), line, sizeof(line))) {
        return false;
    }
    // The command name is in parentheses and may hold blanks or ')'.
    const char *rest = strrchr(line, ')');
    if (rest == nullptr) {
        return false;
    }
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    unsigned long long start = 0;
    // Fields 3 to 22: state, then 10 numbers, utime, stime, 6 numbers, starttime.
    const int got = sscanf(rest + 1,
                           " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %*d %*d %*d %*d %*d %*d %llu",
                           &utime, &stime, &start);
    // Fields skipped with an asterisk don't count in the result of sscanf, so a full match gives 3
    // and not 20. A line cut off before the start time gives less and is refused.
    if (got != 3) {
        return false;
    }
    *cpuTicks = utime + stime;
    *startTicks = start;
    return true;
}

// MemFree and Active of /proc/meminfo, in bytes.
bool ReadMemInfo(uint64_t *freeBytes, uint64_t *activeBytes)
{
    FILE *file = fopen(PathOr(g_sources.memInfo, "/proc/meminfo"), "re");
    if (file == nullptr) {
        return false;
    }
    char line[256];
    bool haveFree = false;
    bool haveActive = false;
    // Stops reading as soon as both values are found, whichever comes first.
    while ((!haveFree || !haveActive) && fgets(line, sizeof(line), file) != nullptr) {
        unsigned long long kb = 0;
        // The text must match from the start of the line up to the colon, so "Active(anon):" isn't
        // taken for "Active:". The values are in kB: 2048 becomes 2097152 bytes.
        if (sscanf(line, "MemFree: %llu kB", &kb) == 1) {
            *freeBytes = kb * 1024U;
            haveFree = true;
        } else if (sscanf(line, "Active: %llu kB", &kb) == 1) {
            *activeBytes = kb * 1024U;
            haveActive = true;
        }
    }
    (void)fclose(file);
    // On false, one of the outputs may already have been written, so callers use them only after
    // true.
    return haveFree && haveActive;
}

bool ReadResidentBytes(uint64_t *bytes)
{
    char line[256] = {0};
    if (!ReadFirstLine(PathOr(g_sources.selfStatm, "/proc/self/statm"), line, sizeof(line))) {
        return false;
    }
    unsigned long long pages = 0;
    // The first number is the total program size and is skipped; the second is the resident pages.
    // With 4096-byte pages, 2500 pages are 10240000 bytes.
    if (sscanf(line, "%*u %llu", &pages) != 1) {
        return false;
    }
    const long pageSize = ValueOr(g_sources.pageSize, _SC_PAGESIZE);
    if (pageSize <= 0) {
        return false;
    }
    *bytes = pages * static_cast<uint64_t>(pageSize);
    return true;
}

// part x 100 / whole, the denominator as a 32-bit float; 0 when it is not
// positive.
double Ratio(uint64_t part, uint64_t whole)
{
    // A float holds 24 significant bits, so large byte counts are rounded before the division;
    // 16777217 becomes 16777216. The effect on a percentage is far below the one decimal that is
    // kept.
    const float denominator = static_cast<float>(whole);
    if (!(denominator > 0.0F)) {
        return 0;
    }
    return static_cast<double>(part) * 100.0 / static_cast<double>(denominator);
}

// The system-info record in the form its JSON writes: whole numbers.
struct SysInfoJson {
    // The head has no row in kSysInfoRows. It stands first, as in RtcStatsSysInfoRecord, and the
    // encoder receives just the address of this struct.
    RtcStatsTrackHead head;
    int32_t deviceCpu;
    int32_t appCpu;
    int32_t memRatio;
};

// Offsets refer to SysInfoJson and not to the posted body, whose figures are doubles. The
// application's memory figures have no member here.
const RtcStatsField kSysInfoRows[] = {
    {"device_cpu", RTC_STATS_FIELD_I32, offsetof(SysInfoJson, deviceCpu)},
    {"app_cpu", RTC_STATS_FIELD_I32, offsetof(SysInfoJson, appCpu)},
    {"mem_ratio", RTC_STATS_FIELD_I32, offsetof(SysInfoJson, memRatio)},
};

static_assert(sizeof(RtcStatsSysInfoBody) <= RTC_STATS_BLOCK_BYTES, "the system-info body travels by value");

}  // namespace

extern "C" {

// The struct is copied but its path strings are not, so they must stay valid while these sources
// are in use. The previous samples are cleared because differences between counters of two sources
// mean nothing.
void RtcSysSetUsageSources(const RtcSysUsageSources *sources)
{
    g_sources = sources != nullptr ? *sources : RtcSysUsageSources{};
    g_prevDevice = {};
    g_prevApp = {};
}

// Busy share of the ticks since the previous call. With 30 user, 20 system and 150 idle ticks more
// than before, busy is 50 of 200 and the result 25. The previous counters are shared, so each
// successful call, from the report or from tracking, starts a new interval for the next caller.
uint32_t RtcSysGetDeviceCpuUsage(void)
{
    DeviceTicks now{};
    if (!ReadDeviceTicks(&now)) {
        return 0;
    }
    // 32-bit differences: the counters wrap as the kernel's did.
    const uint32_t user = now.user - g_prevDevice.user;
    // Unsigned subtraction stays right across a wrap: from 4294967290 to 10 gives 16.
    const uint32_t system = now.system - g_prevDevice.system;
    const uint32_t idle = now.idle - g_prevDevice.idle;
    const uint32_t nice = now.nice - g_prevDevice.nice;
    g_prevDevice = now;
    const uint32_t busy = user + nice + system;
    const uint32_t total = busy + idle;
    // Two calls within the same tick see no change, and the division below would be by zero.
    if (total == 0) {
        return 0;
    }
    // Widened before the multiplication, since 50000000 busy ticks times 100 no longer fit in 32
    // bits.
    return static_cast<uint32_t>(static_cast<uint64_t>(busy) * 100U / total);
}

// CPU time used since the previous call, as a share of the wall time on all online CPUs. On a
// first call with a start at 5000 ticks, 100 ticks per second, now at 60000 ms and 200 ticks used,
// that is 2000 ms of CPU over 10000 ms. On 4 CPUs the result is 5.
float RtcSysGetAppCpuUsage(void)
{
    const long ticksPerSecond = ValueOr(g_sources.clockTicks, _SC_CLK_TCK);
    const long cpus = ValueOr(g_sources.cpuCount, _SC_NPROCESSORS_ONLN);
    uint64_t ticks = 0;
    uint64_t startTicks = 0;
    if (ticksPerSecond <= 0 || cpus <= 0 || !ReadProcessTicks(&ticks, &startTicks)) {
        return 0;
    }
    const uint64_t nowMs = NowMs();
    AppSample prev = g_prevApp;
    if (!prev.valid) {
        prev = {true, 0, startTicks * 1000U / static_cast<uint64_t>(ticksPerSecond)};
    }
    // Stored before the checks below, so after a clock or counter that went back, the next call
    // measures from the new values.
    g_prevApp = {true, ticks, nowMs};
    // Both differences are unsigned and would become huge if negative; equal times would divide by
    // zero.
    if (nowMs <= prev.atMs || ticks < prev.ticks) {
        return 0;
    }
    const double cpuMs = static_cast<double>(ticks - prev.ticks) * 1000.0 / static_cast<double>(ticksPerSecond);
    const double elapsedMs = static_cast<double>(nowMs - prev.atMs);
    // CPU time comes in whole ticks: over an interval shorter than a few
    // ticks one tick can outweigh the wall time, so the share is capped.
    const double usage = cpuMs * 100.0 / elapsedMs / static_cast<double>(cpus);
    return static_cast<float>(usage > kMaxPercent ? kMaxPercent : usage);
}

// A result of 0 also stands for a failed read, and callers can't tell the two apart.
int32_t RtcSysGetAppMemory(void)
{
    uint64_t resident = 0;
    if (!ReadResidentBytes(&resident)) {
        return 0;
    }
    return static_cast<int32_t>(resident / 1024U);
}

double RtcSysGetAppMemRatio(void)
{
    uint64_t resident = 0;
    uint64_t freeBytes = 0;
    uint64_t activeBytes = 0;
    if (!ReadResidentBytes(&resident) || !ReadMemInfo(&freeBytes, &activeBytes)) {
        return 0;
    }
    return Ratio(resident, freeBytes + activeBytes);
}

// The whole is free plus active memory, not all the memory installed. With 3 GiB active and 1 GiB
// free the result is 75.
double RtcSysGetDeviceMemRatio(void)
{
    uint64_t freeBytes = 0;
    uint64_t activeBytes = 0;
    if (!ReadMemInfo(&freeBytes, &activeBytes)) {
        return 0;
    }
    return Ratio(activeBytes, freeBytes + activeBytes);
}

uint32_t RtcServiceGetDeviceCpu(double *deviceCpu)
{
    if (deviceCpu == nullptr) {
        return 1;
    }
    double usage = static_cast<double>(RtcSysGetDeviceCpuUsage());
    if (usage > kMaxPercent) {
        usage = kMaxPercent;
    }
    *deviceCpu = RtcDoubleRound(kRoundDecimals, usage);
    return 0;
}

uint32_t RtcServiceGetAppCpu(double *appCpu)
{
    if (appCpu == nullptr) {
        return 1;
    }
    *appCpu = RtcDoubleRound(kRoundDecimals, static_cast<double>(RtcSysGetAppCpuUsage()));
    return 0;
}

// The pointers are checked first, so either all three outputs are written or none. The size and
// the ratio come from separate reads of the resident pages and may differ slightly.
uint32_t RtcServiceGetMemInfo(int32_t *appMemKb, double *appMemRatio, double *deviceMemRatio)
{
    if (appMemKb == nullptr || appMemRatio == nullptr || deviceMemRatio == nullptr) {
        return 1;
    }
    *appMemKb = RtcSysGetAppMemory();
    *appMemRatio = RtcDoubleRound(kRoundDecimals, RtcSysGetAppMemRatio());
    *deviceMemRatio = RtcDoubleRound(kRoundDecimals, RtcSysGetDeviceMemRatio());
    return 0;
}

// The samplers fail only on null pointers, so with a body given the sum is 0. A source that can't
// be read shows up as a figure of 0, not as an error code.
uint32_t RtcServiceGetSysInfo(RtcStatsSysInfoBody *body)
{
    if (body == nullptr) {
        RTC_LOG_ERR("sysInfo is null!");
        return 1;
    }
    uint32_t ret = RtcServiceGetDeviceCpu(&body->deviceCpu);
    ret += RtcServiceGetAppCpu(&body->appCpu);
    ret += RtcServiceGetMemInfo(&body->appMemKb, &body->appMemRatio, &body->deviceMemRatio);
    if (ret != 0) {
        RTC_LOG_ERR("get sys info failed! Ret:%d", static_cast<int32_t>(ret));
    }
    return ret;
}

// The sample goes into a local body first, so the report's fields stay untouched when sampling
// fails.
uint32_t RtcServiceOnStatsGetSysInfo(RtcNotifyOnStatsInfo *info)
{
    if (info == nullptr) {
        RTC_LOG_ERR("sysInfo is null!");
        return 1;
    }
    RtcStatsSysInfoBody body{};
    const uint32_t ret = RtcServiceGetSysInfo(&body);
    if (ret != 0) {
        RTC_LOG_ERR("get on stats sys info failed! Ret:%d", static_cast<int32_t>(ret));
        return ret;
    }
    info->cpuAppUsage = body.appCpu;
    info->cpuTotalUsage = body.deviceCpu;
    info->memoryAppUsageInKbytes = static_cast<uint32_t>(body.appMemKb);
    info->memoryAppUsageRatio = body.appMemRatio;
    info->memoryTotalUsageRatio = body.deviceMemRatio;
    return 0;
}

uint32_t RtcServiceTrackSysInfoStats(uint64_t timeMs)
{
    // Checked before sampling, so while tracking is off this call doesn't move the previous CPU
    // counters.
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    RtcStatsSysInfoBody body{};
    const uint32_t ret = RtcServiceGetSysInfo(&body);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceGetSysInfo failed! Ret:%d", static_cast<int32_t>(ret));
        return ret;
    }
    return rtcStatsPostBlockRecord(RTC_STATS_TRACK_SYS_INFO, RTC_STATS_EVENT_SYS_INFO, timeMs, &body,
                                   sizeof(body));
}

char *rtcStatsAdaptSysInfo(void *record)
{
    if (record == nullptr) {
        RTC_LOG_ERR("sysInfo is null!");
        return nullptr;
    }
    // The block record carries the body as it was copied in.
    const auto *posted = static_cast<const RtcStatsBlockRecord *>(record);
    // The body is copied out of the record's bytes into a typed local before its figures are read,
    // and the record itself isn't changed.
    RtcStatsSysInfoBody body{};
    (void)memcpy_s(&body, sizeof(body), posted->body, sizeof(body));
    // The casts drop the decimals and don't round: 37.9 is written as 37. "mem_ratio" takes the
    // device's ratio, not the application's.
    SysInfoJson json{};
    json.head = posted->head;
    json.deviceCpu = static_cast<int32_t>(body.deviceCpu);
    json.appCpu = static_cast<int32_t>(body.appCpu);
    json.memRatio = static_cast<int32_t>(body.deviceMemRatio);
    return rtcStatsEncodeRecord(&json, "sysInfo is null!", kSysInfoRows, RtcStatsRowCount(kSysInfoRows));
}

}  // extern "C"
