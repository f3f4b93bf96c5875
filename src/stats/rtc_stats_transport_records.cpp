// Send-error, path-measurement and packet-count records, and their
// encoders.
#include "stats/rtc_stats_transport_records.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "media_ctrl/entruck/rtc_entruck_packets.h"
#include "media_transport/rtc_media_pkt_count.h"
#include "stats/rtc_stats_json_fields.h"
#include "stats/rtc_stats_record_post.h"
#include "stats/stats_entruck_track.h"
#include "stats/stats_service.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Builds three kinds of transport record and later turns them into JSON. The service functions
// fill a zeroed record, starting with its head, and post it under a track id; the encoders at the
// end are reached through the codec table when that record is processed. A measurement block is
// decoded cell by cell, where a hop's figures combine a cell with the one before it. Packet counts
// come from the room control block and are copied into fixed-size lists. A record whose head
// cannot be filled is not posted.
constexpr uint32_t kMediaVideo = 1;
constexpr uint32_t kCellCountByte = 2;
// This and the following kCell constants are byte offsets from the start of one cell, not of the
// block. The time stamps, mean delay and use_qtn are read as four bytes, the others as two, so
// moving an offset must leave room for the width used by its reader.
constexpr uint32_t kCellUseQtn = 64;
constexpr uint32_t kCellT0 = 76;
constexpr uint32_t kCellT1 = 80;
constexpr uint32_t kCellT2 = 84;
constexpr uint32_t kCellT3 = 88;
constexpr uint32_t kCellJitter = 94;
constexpr uint32_t kCellMeanDelay = 96;
constexpr uint32_t kCellRecvPkts = 100;
constexpr uint32_t kCellPeriod = 106;
constexpr uint32_t kCellSendPkts = 112;
constexpr uint32_t kStartSlackSec = 5;
// These bounds decide only whether a hop's delay is logged as an exception. A value outside 1 to
// 4999 is still stored in the record.
constexpr int64_t kDelayLow = 1;
constexpr int64_t kDelayHigh = 4999;
constexpr uint32_t kPercent = 100;
constexpr uint32_t kStreamUidBytes = 32;
constexpr size_t kPacketLogLen = 2048;

// Indexed by a stream's streamType, so the order is part of the data's meaning: 0 gives LD and 3
// gives FHD. Type 4 has an entry of its own, an empty name, and passes the bounds check.
const char *const kEntruckLevelNames[] = {"LD", "SD", "HD", "FHD", ""};
constexpr uint32_t kEntruckLevelCount = sizeof(kEntruckLevelNames) / sizeof(kEntruckLevelNames[0]);

// Reads four bytes with the highest first, whatever the machine's own byte order or the pointer's
// alignment: 00 00 01 2C gives 300. The casts come before the shifts because a byte of 0x80 or
// more shifted by 24 as a signed int would not fit.
uint32_t ReadU32(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

uint16_t ReadU16(const uint8_t *p)
{
    return static_cast<uint16_t>((static_cast<uint32_t>(p[0]) << 8) | static_cast<uint32_t>(p[1]));
}

// The clock offset of a hop from the previous cell's four time stamps:
// ((T1 - T0) + (T2 - T3)) / 2, rounding toward zero.
int32_t HopOffset(const uint8_t *prev)
{
    // With T0 1000, T1 1060, T2 1070 and T3 1090, forward is 60 and backward is -20, so the offset
    // is 20. The sum is kept in 64 bits so that it cannot overflow before it is halved; a sum of
    // -3 gives -1.
    const int64_t forward = EntruckWrapDiff(ReadU32(prev + kCellT0), ReadU32(prev + kCellT1));
    const int64_t backward = EntruckWrapDiff(ReadU32(prev + kCellT3), ReadU32(prev + kCellT2));
    return static_cast<int32_t>((forward + backward) / 2);
}

// The share of the previous cell's sent packets that this cell did not
// receive; 0 without sent packets, and 0 (logged) when more arrived than
// were sent.
uint32_t HopLossRate(const uint8_t *prev, const uint8_t *cell)
{
    // The two counters come from different cells, what the previous one sent and what this one
    // received, so the arguments must not be swapped.
    const uint32_t sent = ReadU16(prev + kCellSendPkts);
    const uint32_t received = ReadU16(cell + kCellRecvPkts);
    if (sent == 0) {
        return 0;
    }
    if (received > sent) {
        RTC_LOG_WARN("metadata received[%u] more than sent[%u], loss rate 0", received, sent);
        return 0;
    }
    // The multiplication comes first to keep the fraction until the division, which rounds down:
    // 200 sent and 193 received give 700 / 200, so 3. Both counters are 16 bits wide, so the
    // product stays far below the 32-bit limit.
    return (sent - received) * kPercent / sent;
}

// The source need not be terminated, since at most RTC_ENTRUCK_NODE_ID_LEN bytes of it are looked
// at and longer names are cut there. The terminator goes right after the copied bytes, so the
// destination must have room for one byte more than that length.
void CopyNodeId(char *dest, size_t capacity, const char *src)
{
    const size_t length = strnlen(src, RTC_ENTRUCK_NODE_ID_LEN);
    (void)memcpy_s(dest, capacity, src, length);
    dest[length] = '\0';
}

// ---- Encoders ----

uint32_t AddMember(RtcJson *parent, const char *key, RtcJson *item)
{
    if (item == nullptr) {
        RTC_LOG_ERR("member %s not added", key);
        return 1;
    }
    RtcJsonAddItemToObject(parent, key, item);
    return 0;
}

uint32_t SendErrorTail(RtcJson *root, void *data)
{
    const auto *record = static_cast<const RtcStatsSendErrorRecord *>(data);
    // Zero is the one value with its own text for direction and for reason; any other value takes
    // the second text.
    uint32_t failed = AddMember(root, "adjust_dir", RtcJsonCreateString(record->direction == 0 ? "UP" : "DOWN"));
    failed |= AddMember(root, "media_type", RtcJsonCreateNumber(record->mediaType));
    failed |= AddMember(root, "adjust_reason",
                        RtcJsonCreateString(record->reason == 0 ? "Send Fail" : "UnsendBuf too Much"));
    return failed;
}

// These offsets count from the start of the whole record, through its body, while the rows of
// kMetaRows count from a single meta. The two tables therefore need different base pointers.
const RtcStatsField kEntruckRows[] = {
    {"ssrc_uid", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsEntruckRecord, body.ssrcUid)},
    {"stream_type", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsEntruckRecord, body.streamType)},
    {"stream_uid", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsEntruckRecord, body.streamUid)},
    {"start_timestamp", RTC_STATS_FIELD_I32, offsetof(RtcStatsEntruckRecord, body.startTimestamp)},
    {"block_period", RTC_STATS_FIELD_U16, offsetof(RtcStatsEntruckRecord, body.blockPeriod)},
    {"meta_num", RTC_STATS_FIELD_U16, offsetof(RtcStatsEntruckRecord, body.metaNum)},
    {"media_type", RTC_STATS_FIELD_ZERO_I32, 0},
};

const RtcStatsField kMetaRows[] = {
    {"node_id", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsEntruckMeta, nodeId)},
    {"use_qtn", RTC_STATS_FIELD_U32, offsetof(RtcStatsEntruckMeta, useQtn)},
    {"delay", RTC_STATS_FIELD_U32, offsetof(RtcStatsEntruckMeta, delay)},
    {"delay_jitter", RTC_STATS_FIELD_U32, offsetof(RtcStatsEntruckMeta, delayJitter)},
    {"loss_rate", RTC_STATS_FIELD_U32, offsetof(RtcStatsEntruckMeta, lossRate)},
    {"process_time", RTC_STATS_FIELD_ZERO_I32, 0},
    {"frame_rate", RTC_STATS_FIELD_ZERO_I32, 0},
    {"bit_rate", RTC_STATS_FIELD_ZERO_I32, 0},
    {"width", RTC_STATS_FIELD_ZERO_I32, 0},
    {"height", RTC_STATS_FIELD_ZERO_I32, 0},
};

// Kept apart from kMetaRows because MetaObject adds the "type" text between the two groups.
const RtcStatsField kMetaFreezeRows[] = {
    {"freeze_200ms_time", RTC_STATS_FIELD_ZERO_F32, 0},
    {"freeze_400ms_time", RTC_STATS_FIELD_ZERO_F32, 0},
    {"freeze_600ms_time", RTC_STATS_FIELD_ZERO_F32, 0},
    {"freeze_1000ms_time", RTC_STATS_FIELD_ZERO_F32, 0},
};

RtcJson *MetaObject(RtcStatsEntruckMeta *meta)
{
    RtcJson *element = RtcJsonCreateObject();
    if (element == nullptr) {
        return nullptr;
    }
    uint32_t failed = rtcStatsJsonAddFields(element, meta, kMetaRows, RtcStatsRowCount(kMetaRows));
    failed |= AddMember(element, "type", RtcJsonCreateString(""));
    failed |= rtcStatsJsonAddFields(element, meta, kMetaFreezeRows, RtcStatsRowCount(kMetaFreezeRows));
    failed |= AddMember(element, "peer_country", RtcJsonCreateString(""));
    // A partly filled element is not returned. Freeing it here leaves the caller with a single
    // case to handle, a null result.
    if (failed != 0) {
        RtcJsonFree(element);
        return nullptr;
    }
    return element;
}

uint32_t EntruckTail(RtcJson *root, void *data)
{
    auto *record = static_cast<RtcStatsEntruckRecord *>(data);
    RtcJson *array = RtcJsonCreateArray();
    if (array == nullptr) {
        RTC_LOG_ERR("array is null");
        return 1;
    }
    // The clamp keeps the loop inside the metas array even if metaNum is larger. A count of zero,
    // as in a record posted for media other than video, gives an empty "metas" array and not a
    // missing member.
    const uint32_t count =
        record->body.metaNum < RTC_ENTRUCK_MAX_CELLS ? record->body.metaNum : RTC_ENTRUCK_MAX_CELLS;
    for (uint32_t i = 0; i < count; ++i) {
        RtcJson *element = MetaObject(&record->body.metas[i]);
        if (element == nullptr) {
            RTC_LOG_ERR("arrayElement is null");
            RtcJsonFree(array);
            return 1;
        }
        RtcJsonAddItemToArray(array, element);
    }
    // The array joins the root only after its elements are complete. Until then it belongs to this
    // function, which is why the failure path above frees it.
    RtcJsonAddItemToObject(root, "metas", array);
    return 0;
}

// One "..._packet" array; null when it or an element cannot be made.
RtcJson *PacketArray(const RtcStatsPacketEntry *entries, uint32_t count, uint32_t capacity)
{
    RtcJson *array = RtcJsonCreateArray();
    if (array == nullptr) {
        return nullptr;
    }
    // The stored count is limited to the list's capacity before it is used as an index bound, so a
    // count above the capacity yields just the entries that exist.
    const uint32_t used = count < capacity ? count : capacity;
    for (uint32_t i = 0; i < used; ++i) {
        RtcJson *element = RtcJsonCreateObject();
        RtcJson *ssrc = RtcJsonCreateLLongNumber(static_cast<int64_t>(entries[i].ssrc));
        RtcJson *packets = RtcJsonCreateLLongNumber(static_cast<int64_t>(entries[i].packetCount));
        // The three items are created before any is linked, so on failure each has to be freed
        // separately; freeing the array alone would leave them behind.
        if (element == nullptr || ssrc == nullptr || packets == nullptr) {
            RtcJsonFree(element);
            RtcJsonFree(ssrc);
            RtcJsonFree(packets);
            RtcJsonFree(array);
            return nullptr;
        }
        RtcJsonAddItemToObject(element, "ssrc", ssrc);
        RtcJsonAddItemToObject(element, "packet_cnt", packets);
        RtcJsonAddItemToArray(array, element);
    }
    return array;
}

const RtcStatsField kPacketRows[] = {
    {"audio_null_packet_num", RTC_STATS_FIELD_I32, offsetof(RtcStatsPacketInfoRecord, audioNullPackets)},
    {"video_null_packet_num", RTC_STATS_FIELD_I32, offsetof(RtcStatsPacketInfoRecord, videoNullPackets)},
    {"aux_null_packet_num", RTC_STATS_FIELD_I32, offsetof(RtcStatsPacketInfoRecord, auxNullPackets)},
};

uint32_t PacketTail(RtcJson *root, void *data)
{
    const auto *record = static_cast<const RtcStatsPacketInfoRecord *>(data);
    // Ties a JSON key to its entries, its count and its capacity, so that one loop can serve lists
    // of different sizes.
    struct List {
        const char *key;
        const RtcStatsPacketEntry *entries;
        uint32_t count;
        uint32_t capacity;
    };
    const List lists[] = {
        {"audio_packet", record->audio, record->audioCount, RTC_STATS_PACKET_AUDIO_NUM},
        {"video_packet", record->video, record->videoCount, RTC_STATS_PACKET_VIDEO_NUM},
        {"aux_packet", record->aux, record->auxCount, RTC_STATS_PACKET_AUX_NUM},
    };
    for (const List &list : lists) {
        RtcJson *array = PacketArray(list.entries, list.count, list.capacity);
        if (array == nullptr) {
            RTC_LOG_ERR("%s array is null", list.key);
            // Arrays added in earlier rounds stay attached to the root, which is the caller's to
            // dispose of.
            return 1;
        }
        RtcJsonAddItemToObject(root, list.key, array);
    }
    return 0;
}

// ---- Packet counts ----

struct PacketSide {
    const char *videoLine;
    const char *auxLine;
    const char *audioLine;
};

const PacketSide kRecvSide = {"handle[%d] video receive packets: [total nullpacket: %lld]%s",
                              "handle[%d] aux receive packets:[total nullpacket: %lld]%s",
                              "handle[%d] audio receive packets:[total nullpacket: %lld]%s"};
const PacketSide kSendSide = {"handle[%d] video send packets: [total nullpacket: %lld]%s",
                              "handle[%d] aux send packets:[total nullpacket: %lld]%s",
                              "handle[%d] audio send packets:[total nullpacket: %lld]%s"};

// Copies one list of the block into the record's list (at most its
// capacity), logs it, and gives the entries copied.
uint8_t CopyPacketList(const RtcStreamPktEntry *from, int64_t count, uint64_t nullTotal, RtcStatsPacketEntry *to,
                       uint32_t capacity, const char *format)
{
    char line[kPacketLogLen] = {0};
    size_t used = 0;
    uint32_t copied = 0;
    // The 64-bit count is compared while still signed, so a negative one copies nothing and a huge
    // one becomes the capacity before it is narrowed. Without entries the log line is still
    // written, with the total and no list.
    if (from != nullptr && count > 0) {
        copied = count < static_cast<int64_t>(capacity) ? static_cast<uint32_t>(count) : capacity;
    }
    for (uint32_t i = 0; i < copied; ++i) {
        to[i].ssrc = from[i].ssrc;
        to[i].packetCount = static_cast<uint32_t>(from[i].packetCount);
        // When the log line is full only the logging stops; the entries are still copied.
        if (used < sizeof(line)) {
            const int n = snprintf(line + used, sizeof(line) - used, " [ssrc: %d, totalcount: %lld]",
                                   static_cast<int32_t>(from[i].ssrc), static_cast<long long>(from[i].packetCount));
            // snprintf returns the length it wanted to write, so used can pass the buffer size:
            // 2030 plus 40 gives 2070, and the test against 2048 ends the appending. An error sets
            // used to the full size with the same effect.
            used = n > 0 ? used + static_cast<size_t>(n) : sizeof(line);
        }
    }
    RTC_LOG_INF(format, static_cast<int32_t>(RtcRoomGetThreadLocalHandle()), static_cast<long long>(nullTotal),
                 line);
    // The result is narrowed to eight bits, so a list's capacity must not exceed 255.
    return static_cast<uint8_t>(copied);
}

uint32_t PostPacketInfo(uint32_t sending)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return 1;
    }
    RtcStatsPacketInfoRecord record{};
    // Both directions are posted under the same track id, and the event code in the head is what
    // tells sending from receiving.
    const uint32_t event = sending != 0 ? RTC_STATS_EVENT_PACKET_SEND : RTC_STATS_EVENT_PACKET_RECV;
    if (RtcStatsFillRecordHead(&record.head, static_cast<uint16_t>(event)) != 0) {
        return 1;
    }
    // The counters and the log formats are chosen by the same flag and must stay paired, or
    // received counts would be logged as sent ones.
    const RtcStreamPktNotifyInfo &info = sending != 0 ? cb->sendPktInfo : cb->recvPktInfo;
    const PacketSide &side = sending != 0 ? kSendSide : kRecvSide;
    record.videoCount = CopyPacketList(info.videoEntries, info.videoCount, info.videoTotal, record.video,
                                       RTC_STATS_PACKET_VIDEO_NUM, side.videoLine);
    record.videoNullPackets = static_cast<int32_t>(info.videoTotal);
    record.auxCount = CopyPacketList(info.auxEntries, info.auxCount, info.auxTotal, record.aux,
                                     RTC_STATS_PACKET_AUX_NUM, side.auxLine);
    record.auxNullPackets = static_cast<int32_t>(info.auxTotal);
    record.audioCount = CopyPacketList(info.audioEntries, info.audioCount, info.audioTotal, record.audio,
                                       RTC_STATS_PACKET_AUDIO_NUM, side.audioLine);
    record.audioNullPackets = static_cast<int32_t>(info.audioTotal);
    return RtcStatsPostRecord(RTC_STATS_TRACK_PACKET_INFO, &record);
}

}  // namespace

extern "C" {

// Fills one meta for each cell, in block order, and returns 1 before touching the body if the
// block is malformed. Metas past the count are left as they were, so the caller should pass a
// zeroed body.
uint32_t rtcStatsEntruckDecodeHops(const uint8_t *report, uint32_t length, uint32_t nowSec, const char *localUserId,
                                   RtcStatsEntruckBody *body)
{
    if (report == nullptr || body == nullptr || length < RTC_ENTRUCK_HEADER_LEN) {
        RTC_LOG_ERR("measurement block of %u bytes has no header", length);
        return 1;
    }
    const uint32_t count = report[kCellCountByte];
    // The cell count comes from the block itself, so it is limited before it is used in the length
    // calculation and as an index into metas. Zero is refused because the code below reads the
    // first cell and writes the last meta.
    if (count == 0 || count > RTC_ENTRUCK_MAX_CELLS ||
        length < RTC_ENTRUCK_HEADER_LEN + RTC_ENTRUCK_CELL_LEN * count) {
        RTC_LOG_ERR("measurement block of %u bytes with %u cells is not valid", length, count);
        return 1;
    }
    const uint8_t *cells = report + RTC_ENTRUCK_HEADER_LEN;
    body->blockPeriod = ReadU16(cells + kCellPeriod);
    // The start is reckoned back from the present by the first cell's period and the slack: at
    // second 1000 with a period of 10 it is 985.
    body->startTimestamp = static_cast<int32_t>(nowSec - body->blockPeriod - kStartSlackSec);
    body->metaNum = static_cast<uint16_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *cell = cells + RTC_ENTRUCK_CELL_LEN * i;
        // The first cell has no predecessor, so its offset and loss are 0 and its mean delay is
        // taken unchanged. It is also left out of the exception log.
        const uint8_t *prev = i == 0 ? nullptr : cell - RTC_ENTRUCK_CELL_LEN;
        const int32_t offset = prev == nullptr ? 0 : HopOffset(prev);
        const uint32_t lossRate = prev == nullptr ? 0 : HopLossRate(prev, cell);
        const uint32_t meanDelay = ReadU32(cell + kCellMeanDelay);
        // Worked out in 64 bits because the mean delay is unsigned and the offset may be larger
        // than it or negative. A mean delay of 50 with an offset of 20 gives 30.
        const int64_t trueDelay = static_cast<int64_t>(meanDelay) - offset;
        if (prev != nullptr && (trueDelay < kDelayLow || trueDelay > kDelayHigh)) {
            RTC_LOG_INF("exception metadata index[%u] meanDelay[%d] offset[%d] trueDelay[%d] T0[%u] T1[%u] T2[%u] "
                         "T3[%u]",
                         i, static_cast<int32_t>(meanDelay), offset, static_cast<int32_t>(trueDelay),
                         ReadU32(prev + kCellT0), ReadU32(prev + kCellT1), ReadU32(prev + kCellT2),
                         ReadU32(prev + kCellT3));
        }
        RtcStatsEntruckMeta &meta = body->metas[i];
        // A negative delay is stored by its size: a mean of 10 with an offset of 20 gives -10,
        // which is logged and kept as 10.
        meta.delay = static_cast<uint32_t>(trueDelay < 0 ? -trueDelay : trueDelay);
        meta.lossRate = lossRate;
        meta.delayJitter = ReadU16(cell + kCellJitter);
        meta.useQtn = ReadU32(cell + kCellUseQtn);
        CopyNodeId(meta.nodeId, sizeof(meta.nodeId), reinterpret_cast<const char *>(cell));
        RTC_LOG_DBG("lossRate[%u] delay[%u] dalayJitter[%u] useQtn[%u] offset[%d]", meta.lossRate, meta.delay,
                    meta.delayJitter, meta.useQtn, offset);
    }
    // The last cell is the receiving client itself.
    RtcStatsEntruckMeta &last = body->metas[count - 1];
    // This must follow the loop, which has just written the cell's own node id into the same
    // field. Without a local user id the name becomes empty. With a single cell, the first meta is
    // also the one renamed.
    CopyNodeId(last.nodeId, sizeof(last.nodeId), localUserId != nullptr ? localUserId : "");
    return 0;
}

void rtcStatsEntruckFillStream(const MediaCtrlDownStream *streams, uint32_t count, uint32_t ssrc,
                               RtcStatsEntruckBody *body)
{
    if (streams == nullptr || body == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const MediaCtrlDownStream &stream = streams[i];
        // An unused slot may still hold an old ssrc, so a match counts only while the slot is in
        // use. The first match ends the search; with no match the body's texts stay as they were.
        if (stream.inUse == 0 || stream.ssrc != ssrc) {
            continue;
        }
        if (stream.streamType < kEntruckLevelCount) {
            (void)strcpy_s(body->streamType, sizeof(body->streamType), kEntruckLevelNames[stream.streamType]);
        }
        // The uid may fill its 32 bytes without a terminator, so the length is bounded and the
        // zero is added by hand. The destination needs at least 33 bytes.
        const size_t uidLen = strnlen(stream.streamUid, kStreamUidBytes);
        (void)memcpy_s(body->streamUid, sizeof(body->streamUid), stream.streamUid, uidLen);
        body->streamUid[uidLen] = '\0';
        char userId[MEDIA_CTRL_ID_LEN] = {0};
        (void)strncpy_s(userId, sizeof(userId), stream.userId, strnlen(stream.userId, sizeof(userId) - 1));
        // The ssrc is printed as a signed number, so 3000000000 appears as -1294967296 in front of
        // the user id. A text that is too long is logged and its shortened form stays in the
        // record.
        const int n = snprintf(body->ssrcUid, sizeof(body->ssrcUid), "%d-%s", static_cast<int32_t>(ssrc), userId);
        if (n < 0 || static_cast<size_t>(n) >= sizeof(body->ssrcUid)) {
            RTC_LOG_ERR("snprintf_s failed! ssrc:%u", ssrc);
        }
        return;
    }
}

uint32_t RtcServiceTrackEntruck(uint32_t sessionId, uint32_t mediaType, uint32_t ssrc, const uint8_t *report,
                                uint32_t length)
{
    MediaCtrlCbBlock *block = nullptr;
    MediaCtrlCbBlockFromSessionId(sessionId, &block);
    if (block == nullptr) {
        return 1;
    }
    RtcRoomSetThreadLocalHandle(static_cast<RtcRoomHandle>(block->roomHandle));
    RtcStatsEntruckRecord record{};
    if (RtcStatsFillRecordHead(&record.head, static_cast<uint16_t>(RTC_STATS_EVENT_ENTRUCK)) != 0) {
        return 1;
    }
    // For other media the record is posted with its body still zero, and the report is not looked
    // at.
    if (mediaType == kMediaVideo) {
        rtcStatsEntruckFillStream(block->downStreams, MEDIA_CTRL_DOWN_STREAMS, ssrc, &record.body);
        // Unlike a stream that is not found, which only leaves texts empty, a block that cannot be
        // decoded stops the record from being posted.
        if (rtcStatsEntruckDecodeHops(report, length, KAVO_GetTimeSec(), block->localUserId, &record.body) != 0) {
            return 1;
        }
    }
    return RtcStatsPostRecord(RTC_STATS_TRACK_ENTRUCK, &record);
}

uint32_t RtcServiceTrackProcessSendError(uint32_t direction, uint32_t adjustType, uint32_t mediaType)
{
    RtcStatsSendErrorRecord record{};
    if (RtcStatsFillRecordHead(&record.head, static_cast<uint16_t>(RTC_STATS_EVENT_SEND_ERROR)) != 0) {
        return 1;
    }
    // Direction and reason keep their low 16 bits. SendErrorTail later tests them for zero, so
    // callers should pass small values.
    record.direction = static_cast<uint16_t>(direction);
    record.reason = static_cast<uint16_t>(adjustType);
    record.mediaType = static_cast<int32_t>(mediaType);
    return RtcStatsPostRecord(RTC_STATS_TRACK_SEND_ERROR, &record);
}

uint32_t RtcServiceStatsRscvPacket(void)
{
    return PostPacketInfo(0);
}

uint32_t RtcServiceStatsSendPacket(void)
{
    return PostPacketInfo(1);
}

char *rtcStatsAdaptJsonProcessSendErr(void *record)
{
    // There is no row table for this record; its own members are all added by SendErrorTail, since
    // two of them are texts chosen from a number.
    return rtcStatsEncodeRecordWithTail(record, "processSendErrInfo is null!", nullptr, 0, SendErrorTail);
}

char *rtcStatsAdaptJsonEntruck(void *record)
{
    return rtcStatsEncodeRecordWithTail(record, "entruckInfo is null!", kEntruckRows, RtcStatsRowCount(kEntruckRows),
                                        EntruckTail);
}

// Serves both packet-information track ids, because the table lookup maps the second to the
// first's row. The argument is untyped and must be an RtcStatsPacketInfoRecord, as the row offsets
// and PacketTail both assume.
char *rtcStatsAdaptJsonPacketInfo(void *record)
{
    return rtcStatsEncodeRecordWithTail(record, "audioInfo is null!", kPacketRows, RtcStatsRowCount(kPacketRows),
                                        PacketTail);
}

}  // extern "C"
