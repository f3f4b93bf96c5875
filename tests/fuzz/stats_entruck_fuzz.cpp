// libFuzzer target for the statistics' path-measurement decoder: the first
// two bytes give the length handed over (cut to the bytes that follow), the
// rest is the block. A decoded record never holds more than eight hops, its
// node ids are always terminated within 64 characters, and it encodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "control_base/media_ctrl_stream_tables.h"
#include "stats/rtc_stats_transport_records.h"
#include "support/kavo_mem.h"

namespace {

// Two watched streams the measured SSRC may match.
std::vector<MediaCtrlDownStream> Streams()
{
    std::vector<MediaCtrlDownStream> streams(2);
    for (uint32_t i = 0; i < streams.size(); ++i) {
        streams[i].inUse = 1;
        streams[i].ssrc = 500 + i;
        streams[i].streamType = i * 4;
        std::memset(streams[i].userId, 'u', sizeof(streams[i].userId) - 1);
        std::memset(streams[i].streamUid, '7', sizeof(streams[i].streamUid) - 1);
    }
    return streams;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::vector<MediaCtrlDownStream> streams = Streams();
    if (size < 2) {
        return 0;
    }
    const size_t claimed = (static_cast<size_t>(data[0]) << 8) | data[1];
    const size_t rest = size - 2;
    const size_t length = claimed < rest ? claimed : rest;
    // An exact-size copy: any read past the length is caught.
    std::vector<uint8_t> block(data + 2, data + 2 + length);
    const uint32_t ssrc = length >= 12 ? (static_cast<uint32_t>(block[10]) & 1U) + 500U : 0U;
    RtcStatsEntruckRecord record{};
    rtcStatsEntruckFillStream(streams.data(), static_cast<uint32_t>(streams.size()), ssrc, &record.body);
    const uint32_t ret = rtcStatsEntruckDecodeHops(block.empty() ? nullptr : block.data(),
                                                   static_cast<uint32_t>(length), 1000, "local-user", &record.body);
    if (ret != 0) {
        return 0;
    }
    if (record.body.metaNum == 0 || record.body.metaNum > RTC_ENTRUCK_MAX_CELLS) {
        std::abort();
    }
    for (uint32_t i = 0; i < record.body.metaNum; ++i) {
        if (strnlen(record.body.metas[i].nodeId, sizeof(record.body.metas[i].nodeId)) > RTC_ENTRUCK_NODE_ID_LEN) {
            std::abort();
        }
    }
    char *text = rtcStatsAdaptJsonEntruck(&record);
    if (text == nullptr) {
        std::abort();
    }
    KAVO_FREE(text);
    return 0;
}
