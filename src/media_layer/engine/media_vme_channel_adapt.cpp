// The table's channel entries whose parameter types differ from the
// engine's own functions: each converts and forwards (see
// media_vme_channel_ops.h).
#include "media_layer/engine/media_vme_ops.h"

#include "audio_engine/api/vme_api_rtp_stats.h"
#include "audio_engine/api/vme_api_vqe_device.h"

// The engine's SSRC parameter is a signed 32-bit value holding the SSRC bit
// for bit: every SSRC from 1 to 0xFFFFFFFE is passed on as it is, all ones
// (-1 to the engine) asks it to pick one, 0 is refused by the engine.
int32_t MediaVmeAdapt_CreateChannelEx(int32_t *channel, uint32_t ssrc)
{
    return VME_CreateChannelEx(channel, static_cast<int32_t>(ssrc));
}

// The engine's codec parameter is not const: it is given a copy.
int32_t MediaVmeAdapt_SetSendCodec(int32_t channel, const VME_CODEC_PARAMS_STRU *codec, const VME_ENC_MODE_STRU *mode)
{
    if (codec == nullptr) {
        return VME_SetSendCodec(channel, nullptr, mode);
    }
    VME_CODEC_PARAMS_STRU copy = *codec;
    return VME_SetSendCodec(channel, &copy, mode);
}

int32_t MediaVmeAdapt_SetRecvPayloadType(int32_t channel, const VME_CODEC_PARAMS_STRU *codec)
{
    if (codec == nullptr) {
        return VME_SetRecvPayloadType(channel, nullptr);
    }
    VME_CODEC_PARAMS_STRU copy = *codec;
    return VME_SetRecvPayloadType(channel, &copy);
}

int32_t MediaVmeAdapt_SetRedundancyPT(int32_t channel, int32_t payloadType)
{
    return payloadType < 0 ? -1 : VME_SetRedundancyPT(channel, static_cast<uint32_t>(payloadType));
}

int32_t MediaVmeAdapt_SetRTPTimeStampFormat(int32_t channel, int32_t format)
{
    return format < 0 ? -1 : VME_SetRTPTimeStampFormat(channel, static_cast<uint32_t>(format));
}

int32_t MediaVmeAdapt_SetChannelParams(int32_t channel, const MediaVmeChannelParams *params)
{
    if (params == nullptr) {
        return VME_SetChannelParams(channel, nullptr);
    }
    const VME_CHANNEL_PARAMS_STRU engine{params->ulUserNo};
    return VME_SetChannelParams(channel, &engine);
}

int32_t MediaVmeAdapt_PacketRecvEX(int32_t channel, const uint8_t *packet, int32_t length, int32_t kind)
{
    if (length < 0 || kind < 0) {
        return -1;
    }
    return VME_PacketRecvEX(channel, packet, static_cast<uint32_t>(length), static_cast<uint32_t>(kind));
}

static_assert(sizeof(MediaVmeNetAteParams::aiValue) == sizeof(VME_NETATE_PARAMS_STRU::aiParam),
              "the table's and the engine's network-adaptation records hold the same ten values");

int32_t MediaVmeAdapt_GetNetATEParams(int32_t channel, MediaVmeNetAteParams *params)
{
    if (params == nullptr) {
        return VME_GetNetATEParams(channel, nullptr);
    }
    VME_NETATE_PARAMS_STRU engine{};
    const int32_t ret = VME_GetNetATEParams(channel, &engine);
    if (ret == 0) {
        for (int i = 0; i < MEDIA_VME_NETATE_VALUES; ++i) {
            params->aiValue[i] = engine.aiParam[i];
        }
    }
    return ret;
}

int32_t MediaVmeAdapt_SetNetATEParams(int32_t channel, const MediaVmeNetAteParams *params)
{
    if (params == nullptr) {
        return VME_SetNetATEParams(channel, nullptr);
    }
    VME_NETATE_PARAMS_STRU engine{};
    for (int i = 0; i < MEDIA_VME_NETATE_VALUES; ++i) {
        engine.aiParam[i] = params->aiValue[i];
    }
    return VME_SetNetATEParams(channel, &engine);
}

// The three switches are those of the engine-wide sample traces of the
// capture, the playout and the echo reference (points 1 to 3); every other
// point stays off.
int32_t MediaVmeAdapt_SetSampleTracePoint(int32_t capture, int32_t playout, int32_t echoReference)
{
    VME_SAMPLE_TRACE_POINT_STRU points{};
    points.aiEngine[0] = capture != 0 ? 1 : 0;
    points.aiEngine[1] = playout != 0 ? 1 : 0;
    points.aiEngine[2] = echoReference != 0 ? 1 : 0;
    return VME_SetSampleTracePoint(&points);
}

// The engine's switches are unsigned and take any non-zero value as on.
int32_t MediaVmeAdapt_SetCategoryByVME(int32_t byEngine)
{
    return VME_SetCategoryByVME(byEngine != 0 ? 1U : 0U);
}

int32_t MediaVmeAdapt_SetDealInterruptByVME(int32_t byEngine)
{
    return VME_SetDealInterruptByVME(byEngine != 0 ? 1U : 0U);
}

int32_t MediaVmeAdapt_EnableVoiceDetect(int32_t enable)
{
    return VME_EnableVoiceDetect(enable != 0 ? 1U : 0U);
}

int32_t MediaVmeAdapt_EnableVQM(int32_t direction, int32_t enable)
{
    return VME_EnableVQM(direction, enable != 0 ? 1U : 0U);
}

int32_t MediaVmeAdapt_SetVqeVersion(int32_t version)
{
    return version < 0 ? -1 : VME_SetVqeVersion(static_cast<uint32_t>(version));
}

static_assert(MEDIA_VME_SPOKESMAN_MAX >= VME_MAX_CHANNELS, "the table's record holds every speaker the engine lists");

// The engine's record: its first byte (the level the table calls the total
// down volume), the count, then up to 18 speakers.
int32_t MediaVmeAdapt_GetMaxSpokesman(MediaVmeSpokesman *speakers)
{
    if (speakers == nullptr) {
        return VME_GetMaxSpokesman(nullptr);
    }
    VME_USER_INFO_STRU engine{};
    const int32_t ret = VME_GetMaxSpokesman(&engine);
    if (ret != 0) {
        return ret;
    }
    *speakers = MediaVmeSpokesman{};
    speakers->ucDownTtlVol = engine.ucLocalSpeech;
    const uint32_t count = engine.ucTtlUserCnt < VME_MAX_CHANNELS ? engine.ucTtlUserCnt : VME_MAX_CHANNELS;
    speakers->ucTtlUserCnt = static_cast<uint8_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        speakers->astUser[i].ulUserNo = engine.astUser[i].ullUserId;
        speakers->astUser[i].ucEnergy = engine.astUser[i].ucEnergy;
    }
    return 0;
}

// The engine writes back the limits it applied; the caller's record is
// const, so it is given a copy. Mode 0 reads no limits.
int32_t MediaVmeAdapt_SetJitterBufParams(int32_t channel, int32_t mode, const MediaVmeJbParams *params)
{
    if (params == nullptr) {
        return VME_SetJitterBufParams(channel, mode, nullptr);
    }
    int32_t limits[3] = {params->iMinDelay, params->iMaxDelay, params->iPeakInterval};
    return VME_SetJitterBufParams(channel, mode, limits);
}
