// The gateway ping thread: every 41st pass of 100 ms, while the global
// configuration holds a room's signalling server address, measures the
// round-trip time to the default gateway and stores it there.
#include <pthread.h>

#include <atomic>

#include "control_base/rtc_global_cfg.h"
#include "discovery/probe/rtc_ping_internal.h"
#include "discovery/rtc_ping.h"
#include "support/kavo_thread.h"
#include "support/rtc_log.h"

namespace {

constexpr uint32_t kDefaultPassMs = 100;
constexpr uint32_t kDefaultPassesPerMeasure = 41;
constexpr uint32_t kDefaultSocketTimeoutMs = 4000;

std::atomic<int32_t> g_rtcPingRunning{0};
std::atomic<int32_t> g_rtcPingStopping{0};
pthread_t g_rtcPingThread;
std::atomic<uint32_t> g_passMs{kDefaultPassMs};
std::atomic<uint32_t> g_passesPerMeasure{kDefaultPassesPerMeasure};
std::atomic<uint32_t> g_socketTimeoutMs{kDefaultSocketTimeoutMs};

void MeasureOnce()
{
    RtcServiceGlobalCfg *cfg = RtcConfigGetGlobalCfg();
    if (cfg == nullptr) {
        return;
    }
    // The join stores the address on the service's thread.
    char addr[sizeof(cfg->remoteSignalAddr)] = {0};
    RtcConfigReadText(cfg->remoteSignalAddr, addr, sizeof(addr));
    if (addr[0] == '\0') {
        return;
    }
    char gateway[RTC_PING_GATEWAY_LEN] = {0};
    if (RtcPingGetGateway(addr, gateway) != 0) {
        RTC_LOG_ERR("RtcPingGetGateway fail");
        return;
    }
    int32_t rtt = 0;
    if (RtcPingGetRtt(gateway, &rtt) == 0) {
        // One aligned 32-bit word, written whole; the statistics read it.
        __atomic_store_n(&cfg->gatewayRtt, rtt, __ATOMIC_RELAXED);
    }
}

void *RtcPingThread(void *)
{
    if (KAVO_PthreadSetName("RtcPingThread") != 0) {
        RTC_LOG_DBG("KAVO_PthreadSetName RtcPingThread fail !");
    }
    RTC_LOG_INF("RtcPingThread enter ");
    uint32_t pass = 0;
    while (g_rtcPingRunning.load() == 1) {
        (void)KAVO_SleepMs(g_passMs.load());
        if (++pass < g_passesPerMeasure.load()) {
            continue;
        }
        pass = 0;
        if (g_rtcPingRunning.load() == 1) {
            MeasureOnce();
        }
    }
    RTC_LOG_INF("exit RtcPingThread OK");
    return nullptr;
}

}  // namespace

extern "C" {

void RtcPingSetTiming(uint32_t passMs, uint32_t passesPerMeasure, uint32_t socketTimeoutMs)
{
    g_passMs.store(passMs != 0 ? passMs : kDefaultPassMs);
    g_passesPerMeasure.store(passesPerMeasure != 0 ? passesPerMeasure : kDefaultPassesPerMeasure);
    g_socketTimeoutMs.store(socketTimeoutMs != 0 ? socketTimeoutMs : kDefaultSocketTimeoutMs);
}

uint32_t RtcPingSocketTimeoutMs(void) { return g_socketTimeoutMs.load(); }

int32_t RtcPingStopRequested(void) { return g_rtcPingStopping.load(); }

uint32_t RtcPingInit(void)
{
    if (g_rtcPingRunning.load() == 1) {
        RTC_LOG_WARN("RtcPingInit has init");
        return 0;
    }
    // Raised before the thread exists, so that an Uninit right after joins it.
    g_rtcPingStopping.store(0);
    g_rtcPingRunning.store(1);
    if (KAVO_PthreadCreate(&g_rtcPingThread, nullptr, RtcPingThread, nullptr) != 0) {
        RTC_LOG_ERR("KAVO_PthreadCreate g_rtcPingThread failed");
        g_rtcPingRunning.store(0);
        return RTC_PING_THREAD_CREATE_FAIL;
    }
    return 0;
}

uint32_t RtcPingUninit(void)
{
    if (g_rtcPingRunning.load() != 1) {
        return 0;
    }
    RTC_LOG_INF("RtcPingUninit enter");
    g_rtcPingStopping.store(1);
    g_rtcPingRunning.store(0);
    int32_t ret = KAVO_PthreadJoin(g_rtcPingThread, nullptr);
    if (ret != 0) {
        RTC_LOG_ERR("KAVO_PthreadJoin g_rtcPingThread fail:0x%x", static_cast<unsigned>(ret));
        return 1;
    }
    RTC_LOG_INF("RtcPingUninit leave");
    return 0;
}

}  // extern "C"
