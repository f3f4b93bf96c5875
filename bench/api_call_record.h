// One API-call record with every head field filled, as the statistics
// benchmarks post them, and a copy of a text in the statistics' allocator
// (the record's owner frees it).
#ifndef DODADA_BENCH_API_CALL_RECORD_H
#define DODADA_BENCH_API_CALL_RECORD_H

#include <cstring>

#include "stats/rtc_stats_call_trace.h"
#include "support/kavo_mem.h"

namespace dodada_bench {

inline RtcStatsApiCallRecord MakeRecord()
{
    RtcStatsApiCallRecord r{};
    r.head.timestamp = 1700000000123LL;
    std::strcpy(r.head.traceId, "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    std::strcpy(r.head.instanceId, "11111111-2222-3333-4444-555555555555");
    std::strcpy(r.head.roomUid, "3000000001");
    std::strcpy(r.head.domain, "signal.example.test");
    std::strcpy(r.head.appId, "bench-app");
    std::strcpy(r.head.corp, "corp-9");
    std::strcpy(r.head.roomId, "room-42");
    std::strcpy(r.head.userId, "alice");
    std::strcpy(r.head.sdkVersion, "native-2.0.1.300-8ff6606a79");
    r.head.event = 501;
    std::strcpy(r.head.sdkName, "rtc");
    std::strcpy(r.head.serviceName, "rtc");
    std::strcpy(r.head.carrier, "carrier-x");
    std::strcpy(r.head.netType, "wifi");
    std::strcpy(r.body.callId, "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
    std::strcpy(r.body.apiName, "API^C#VL_RTC_JoinRoom^APP^SDK");
    r.body.startTime = 1700000000100ULL;
    r.body.endTime = 1700000000123ULL;
    return r;
}

inline char *Dup(const char *text)
{
    const size_t n = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(KAVO_MALLOC(n));
    std::memcpy(copy, text, n);
    return copy;
}

}  // namespace dodada_bench

#endif
