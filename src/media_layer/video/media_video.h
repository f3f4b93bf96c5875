/* CRTCVideo: the main (camera) video object of a media session. Its work
 * runs on the video message thread "RTCV-Process": a public operation
 * called from another thread copies its record into a message (the object
 * pointer, 8 reserved bytes, the record), takes a reference on the object,
 * posts it and returns; the message handler calls the same operation on
 * the video thread and drops the reference. A record that names the
 * application's views also holds one view reference per entry until its
 * handler has run (media_video_view_refs.h). The object is deleted by
 * whoever drops its last reference: the session's release, or the video
 * thread after the last queued message.
 *
 * Built here: the object, its posting and the dispatch of message ids 31
 * to 79, the SRTP switches (messages 71 and 72), the engine
 * re-initialisation (message 73, media_video_engine), the platform window
 * information (message 74). The packet paths (send, receive with the
 * heartbeat branch) are in media_video_packet_paths.cpp, the engine's
 * callbacks into the object in media_video_engine_callbacks.cpp.
 * The capture and local preview (messages 41, 42, 51-54) are in
 * media_video_preview.cpp, the stream slots and their management (messages
 * 31 to 37, 43 and 44) in media_video_streams.cpp, the TMMBR exchange
 * (messages 61, 62 and 64) in media_video_tmmbr.cpp. The statistics object
 * (media_video_statistics) runs its pass on message 63; its timer runs from
 * the open of the stream to the close of the up streams. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_H

#include <atomic>

#include "media_layer/common/media_utils.h"
#include "media_layer/video/media_video_base.h"
#include "media_layer/packet/media_video_packet_paths.h"
#include "media_layer/packet/media_video_rtcp_records.h"
#include "media_layer/video/media_video_stream_table.h"
#include "media_layer/packet/media_video_tmmbr.h"

class CRTCVideoCapture;
class CRTCVideoRender;
class CRTCVideoStatistcs;
struct VideoRenderInfo;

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
    /* The session's release: stops the heartbeat for good, then drops the
     * session's reference. */
    void Release() override;

    /* 0 posted, -1 refused here (periodic message after the close, record
     * too long, no memory), or the message system's code. */
    uint32_t VideoSendAsynMsg(uint32_t msgId, uint32_t param1, uint32_t param2, const void *record, uint32_t length,
                              uint32_t destination = VIDEO_MSG_DEST_VIDEO);
    /* The handler of the video thread for ids up to 90. */
    static void ProcessVideoMsg(const MediaMsgHeader *header, const uint8_t *payload, void *request);


    uint32_t RecvPacket(MediaPacketType type, const uint8_t *packet, uint32_t length) override;
    void SetStatUpBandwidth(uint32_t kbps) override;
    /* The statistics object, or null when it could not be made. */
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
    uint32_t CaptureInput(MediaRawFrame *frame) override;

    /* Capture and local preview (media_video_preview.cpp). 0 and the
     * engine's capture handle as a 32-bit id when a capture is open, -1
     * otherwise (VideoCaptureHandleOf turns the id back into the handle). */
    uint32_t GetCaptureEngineId(uint32_t *captureId);
    /* The capture's current camera; -1 without an output. */
    uint32_t GetCurrentCameraInfo(char *name, uint32_t nameLen, char *id, uint32_t idLen);
    /* Registers the render-start message of the local render for the user
     * id. */
    void RegisterRenderStartNotifyMsgCallback(uint64_t userId);
    CRTCVideoCapture *Capture() const { return m_pCapture; }
    CRTCVideoRender *LocalRender() const { return m_pLclRender; }
    uint32_t LocalRenderMode() const { return m_uiLclRenderMode; }
    MediaFrameCallback PreprocessingOutputCb() const { return m_pfnPreprocessingOutput.load(); }
    MediaFrameCallback RenderOutputCb() const { return m_pfnRenderOutput.load(); }

    /* Stream management (media_video_streams.cpp). */
    uint32_t UpdateUpStream(const MediaSvcResolutionTable *layers) override;
    uint32_t CloseUpStream(uint32_t ssrc);
    uint32_t SetBWEParam(uint32_t kbps);
    uint32_t GetMaxResolutionOfUpStreamsSSRC();
    /* The first slot carrying the SSRC, or null; the receive path's
     * look-up. */
    CRTCVideoDownStream *FindDownStream(uint32_t ssrc);
    CRTCVideoUpStream *UpStreamSlot(uint32_t index) const;
    CRTCVideoDownStream *DownStreamSlot(uint32_t index) const;
    uint32_t UpStreamNum() const { return m_streams.upStreamNum; }
    uint32_t DownStreamOption() const { return uiDownStreamOption; }
    uint32_t SendSsrcStart() const { return m_uiSendSSRCStart; }
    uint32_t ResizeMode() const { return uiPreProcResizeMode; }
    uint32_t ProcessSwitch(uint32_t mask) const;
    /* The capture that feeds the up streams: 0 and the engine's capture
     * handle while a capture is open, -1 otherwise. */
    uint32_t GetCaptureEngineHandle(VME_V_CAP_HANDLE *handle);
    /* Connects (capture open) or disconnects (null) the capture of every
     * up stream in use. */
    void UpdateUpStreamsCapture(CRTCVideo *capture);

    /* Packet paths (media_video_packet_paths.cpp). The send entries run on
     * the engine's send threads: one RTP packet of an up stream; one RTCP
     * packet of an up stream (fromDown 0) or of the down stream down
     * (fromDown 1), packet kind 0 being ignored. 0 when the packet was
     * handed to the session's send function, -1 when it was dropped, else
     * the send function's negative answer. */
    int32_t VideoRtpSendProc(const uint8_t *packet, uint32_t length);
    int32_t VideoRtcpSendProc(uint32_t fromDown, CRTCVideoDownStream *down, int32_t kind, const uint8_t *packet,
                              uint32_t length);
    /* 0 and the slot of the first stream of the table (0 up, 1 down)
     * carrying the SSRC, else 1. */
    uint32_t GetStreamIndexBySsrc(uint32_t ssrc, uint32_t table, uint32_t *index) const;
    /* The up-stream slot 0 to 4 carrying the SSRC, or 5. */
    uint32_t GetUpStreamIndexBySsrc(uint32_t ssrc) const;
    /* TMMBR exchange (media_video_tmmbr.cpp). The two updates post
     * messages 61 and 62 off the video thread; 0, or -1 for a null table
     * or a refused post. */
    uint32_t UpdateUpStreamTmmbr(const MediaUpStreamTmmbrTable *table) override;
    uint32_t UpdateDownStreamTmmbr(const MediaDownStreamTmmbrTable *table) override;
    /* Sends the table as TMMBR; resend 1 keeps the resend timer going. */
    void SendTMMBRPacket(const MediaDownStreamTmmbrTable *table, uint32_t resend);
    /* Received TMMBR and TMMBN entries of a trusted RTCP packet. */
    void HandleReceivedTmmbrInfo(const FbTmmbrInfo *info);
    void HandleTMMBRPacket(const FbTmmbrInfo *info);
    void HandleTMMBNPacket(const FbTmmbrInfo *info);
    /* 0, or 1 when the engine refuses. */
    uint32_t RegisterLocalTmmbrCallback();
    uint32_t DeRegisterLocalTmmbrCallback();
    /* The resend timer's callback (parameter: the object). */
    static void WaitForTMMBNTimeoutProcess(uint64_t param);
    /* Readers: the last TMMBR table (empty once answered), the distributed
     * TMMBR table, a copy of the step control, the sends of the table. */
    MediaDownStreamTmmbrTable SentTmmbrTable();
    VideoDistributedTmmbrTable DistributeTmmbr();
    MediaBandWidthControl TmmbrControl();
    uint32_t TmmbrSendCount();
    VideoTmmbrCounts TmmbrCounts() const;
    VideoPacketCounts PacketCounts() const { return m_packets.Snapshot(); }
    /* Counts one key-frame request of a decoder; the new count. */
    uint64_t AddKeyFrameRequest() { return m_packets.keyFrameRequests.fetch_add(1) + 1; }
    uint64_t KeyFrameRequests() const { return m_packets.keyFrameRequests.load(); }

    /* Readers for tests. */
    uint32_t AsynMsgEnabled() const { return m_bAsynMsgEnable; }
    uint32_t PaddingSwitch() const { return m_bPaddingSwitch.load(); }
    uint32_t VideoSessionId() const { return m_uiSessionId; }

private:
    ~CRTCVideo() override;
    /* Runs one message's operation on the video thread. */
    void HandleMsg(uint32_t msgId, const uint8_t *record, uint32_t length);
    /* Capture steps of the video thread. */
    uint32_t HandleOpenCapture(uint32_t renderStart);
    uint32_t HandleCloseCapture(uint32_t renderStop);
    uint32_t HandleUpdateCapture();
    uint32_t UpdateCaptureInfo(const MediaVideoDevice *update, MediaVideoDevice *current);
    uint32_t ApplyLclRenderInfo(const VideoRenderInfo *info);
    void CreateCaptureObjects();
    void DeleteCaptureObjects();
    /* Stream management on the video thread. */
    void TravelAndUpateExistedUpStream(const MediaSvcResolutionTable *table);
    void TravelAndDelNotExistUpStream(const MediaSvcResolutionTable *table);
    void TravelAndAddNewUpStream(const MediaSvcResolutionTable *table);
    void SVCUpdateDownStreamEncSsrc();
    void ReinitSrtpSessionParam(uint32_t ssrc);
    void CloseAllUpStream();
    void CloseUpStreamEvents();
    void CloseDownStreamEvents();
    void DownStreamResolutionCheck(uint32_t slot, const MediaVideoDownStreamParam *down);
    void OpenDownStreamInFreeSlot(const MediaVideoDownStreamInfo *info);
    /* TMMBR steps (media_video_tmmbr.cpp). */
    bool HandleTmmbrMsg(uint32_t msgId, const uint8_t *record, uint32_t length);
    void WaitForTMMBN();
    void StopTmmbrResendTimer();
    void SendTMMBNPacket(const MediaDownStreamTmmbrTable *table);
    uint32_t JudgeResponseTmmbnToTmmbr(const FbTmmbrInfo *info) const;
    void UpdateRtcpCapability(const MediaDownStreamTmmbrTable *table);
    void SetRtcpCapability(const MediaDownStreamTmmbrTable *table, uint32_t changed, uint32_t enable,
                           uint32_t index);
    int32_t SendTmmbRtcp(uint8_t *packet, uint32_t length, uint32_t capacity);
    void RaiseRemoteTmmbr(uint32_t kbps);

    uint32_t m_uiSessionId;
    uint32_t m_bAsynMsgEnable = 1;
    MediaMutex m_asynMsgMutex;
    /* No capture is open before the capture code opens one. */
    std::atomic<uint32_t> m_bCaptureClosed{1};
    CRTCVideoCapture *m_pCapture = nullptr;
    CRTCVideoRender *m_pLclRender = nullptr;
    uint32_t m_uiLclRenderMode = 0;
    std::atomic<MediaFrameCallback> m_pfnPreprocessingOutput{nullptr};
    std::atomic<MediaFrameCallback> m_pfnRenderOutput{nullptr};
    uint32_t m_uiRenderFormat = 999;
    rtcpBlockData *m_pRtcpBlockData = nullptr;
    std::atomic<uint32_t> m_bPaddingSwitch{0};
    std::atomic<uint32_t> m_uiRecvLogCount{0};
    /* Receive steps (media_video_packet_paths.cpp). */
    void VideoSvcDecoderRecvRtpPacket(const uint8_t *packet, uint32_t length);
    void VideoSvcDecoderRecvRtcpPacket(const uint8_t *packet, uint32_t length);
    void RecvRtcpPacketToStream(const rtcpSRData *blocks, uint32_t count);
    void NotifyFirstRtpOfUpStream(const CRTCVideoUpStream *stream);

    MediaMutex m_streamMutex;
    VideoPacketState m_packets;
    VideoStreamTable m_streams{m_uiSessionId};
    VideoTmmbrState m_tmmbr;
};

/* The built-in entries of the video table. */
IMediaVideo *RTCVideoCreate(MediaSessionId sessionId);
IMediaVideo *RTCDataCreate(MediaSessionId sessionId);
/* Hands a video-thread message to the main object (ids up to 90) or to
 * the data object. */
void RTCVideoProcessMsg(const MediaMsgHeader *header, const uint8_t *payload, void *request);

#endif
