/* CRTCVideo: the main (camera) video object of a media session. Its work
 * runs on the video message thread "RTCV-Process": a public operation
 * called from another thread copies its record into a message (the object
 * pointer, 8 reserved bytes, the record), takes a reference on the object,
 * posts it and returns; the message handler calls the same operation on
 * the video thread and drops the reference. The object is deleted by
 * whoever drops its last reference: the session's release, or the video
 * thread after the last queued message.
 *
 * Built here: the object, its posting and the dispatch of message ids 31
 * to 79, the SRTP switches (messages 71 and 72), the engine
 * re-initialisation (message 73, media_video_engine), the platform window
 * information (message 74) and the heartbeat branch of the receive path.
 * The stream, capture, TMMBR and statistics operations answer
 * MEDIA_ERR_NOT_OFFERED: their objects are not built in this version. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_H

#include <atomic>

#include "media_layer/media_utils.h"
#include "media_layer/media_video_base.h"
#include "media_layer/media_video_rtcp_records.h"

/* Video message ids of "RTCV-Process". */
enum : uint32_t {
    MEDIA_MSG_ASYN_VIDEO_OPEN_STREAM = 31,
    MEDIA_MSG_ASYN_VIDEO_UPSTREAM = 32,
    MEDIA_MSG_ASYN_VIDEO_DOWNSTREAM = 33,
    MEDIA_MSG_ASYN_VIDEO_CLOSE_UPSTREAM = 34,
    MEDIA_MSG_ASYN_VIDEO_CLOSE_DOWNSTREAM = 35,
    MEDIA_MSG_ASYN_UPDATE_REMOTE_STREAM_STATUS = 36,
    MEDIA_MSG_ASYN_VIDEO_CLOSE_ONE_UPSTREAM = 37,
    MEDIA_MSG_ASYN_VIDEO_SET_CAPTUREINFO = 41,
    MEDIA_MSG_ASYN_VIDEO_SET_LCLRENDERINFO = 42,
    MEDIA_MSG_ASYN_VIDEO_SET_ENCODER_MIRROR_Y = 43,
    MEDIA_MSG_ASYN_VIDEO_SET_VIDEOPROCESSINFO = 44,
    MEDIA_MSG_ASYN_VIDEO_OPEN_CAPTURE = 51,
    MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE = 52,
    MEDIA_MSG_ASYN_VIDEO_CLOSE_CAPTURE = 53,
    MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE_CAPABILITY = 54,
    MEDIA_MSG_ASYN_VIDEO_UPDATE_UPSTREAM_TMMBR = 61,
    MEDIA_MSG_ASYN_VIDEO_UPDATE_DOWNSTREAM_TMMBR = 62,
    MEDIA_MSG_ASYN_VIDEO_INSPECT = 63,
    MEDIA_MSG_ASYN_VIDEO_RESEND_DOWNSTREAM_TMMBR = 64,
    MEDIA_MSG_ASYN_VIDEO_ENABLE_SRTP = 71,
    MEDIA_MSG_ASYN_VIDEO_DISABLE_SRTP = 72,
    MEDIA_MSG_ASYN_VIDEO_REINIT = 73,
    MEDIA_MSG_ASYN_VIDEO_SET_VIDEOEXTRAINFO = 74
};

/* Slots of the sending layers and the watched streams. */
#define RTCV_MAX_SVC_UP_STREAM_NUM 5U
#define RTCV_MAX_SVC_DOWN_STREAM_NUM 25U
/* Records above this length are not posted. */
#define VIDEO_MSG_RECORD_MAX 10224U
/* Bytes before the record in a message body: the object pointer and 8
 * reserved bytes. */
#define VIDEO_MSG_OBJECT_LEN 16U
/* Destination of every video message: the video thread. */
#define VIDEO_MSG_DEST_VIDEO 2U

class CRTCVideo final : public CRTCVideoBase {
public:
    explicit CRTCVideo(uint32_t sessionId);

    /* Drops one reference; the last one deletes the object. */
    void ReleaseVideo();
    void Release() override { ReleaseVideo(); }

    /* 0 posted, -1 refused here (periodic message after the close, record
     * too long, no memory), or the message system's code. */
    uint32_t VideoSendAsynMsg(uint32_t msgId, uint32_t param1, uint32_t param2, const void *record, uint32_t length,
                              uint32_t destination = VIDEO_MSG_DEST_VIDEO);
    /* The handler of the video thread for ids up to 90. */
    static void ProcessVideoMsg(const MediaMsgHeader *header, const uint8_t *payload, void *request);

    uint32_t GetStatisticsValue() override;

    uint32_t RecvPacket(MediaPacketType type, const uint8_t *packet, uint32_t length) override;
    void SetStatBandwidth(uint32_t kbps) override;
    void SetStatTmmbr(uint32_t kind, uint32_t kbps) override;
    uint32_t OpenStream(const MediaChanParam *chanParam) override;
    uint32_t CloseStream() override;
    uint32_t EnableStreamSRTP(const MediaSrtpParam *srtp) override { return EnableVideoSRTP(srtp); }
    uint32_t DisableStreamSRTP() override { return DisableVideoSRTP(); }
    uint32_t EnableVideoSRTP(const MediaSrtpParam *srtp);
    uint32_t DisableVideoSRTP();
    uint32_t UpdateDownStreams(const MediaVideoDownStreamParam *down) override;
    uint32_t UpdateUpStreamInfo(const MediaUpStreamInfo *up) override;
    uint32_t SetAdvancedEncoderConfig(uint32_t mirrorY) override;
    uint32_t UpdateCameraCapability() override;
    uint32_t UpdateRmoteStreamStatus(const MediaRemoteStreamStatus *status) override;
    uint32_t AdjustTmmbr(uint32_t adjustType, uint32_t adjustDir, uint32_t *status) override;
    uint32_t OpenCapture(const MediaCameraParam *param) override;
    uint32_t UpdateCapture(const MediaCameraParam *param) override;
    uint32_t CloseCapture(uint32_t needCallback) override;
    uint32_t IsCaptureClosed() override { return m_bCaptureClosed.load(); }
    uint32_t SetCaptureInfo(const MediaVideoDevice *device) override;
    uint32_t SetLclRenderInfo(const MediaVideoLclRender *render) override;
    uint32_t SetVideoProcessInfo(const MediaVideoProcess *process) override;
    uint32_t SetVideoExtraInfo(const MediaVideoExtraInfo *extra) override;
    void SetPaddingSwitch(uint32_t on) override { m_bPaddingSwitch.store(on); }
    uint32_t ReInitVideoProcess(int32_t mode) override;

    /* Readers for tests. */
    uint32_t AsynMsgEnabled() const { return m_bAsynMsgEnable; }
    uint32_t PaddingSwitch() const { return m_bPaddingSwitch.load(); }
    uint32_t VideoSessionId() const { return m_uiSessionId; }

private:
    ~CRTCVideo() override;
    /* Runs one message's operation on the video thread. */
    void HandleMsg(uint32_t msgId, const uint8_t *record, uint32_t length);

    uint32_t m_uiSessionId;
    uint32_t m_bAsynMsgEnable = 1;
    MediaMutex m_asynMsgMutex;
    /* No capture is open before the capture code opens one. */
    std::atomic<uint32_t> m_bCaptureClosed{1};
    rtcpBlockData *m_pRtcpBlockData = nullptr;
    std::atomic<uint32_t> m_bPaddingSwitch{0};
    std::atomic<uint32_t> m_uiRecvLogCount{0};
};

/* The built-in entries of the video table. */
IMediaVideo *RTCVideoCreate(MediaSessionId sessionId);
IMediaVideo *RTCDataCreate(MediaSessionId sessionId);
/* Hands a video-thread message to the main object (ids up to 90) or to
 * the data object. */
void RTCVideoProcessMsg(const MediaMsgHeader *header, const uint8_t *payload, void *request);

#endif
