/* CRTCVideoBase: what a session's two video objects share (the main camera
 * object and the auxiliary screen-share object): session identity and the
 * RTP-stack connection ids, the callbacks up to media control and out to
 * the media sockets, the decoder-output and frame-encryption callbacks, the
 * per-direction SRTP switches over the session's per-SSRC sessions
 * (CRTCVideoSrtp), the closed flags, the heartbeat with its thread
 * "RTCV-EmptyPkt", the reference count that keeps the object alive while
 * messages for it are queued, the RTCP checks applied to every RTCP packet
 * the engine hands over for sending, and the object's alarm and decoder
 * texture events.
 *
 * SRTP is refused rather than weakened: only the four suite rows with a
 * 30-byte master key and salt are accepted, and without the session's SRTP
 * object an enable fails, so nothing is sent or taken in clear on a stream
 * that asked for protection. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_BASE_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_BASE_H

#include <pthread.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "media_layer/strategy/media_bandwidth_control.h"
#include "media_layer/packet/media_heartbeat.h"
#include "media_layer/common/media_utils.h"
#include "media_layer/session/media_video_member.h"
#include "video_engine/api/vme_v_enc_api.h"

/* Directions of the SRTP switches. */
#define VIDEO_SRTP_DIR_RECV 0U
#define VIDEO_SRTP_DIR_SEND 1U
/* Data format that keeps the stored one. */
#define VIDEO_DATA_FORMAT_NONE 999U
/* Alarm payload length (MediaAlarmInfo). */
#define VIDEO_ALARM_INFO_LEN 556U

/* One row of the video suite table. */
typedef struct VideoSrtpSuiteEntry {
    uint32_t iCryptoSuiteType;
    uint32_t iCipherType; /* 1 AES counter mode (128-bit), 0 null cipher */
    uint32_t iAuthType;   /* 3 HMAC-SHA1 */
    uint32_t uiAuthKeyLen;
    uint32_t uiAuthTagLen;
    uint32_t iSecurity; /* 3 confidentiality and authentication, 2 authentication only */
} VideoSrtpSuiteEntry;

/* The row of (suite, security), or null for a pair the table does not
 * know (suite 3 among them). */
const VideoSrtpSuiteEntry *VideoSrtpFindSuite(uint32_t suite, uint32_t security);
/* The video API's SRTP record of one direction's key: false (record
 * untouched) for an unknown suite or security, or a key length other than
 * the profile's 30 bytes of master key and salt. */
bool VideoSrtpFillParams(const MediaSrtpKeyParam *key, VME_V_SRTP_PARAMS *params);

/* Compound-RTCP walkers over the blocks of a packet the engine hands over
 * for sending. */
/* 1 and the type for an RTCP block (top bit of the first octet: the second
 * octet) or the engine's ARQ block (0x01 "ARQ": 207); 0 otherwise. */
uint32_t VideoGetRtcpBlockType(const uint8_t *packet, uint32_t length, uint8_t *type);
/* 1 when the length is above 3 and octets 1 to 3 read "ARQ". */
uint32_t VideoIsArqPacket(const uint8_t *packet, uint32_t length);
/* 1 when the compound carries an RTPFB TMMBR or TMMBN before any block that
 * ends the walk; a PSFB FIR ends it with 0 and writes the SSRC of its first
 * entry to *firSsrc (when given). */
uint32_t VideoCheckTmmbrPacket(const uint8_t *packet, uint32_t length, uint32_t *firSsrc);
/* Sets *zeroSsrc to 1 when the first report block of the first SR or RR
 * with a report names SSRC 0; leaves it alone otherwise. */
void VideoCheckRtcpReportSsrc(const uint8_t *packet, uint32_t length, uint32_t *zeroSsrc);

/* Test hooks: the sleep between heartbeat cycles (null restores the
 * real 50 ms sleep), and an observer of every video object's destruction
 * (called on the destroying thread). */
typedef void (*VideoSleepFunc)(uint32_t ms);
void VideoSetHeartbeatSleepForTest(VideoSleepFunc func);
typedef void (*VideoDestroyObserver)(const void *object, uint32_t sessionId);
void VideoSetDestroyObserverForTest(VideoDestroyObserver func);

class CRTCVideoStatistcs;

class CRTCVideoBase : public IMediaVideo {
public:
    CRTCVideoBase();
    CRTCVideoBase(const CRTCVideoBase &) = delete;
    CRTCVideoBase &operator=(const CRTCVideoBase &) = delete;

    /* SRTP of both directions, send first; 0, or -1 (the receive direction
     * is not tried after a failed send direction). */
    virtual int32_t EnableSRTP(const MediaSrtpParam *params);
    virtual int32_t DisableSRTP();
    /* 1 while the object's statistics inspect the streams. */
    uint32_t GetStatisticsValue();
    /* The statistics' report inputs (none without statistics). */
    void SetStatBandwidth(uint32_t kbps) override;
    void SetStatTmmbr(uint32_t kind, uint32_t kbps) override;
    CRTCVideoStatistcs *Statistics() const { return m_pVideoStatistcs; }

    int32_t EnableUnidirectionalSRTP(uint32_t direction, const MediaSrtpKeyParam *key);
    int32_t DisableUnidirectionalSRTP(uint32_t direction);

    void SetEventCbCallback(uint32_t sessionId, MediaVideoEventFunc func) override;
    void SetSendCallbacks(uint32_t sessionId, MediaVideoEventFunc func, MediaSendPktCallback send) override;
    void SetMediaSrtpPtr(const std::shared_ptr<CRTCVideoSrtp> &srtp) override;
    void SetConnectionIds(uint32_t sendId, uint32_t recvId) override;
    void SetDecoderOutputCallback(MediaFrameCallback func, uint32_t dataFormat) override;
    void SetDecoderRenderOutputCallback(MediaFrameCallback func, uint32_t dataFormat) override;
    void SetEncryptAfterEncoderCallback(MediaFrameCallback func) override;
    void SetDecryptBeforeDecoderCallback(MediaFrameCallback func) override;
    uint32_t IsStreamClosed() override;

    /* Raises the object's alarm (1501 once it is the data object, else
     * 1005); 0. */
    int32_t AlarmMsgNotify(uint32_t alarmType, const char *typeDesc, int32_t errCode, const char *desc);

    /* Member forms of the walkers. */
    uint32_t CheckTmmbrPacket(const uint8_t *packet, uint32_t length, uint32_t *firSsrc) const;
    void CheckRtcpReportSsrc(const uint8_t *packet, uint32_t length, uint32_t *zeroSsrc) const;
    uint32_t IsArqPacket(const uint8_t *packet, uint32_t length) const;
    uint32_t GetRtcpBlockType(const uint8_t *packet, uint32_t length, uint8_t *type) const;

    /* The heartbeat thread "RTCV-EmptyPkt": a second start does nothing;
     * the stop joins the thread (from the thread itself it lets it end on
     * its own). Once the owner has let the object go (RefuseEmptyPacketThread,
     * which stops it), no start runs any more: the thread holds a reference
     * of its own, so a heartbeat left running would keep the object, and
     * itself, for ever. */
    void StartEmptyPacketSendThread();
    void StopEmptyPacketSendThread();
    void RefuseEmptyPacketThread();
    bool EmptyPacketThreadRunning() const
    {
        std::lock_guard<std::mutex> lock(m_emptyThreadLock);
        return m_bHasEmptyThread;
    }

    int32_t IncRef() { return m_refCount.Increase(); }
    int32_t DecRef() { return m_refCount.Decrease(); }
    int32_t RefCount() { return m_refCount.Get(); }

    /* Readers for the owner and tests. */
    RtpHeartbeat *HeartBeat() const { return m_pHeartBeat; }
    uint32_t SendSrtpOn() const { return bSendSrtp.load(); }
    uint32_t RecvSrtpOn() const { return bRecvSrtp.load(); }
    uint32_t SrtpIdle() const { return bSrtpIdle.load(); }
    uint32_t DataFormat() const { return uiDataFormat.load(); }
    uint32_t RenderDataFormat() const { return uiRenderDataFormat.load(); }
    uint32_t DecoderTexture() const { return bDecoderTexture.load(); }
    uint32_t SendConnectionId() const { return m_uiSendConnectionId.load(); }
    uint32_t RecvConnectionId() const { return m_uiRecvConnectionId.load(); }
    uint32_t SessionId() const { return uiSessionId.load(); }
    std::shared_ptr<CRTCVideoSrtp> VideoSrtp() const;
    MediaVideoEventFunc EventCb() const { return m_pfnEventCb.load(); }
    MediaSendPktCallback SendPktCb() const { return m_pfnSendPktCb.load(); }
    MediaFrameCallback DecoderOutputCb() const { return pfnDecoderOutput.load(); }
    MediaFrameCallback DecoderRenderOutputCb() const { return pfnDecoderRenderOutput.load(); }
    MediaFrameCallback EncryptAfterEncoderCb() const { return pfnEncryptAfterEncoder.load(); }
    MediaFrameCallback DecryptBeforeDecoderCb() const { return pfnDecryptBeforeDecoder.load(); }
    /* The auxiliary object marks itself when its stream opens: its alarms
     * are data alarms from then on. */
    void MarkAsDataObject() { bIsData.store(1); }
    /* Test hook: the closed flags the stream code sets. */
    void SetClosedFlagsForTest(uint32_t down, uint32_t up)
    {
        bDownStreamClosed.store(down);
        bUpStreamClosed.store(up);
    }

protected:
    ~CRTCVideoBase() override;
    static void *EmptyPacketSendThreadProcess(void *arg);

    std::atomic<uint32_t> m_uiRecvConnectionId{0};
    std::atomic<uint32_t> m_uiSendConnectionId{0};
    uint32_t m_uiSendSSRCStart = 0;
    uint32_t m_uiSendSSRCEnd = 0;
    /* 1 when ssrc lies in the sending SSRC range. */
    uint32_t InSendSsrcRange(uint32_t ssrc) const
    {
        return ssrc >= m_uiSendSSRCStart && ssrc <= m_uiSendSSRCEnd ? 1U : 0U;
    }
    std::atomic<uint32_t> uiDataFormat{VIDEO_DATA_FORMAT_NONE};
    std::atomic<uint32_t> uiRenderDataFormat{VIDEO_DATA_FORMAT_NONE};
    std::atomic<MediaVideoEventFunc> m_pfnEventCb{nullptr};
    std::atomic<MediaSendPktCallback> m_pfnSendPktCb{nullptr};
    std::atomic<MediaFrameCallback> pfnDecoderOutput{nullptr};
    std::atomic<MediaFrameCallback> pfnDecoderRenderOutput{nullptr};
    std::atomic<MediaFrameCallback> pfnEncryptAfterEncoder{nullptr};
    std::atomic<MediaFrameCallback> pfnDecryptBeforeDecoder{nullptr};
    std::atomic<uint32_t> bDecoderTexture{0};
    std::atomic<uint32_t> bSendSrtp{0};
    std::atomic<uint32_t> bRecvSrtp{0};
    /* No stream is open before the stream code opens one: both count as
     * closed until then. */
    std::atomic<uint32_t> bDownStreamClosed{1};
    std::atomic<uint32_t> bUpStreamClosed{1};
    std::atomic<uint32_t> bSrtpIdle{1};
    uint32_t uiMaxBandwidth = 0;
    std::atomic<uint32_t> uiSessionId{0};
    std::atomic<uint32_t> bIsData{0};
    uint32_t uiExtElementId = 1;
    uint32_t uiPreProcResizeMode = 2;
    uint32_t uiDownStreamOption = 0;
    /* Shared with the session: a message still queued when the session goes
     * keeps the sessions it works on. */
    mutable std::mutex m_srtpPtrLock;
    std::shared_ptr<CRTCVideoSrtp> m_pVideoSrtp;
    RtpHeartbeat *m_pHeartBeat = nullptr;
    /* Made and deleted by the object that owns it. */
    CRTCVideoStatistcs *m_pVideoStatistcs = nullptr;
    mutable std::mutex m_emptyThreadLock;
    pthread_t hEmptyPktThread{};
    bool m_bHasEmptyThread = false;
    bool m_bEmptyThreadRefused = false;
    std::atomic<uint32_t> bexit{1};
    MediaRwValue m_refCount;
    /* The TMMBR step control; its owner guards it with its TMMBR lock. */
    MediaBandWidthControl m_mediaBWCtrl;
};

#endif
