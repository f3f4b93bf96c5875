/* The audio side's common pieces: the report of a failed engine call, the
 * engine-wide encoding switch, and the session's audio codec description
 * with its codec-name and packet-size rules. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_AUDIO_COMMON_H
#define DODADA_MEDIA_LAYER_MEDIA_AUDIO_COMMON_H

#include "media_layer/common/media_chan_records.h"

/* Logs "VME api call error:<time> err>>name:ret(code)" at error level with
 * the engine's last error code; nothing for result 0. */
void VMEApiCallError(int32_t result, const char *function);

/* Engine-wide encoding on (enable 1) or off; 0, or 0xFFFFFFFF when the
 * engine refuses. */
uint32_t AudioEnableEncoding(uint32_t enable);

/* Engine codec kinds. */
#define MEDIA_ENGINE_CODEC_OPUS 3U
#define MEDIA_ENGINE_CODEC_AAC_LD 8U

/* Packet size (and for Opus the bit rate) of an engine codec record. */
void AudioCodecPacketSize(uint32_t codecKind, uint32_t packetTimeMs, uint32_t sampleRateHz, int32_t *packetSize,
                          int32_t *rate);

class CRTCAudioCoder {
public:
    static constexpr uint32_t kNameLen = 32;

    /* Codec type 12 writes "AAC_LD", 14 writes "opus"; other types leave
     * the text as it is. */
    static void GetAudioCodecName(uint32_t codecType, char *name, uint32_t size);
    static void InitParam(CRTCAudioCoder *coder, const MediaChanParam *param);

    uint32_t m_uiCodecType = 0;
    uint32_t m_uiEngineCodecKind = 0;
    char m_acCodecName[kNameLen] = {};
    uint32_t m_uiPayloadType = 0;
    uint32_t m_uiSampleRate = 0;  // Hz
    uint32_t m_uiBandwidth = 0;
    uint32_t m_uiPacketTime = 0;  // ms
    uint32_t m_uiChannelNum = 0;
    uint32_t m_bUseRed = 0;
    uint8_t m_ucRedPt = MEDIA_RED_PT_NONE;
    uint32_t m_uiRedLevel = 0;
    uint32_t m_uiConstant = 6;
    uint32_t m_uiSendSsrcStart = 0;
    uint32_t m_uiSendSsrcEnd = 0;
    uint32_t m_bEncrypted = 0;
    uint8_t m_aucAacLdCfg[MEDIA_AUDIO_CODEC_CFG_LEN] = {};
};

#endif
