// The dot-data dispatch: every audio, video and screen-share statistics
// period media control's record goes to the quality-record producers in a
// fixed order, all stamped with one clock reading; the first failure ends
// the period's records.
#include <stdint.h>

#include "stats/rtc_stats_audio_quality.h"
#include "stats/rtc_stats_cb.h"
#include "stats/rtc_stats_golden.h"
#include "stats/rtc_stats_video_quality.h"
#include "stats/rtc_sys_usage.h"
#include "stats/stats_service.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"

namespace {

constexpr uint32_t kKindAudio = 0;
constexpr uint32_t kKindVideo = 1;
constexpr uint32_t kKindData = 2;

// One producer step: its name in the failure log and its call.
template <typename Record>
struct Step {
    const char *name;
    uint32_t (*run)(const Record *record, uint64_t timeMs);
};

template <typename Record, size_t N>
uint32_t RunSteps(const Step<Record> (&steps)[N], const Record *record, uint64_t timeMs)
{
    for (const Step<Record> &step : steps) {
        const uint32_t ret = step.run(record, timeMs);
        if (ret != 0) {
            RTC_LOG_ERR("%s failed! Ret:%d", step.name, static_cast<int32_t>(ret));
            return ret;
        }
    }
    return 0;
}

using Audio = MediaCtrlAudioDotdata;
using Video = MediaCtrlVideoDotdata;

constexpr Step<Audio> kAudioSteps[] = {
    {"RtcServiceTrackAudioEncStats", RtcServiceTrackAudioEncStats},
    {"RtcServiceTrackAudioOverallEncStats", RtcServiceTrackAudioOverallEncStats},
    {"RtcServiceTrackAudioDecStats", RtcServiceTrackAudioDecStats},
    {"RtcServiceTrackAudioOverallDecStats", RtcServiceTrackAudioOverallDecStats},
    {"RtcServiceTrackAudioCapAndPlayStats", RtcServiceTrackAudioCapAndPlayStats},
    {"RtcServiceTrackMicStats", [](const Audio *a, uint64_t t) { return RtcServiceTrackMicStats(&a->mic, t); }},
    {"RtcServiceTrackSpeakerStats",
     [](const Audio *a, uint64_t t) { return RtcServiceTrackSpeakerStats(&a->speaker, t); }},
    {"RtcServiceTrackSysInfoStats", [](const Audio *, uint64_t t) { return RtcServiceTrackSysInfoStats(t); }},
};

// The video producers with their auxiliary flag bound.
template <uint32_t (*Producer)(const Video *, uint64_t, uint32_t), uint32_t IsAux>
uint32_t WithFlag(const Video *v, uint64_t t)
{
    return Producer(v, t, IsAux);
}

template <uint32_t IsAux>
uint32_t SendNet(const Video *v, uint64_t t)
{
    return RtcServiceTrackSendNetInfoStats(&v->sendNetInfo, t, IsAux);
}

uint32_t SaveDotdataGolden(const Video *v, uint64_t)
{
    RtcServiceStatsCB *stats = RtcServiceGetStatsCB();
    return RtcServiceSaveGoldenParams(stats != nullptr ? stats->goldenParams : nullptr, v, RTC_GOLDEN_SET_DOTDATA);
}

constexpr Step<Video> kVideoSteps[] = {
    {"RtcServiceSaveGoldenParams", SaveDotdataGolden},
    {"RtcServiceTrackVideoEncStats", WithFlag<RtcServiceTrackVideoEncStats, 0>},
    {"RtcServiceTrackVideoOverallEncStats", WithFlag<RtcServiceTrackVideoOverallEncStats, 0>},
    {"RtcServiceTrackVideoDecStats", WithFlag<RtcServiceTrackVideoDecStats, 0>},
    {"RtcServiceTrackVideoOverallDecStats", WithFlag<RtcServiceTrackVideoOverallDecStats, 0>},
    {"RtcServiceTrackCaptureStats", [](const Video *v, uint64_t t) { return RtcServiceTrackCaptureStats(&v->capture, t); }},
    {"RtcServiceTrackRecvNetInfoStats", WithFlag<RtcServiceTrackRecvNetInfoStats, 0>},
    {"RtcServiceTrackSendNetInfoStats", SendNet<0>},
};

constexpr Step<Video> kDataSteps[] = {
    {"RtcServiceTrackDataEncStats", WithFlag<RtcServiceTrackVideoEncStats, 1>},
    {"RtcServiceTrackDataOverallEncStats", WithFlag<RtcServiceTrackVideoOverallEncStats, 1>},
    {"RtcServiceTrackDataDecStats", WithFlag<RtcServiceTrackVideoDecStats, 1>},
    {"RtcServiceTrackDataOverallDecStats", WithFlag<RtcServiceTrackVideoOverallDecStats, 1>},
    {"RtcServiceTrackRecvNetInfoStats", WithFlag<RtcServiceTrackRecvNetInfoStats, 1>},
    {"RtcServiceTrackSendNetInfoStats", SendNet<1>},
};

}  // namespace

extern "C" {

uint32_t RtcServiceMediaDotdataDispatch(uint32_t kind, void *data)
{
    if (data == nullptr) {
        RTC_LOG_ERR("input data is null!");
        return 1;
    }
    if (RtcServiceGetStatsCB() == nullptr) {
        RTC_LOG_ERR("statsCB null");
        return 1;
    }
    const uint64_t nowMs = KAVO_GetTimeMs();
    switch (kind) {
        case kKindAudio:
            return RunSteps(kAudioSteps, static_cast<const Audio *>(data), nowMs);
        case kKindVideo:
            return RunSteps(kVideoSteps, static_cast<const Video *>(data), nowMs);
        case kKindData:
            return RunSteps(kDataSteps, static_cast<const Video *>(data), nowMs);
        default:
            return 0;
    }
}

uint32_t RtcServiceTrackGetUseNet(const char *mediaIp)
{
    // The access-network type is not derived from the media address on this
    // platform; the stored type stays.
    (void)mediaIp;
    return 0;
}

}  // extern "C"
