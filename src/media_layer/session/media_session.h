/* CMedia: one media session, the object behind a MediaSessionId. It owns
 * the session's main video object, audio object, data (screen-share)
 * object and its per-SSRC video SRTP, holds the session's two RTP-stack
 * connections (net-adapt mode 1), and routes every session-scoped MEDIA_*
 * call to the right member. It owns the session's strategy and bridges it
 * (media_session_strategy.cpp): media control's stream records become the
 * strategy's input, and the strategy's callbacks reach the video and data
 * objects and the events. The data object is created through the video
 * table, which does not build one yet, so every data path finds it null. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_SESSION_H
#define DODADA_MEDIA_LAYER_MEDIA_SESSION_H

#include <atomic>
#include <memory>

#include "media_layer/common/media_api.h"
#include "media_layer/session/media_audio_member.h"
#include "media_layer/strategy/media_strategy_types.h"
#include "media_layer/common/media_utils.h"
#include "media_layer/session/media_video_member.h"

class Strategy;

class CMedia {
public:
    explicit CMedia(MediaSessionId sessionId);
    virtual ~CMedia();
    CMedia(const CMedia &) = delete;
    CMedia &operator=(const CMedia &) = delete;

    MediaSessionId SessionId() const { return m_uiSessionId; }
    MediaRwValue &RefCount() { return m_refCount; }
    IMediaAudio *Audio() const { return m_pAudio; }
    IMediaVideo *Video() const { return m_pVideo; }
    IMediaVideo *Data() const { return m_pData; }
    CRTCVideoSrtp *VideoSrtp() const { return m_pVideoSrtp.get(); }

    /* The RTP-stack connections: 0, or -1 when one could not be created
     * (a created send connection is deleted again). */
    uint32_t CreateVRTPConnection();
    uint32_t DeleteVRTPConnection();
    uint32_t SendConnectionId() const { return m_uiSendConnectionId; }
    uint32_t RecvConnectionId() const { return m_uiRecvConnectionId; }

    /* Routes a received packet to the member of its kind. Audio, the
     * common case, is inline; the rest goes to RecvOtherPacket. */
    uint32_t MediaRecvPacket(MediaPacketType type, const uint8_t *packet, uint32_t length)
    {
        if ((type == MEDIA_PACKET_AUDIO_RTP || type == MEDIA_PACKET_AUDIO_RTCP) && m_pAudio != nullptr) {
            (void)m_pAudio->RecvPacket(type, packet, length);
            return 0;
        }
        return RecvOtherPacket(type, packet, length);
    }
    uint32_t MediaCaptureInput(MediaRawFrame *frame);
    uint32_t OpenStream(const MediaChanParam *chanParam);
    uint32_t CloseStream(MediaStreamType type);
    uint32_t UpdateStream(const MediaStreamUpdateParam *update);
    uint32_t UpdateBeforeEncodeCallBack();
    uint32_t IsStreamClosed(MediaStreamType type);
    uint32_t AdjustTmmbr(const MediaTmmbrAdjustParam *adjust, uint32_t *status);
    uint32_t GetMediaStat(uint32_t domainType, uint32_t statType, MediaAudioStreamStatList *stats);
    uint32_t UpdateRmoteStreamStatus(const MediaRemoteStreamStatus *status);

    /* Capture and the capability parts of the main video object. */
    uint32_t OpenCapture(const MediaCameraParam *param);
    uint32_t UpdateCapture(const MediaCameraParam *param);
    uint32_t CloseCapture(uint32_t needCallback);
    uint32_t IsCaptureClosed();
    /* The parts of uiParamMask in their order; the result of the last
     * applied part that yields one, 0 when none. */
    uint32_t SetVideoCaps(const MediaVideoCaps *caps);
    /* The strategy's resolution tables for the codec entries of bit 0x2. */
    uint32_t FillVideoCodecCaps(MediaVideoCapsInfo *info);
    uint32_t SetVideoTmmbr(uint32_t streamDir, uint32_t tmmbr);
    uint32_t SetStrategyCaps(uint32_t streamDir, const MediaStrategyCapsParam *caps);

    /* The strategy bridge: strategy results, or -1 for a missing record or
     * strategy. */
    Strategy *GetStrategy() const { return m_pStrategy; }
    uint32_t MediaSetStrategyParams(const MediaChanParam *chanParam);
    uint32_t MediaSetAllUpStream(const MediaUpStreamInfo *info);
    /* Writes each stream's distributed bandwidth back into the record. */
    uint32_t MediaSetAllDownStream(MediaVideoDownStreamParam *down);
    uint32_t MediaSetDataUpStream(const MediaUpStreamInfo *info);
    uint32_t MediaSetDataDownStream(const MediaVideoDownStreamParam *down);
    uint32_t SetVideoResTblInfo(const MediaResolutionTbl *table);
    uint32_t GetVideoResolutionTable(uint32_t protocol, MediaResolutionTbl *table);
    /* The strategy's callback; obj is the session. */
    static uint32_t MediaStrategyCbProcess(void *obj, uint32_t type, StrategyCbParam *param);

private:
    uint32_t RecvOtherPacket(MediaPacketType type, const uint8_t *packet, uint32_t length);

    uint32_t OpenVideoStream(const MediaChanParam *chanParam);
    uint32_t OpenDataStream(const MediaChanParam *chanParam);
    void UpdateVideoStream(const MediaStreamUpdateParam *update);
    uint32_t UpdateDataStream(const MediaStreamUpdateParam *update);
    uint32_t SetVideoCallbackInfo(const MediaVideoCallbacks *callbacks);
    uint32_t SetDataCallbackInfo(const MediaDataCallbacks *callbacks);
    uint32_t SetVideoLclRenderInfo(const MediaVideoLclRender *render);
    uint32_t HandleVideoUpdateCameraCapability(const MediaStrategyCapsParam *caps);
    uint32_t HandleStrategyUpdateUpVideoStream(uint32_t bandwidth, const MediaSvcResolutionTable *layers);
    uint32_t HandleStrategyReportUpVideoStream(const SvcUpStreamRequest *response);
    uint32_t HandleStrategyCallBack(uint32_t type, StrategyCbParam *param);

    MediaSessionId m_uiSessionId;
    IMediaVideo *m_pVideo = nullptr;
    IMediaAudio *m_pAudio = nullptr;
    IMediaVideo *m_pData = nullptr;
    Strategy *m_pStrategy = nullptr;
    std::shared_ptr<CRTCVideoSrtp> m_pVideoSrtp;
    MediaRwValue m_refCount;
    uint32_t m_uiSendConnectionId = 0;
    uint32_t m_uiRecvConnectionId = 0;
    bool m_bVrtpConnected = false;
    std::atomic<uint32_t> m_uiClosedQueries{0};
};

#endif
