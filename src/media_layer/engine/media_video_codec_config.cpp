// The process-wide video codec configuration (see media_video_codec_config.h).
#include "media_layer/engine/media_video_codec_config.h"

#include <cstring>

#include "media_layer/common/media_log.h"
#include "media_layer/session/media_video_member.h"
#include "media_layer/engine/media_vme_video_ops.h"

namespace {

constexpr uint32_t kLevelHigh = 2;
constexpr uint32_t kTextureKind = 1;
constexpr uint32_t kListedKindsMax = 2;

// Whether one of the first listed frame kinds (as many as the count says,
// at most two) is a texture.
bool ListsTexture(const uint32_t (&capability)[VIDEO_CODEC_CAP_WORDS])
{
    // Word 2 holds the count and words 0 and 1 the kinds, so the count is capped at 2 to keep the
    // loop from reading the count as a kind. With {0, 1, 5} both kinds are read and the 1 is
    // found; with {0, 1, 1} only word 0 is read and the answer is false.
    const uint32_t count = capability[2] < kListedKindsMax ? capability[2] : kListedKindsMax;
    for (uint32_t i = 0; i < count; ++i) {
        if (capability[i] == kTextureKind) {
            return true;
        }
    }
    return false;
}

// Copies only the limits common to encoders. The capability words and the two external flags stay
// as they were, and the caller sets them where they apply.
void FillEncoder(VideoEncoderSlot &slot, const VME_V_CODEC_INFO &info)
{
    slot.bValid = 1;
    slot.uiMaxInstanceNum = info.uiMaxInstanceNum;
    slot.uiHierarchicalLayer = info.uiHierarchicalLayer;
    slot.uiMaxWidth = info.uiMaxWidth;
    slot.uiMaxHeight = info.uiMaxHeight;
    slot.uiMaxFps = info.uiMaxFps;
}

void FillDecoder(VideoDecoderSlot &slot, const VME_V_CODEC_INFO &info)
{
    slot.bValid = 1;
    slot.uiMaxInstanceNum = info.uiMaxInstanceNum;
    slot.uiMaxWidth = info.uiMaxWidth;
    slot.uiMaxHeight = info.uiMaxHeight;
    slot.uiMaxFps = info.uiMaxFps;
}

}  // namespace

CRTCVideoCodecConfigSingleton::CRTCVideoCodecConfigSingleton()
{
    MEDIA_LOGI(MEDIA_MODULE_COMMON, "Enter CRTCVideoCodecConfigSingleton constructor");
}

CRTCVideoCodecConfigSingleton::~CRTCVideoCodecConfigSingleton()
{
    MEDIA_LOGI(MEDIA_MODULE_COMMON, "Enter CRTCVideoCodecConfigSingleton destructor");
}

CRTCVideoCodecConfigSingleton &RTCVideoCodecConfig()
{
    // Made on first use and kept to the end of the process: engine
    // callbacks and late readers may still ask during exit.
    static CRTCVideoCodecConfigSingleton *const instance = new CRTCVideoCodecConfigSingleton();
    return *instance;
}

// Only marks the configuration as stale; no engine call happens here. The next reader that goes
// through EnsureLoaded enumerates the codecs, so several calls in a row cost one refill.
void CRTCVideoCodecConfigSingleton::LoadCodecConfig()
{
    std::lock_guard<std::mutex> guard(m_loadLock);
    m_refillPending = true;
}

// Reports the mark without triggering the refill, unlike the other readers that call EnsureLoaded.
bool CRTCVideoCodecConfigSingleton::RefillPending() const
{
    std::lock_guard<std::mutex> guard(m_loadLock);
    return m_refillPending;
}

// Each reader that needs the codec list calls this first. The lock is held during the whole
// refill, so a second reader arriving meanwhile waits for the filled slots. The mutex is not
// recursive: nothing that Refill calls may come back here or into LoadCodecConfig, or the thread
// would block on itself.
void CRTCVideoCodecConfigSingleton::EnsureLoaded() const
{
    std::lock_guard<std::mutex> guard(m_loadLock);
    if (m_refillPending) {
        // The one instance is not const; the readers are const for their
        // callers only.
        auto *self = const_cast<CRTCVideoCodecConfigSingleton *>(this);
        // Cleared before the attempt, so a refill that fails is not repeated by each following
        // reader; another LoadCodecConfig is needed to try again.
        self->m_refillPending = false;
        self->Refill();
    }
}

// Rebuilds the slots from the engine's codec list, with m_loadLock held by EnsureLoaded.
void CRTCVideoCodecConfigSingleton::Refill()
{
    // All slots and the texture bits are emptied first, since a coder that the engine no longer
    // lists would otherwise stay valid. The texture bits are only ever OR-ed in below, so they too
    // must start from 0.
    m_encH264Sw = {};
    m_encH264Hw = {};
    m_encH265Sw = {};
    m_encH265Hw = {};
    m_decH264Sw = {};
    m_decH264Hw = {};
    m_decH265Sw = {};
    m_decH265Hw = {};
    m_codecSupportTexture = 0;

    const MediaVmeVideoOps *vme = MediaVmeV();
    uint32_t count = 0;
    const uint32_t ret = vme->VME_V_Engine_GetCodecCount(&count);
    if (ret != 0 || count == 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME_V_Engine_GetCodecCount:ret(%d)", static_cast<int32_t>(ret));
        return;
    }
    for (uint32_t index = 0; index < count; ++index) {
        VME_V_CODEC_INFO info{};
        const uint32_t enumRet = vme->VME_V_Engine_EnumCodec(index, &info);
        if (enumRet != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME_V_Engine_EnumCodec:ret(%d)", static_cast<int32_t>(enumRet));
            // One entry that cannot be read costs only that entry; the remaining indexes are still
            // asked.
            continue;
        }
        MEDIA_LOGI(MEDIA_MODULE_VIDEO,
                   "VME_V_Engine_EnumCodec(%u) ok, type:%d, max:%u x %u @ %u fps MaxInstanceNum(%d) "
                   "HierarchicalLayer(%d)",
                   index, static_cast<int32_t>(info.eCodecType), info.uiMaxWidth, info.uiMaxHeight, info.uiMaxFps,
                   static_cast<int32_t>(info.uiMaxInstanceNum), static_cast<int32_t>(info.uiHierarchicalLayer));
        switch (static_cast<uint32_t>(info.eCodecType)) {
            case VIDEO_CODEC_ENC_H264_SW:
                MEDIA_LOGI(MEDIA_MODULE_VIDEO, "This is H264 Soft-Encoder");
                FillEncoder(m_encH264Sw, info);
                break;
            case VIDEO_CODEC_ENC_H264_HW:
                MEDIA_LOGI(MEDIA_MODULE_VIDEO, "This is H264 Hard-Encoder");
                FillEncoder(m_encH264Hw, info);
                // The capability words must be in the slot before ListsTexture reads them from
                // there a few lines down.
                std::memcpy(m_encH264Hw.auiCapability, info.auiReserved, sizeof(m_encH264Hw.auiCapability));
                m_encH264Hw.bExternalResample = info.uiExtParam;
                m_encH264Hw.bExternalStreamCtrl = static_cast<uint32_t>(info.ulExtValue);
                if (ListsTexture(m_encH264Hw.auiCapability)) {
                    m_codecSupportTexture |= VIDEO_CODEC_TEXTURE_HW_H264_ENCODER;
                }
                break;
            case VIDEO_CODEC_DEC_H264_SW:
                MEDIA_LOGI(MEDIA_MODULE_VIDEO, "This is H264 Soft-Decoder");
                FillDecoder(m_decH264Sw, info);
                break;
            case VIDEO_CODEC_DEC_H264_HW:
            // Both hardware decoder types share one slot. If the engine lists both, the later one
            // sets the limits and capability words, while a texture bit set by the earlier one
            // remains.
            case VIDEO_CODEC_DEC_H264_HW2:
                MEDIA_LOGI(MEDIA_MODULE_VIDEO, "This is H264 Hard-Decoder");
                FillDecoder(m_decH264Hw, info);
                std::memcpy(m_decH264Hw.auiCapability, info.auiReserved, sizeof(m_decH264Hw.auiCapability));
                if (ListsTexture(m_decH264Hw.auiCapability)) {
                    m_codecSupportTexture |= VIDEO_CODEC_TEXTURE_HW_H264_DECODER;
                }
                break;
            default:
                // H.265 and other coders fill no slot.
                break;
        }
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Set m_codecSupportTexture = %d", static_cast<int32_t>(m_codecSupportTexture));
    // Must follow the loop, because the capability table is computed from the finished slots.
    DeriveCapabilities();
}

// Turns the slots into the two-entry table that GetVideoCodecCaps hands out: entry 0 for H.264,
// entry 1 for H.265. The sizes are fixed steps and not the limits the engine reported.
void CRTCVideoCodecConfigSingleton::DeriveCapabilities()
{
    m_stVideoCodecCaps[0] = {};
    m_stVideoCodecCaps[1] = {};
    // A hardware encoder of either protocol raises the level to 2 and the size to 1920x1080;
    // otherwise it is 1280x720. The H.264 decoder size follows the same level, so a machine with a
    // hardware decoder but only a software encoder gets 1280x720 for both.
    const uint32_t level = (m_encH264Hw.bValid != 0 || m_encH265Hw.bValid != 0) ? kLevelHigh : 1U;
    const uint32_t maxWidth = level == kLevelHigh ? 1920U : 1280U;
    const uint32_t maxHeight = level == kLevelHigh ? 1080U : 720U;

    VideoCodecCapsEntry &h264 = m_stVideoCodecCaps[0];
    // Entry 0 is valid even if no H.264 coder was listed; callers must look at the encoder and
    // decoder flags to learn what exists.
    h264.isValid = 1;
    h264.enProtocolType = VIDEO_PROTOCOL_H264;
    h264.isSupportEncoder = (m_encH264Hw.bValid != 0 || m_encH264Sw.bValid != 0) ? 1U : 0U;
    h264.isSupportHardEncoder = m_encH264Hw.bValid != 0 ? 1U : 0U;
    h264.isSupportDecoder = (m_decH264Hw.bValid != 0 || m_decH264Sw.bValid != 0) ? 1U : 0U;
    h264.isDecoderSupportLtrf = IsDecoderSupportLtrf(VIDEO_PROTOCOL_H264);
    h264.uiMaxEncWidth = maxWidth;
    h264.uiMaxEncHeight = maxHeight;
    h264.uiMaxDecWidth = maxWidth;
    h264.uiMaxDecHeight = maxHeight;
    h264.uiMaxEncFramesize = 30;

    const bool h265Encoder = m_encH265Sw.bValid != 0 || m_encH265Hw.bValid != 0;
    const bool h265Decoder = m_decH265Sw.bValid != 0 || m_decH265Hw.bValid != 0;
    // With neither an H.265 encoder nor a decoder, entry 1 stays all zero, and isValid 0 marks it
    // as absent.
    if (!h265Encoder && !h265Decoder) {
        return;
    }
    VideoCodecCapsEntry &h265 = m_stVideoCodecCaps[1];
    h265.isValid = 1;
    h265.enProtocolType = VIDEO_PROTOCOL_H265;
    h265.isSupportEncoder = h265Encoder ? 1U : 0U;
    h265.isSupportDecoder = h265Decoder ? 1U : 0U;
    h265.isDecoderSupportLtrf = IsDecoderSupportLtrf(VIDEO_PROTOCOL_H265);
    if (h265Encoder) {
        // The encoder size does not depend on the level, unlike the decoder size below: with only
        // a software H.265 encoder and no hardware encoder at all, encoding is 1920x1080 and
        // decoding 1280x720.
        h265.uiMaxEncWidth = 1920;
        h265.uiMaxEncHeight = 1080;
        h265.uiMaxEncFramesize = 30;
    }
    if (h265Decoder) {
        h265.uiMaxDecWidth = maxWidth;
        h265.uiMaxDecHeight = maxHeight;
    }
}

// Copies both entries, so the caller's array must have room for two. A null array is refused
// before any loading takes place.
int32_t CRTCVideoCodecConfigSingleton::GetVideoCodecCaps(VideoCodecCapsEntry caps[2]) const
{
    if (caps == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "GetVideoCodecCpas failed.pstVideoCapsInfo is null");
        return -1;
    }
    EnsureLoaded();
    caps[0] = m_stVideoCodecCaps[0];
    caps[1] = m_stVideoCodecCaps[1];
    return 0;
}

// Runs inside Refill with m_loadLock held, so it must not call EnsureLoaded. The answer is stored
// in the table at that moment: a later change of the adaptation mode shows in the capabilities
// only after another refill.
uint32_t CRTCVideoCodecConfigSingleton::IsDecoderSupportLtrf(uint32_t protocol) const
{
    const uint32_t mode = MediaVideoNetAdaptMode();
    MEDIA_LOGI(MEDIA_MODULE_COMMON, "VideoNetAdaptMode(%d) ProtocolType(%d)", static_cast<int32_t>(mode),
               static_cast<int32_t>(protocol));
    return (mode == 1 && protocol == VIDEO_PROTOCOL_H264) ? 1U : 0U;
}

// Chooses hardware or software encoding and the scale number for one picture size. It returns -1
// for a null config, an unknown protocol, or H.265 without a suitable encoder; in the last two
// cases the hardware flag and the scale keep the caller's values.
int32_t CRTCVideoCodecConfigSingleton::GetEncoderConfig(uint32_t protocol, int32_t width, int32_t height,
                                                        EncoderConfig *config) const
{
    if (config == nullptr) {
        return -1;
    }
    EnsureLoaded();
    int32_t ret = 0;
    if (protocol == VIDEO_PROTOCOL_H264) {
        const VideoEncoderSlot &hw = m_encH264Hw;
        // Depends only on whether a hardware encoder exists, not on the choice made below: a small
        // picture that goes to software still gets 0 here when the hardware slot is valid.
        config->bEnableLtrf = hw.bValid == 0 ? 1U : 0U;
        bool hard = false;
        uint32_t scale = 3;
        // Tested first, so a small picture goes to software whatever the hardware offers: 320x180
        // gives scale 1.
        if (width <= 180 || height <= 180) {
            scale = 1;
        } else if (hw.bValid == 0) {
            scale = 3;
        } else if (hw.uiMaxInstanceNum > 1) {
            hard = hw.uiHierarchicalLayer >= 2;
            scale = hard ? 2U : 3U;
        } else if (hw.uiMaxInstanceNum == 1 && width >= 600 && height >= 450) {
            hard = true;
            scale = hw.uiHierarchicalLayer < 2 ? 0U : 2U;
        }
        config->bSupportHardEncoder = hard ? 1U : 0U;
        config->uiScalePNum = scale;
    } else if (protocol == VIDEO_PROTOCOL_H265) {
        config->bEnableLtrf = 0;
        // Only this exact size takes the branch, and it succeeds without looking at any slot. For
        // other sizes hardware is preferred over software, and either one needs at least 4
        // instances.
        if (width == 160 && height == 90) {
            config->bSupportHardEncoder = 0;
            config->uiScalePNum = 1;
        } else if (m_encH265Hw.bValid != 0 && m_encH265Hw.uiMaxInstanceNum >= 4) {
            config->bSupportHardEncoder = 1;
            config->uiScalePNum = 2;
        } else if (m_encH265Sw.bValid != 0 && m_encH265Sw.uiMaxInstanceNum >= 4) {
            config->bSupportHardEncoder = 0;
            config->uiScalePNum = 3;
        } else {
            ret = -1;
        }
    } else {
        ret = -1;
    }
    MEDIA_LOGI(MEDIA_MODULE_COMMON,
               "enProtocolType:%d w:%d h:%d ret:%d EncoderConfig:bSupportHardEncoder:%d uiScalePNum:%d bEnableLtrf:%d",
               static_cast<int32_t>(protocol), width, height, ret, static_cast<int32_t>(config->bSupportHardEncoder),
               static_cast<int32_t>(config->uiScalePNum), static_cast<int32_t>(config->bEnableLtrf));
    return ret;
}

void CRTCVideoCodecConfigSingleton::SetAndroidNativeSurface(uint32_t flag)
{
    m_androidNativeSurface = flag;
    MEDIA_LOGI(MEDIA_MODULE_COMMON, "SetAndroidNativeSurface (%d)", static_cast<int32_t>(flag));
}

// Returns one of the two external flags of a hardware encoder slot, chosen by streamCtrl. Any
// codec type other than the two hardware encoders gives 0, as does an empty slot.
uint32_t CRTCVideoCodecConfigSingleton::HardEncoderCapValue(uint32_t codecType, bool streamCtrl) const
{
    EnsureLoaded();
    const VideoEncoderSlot *slot = nullptr;
    if (codecType == VIDEO_CODEC_ENC_H264_HW) {
        slot = &m_encH264Hw;
    } else if (codecType == VIDEO_CODEC_ENC_H265_HW) {
        slot = &m_encH265Hw;
    } else {
        return 0;
    }
    return streamCtrl ? slot->bExternalStreamCtrl : slot->bExternalResample;
}

uint32_t CRTCVideoCodecConfigSingleton::GetCodecSupportTexture() const
{
    EnsureLoaded();
    return m_codecSupportTexture;
}

uint32_t CRTCVideoCodecConfigSingleton::IsHardH264DecoderValid() const
{
    EnsureLoaded();
    return m_decH264Hw.bValid;
}

bool CRTCVideoCodecConfigSingleton::IsH265EncoderAvailable() const
{
    EnsureLoaded();
    return m_encH265Sw.bValid != 0 || m_encH265Hw.bValid != 0;
}

// The return value tells whether the question could be answered, and *present whether the encoder
// is hardware. For H.264 the answer is always 1. For H.265 with no encoder it is 0 and *present is
// not written, so the caller should set it beforehand. The pointer must not be null.
int32_t CRTCVideoCodecConfigSingleton::QueryHardwareEncoder(uint32_t protocol, bool *present) const
{
    EnsureLoaded();
    if (protocol == VIDEO_PROTOCOL_H264) {
        *present = m_encH264Hw.bValid != 0;
        return 1;
    }
    if (protocol == VIDEO_PROTOCOL_H265) {
        // This call goes through EnsureLoaded a second time, which works because the first call
        // has already released the lock.
        if (IsH265EncoderAvailable()) {
            *present = m_encH265Hw.bValid != 0;
            return 1;
        }
        return 0;
    }
    *present = false;
    return 0;
}

uint32_t CRTCVideoCodecConfigSingleton::H265TableVariant() const
{
    // No refill fills the variant (see the slot), so this question, which
    // every new session asks, needs no codec list and opens no library.
    return m_encH265Hw.bValid != 0 ? m_encH265Hw.uiTableVariant : 0U;
}
