// The video statistics pass, its accumulators and its reports (see
// media_video_statistics.h).
#include "media_layer/stats/media_video_statistics.h"
#include "media_layer/stats/media_video_statistics_entries.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>

#include "media_layer/common/media_event_records.h"
#include "media_layer/common/media_log.h"
#include "media_layer/common/media_utils.h"
#include "media_layer/data/media_data.h"
#include "media_layer/video/media_video.h"
#include "media_layer/video/media_video_capture.h"
#include "media_layer/video/media_video_down_stream.h"
#include "media_layer/video/media_video_render.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "media_layer/video/media_video_up_stream.h"
#include "support/kavo_time.h"

using video_stats::FillDecoderEntry;
using video_stats::FillEncoderEntry;
using video_stats::FillRenderBlock;
using video_stats::GetU64;
using video_stats::kDecW5StartTime;
using video_stats::kDecW6MeanRtt;
using video_stats::kDecW7Tmmbr;
using video_stats::kEncW1MeanLoss;
using video_stats::kEncW1MeanRtt;
using video_stats::PutU64;

namespace {

// Both limits are the sizes of the fixed enc and dec arrays in SvcVideoDotdata, and the loops over
// those arrays are bounded by them.
constexpr uint32_t kEncoders = MEDIA_STATS_VIDEO_ENCODERS;
constexpr uint32_t kDecoders = MEDIA_STATS_VIDEO_DECODERS;

// Keeps the peak of a value over a period. Accumulator entries begin zeroed, so the first non-zero
// reading becomes the peak.
template <typename T>
void RaiseMax(T &stored, T current)
{
    if (current > stored) {
        stored = current;
    }
}

// The increase of a cumulative counter since the previous report; a
// counter that went back (the engine restarted it) keeps its value.
void Growth(uint64_t &value, uint64_t previous)
{
    // With a previous value of 1000, a counter at 1500 becomes 500. One that restarted and now
    // stands at 200 stays 200, where a plain subtraction would wrap the unsigned value to a huge
    // number.
    if (value >= previous) {
        value -= previous;
    }
}

// Looks a stream up by SSRC, because its index can differ between the record, the accumulator and
// the previous report: stopped streams leave no gap in a record. Null means the stream has no
// entry.
VideoEncDotDataStatistics *FindEnc(SvcVideoDotdata *record, uint32_t ssrc)
{
    // The count is clamped so that a count beyond the array never leads the search past its end.
    const uint32_t count = record->encCount < kEncoders ? record->encCount : kEncoders;
    for (uint32_t i = 0; i < count; ++i) {
        if (record->enc[i].ssrc == ssrc) {
            return &record->enc[i];
        }
    }
    return nullptr;
}

VideoDecDotdataStatistics *FindDec(SvcVideoDotdata *record, uint32_t ssrc)
{
    const uint32_t count = record->decCount < kDecoders ? record->decCount : kDecoders;
    for (uint32_t i = 0; i < count; ++i) {
        if (record->dec[i].ssrc == ssrc) {
            return &record->dec[i];
        }
    }
    return nullptr;
}

// The accumulator entry of the SSRC, added at the end when new; null when
// the SSRC is 0 or the list is full.
template <typename Entry>
Entry *AccumulatorEntry(Entry *entries, uint32_t *count, uint32_t limit, uint32_t ssrc, bool *added)
{
    *added = false;
    for (uint32_t i = 0; i < *count; ++i) {
        if (entries[i].ssrc == ssrc) {
            return &entries[i];
        }
    }
    if (ssrc == 0) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "uiSsrc is zero, failed to add to toAddList!");
        return nullptr;
    }
    // Entries are not removed when a stream stops, so streams that come and go within one period
    // each hold a place until Report clears the accumulator. A stream turned away here goes on
    // without peaks or means for that period.
    if (*count >= limit) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "dst list is full! unable to add new one!");
        return nullptr;
    }
    // The entry must start at zero: Accumulate adds to it and raises its peaks, and its counters
    // have to read 0 until TakePrevious fills them in, so that a stream without a previous report
    // has 0 subtracted. The array is fixed, so the returned pointer stays valid while later
    // entries are added.
    Entry *entry = &entries[(*count)++];
    std::memset(entry, 0, sizeof(*entry));
    entry->ssrc = ssrc;
    *added = true;
    return entry;
}

// Called on each pass for each running decoder, once per reporting kind. A decoder that restarts
// within the period under the same SSRC keeps its earlier start until Report clears the list.
void AddDecoderStart(CRTCVideoStatistcs::DecoderStartList *list, uint32_t ssrc, uint64_t startMs, int64_t monoStart)
{
    for (uint32_t i = 0; i < list->uiCount; ++i) {
        if (list->astEntry[i].uiSsrc == ssrc) {
            return;  // the first start seen in the period stays
        }
    }
    if (list->uiCount >= VIDEO_STATS_DECODER_START_ENTRIES) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "decoder-time-info list is full! unable to add new one!");
        return;
    }
    list->astEntry[list->uiCount++] = CRTCVideoStatistcs::DecoderStart{ssrc, startMs, monoStart};
}

const CRTCVideoStatistcs::DecoderStart *FindDecoderStart(const CRTCVideoStatistcs::DecoderStartList &list,
                                                         uint32_t ssrc)
{
    for (uint32_t i = 0; i < list.uiCount && i < VIDEO_STATS_DECODER_START_ENTRIES; ++i) {
        if (list.astEntry[i].uiSsrc == ssrc) {
            return &list.astEntry[i];
        }
    }
    return nullptr;
}

// The decoder's start on the monotonic clock: the program clock's age of
// the start, taken back from the monotonic now.
int64_t MonotonicStart(uint64_t startMs, int64_t monoNow)
{
    const uint64_t wallNow = KAVO_GetTimeMs();
    // An unset start, or one that lies ahead of the clock, counts as starting now. This also keeps
    // the unsigned subtraction below from wrapping.
    if (startMs == 0 || wallNow < startMs) {
        return monoNow;
    }
    // With a start of 97000, a program clock of 100000 and a monotonic now of 50000, the decoder
    // is 3000 ms old and its monotonic start is 47000. Run times are later worked out from
    // monotonic values alone, so setting the program clock within the period does not distort
    // them.
    return monoNow - static_cast<int64_t>(wallNow - startMs);
}

// Clears the busy flag on every way out of a pass.
class BusyScope {
public:
    // The flag is a plain 0 or 1 and not a count, so passes over one object must not overlap: the
    // first to end would clear it for both.
    explicit BusyScope(std::atomic<uint32_t> &flag) : flag_(flag) { flag_.store(1); }
    ~BusyScope() { flag_.store(0); }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    std::atomic<uint32_t> &flag_;
};

// One switch for all statistics objects of the process. Only StartTimer reads it, so it neither
// stops a timer that already runs nor affects a direct call to Start.
std::atomic<bool> g_timerOffForTest{false};

}  // namespace

void VideoStatisticsTimerOffForTest(bool off)
{
    g_timerOffForTest.store(off);
}

void CRTCVideoStatistcs::StartTimer()
{
    if (!g_timerOffForTest.load()) {
        Start();
    }
}

void VideoInspectTimerFunc(uint64_t param)
{
    // Start passed the object as a CRTCStatistcs pointer, so the integer is turned back into
    // exactly that type first; the static_cast then applies whatever offset the derived class
    // needs.
    auto *base = reinterpret_cast<CRTCStatistcs *>(param);
    if (base == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "pVideoStatistcs is null!");
        return;
    }
    (void)static_cast<CRTCVideoStatistcs *>(base)->PostInspect();
}

void DataInspectTimerFunc(uint64_t param)
{
    auto *base = reinterpret_cast<CRTCStatistcs *>(param);
    if (base == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "pDataStatistcs is null!");
        return;
    }
    (void)static_cast<CRTCVideoStatistcs *>(base)->PostInspect();
}

// The object for a data owner. The data flag of 1 selects DataInspectTimerFunc, and m_pData is the
// owner pointer that is set, which the other methods use to tell the two kinds of owner apart.
CRTCVideoStatistcs::CRTCVideoStatistcs(CRTCData *owner)
    : CRTCStatistcs(owner, 1, &VideoInspectTimerFunc, &DataInspectTimerFunc), m_pData(owner)
{
    m_stDotdata.uiEvent = RTC_MEDIA_NTF_D_DOTDATA;
    m_stDotdata.uiPeriod = m_uiDotdataDuration;
    // The tick starts at 1 and not 0 so that the report falls on the pass whose number equals the
    // period: with a period of 5, four passes raise the tick to 5 and the fifth reports.
    m_stDotdata.uiTick = 1;
    m_stUIStats.uiEvent = RTC_MEDIA_NTF_D_UISTATS;
    m_stUIStats.uiPeriod = m_uiUIStatsDuration;
    m_stUIStats.uiTick = 1;
}

// A data owner has a single up stream, treated as slot 0, so the fill loops can run the same way
// over either kind of owner.
uint32_t CRTCVideoStatistcs::UpSlots() const
{
    return m_pVideo != nullptr ? RTCV_MAX_SVC_UP_STREAM_NUM : 1U;
}

uint32_t CRTCVideoStatistcs::DownSlots() const
{
    return m_pVideo != nullptr ? RTCV_MAX_SVC_DOWN_STREAM_NUM : 1U;
}

// May return null for a slot, and the callers skip such slots. For a data owner any slot but 0 is
// null.
CRTCVideoUpStream *CRTCVideoStatistcs::UpSlot(uint32_t slot) const
{
    if (m_pVideo != nullptr) {
        return m_pVideo->UpStreamSlot(slot);
    }
    return m_pData != nullptr && slot == 0 ? m_pData->UpStream() : nullptr;
}

CRTCVideoDownStream *CRTCVideoStatistcs::DownSlot(uint32_t slot) const
{
    if (m_pVideo != nullptr) {
        return m_pVideo->DownStreamSlot(slot);
    }
    return m_pData != nullptr && slot == 0 ? m_pData->DownStream() : nullptr;
}

// Null only when neither owner is set. VideoInspectProcess checks for that once at the start of a
// pass; the fill and report steps call through the result unchecked and so depend on that check.
CRTCVideoBase *CRTCVideoStatistcs::Owner() const
{
    if (m_pVideo != nullptr) {
        return m_pVideo;
    }
    return m_pData;
}

CRTCVideoStatistcs::CRTCVideoStatistcs(CRTCVideo *owner)
    : CRTCStatistcs(owner, 0, &VideoInspectTimerFunc, nullptr), m_pVideo(owner)
{
    m_stDotdata.uiEvent = RTC_MEDIA_NTF_V_DOTDATA;
    m_stDotdata.uiPeriod = m_uiDotdataDuration;
    m_stDotdata.uiTick = 1;
    m_stUIStats.uiEvent = RTC_MEDIA_NTF_V_UISTATS;
    m_stUIStats.uiPeriod = m_uiUIStatsDuration;
    m_stUIStats.uiTick = 1;
}

CRTCVideoStatistcs::~CRTCVideoStatistcs()
{
    // The owner stops the timer when its up streams close; an object that
    // goes with its timer running must not leave the timer pointing at it.
    Stop();
}

// Called from the timer functions, which drop the result. A post that fails simply means one pass
// fewer, and since the periods count passes and not elapsed time, the next reports come one tick
// later. A data owner's failures all become MEDIA_ERR_INVALID, while a video owner's code is
// handed on as it is.
uint32_t CRTCVideoStatistcs::PostInspect()
{
    if (m_pData != nullptr) {
        return m_pData->DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_INSPECT, nullptr, 0) == 0 ? 0 : MEDIA_ERR_INVALID;
    }
    if (m_pVideo == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "pVideo is null!");
        return MEDIA_ERR_INVALID;
    }
    return m_pVideo->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_INSPECT, 0, 0, nullptr, 0);
}

uint32_t CRTCVideoStatistcs::SetVideoDistributeTmmbr(const VideoDistributeTmmbr *entries, uint32_t count)
{
    // A null list is accepted together with a count of 0, since nothing is copied then.
    if (entries == nullptr && count != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "SetVideoDistributeTmmbr: entries is null!");
        return MEDIA_ERR_INVALID;
    }
    // The table is a fixed array, so a longer list is refused as a whole and not cut short; the
    // entries already held stay as they were.
    if (count > VIDEO_STATS_TMMBR_ENTRIES) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "m_uiVideoDistributeTmmbr memcpy_s fail!");
        return MEDIA_ERR_INVALID;
    }
    if (count != 0) {
        std::memcpy(m_astDistributeTmmbr, entries, sizeof(VideoDistributeTmmbr) * count);
    }
    return 0;
}

// Fills the capture part, which stays zero unless a started camera capture is read successfully.
// The local render values are read separately, so they are reported even when the capture read
// fails or another capture type is in use.
void CRTCVideoStatistcs::FillCapture(SvcVideoDotdata *record)
{
    if (m_pVideo == nullptr) {
        return;  // the share reports no capture part and no local render
    }
    SvcCaptureStatistics &cap = record->capture;
    const CRTCVideoCapture *capture = m_pVideo->Capture();
    if (capture != nullptr && capture->CaptureType() == MEDIA_CAPTURE_CAMERA && capture->CaptureStarted() != 0) {
        VME_V_CAP_CHR_STATISTICS chr{};
        const uint32_t ret = MediaVmeV()->VME_V_Capture_GetChrStatistics(capture->EngineHandle(), &chr);
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "err>>VME_V_Capture_GetChrStatistics:ret(%d)", static_cast<int32_t>(ret));
        } else {
            cap.eCapFormat = chr.eCapFormat;
            cap.uiCapWidth = chr.uiCapWidth;
            cap.uiCapHeight = chr.uiCapHeight;
            cap.uiCapFrameRate = chr.uiCapFrameRate;
            cap.uiOutWidth = chr.uiOutWidth;
            cap.uiOutHeight = chr.uiOutHeight;
            cap.uiOutCapFrames = chr.uiOutCapFrames;
            cap.uiCapOvertimeCnt = chr.uiCapOvertimeCnt;
            cap.usCapValues[0] = chr.usCapValue1;
            cap.usCapValues[1] = chr.usCapValue2;
            cap.uiCapValue = chr.uiCapValue3;
            cap.uiBeforePreprocessFPS = chr.uiBeforePreprocessFPS;
            cap.uiAfterPreprocessFPS = chr.uiAfterPreprocessFPS;
        }
        // A failed read keeps the count of the last good one: the next
        // interval spans both ticks instead of the whole count.
        if (ret == 0) {
            // The frame count is cumulative, so the difference to the last good read is the number
            // of frames since then: 900 after 870 gives 1/30, about 0.033. Without new frames, or
            // after the count went back, the interval stays 0, which also rules out a division by
            // zero and an unsigned wrap.
            if (cap.uiOutCapFrames > m_ulLastCapFrames) {
                cap.fCapFrameInterval = 1.0F / static_cast<float>(cap.uiOutCapFrames - m_ulLastCapFrames);
            }
            // Taken over even when the count went back, so that the next interval is measured from
            // the restarted count.
            m_ulLastCapFrames = cap.uiOutCapFrames;
        }
    }
    const CRTCVideoRender *local = m_pVideo->LocalRender();
    VME_V_RENDER_STATISTICS render{};
    if (local != nullptr && local->GetRenderStatistics(&render) == 0) {
        cap.uiLocalRenderFrameRate = render.uiIncomingFrameRate;
        cap.fLocalRenderTime = static_cast<float>(render.uiIncomingRenderTime);
    }
}

// Writes one entry for each up stream whose encoder runs, packed from index 0, so an entry's index
// is not its slot number: with only slots 0 and 2 running, slot 2 lands in enc[1]. Streams beyond
// the array's size are left out.
void CRTCVideoStatistcs::FillEncoders(SvcVideoDotdata *record)
{
    const std::shared_ptr<CRTCVideoSrtp> srtp = Owner()->VideoSrtp();
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < UpSlots() && count < kEncoders; ++slot) {
        CRTCVideoUpStream *up = UpSlot(slot);
        if (up == nullptr || up->IsEncoderStarted() == 0) {
            continue;
        }
        VME_V_ENC_CHR_STATISTICS chr{};
        VME_V_ENC_STATISTICS stat{};
        VME_V_DEC_SEND_STATISTICS send{};
        // The records start zero on every tick: a read that fails leaves
        // its part zero while the parts read before it stay.
        if (up->GetStatisticInfos(&chr, &stat, &send) != 0) {
            MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "GetEncoderDotdataStatisticsInfo ERROR ssrc[%u]", up->Ssrc());
        }
        // The entry is added even after a failed read, so the stream still appears in the record
        // under its SSRC.
        VideoEncDotDataStatistics *e = &record->enc[count++];
        e->ssrc = up->Ssrc();
        uint32_t roc = 0;
        // Without an SRTP object, or when the lookup fails, uiRoc keeps the 0 it started with.
        if (srtp != nullptr && srtp->VME_GetSrtpStreamRoc(1, e->ssrc, &roc) == 0) {
            e->uiRoc = roc;
        }
        FillEncoderEntry(e, chr, stat, send);
    }
    record->encCount = count;
}

// Works like FillEncoders for the running down streams, and also notes each decoder's start for
// the run time that ApplyPeriod computes. It must run before Report, which looks those starts up.
void CRTCVideoStatistcs::FillDecoders(SvcVideoDotdata *record, int64_t monoNow)
{
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < DownSlots() && count < kDecoders; ++slot) {
        CRTCVideoDownStream *down = DownSlot(slot);
        if (down == nullptr || down->IsDecoderStarted() == 0) {
            continue;
        }
        const uint32_t ssrc = down->Ssrc();
        const uint64_t startMs = down->DecoderStartTime();
        const int64_t monoStart = MonotonicStart(startMs, monoNow);
        // The start goes into both lists because each reporting kind clears its own list at its
        // own report.
        AddDecoderStart(&m_stDotdata.stStarts, ssrc, startMs, monoStart);
        AddDecoderStart(&m_stUIStats.stStarts, ssrc, startMs, monoStart);
        VME_V_DEC_CHR_STATISTICS chr{};
        VME_V_DEC_RECV_STATISTICS recv{};
        if (down->GetRecvStatisticInfos(&chr, &recv) != 0) {
            MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "GetDecoderDotdataStatisticsInfo ERROR ssrc[%u]", ssrc);
        }
        // The index is raised only at the end of each path, because render[count] below must
        // belong to the same stream as dec[count].
        VideoDecDotdataStatistics *d = &record->dec[count];
        d->ssrc = ssrc;
        d->uiRoc = down->m_uiLastRoc.load();
        FillDecoderEntry(d, chr, recv);
        if (m_pVideo == nullptr) {
            ++count;  // the share has no render block and no distributed TMMBR
            continue;
        }
        // The first entry with the stream's SSRC wins. Without a match the word keeps whatever
        // FillDecoderEntry left in it.
        for (const VideoDistributeTmmbr &t : m_astDistributeTmmbr) {
            if (t.uiSsrc == ssrc) {
                d->words7[kDecW7Tmmbr] = t.uiTmmbr;
                break;
            }
        }
        VME_V_RENDER_STATISTICS render{};
        if (down->GetRenderStatistics(&render) != 0) {
            MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "GetRemoteRenderStatistics ERROR ssrc[%u]", ssrc);
        } else {
            FillRenderBlock(&record->render[count], render);
        }
        ++count;
    }
    record->decCount = count;
}

// Adds one tick's record to a reporting kind's accumulator and leaves the record untouched, so the
// same record can feed both kinds. Streams are matched by SSRC; one that was present for only some
// ticks of the period still contributes those. Bad encoder counts skip just the encoder part, and
// the decoders are still handled.
void CRTCVideoStatistcs::Accumulate(const SvcVideoDotdata &record, SvcVideoDotdata *acc, bool countLowFrameRate)
{
    if (record.encCount > kEncoders || acc->encCount > kEncoders) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "invalid input count, src count[%u], dst count[%u], limit:[%u]",
                   record.encCount, acc->encCount, kEncoders);
    } else {
        for (uint32_t i = 0; i < record.encCount; ++i) {
            const VideoEncDotDataStatistics &e = record.enc[i];
            bool added = false;
            VideoEncDotDataStatistics *a = AccumulatorEntry(acc->enc, &acc->encCount, kEncoders, e.ssrc, &added);
            if (a == nullptr) {
                continue;
            }
            RaiseMax(a->sendLostRate, e.sendLostRate);
            RaiseMax(a->RTT, e.RTT);
            RaiseMax(a->Jitter, e.Jitter);
            // In an accumulator the mean fields hold running sums; they become means only when
            // ApplyPeriod divides them.
            a->words1[kEncW1MeanLoss] += e.sendLostRate;
            a->words1[kEncW1MeanRtt] += e.RTT;
        }
    }
    if (record.decCount > kDecoders || acc->decCount > kDecoders) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "invalid input count, src count[%u], dst count[%u], limit:[%u]",
                   record.decCount, acc->decCount, kDecoders);
        return;
    }
    for (uint32_t i = 0; i < record.decCount; ++i) {
        const VideoDecDotdataStatistics &d = record.dec[i];
        bool added = false;
        VideoDecDotdataStatistics *a = AccumulatorEntry(acc->dec, &acc->decCount, kDecoders, d.ssrc, &added);
        if (a == nullptr) {
            continue;
        }
        RaiseMax(a->PktLoss, d.PktLoss);
        RaiseMax(a->RTT, d.RTT);
        RaiseMax(a->Jitter, d.Jitter);
        a->usMeanPktLoss = static_cast<uint16_t>(a->usMeanPktLoss + d.PktLoss);
        a->words6[kDecW6MeanRtt] += d.RTT;
        // Counts ticks and not single freezes: a decoder below the limit on three of five ticks
        // ends the period with a freezeCnt of 3. With the flag off the accumulator stays at 0, and
        // ApplyPeriod reports that 0.
        if (countLowFrameRate && d.DecFrameRate < VIDEO_STATS_LOW_FRAME_RATE) {
            a->freezeCnt = static_cast<uint16_t>(a->freezeCnt + 1);
        }
    }
}

// Swaps the counter baselines at a report: the old ones move into the accumulator for ApplyPeriod
// to subtract, and the record's values become the new ones. It has to run after Accumulate, which
// creates the entries it looks up, and before ApplyPeriod, which overwrites the record's
// cumulative counters with increases; otherwise the next report would subtract an increase and not
// a count.
void CRTCVideoStatistcs::TakePrevious(SvcVideoDotdata *record, ReportState *state)
{
    SvcVideoDotdata &prev = state->stPrevious;
    SvcVideoDotdata &acc = state->stAccumulator;
    // The previous report's counters go to the accumulator entries of the
    // streams this report carries; a stream new to this kind keeps 0 and so
    // reports its whole count.
    for (uint32_t i = 0; i < prev.decCount && i < kDecoders; ++i) {
        // Null for a stream that was in the previous report but has not been seen in this period;
        // its old counters are dropped.
        VideoDecDotdataStatistics *a = FindDec(&acc, prev.dec[i].ssrc);
        if (a != nullptr) {
            a->RcvBytes = prev.dec[i].RcvBytes;
            std::memcpy(a->words2 + 14, prev.dec[i].words2 + 14, sizeof(uint64_t));  // little freeze count
            a->middleFreezeCnt = prev.dec[i].middleFreezeCnt;
            std::memcpy(a->words3, prev.dec[i].words3, sizeof(a->words3));  // long count, little time
            a->ulMiddleFreezeTime = prev.dec[i].ulMiddleFreezeTime;
            std::memcpy(a->words4, prev.dec[i].words4, sizeof(uint64_t));  // long freeze time
        }
    }
    for (uint32_t i = 0; i < prev.encCount && i < kEncoders; ++i) {
        VideoEncDotDataStatistics *a = FindEnc(&acc, prev.enc[i].ssrc);
        if (a != nullptr) {
            a->BytesSent = prev.enc[i].BytesSent;
        }
    }
    if (record->decCount > kDecoders) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "invalid input count, src count[%u], limit:[%u]", record->decCount,
                   kDecoders);
    } else {
        // The list is replaced and not merged, so it holds exactly the streams of this record.
        // Indexes may shift between reports, which does no harm because the lookup above goes by
        // SSRC.
        prev.decCount = record->decCount;
        for (uint32_t i = 0; i < record->decCount; ++i) {
            const VideoDecDotdataStatistics &d = record->dec[i];
            VideoDecDotdataStatistics &p = prev.dec[i];
            p.ssrc = d.ssrc;
            p.RcvBytes = d.RcvBytes;
            std::memcpy(p.words2 + 14, d.words2 + 14, sizeof(uint64_t));
            p.middleFreezeCnt = d.middleFreezeCnt;
            std::memcpy(p.words3, d.words3, sizeof(p.words3));
            p.ulMiddleFreezeTime = d.ulMiddleFreezeTime;
            std::memcpy(p.words4, d.words4, sizeof(uint64_t));
        }
    }
    if (record->encCount > kEncoders) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "invalid input count, src count[%u], limit:[%u]", record->encCount,
                   kEncoders);
    } else {
        prev.encCount = record->encCount;
        for (uint32_t i = 0; i < record->encCount; ++i) {
            prev.enc[i].ssrc = record->enc[i].ssrc;
            prev.enc[i].BytesSent = record->enc[i].BytesSent;
        }
    }
}

// Turns the record of the reporting tick into values for the whole period, in place: peaks and
// means come from the accumulator, and cumulative counters become their increase. The period must
// not be 0, which Report ensures. As the record is changed, this may run only once on a given
// copy.
void CRTCVideoStatistcs::ApplyPeriod(SvcVideoDotdata *record, ReportState *state, int64_t monoNow)
{
    const uint32_t period = state->uiPeriod;
    SvcVideoDotdata &acc = state->stAccumulator;
    for (uint32_t i = 0; i < record->encCount && i < kEncoders; ++i) {
        VideoEncDotDataStatistics &e = record->enc[i];
        const VideoEncDotDataStatistics *a = FindEnc(&acc, e.ssrc);
        // A stream without an accumulator entry, such as one with SSRC 0, goes out with the values
        // of this single tick and its full byte count.
        if (a == nullptr) {
            continue;
        }
        e.sendLostRate = a->sendLostRate;
        e.RTT = a->RTT;
        e.Jitter = a->Jitter;
        // The sum is divided by the period and not by the number of ticks the stream was seen.
        // Loss readings of 10, 0, 20, 0 and 5 over a period of 5 give a mean of 7, next to a peak
        // of 20.
        e.words1[kEncW1MeanLoss] = static_cast<uint16_t>(a->words1[kEncW1MeanLoss] / period);
        e.words1[kEncW1MeanRtt] = a->words1[kEncW1MeanRtt] / period;
        Growth(e.BytesSent, a->BytesSent);
    }
    const uint64_t periodMs = static_cast<uint64_t>(period) * STATISTICS_TICK_MS;
    for (uint32_t i = 0; i < record->decCount && i < kDecoders; ++i) {
        VideoDecDotdataStatistics &d = record->dec[i];
        const VideoDecDotdataStatistics *a = FindDec(&acc, d.ssrc);
        if (a != nullptr) {
            d.PktLoss = a->PktLoss;
            d.RTT = a->RTT;
            d.Jitter = a->Jitter;
            d.usMeanPktLoss = static_cast<uint16_t>(a->usMeanPktLoss / period);
            d.words6[kDecW6MeanRtt] = a->words6[kDecW6MeanRtt] / period;
            // Replaces the tick's own value with the number of low frame rate ticks counted by
            // Accumulate.
            d.freezeCnt = a->freezeCnt;
            Growth(d.RcvBytes, a->RcvBytes);
            // The counters kept inside the word arrays are read out into a local, reduced and
            // written back, since Growth needs a real 64-bit variable to work on. The word offsets
            // must match those that TakePrevious copies.
            uint64_t little = GetU64(d.words2, 14);
            Growth(little, GetU64(a->words2, 14));
            PutU64(d.words2, 14, little);
            Growth(d.middleFreezeCnt, a->middleFreezeCnt);
            uint64_t longCnt = GetU64(d.words3, 0);
            Growth(longCnt, GetU64(a->words3, 0));
            PutU64(d.words3, 0, longCnt);
            uint64_t littleTime = GetU64(d.words3, 2);
            Growth(littleTime, GetU64(a->words3, 2));
            PutU64(d.words3, 2, littleTime);
            Growth(d.ulMiddleFreezeTime, a->ulMiddleFreezeTime);
            uint64_t longTime = GetU64(d.words4, 0);
            Growth(longTime, GetU64(a->words4, 0));
            PutU64(d.words4, 0, longTime);
        }
        const DecoderStart *start = FindDecoderStart(state->stStarts, d.ssrc);
        const uint64_t startMs = start != nullptr ? start->ulStartMs : 0;
        // A decoder missing from the start list is taken to have run for the whole period, while
        // its reported start time is 0.
        const int64_t monoStart = start != nullptr ? start->lMonoStartMs : monoNow - static_cast<int64_t>(periodMs);
        PutU64(d.words5, kDecW5StartTime, startMs);
        if (monoNow < monoStart) {
            MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "curTime[%llu] is smaller than startTime[%llu] for ssrc[%u]",
                       static_cast<unsigned long long>(monoNow), static_cast<unsigned long long>(monoStart), d.ssrc);
            d.uiDecoderRunTime = static_cast<uint32_t>(periodMs);
        } else {
            const uint64_t ran = static_cast<uint64_t>(monoNow - monoStart);
            // The run time is capped at the period. With a period of 5 ticks, or 5000 ms, a
            // decoder started 1800 ms ago reports 1800 and one started a minute ago reports 5000.
            d.uiDecoderRunTime = static_cast<uint32_t>(ran < periodMs ? ran : periodMs);
        }
    }
}

// Reads the connection totals of both directions. The reads are independent: one that fails leaves
// its own part of the record at zero and the other is still made. The value arrays are positional,
// so a receiver of the event depends on the order of these assignments.
void CRTCVideoStatistcs::FillNetInfo(SvcVideoDotdata *record) const
{
    const uint32_t recvId = Owner()->RecvConnectionId();
    const uint32_t sendId = Owner()->SendConnectionId();
    MEDIA_LOGI(MEDIA_MODULE_STATISTIC, "statistics connections recv[%u] send[%u]", recvId, sendId);
    VME_V_RECV_NET_INFO_STATS recv{};
    uint32_t ret = MediaVmeV()->VME_V_Engine_GetRecvNetInfoStats(recvId, &recv);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "err>>VME_V_Engine_GetRecvNetInfoStats:ret(%d)", static_cast<int32_t>(ret));
    } else {
        SvcRecvNetInfo &r = record->recvNetInfo;
        r.ulValue0 = recv.ullTotalRecvBytes;
        r.uiValues0[0] = recv.uiTotalPacketNum;
        r.uiValues0[1] = recv.uiRecvBitRate;
        r.uiValues0[2] = recv.uiTmmbr;
        r.uiValues0[3] = recv.uiNetState;
        r.uiValues0[4] = recv.uiLostRate;
        r.uiValues0[5] = recv.uiLongTermLossRate;
        r.uiValues0[6] = recv.uiAvgDelay;
        r.ulValue1 = recv.ullCachedBytes;
        r.uiValues1[0] = recv.uiStreamNum;
        r.uiValues1[1] = recv.uiBufferPoolTotalNum;
        r.uiValues1[2] = recv.uiBufferPoolCurNum;
    }
    VME_V_SEND_NET_INFO_STATS send{};
    ret = MediaVmeV()->VME_V_Engine_GetSendNetInfoStats(sendId, &send);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "err>>VME_V_Engine_GetSendNetInfoStats:ret(%d)", static_cast<int32_t>(ret));
    } else {
        SvcSendNetInfo &s = record->sendNetInfo;
        s.ulValue = send.ullTotalBytes;
        s.uiValues[0] = send.uiTotalPacketNum;
        s.uiValues[1] = send.uiSendBitRate;
        s.uiValues[2] = send.uiTmmbr;
        s.uiValues[3] = send.uiCachedBytes;
        s.uiValues[4] = send.uiStreamNum;
        s.uiValues[5] = send.uiBufferPoolTotalNum;
        s.uiValues[6] = send.uiBufferPoolCurNum;
    }
}

// Called after ApplyPeriod, so the byte and freeze counters printed are increases over the period
// and the loss, RTT and jitter are peaks, not the engine's raw readings.
void CRTCVideoStatistcs::LogRecord(const SvcVideoDotdata &record, bool logCapture)
{
    const SvcCaptureStatistics &c = record.capture;
    if (logCapture) {
        MEDIA_LOGI(MEDIA_MODULE_STATISTIC,
                   "Video Statistics:SetParams(w:%u h:%u fps:%u) OutputParams(w:%u h:%u fps:%llu) OvertimeCnt:%llu, "
                   "FrameRate(bPreProcess:%u, aPreProcess:%u)",
                   c.uiCapWidth, c.uiCapHeight, c.uiCapFrameRate, c.uiOutWidth, c.uiOutHeight,
                   static_cast<unsigned long long>(c.uiOutCapFrames),
                   static_cast<unsigned long long>(c.uiCapOvertimeCnt), c.uiBeforePreprocessFPS,
                   c.uiAfterPreprocessFPS);
    }
    for (uint32_t i = 0; i < record.encCount && i < kEncoders; ++i) {
        const VideoEncDotDataStatistics &e = record.enc[i];
        MEDIA_LOGI(MEDIA_MODULE_STATISTIC,
                   "enc[%u] ssrc:%u w:%u h:%u actW:%u actH:%u actFps:%u fps:%u bitrate:%u BytesSent:%llu "
                   "sendLostRate:%u Jitter:%u RTT:%u eEncProtocol:%u bEncode:%u bSend:%u aSend:%u",
                   i, e.ssrc, e.w, e.h, e.actW, e.actH, e.actFps, e.fps, e.bitrate,
                   static_cast<unsigned long long>(e.BytesSent), e.sendLostRate, e.Jitter, e.RTT, e.eEncProtocol,
                   e.bEncode, e.bSend, e.aSend);
    }
    for (uint32_t i = 0; i < record.decCount && i < kDecoders; ++i) {
        const VideoDecDotdataStatistics &d = record.dec[i];
        MEDIA_LOGI(MEDIA_MODULE_STATISTIC,
                   "dec[%u] ssrc:%u w:%u h:%u actW:%u actH:%u Jitter:%u RTT:%u RcvBytes:%llu DecFrameRate:%u "
                   "bitrate:%u PktLoss:%u middleFreezeCnt:%llu ulMiddleFreezeTime:%llu ulBuffered:%llu "
                   "eDecProtocol:%u freezeCnt:%u uiDecoderRunTime:%u bPostProcess:%u aPostProcess:%u",
                   i, d.ssrc, d.w, d.h, d.actW, d.actH, d.Jitter, d.RTT, static_cast<unsigned long long>(d.RcvBytes),
                   d.DecFrameRate, d.bitrate, d.PktLoss, static_cast<unsigned long long>(d.middleFreezeCnt),
                   static_cast<unsigned long long>(d.ulMiddleFreezeTime),
                   static_cast<unsigned long long>(d.ulBuffered), d.eDecProtocol, d.freezeCnt, d.uiDecoderRunTime,
                   d.bPostProcess, d.aPostProcess);
    }
}

// Called on every pass for each reporting kind, but does its work only on the last tick of the
// period. The order of the steps matters: TakePrevious must see the raw counters, ApplyPeriod then
// converts them, and the totals, the log and the event use the finished record.
void CRTCVideoStatistcs::Report(SvcVideoDotdata *record, ReportState *state, int64_t monoNow, bool logEntries)
{
    if (state->uiTick < state->uiPeriod) {
        ++state->uiTick;
        return;
    }
    // A period of 0 gets past the tick test above, because the tick is never below 1, and has to
    // end here before ApplyPeriod divides by it.
    if (state->uiPeriod == 0) {
        return;
    }
    state->uiTick = 1;
    FillNetInfo(record);
    TakePrevious(record, state);
    ApplyPeriod(record, state, monoNow);

    const uint32_t tmmbrUp = m_uiVideoTmmbrUp.load();
    // The open bandwidth stands in until an upstream TMMBR is set: with a TMMBR of 0 and an open
    // bandwidth of 1500, 1500 is reported.
    const uint32_t upBandwidth = tmmbrUp != 0 ? tmmbrUp : m_uiOpenBandwidth.load();
    uint32_t encBitrate = 0;
    for (uint32_t i = 0; i < record->encCount && i < kEncoders; ++i) {
        // Bitrates are not accumulated over the period, so this sums the readings of the reporting
        // tick alone.
        encBitrate += record->enc[i].bitrate;
    }
    record->encTotals[0] = upBandwidth;
    record->encTotals[1] = upBandwidth;
    record->encTotals[2] = m_pVideo != nullptr ? m_uiStrategyBandwidth.load() : 0;
    record->encTotals[3] = encBitrate;
    uint32_t decBitrate = 0;
    for (uint32_t i = 0; i < record->decCount && i < kDecoders; ++i) {
        decBitrate += record->dec[i].bitrate;
    }
    // Read once so that both fields below carry the same value even if another thread changes the
    // sum in between.
    const uint32_t downSum = m_uiDownTmmbrSum.load();
    record->decTotals[0] = m_uiVideoTmmbrDown.load();
    record->decTotals[1] = downSum;
    record->decTotals[2] = downSum;
    record->decTotals[3] = decBitrate;
    if (logEntries) {
        LogRecord(*record, m_pVideo != nullptr);
    }
    // The callback gets a pointer to a record on the stack of VideoInspectProcess, so the receiver
    // has to take what it needs before the pass returns.
    const MediaVideoEventFunc notify = Owner()->EventCb();
    if (notify != nullptr) {
        (void)notify(state->uiEvent, Owner()->SessionId(), record, sizeof(*record));
    }
    // Peaks, sums and decoder starts begin anew for the next period. stPrevious is kept on
    // purpose, as it is the baseline for the next report's increases.
    std::memset(&state->stAccumulator, 0, sizeof(state->stAccumulator));
    std::memset(&state->stStarts, 0, sizeof(state->stStarts));
}

// One inspection pass: reads the engine once, feeds both accumulators and gives each reporting
// kind its chance to report. Every early return still clears the busy flag through the scope
// object.
void CRTCVideoStatistcs::VideoInspectProcess()
{
    BusyScope busy(m_uiBusy);
    if (Owner() == nullptr || Owner()->EventCb() == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "err>input error:pfnCallback");
        return;
    }
    // The periods are taken over on each pass, so a changed duration applies from the next pass
    // on. If just one of them is 0, only that kind stays silent.
    m_stDotdata.uiPeriod = m_uiDotdataDuration;
    m_stUIStats.uiPeriod = m_uiUIStatsDuration;
    if (m_uiDotdataDuration == 0 && m_uiUIStatsDuration == 0) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "err>both of dotdata duration and UIStats duration not set!");
        return;
    }
    // One reading of the clock serves the decoder starts and both reports, so their run times
    // agree with each other.
    const int64_t monoNow = MediaNowMs();
    SvcVideoDotdata dot{};
    FillCapture(&dot);
    FillEncoders(&dot);
    FillDecoders(&dot, monoNow);
    const bool lowFrameRate = m_pVideo != nullptr;
    // Accumulating comes before reporting so that the tick that closes a period counts in its own
    // report.
    Accumulate(dot, &m_stDotdata.stAccumulator, lowFrameRate);
    Accumulate(dot, &m_stUIStats.stAccumulator, lowFrameRate);
    // The copy must be made before the first Report, which rewrites its record in place. On the
    // tenth pass, with periods of 5 and 2, both kinds report, and each has to subtract its own
    // previous counters from the raw ones.
    SvcVideoDotdata ui = dot;
    Report(&dot, &m_stDotdata, monoNow, true);
    Report(&ui, &m_stUIStats, monoNow, false);
}
