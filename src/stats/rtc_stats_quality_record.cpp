// The steps the audio and video quality records share: the by-value block
// record, the head and addresses of a heap stream record, its post by
// pointer and its encoding with a "streams" array.
#include "stats/rtc_stats_quality_record.h"

#include <string.h>

#include <atomic>

#include "control_base/rtc_room_ctrl_cb.h"
#include "signalling/rtc_adapter.h"
#include "stats/rtc_stats_msg.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Builds quality records on the producer's side and turns the heap ones into JSON text on the
// other. A small block is copied into a stack record and posted whole. A stream record lives on
// the heap: rtcStatsStreamRecordBegin fills its head and fetches the addresses,
// rtcStatsFillSlotTexts fills a slot, and rtcStatsPostStreamRecord sends only the pointer, after
// which the producer must leave the record alone. The encoder reaches count and slots through
// offsets from its caller, so it needs no knowledge of the slot's type. The two atomic pointers
// here are shared by the whole process; null selects the real lookup.
std::atomic<RtcStatsSignalAddrLookup> g_signalAddr{nullptr};
std::atomic<RtcStatsSfuAddrLookup> g_sfuAddr{nullptr};

uint32_t LookUpSignalAddr(uint32_t signalLinkId, char *buffer, uint32_t size)
{
    // Loaded once into a local, so the null test and the call see the same pointer even when the
    // setter runs between them.
    const RtcStatsSignalAddrLookup lookup = g_signalAddr.load();
    return lookup != nullptr ? lookup(signalLinkId, buffer, size)
                             : RtcAdapterGetRemoteSignalAddr(signalLinkId, buffer, size);
}

uint32_t LookUpSfuAddr(const char *roomId, MediaCtrlSfuAddr *addr)
{
    const RtcStatsSfuAddrLookup lookup = g_sfuAddr.load();
    return lookup != nullptr ? lookup(roomId, addr) : MediaCtrlGetSfuAddr(roomId, addr);
}

// Copies at most capacity - 1 characters of a text that may lack its
// terminator within that bound. The copy's code.
int CopyBounded(char *dest, size_t capacity, const char *src)
{
    // The bound leaves room for the terminator, so a long text is cut instead of refused: with
    // capacity 76, a label of 90 characters keeps its first 75.
    return strncpy_s(dest, capacity, src, strnlen(src, capacity - 1));
}

}  // namespace

extern "C" {

void RtcStatsSetAddrLookups(RtcStatsSignalAddrLookup signalAddr, RtcStatsSfuAddrLookup sfuAddr)
{
    // The two stores are separate, so a lookup running at the same moment may see one new pointer
    // and one old.
    g_signalAddr.store(signalAddr);
    g_sfuAddr.store(sfuAddr);
}

uint32_t rtcStatsLookUpSignalAddr(uint32_t signalLinkId, char *buffer, uint32_t size)
{
    return LookUpSignalAddr(signalLinkId, buffer, size);
}

uint32_t rtcStatsLookUpSfuAddr(const char *roomId, MediaCtrlSfuAddr *addr)
{
    return LookUpSfuAddr(roomId, addr);
}

uint32_t rtcStatsPostBlockRecord(uint32_t trackId, uint16_t eventCode, uint64_t timeMs, const void *block,
                                 uint32_t size)
{
    if (block == nullptr || size > RTC_STATS_BLOCK_BYTES) {
        RTC_LOG_ERR("block of track id:%u is null or too large (%u)", trackId, size);
        return 1;
    }
    // Zeroed first because the whole record is posted whatever the size: a block of 40 bytes
    // leaves the other 88 bytes of the body at zero.
    RtcStatsBlockRecord record{};
    const uint32_t ret = RtcServiceTrackGetHeader(&record.head, eventCode, timeMs);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceTrackGetHeader failed! Ret:%d", static_cast<int32_t>(ret));
        return 1;
    }
    if (memcpy_s(record.body, sizeof(record.body), block, size) != 0) {
        RTC_LOG_ERR("memcpy_s failed!");
        return 1;
    }
    return RtcStatsMsgAsynSend(RTC_STATS_MSG_ADD_TRACK, static_cast<int32_t>(trackId), 0, 0, &record,
                               sizeof(record));
}

uint32_t rtcStatsStreamRecordBegin(RtcStatsTrackHead *head, uint16_t eventCode, uint64_t timeMs,
                                   RtcStatsRoomAddrs *addrs)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return 1;
    }
    uint32_t ret = RtcServiceTrackGetHeader(head, eventCode, timeMs);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceTrackGetHeader failed! Ret:%d", static_cast<int32_t>(ret));
        return 1;
    }
    // Either address failing gives up the record. Nothing is freed on these paths, so the heap
    // record still belongs to the caller.
    ret = LookUpSignalAddr(cb->signalLinkId, addrs->signalAddr, sizeof(addrs->signalAddr));
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterGetRemoteSignalAddr failed! Ret:%d", static_cast<int32_t>(ret));
        return 1;
    }
    ret = LookUpSfuAddr(cb->joinInfo.roomId, &addrs->sfu);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlGetSfuAddr failed! Ret:%d", static_cast<int32_t>(ret));
        return 1;
    }
    return 0;
}

void rtcStatsFillSlotTexts(RtcStatsSlotTexts *slot, uint32_t streamUidLen, const char *ssrcUid,
                           const char *streamUid, const RtcStatsRoomAddrs *addrs)
{
    // The copies are independent: one that fails is logged and the next still runs.
    if (CopyBounded(slot->ssrcUid, sizeof(slot->ssrcUid), ssrcUid) != 0) {
        RTC_LOG_ERR("strcpy_s failed! ssrcUserId");
    }
    if (CopyBounded(slot->signalAddr, sizeof(slot->signalAddr), addrs->signalAddr) != 0) {
        RTC_LOG_ERR("memcpy_s acsAddr failed!");
    }
    if (CopyBounded(slot->sfuAddr, sizeof(slot->sfuAddr), addrs->sfu.addr) != 0) {
        RTC_LOG_ERR("memcpy_s sfuAddr failed!");
    }
    // The smaller of the caller's width and the slot's array wins: 21 keeps at most 20 characters,
    // while 40 is lowered to 33 and keeps 32.
    const uint32_t uidLen = streamUidLen < sizeof(slot->streamUid) ? streamUidLen : sizeof(slot->streamUid);
    if (streamUid != nullptr && CopyBounded(slot->streamUid, uidLen, streamUid) != 0) {
        RTC_LOG_ERR("strcpy_s streamUuid failed!");
    }
}

uint32_t rtcStatsPostStreamRecord(uint32_t trackId, void *record)
{
    // The payload is the pointer variable itself, hence &record and the size of a pointer. A post
    // that succeeds hands the heap record to the receiver.
    const uint32_t ret =
        RtcStatsMsgAsynSend(RTC_STATS_MSG_ADD_TRACK, static_cast<int32_t>(trackId), 0, 0, &record, sizeof(record));
    if (ret != 0) {
        RTC_LOG_ERR("RtcStatsMsgAsynSend failed! trackId:%u Ret:%u", trackId, ret);
        // The record is gone after a failed post too, so the caller must not free or read it
        // whatever the result. It has to come from the allocator that KAVO_FREE matches.
        KAVO_FREE(record);
    }
    return ret;
}

char *rtcStatsEncodeStreamRecord(const void *record, const char *nullName, size_t countOffset,
                                 size_t firstSlotOffset, size_t slotSize, uint32_t capacity,
                                 const RtcStatsField *slotRows, uint32_t rowCount)
{
    if (record == nullptr) {
        RTC_LOG_ERR("%s", nullName);
        return nullptr;
    }
    const auto *bytes = static_cast<const uint8_t *>(record);
    uint32_t count = 0;
    memcpy(&count, bytes + countOffset, sizeof(count));
    // Clamped so that a bad count cannot lead the loop past the record's last slot; the slots that
    // exist are still encoded.
    if (count > capacity) {
        RTC_LOG_ERR("stream count %u above %u slots", count, capacity);
        count = capacity;
    }
    RtcJson *root = RtcJsonCreateObject();
    if (root == nullptr) {
        RTC_LOG_ERR("root is null");
        return nullptr;
    }
    uint32_t ret = rtcStatsAppendTrackHead(root, static_cast<const RtcStatsTrackHead *>(record));
    RtcJson *streams = RtcJsonCreateArray();
    if (streams == nullptr) {
        RTC_LOG_ERR("streamArray is null");
        RtcJsonFree(root);
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        RtcJson *object = RtcJsonCreateObject();
        if (object == nullptr) {
            RTC_LOG_ERR("arrayObject is null!");
            // The array is not attached to the root yet, so both must be freed here. After the
            // loop, freeing the root covers everything.
            RtcJsonFree(streams);
            RtcJsonFree(root);
            return nullptr;
        }
        // The slot rows hold no owned text: the record is only read.
        void *slot = const_cast<uint8_t *>(bytes + firstSlotOffset + i * slotSize);
        // Failures are gathered with OR and judged after the loop, so one bad row in one slot
        // drops the text of the whole record.
        ret |= rtcStatsJsonAddFields(object, slot, slotRows, rowCount);
        RtcJsonAddItemToArray(streams, object);
    }
    RtcJsonAddItemToObject(root, "streams", streams);
    char *text = ret == 0 ? RtcJsonPrintUnformatted(root) : nullptr;
    RtcJsonFree(root);
    if (ret != 0) {
        RTC_LOG_ERR("record not encoded");
    }
    return text;
}

}  // extern "C"
