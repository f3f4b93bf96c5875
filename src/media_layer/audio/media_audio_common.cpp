// Engine-call error reports, the encoding switch and the audio codec
// description.
#include "media_layer/audio/media_audio_common.h"

#include <cstring>

#include "media_layer/common/media_log.h"
#include "media_layer/engine/media_vme_ops.h"
#include "support/logone.h"
#include "support/securec.h"

namespace {

constexpr size_t kErrorTextLen = 2048;
constexpr size_t kTimeTextLen = 32;
constexpr uint32_t kDefaultPacketTime = 20;

}  // namespace

void VMEApiCallError(int32_t result, const char *function)
{
    if (result == 0) {
        return;
    }
    uint32_t code = static_cast<uint32_t>(result);
    (void)MediaVme()->VME_GetLastError(&code);
    char when[kTimeTextLen] = {};
    (void)LogOne_FormatTime(when, sizeof(when));
    char text[kErrorTextLen] = {};
    if (sprintf_s(text, sizeof(text), "<%s> err>>%s:ret(%d)", when, function != nullptr ? function : "",
                  static_cast<int32_t>(code)) < 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "sprintf_s failed");
    }
    MEDIA_LOGE(MEDIA_MODULE_AUDIO, "VME api call error:%s", text);
}

uint32_t AudioEnableEncoding(uint32_t enable)
{
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "bEnable=%u", enable);
    const int32_t ret = MediaVme()->VME_EnableEncoding(enable == 1 ? 1 : 0);
    if (ret != 0) {
        VMEApiCallError(ret, "VME_EnableEncoding");
        return 0xFFFFFFFFU;
    }
    return 0;
}

void AudioCodecPacketSize(uint32_t codecKind, uint32_t packetTimeMs, uint32_t sampleRateHz, int32_t *packetSize,
                          int32_t *rate)
{
    if (packetSize == nullptr || rate == nullptr) {
        return;
    }
    if (codecKind == MEDIA_ENGINE_CODEC_OPUS) {
        const uint32_t time = (sampleRateHz != 0 && sampleRateHz % 20 == 0) ? packetTimeMs : kDefaultPacketTime;
        *packetSize = static_cast<int32_t>(sampleRateHz * time / 1000);
        *rate = sampleRateHz == 48000 ? 48000 : (sampleRateHz == 24000 ? 31000 : 30000);
    } else if (codecKind == MEDIA_ENGINE_CODEC_AAC_LD) {
        *packetSize = 160;
    } else {
        *packetSize = (packetTimeMs != 0 && packetTimeMs % 20 == 0) ? static_cast<int32_t>(packetTimeMs * 8) : 160;
    }
}

void CRTCAudioCoder::GetAudioCodecName(uint32_t codecType, char *name, uint32_t size)
{
    const char *text = codecType == MEDIA_AUDIO_CODEC_AAC_LD ? "AAC_LD"
                       : codecType == MEDIA_AUDIO_CODEC_OPUS ? "opus"
                                                             : nullptr;
    if (text == nullptr || name == nullptr) {
        return;
    }
    if (strncpy_s(name, size, text, std::strlen(text)) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "strncpy_s failed");
    }
}

void CRTCAudioCoder::InitParam(CRTCAudioCoder *coder, const MediaChanParam *param)
{
    if (coder == nullptr || param == nullptr) {
        return;
    }
    const MediaAudioChanParam &audio = param->chan.stAudioChanParam;
    coder->m_uiCodecType = audio.enProtocolType;
    coder->m_uiPayloadType = audio.ulPayloadType;
    coder->m_uiSampleRate = audio.ulSampleRate * 1000;
    coder->m_uiBandwidth = param->uiBandwidth;
    coder->m_uiPacketTime = audio.ulPacketTime == 0 ? kDefaultPacketTime : audio.ulPacketTime;
    coder->m_uiChannelNum = audio.ulChannelNum;
    coder->m_bUseRed = audio.stRedInfo.bUseRed;
    if (audio.stRedInfo.bUseRed != 0) {
        coder->m_ucRedPt = static_cast<uint8_t>(audio.stRedInfo.uiRedPTValue);
        coder->m_uiRedLevel = audio.stRedInfo.uiRedLevel;
    } else {
        coder->m_ucRedPt = MEDIA_RED_PT_NONE;
    }
    coder->m_uiConstant = 6;
    coder->m_uiSendSsrcStart = audio.stSvcSendSsrcRange.uiSendSsrcStart;
    coder->m_uiSendSsrcEnd = audio.stSvcSendSsrcRange.uiSendSsrcEnd;
    coder->m_bEncrypted = param->bEncrypted;
    if (audio.enProtocolType == MEDIA_AUDIO_CODEC_AAC_LD) {
        CheckSafeFuncRet("CRTCAudioCoder::InitParam", "memcpy_s",
                         memcpy_s(coder->m_aucAacLdCfg, sizeof(coder->m_aucAacLdCfg), audio.aucCodecCfg,
                                  sizeof(audio.aucCodecCfg)),
                         MEDIA_MODULE_AUDIO);
    }
    GetAudioCodecName(coder->m_uiCodecType, coder->m_acCodecName, kNameLen);
    if (std::strcmp(coder->m_acCodecName, "opus") == 0) {
        coder->m_uiEngineCodecKind = MEDIA_ENGINE_CODEC_OPUS;
    } else if (std::strcmp(coder->m_acCodecName, "AAC_LD") == 0) {
        coder->m_uiEngineCodecKind = MEDIA_ENGINE_CODEC_AAC_LD;
    }
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "CodecName: %s pt:%u bitrate:%u uiSampleRate:%u, m_uiPacketTime=%u",
               coder->m_acCodecName, coder->m_uiPayloadType, coder->m_uiBandwidth, coder->m_uiSampleRate,
               coder->m_uiPacketTime);
}
