/* The audio half of a media session (CRTCAudio) and the audio side's
 * process-wide state: the one-time engine set-up and unload, the audio
 * event function, the packet-send function, and the max-spokesman timer.
 * A session's audio object owns its stream manager and its heartbeat, runs
 * the heartbeat thread "RTCA-EmptyPkt", and does every stream change on the
 * audio message thread "RTCA-Process": called from another thread it
 * copies its argument into a message and returns at once. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_AUDIO_H
#define DODADA_MEDIA_LAYER_MEDIA_AUDIO_H

#include <pthread.h>

#include <atomic>

#include "media_layer/session/media_audio_member.h"
#include "media_layer/stats/media_audio_statistics.h"
#include "media_layer/audio/media_audio_stream_mgr.h"
#include "media_layer/packet/media_heartbeat.h"
#include "media_layer/common/media_utils.h"

/* Audio message ids of "RTCA-Process". */
enum : uint32_t {
    MEDIA_MSG_ASYN_AUDIO_OPENSTREAM = 1,
    MEDIA_MSG_ASYN_AUDIO_UPDATESTREAM = 2,
    MEDIA_MSG_ASYN_AUDIO_CLOSESTREAM = 3,
    MEDIA_MSG_ASYN_AUDIO_CAPS = 4,
    MEDIA_MSG_ASYN_AUDIO_GLOBAL_CAPS = 5,
    MEDIA_MSG_ASYN_AUDIO_INSPECT = 6,
    MEDIA_MSG_ASYN_AUDIO_FILE_PLAY = 7,
    MEDIA_MSG_ASYN_AUDIO_UPDATE_BEFORE_ENCODE_CALLBACK = 8,
    MEDIA_MSG_ASYN_AUDIO_SEND_ESTIMATE = 9
};

/* Records at or above this length are not posted. */
#define AUDIO_MSG_RECORD_MAX 10225U
/* Bytes before the record in a message body: the object pointer. */
#define AUDIO_MSG_OBJECT_LEN 16U
/* Period of the max-spokesman report at load, and its least value. */
#define AUDIO_SPOKESMAN_PERIOD_MS 200U
#define AUDIO_SPOKESMAN_PERIOD_MIN 100U
/* Longest wait for the timer task to confirm the report timer's stop. */
#define AUDIO_SPOKESMAN_STOP_WAIT_MS 10000U

class CRTCAudio final : public IMediaAudio, public IAudioStatsOwner {
public:
    explicit CRTCAudio(uint32_t sessionId);
    CRTCAudio(const CRTCAudio &) = delete;
    CRTCAudio &operator=(const CRTCAudio &) = delete;

    uint32_t RecvPacket(MediaPacketType type, const uint8_t *packet, uint32_t length) override;
    uint32_t CaptureInput(MediaRawFrame *frame) override;
    uint32_t OpenStream(MediaSessionId sessionId, const MediaChanParam *chanParam) override;
    uint32_t CloseStream() override;
    uint32_t UpdateStream(uint32_t dir, void *param) override;
    uint32_t UpdateBeforeEncodeCallBack() override;
    uint32_t IsStreamClosed() override;
    uint32_t SetGlobalCaps(const MediaAudioCaps *caps) override;
    uint32_t SetAudioCaps(const MediaAudioCaps *caps) override;
    uint32_t FilePlay(MediaAudioFilePlayParam *param) override;
    uint32_t GetStat(uint32_t statType, MediaAudioStreamStatList *stats) override;
    uint32_t SetSendEstimate(uint32_t kbps) override;
    void Release() override;

    /* Handles one message of "RTCA-Process" addressed to this object. */
    void HandleMsg(uint32_t msgId, uint32_t value, const uint8_t *record, uint32_t length);
    /* 0 posted, -1 refused. */
    int32_t AudioSendAsynMsg(uint32_t msgId, uint32_t value, uint32_t value2, const void *record, uint32_t length);

    CRTCAudioStreamMgr *StreamMgr() const { return m_pAudioStreamMgr; }
    CRTCAudioStatistcs *Statistics() const { return m_pAudioStatistcs; }

    void StatsStreamsInfo(AudioStreamList *list) override;
    const CRTCAudioCoder *StatsCoder() override;
    uint8_t StatsSpeakerVolume() override;
    uint32_t StatsSessionId() override { return m_uiSessionId; }
    int32_t StatsPostInspect() override;
    RtpHeartbeat *HeartBeat() const { return m_pHeartBeat; }
    bool HeartbeatThreadRunning() const { return m_bEmptyThreadRunning.load(); }

private:
    ~CRTCAudio() override;
    uint32_t RTCAudioOpenStream(uint32_t sessionId, const MediaChanParam *param);
    uint32_t RTCAudioUpdateStreamEx(uint32_t dir, const void *param, uint32_t length);
    uint32_t RTCAudioCloseStream();
    void CreateEmptyPktSendThread();
    void KillEmptyPktSendThread();
    static void *EmptyPktSendThread(void *arg);

    uint32_t m_uiSessionId;
    uint32_t m_bEncrypted = 0;
    MediaSrtpParam m_stSrtpParam{};
    uint32_t m_bAlive = 1;
    MediaMutex m_mutex;
    uint32_t m_uiHeartbeatSsrc = 0;
    uint32_t m_uiHeartbeatSsrcEnd = 0;
    CRTCAudioStreamMgr *m_pAudioStreamMgr = nullptr;
    CRTCAudioStatistcs *m_pAudioStatistcs = nullptr;
    RtpHeartbeat *m_pHeartBeat = nullptr;
    pthread_t m_hEmptyPktSendThread{};
    bool m_bHasEmptyThread = false;
    std::atomic<uint32_t> m_bEmptyThreadAlive{0};
    std::atomic<bool> m_bEmptyThreadRunning{false};
    std::atomic<uint32_t> m_bStreamClosed{0};
    MediaRwValue m_refs;
};

/* A received audio packet of a session: a heartbeat (RTP, 12 to 2000
 * bytes, second byte 0x60) goes to the heartbeat and no further; every
 * other packet clears the heartbeat's silence count (RTP) and goes to the
 * stream manager. */
void AudioRoutePacket(RtpHeartbeat *heartbeat, CRTCAudioStreamMgr *streams, MediaPacketType type,
                      const uint8_t *packet, uint32_t length);

/* Process-wide operations of the audio side (the built-in entries of the
 * audio table). */
IMediaAudio *RTCAudioCreate(MediaSessionId sessionId);
/* 0, or 1 when the engine could not be set up (nothing is left running). */
uint32_t RTCAudioGlobalInit(const MediaAudioGlobalInitParam *param);
void RTCAudioSetEventCallback(MediaAudioEventFunc func);
uint32_t RTCUnloadAudio(void);
void RTCAudioSetSendPktCallback(MediaSendPktCallback func);
void RTCAudioProcessMsg(const MediaMsgHeader *header, const uint8_t *payload, void *request);
void StartMaxSpokesmanTimer(void);
void StopMaxSpokesmanTimer(void);
/* The timer's work: reads the loudest speakers and raises event 11. */
void RTCAudioReportMaxSpokesman(uint64_t param);
/* Bit 0 while the engine is set up. */
uint32_t RTCAudioInitFlags(void);
/* The max-spokesman report's period (0 off, below 100 refused at start). */
void RTCAudioSetNotifyPeriod(uint32_t periodMs);
uint32_t RTCAudioNotifyPeriod(void);
/* Raises an audio event through the audio event function, when one is set. */
void RTCAudioRaiseEvent(uint32_t eventId, uint32_t sessionId, void *param, uint32_t length);
bool RTCAudioEventFunctionSet(void);
/* The speaker volume the audio statistics report (1; no operation changes
 * it). */
#define AUDIO_SPEAKER_VOLUME 1U
bool RTCAudioSpokesmanTimerRunning(void);

#endif
