// Codecs, payload types, RTP timestamp format, redundancy, RTCP and APP
// data, and the receive side's figures.
#include <atomic>
#include <cstring>

#include "audio_engine/api/vme_api_channel.h"
#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/codec/codec_registry.h"
#include "audio_engine/conf/vme_conf.h"
#include "support/securec.h"

namespace {

// The RTP header gives the payload type seven bits, so the valid numbers are 0 to 127.
constexpr int32_t kPayloadTypeLimit = 128;
// The subtype of an RTCP APP packet is a five-bit field, hence 31.
constexpr uint32_t kAppSubtypeMax = 31;
constexpr int32_t kQualityLogEvery = 10;

// Counts successful quality queries over all channels together. It is atomic because API calls may
// come from several threads without a common lock here.
std::atomic<int32_t> g_qualityCalls {0};
// The sum of the quality readings since the last logged line, over all channels. Logging it sets
// it back to zero.
std::atomic<int32_t> g_qualitySum {0};

// The comparison is case-sensitive and covers the whole name, so "Opus" or "opusx" does not match.
// The size bound keeps it inside the array even if the name has no terminator.
bool IsOpus(const VME_CODEC_PARAMS_STRU &codec)
{
    return strncmp(codec.cCodecName, "opus", sizeof(codec.cCodecName)) == 0;
}

// The Opus rates the receive side accepts here. Opus itself also knows 8000 and 12000, which count
// as invalid in this engine.
bool IsOpusRate(int32_t rate)
{
    return rate == 16000 || rate == 24000 || rate == 48000;
}

// The channel record of a codec call: 3 or the run state's code recorded.
VME_CHANNEL_STRU *CodecChannel(const char *func, int32_t id)
{
    // Most callers have already made this check to order their own errors. It is repeated so that
    // the helper also holds on its own.
    if (!VmeApiRequireState(func, false)) {
        return nullptr;
    }
    VME_CHANNEL_STRU *channel = nullptr;
    return VmeApiChannel(func, id, &channel) ? channel : nullptr;
}

// The send codec of the channel's stream; false when it cannot be read.
bool SendCodec(const VME_CHANNEL_STRU *channel, VME_CODEC_PARAMS_STRU *codec)
{
    VME_ENCODER_RECORD_STRU record {};
    // The output is written only after a successful read. VME_SetRedundancyPT relies on the false
    // result to skip its comparison when there is no send codec to compare with.
    if (VME_Ops()->pfnStreamGetEncoder(channel->hStream, -1, &record) != 0) {
        return false;
    }
    *codec = record.stCodec;
    return true;
}

// A figure of the receive side that needs RTCP: state, out pointer and
// channel checked, then the stream asked.
template <typename T>
int32_t RtcpFigure(const char *func, int32_t id, T *out, const char *failure, uint32_t (*ask)(VME_HANDLE, T *))
{
    // Shared by the network quality and voice quality queries, with T following the type of the
    // output pointer. The pointer is checked before the channel, so a null pointer is reported as
    // an invalid parameter even when the channel id is wrong too.
    if (!VmeApiRequireState(func, false)) {
        return -1;
    }
    if (out == nullptr) {
        return VmeApiFail(func, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_CHANNEL_STRU *record = CodecChannel(func, id);
    if (record == nullptr) {
        return -1;
    }
    // This flag is kept by VME_EnableRTCP. With RTCP off the call fails with a status error before
    // the stream is asked, and *out stays unwritten.
    if (record->iRtcpEnable == 0) {
        return VmeApiFail(func, VME_ERR_STATUS, "---RTCP is Disable");
    }
    const uint32_t ret = ask(record->hStream, out);
    if (ret != 0) {
        return VmeApiFail(func, ret, failure);
    }
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

}  // namespace

// The pointer is tested before it goes to the codec manager, and the manager's own error code
// becomes the last error when it refuses.
int32_t VME_GetNofCodecs(int32_t *count)
{
    static const char *const kFunc = "VME_GetNofCodecs";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (count == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    uint32_t ret = VME_Codec_Mgr_GetSupportNum(count);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Codec_Mgr_GetSupportNum");
    }
    return VmeApiDone(kFunc, VME_LOG_DEBUG);
}

// The codec pointer is required but options may be null, for callers that do not want the encoder
// mode.
int32_t VME_GetCodecInfor(int32_t index, VME_CODEC_PARAMS_STRU *codec, VME_ENC_MODE_STRU *options)
{
    static const char *const kFunc = "VME_GetCodecInfor";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (codec == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    // Tested before the cast to unsigned, where -1 would become 4294967295. Only the lower bound
    // is checked here; the manager's result covers the rest.
    if (index < 0) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM error codec NO.");
    }
    // Receives the mode when the caller passed no options, so the manager is given a valid pointer
    // in both cases.
    VME_ENC_MODE_STRU ignored {};
    uint32_t ret = VME_Codec_Mgr_GetDefaultInfo(static_cast<uint32_t>(index), codec,
                                                options != nullptr ? options : &ignored);
    // These three fields are set whatever the manager put there, and before its result is looked
    // at. They therefore change in the caller's structure even when the call returns -1.
    codec->ucFec = VME_CODEC_UNSET;
    codec->ucLossPercent = VME_CODEC_UNSET;
    codec->iComplexity = 0;
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Codec_Mgr_GetDefaultInfo");
    }
    return VmeApiDone(kFunc, VME_LOG_DEBUG);
}

// Applies up to three steps in a fixed order: the encoder, the encoder mode, then the mixer's send
// frequency. It stops at the first failure, and steps already taken stay in force. Either pointer
// may be null, but not both: a codec alone leaves the mode as it is, and options alone leave the
// codec as it is.
int32_t VME_SetSendCodec(int32_t channel, VME_CODEC_PARAMS_STRU *codec, const VME_ENC_MODE_STRU *options)
{
    static const char *const kFunc = "VME_SetSendCodec";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (codec == nullptr && options == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    if (codec != nullptr) {
        // Writes into the caller's structure, which is why the parameter is not const. Whatever
        // the caller put in these two fields is replaced before the encoder record copies them
        // below.
        codec->ucFec = VME_CODEC_UNSET;
        codec->ucLossPercent = VME_CODEC_UNSET;
        VME_API_LOG(VME_LOG_INFO, "    stEncInst(%s, %d, %d, %d, %d, %d)", codec->cCodecName,
                    static_cast<int>(codec->iChannels), static_cast<int>(codec->iPacketSize),
                    static_cast<int>(codec->iPayloadType), static_cast<int>(codec->iRate),
                    static_cast<int>(codec->iSampleFreq));
    }
    if (options != nullptr) {
        VME_API_LOG(VME_LOG_INFO, "    stEncMode(%d, %d)", static_cast<int>(options->iOption[1]),
                    static_cast<int>(options->iOption[0]));
    }
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiChannel(kFunc, channel, &record)) {
        return -1;
    }
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    if (codec != nullptr) {
        const auto pt = static_cast<uint32_t>(codec->iPayloadType);
        uint32_t redPt = 0;
        // A payload number already used for telephone events or redundancy is refused, because the
        // receiver tells the packets apart by that number. With events on 101, a codec asking for
        // 101 fails. If the redundancy number cannot be read, that half of the test is skipped.
        if (pt == record->uiDtmfPayloadType ||
            (ops->pfnNetateGetRedPt(record->hAdapter, &redPt) == 0 && pt == redPt)) {
            return VmeApiFail(kFunc, VME_ERR_INVALPARAM, ", INVALID PARAM");
        }
        // Copies the codec by value after the two unset fields were written, so the engine gets
        // the adjusted version.
        VME_ENCODER_RECORD_STRU encoder {0, -1, *codec};
        uint32_t ret = VME_EngineRun_SetSendCodec(record, &encoder);
        if (ret != 0) {
            return VmeApiFail(kFunc, ret, ", VME_EngineRun_SetEncoder");
        }
    }
    if (options != nullptr) {
        uint32_t ret = ops->pfnStreamSetEncMode(record->hStream, options);
        if (ret != 0) {
            return VmeApiFail(kFunc, ret, ", VME_EngineRun_SetEncoder");
        }
    }
    // Comes last so that the mixer changes its frequency for this channel only once the encoder,
    // and the mode if given, have been accepted.
    if (codec != nullptr) {
        uint32_t ret = VME_Conf_SetChannelSendFreq(channel, static_cast<uint32_t>(codec->iSampleFreq));
        if (ret != 0) {
            return VmeApiFail(kFunc, ret, ", VME_Stream_SetEncoder");
        }
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

// Either output may be null, but not both. The codec is read first, so a failure to read the mode
// returns -1 with *codec already filled.
int32_t VME_GetCurrentSendCodec(int32_t channel, VME_CODEC_PARAMS_STRU *codec, VME_ENC_MODE_STRU *options)
{
    static const char *const kFunc = "VME_GetCurrentSendCodec";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (codec == nullptr && options == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiChannel(kFunc, channel, &record)) {
        return -1;
    }
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    if (codec != nullptr) {
        VME_ENCODER_RECORD_STRU encoder {};
        uint32_t ret = ops->pfnStreamGetEncoder(record->hStream, -1, &encoder);
        if (ret != 0) {
            return VmeApiFail(kFunc, ret, ", VME_Stream_GetEncoder");
        }
        *codec = encoder.stCodec;
        // The loss percentage is not reported through this call: the value from the stream is
        // replaced by the unset mark.
        codec->ucLossPercent = VME_CODEC_UNSET;
        // Complexity is passed on for Opus alone. Other codecs show 0, whatever the encoder record
        // holds.
        if (!IsOpus(*codec)) {
            codec->iComplexity = 0;
        }
        VME_API_LOG(VME_LOG_INFO,
                    "VME_GetCurrentSendCodec : %s, pt:%d, freq:%d, channels:%d, rate:%d, packsize:%d, complexity:%d",
                    codec->cCodecName, static_cast<int>(codec->iPayloadType), static_cast<int>(codec->iSampleFreq),
                    static_cast<int>(codec->iChannels), static_cast<int>(codec->iRate),
                    static_cast<int>(codec->iPacketSize), static_cast<int>(codec->iComplexity));
    }
    if (options != nullptr) {
        uint32_t ret = ops->pfnStreamGetEncMode(record->hStream, options);
        if (ret != 0) {
            return VmeApiFail(kFunc, ret, ", VME_Stream_GetEncoder");
        }
    }
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

// Maps a payload number to a decoder for incoming packets. The structure may be changed on the
// way, since an unusable Opus rate is corrected in place.
int32_t VME_SetRecvPayloadType(int32_t channel, VME_CODEC_PARAMS_STRU *codec)
{
    static const char *const kFunc = "VME_SetRecPayloadType";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (codec == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    // Must come before the cast in the comparison with the event number further down, so that no
    // negative value gets that far.
    if (codec->iPayloadType < 0 || codec->iPayloadType >= kPayloadTypeLimit) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM:error PT");
    }
    // A wrong Opus rate is corrected instead of refused: 44100 becomes 16000, and the caller sees
    // the new value in its structure. Other codecs keep the rate they were given.
    if (IsOpus(*codec) && !IsOpusRate(codec->iSampleFreq)) {
        VME_API_LOG(VME_LOG_INFO, ". VME_SetRecvPayloadType : %s,Invalid Samplerate:%d", codec->cCodecName,
                    static_cast<int>(codec->iSampleFreq));
        codec->iSampleFreq = 16000;
        VME_API_LOG(VME_LOG_INFO, ". VME_SetRecvPayloadType : %s,Get default Samplerate:%d", codec->cCodecName,
                    static_cast<int>(codec->iSampleFreq));
    }
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiChannel(kFunc, channel, &record)) {
        return -1;
    }
    // Incoming telephone events are recognised by this number, so a decoder mapped to it would
    // clash with them. VME_SetDTMFPayloadType keeps the value.
    if (static_cast<uint32_t>(codec->iPayloadType) == record->uiDtmfPayloadType) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, ", INVALID PARAM:error PT = 2833pt");
    }
    uint32_t ret = VME_Ops()->pfnStreamSetDecoderMap(record->hStream, codec);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Stream_SetDecoderMap");
    }
    VME_API_LOG(VME_LOG_INFO,
                "<-- VME_SetRecvPayloadType(%d, cCodecName = %s, iPayloadType = %d,iChannels = %d,iPacketSize = "
                "%d,iSampleFreq = %d,iRate = %d)",
                static_cast<int>(channel), codec->cCodecName, static_cast<int>(codec->iPayloadType),
                static_cast<int>(codec->iChannels), static_cast<int>(codec->iPacketSize),
                static_cast<int>(codec->iSampleFreq), static_cast<int>(codec->iRate));
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

// Hands out the stream's decoder description with two fields overwritten. Unlike
// VME_GetCurrentSendCodec, it reports a complexity of 0 for Opus as well.
int32_t VME_GetRecvCodec(int32_t channel, VME_CODEC_PARAMS_STRU *codec)
{
    static const char *const kFunc = "VME_GetRecCodec";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (codec == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiChannel(kFunc, channel, &record)) {
        return -1;
    }
    uint32_t ret = VME_Ops()->pfnStreamGetDecoder(record->hStream, codec);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Stream_GetDecoder");
    }
    codec->ucLossPercent = VME_CODEC_UNSET;
    codec->iComplexity = 0;
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

int32_t VME_SetRTPTimeStampFormat(int32_t channel, uint32_t format)
{
    static const char *const kFunc = "VME_SetRTPTimeStampFormat";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    // The argument is unsigned, so this one test leaves just 0 and 1.
    if (format >= 2) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, ", INVALID PARAM");
    }
    VME_CHANNEL_STRU *record = CodecChannel(kFunc, channel);
    if (record == nullptr) {
        return -1;
    }
    VME_Ops()->pfnStreamSetTsFormat(record->hStream, format);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

// Gives redundancy packets their own payload number. The number must differ from those of the send
// codec and of telephone events, and the adaptation object stores it, not the stream.
int32_t VME_SetRedundancyPT(int32_t channel, uint32_t payloadType)
{
    static const char *const kFunc = "VME_SetRedundancyPT";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if ((payloadType & 0x80U) != 0) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_CHANNEL_STRU *record = CodecChannel(kFunc, channel);
    if (record == nullptr) {
        return -1;
    }
    VME_CODEC_PARAMS_STRU codec {};
    // The counterpart of the check in VME_SetSendCodec, so the two numbers are kept apart
    // whichever is set first. When no send codec can be read the comparison is skipped, so
    // redundancy may be set up before the codec.
    if (SendCodec(record, &codec) && static_cast<uint32_t>(codec.iPayloadType) == payloadType) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, ", Same PT with Codec!");
    }
    if (payloadType == record->uiDtmfPayloadType) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, ", Same PT with 2833!");
    }
    uint32_t ret = VME_Ops()->pfnNetateSetRedPt(record->hAdapter, payloadType);
    if (ret != 0) {
        return VmeApiFail("VME_AdaptNetATE_SetREDPt", ret, ", VME_NetATE_SetREDPt");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_SetRedundancyPTMode(int32_t channel, uint32_t mode)
{
    static const char *const kFunc = "VME_SetRedundancyPTMode";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    VME_API_LOG(VME_LOG_INFO, "Call beg: VME_SetRedundancyPTMode(%d, %d)", static_cast<int>(channel),
                static_cast<int>(mode));
    // Leaves 0 and 1 as the valid modes. The arguments are logged before this test, so a refused
    // mode can still be seen in the log.
    if (mode >= 2) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, ", INVALID PARAM");
    }
    VME_CHANNEL_STRU *record = CodecChannel(kFunc, channel);
    if (record == nullptr) {
        return -1;
    }
    uint32_t ret = VME_Ops()->pfnNetateSetRedMode(record->hAdapter, mode);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, ", VME_AdaptNetATE_SetREDMode");
    }
    VME_API_LOG(VME_LOG_INFO, "Call end: VME_SetRedundancyPTMode");
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

int32_t VME_GetJBAdjustFig(int32_t channel, int32_t *netDelay, int32_t *totalDelay, int32_t *count)
{
    static const char *const kFunc = "VME_GetJBAdjustFig";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    // One stream call fills all three figures, so a caller interested in just one still has to
    // supply the other two pointers.
    if (netDelay == nullptr || totalDelay == nullptr || count == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_CHANNEL_STRU *record = CodecChannel(kFunc, channel);
    if (record == nullptr) {
        return -1;
    }
    uint32_t ret = VME_Ops()->pfnStreamGetJbAdjustFig(record->hStream, netDelay, totalDelay, count);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Stream_GetJBAdjustFig");
    }
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

// Gets the figure through RtcpFigure, which makes all the checks. The code around it just thins
// out the log, and failed queries do not count towards it.
int32_t VME_GetNetworkQuality(int32_t channel, int32_t *quality)
{
    static const char *const kFunc = "VME_GetNetworkQuality";
    const int32_t ret = RtcpFigure(kFunc, channel, quality, "---VME_Stream_GetNetworkQuality err",
                                   VME_Ops()->pfnStreamGetNetworkQuality);
    if (ret == 0) {
        // fetch_add returns the count before this call, so successful calls 1, 11, 21 and so on
        // write a line. The line shows the sum of the readings since the previous one: if all
        // readings are 4 and one thread calls, call 1 logs 0 and call 11 logs 40.
        if (g_qualityCalls.fetch_add(1) % kQualityLogEvery == 0) {
            VME_API_LOG(VME_LOG_INFO, "<-- VME_GetNetworkQuality(netQuality = %d)",
                        static_cast<int>(g_qualitySum.exchange(0)));
        }
        // Added after the log step, so the current reading belongs to the next line. RtcpFigure
        // has already refused a null pointer whenever ret is 0.
        g_qualitySum.fetch_add(*quality);
    }
    return ret;
}

// Takes the same path and the same RTCP requirement as VME_GetNetworkQuality, with a float as the
// figure. It adds no logging on success.
int32_t VME_GetVQMResult(int32_t channel, float *mos)
{
    return RtcpFigure("VME_GetVQMResult", channel, mos, "---VME_Stream_GetNetworkQualityByMos err",
                      VME_Ops()->pfnStreamGetMos);
}

int32_t VME_EnableRTCP(int32_t channel, int32_t enable)
{
    static const char *const kFunc = "VME_EnableRTCP";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    VME_API_LOG(VME_LOG_INFO, "--> VME_EnableRTCP(iChannel = %d,iEnable = %d)", static_cast<int>(channel),
                static_cast<int>(enable));
    VME_CHANNEL_STRU *record = CodecChannel(kFunc, channel);
    if (record == nullptr) {
        return -1;
    }
    // Any non-zero argument counts as on, so the stream and the record hold exactly 0 or 1.
    const int32_t flag = enable != 0 ? 1 : 0;
    VME_Ops()->pfnStreamEnableRtcp(record->hStream, flag);
    // RtcpFigure and VME_SendAPPData test this copy rather than asking the stream, so it must
    // change together with the stream's setting.
    record->iRtcpEnable = flag;
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_SendAPPData(int32_t channel, const VME_APP_DATA_STRU *data)
{
    static const char *const kFunc = "VME_SendAPPData";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    // RTCP APP data is made of whole 32-bit words, so a length of 6 is refused while 8 passes. A
    // length of 0 passes too, provided the data pointer is not null. The first test guards the
    // others, which read through the pointer.
    if (data == nullptr || data->ucSubtype > kAppSubtypeMax || data->pucData == nullptr ||
        data->uiLength > VME_APP_DATA_MAX_BYTES || data->uiLength % 4 != 0) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_CHANNEL_STRU *record = CodecChannel(kFunc, channel);
    if (record == nullptr) {
        return -1;
    }
    // APP data travels in RTCP packets, so it needs RTCP switched on as well as a channel that is
    // sending.
    if (record->iRtcpEnable == 0) {
        return VmeApiFail(kFunc, VME_ERR_STATUS, "---RTCP is Disable");
    }
    if (record->iSending != 1) {
        return VmeApiFail(kFunc, VME_ERR_STATUS, "---This Channel is NOT Sending");
    }
    uint32_t ret = VME_Ops()->pfnStreamSendAppData(record->hStream, data);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Stream_SendAPPData err");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

// Registers the receiver of incoming APP data on the channel's stream. The user pointer is handed
// on unexamined and may be null.
int32_t VME_SetAPPDataCallBack(int32_t channel, VME_AppDataCallback callback, void *user)
{
    static const char *const kFunc = "VME_SetAPPDataCallBack";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    // A null callback is an error, so this call cannot be used to remove one that was registered
    // before.
    if (callback == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_CHANNEL_STRU *record = CodecChannel(kFunc, channel);
    if (record == nullptr) {
        return -1;
    }
    VME_Ops()->pfnStreamSetAppCallback(record->hStream, callback, user);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}
