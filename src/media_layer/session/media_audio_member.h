/* The audio side of the media layer as the session and the interface see
 * it: IMediaAudio is a session's audio object, MediaAudioOps the audio
 * side's process-wide functions (set-up, global settings, the message
 * handler of "RTCA-Process"). The audio objects fill both. Tests install a
 * recording audio side with MediaAudioSetOps. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_AUDIO_MEMBER_H
#define DODADA_MEDIA_LAYER_MEDIA_AUDIO_MEMBER_H

#include "media_layer/common/media_api.h"
#include "media_layer/common/media_events.h"
#include "media_layer/common/media_msg.h"

/* A session's audio object. The session holds one reference and drops it
 * with Release when it is destroyed; the object counts its own references
 * (a queued message keeps it alive). */
class IMediaAudio {
public:
    virtual uint32_t RecvPacket(MediaPacketType type, const uint8_t *packet, uint32_t length) = 0;
    /* An external audio frame (only taken while the object has its
     * streams). */
    virtual uint32_t CaptureInput(MediaRawFrame *frame) = 0;
    virtual uint32_t OpenStream(MediaSessionId sessionId, const MediaChanParam *chanParam) = 0;
    virtual uint32_t CloseStream() = 0;
    /* dir MEDIA_STREAM_DIR_UP or _DOWN with the audio branch record. */
    virtual uint32_t UpdateStream(uint32_t dir, void *param) = 0;
    virtual uint32_t UpdateBeforeEncodeCallBack() = 0;
    /* 1 when closed. */
    virtual uint32_t IsStreamClosed() = 0;
    virtual uint32_t SetGlobalCaps(const MediaAudioCaps *caps) = 0;
    virtual uint32_t SetAudioCaps(const MediaAudioCaps *caps) = 0;
    virtual uint32_t FilePlay(MediaAudioFilePlayParam *param) = 0;
    virtual uint32_t GetStat(uint32_t statType, MediaAudioStreamStatList *stats) = 0;
    /* The session's video send estimate (the peer's TMMBR), in kbit/s: the
     * send stream's adaptation keeps to a narrow link (on the audio
     * thread). */
    virtual uint32_t SetSendEstimate(uint32_t kbps) = 0;
    virtual void Release() = 0;

protected:
    virtual ~IMediaAudio() = default;
};

/* What MEDIA_Init hands to the audio side's one-time set-up. */
typedef struct MediaAudioGlobalInitParam {
    char szDeviceName[32];
    int32_t iAudioLogLevel;
    int32_t iAudioLogSize;
    int32_t iAudioTraceMode;
    char acLogPath[256];
} MediaAudioGlobalInitParam;

#define MEDIA_AUDIO_OPS_LIST(X)                                                                      \
    X(IMediaAudio *, CreateAudio, (MediaSessionId sessionId))                                        \
    X(uint32_t, GlobalInit, (const MediaAudioGlobalInitParam *param))                                \
    X(void, SetEventCallback, (MediaAudioEventFunc func))                                           \
    X(uint32_t, Unload, (void))                                                                      \
    X(void, SetSendPktCallback, (MediaSendPktCallback func))                                         \
    X(uint32_t, GetAudioCaps, (MediaAudioCapsInfo * capsInfo))                                       \
    X(uint32_t, SetGlobalAudioCaps, (const MediaAudioCaps *caps, uint32_t withSession))              \
    X(uint32_t, SetCategoryByVME, (uint32_t setByVme))                                               \
    X(uint32_t, FilePlayGlobal, (MediaAudioFilePlayParam * param))                                   \
    X(uint32_t, MicCheckEnable, (const MediaAudioMicCheckParam *param))                              \
    X(uint32_t, SetRecordingFrameParameters, (int32_t sampleRate, int32_t channels, int32_t mode,   \
                                              int32_t samplesPerCall))                               \
    X(uint32_t, SendSEIMsg, (const uint8_t *data, uint32_t length, uint32_t repeatCount))            \
    X(void, StopMaxSpokesmanTimer, (void))                                                           \
    X(void, ProcessMsg, (const MediaMsgHeader *header, const uint8_t *payload, void *request))

#define MEDIA_AUDIO_OPS_FIELD(type, name, params) type(*name) params;

typedef struct MediaAudioOps {
    MEDIA_AUDIO_OPS_LIST(MEDIA_AUDIO_OPS_FIELD)
} MediaAudioOps;

#undef MEDIA_AUDIO_OPS_FIELD

/* The table in use; never null. */
const MediaAudioOps *MediaAudio(void);
/* Installs a copy (null entries keep the built-in function); null restores
 * the built-in table. Only while no media call runs. */
void MediaAudioSetOps(const MediaAudioOps *ops);
/* The built-in table. */
const MediaAudioOps *MediaAudioDefault(void);

#endif
