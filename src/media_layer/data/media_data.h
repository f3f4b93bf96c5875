/* CRTCData: the screen-share ("data") video object of a media session, the
 * smaller sibling of the camera object CRTCVideo. It carries one up stream
 * (the shared screen, fed by frames the application pushes into its
 * external capture) and one down stream (the peer's share), sends their
 * packets as data RTP and RTCP (packet types 4 and 5) and takes the
 * session's received data packets.
 *
 * Its work runs on the video message thread "RTCV-Process" like the camera
 * object's: an operation called from another thread copies its record into
 * a message (the object pointer, 8 reserved bytes, the record), takes a
 * reference, posts it and returns 0 (-1 when the post is refused); the
 * handler runs the same operation on the video thread and drops the
 * reference. The periodic messages (statistics inspection, TMMBR resend)
 * are refused between a close and the next open.
 *
 * In RTP-stack mode (net-adapt mode 1) the object exchanges TMMBR and TMMBN
 * for its down stream itself: one TMMBR of the down stream's SSRC, resent
 * every 500 ms until a TMMBN answers; the resend timer only posts to the
 * video thread, and its stop is awaited before the object goes. In the
 * other mode the down stream's own RTCP encoder carries the value.
 *
 * Safe forms: a packet (RTP, RTCP, TMMBR, TMMBN) whose SRTP protection
 * fails is dropped and counted, never sent in clear; received packets go
 * through the shared receive helpers (rollover-counter search at most once
 * per pause, counter in force restored after a search).
 *
 * Its statistics (media_video_statistics, data kind) run from the open to
 * the close of the up stream: a 1000 ms timer posts message 103, the pass
 * reads the two streams and raises events 1500 and 1504. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_DATA_H
#define DODADA_MEDIA_LAYER_MEDIA_DATA_H

#include <atomic>
#include <map>

#include "media_layer/common/media_utils.h"
#include "media_layer/video/media_video_base.h"
#include "media_layer/packet/media_video_packet_paths.h"
#include "media_layer/packet/media_video_rtcp_records.h"
#include "media_layer/packet/media_video_tmmbr.h"

class CRTCVideoCapture;
class CRTCVideoStatistcs;
class CRTCVideoUpStream;
class CRTCVideoDownStream;

/* Data message ids of "RTCV-Process". */
enum : uint32_t {
    MEDIA_MSG_ASYN_DATA_OPENSTREAM = 91,
    MEDIA_MSG_ASYN_DATA_CLOSE_UPSTREAM = 92,
    MEDIA_MSG_ASYN_DATA_CLOSE_DOWNSTREAM = 93,
    MEDIA_MSG_ASYN_DATA_UPSTREAM = 94,
    MEDIA_MSG_ASYN_DATA_DOWNSTREAM = 95,
    MEDIA_MSG_ASYN_DATA_UPDATE_UPSTREAM_TMMBR = 101,
    MEDIA_MSG_ASYN_DATA_UPDATE_DOWNSTREAM_TMMBR = 102,
    MEDIA_MSG_ASYN_DATA_INSPECT = 103,
    /* The resend timer's expiry, carried to the video thread. */
    MEDIA_MSG_ASYN_DATA_RESEND_TMMBR = 104,
    MEDIA_MSG_ASYN_DATA_SET_ENCODER_MIRROR_Y = 105,
    MEDIA_MSG_ASYN_DATA_ENABLE_SRTP = 111,
    MEDIA_MSG_ASYN_DATA_DISABLE_SRTP = 112
};

/* Resend period of an unanswered data TMMBR. */
#define DATA_TMMBR_RESEND_MS 500U

/* Counters of the data object's TMMBR exchange. */
struct DataTmmbrCounts {
    uint32_t tmmbrSent;
    uint32_t tmmbnSent;
    uint32_t protectDropped; /* TMMBR or TMMBN dropped: SRTCP protection failed */
    uint32_t staleResends;   /* expiries whose TMMBR was answered or replaced */
};

class CRTCData final : public CRTCVideoBase {
public:
    explicit CRTCData(uint32_t sessionId);

    /* Drops one reference; the last one deletes the object. */
    void ReleaseData();
    void Release() override;

    /* 0 posted; -1 refused here (periodic message after a close, record too
     * long, no memory) or by the message system. */
    int32_t DataSendAsynMsg(uint32_t msgId, const void *record, uint32_t length);
    /* The handler of the video thread for the data ids. */
    static void ProcessDataMsg(const MediaMsgHeader *header, const uint8_t *payload, void *request);

    /* 1 while the statistics pass runs. */

    /* IMediaVideo. */
    uint32_t RecvPacket(MediaPacketType type, const uint8_t *packet, uint32_t length) override;
    uint32_t CaptureInput(MediaRawFrame *frame) override;
    uint32_t OpenStream(const MediaChanParam *chanParam) override;
    uint32_t CloseStream() override;
    uint32_t EnableStreamSRTP(const MediaSrtpParam *srtp) override { return EnableDataSRTP(srtp); }
    uint32_t DisableStreamSRTP() override { return DisableDataSRTP(); }
    uint32_t EnableDataSRTP(const MediaSrtpParam *srtp);
    uint32_t DisableDataSRTP();
    uint32_t UpdateDownStreams(const MediaVideoDownStreamParam *down) override;
    uint32_t UpdateUpStreamInfo(const MediaUpStreamInfo *up) override;
    uint32_t SetAdvancedEncoderConfig(uint32_t mirrorY) override;
    uint32_t UpdateCameraCapability() override { return 0; }
    uint32_t UpdateRmoteStreamStatus(const MediaRemoteStreamStatus *) override { return 0; }
    uint32_t AdjustTmmbr(uint32_t adjustType, uint32_t adjustDir, uint32_t *status) override;
    /* The share has no camera: the capture and preview operations of the
     * camera object are not the data object's. */
    uint32_t OpenCapture(const MediaCameraParam *) override { return MEDIA_ERR_NOT_OFFERED; }
    uint32_t UpdateCapture(const MediaCameraParam *) override { return MEDIA_ERR_NOT_OFFERED; }
    uint32_t CloseCapture(uint32_t) override { return MEDIA_ERR_NOT_OFFERED; }
    uint32_t IsCaptureClosed() override { return 1; }
    uint32_t SetCaptureInfo(const MediaVideoDevice *) override { return MEDIA_ERR_NOT_OFFERED; }
    uint32_t SetLclRenderInfo(const MediaVideoLclRender *) override { return MEDIA_ERR_NOT_OFFERED; }
    uint32_t SetVideoProcessInfo(const MediaVideoProcess *) override { return MEDIA_ERR_NOT_OFFERED; }
    uint32_t SetVideoExtraInfo(const MediaVideoExtraInfo *) override { return MEDIA_ERR_NOT_OFFERED; }
    void SetPaddingSwitch(uint32_t on) override { m_bPaddingSwitch.store(on); }
    uint32_t ReInitVideoProcess(int32_t) override { return MEDIA_ERR_NOT_OFFERED; }
    uint32_t UpdateDataDownStreamTmmbr(uint32_t kbps) override;
    uint32_t ShareBandwidth(uint32_t direction) override;
    uint32_t ShareCaptureFrameRate() override;

    /* Requests of the data stream. UpdateUpStream: one entry opens (or
     * re-opens) the up stream, none closes it; more than one is refused
     * (-1). UpdateDownStream: one entry or none; more is refused. The
     * camera object's forms of the same names stay visible (and answer
     * not offered here). */
    using IMediaVideo::UpdateDownStreamTmmbr;
    using IMediaVideo::UpdateUpStream;
    uint32_t UpdateUpStream(const MediaUpStreamInfo *up);
    uint32_t UpdateDownStream(const MediaVideoDownStreamParam *down);
    /* The down stream's TMMBR (capped at the open's cap). */
    uint32_t UpdateDownStreamTmmbr(uint32_t kbps);
    /* Applies a bit rate to the up stream's encoder. */
    uint32_t HandleTMMBRPacket(uint32_t kbps);

    /* Packet paths (media_data_packet_paths.cpp): the engine's outgoing
     * RTP and RTCP of the up and down stream. 0 sent, -1 dropped, else the
     * send function's negative answer. */
    int32_t DataRtpSendProc(const uint8_t *packet, uint32_t length);
    int32_t DataRtcpSendProc(CRTCVideoDownStream *down, const uint8_t *packet, uint32_t length);

    /* The resend timer's callback (parameter: the object). */
    static void WaitForDataTMMBNTimeoutProcess(uint64_t param);

    /* Readers for the owner and tests. */
    CRTCVideoUpStream *UpStream() const { return m_pVideoUpStream; }
    CRTCVideoDownStream *DownStream() const { return m_pVideoDownSream; }
    CRTCVideoCapture *Capture() const { return m_pCapture; }
    /* The statistics object, or null when it could not be made. */
    uint32_t DataAlive() const { return bDataAlive; }
    uint32_t PendingDownTmmbr() const { return uiPendingDownTmmbr.load(); }
    uint32_t DownTmmbrCap() const { return uiDownTmmbrCap; }
    uint32_t PaddingSwitch() const { return m_bPaddingSwitch.load(); }
    uint32_t HardCodec() const { return m_bHardCodec; }
    uint32_t SendSsrcStart() const { return m_uiSendSSRCStart; }
    VideoPacketCounts PacketCounts() const { return m_packets.Snapshot(); }
    DataTmmbrCounts TmmbrCounts() const;
    /* The last TMMBR sent: its SSRC and value (0 once answered). */
    MediaSsrcTmmbr LastTmmbr();
    bool TmmbrResendTimerExists();
    MediaBandWidthControl TmmbrControl();
    uint64_t KeyFrameRequests() const { return m_uiKeyFrameRequests.load(); }
    uint64_t AddKeyFrameRequest() { return m_uiKeyFrameRequests.fetch_add(1) + 1; }

private:
    ~CRTCData() override;
    void HandleMsg(uint32_t msgId, const uint8_t *record, uint32_t length);
    void CloseUpStreamEvents();
    void CloseDownStreamEvents();
    void CloseUpStream();
    uint32_t RTCAddUpStream(const MediaSvcResolution *entry, uint32_t smoothMode);
    uint32_t HandleOpenCapture();
    void OpenDownStream(const MediaVideoDownStreamInfo *info);

    /* Receive steps (media_data_packet_paths.cpp). */
    void DataSvcDecoderRecvRtpPacket(const uint8_t *packet, uint32_t length);
    void DataSvcDecoderRecvRtcpPacket(const uint8_t *packet, uint32_t length);
    void DistributeRtcpPacketToCorrespondingStream(const rtcpSRData *blocks, uint32_t count);
    void NotifyFirstRtpOfUpStream(const CRTCVideoUpStream *stream);

    /* TMMBR (media_data_tmmbr.cpp). */
    void SendTMMBRPacket(MediaSsrcTmmbr entry, uint32_t resend);
    void SendTMMBNPacket(MediaSsrcTmmbr entry);
    int32_t SendTmmbRtcp(uint8_t *packet, uint32_t length, uint32_t capacity);
    void WaitForTMMBN();
    void StopTmmbrResendTimer();
    void UpdateRtcpCapability(MediaSsrcTmmbr entry);
    void HandleReceivedTmmbrInfo(const FbTmmbrInfo *info);

    uint32_t m_uiSessionId;
    /* Guarded by m_asynMsgMutex. */
    uint32_t bDataAlive = 1;
    MediaMutex m_asynMsgMutex;
    MediaMutex m_streamMutex;
    std::atomic<uint32_t> uiPendingDownTmmbr{0};
    uint32_t uiDownTmmbrCap = 0;
    std::atomic<uint32_t> m_bPaddingSwitch{0};
    uint32_t m_bHardCodec = 0;
    uint32_t m_uiReserved = 0;
    std::atomic<uint64_t> m_uiKeyFrameRequests{0};
    /* Codec type -> payload type of the encoders; the decoders' table. */
    std::map<uint32_t, uint16_t> m_mapEncTypeToPt;
    uint16_t m_decPts[2] = {};
    uint16_t m_decProtocols[2] = {};
    uint16_t m_decPtNum = 0;
    CRTCVideoCapture *m_pCapture = nullptr;
    CRTCVideoUpStream *m_pVideoUpStream = nullptr;
    CRTCVideoDownStream *m_pVideoDownSream = nullptr;
    rtcpBlockData *m_pRtcpBlockData = nullptr;
    VideoPacketState m_packets;
    /* The TMMBR state: the last TMMBR sent, the one the RTCP switch
     * follows, the resend timer and the bandwidth control, under one
     * lock. */
    MediaMutex m_tmmbrMutex;
    MediaSsrcTmmbr m_lastTmmbr{};
    MediaSsrcTmmbr m_rtcpTmmbr{};
    void *hTmmbrResendTimer = nullptr;
    std::atomic<uint32_t> m_uiTmmbrSent{0};
    std::atomic<uint32_t> m_uiTmmbnSent{0};
    std::atomic<uint32_t> m_uiTmmbProtectDropped{0};
    std::atomic<uint32_t> m_uiStaleResends{0};
    std::atomic<uint32_t> m_uiRecvLogCount{0};
};

IMediaVideo *RTCDataCreate(MediaSessionId sessionId);

#endif
