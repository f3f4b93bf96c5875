// Video decoder quality record (25 stream slots, the largest tracking
// record): its encoding as the statistics thread does it (head members
// with the encrypted user id, then the "streams" array from the member
// table) against nlohmann-json building and dumping the same members plus
// one RtcUserIdGcmEncrypt. Both read the same record.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "ratio_report.h"
#include "stats/rtc_stats_video_quality.h"
#include "stats/rtc_stats_video_quality_fields.h"
#include "support/kavo_mem.h"
#include "support/rtc_crypto.h"

namespace {

// Builds one fully populated record that both benchmarks read, so the two encoders get identical
// input. It lives on the heap because 25 slots make it large; the caller owns it and must keep it
// alive while its raw pointer is in use.
std::unique_ptr<RtcStatsVideoDecRecord> MakeRecord()
{
    auto r = std::make_unique<RtcStatsVideoDecRecord>();
    // Fields not assigned below, such as eventName, therefore read as zero or as an empty C
    // string, and padding bytes are the same from run to run.
    std::memset(r.get(), 0, sizeof(*r));
    r->head.timestamp = 1700000000123LL;
    std::strcpy(r->head.traceId, "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    std::strcpy(r->head.instanceId, "11111111-2222-3333-4444-555555555555");
    std::strcpy(r->head.roomUid, "3000000001");
    std::strcpy(r->head.domain, "signal.example.test");
    std::strcpy(r->head.appId, "bench-app");
    std::strcpy(r->head.corp, "corp-9");
    std::strcpy(r->head.roomId, "room-42");
    std::strcpy(r->head.userId, "alice");
    std::strcpy(r->head.sdkVersion, "native-2.0.1.300-8ff6606a79");
    r->head.event = 1002;
    std::strcpy(r->head.sdkName, "rtc");
    std::strcpy(r->head.serviceName, "rtc");
    std::strcpy(r->head.carrier, "carrier-x");
    std::strcpy(r->head.netType, "wifi");
    // The count has to match the slots filled below, because the reference loop stops at count.
    r->count = MEDIA_STATS_VIDEO_DECODERS;
    for (uint32_t i = 0; i < MEDIA_STATS_VIDEO_DECODERS; ++i) {
        RtcStatsVideoDecSlot &slot = r->slots[i];
        // Slot 3, for example, gets "90003-user3" here and "7000003" as its stream id, so no two
        // slots carry the same texts.
        std::snprintf(slot.texts.ssrcUid, sizeof(slot.texts.ssrcUid), "%u-user%u", 90000 + i, i);
        std::snprintf(slot.texts.streamUid, sizeof(slot.texts.streamUid), "%u", 7000000 + i);
        std::strcpy(slot.texts.sfuAddr, "203.0.113.9");
        auto *bytes = reinterpret_cast<uint8_t *>(slot.block);
        for (size_t b = 0; b < sizeof(slot.block); ++b) {
            // A repeatable pattern that wraps at 256 and shifts by one per slot: byte 2 of slot 1
            // is 15, and byte 40 of slot 0 is 280, stored as 24.
            bytes[b] = static_cast<uint8_t>(b * 7 + i);
        }
    }
    return r;
}

// Copies a value out of raw bytes with memcpy, so the offset needs no particular alignment and no
// aliasing rule is broken. T must be trivially copyable, and offset plus its size must stay inside
// the object at base.
template <typename T>
T Read(const void *base, size_t offset)
{
    T value{};
    std::memcpy(&value, static_cast<const uint8_t *>(base) + offset, sizeof(value));
    return value;
}

// The record is built once, outside the timed loop. The returned text is freed inside it, so
// allocation and release both count, as they do for the string and JSON objects of the reference.
void Encode_ours(benchmark::State &state)
{
    auto record = MakeRecord();
    for (auto _ : state) {
        char *text = rtcStatsAdaptJsonVideoDecDotdata(record.get());
        benchmark::DoNotOptimize(text);
        KAVO_FREE(text);
    }
}

// Uses ordered_json because it keeps insertion order; the default json type would sort the keys
// and do different work.
void Encode_ref(benchmark::State &state)
{
    auto record = MakeRecord();
    const RtcStatsTrackHead &h = record->head;
    for (auto _ : state) {
        nlohmann::ordered_json root;
        root["timestamp"] = h.timestamp;
        root["trace_id"] = h.traceId;
        root["instance_id"] = h.instanceId;
        root["room_uid"] = h.roomUid;
        root["domain"] = h.domain;
        root["appid"] = h.appId;
        root["corp"] = h.corp;
        root["room_id"] = h.roomId;
        // Starts null so that the check below can put an empty string in place of a result that
        // was not set.
        char *encrypted = nullptr;
        (void)RtcUserIdGcmEncrypt(h.userId, static_cast<int>(std::strlen(h.userId)), &encrypted);
        // The JSON value makes its own copy of the text, which is why the buffer can be released
        // right after.
        root["user_id"] = encrypted != nullptr ? encrypted : "";
        KAVO_FREE(encrypted);
        root["sdk_version"] = h.sdkVersion;
        root["event"] = h.event;
        root["event_name"] = h.eventName;
        root["sdk_name"] = h.sdkName;
        root["service_name"] = h.serviceName;
        root["operator"] = h.carrier;
        root["net_type"] = h.netType;
        nlohmann::ordered_json streams = nlohmann::ordered_json::array();
        for (uint32_t i = 0; i < record->count; ++i) {
            const void *slot = &record->slots[i];
            nlohmann::ordered_json object;
            // The member table drives the loop: each row gives a key, an offset from the start of
            // the slot and a kind that selects how the bytes are read.
            for (uint32_t k = 0; k < g_rtcStatsVideoDecSlotRowCount; ++k) {
                const RtcStatsField &row = g_rtcStatsVideoDecSlotRows[k];
                switch (row.kind) {
                    case RTC_STATS_FIELD_TEXT:
                        object[row.key] = static_cast<const char *>(slot) + row.offset;
                        break;
                    case RTC_STATS_FIELD_U16:
                        object[row.key] = Read<uint16_t>(slot, row.offset);
                        break;
                    case RTC_STATS_FIELD_U32:
                        object[row.key] = Read<uint32_t>(slot, row.offset);
                        break;
                    case RTC_STATS_FIELD_U64:
                        // The cast to signed makes values with the top bit set print as negative
                        // numbers; all bits set comes out as -1.
                        object[row.key] = static_cast<int64_t>(Read<uint64_t>(slot, row.offset));
                        break;
                    case RTC_STATS_FIELD_ZERO_F32:
                        // The record is not read for this kind. The floating-point literal makes
                        // dump() write 0.0, whereas the default case writes the integer 0.
                        object[row.key] = 0.0;
                        break;
                    default:
                        object[row.key] = 0;
                        break;
                }
            }
            // Moving avoids a deep copy of the slot's members, which would inflate the reference
            // time; a new object is declared for each slot.
            streams.push_back(std::move(object));
        }
        root["streams"] = std::move(streams);
        // dump() throws on strings that are not valid UTF-8, so text members added to the record
        // must keep to it.
        std::string text = root.dump();
        benchmark::DoNotOptimize(text);
    }
}

BENCHMARK(Encode_ours)->Name("EncodeVideoDec/ours");
BENCHMARK(Encode_ref)->Name("EncodeVideoDec/ref");

}  // namespace

int main(int argc, char **argv)
{
    // No statistics thread is started here, since the encoder is called directly from the
    // benchmark loop.
    return dodada_bench::RunWithRatios(argc, argv);
}
