/* CRTCVideoCodecConfigSingleton: the process-wide record of what the video
 * engine can code, filled from the engine's codec enumeration when the
 * engine is loaded and whenever an external codec engine is registered or
 * removed. From it come the codec capabilities reported upward, the
 * per-layer hardware and temporal-layer choice (GetEncoderConfig), the
 * long-term reference rule, the texture support of the hardware coders and
 * the answers the SVC strategy reads (StrategyCodecQueries; the engine load
 * installs it with MediaStrategySetCodecQueries).
 *
 * The engine's codec record carries the accepted frame kinds of a coder in
 * its first reserved words: auiReserved[0] and [1] are frame kinds (kind 1
 * is a texture), auiReserved[2] their count; uiExtParam and the low word of
 * ulExtValue are a hardware encoder's external-resample and
 * external-stream-control values. The slots keep the whole reserved block.
 *
 * No lock: it is written on the media layer's control path while the
 * engine is loaded or an external codec engine changes, and read later. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_CODEC_CONFIG_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_CODEC_CONFIG_H

#include <stdint.h>

#include <mutex>

#include "media_layer/strategy/media_strategy_types.h"

/* Protocols of the codec entries and queries. */
#define VIDEO_PROTOCOL_H264 0U
#define VIDEO_PROTOCOL_H265 1U

/* Bits of the texture flags. */
#define VIDEO_CODEC_TEXTURE_HW_H264_ENCODER 0x1U
#define VIDEO_CODEC_TEXTURE_HW_H264_DECODER 0x4U

/* Engine codec types the configuration reads. */
#define VIDEO_CODEC_ENC_H264_SW 1000U
#define VIDEO_CODEC_ENC_H264_HW 1001U
#define VIDEO_CODEC_ENC_H265_HW 1031U
#define VIDEO_CODEC_DEC_H264_SW 2000U
#define VIDEO_CODEC_DEC_H264_HW 2001U
#define VIDEO_CODEC_DEC_H264_HW2 2002U

/* The engine's capability block as a slot keeps it. */
#define VIDEO_CODEC_CAP_WORDS 4U

/* One codec's capability entry, eleven words in the order the video
 * object copies them into MediaVideoCodecCaps. */
struct VideoCodecCapsEntry {
    uint32_t isValid;
    uint32_t enProtocolType;
    uint32_t isSupportEncoder;
    uint32_t isSupportHardEncoder;
    uint32_t isSupportDecoder;
    uint32_t uiMaxEncWidth;
    uint32_t uiMaxEncHeight;
    uint32_t uiMaxEncFramesize;
    uint32_t uiMaxDecWidth;
    uint32_t uiMaxDecHeight;
    uint32_t isDecoderSupportLtrf;
};
static_assert(sizeof(VideoCodecCapsEntry) == 44, "eleven words");

/* The answer of GetEncoderConfig. */
struct EncoderConfig {
    uint32_t bSupportHardEncoder;
    uint32_t uiScalePNum;
    uint32_t bEnableLtrf;
};

struct VideoEncoderSlot {
    uint32_t bValid;
    uint32_t uiMaxInstanceNum;
    uint32_t uiHierarchicalLayer;
    uint32_t uiMaxWidth;
    uint32_t uiMaxHeight;
    uint32_t uiMaxFps;
    uint32_t uiTableVariant; /* the word after uiMaxFps; never filled */
    uint32_t auiCapability[VIDEO_CODEC_CAP_WORDS];
    uint32_t bExternalResample;
    uint32_t bExternalStreamCtrl;
};

struct VideoDecoderSlot {
    uint32_t bValid;
    uint32_t uiMaxInstanceNum;
    uint32_t uiMaxWidth;
    uint32_t uiMaxHeight;
    uint32_t uiMaxFps;
    uint32_t auiCapability[VIDEO_CODEC_CAP_WORDS];
};

class CRTCVideoCodecConfigSingleton final : public StrategyCodecQueries {
public:
    CRTCVideoCodecConfigSingleton();
    ~CRTCVideoCodecConfigSingleton() override;
    CRTCVideoCodecConfigSingleton(const CRTCVideoCodecConfigSingleton &) = delete;
    CRTCVideoCodecConfigSingleton &operator=(const CRTCVideoCodecConfigSingleton &) = delete;

    /* Marks the configuration for a refill from the engine at the first
     * question after it (any reader below): the engine's codec list probes
     * the codec libraries, which are opened only when a question needs
     * them, not at every engine start. A refill derives the capabilities;
     * a failed or empty codec count keeps the previous capabilities. */
    void LoadCodecConfig();
    /* Copies the two entries (H.264, H.265); -1 for a null argument. */
    int32_t GetVideoCodecCaps(VideoCodecCapsEntry caps[2]) const;
    uint32_t IsDecoderSupportLtrf(uint32_t protocol) const;
    /* 0, or -1 for a protocol or size without an answer (answer untouched
     * but for bEnableLtrf). */
    int32_t GetEncoderConfig(uint32_t protocol, int32_t width, int32_t height, EncoderConfig *config) const;
    void SetAndroidNativeSurface(uint32_t flag);
    uint32_t AndroidNativeSurface() const { return m_androidNativeSurface; }
    uint32_t GetCodecSupportTexture() const;
    uint32_t IsHardH264DecoderValid() const;
    /* Whether a refill is pending (for checks). */
    bool RefillPending() const;
    /* The hardware encoder's external-resample (second false) or
     * external-stream-control (second true) value for codec type 1001 or
     * 1031; 0 for any other type. */
    uint32_t HardEncoderCapValue(uint32_t codecType, bool streamCtrl) const;

    /* StrategyCodecQueries. */
    bool IsH265EncoderAvailable() const override;
    int32_t QueryHardwareEncoder(uint32_t protocol, bool *present) const override;
    uint32_t H265TableVariant() const override;

private:
    void Refill();
    void DeriveCapabilities();
    // Refills once after LoadCodecConfig, under the lock; every reader
    // calls it first.
    void EnsureLoaded() const;

    VideoEncoderSlot m_encH264Sw{};
    VideoEncoderSlot m_encH264Hw{};
    VideoEncoderSlot m_encH265Sw{};
    VideoEncoderSlot m_encH265Hw{};
    VideoDecoderSlot m_decH264Sw{};
    VideoDecoderSlot m_decH264Hw{};
    VideoDecoderSlot m_decH265Sw{};
    VideoDecoderSlot m_decH265Hw{};
    VideoCodecCapsEntry m_stVideoCodecCaps[2]{};
    uint32_t m_codecSupportTexture = 0;
    uint32_t m_androidNativeSurface = 0;
    mutable std::mutex m_loadLock;
    bool m_refillPending = false;
};

/* The one instance. */
CRTCVideoCodecConfigSingleton &RTCVideoCodecConfig();

#endif
