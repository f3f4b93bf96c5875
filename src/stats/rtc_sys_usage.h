/* How busy the device and the application are: CPU and memory sampled from
 * the kernel's process and system statistics (/proc on Linux), delivered as
 * the system-info tracking record (track id 12) and as the CPU and memory
 * figures of the periodic statistics report. Sampling runs on the caller's
 * thread (the service main thread); the previous CPU counters are plain
 * process-wide state without a lock. */
#ifndef DODADA_STATS_RTC_SYS_USAGE_H
#define DODADA_STATS_RTC_SYS_USAGE_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_notify_bodies.h"
#include "stats/rtc_stats_track.h"

#define RTC_STATS_EVENT_SYS_INFO 2001U

DODADA_EXTERN_C_BEGIN

/* The figures of one sample, in record order. Percentages 0 to 100,
 * rounded to one decimal. */
typedef struct RtcStatsSysInfoBody {
    double deviceCpu;      /* whole number, capped at 100 */
    double appCpu;
    double deviceMemRatio; /* active / (free + active) */
    int32_t appMemKb;      /* resident size in KiB, rounded down */
    double appMemRatio;    /* resident size / (free + active) */
} RtcStatsSysInfoBody;

/* Track id 12, posted by value. */
typedef struct RtcStatsSysInfoRecord {
    RtcStatsTrackHead head;
    RtcStatsSysInfoBody body;
} RtcStatsSysInfoRecord;

/* Where the readers look, and what they take for the clock and the machine.
 * A null path or a zero value keeps the system's own. */
typedef struct RtcSysUsageSources {
    const char *procStat;       /* /proc/stat: device CPU ticks */
    const char *selfStat;       /* /proc/self/stat: process CPU time, start time */
    const char *memInfo;        /* /proc/meminfo: MemFree, Active */
    const char *selfStatm;      /* /proc/self/statm: resident pages */
    uint64_t (*nowMs)(void);    /* ms since boot (CLOCK_BOOTTIME) */
    long clockTicks;            /* ticks per second (sysconf(_SC_CLK_TCK)) */
    long cpuCount;              /* online CPUs (sysconf(_SC_NPROCESSORS_ONLN)) */
    long pageSize;              /* bytes per page (sysconf(_SC_PAGESIZE)) */
} RtcSysUsageSources;

/* Test seam: replaces the sources (null restores the system's) and forgets
 * the previous CPU samples. */
void RtcSysSetUsageSources(const RtcSysUsageSources *sources);

/* Platform readers: the figure, 0 when a source cannot be read. */
uint32_t RtcSysGetDeviceCpuUsage(void);   /* whole percent, not capped */
float RtcSysGetAppCpuUsage(void);
int32_t RtcSysGetAppMemory(void);         /* KiB */
double RtcSysGetAppMemRatio(void);
double RtcSysGetDeviceMemRatio(void);

/* Samplers: 0; the ratios and CPU figures rounded to one decimal. */
uint32_t RtcServiceGetDeviceCpu(double *deviceCpu);
uint32_t RtcServiceGetAppCpu(double *appCpu);
uint32_t RtcServiceGetMemInfo(int32_t *appMemKb, double *appMemRatio, double *deviceMemRatio);

/* One sample into the record body; 1 for a null body, else the sum of the
 * samplers' codes. */
uint32_t RtcServiceGetSysInfo(RtcStatsSysInfoBody *body);
/* One sample into the report's CPU and memory fields. */
uint32_t RtcServiceOnStatsGetSysInfo(RtcNotifyOnStatsInfo *info);
/* With tracking on, samples and posts the system-info record (timeMs 0 for
 * now); 0 when off or posted, else the failing step's code. */
uint32_t RtcServiceTrackSysInfoStats(uint64_t timeMs);

/* Encoder of track id 12: "device_cpu", "app_cpu" and "mem_ratio" as whole
 * numbers after the head. A new text, or null. */
char *rtcStatsAdaptSysInfo(void *record);

DODADA_EXTERN_C_END

#endif
