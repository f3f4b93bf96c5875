/* The audio statistics of one media session: once per timer tick, on
 * "RTCA-Process", one pass reads the engine's statistics of the sending
 * channel and of up to 17 receiving channels into an
 * AudioDotdataStatistics record; every 5th tick the record goes up as dot
 * data (event 6), every 2nd tick as UI statistics (event 10), each with its
 * counts turned into amounts over its own interval against its own
 * previous values. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_AUDIO_STATISTICS_H
#define DODADA_MEDIA_LAYER_MEDIA_AUDIO_STATISTICS_H

#include <map>

#include "media_layer/audio/media_audio_common.h"
#include "media_layer/common/media_audio_stats_records.h"
#include "media_layer/audio/media_audio_stream_mgr.h"
#include "media_layer/stats/media_statistics.h"
#include "media_layer/engine/media_vme_ops.h"

/* What the statistics need of their audio object. */
class IAudioStatsOwner {
public:
    /* The stream list of the pass (placeholders carry channel -1). */
    virtual void StatsStreamsInfo(AudioStreamList *list) = 0;
    /* The session's coder, or null. */
    virtual const CRTCAudioCoder *StatsCoder() = 0;
    virtual uint8_t StatsSpeakerVolume() = 0;
    virtual uint32_t StatsSessionId() = 0;
    /* Posts one inspection to the owner's message thread; 0 or -1. */
    virtual int32_t StatsPostInspect() = 0;

protected:
    virtual ~IAudioStatsOwner() = default;
};

class CRTCAudioStatistcs final : public CRTCStatistcs {
public:
    explicit CRTCAudioStatistcs(IAudioStatsOwner *owner);
    ~CRTCAudioStatistcs() override;

    /* One inspection pass. */
    void AudioInspectProcess();
    static void PrintAudioDotData(const AudioDotdataStatistics *record);
    /* The timer's work: posts one inspection through the owner. */
    int32_t PostInspect();

private:
    IAudioStatsOwner *Owner() const { return static_cast<IAudioStatsOwner *>(m_pOwner); }
    void FillEncoder(AudioDotdataStatistics *record, const AudioStreamList &list);
    void FillDecoders(AudioDotdataStatistics *record, const AudioStreamList &list);
    void KeepPrevious(const AudioDotdataStatistics &record);
    void Report(AudioDotdataStatistics *record, std::map<int32_t, EncDotDataStatistics> &encMap,
                std::map<int32_t, DecDotdataStatistics> &decMap, uint32_t interval);

    uint32_t m_uiDotdataTick = 1;
    uint32_t m_uiUIStatsTick = 1;
    std::map<int32_t, EncDotDataStatistics> m_encDotdata;
    std::map<int32_t, EncDotDataStatistics> m_encUIStats;
    std::map<int32_t, DecDotdataStatistics> m_decDotdata;
    std::map<int32_t, DecDotdataStatistics> m_decUIStats;
};

/* The timer function: posts the inspection of the statistics object given
 * as the parameter. */
void AudioInspectTimerFunc(uint64_t param);

/* Microphone values from the up channel's statistics and the engine's
 * microphone scale and capture level. */
void GetMicStatistics(AudioDotdataStatistics *record, const MediaVmeChannelStats *stats);
/* The channel's user number; 0 when the engine cannot tell. */
void GetAudioStreamUuid(int32_t channel, uint64_t *uuid);

#endif
