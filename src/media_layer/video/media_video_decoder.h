/* CRTCVideoDecoder: one decoder channel of the video engine. Every
 * received stream owns one that takes its RTP and RTCP; every sending
 * stream owns an RTCP-only one (channel type 2) for the remote side's
 * reports. The class fixes the media layer's decoder settings (jitter
 * buffer, key-frame requests, quality reports, codec choice, anti-loss
 * mode, header-extension ids) and registers the engine messages and data
 * hooks through which decoder events and frames come back. Results are 0,
 * -1 (all ones) or the engine's code where said. The destructor leaves the
 * engine channel alone: owners call Delete first. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_DECODER_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_DECODER_H

#include <stdint.h>

#include <atomic>

#include "media_layer/engine/media_vme_video_ops.h"

/* Payload types a decoder channel is given at most. */
#define VIDEO_DECODER_MAX_PAYLOADS 18U
/* External data formats of the decoder outputs. */
#define VIDEO_DECODER_FORMAT_I420 100U
#define VIDEO_DECODER_FORMAT_RGBA 206U
#define VIDEO_DECODER_FORMAT_BGRA 207U
#define VIDEO_DECODER_FORMAT_NONE 999U

/* What SetBasicParams takes from the down stream. */
struct VideoDecoderInfo {
    uint16_t usPayloadNum;
    const uint16_t *pusPayloadTypes;
    const uint16_t *pusProtocols; /* 0 H.264, 1 H.265, same index */
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiSsrc;
    uint32_t uiTmmbrBitRate;
    uint32_t bDataChannel;
    uint32_t bDecoderTexture; /* not read by the decoder */
    uint32_t uiAntiLossMode;  /* 1: anti-packet-loss mode 40, else 30 */
};

/* What RegisterCallbacks takes; any function may be null. */
struct VideoDecoderCallbacks {
    uint32_t uiDecodedFormat;
    uint32_t uiRenderFormat;
    VME_V_MSG_CALLBACK fxnMsg;
    VME_V_HOOK_CALLBACK fxnDecodedOutput;
    VME_V_HOOK_CALLBACK fxnRenderOutput;
    VME_V_HOOK_CALLBACK fxnDecryptBeforeDecode;
};

class CRTCVideoDecoder {
public:
    /* The engine channel of the type (0 a received stream, 2 RTCP only),
     * or null (logged). */
    static CRTCVideoDecoder *CreateDecoder(uint32_t channelType);
    virtual ~CRTCVideoDecoder();
    CRTCVideoDecoder(const CRTCVideoDecoder &) = delete;
    CRTCVideoDecoder &operator=(const CRTCVideoDecoder &) = delete;

    uint32_t Start();
    uint32_t Stop();
    uint32_t Delete();
    uint32_t SetStreamID(uint64_t streamId);
    uint32_t SetAssignedTMMBR(uint32_t kbps);
    uint32_t SetJBParams();
    uint32_t SetChrParams();
    uint32_t SetFirParams();
    uint32_t SetArqParams(uint32_t latencyMs);
    uint32_t SetHarqExtParams();
    uint32_t SetStreamIdParams();
    /* 1 when the protocol at index gave a codec type, else 0. */
    uint32_t ChooseCodecType(uint32_t index, const VideoDecoderInfo *info, VME_V_DEC_PARAMS *params) const;
    uint32_t SetBasicParams(const VideoDecoderInfo *info);
    /* The post-processing step: nothing to do, 0. */
    uint32_t SetPostProcessParams() { return 0; }
    /* A received packet for the engine; with rewrite, changed in place in
     * the engine's receive buffer first (VME_V_Decoder_InputPacketRewritten). */
    uint32_t InputPacket(const void *data, int32_t length, uint32_t isRtcp, VME_V_PACKET_REWRITE rewrite = nullptr,
                         void *context = nullptr);
    uint32_t GetRecvStatisticInfos(VME_V_DEC_CHR_STATISTICS *chr, VME_V_DEC_RECV_STATISTICS *recv);
    uint32_t GetSendStatisticInfos(VME_V_DEC_SEND_STATISTICS *send);
    uint32_t UpdateRmoteStreamStatus(int32_t status);

    uint32_t RegisterSizeChangeCallback(VME_V_MSG_CALLBACK fn);
    uint32_t DeRegisterSizeChangeCallback();
    uint32_t RegisterSendIDRCallback(VME_V_MSG_CALLBACK fn);
    uint32_t DeRegisterSendIDRCallback();
    uint32_t RegisterRecvIDRCallback(uint64_t user, VME_V_MSG_CALLBACK fn);
    uint32_t DeRegisterRecvIDRCallback();
    uint32_t RegisterStreamIdChangeCallback(VME_V_MSG_CALLBACK fn);
    uint32_t DeRegisterStreamIdChangeCallback();
    uint32_t RegisterDecoderOutputCallback(VME_V_HOOK_CALLBACK fn, uint32_t format);
    uint32_t DeRegisterDecoderOutputCallback();
    uint32_t RegisterDecoderRenderOutputCallback(VME_V_HOOK_CALLBACK fn, uint32_t format);
    uint32_t DeRegisterDecoderRenderOutputCallback();
    uint32_t RegisterDecryptBeforeDecoderCallback(VME_V_HOOK_CALLBACK fn);
    uint32_t DeregisterDecryptBeforeDecoderCallback();
    /* Stores user, then registers every message and hook of the record;
     * single failures are only logged; 0. */
    uint32_t RegisterCallbacks(uint64_t user, const VideoDecoderCallbacks *callbacks);
    uint32_t DeRegisterCallbacks();

    uint32_t IsStarted() const { return m_bStarted.load(); }
    uint64_t StartTimeMs() const { return m_ulStartTime; }
    VME_V_DEC_HANDLE GetHandle() const { return m_hDecoder; }
    uint32_t ChannelType() const { return m_uiChannelType; }
    uint64_t UserData() const { return m_ulUserData; }

private:
    CRTCVideoDecoder(uint32_t channelType, VME_V_DEC_HANDLE handle);
    uint32_t SetMsg(int32_t type, VME_V_MSG_CALLBACK fn, const char *what);
    uint32_t SetHook(int32_t kind, VME_V_HOOK_CALLBACK fn, const char *what);

    uint32_t m_uiChannelType;
    VME_V_DEC_HANDLE m_hDecoder;
    uint64_t m_ulUserData = 0;
    // Set by the message thread, read by the receive path.
    std::atomic<uint32_t> m_bStarted{0};
    uint64_t m_ulStartTime = 0;
};

#endif
