/* CRTCVideoDownStream: one watched remote stream. It owns a decoder
 * channel that takes the stream's RTP and RTCP, an RTCP-only encoder
 * channel connected to it that sends this side's RTCP for the stream
 * (with the TMMBR this side assigns), and the remote render that draws the
 * decoded frames into the application's view. A slot is free while its
 * SSRC is 0; an open whose codecs cannot be made leaves it free.
 *
 * The owner drives it from the video thread; the receive operations run on
 * the packet path and take the stream's mutex, which also guards the
 * decoder's creation and deletion. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_DOWN_STREAM_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_DOWN_STREAM_H

#include <stdint.h>

#include <atomic>

#include "media_layer/common/media_update_records.h"
#include "media_layer/common/media_utils.h"
#include "media_layer/video/media_video_decoder.h"
#include "media_layer/video/media_video_down_render.h"
#include "media_layer/video/media_video_encoder.h"

/* Alarm types of a watched stream. */
#define VIDEO_ALARM_CREATE_DECODER 502U
#define VIDEO_ALARM_CREATE_RENDER 503U

/* What the owner gives a slot before opening it. */
struct VideoDownStreamBasicParams {
    const uint16_t *pusPayloadTypes; /* VIDEO_DECODER_MAX_PAYLOADS entries */
    const uint16_t *pusProtocols;
    uint16_t usPayloadNum;
    uint32_t uiTmmbrBitRate;
    uint32_t uiMainUpStreamSsrc;
    uint32_t uiDataFormat;
    uint32_t uiRenderDataFormat;
    uint32_t bDecoderTexture;
    uint32_t uiRecvConnectionId;
    uint32_t bDataChannel;
    uint32_t uiSessionId; /* whose events the stream raises */
    void *pOwner;
    VME_V_PKT_CALLBACK pfnRtcpSend;
    VME_V_MSG_CALLBACK pfnMsg;
    VME_V_HOOK_CALLBACK pfnDecodedOutput;
    VME_V_HOOK_CALLBACK pfnRenderOutput;
    VME_V_HOOK_CALLBACK pfnDecryptBeforeDecode;
    uint32_t uiAntiLossMode;
};

class CRTCVideoDownStream {
public:
    CRTCVideoDownStream();
    virtual ~CRTCVideoDownStream();
    CRTCVideoDownStream(const CRTCVideoDownStream &) = delete;
    CRTCVideoDownStream &operator=(const CRTCVideoDownStream &) = delete;

    uint32_t SetDownStreamBasicParams(const VideoDownStreamBasicParams *params);
    void SetUiNeedRemainFrame(uint32_t flag);
    /* 0, or 1 on any failure. */
    uint32_t OpenDownStream(const MediaVideoDownStreamInfo *info);
    uint32_t UpdateDownStream(const MediaVideoDownStreamInfo *info);
    uint32_t CloseDownStream();
    uint32_t ReleaseDownStreamCodecs();
    uint32_t UpdateDownStreamRtcpSsrc(uint32_t ssrc);
    uint32_t SetDownStreamTmmbr(uint32_t kbps);
    /* A received RTP packet for the decoder; with rewrite, the decoder's
     * receive buffer takes the packet's one copy and rewrite(context)
     * changes it there (unprotects it) before it is queued. */
    uint32_t RecvRtpPacket(const uint8_t *data, uint32_t length, VME_V_PACKET_REWRITE rewrite = nullptr,
                           void *context = nullptr);
    uint32_t RecvRtcpPacket(const uint8_t *data, uint32_t length);
    uint32_t AssociateVRTPConnection();
    uint32_t DissociateVRTPConnection();
    uint32_t UpdateRmoteStreamStatus(int32_t status);

    uint32_t Ssrc() const { return m_uiSsrc.load(); }
    uint32_t Width() const { return m_uiWidth; }
    uint32_t Height() const { return m_uiHeight; }
    uint32_t IsDecoderStarted();
    uint32_t HasDecoder();
    /* Pass-throughs for the statistics: the decoder's start time (0
     * without one), its receive figures (-1 unless started), the render's
     * figures (-1 without an engine render), the encoder's RTCP extension
     * switch (-1 without an encoder). */
    uint64_t DecoderStartTime();
    uint32_t GetRecvStatisticInfos(VME_V_DEC_CHR_STATISTICS *chr, VME_V_DEC_RECV_STATISTICS *recv);
    uint32_t GetRenderStatistics(VME_V_RENDER_STATISTICS *stat) const { return m_render.GetRenderStatistics(stat); }
    uint32_t SetEnableRTCPExtParams(uint32_t flag);
    uint32_t MaxFrameWidthOrHeight() const
    {
        return m_uiMaxDecWidth > m_uiMaxDecHeight ? m_uiMaxDecWidth : m_uiMaxDecHeight;
    }
    uint32_t MainUpStreamSsrc() const { return m_uiMainUpStreamSsrc; }
    uint32_t CodecsCreated() const { return m_bCodecsCreated; }
    uint64_t StreamId() const { return m_ulStreamId.load(); }
    /* The engine's report of the remote stream id (engine thread): stores
     * an id that is not 0 and differs from the stored one; true when it
     * did. */
    bool ChangeStreamId(uint64_t id)
    {
        uint64_t stored = m_ulStreamId.load();
        return id != 0 && id != stored && m_ulStreamId.compare_exchange_strong(stored, id);
    }
    /* The video object given with the basic parameters (null before). */
    void *Owner() const { return m_pOwner; }
    const VideoDownRender &Render() const { return m_render; }
    CRTCVideoEncoder *Encoder() const { return m_pEncoder; }
    /* Applies the owner's processing switches; the decoder takes none of
     * them, so this only records that they changed. */
    void NotifyProcessSwitchChanged() { ++m_uiProcessSwitchChanges; }
    uint32_t ProcessSwitchChanges() const { return m_uiProcessSwitchChanges; }

    /* Kept by the owner's receive path. */
    std::atomic<uint32_t> m_uiLastRoc{0};
    std::atomic<uint32_t> m_uiUnprotectFailCount{0};

private:
    uint32_t CreateDownStreamCodecs();
    void CloseDecoderInput();
    void ReleaseAfterFailedStart(bool stopEncoder);
    void FillRenderInfo(const MediaVideoDownStreamInfo *info, VideoDownRenderInfo *out) const;
    uint32_t IsKeyRenderParamsChanged(const MediaVideoDownStreamInfo *info) const;
    void AlarmMsgNotify(uint32_t type, const char *desc, const char *operation, int32_t code) const;

    uint32_t m_uiRtpInCount = 0;
    uint32_t m_uiRtcpInCount = 0;
    uint32_t m_uiRtpRefusedCount = 0;
    uint32_t m_uiRtcpRefusedCount = 0;
    std::atomic<uint64_t> m_ulStreamId{0};
    CRTCVideoEncoder *m_pEncoder = nullptr;
    CRTCVideoDecoder *m_pDecoder = nullptr;
    void *m_hAssocEncoder = nullptr;
    void *m_hAssocDecoder = nullptr;
    VideoDownRender m_render;
    // Set by the message thread (open, close), read by the receive path.
    std::atomic<uint32_t> m_uiSsrc{0};
    uint32_t m_uiWidth = 0;
    uint32_t m_uiHeight = 0;
    uint32_t m_uiMaxDecWidth = 0;
    uint32_t m_uiMaxDecHeight = 0;
    uint32_t m_bDataChannel = 0;
    uint32_t m_bSharpness = 0;
    uint32_t m_bCodecsCreated = 0;
    uint16_t m_decPts[VIDEO_DECODER_MAX_PAYLOADS]{};
    uint16_t m_decProtocols[VIDEO_DECODER_MAX_PAYLOADS]{};
    uint16_t m_usDecPtNum = 0;
    uint32_t m_uiMainUpStreamSsrc = 0;
    void *m_pOwner = nullptr;
    uint32_t m_uiSessionId = 0;
    uint32_t m_uiTmmbrBitRate = 0;
    uint32_t m_uiDataFormat = VIDEO_DECODER_FORMAT_NONE;
    uint32_t m_uiRenderDataFormat = VIDEO_DECODER_FORMAT_NONE;
    uint32_t m_bDecoderTexture = 0;
    uint32_t m_uiRecvConnectionId = 0;
    VME_V_PKT_CALLBACK m_pfnRtcpSend = nullptr;
    VME_V_MSG_CALLBACK m_pfnMsg = nullptr;
    VME_V_HOOK_CALLBACK m_pfnDecodedOutput = nullptr;
    VME_V_HOOK_CALLBACK m_pfnRenderOutput = nullptr;
    VME_V_HOOK_CALLBACK m_pfnDecryptBeforeDecode = nullptr;
    MediaMutex m_mutex;
    // Set under m_mutex once the codecs start to go: packets are refused
    // from then on, before the decoder is stopped and deleted.
    bool m_bDecoderInputClosed = false;
    uint32_t m_uiAntiLossMode = 0;
    uint32_t m_uiProcessSwitchChanges = 0;
};

#endif
