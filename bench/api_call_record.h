// One API-call record with every head field filled, as the statistics
// benchmarks post them, a copy of a text in the statistics' allocator (the
// record's owner frees it), and the reference's JSON of such a record
// (nlohmann-json in the record's field order, the user id encrypted).
#ifndef DODADA_BENCH_API_CALL_RECORD_H
#define DODADA_BENCH_API_CALL_RECORD_H

#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "stats/rtc_stats_call_trace.h"
#include "support/kavo_mem.h"
#include "support/rtc_crypto.h"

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

// The record as the reference writes it; params and ret as the caller holds
// them (a literal or a string it made).
template <typename Params, typename Ret>
std::string RefEncode(const RtcStatsApiCallRecord &r, const Params &params, const Ret &ret)
{
    char *userId = nullptr;
    (void)RtcUserIdGcmEncrypt(r.head.userId, static_cast<int>(std::strlen(r.head.userId)), &userId);
    nlohmann::ordered_json j;
    j["timestamp"] = r.head.timestamp;
    j["trace_id"] = r.head.traceId;
    j["instance_id"] = r.head.instanceId;
    j["room_uid"] = r.head.roomUid;
    j["domain"] = r.head.domain;
    j["appid"] = r.head.appId;
    j["corp"] = r.head.corp;
    j["room_id"] = r.head.roomId;
    j["user_id"] = userId != nullptr ? userId : "";
    j["sdk_version"] = r.head.sdkVersion;
    j["event"] = r.head.event;
    j["event_name"] = r.head.eventName;
    j["sdk_name"] = r.head.sdkName;
    j["service_name"] = r.head.serviceName;
    j["operator"] = r.head.carrier;
    j["net_type"] = r.head.netType;
    j["api_call_id"] = r.body.callId;
    j["api_name"] = r.body.apiName;
    j["params"] = params;
    j["start_time"] = r.body.startTime;
    j["end_time"] = r.body.endTime;
    j["ret"] = ret;
    KAVO_FREE(userId);
    return j.dump();
}

}  // namespace dodada_bench

#endif
