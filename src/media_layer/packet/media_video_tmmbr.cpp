// The main video object's TMMBR exchange (see media_video_tmmbr.h).
#include "media_layer/packet/media_video_tmmbr.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "media_layer/common/media_event_records.h"
#include "media_layer/common/media_log.h"
#include "media_layer/common/media_msg.h"
#include "media_layer/video/media_video.h"
#include "media_layer/video/media_video_down_stream.h"
#include "media_layer/engine/media_video_engine_callbacks.h"
#include "media_layer/packet/media_video_rtcp_build.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "media_layer/common/media_timer_stop_wait.h"
#include "media_layer/stats/media_video_statistics.h"
#include "media_layer/video/media_video_up_stream.h"
#include "media_layer/engine/media_vme_video_ops.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFFU;
// Room of a built TMMBR or TMMBN with its SRTCP trailer.
constexpr uint32_t kTmmbPacketRoom = 1500;

void *RuntimeCreate(KAVO_TimerCallback callback)
{
    return KAVO_CREATE_REL_TIMER(callback, KAVO_TIMER_ONESHOT);
}
int32_t RuntimeStart(void *timer, uint32_t periodMs, uint64_t param)
{
    return KAVO_StartRelTimer(static_cast<KAVO_RelTimer>(timer), periodMs, param);
}
int32_t RuntimeStop(void *timer, KAVO_TimerDoneFn done, void *doneArg)
{
    return KAVO_StopRelTimer(static_cast<KAVO_RelTimer>(timer), done, doneArg);
}
int32_t RuntimeFree(void *timer)
{
    return KAVO_FreeRelTimer(static_cast<KAVO_RelTimer>(timer));
}

// The runtime's timer calls behind untyped handles, so that another set can stand in for them
// through g_timerOps. The wrappers above cast the handle back to the runtime's own type.
constexpr VideoTmmbrTimerOps kRuntimeTimer = {&RuntimeCreate, &RuntimeStart, &RuntimeStop, &RuntimeFree};
std::atomic<const VideoTmmbrTimerOps *> g_timerOps{&kRuntimeTimer};

const VideoTmmbrTimerOps &TimerOps()
{
    return *g_timerOps.load();
}

// Bounds a count before it indexes a table. The counts come from callers' records and from the
// peer's packets, so loops here go through this or test the limit themselves.
uint32_t Clip(uint32_t count)
{
    return count < VIDEO_TMMBR_TABLE_MAX ? count : VIDEO_TMMBR_TABLE_MAX;
}

// Entries are compared place by place, so the same streams in another order count as different.
// Two empty tables are equal, which is why the resend check tests for an empty table separately.
// An oversize count fails before any entry is read.
bool SameTable(const MediaDownStreamTmmbrTable &a, const MediaDownStreamTmmbrTable &b)
{
    if (a.uiNum != b.uiNum || a.uiNum > VIDEO_TMMBR_TABLE_MAX) {
        return false;
    }
    for (uint32_t i = 0; i < a.uiNum; ++i) {
        if (a.astEntries[i].uiSsrc != b.astEntries[i].uiSsrc ||
            a.astEntries[i].uiBandwidth != b.astEntries[i].uiBandwidth) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Null puts the runtime's timer back. The pointer alone is stored, so the given table must outlive
// its use, and a running timer is later stopped through whichever set is installed then.
void VideoTmmbrSetTimerOpsForTest(const VideoTmmbrTimerOps *ops)
{
    g_timerOps.store(ops != nullptr ? ops : &kRuntimeTimer);
}

const VideoTmmbrTimerOps &VideoTmmbrTimers()
{
    return TimerOps();
}

// Waits for the stop, so it must not be called with m_tmmbr.mutex held: the expiry takes that
// mutex, and the wait would hold up the very callback it waits for.
void VideoTmmbrStopAndFreeTimer(void *timer)
{
    if (timer == nullptr) {
        return;
    }
    const VideoTmmbrTimerOps &ops = TimerOps();
    bool confirmed = false;
    if (MediaTimerStopAndWait(ops.stop, timer, VIDEO_TMMBR_STOP_WAIT_MS, &confirmed) == 0 && !confirmed) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "tmmbr resend timer stop not confirmed within %u ms", VIDEO_TMMBR_STOP_WAIT_MS);
    }
    (void)ops.free(timer);
}

// The receiving end of the messages that the methods below post. The result tells whether the id
// belongs here, not whether the work succeeded: a missing or short record is ignored and still
// gives true. Records are copied into a local table first, so the buffer's alignment does not
// matter.
bool CRTCVideo::HandleTmmbrMsg(uint32_t msgId, const uint8_t *record, uint32_t length)
{
    switch (msgId) {
        case MEDIA_MSG_ASYN_VIDEO_UPDATE_UPSTREAM_TMMBR: {
            MediaUpStreamTmmbrTable table{};
            if (record != nullptr && length >= sizeof(table)) {
                std::memcpy(&table, record, sizeof(table));
                (void)UpdateUpStreamTmmbr(&table);
            }
            return true;
        }
        case MEDIA_MSG_ASYN_VIDEO_UPDATE_DOWNSTREAM_TMMBR: {
            MediaDownStreamTmmbrTable table{};
            if (record != nullptr && length >= sizeof(table)) {
                std::memcpy(&table, record, sizeof(table));
                (void)UpdateDownStreamTmmbr(&table);
            }
            return true;
        }
        case MEDIA_MSG_ASYN_VIDEO_RESEND_DOWNSTREAM_TMMBR: {
            MediaDownStreamTmmbrTable table{};
            if (record == nullptr || length < sizeof(table)) {
                return true;
            }
            std::memcpy(&table, record, sizeof(table));
            bool current = false;
            {
                // The lock covers the comparison alone, because SendTMMBRPacket takes the same
                // mutex itself.
                MediaLockGuard guard(&m_tmmbr.mutex);
                // An answered table has been cleared to zero entries. Without the first test, an
                // empty copy posted by a late expiry would compare equal to it.
                current = m_tmmbr.sent.uiNum != 0 && SameTable(table, m_tmmbr.sent);
            }
            // An expiry queued before the TMMBN arrived, or before a new
            // table replaced this one, must not start the resends again.
            if (!current) {
                m_tmmbr.staleResends.fetch_add(1);
                MEDIA_LOGI(MEDIA_MODULE_VIDEO, "resend tmmbr skipped: the table was answered or replaced");
                return true;
            }
            // The nonzero resend flag lets the send arm the timer again while the send count
            // allows it.
            SendTMMBRPacket(&table, 1);
            return true;
        }
        default:
            return false;
    }
}

// Hands each entry's two limits to the stream with its SSRC. Off the main video thread the whole
// table is posted instead and comes back through HandleTmmbrMsg, so a result of 0 then means
// queued, not applied.
uint32_t CRTCVideo::UpdateUpStreamTmmbr(const MediaUpStreamTmmbrTable *table)
{
    if (table == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>Update upstream tmmbr error, pstTmmbrTable is null");
        return kFail;
    }
    if (CMediaMsg::IsMainVideoThread() == 0) {
        return VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_UPDATE_UPSTREAM_TMMBR, 0, 0, table, sizeof(*table)) == 0 ? 0
                                                                                                             : kFail;
    }
    const uint32_t count = Clip(table->uiNum);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "UPPER SVC TMMBR TABLE(%d)", static_cast<int32_t>(table->uiNum));
    for (uint32_t i = 0; i < count; ++i) {
        const SvcSsrcBandwidthEntry &entry = table->astEntries[i];
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "%d %d %d %dBR", static_cast<int32_t>(i), static_cast<int32_t>(entry.uiSsrc),
                   static_cast<int32_t>(entry.uiBandwidth), static_cast<int32_t>(entry.uiFlowCtrlBandwidth));
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "FIND IN SVC UPSTREAM");
    for (uint32_t i = 0; i < count; ++i) {
        const SvcSsrcBandwidthEntry &entry = table->astEntries[i];
        // An SSRC of 0 ends the loop before the first slot. There is no break after a match, so
        // each slot with the SSRC gets the values.
        for (uint32_t slot = 0; slot < RTCV_MAX_SVC_UP_STREAM_NUM && entry.uiSsrc != 0; ++slot) {
            CRTCVideoUpStream *stream = UpStreamSlot(slot);
            if (stream == nullptr || stream->Ssrc() != entry.uiSsrc) {
                continue;
            }
            uint32_t ret = stream->SetUpStreamTmmbr(entry.uiBandwidth);
            if (ret == 0) {
                MEDIA_LOGI(MEDIA_MODULE_VIDEO, "VME_V_Decoder_SetAssignedTMMBR ok index(%d) ssrc(%d)",
                           static_cast<int32_t>(slot), static_cast<int32_t>(entry.uiSsrc));
            } else {
                MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME_V_Decoder_SetAssignedTMMBR ret(%d)", static_cast<int32_t>(ret));
            }
            // Set whether or not the TMMBR call before it succeeded. Failures of either are logged
            // and do not change the result.
            ret = stream->SetFlowCtrlBitrate(entry.uiFlowCtrlBandwidth);
            if (ret == 0) {
                MEDIA_LOGI(MEDIA_MODULE_VIDEO, "VME_V_Encoder_SetFlowCtrlBitrate ok index(%d) ssrc(%d)",
                           static_cast<int32_t>(slot), static_cast<int32_t>(entry.uiSsrc));
            } else {
                MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME_V_Encoder_SetFlowCtrlBitrate ret(%d)",
                           static_cast<int32_t>(ret));
            }
        }
    }
    return 0;
}

// Takes a new share-out of the down-stream bandwidth: remembers it, reports it to the statistics
// and sends it to the peer as a TMMBR. As with the up-stream table, a call from another thread is
// posted, and 0 then means queued.
uint32_t CRTCVideo::UpdateDownStreamTmmbr(const MediaDownStreamTmmbrTable *table)
{
    if (table == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>Update downstream tmmbr error, pstTmmbrTable is null");
        return kFail;
    }
    if (CMediaMsg::IsMainVideoThread() == 0) {
        return VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_UPDATE_DOWNSTREAM_TMMBR, 0, 0, table, sizeof(*table)) == 0
                   ? 0
                   : kFail;
    }
    uint32_t total = 0;
    for (uint32_t i = 0; i < Clip(table->uiNum); ++i) {
        total += table->astEntries[i].uiBandwidth;
    }
    {
        MediaLockGuard guard(&m_tmmbr.mutex);
        m_tmmbr.distribute.uiTotalKbps = total;
        m_tmmbr.distribute.table = *table;
        // The stored count is clipped so that readers of the copy can index by it. The send below
        // gets the caller's table as it is and refuses an oversize count.
        m_tmmbr.distribute.table.uiNum = Clip(table->uiNum);
        // A new table gets its full allowance of resends. This has to happen before the send,
        // which counts itself and decides from the count whether to arm the timer.
        m_tmmbr.sendCount = 0;
    }
    // The statistics report each watched stream's share and their sum.
    if (m_pVideoStatistcs != nullptr) {
        VideoDistributeTmmbr pairs[VIDEO_STATS_TMMBR_ENTRIES]{};
        // The statistics may take fewer pairs than the table holds; the sum passed after them
        // still covers the whole clipped table.
        const uint32_t count = std::min(Clip(table->uiNum), VIDEO_STATS_TMMBR_ENTRIES);
        for (uint32_t i = 0; i < count; ++i) {
            pairs[i] = VideoDistributeTmmbr{table->astEntries[i].uiSsrc, table->astEntries[i].uiBandwidth};
        }
        (void)m_pVideoStatistcs->SetVideoDistributeTmmbr(pairs, count);
        m_pVideoStatistcs->SetDownTmmbrSum(total);
    }
    SendTMMBRPacket(table, 1);
    return 0;
}

// Stores the table as the one awaiting an answer, sends it, and arms the resend timer if asked.
// The cycle then runs from WaitForTMMBN to the expiry, from there by message to HandleTmmbrMsg and
// back here, until HandleTMMBNPacket clears the table or the send count passes its limit.
void CRTCVideo::SendTMMBRPacket(const MediaDownStreamTmmbrTable *table, uint32_t resend)
{
    if (table == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < Clip(table->uiNum); ++i) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "send tmmbr:ssrc(%u), tmmbr(%u)", table->astEntries[i].uiSsrc,
                   table->astEntries[i].uiBandwidth);
    }
    // Refused before any state changes, so a bad table does not replace the one still awaiting its
    // answer.
    if (table->uiNum == 0 || table->uiNum > VIDEO_TMMBR_TABLE_MAX) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "uiTableNum is error:%d", static_cast<int32_t>(table->uiNum));
        return;
    }
    {
        MediaLockGuard guard(&m_tmmbr.mutex);
        // Must come before the assignment below: it compares the new table with the old rtcpTable,
        // and would find no change afterwards.
        UpdateRtcpCapability(table);
        m_tmmbr.rtcpTable = *table;
        // Kept apart from rtcpTable because a TMMBN clears this one, while rtcpTable has to
        // survive the answer for the next comparison. Storing it before the send lets a quick
        // TMMBN find its match.
        m_tmmbr.sent = *table;
    }
    RtcpBandwidthEntry entries[VIDEO_TMMBR_TABLE_MAX] = {};
    uint32_t count = 0;
    // Entries without an SSRC are closed up: SSRCs 5, 0 and 7 go out as 5 and 7.
    // JudgeResponseTmmbnToTmmbr skips the same entries when it checks the answer.
    for (uint32_t i = 0; i < table->uiNum; ++i) {
        if (table->astEntries[i].uiSsrc != 0) {
            entries[count++] = RtcpBandwidthEntry{table->astEntries[i].uiSsrc, table->astEntries[i].uiBandwidth};
        }
    }
    if (count == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "uiTmmbrCount is 0");
        return;
    }
    if (m_pfnSendPktCb.load() == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>SendRtcp -- m_pfnSendPktCb is null");
        return;
    }
    uint8_t packet[kTmmbPacketRoom];
    uint32_t length = sizeof(packet);
    if (BuildTmmbrCompound(GetMaxResolutionOfUpStreamsSSRC(), entries, count, packet, &length) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>BuildTmmbrCompound failed, count:%u", count);
        return;
    }
    const int32_t sent = SendTmmbRtcp(packet, length, sizeof(packet));
    // The mutex was free during the send, so a TMMBN may already have cleared the table. The timer
    // can then still be armed, but its expiry posts an empty table, which HandleTmmbrMsg discards
    // as stale.
    MediaLockGuard guard(&m_tmmbr.mutex);
    // Failed attempts count too, but they return before the timer is armed, so a failed send
    // starts no further resend.
    ++m_tmmbr.sendCount;
    if (sent < 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>SendRtcp  -- iRet:%d, sendto", sent);
        return;
    }
    m_tmmbr.tmmbrSent.fetch_add(1);
    MEDIA_LOGD(MEDIA_MODULE_VIDEO, "send tmmbr success!");
    // The first send already makes the count 1, so the limit is the number of resends after it. If
    // it were 3, sends 1 to 3 would arm the timer and the fourth would be the last.
    if (resend != 0 && m_tmmbr.sendCount <= VIDEO_TMMBR_MAX_RESEND_COUNT) {
        WaitForTMMBN();
    }
}

// The common way out for TMMBR and TMMBN. The result is the send callback's own, or -1 when
// nothing was handed to it; callers take a negative value as not sent.
int32_t CRTCVideo::SendTmmbRtcp(uint8_t *packet, uint32_t length, uint32_t capacity)
{
    // In and out: protection lengthens the packet in place, which is why the buffer's capacity is
    // passed along with the length.
    int32_t outLen = static_cast<int32_t>(length);
    if (bSendSrtp.load() != 0) {
        // The local reference keeps the SRTP object alive through the call even if the member is
        // replaced meanwhile. A missing object counts as a failed protection.
        const std::shared_ptr<CRTCVideoSrtp> srtp = VideoSrtp();
        const int32_t ret =
            srtp != nullptr ? srtp->VME_SrtpProtectRtcp(packet, &outLen, static_cast<int32_t>(capacity)) : -1;
        if (ret != 0) {
            // Never sent in clear on a protected path.
            m_tmmbr.protectDropped.fetch_add(1);
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_SrtpProtectRtcp fail, iResult:%d ! dropped", ret);
            return -1;
        }
    }
    // Loaded once, so that the pointer tested is the pointer called, even if the callback is
    // changed in between. The caller's own test beforehand does not guarantee this.
    const MediaSendPktCallback send = m_pfnSendPktCb.load();
    if (send == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>SendRtcp -- m_pfnSendPktCb is null");
        return -1;
    }
    return send(uiSessionId.load(), MEDIA_PACKET_VIDEO_RTCP, packet, static_cast<uint32_t>(outLen));
}

// Under m_tmmbr.mutex.
void CRTCVideo::WaitForTMMBN()
{
    // One timer serves the object and is restarted for each wait, so a new table pushes back the
    // expiry of the one before it.
    const VideoTmmbrTimerOps &ops = TimerOps();
    if (m_tmmbr.resendTimer != nullptr) {
        (void)ops.stop(m_tmmbr.resendTimer, nullptr, nullptr);
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "stop reltimer for resending tmmbr!");
    } else {
        m_tmmbr.resendTimer = ops.create(&CRTCVideo::WaitForTMMBNTimeoutProcess);
        if (m_tmmbr.resendTimer == nullptr) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Fail to create reltimer!");
            return;
        }
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "create reltimer for resending tmmbr!");
    }
    // The timer carries a plain pointer to this object, so StopTmmbrResendTimer has to run before
    // the object goes away.
    if (ops.start(m_tmmbr.resendTimer, VIDEO_TMMBR_RESEND_MS, reinterpret_cast<uint64_t>(this)) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "start timer error!");
        (void)ops.free(m_tmmbr.resendTimer);
        // Cleared after the free, so the next send creates a fresh timer instead of using a dead
        // handle.
        m_tmmbr.resendTimer = nullptr;
        return;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "start timer for resend tmmbr!");
}

// Runs when no TMMBN came in time. It does not send by itself: it copies the pending table and
// posts it, so the resend happens on the main video thread, where the table is checked once more.
// That is also why it refuses to run on that thread.
void CRTCVideo::WaitForTMMBNTimeoutProcess(uint64_t param)
{
    auto *video = reinterpret_cast<CRTCVideo *>(param);
    if (video == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "resend tmmbr failed, pVideo is null!");
        return;
    }
    if (CMediaMsg::IsMainVideoThread() != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "WaitForTMMBNTimeoutProcess fail");
        return;
    }
    MediaDownStreamTmmbrTable copy{};
    {
        MediaLockGuard guard(&video->m_tmmbr.mutex);
        // A timer being stopped for good (close, destruction) has been
        // detached: an expiry that still runs posts nothing.
        if (video->m_tmmbr.resendTimer == nullptr) {
            return;
        }
        // Copied under the lock and posted after it. The copy is what HandleTmmbrMsg later
        // compares with the table then pending, to tell whether this expiry is out of date.
        copy = video->m_tmmbr.sent;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "WaitForTMMBNTimeoutProcess, CRTCVideo:%llu", static_cast<unsigned long long>(param));
    (void)video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_RESEND_DOWNSTREAM_TMMBR, 0, 0, &copy, sizeof(copy));
}

// Detaches the timer under the lock, then stops it outside. The expiry takes the same mutex, so
// waiting for it with the lock held could not end; once it gets the lock it finds the null pointer
// and returns. A second call finds no timer and does nothing.
void CRTCVideo::StopTmmbrResendTimer()
{
    void *timer = nullptr;
    {
        MediaLockGuard guard(&m_tmmbr.mutex);
        timer = m_tmmbr.resendTimer;
        m_tmmbr.resendTimer = nullptr;
    }
    if (timer == nullptr) {
        return;
    }
    VideoTmmbrStopAndFreeTimer(timer);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "stop and free reltimer for resending tmmbr");
}

// One packet may carry both kinds, so both branches can run. The counters grow by entries, not
// packets: a TMMBR with three entries adds 3.
void CRTCVideo::HandleReceivedTmmbrInfo(const FbTmmbrInfo *info)
{
    if (info == nullptr) {
        return;
    }
    if (info->rtcpTMMBRNum != 0) {
        m_packets.tmmbrReceived.fetch_add(info->rtcpTMMBRNum);
        HandleTMMBRPacket(info);
    }
    if (info->rtcpTMMBNNum != 0) {
        m_packets.tmmbnReceived.fetch_add(info->rtcpTMMBNNum);
        HandleTMMBNPacket(info);
    }
}

// Answers the peer first, then applies the request. The TMMBN repeats the received entries and
// goes out whether or not the bandwidth turns out usable, since the peer waits for it.
void CRTCVideo::HandleTMMBRPacket(const FbTmmbrInfo *info)
{
    if (info == nullptr || info->rtcpTMMBRNum == 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>>HandleTMMBRPacket, pstFbTmmbrInfo->rtcpTMMBRNum <= 0");
        return;
    }
    const uint32_t count = Clip(info->rtcpTMMBRNum);
    MediaDownStreamTmmbrTable answer{};
    answer.uiNum = count;
    for (uint32_t i = 0; i < count; ++i) {
        answer.astEntries[i] = MediaSsrcTmmbr{info->astTmmbr[i].uiSsrc, info->astTmmbr[i].uiBitrate};
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "ssrc[%u]:TMMBR(%u)", info->astTmmbr[i].uiSsrc, info->astTmmbr[i].uiBitrate);
    }
    SendTMMBNPacket(&answer);

    uint32_t received = 0;
    // Takes the first entry with both an SSRC and a bit rate. From (0, 500), (7, 0) and (9, 800)
    // it picks 800; entries after that are answered but not used.
    for (uint32_t i = 0; i < count && received == 0; ++i) {
        if (info->astTmmbr[i].uiSsrc != 0 && info->astTmmbr[i].uiBitrate != 0) {
            received = info->astTmmbr[i].uiBitrate;
        }
    }
    if (received == 0) {
        return;
    }
    // A request below the floor is raised to it, and this raised value, not the received one, goes
    // to the bandwidth control and to the event.
    const uint32_t used = received < VIDEO_TMMBR_REMOTE_FLOOR ? VIDEO_TMMBR_REMOTE_FLOOR : received;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "MMV_RECV_SVC_TMMBR SvcRecvTmmbr(%u) to TmmbrBandwidth(%u)", received, used);
    uint32_t now = 0;
    {
        MediaLockGuard guard(&m_tmmbr.mutex);
        // Keep this order: the judgement is asked for before the new base is handed over.
        now = m_mediaBWCtrl.JudgeRemoteTmmbrEffect(used);
        m_mediaBWCtrl.SetBaseTmmbr(used);
    }
    // Raised after the lock is released, so the application's callback may call methods of this
    // object that take the mutex.
    if (now != 0) {
        RaiseRemoteTmmbr(used);
    }
}

// The value is passed by the address of a local, so the callback must not keep the pointer after
// it returns. Without a callback the event is dropped silently.
void CRTCVideo::RaiseRemoteTmmbr(uint32_t kbps)
{
    const MediaVideoEventFunc notify = m_pfnEventCb.load();
    if (notify != nullptr) {
        uint32_t value = kbps;
        (void)notify(RTC_MEDIA_NTF_V_REMOTE_TMMBR, uiSessionId.load(), &value, sizeof(value));
    }
}

// Sends the answer once, with no timer and no stored state: if it is lost, the peer's next TMMBR
// brings another.
void CRTCVideo::SendTMMBNPacket(const MediaDownStreamTmmbrTable *table)
{
    if (table == nullptr || table->uiNum == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "uiTableNum is 0");
        return;
    }
    const uint32_t count = Clip(table->uiNum);
    RtcpBandwidthEntry entries[VIDEO_TMMBR_TABLE_MAX] = {};
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "send tmmbn:ssrc(%u), tmmbn(%u)", table->astEntries[i].uiSsrc,
                   table->astEntries[i].uiBandwidth);
        if (table->astEntries[i].uiSsrc != 0) {
            // Entries keep their place here, unlike in the TMMBR: an SSRC of 0 leaves its slot
            // zeroed and count still covers it, so 5, 0 and 7 are passed on as three entries.
            entries[i] = RtcpBandwidthEntry{table->astEntries[i].uiSsrc, table->astEntries[i].uiBandwidth};
            any = true;
        }
    }
    if (!any) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "uiTmmbnCount is 0");
        return;
    }
    uint8_t packet[kTmmbPacketRoom];
    uint32_t length = sizeof(packet);
    if (BuildTmmbnCompound(GetMaxResolutionOfUpStreamsSSRC(), entries, count, packet, &length) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>BuildTmmbnCompound failed, count:%u", count);
        return;
    }
    const int32_t sent = SendTmmbRtcp(packet, length, sizeof(packet));
    if (sent < 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>SendRtcp  -- iRet:%d, sendto", sent);
        return;
    }
    m_tmmbr.tmmbnSent.fetch_add(1);
    MEDIA_LOGD(MEDIA_MODULE_VIDEO, "Send tmmbn success!");
}

// Ends the resend cycle when the TMMBN matches the pending table; one that does not match changes
// nothing, and the timer runs on.
void CRTCVideo::HandleTMMBNPacket(const FbTmmbrInfo *info)
{
    if (info == nullptr || info->rtcpTMMBNNum == 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>>HandleTMMBRPacket, pstFbTmmbrInfo->rtcpTMMBNNum <= 0");
        return;
    }
    MediaLockGuard guard(&m_tmmbr.mutex);
    if (JudgeResponseTmmbnToTmmbr(info) == 0) {
        // The far end repeats its last TMMBN in its reports: one that answers
        // nothing pending is expected.
        MEDIA_LOGD(MEDIA_MODULE_VIDEO, "warn>current tmmbn is not a response to the tmmbr");
        return;
    }
    // Clearing the table does two jobs: an expiry already queued is recognised as stale, and a
    // repeat of the same TMMBN no longer matches anything.
    m_tmmbr.sent = MediaDownStreamTmmbrTable{};
    // Stopped but not freed: WaitForTMMBN starts the same timer again for the next table.
    if (m_tmmbr.resendTimer != nullptr) {
        (void)TimerOps().stop(m_tmmbr.resendTimer, nullptr, nullptr);
    }
    m_tmmbr.sendCount = 0;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "recv tmmbn, stop hTmmbrResendTimer!");
}

// Under m_tmmbr.mutex. The TMMBN answers the TMMBR on the wire: the
// entries of the last table with a non-zero SSRC, in the same order.
uint32_t CRTCVideo::JudgeResponseTmmbnToTmmbr(const FbTmmbrInfo *info) const
{
    const uint32_t received = Clip(info->rtcpTMMBNNum);
    for (uint32_t i = 0; i < received; ++i) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "recv tmmbn: i:%u ssrc:%d tmmbn:%d", i,
                   static_cast<int32_t>(info->astTmmbn[i].uiSsrc), static_cast<int32_t>(info->astTmmbn[i].uiBitrate));
    }
    // Counts the sent entries that have an SSRC and serves as the index into the received ones.
    // For sent (5, 300), (0, 0), (7, 200) and received (5, 300), (7, 200) it ends at 2, equal to
    // the received count, and the answer is accepted.
    uint32_t matched = 0;
    bool same = true;
    for (uint32_t i = 0; i < Clip(m_tmmbr.sent.uiNum); ++i) {
        const MediaSsrcTmmbr &entry = m_tmmbr.sent.astEntries[i];
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "send tmmbr: i:%u ssrc:%d tmmbr:%d", i, static_cast<int32_t>(entry.uiSsrc),
                   static_cast<int32_t>(entry.uiBandwidth));
        if (entry.uiSsrc == 0) {
            continue;
        }
        // The bound is tested before the index is used, so a shorter TMMBN fails here without a
        // read beyond its entries. The loop still runs on, to log the rest of the table.
        same = same && matched < received && info->astTmmbn[matched].uiSsrc == entry.uiSsrc &&
               info->astTmmbn[matched].uiBitrate == entry.uiBandwidth;
        ++matched;
    }
    // A nonzero count keeps an empty pending table from being answered; equal counts refuse a
    // TMMBN that has extra entries.
    return same && matched != 0 && matched == received ? 1U : 0U;
}

// Under m_tmmbr.mutex, before the new table replaces the stored one. The
// previous table is the last one sent even when the peer answered it (the
// answer clears only the table awaiting it), so a stream's switch follows
// every change of its bandwidth.
void CRTCVideo::UpdateRtcpCapability(const MediaDownStreamTmmbrTable *table)
{
    const MediaDownStreamTmmbrTable &previous = m_tmmbr.rtcpTable;
    // An oversize table on either side leaves the streams' switches as they are.
    if (table->uiNum > RTCV_MAX_SVC_DOWN_STREAM_NUM || previous.uiNum > RTCV_MAX_SVC_DOWN_STREAM_NUM) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "UpdateRtcpCapability uiTableNum > RTCV_MAX_SVC_DOWN_STREAM_NUM %d",
                   static_cast<int32_t>(RTCV_MAX_SVC_DOWN_STREAM_NUM));
        return;
    }
    for (uint32_t i = 0; i < table->uiNum; ++i) {
        const MediaSsrcTmmbr &entry = table->astEntries[i];
        uint32_t changed = 0;
        uint32_t enable = 0;
        bool found = false;
        for (uint32_t j = 0; j < previous.uiNum && !found; ++j) {
            if (previous.astEntries[j].uiSsrc != entry.uiSsrc) {
                continue;
            }
            found = true;
            // Just the step between zero and nonzero matters: 300 to 0 switches off, 0 to 500
            // switches on, and 300 to 500 changes nothing.
            if (previous.astEntries[j].uiBandwidth != 0 && entry.uiBandwidth == 0) {
                changed = 1;
                enable = 0;
            } else if (previous.astEntries[j].uiBandwidth == 0 && entry.uiBandwidth != 0) {
                changed = 1;
                enable = 1;
            }
        }
        // A stream that the previous table did not name is set from its own bandwidth. With no
        // previous table, as on the first send, no switch is touched. Streams missing from the new
        // table are not visited, so they keep their setting.
        if (!found && previous.uiNum != 0) {
            changed = 1;
            enable = entry.uiBandwidth != 0 ? 1U : 0U;
        }
        SetRtcpCapability(table, changed, enable, i);
    }
}

// Searches all 25 down-stream slots: the table names up to 25 watched
// streams.
void CRTCVideo::SetRtcpCapability(const MediaDownStreamTmmbrTable *table, uint32_t changed, uint32_t enable,
                                  uint32_t index)
{
    const uint32_t ssrc = table->astEntries[index].uiSsrc;
    if (changed == 0 || ssrc == 0) {
        return;
    }
    for (uint32_t slot = 0; slot < RTCV_MAX_SVC_DOWN_STREAM_NUM; ++slot) {
        CRTCVideoDownStream *stream = DownStreamSlot(slot);
        if (stream == nullptr || stream->Ssrc() != ssrc) {
            continue;
        }
        const uint32_t ret = stream->SetEnableRTCPExtParams(enable);
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME_V_Encoder_SetHighExtAttribute(VME_V_ENCODER_STOP_SEND_RTCP):ret(%d)",
                       static_cast<int32_t>(ret));
        } else {
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "ssrc(%u) rtcp %s", ssrc, enable != 0 ? "on" : "off");
        }
        // Ends at the first slot with the SSRC, whether or not the call succeeded; a failure is
        // logged and not retried.
        return;
    }
}

// The caller's status goes in and comes back changed; null is allowed and counts as 0. The result
// is 0 in either case, so the new bandwidth is learned from the event, which is raised outside the
// lock.
uint32_t CRTCVideo::AdjustTmmbr(uint32_t adjustType, uint32_t adjustDir, uint32_t *status)
{
    const MediaTmmbrAdjustParam adjust{MEDIA_STREAM_VIDEO, adjustType, adjustDir};
    uint32_t newTmmbr = 0;
    uint32_t changed = 0;
    {
        MediaLockGuard guard(&m_tmmbr.mutex);
        uint32_t value = status != nullptr ? *status : 0;
        changed = m_mediaBWCtrl.AdjustTmmbr(&adjust, &newTmmbr, &value);
        if (status != nullptr) {
            *status = value;
        }
    }
    if (changed != 0) {
        RaiseRemoteTmmbr(newTmmbr);
    }
    return 0;
}

uint32_t CRTCVideo::RegisterLocalTmmbrCallback()
{
    // The connection id is an integer; the engine's call takes a pointer, so it is widened and
    // passed as one. DeRegisterLocalTmmbrCallback builds the same value, so the id must not change
    // between the two calls.
    void *connection = reinterpret_cast<void *>(static_cast<uintptr_t>(m_uiRecvConnectionId.load()));
    const uint32_t ret = MediaVmeV()->VME_V_Engine_SetMsgCallback(reinterpret_cast<uintptr_t>(this),
                                                                  VIDEO_MSG_BITRATE_REPORT, connection,
                                                                  &NotifyMsgProcCallback);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>>VME_V_Engine_SetMsgCallback  VME_V_MSG_BITRATE_REPORT:ret(%d)",
                   static_cast<int32_t>(ret));
        return 1;
    }
    // Set after the engine accepted the callback, so a failed registration is not undone later.
    m_tmmbr.localRegistered = true;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "VME_V_Engine_SetMsgCallback  VME_V_MSG_BITRATE_REPORT OK");
    return 0;
}

// A close without a registration (a second close) leaves the engine alone.
uint32_t CRTCVideo::DeRegisterLocalTmmbrCallback()
{
    if (!m_tmmbr.localRegistered) {
        return 0;
    }
    void *connection = reinterpret_cast<void *>(static_cast<uintptr_t>(m_uiRecvConnectionId.load()));
    // The same call with a null callback takes the registration back.
    const uint32_t ret = MediaVmeV()->VME_V_Engine_SetMsgCallback(reinterpret_cast<uintptr_t>(this),
                                                                  VIDEO_MSG_BITRATE_REPORT, connection, nullptr);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>>DeRegisterLocalTmmbrCallback  VME_V_MSG_BITRATE_REPORT:ret(%d)",
                   static_cast<int32_t>(ret));
        return 1;
    }
    // Left set when the engine refuses, so a later close tries again.
    m_tmmbr.localRegistered = false;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "DeRegisterLocalTmmbrCallback  VME_V_MSG_BITRATE_REPORT OK");
    return 0;
}

// A copy of the table still awaiting its TMMBN, made under the lock; it is empty once the peer has
// answered.
MediaDownStreamTmmbrTable CRTCVideo::SentTmmbrTable()
{
    MediaLockGuard guard(&m_tmmbr.mutex);
    return m_tmmbr.sent;
}

VideoDistributedTmmbrTable CRTCVideo::DistributeTmmbr()
{
    MediaLockGuard guard(&m_tmmbr.mutex);
    return m_tmmbr.distribute;
}

// Returns a copy, so what the caller does to it does not reach the control in use.
MediaBandWidthControl CRTCVideo::TmmbrControl()
{
    MediaLockGuard guard(&m_tmmbr.mutex);
    return m_mediaBWCtrl;
}

// Counts the send attempts for the current table, failed ones included; a new table or a matching
// TMMBN sets it back to 0.
uint32_t CRTCVideo::TmmbrSendCount()
{
    MediaLockGuard guard(&m_tmmbr.mutex);
    return m_tmmbr.sendCount;
}

// Reads four atomics one after another without the mutex, so the values may be from slightly
// different moments.
VideoTmmbrCounts CRTCVideo::TmmbrCounts() const
{
    return VideoTmmbrCounts{m_tmmbr.tmmbrSent.load(), m_tmmbr.tmmbnSent.load(), m_tmmbr.protectDropped.load(),
                            m_tmmbr.staleResends.load()};
}
