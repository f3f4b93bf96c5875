/* The video side of the media layer as the session and the interface see
 * it: IMediaVideo is a session's main (camera) video object or its
 * auxiliary (screen-share, "data") object, MediaVideoOps the video side's
 * process-wide functions (object creation, the capability read, the engine
 * re-initialisation, the external codec engine, the codec configuration's
 * texture support and the message handler of "RTCV-Process"). The video
 * objects fill both. Tests install a recording video side with
 * MediaVideoSetOps. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_MEMBER_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_MEMBER_H

#include <memory>

#include "media_layer/common/media_api.h"
#include "media_layer/common/media_events.h"
#include "media_layer/common/media_msg.h"
#include "media_layer/strategy/media_strategy_types.h"

class CRTCVideoSrtp;

/* Event function of a video object: MediaEventNotify for the main object,
 * MediaDataEventNotify for the auxiliary one. */
typedef int32_t (*MediaVideoEventFunc)(uint32_t eventId, uint32_t sessionId, void *param, uint32_t paramLen);

/* A session's video or data object. The session holds one reference and
 * drops it with Release when it is destroyed; the object counts its own
 * references (a queued message keeps it alive). Results are 0, -1, or
 * MEDIA_ERR_NOT_OFFERED for an operation the object does not build. */
class IMediaVideo {
public:
    virtual uint32_t RecvPacket(MediaPacketType type, const uint8_t *packet, uint32_t length) = 0;
    virtual uint32_t CaptureInput(MediaRawFrame *frame) = 0;

    /* Identity, callbacks and the session's per-SSRC SRTP. */
    virtual void SetEventCbCallback(uint32_t sessionId, MediaVideoEventFunc func) = 0;
    virtual void SetSendCallbacks(uint32_t sessionId, MediaVideoEventFunc func, MediaSendPktCallback send) = 0;
    /* Shared: the object may outlive the session while messages for it
     * are queued. */
    virtual void SetMediaSrtpPtr(const std::shared_ptr<CRTCVideoSrtp> &srtp) = 0;
    virtual void SetConnectionIds(uint32_t sendId, uint32_t recvId) = 0;
    /* The statistics' inputs: the open bandwidth, and the TMMBR of kind 0
     * (asked of the local sending) or 1 (the local receive TMMBR). */
    virtual void SetStatBandwidth(uint32_t kbps) = 0;
    virtual void SetStatTmmbr(uint32_t kind, uint32_t kbps) = 0;

    /* Streams. EnableSRTP / DisableSRTP are the object's stream switches
     * (the main object's EnableVideoSRTP, the auxiliary object's
     * EnableDataSRTP). */
    virtual uint32_t OpenStream(const MediaChanParam *chanParam) = 0;
    virtual uint32_t CloseStream() = 0;
    virtual uint32_t EnableStreamSRTP(const MediaSrtpParam *srtp) = 0;
    virtual uint32_t DisableStreamSRTP() = 0;
    virtual uint32_t UpdateDownStreams(const MediaVideoDownStreamParam *down) = 0;
    virtual uint32_t UpdateUpStreamInfo(const MediaUpStreamInfo *up) = 0;
    virtual uint32_t SetAdvancedEncoderConfig(uint32_t mirrorY) = 0;
    virtual uint32_t UpdateCameraCapability() = 0;
    /* 1 when closed. */
    virtual uint32_t IsStreamClosed() = 0;
    virtual uint32_t UpdateRmoteStreamStatus(const MediaRemoteStreamStatus *status) = 0;
    virtual uint32_t AdjustTmmbr(uint32_t adjustType, uint32_t adjustDir, uint32_t *status) = 0;

    /* Capture and local preview (main object). */
    virtual uint32_t OpenCapture(const MediaCameraParam *param) = 0;
    virtual uint32_t UpdateCapture(const MediaCameraParam *param) = 0;
    virtual uint32_t CloseCapture(uint32_t needCallback) = 0;
    virtual uint32_t IsCaptureClosed() = 0;

    /* Capability parts of MEDIA_SetVideoCaps. */
    virtual uint32_t SetCaptureInfo(const MediaVideoDevice *device) = 0;
    virtual uint32_t SetLclRenderInfo(const MediaVideoLclRender *render) = 0;
    virtual uint32_t SetVideoProcessInfo(const MediaVideoProcess *process) = 0;
    virtual uint32_t SetVideoExtraInfo(const MediaVideoExtraInfo *extra) = 0;
    virtual void SetDecoderOutputCallback(MediaFrameCallback func, uint32_t dataFormat) = 0;
    virtual void SetDecoderRenderOutputCallback(MediaFrameCallback func, uint32_t dataFormat) = 0;
    virtual void SetEncryptAfterEncoderCallback(MediaFrameCallback func) = 0;
    virtual void SetDecryptBeforeDecoderCallback(MediaFrameCallback func) = 0;
    virtual void SetPaddingSwitch(uint32_t on) = 0;

    /* What the session's strategy asks of the objects. The main object:
     * the send statistics' total bandwidth, the sending layers, their
     * per-SSRC bandwidths and the watched streams' TMMBR. The auxiliary
     * object: its down TMMBR (kept, counted and sent) and the figures of
     * its share the data actions read (the current up (0) or down (1)
     * bandwidth, the share capture's frame rate). An object without the
     * stream objects these reach answers MEDIA_ERR_NOT_OFFERED, or 0 for
     * the figures. */
    virtual void SetStatUpBandwidth(uint32_t kbps) { (void)kbps; }
    virtual uint32_t UpdateUpStream(const MediaSvcResolutionTable *layers)
    {
        (void)layers;
        return MEDIA_ERR_NOT_OFFERED;
    }
    virtual uint32_t UpdateUpStreamTmmbr(const MediaUpStreamTmmbrTable *table)
    {
        (void)table;
        return MEDIA_ERR_NOT_OFFERED;
    }
    virtual uint32_t UpdateDownStreamTmmbr(const MediaDownStreamTmmbrTable *table)
    {
        (void)table;
        return MEDIA_ERR_NOT_OFFERED;
    }
    virtual uint32_t UpdateDataDownStreamTmmbr(uint32_t kbps)
    {
        (void)kbps;
        return MEDIA_ERR_NOT_OFFERED;
    }
    virtual uint32_t ShareBandwidth(uint32_t direction)
    {
        (void)direction;
        return 0;
    }
    virtual uint32_t ShareCaptureFrameRate() { return 0; }

    /* Re-initialises the video engine from this object (main object). */
    virtual uint32_t ReInitVideoProcess(int32_t mode) = 0;
    virtual void Release() = 0;

protected:
    virtual ~IMediaVideo() = default;
};

#define MEDIA_VIDEO_OPS_LIST(X)                                                                    \
    X(IMediaVideo *, CreateVideo, (MediaSessionId sessionId))                                      \
    X(IMediaVideo *, CreateData, (MediaSessionId sessionId))                                       \
    X(uint32_t, GetVideoCaps, (MediaVideoCapsInfo * capsInfo))                                     \
    X(uint32_t, ReInitVideoDirect, (int32_t mode))                                                 \
    X(uint32_t, RegisterExtCodecEngine, (void *codecEngine))                                       \
    X(uint32_t, UnRegisterExtCodecEngine, (void))                                                  \
    X(uint32_t, DecoderTextureSupport, (void))                                                     \
    X(void, ProcessMsg, (const MediaMsgHeader *header, const uint8_t *payload, void *request))

#define MEDIA_VIDEO_OPS_FIELD(type, name, params) type(*name) params;

typedef struct MediaVideoOps {
    MEDIA_VIDEO_OPS_LIST(MEDIA_VIDEO_OPS_FIELD)
} MediaVideoOps;

#undef MEDIA_VIDEO_OPS_FIELD

/* The table in use; never null. */
const MediaVideoOps *MediaVideo(void);
/* Installs a copy (null entries keep the built-in function); null restores
 * the built-in table. Only while no media call runs. */
void MediaVideoSetOps(const MediaVideoOps *ops);
/* The built-in table. */
const MediaVideoOps *MediaVideoDefault(void);

/* The net-adapt mode of the loaded engine, from MEDIA_Init or the last
 * re-initialisation (1: video and data channels over the RTP stack, whose
 * connections every session makes). */
void MediaVideoSetNetAdaptMode(uint32_t mode);
uint32_t MediaVideoNetAdaptMode(void);

#endif
