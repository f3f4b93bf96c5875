/* The video statistics of the main (camera) video object: once per timer
 * tick, on "RTCV-Process", one pass reads the capture, the started
 * encoders of the 5 up-stream slots, the started decoders of the 25
 * down-stream slots with their renders and the two engine connections into
 * one SvcVideoDotdata record. Per SSRC two accumulators (one per report
 * kind) keep the maxima and sums of the loss, RTT and jitter figures
 * between reports; every 5th tick the record goes up as dot data (event
 * 1003), every 2nd tick as UI statistics (event 1009), each with the
 * maxima and means of its own period and its cumulative counters turned
 * into amounts since the previous report of its kind.
 *
 * The screen-share object owns one of the data kind: the same pass over
 * its one up and one down stream, without capture, local render, render
 * blocks, distributed TMMBR, low-frame-rate count and strategy value,
 * raising events 1500 (dot data) and 1504 (UI statistics); its timer posts
 * the share's inspection message (103).
 *
 * The records, accumulators and previous-report records are members,
 * allocated once with the object; a pass allocates nothing (its two
 * working records live on the video thread's stack). The timer function
 * only posts the inspection message to the owner. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_STATISTICS_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_STATISTICS_H

#include <stdint.h>

#include <atomic>

#include "media_layer/stats/media_statistics.h"
#include "media_layer/common/media_video_stats_records.h"

class CRTCData;
class CRTCVideo;
class CRTCVideoBase;
class CRTCVideoDownStream;
class CRTCVideoUpStream;

/* Entries of the distributed TMMBR table and of the decoder-start lists. */
#define VIDEO_STATS_TMMBR_ENTRIES 25U
#define VIDEO_STATS_DECODER_START_ENTRIES 25U
/* A decoder whose frame rate is below this counts one freeze tick. */
#define VIDEO_STATS_LOW_FRAME_RATE 5U

/* One {SSRC, TMMBR in kbps} pair the owner applied to a down stream. */
struct VideoDistributeTmmbr {
    uint32_t uiSsrc;
    uint32_t uiTmmbr;
};

class CRTCVideoStatistcs final : public CRTCStatistcs {
public:
    explicit CRTCVideoStatistcs(CRTCVideo *owner);
    /* The data kind, for the screen-share object. */
    explicit CRTCVideoStatistcs(CRTCData *owner);
    ~CRTCVideoStatistcs() override;

    /* Starts the 1000 ms timer (the owner's stream open). */
    void StartTimer();
    /* One tick; runs on "RTCV-Process" (message 63). */
    void VideoInspectProcess();
    /* The data kind's tick (message 103); the same pass. */
    void DataInspectProcess() { VideoInspectProcess(); }
    bool IsDataKind() const { return m_pData != nullptr; }
    /* The timer's work: posts message 63 to the owner; 0 or the post's
     * code. */
    uint32_t PostInspect();

    /* The five report inputs. */
    void SetVideoTmmbrUp(uint32_t kbps) { m_uiVideoTmmbrUp = kbps; }
    void SetOpenBandwidth(uint32_t kbps) { m_uiOpenBandwidth = kbps; }
    void SetStrategyBandwidth(uint32_t kbps) { m_uiStrategyBandwidth = kbps; }
    void SetVideoTmmbrDown(uint32_t kbps) { m_uiVideoTmmbrDown = kbps; }
    void SetDownTmmbrSum(uint32_t kbps) { m_uiDownTmmbrSum = kbps; }
    uint32_t DownTmmbrSum() const { return m_uiDownTmmbrSum.load(); }
    /* Copies count pairs into the table (on "RTCV-Process", where the
     * owner applies the down-stream TMMBRs); more than 25 is refused and
     * logged, leaving the table as it was. Entries beyond count keep their
     * earlier values. 0 or MEDIA_ERR_INVALID. */
    uint32_t SetVideoDistributeTmmbr(const VideoDistributeTmmbr *entries, uint32_t count);

    /* A decoder's start on both clocks: the program clock's ms written into
     * the record, and the monotonic ms the run time is measured from. */
    struct DecoderStart {
        uint32_t uiSsrc;
        uint64_t ulStartMs;
        int64_t lMonoStartMs;
    };
    struct DecoderStartList {
        uint32_t uiCount;
        DecoderStart astEntry[VIDEO_STATS_DECODER_START_ENTRIES];
    };

private:
    /* What a report kind keeps between its reports. */
    struct ReportState {
        uint32_t uiEvent;
        uint32_t uiPeriod;
        uint32_t uiTick;
        DecoderStartList stStarts;
        SvcVideoDotdata stAccumulator;
        SvcVideoDotdata stPrevious;
    };

    void FillCapture(SvcVideoDotdata *record);
    void FillEncoders(SvcVideoDotdata *record);
    void FillDecoders(SvcVideoDotdata *record, int64_t monoNow);
    void Report(SvcVideoDotdata *record, ReportState *state, int64_t monoNow, bool logEntries);
    void FillNetInfo(SvcVideoDotdata *record) const;
    static void Accumulate(const SvcVideoDotdata &record, SvcVideoDotdata *acc, bool countLowFrameRate);
    /* The owner's streams: the camera object's 5 and 25 slots, or the
     * share's one up and one down stream. */
    uint32_t UpSlots() const;
    uint32_t DownSlots() const;
    CRTCVideoUpStream *UpSlot(uint32_t slot) const;
    CRTCVideoDownStream *DownSlot(uint32_t slot) const;
    CRTCVideoBase *Owner() const;
    static void TakePrevious(SvcVideoDotdata *record, ReportState *state);
    static void ApplyPeriod(SvcVideoDotdata *record, ReportState *state, int64_t monoNow);
    static void LogRecord(const SvcVideoDotdata &record, bool logCapture);

    CRTCVideo *m_pVideo = nullptr;
    CRTCData *m_pData = nullptr;
    /* Set from the session's threads, read by the pass. */
    std::atomic<uint32_t> m_uiVideoTmmbrUp{0};
    std::atomic<uint32_t> m_uiOpenBandwidth{0};
    std::atomic<uint32_t> m_uiStrategyBandwidth{0};
    std::atomic<uint32_t> m_uiVideoTmmbrDown{0};
    std::atomic<uint32_t> m_uiDownTmmbrSum{0};
    uint64_t m_ulLastCapFrames = 0;
    VideoDistributeTmmbr m_astDistributeTmmbr[VIDEO_STATS_TMMBR_ENTRIES]{};
    ReportState m_stDotdata{};
    ReportState m_stUIStats{};
};

/* Test seam: with off set, StartTimer starts no timer, so that a test
 * fires every tick itself. */
void VideoStatisticsTimerOffForTest(bool off);

/* The timer function: posts the inspection of the statistics object given
 * as the parameter. */
void VideoInspectTimerFunc(uint64_t param);
/* The data kind's: posts the share's inspection message (103). */
void DataInspectTimerFunc(uint64_t param);

#endif
