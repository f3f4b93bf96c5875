/* CMedia: one media session, the object behind a MediaSessionId. It owns
 * the session's audio object and routes every session-scoped MEDIA_* call
 * to it. The video, data, strategy and video SRTP members are not built in
 * this version: their routes answer MEDIA_ERR_NOT_OFFERED (closes do
 * nothing and closed-queries answer "closed"). */
#ifndef DODADA_MEDIA_LAYER_MEDIA_SESSION_H
#define DODADA_MEDIA_LAYER_MEDIA_SESSION_H

#include <atomic>

#include "media_layer/media_api.h"
#include "media_layer/media_audio_member.h"
#include "media_layer/media_utils.h"

class CMedia {
public:
    explicit CMedia(MediaSessionId sessionId);
    virtual ~CMedia();
    CMedia(const CMedia &) = delete;
    CMedia &operator=(const CMedia &) = delete;

    MediaSessionId SessionId() const { return m_uiSessionId; }
    MediaRwValue &RefCount() { return m_refCount; }
    IMediaAudio *Audio() const { return m_pAudio; }

    uint32_t MediaRecvPacket(MediaPacketType type, const uint8_t *packet, uint32_t length);
    uint32_t MediaCaptureInput(MediaRawFrame *frame);
    uint32_t OpenStream(const MediaChanParam *chanParam);
    uint32_t CloseStream(MediaStreamType type);
    uint32_t UpdateStream(const MediaStreamUpdateParam *update);
    uint32_t UpdateBeforeEncodeCallBack();
    uint32_t IsStreamClosed(MediaStreamType type);
    uint32_t AdjustTmmbr(const MediaTmmbrAdjustParam *adjust, uint32_t *status);
    uint32_t GetMediaStat(uint32_t domainType, uint32_t statType, MediaAudioStreamStatList *stats);
    uint32_t UpdateRmoteStreamStatus(const MediaRemoteStreamStatus *status);

private:
    MediaSessionId m_uiSessionId;
    IMediaAudio *m_pAudio = nullptr;
    MediaRwValue m_refCount;
    std::atomic<uint32_t> m_uiClosedQueries{0};
};

#endif
