// Packet-count reports of a joined room.
#include "service/rtc_pkt_count.h"

#include <cstddef>

#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_body.h"
#include "media_transport/rtc_media_pkt_count.h"
#include "service/rtc_service_ops.h"
#include "support/kavo_mem.h"
#include "support/kavo_timer.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Seen through an unsigned result, as in StartCounter, this becomes 4294967295.
constexpr int32_t kFailed = -1;
constexpr uint32_t kCreateFailed = 1;

struct Sizes {
    uint32_t video;
    uint32_t aux;
    uint32_t audio;
};

// Capacities of the three entry arrays for one direction. Allocation and release both take them
// from here, so a record has to be released with the same direction it was allocated with.
Sizes SizesOf(uint32_t sending)
{
    if (sending != 0) {
        return {RTC_STREAM_PKT_SEND_VIDEO_NUM, RTC_STREAM_PKT_AUX_NUM, RTC_STREAM_PKT_SEND_AUDIO_NUM};
    }
    return {RTC_STREAM_PKT_RECV_VIDEO_NUM, RTC_STREAM_PKT_AUX_NUM, RTC_STREAM_PKT_RECV_AUDIO_NUM};
}

RtcStreamPktEntry *AllocEntries(uint32_t count)
{
    const uint32_t bytes = count * RTC_STREAM_PKT_ENTRY_LEN;
    // Zero-filled, so entries that no count has reached yet read as zero.
    auto *entries = static_cast<RtcStreamPktEntry *>(KAVO_MALLOC_ZERO(bytes));
    if (entries == nullptr) {
        RTC_LOG_ERR("malloc failed %u", bytes);
    }
    return entries;
}

// Zero-fills and frees an entry array of count entries.
void FreeEntries(RtcStreamPktEntry *&entries, uint32_t count)
{
    // A null array is accepted, which lets a partly allocated or already released record be
    // released again. The pointer is taken by reference, so the caller's field becomes null.
    if (entries == nullptr) {
        return;
    }
    const uint32_t bytes = count * RTC_STREAM_PKT_ENTRY_LEN;
    (void)memset_s(entries, bytes, 0, bytes);
    KAVO_FREE(entries);
    entries = nullptr;
}

uint64_t HandleParam()
{
    // The step through 32 bits keeps a negative handle from being sign-extended: -1 becomes
    // 4294967295. RtcServiceRecvStreamPktCountTimeOutFunc narrows it back to the same handle.
    return static_cast<uint64_t>(static_cast<uint32_t>(RtcRoomGetThreadLocalHandle()));
}

// Counting goes on during a rejoin, whereas RtcServiceEnableStreamRecvPacketNotify accepts a
// change only in the joined state.
bool InCountingState(const RtcRoomCtrlCB *cb)
{
    return cb->status == RTC_ROOM_STATUS_JOINED || cb->status == RTC_ROOM_STATUS_REJOINING;
}

// Refreshes the record's counts in place, one stream kind after the other. Results are ignored, so
// a kind that fails does not keep the others from being read.
void FillCounts(RtcStreamPktNotifyInfo *info, const char *roomId, uint32_t side, bool withAudio)
{
    const RtcServiceOps *ops = RtcServiceGetOps();
    (void)ops->RtcMediaGetStreamPktCount(RTC_MEDIA_PKT_STREAM_VIDEO, info, roomId, side);
    (void)ops->RtcMediaGetStreamPktCount(RTC_MEDIA_PKT_STREAM_AUX, info, roomId, side);
    if (withAudio) {
        (void)ops->RtcMediaGetStreamPktCount(RTC_MEDIA_PKT_STREAM_AUDIO, info, roomId, side);
    }
}

// Texts of the receive and the send counter.
struct CounterTexts {
    const char *createFailed;
    // Used as a format with one unsigned argument, so it has to hold exactly one matching
    // conversion; the other two texts are printed through "%s".
    const char *startFailed;
    const char *started;
};

// Starts one of the 5000 ms counters of the current room.
uint32_t StartCounter(KAVO_RelTimer &timer, RtcStreamPktNotifyInfo &info, uint32_t sending,
                      KAVO_TimerCallback callback, const CounterTexts &texts)
{
    // A timer that exists counts as started, so repeated calls neither allocate again nor create a
    // second timer.
    if (timer != nullptr) {
        return 0;
    }
    // The entry arrays exist before the timer does, so its first tick finds somewhere to write.
    const int32_t made = RtcServiceInitStreamPktInfoNotify(1, &info, sending);
    if (made != 0) {
        RTC_LOG_ERR("RtcServiceInitStreamPktInfoNotify fail");
        return static_cast<uint32_t>(made);
    }
    uint32_t ret = 0;
    timer = RTC_OPS(KAVO_CreateRelTimer)(callback, KAVO_TIMER_PERIODIC, static_cast<uint32_t>(__LINE__), __FILE__);
    if (timer == nullptr) {
        RTC_LOG_ERR("%s", texts.createFailed);
        ret = kCreateFailed;
    } else {
        const int32_t code = RTC_OPS(KAVO_StartRelTimer)(timer, RTC_PKT_COUNT_PERIOD_MS, HandleParam());
        if (code != 0) {
            RTC_LOG_ERR(texts.startFailed, static_cast<uint32_t>(code));
            ret = static_cast<uint32_t>(code);
        } else {
            RTC_LOG_DBG("%s", texts.started);
            return 0;
        }
    }
    // The created but unstarted timer stays until the room session stops
    // the room's timers.
    (void)RtcServiceInitStreamPktInfoNotify(0, &info, sending);
    return ret;
}

// The enable and interval values are held twice, in the record and in the room's own fields;
// setting them together keeps both in step.
void SetStreamEnable(RtcRoomCtrlCB *cb, uint32_t enable, uint32_t interval)
{
    cb->streamPktInfo.enable = enable;
    cb->streamPktInfo.interval = interval;
    cb->streamPktEnable = enable;
    cb->streamPktInterval = interval;
}

// The record of the stream report has receive capacities, hence direction 0. The release wipes the
// whole record, its enable and interval included, and the call after it clears the room's fields
// to match.
void FreeStreamRecord(RtcRoomCtrlCB *cb)
{
    (void)RtcServiceInitStreamPktInfoNotify(0, &cb->streamPktInfo, 0);
    SetStreamEnable(cb, 0, 0);
}

}  // namespace

extern "C" {

// Allocates the three arrays of a record, or releases them and zeroes the record when alloc is 0.
// Allocation overwrites the pointers without looking at them, so the record must not own arrays at
// that point.
int32_t RtcServiceInitStreamPktInfoNotify(uint32_t alloc, RtcStreamPktNotifyInfo *info, uint32_t sending)
{
    if (info == nullptr) {
        return kFailed;
    }
    const Sizes sizes = SizesOf(sending);
    if (alloc == 0) {
        FreeEntries(info->videoEntries, sizes.video);
        FreeEntries(info->auxEntries, sizes.aux);
        FreeEntries(info->audioEntries, sizes.audio);
        (void)memset_s(info, sizeof(*info), 0, sizeof(*info));
        return 0;
    }
    info->videoEntries = AllocEntries(sizes.video);
    if (info->videoEntries == nullptr) {
        return kFailed;
    }
    info->auxEntries = AllocEntries(sizes.aux);
    if (info->auxEntries == nullptr) {
        // Each failure releases what this call obtained before it, so the record ends up with no
        // arrays rather than some of them.
        FreeEntries(info->videoEntries, sizes.video);
        return kFailed;
    }
    info->audioEntries = AllocEntries(sizes.audio);
    if (info->audioEntries == nullptr) {
        FreeEntries(info->videoEntries, sizes.video);
        FreeEntries(info->auxEntries, sizes.aux);
        return kFailed;
    }
    return 0;
}

uint32_t RtcServiceStartStreamRecvPktCount(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    static const CounterTexts kTexts = {"CreateRelTimer recvPacketNotifyTimer Timer failed!",
                                        "Start recvPacketNotifyTimer Failed ret=0x%x",
                                        "Start recvPacketNotifyTimer Timer ok"};
    // Direction 0 selects receive capacities; the send counter passes 1. Each counter has its own
    // timer and record, so they start independently.
    return StartCounter(cb->recvPktTimer, cb->recvPktInfo, 0, RTC_OPS(RtcServiceRecvMediaPacketTimeoutFunc), kTexts);
}

uint32_t RtcServiceStartStreamSendPktCount(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    static const CounterTexts kTexts = {"CreateRelTimer sendPacketNotifyTimer Timer failed!",
                                        "Start sendPacketNotifyTimer Failed ret=0x%x",
                                        "Start sendPacketNotifyTimer Timer ok"};
    return StartCounter(cb->sendPktTimer, cb->sendPktInfo, 1, RTC_OPS(RtcServiceSendMediaPacketTimeoutFunc), kTexts);
}

// Reports the packets received since counting began, across media sessions whose own counters
// restart. Readings of 100, 0 and 40 report 100, 100 and 140: the zero moves 100 into the total,
// and 40 is added to it. Outside the counting states it does nothing and returns 0.
uint32_t RtcServiceRecvMediaPacketCountTimeOut(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || !InCountingState(cb)) {
        return 0;
    }
    uint32_t audio = 0;
    uint32_t video = 0;
    uint32_t aux = 0;
    uint64_t current = 0;
    if (RTC_OPS(MediaCtrlGetRecvPacketCount)(cb->joinInfo.roomId, &audio, &video, &aux) == 0) {
        // The first operand is widened so that the sum is made in 64 bits and cannot wrap at 32.
        current = static_cast<uint64_t>(audio) + video + aux;
    }
    RTC_LOG_DBG("tempTotalCount:%llu, audio:%u, video:%u, aux:%u", static_cast<unsigned long long>(current), audio,
                video, aux);
    if (current == 0) {
        // A new media session started (or nothing arrived): the previous
        // session's count joins the total.
        cb->totalRecvCount += cb->singleRecvCount;
        // Cleared once it has joined the total, so that further zero readings add nothing.
        cb->singleRecvCount = 0;
    } else {
        cb->singleRecvCount = current;
    }
    RtcNotifyMediaPacketCountInfo body{};
    body.totalMediaPacketCount = cb->totalRecvCount + cb->singleRecvCount;
    RTC_LOG_DBG("totalMediaPacketCount:%llu, allRecvPacketCount:%llu, singleRecvPacketCount:%llu",
                static_cast<unsigned long long>(body.totalMediaPacketCount),
                static_cast<unsigned long long>(cb->totalRecvCount),
                static_cast<unsigned long long>(cb->singleRecvCount));
    const uint32_t ret = RtcServiceRoomMsgNotify(RTC_NOTIFY_RECV_MEDIA_PACKET_COUNT, 0, &body, sizeof(body));
    // A failed notification is only logged; the per-stream counts and the statistics below are
    // still updated.
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgNotify fail, ret:%u", ret);
    }
    FillCounts(&cb->recvPktInfo, cb->joinInfo.roomId, RTC_MEDIA_PKT_RECEIVING, true);
    (void)RTC_OPS(RtcServiceStatsRscvPacket)();
    return 0;
}

// The sending side refreshes its per-stream counts and runs the statistics function, but sends no
// notification.
uint32_t RtcServiceSendMediaPacketCount(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || !InCountingState(cb)) {
        return 0;
    }
    FillCounts(&cb->sendPktInfo, cb->joinInfo.roomId, RTC_MEDIA_PKT_SENDING, true);
    (void)RTC_OPS(RtcServiceStatsSendPacket)();
    return 0;
}

int32_t RtcServiceEnableStreamRecvPacketNotify(uint32_t enable, uint32_t intervalMs)
{
    RTC_LOG_DBG("RtcServiceEnableStreamRecvPacketNotify enter");
    if (RtcServiceGetRoomStatus() != RTC_ROOM_STATUS_JOINED) {
        RTC_LOG_ERR("EnableStreamRecvPacketNotify should be called after join room");
        return kFailed;
    }
    if (enable != 0) {
        const int32_t ret = RtcServiceStartPktCountTimer(intervalMs);
        if (ret != 0) {
            RTC_LOG_ERR("RtcServiceStartPktCountTimer failed! ret:%d", ret);
        }
        // Passes on the start's result: 0, or -1 on failure, which includes a failed allocation or
        // timer.
        return ret;
    }
    const uint32_t ret = RtcServiceStopPktCountTimer();
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceStopPktCountTimer failed! ret:%d", static_cast<int>(ret));
    }
    return static_cast<int32_t>(ret);
}

// Starts the stream report or changes its period. While it is enabled, the same interval is a
// no-op and another one restarts the existing timer with the arrays kept; otherwise arrays and
// timer are made anew.
int32_t RtcServiceStartPktCountTimer(uint32_t intervalMs)
{
    const RtcRoomHandle handle = RtcRoomGetThreadLocalHandle();
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        RTC_LOG_ERR("room not exists, handle:%d", handle);
        return kFailed;
    }
    const RtcServiceOps *ops = RtcServiceGetOps();
    if (cb->streamPktInfo.enable == 1) {
        if (cb->streamPktInfo.interval == intervalMs) {
            RTC_LOG_DBG("RtcServiceStartPktCountTimer has no changed");
            return 0;
        }
        (void)ops->KAVO_StopRelTimer(cb->streamPktTimer, nullptr, nullptr);
        if (ops->KAVO_StartRelTimer(cb->streamPktTimer, intervalMs, HandleParam()) == 0) {
            SetStreamEnable(cb, 1, intervalMs);
            RTC_LOG_DBG("RtcServiceStartPktCountTimer update time interval ok");
            return 0;
        }
        (void)ops->KAVO_FreeRelTimer(cb->streamPktTimer);
        // With the old period stopped and the new one refused, the report is shut down completely,
        // so that enable never stays 1 without a running timer.
        cb->streamPktTimer = nullptr;
        FreeStreamRecord(cb);
        RTC_LOG_ERR("KAVO_StartRelTimer g_streamDetectTimer fail");
        return kFailed;
    }
    // Everything made from here on is undone by the failure paths below, which leave the report
    // disabled and the record empty.
    const int32_t made = RtcServiceInitStreamPktInfoNotify(1, &cb->streamPktInfo, 0);
    if (made != 0) {
        RTC_LOG_ERR("RtcServiceInitStreamPktInfoNotify fail");
        return made;
    }
    KAVO_RelTimer timer = ops->KAVO_CreateRelTimer(&RtcServiceRecvStreamPktCountTimeOutFunc, KAVO_TIMER_PERIODIC,
                                                   static_cast<uint32_t>(__LINE__), __FILE__);
    if (timer == nullptr) {
        FreeStreamRecord(cb);
        RTC_LOG_ERR("KAVO_CreateRelTimer g_streamDetectTimer fail");
        return kFailed;
    }
    if (ops->KAVO_StartRelTimer(timer, intervalMs, HandleParam()) != 0) {
        (void)ops->KAVO_FreeRelTimer(timer);
        FreeStreamRecord(cb);
        RTC_LOG_ERR("KAVO_StartRelTimer g_streamDetectTimer fail");
        return kFailed;
    }
    // The room gets the timer only once it runs; until then the local variable owns it and the
    // failure path frees it.
    cb->streamPktTimer = timer;
    SetStreamEnable(cb, 1, intervalMs);
    return 0;
}

uint32_t RtcServiceStopPktCountTimer(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 0;
    }
    // The record goes first, while the timer may still tick. That is harmless, because a tick only
    // posts a message and RtcServiceRecvStreamPktCountTimeOut returns when enable is not 1.
    FreeStreamRecord(cb);
    if (cb->streamPktTimer == nullptr) {
        return 0;
    }
    const RtcServiceOps *ops = RtcServiceGetOps();
    const int32_t stopped = ops->KAVO_StopRelTimer(cb->streamPktTimer, nullptr, nullptr);
    // A failed stop is logged and the timer is freed all the same; the function's result is that
    // of the free alone.
    if (stopped != 0) {
        RTC_LOG_ERR("KAVO_StopRelTimer(%p) g_streamDetectTimer fail, ret:%d",
                    static_cast<void *>(cb->streamPktTimer), stopped);
    }
    const int32_t freed = ops->KAVO_FreeRelTimer(cb->streamPktTimer);
    if (freed != 0) {
        RTC_LOG_ERR("KAVO_FreeRelTimer(%p) g_streamDetectTimer fail, ret:%u",
                    static_cast<void *>(cb->streamPktTimer), static_cast<uint32_t>(freed));
    }
    // Forgotten even when the free failed, so a later stop does not use the same timer twice.
    cb->streamPktTimer = nullptr;
    return static_cast<uint32_t>(freed);
}

// Builds one block for the notification: the record, then the video entries, then the aux entries.
// With 2 video and 1 aux entry, the aux entry starts two entry lengths after the record.
// RtcServiceStreamPktNotifyBodyAttach relies on this layout.
uint32_t RtcServiceRecvStreamPktCountTimeOut(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    if (cb->streamPktInfo.enable != 1) {
        RTC_LOG_WARN("stream recv pkt count notify not enable");
        return 1;
    }
    if (!InCountingState(cb)) {
        RTC_LOG_WARN("RtcServiceRecvStreamPktCountTimeOut not in room");
        return 1;
    }
    RtcStreamPktNotifyInfo &info = cb->streamPktInfo;
    // Audio is left out: the block has no audio entries and its audio pointer is null.
    FillCounts(&info, cb->joinInfo.roomId, RTC_MEDIA_PKT_RECEIVING, false);
    RTC_LOG_DBG("RtcServiceRecvStreamPktCountTimeOut video stream num : %d, aux stream num : %d",
                static_cast<int>(info.videoCount), static_cast<int>(info.auxCount));

    // The entries the record points to change at the next tick and go away
    // when counting stops, so the notify carries its own copies of them.
    const uint32_t videoCount =
        (info.videoEntries == nullptr || info.videoCount > RTC_STREAM_PKT_RECV_VIDEO_NUM) ? 0 : info.videoCount;
    // As for video, a count above the capacity is sent as 0, not cut to the capacity, so the
    // copies below never read past the arrays.
    const uint32_t auxCount = (info.auxEntries == nullptr || info.auxCount > RTC_STREAM_PKT_AUX_NUM) ? 0 : info.auxCount;
    const uint32_t videoBytes = videoCount * RTC_STREAM_PKT_ENTRY_LEN;
    const uint32_t auxBytes = auxCount * RTC_STREAM_PKT_ENTRY_LEN;
    const uint32_t bodyLen = static_cast<uint32_t>(sizeof(RtcStreamPktNotifyInfo)) + videoBytes + auxBytes;
    auto *body = static_cast<uint8_t *>(KAVO_MALLOC_ZERO(bodyLen));
    if (body == nullptr) {
        RTC_LOG_ERR("malloc failed %u", bodyLen);
        return 1;
    }
    RtcStreamPktNotifyInfo head = info;
    head.videoCount = videoCount;
    head.auxCount = auxCount;
    // The pointers are cleared because they name the room's own arrays; the receiver points them
    // into its own block instead.
    head.videoEntries = nullptr;
    head.auxEntries = nullptr;
    head.audioEntries = nullptr;
    (void)memcpy_s(body, bodyLen, &head, sizeof(head));
    if (videoBytes != 0) {
        (void)memcpy_s(body + sizeof(head), bodyLen - sizeof(head), info.videoEntries, videoBytes);
    }
    if (auxBytes != 0) {
        (void)memcpy_s(body + sizeof(head) + videoBytes, bodyLen - sizeof(head) - videoBytes, info.auxEntries,
                       auxBytes);
    }
    const uint32_t ret = RtcServiceRoomMsgNotify(RTC_NOTIFY_RECV_MEDIA_STREAM_PACKET_COUNT, 0, body, bodyLen);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgNotify fail, ret:%u", ret);
    }
    (void)memset_s(body, bodyLen, 0, bodyLen);
    // Freed whether or not the notification succeeded.
    KAVO_FREE(body);
    return ret;
}

// The timer's callback touches no room state. It turns the parameter back into the room handle and
// posts a message for that room; the counting is done elsewhere.
void RtcServiceRecvStreamPktCountTimeOutFunc(uint64_t param)
{
    const auto handle = static_cast<RtcRoomHandle>(static_cast<uint32_t>(param));
    const uint32_t ret = RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_MEDIA_STREAM_RECV_PACKET_TIMER_NOTIFY,
                                                         handle, 0, 0, 0, nullptr, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgAsynSend fail, ret:%u", ret);
    }
}

// Makes a received block usable by pointing its record at the entries that follow it. The pointers
// lead into payload itself, so they are valid only as long as the block is, and a moved copy has
// to be attached again.
void RtcServiceStreamPktNotifyBodyAttach(void *payload, uint32_t length)
{
    if (payload == nullptr || length < sizeof(RtcStreamPktNotifyInfo)) {
        return;
    }
    auto *bytes = static_cast<uint8_t *>(payload);
    RtcStreamPktNotifyInfo info{};
    (void)memcpy_s(&info, sizeof(info), bytes, sizeof(info));
    // Computed in 64 bits, because counts come from the block: 4294967295 plus 1 would wrap to 0
    // in 32 bits and pass the length check.
    const uint64_t need = sizeof(info) + (static_cast<uint64_t>(info.videoCount) + info.auxCount) *
                                             RTC_STREAM_PKT_ENTRY_LEN;
    // If either count is too large or the entries do not fit in length, both become 0. The
    // receiver then sees an empty but well-formed record.
    if (info.videoCount > RTC_STREAM_PKT_RECV_VIDEO_NUM || info.auxCount > RTC_STREAM_PKT_AUX_NUM || need > length) {
        info.videoCount = 0;
        info.auxCount = 0;
    }
    uint8_t *entries = bytes + sizeof(info);
    // A count of 0 gives a null pointer, so whatever pointer value arrived in the block is never
    // kept.
    info.videoEntries = info.videoCount == 0 ? nullptr : reinterpret_cast<RtcStreamPktEntry *>(entries);
    info.auxEntries = info.auxCount == 0
                          ? nullptr
                          : reinterpret_cast<RtcStreamPktEntry *>(entries + info.videoCount * RTC_STREAM_PKT_ENTRY_LEN);
    info.audioEntries = nullptr;
    (void)memcpy_s(bytes, length, &info, sizeof(info));
}

}  // extern "C"
