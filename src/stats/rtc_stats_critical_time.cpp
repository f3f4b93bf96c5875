// Critical-time records (track 11): how long the name resolution of the
// signalling domain, the signalling link's TCP/TLS set-up and the wait for
// the first decoded remote video frame after a join call took.
#include "stats/rtc_stats_critical_time.h"

#include "control_base/rtc_global_cfg.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "discovery/rtc_domain_query_task.h"
#include "signalling/rtc_adapter.h"
#include "stats/rtc_stats_cb.h"
#include "stats/rtc_stats_json_fields.h"
#include "stats/rtc_stats_msg.h"
#include "stats/rtc_stats_thread.h"
#include "support/rtc_log.h"
#include "support/securec.h"

#include <stddef.h>

#include <mutex>

namespace {

// The DNS pair is written on the domain-query thread and read on the main
// thread: both sides take it whole under this lock.
std::mutex g_dnsMutex;

// Each row ties a JSON name to a member by offset, so a change to the struct carries over here,
// while a changed member type needs its field kind changed too. The head has no row, as this table
// covers the body alone.
const RtcStatsField kCriticalRows[] = {
    {"type", RTC_STATS_FIELD_U16, offsetof(RtcStatsCriticalTimeRecord, type)},
    {"time_range", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsCriticalTimeRecord, timeRange)},
    {"service_addr", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsCriticalTimeRecord, serviceAddr)},
};

// Builds the record of a type and range; 0 with the record filled, or 1.
uint32_t BuildCriticalRecord(RtcStatsCriticalTimeRecord *record, uint16_t type, uint64_t beginMs, uint64_t endMs)
{
    // The room supplies the link whose remote address goes into the record, so without a room no
    // critical-time record can be built.
    RtcRoomCtrlCB *room = RtcServiceGetRoomCtrlCB();
    if (room == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return 1;
    }
    (void)memset_s(record, sizeof(*record), 0, sizeof(*record));
    // Has the same length as the record's serviceAddr, so the whole-buffer copy further down fits
    // and brings the terminator along.
    char addr[RTC_STATS_SERVICE_ADDR_LEN] = {0};
    uint32_t ret = RtcAdapterGetRemoteSignalAddr(room->signalLinkId, addr, sizeof(addr));
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterGetRemoteSignalAddr failed! Ret:%d", static_cast<int>(ret));
        return 1;
    }
    // The head is filled after the memset that clears the whole record; the other way round it
    // would be wiped.
    ret = RtcServiceTrackGetHeader(&record->head, RTC_STATS_EVENT_CRITICAL_TIME, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceTrackGetHeader failed! Ret:%d", static_cast<int>(ret));
        return 1;
    }
    record->type = type;
    // The buffer of 42 holds the largest possible range: two 64-bit numbers of 20 digits, the dash
    // and the terminator. Times 1000 and 1250 give "1000-1250".
    int n = snprintf_s(record->timeRange, sizeof(record->timeRange), sizeof(record->timeRange) - 1, "%llu-%llu",
                       static_cast<unsigned long long>(beginMs), static_cast<unsigned long long>(endMs));
    if (n < 0) {
        RTC_LOG_ERR("snprintf_s failed! Ret:0x%x", static_cast<unsigned>(n));
        return 1;
    }
    if (memcpy_s(record->serviceAddr, sizeof(record->serviceAddr), addr, sizeof(addr)) != 0) {
        RTC_LOG_ERR("memcpy_s failed!");
    }
    return 0;
}

uint32_t PostCriticalRecord(const RtcStatsCriticalTimeRecord *record)
{
    return RtcStatsMsgAsynSend(RTC_STATS_MSG_ADD_TRACK, RTC_STATS_TRACK_CRITICAL_TIME, 0, 0, record,
                               sizeof(*record));
}

// Shared by the DNS and TCP/TLS producers, which differ in type and log text. Equal times pass,
// since a step may take less than a millisecond; an end before the begin gives 1 and no record.
uint32_t TrackPair(uint16_t type, uint64_t beginMs, uint64_t endMs, const char *smallerLog)
{
    if (endMs < beginMs) {
        RTC_LOG_ERR("%s", smallerLog);
        return 1;
    }
    RtcStatsCriticalTimeRecord record;
    if (BuildCriticalRecord(&record, type, beginMs, endMs) != 0) {
        return 1;
    }
    return PostCriticalRecord(&record);
}

}  // namespace

extern "C" {

// Both values change under one lock, so a reader cannot pair the begin of one resolution with the
// end of another.
void RtcServiceSetDnsQueryTime(uint64_t beginMs, uint64_t endMs)
{
    std::lock_guard<std::mutex> lock(g_dnsMutex);
    RtcServiceTrackGlobals *globals = RtcServiceGetTrackGlobals();
    globals->dnsQueryBeginMs = beginMs;
    globals->dnsQueryEndMs = endMs;
}

void RtcServiceGetDnsQueryTime(uint64_t *beginMs, uint64_t *endMs)
{
    std::lock_guard<std::mutex> lock(g_dnsMutex);
    const RtcServiceTrackGlobals *globals = RtcServiceGetTrackGlobals();
    *beginMs = globals->dnsQueryBeginMs;
    *endMs = globals->dnsQueryEndMs;
}

// Takes no lock, unlike the DNS pair: this setter and the producer that reads the pair both belong
// to the service main thread.
void RtcServiceSetTcpTlsTime(uint64_t beginMs, uint64_t endMs)
{
    RtcServiceTrackGlobals *globals = RtcServiceGetTrackGlobals();
    globals->tcpTlsBeginMs = beginMs;
    globals->tcpTlsEndMs = endMs;
}

// Arms the first-frame measurement: a non-zero time here is what RtcServiceTrackFirstFrameDecoded
// waits for. The room is checked first because the statistics look-up can also return the block of
// a scratch context, where the time would belong to no room.
void RtcServiceSetCriticalBeginTime(uint64_t timeMs)
{
    if (RtcServiceGetRoomCtrlCB() == nullptr) {
        return;
    }
    RtcServiceStatsCB *stats = RtcServiceGetStatsCB();
    if (stats != nullptr) {
        stats->criticalBeginMs = timeMs;
    }
}

uint32_t RtcServiceTrackDnsQuery(void)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    const RtcServiceGlobalCfg *cfg = RtcConfigGetGlobalCfg();
    char domain[RTC_CFG_SERVER_TEXT_LEN] = {0};
    if (cfg != nullptr) {
        RtcConfigReadText(cfg->domain, domain, sizeof(domain));
    }
    // A server given as something other than a domain needs no name resolution, so there is no
    // time to report and the result is 0, not an error. With no configuration at all this test is
    // skipped and the stored pair is still reported.
    if (cfg != nullptr && RtcDomainQueryCheckIsDomain(domain) == 0) {
        RTC_LOG_INF("server addr is not domain, no need to track dns query time!");
        return 0;
    }
    uint64_t beginMs = 0;
    uint64_t endMs = 0;
    RtcServiceGetDnsQueryTime(&beginMs, &endMs);
    RTC_LOG_INF("RtcServiceTrackDnsQuery entered! beginTime:%llu, endTime:%llu",
                static_cast<unsigned long long>(beginMs), static_cast<unsigned long long>(endMs));
    return TrackPair(RTC_STATS_CRITICAL_DNS_QUERY, beginMs, endMs, "dns end time is smaller than begin time!");
}

uint32_t RtcServiceTrackTCPTLSEstablished(void)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    // Reads the pair RtcServiceSetTcpTlsTime stored, so that call has to come before this one.
    const RtcServiceTrackGlobals *globals = RtcServiceGetTrackGlobals();
    const uint64_t beginMs = globals->tcpTlsBeginMs;
    const uint64_t endMs = globals->tcpTlsEndMs;
    RTC_LOG_INF("RtcServiceTrackTCPTLSEstablished entered! beginTime:%llu, endTime:%llu",
                static_cast<unsigned long long>(beginMs), static_cast<unsigned long long>(endMs));
    return TrackPair(RTC_STATS_CRITICAL_TCP_TLS, beginMs, endMs, "tcptls end time is smaller than begin time!");
}

// Measures from the begin time kept in the room's statistics block to decodedMs, and clears that
// time once a record is built. With a begin of 5000 and a frame at 5800 the range is "5000-5800";
// the next frame finds 0 and returns 1.
uint32_t RtcServiceTrackFirstFrameDecoded(uint64_t decodedMs)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    RtcServiceStatsCB *stats = RtcServiceGetStatsCB();
    if (stats == nullptr) {
        RTC_LOG_ERR("statsCB null");
        return 1;
    }
    const uint64_t beginMs = stats->criticalBeginMs;
    // Zero means that no join call is waiting, the normal case for later frames, hence no log
    // line.
    if (beginMs == 0) {
        return 1;
    }
    if (decodedMs < beginMs) {
        RTC_LOG_ERR("decoded time is smaller than join room time!");
        return 1;
    }
    RtcStatsCriticalTimeRecord record;
    // Built before the begin time is cleared, so after a failure here a later frame can still be
    // reported. A failing post comes after the clearing and is not repeated.
    if (BuildCriticalRecord(&record, RTC_STATS_CRITICAL_FIRST_FRAME, beginMs, decodedMs) != 0) {
        return 1;
    }
    // Only the first decoded frame after a join call is reported.
    stats->criticalBeginMs = 0;
    RtcServiceGetTrackGlobals()->inRoom = 0;
    return PostCriticalRecord(&record);
}

char *rtcStatsAdaptCriticalTime(void *record)
{
    return rtcStatsEncodeRecord(record, "timeInfo is null!", kCriticalRows, RtcStatsRowCount(kCriticalRows));
}

}  // extern "C"
