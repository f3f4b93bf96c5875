// Send stream: encoder setting and change, PCM buffering, encoding,
// packing and telephone events.
#include "audio_engine/stream/vme_stream_send.h"

#include <cstring>

#include "audio_engine/codec/codec_registry.h"
#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os_guard.h"
#include "audio_engine/vme_ops.h"
#include "audio_engine/vqm/vme_vqm.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kCodecNotRegistered = 24578;
constexpr int32_t kMaxBufferedMs = 240;
constexpr int32_t kMaxFrameBytes = 1500;
constexpr int32_t kMaxInputSamples = 480;
constexpr uint8_t kDefaultEventPt = 101;
constexpr uint32_t kDefaultEventDuration = 120;
constexpr uint32_t kDefaultEventVolume = 10;
constexpr uint32_t kOpusWireRate = 48000;
constexpr VME_DTMF_SETTINGS_STRU kDefaultTone = {120, 120, 10};
constexpr uint8_t kSilentLevel = 127;

bool IsOpus(const char *name)
{
    return strncmp(name, "opus", VME_CODEC_NAME_LEN) == 0;
}

bool IsG711(const char *name)
{
    return strncmp(name, "PCMA", VME_CODEC_NAME_LEN) == 0 || strncmp(name, "PCMU", VME_CODEC_NAME_LEN) == 0;
}

void FreeEncoder(VME_CODEC_INST_STRU *&encoder)
{
    if (encoder != nullptr) {
        if (encoder->instance != nullptr && encoder->ops != nullptr && encoder->ops->encDestroy != nullptr) {
            encoder->ops->encDestroy(encoder->instance);
        }
        (void)VME_Codec_Mgr_Free(encoder);
        encoder = nullptr;
    }
}

void ClearStore(VME_STREAM_SEND_STRU &s)
{
    s.lFrameCount = 0;
    s.lBitsLength = 0;
    s.lPackSamples = 0;
}

// Makes and initialises a new encoder for the record; 0 or 16390.
uint32_t MakeEncoder(VME_STREAM_SEND_STRU &s, const VME_CODEC_PARAMS_STRU &codec, VME_CODEC_INST_STRU *&out)
{
    VME_CODEC_INST_STRU *encoder = nullptr;
    if (VME_Codec_Mgr_GetCodec(codec.cCodecName, &encoder) != 0 || encoder->ops->encCreate(encoder) != 0) {
        (void)VME_Codec_Mgr_Free(encoder);
        return VME_SEND_ERR_NO_ENCODER;
    }
    VME_CODEC_INFO_STRU info {};
    if (VME_Codec_Mgr_GetCodecInfo(&codec, &s.stOptions, &info) != 0 ||
        encoder->ops->encCtl(encoder->instance, VME_CODEC_CTL_INIT, &info) != 0) {
        VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "enc control err %d!\n", -1);
    }
    out = encoder;
    return 0;
}

// Applies a pending encoder change before the next frame.
void ApplyChange(VME_STREAM_SEND_STRU &s)
{
    VME_CODEC_INFO_STRU info {};
    (void)VME_Codec_Mgr_GetCodecInfo(&s.stCodec, &s.stOptions, &info);
    if (s.uiChangeState == 2) {
        (void)s.pstEncoder->ops->encCtl(s.pstEncoder->instance, VME_CODEC_CTL_APPLY, &info);
    } else {
        FreeEncoder(s.pstEncoder);
        s.pstEncoder = s.pstWaiting;
        s.pstWaiting = nullptr;
        if (s.lEncoderRate != 0) {
            s.ucReset = 1;
        }
    }
    s.uiChangeState = 0;
    s.lSamplesPerPacket = s.stCodec.iPacketSize;
    s.lEncoderRate = s.stCodec.iSampleFreq;
    s.ucPayloadType = static_cast<uint8_t>(s.stCodec.iPayloadType);
    s.lSamplesPerFrame = info.encFrameLength != 0
                             ? static_cast<int32_t>(info.encFrameLength)
                             : (info.frameLengthCount > 0 ? info.frameLengths[info.frameLengthCount - 1] : 0);
    VME_Rtp_SetSendClockRate(s.pstSession, static_cast<uint32_t>(s.lEncoderRate));
    VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_INFO, "StreamSend_EncChange channel %d freq %d recordFrameParam valid %d!",
            s.lChannel, s.lEncoderRate, 0);
    (void)VmeStreamSendSetRecordCreateResample(&s);
    VME_Ops()->pfnHookCodecInfo(s.lChannel, VME_HOOK_POINT_ENCODED, s.stCodec.cCodecName, s.lEncoderRate);
}

// Writes one RTP packet into the pool's queue.
struct SvcSizes {
    const VME_RTP_SVC_DESC_STRU *description;
    uint16_t high;
    uint16_t middle;
};

void RtpSend(VME_STREAM_SEND_STRU &s, const uint8_t *payload, uint32_t length, uint32_t tsOffset, uint32_t advance,
             VME_PacketPool *pool, uint8_t payloadType, uint32_t now, const SvcSizes &svc = SvcSizes{nullptr, 0, 0})
{
    if (length == 0) {
        return;
    }
    VME_PACKET_STRU *packet = nullptr;
    if (VME_Packet_GetEmptyPack(pool, &packet) != 0) {
        if (svc.description != nullptr) {
            VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, ". StreamSend_RTPSend, Packet Not Enough, err = 0x%x",
                    VME_SEND_ERR_OVERFLOW);
        } else {
            VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "NetSend Packetpool is full!");
        }
        return;
    }
    VME_RTP_FIELDS_STRU &rtp = packet->u.stRtp;
    rtp = VME_RTP_FIELDS_STRU{};
    rtp.ucMarker = s.ucMarker;
    rtp.ucPayloadType = payloadType;
    rtp.uiAdvanceSeq = advance;
    rtp.uiTsOffset = tsOffset;
    rtp.pucPayload = const_cast<uint8_t *>(payload);
    rtp.uiPayloadLen = length;
    rtp.stExt.ucDataTypeMarker = s.ucDataTypeMarker;
    rtp.stExt.ucAudioLevel = s.ucUpLevel;
    // The layer sizes as the layer element lists them (highest layer
    // first): the network adaptation cuts redundant copies by them.
    if (svc.description != nullptr && svc.description->ucLayers >= 3) {
        rtp.stExt.ausLayerSize[0] = svc.high;
        rtp.stExt.ausLayerSize[1] = svc.middle;
    } else if (svc.description != nullptr && svc.description->ucLayers == 2) {
        rtp.stExt.ausLayerSize[0] = svc.middle;
    }
    if (VME_RtpRtcp_PackRtpPacket(s.pstSession, packet, svc.description, svc.high, svc.middle) != 0) {
        VME_PacketPool_FreePack(packet);
        return;
    }
    packet->uiTime = now;
    rtp.iFrameTime = static_cast<int32_t>(s.uiLastEncodeTime);
    VME_PacketPool_PutPack(pool, packet);
}

uint32_t WireOffset(const VME_STREAM_SEND_STRU &s, uint32_t tsOffset)
{
    if (s.uiTsFormat == 1 && IsOpus(s.stCodec.cCodecName) && s.lEncoderRate > 0) {
        return static_cast<uint32_t>(static_cast<uint64_t>(tsOffset) * kOpusWireRate /
                                     static_cast<uint32_t>(s.lEncoderRate));
    }
    return tsOffset;
}

// A packet's payload passes the encoder-output hook point (whose data
// hook may shorten or lengthen it within capacity) and is sent.
void TraceAndSend(VME_STREAM_SEND_STRU &s, uint8_t *payload, int32_t length, uint32_t capacity, uint32_t tsOffset,
                  VME_PacketPool *pool, uint8_t payloadType, uint32_t now, uint32_t kind, uint32_t count)
{
    VME_Ops()->pfnHookTraceCoded(s.lChannel, VME_HOOK_POINT_ENCODED, payload, &length, capacity, payloadType, kind,
                                 count, tsOffset);
    if (length > 0) {
        RtpSend(s, payload, static_cast<uint32_t>(length), tsOffset, 1, pool, payloadType, now);
    }
}

// The stored frames first..last in one packet.
void PackAndSend(VME_STREAM_SEND_STRU &s, int32_t first, int32_t last, VME_PacketPool *pool, uint8_t payloadType,
                 uint32_t now)
{
    if (first > last) {
        return;
    }
    const uint32_t kind = s.astFrame[last].uiKind;
    const VME_CODEC_OPS_STRU *ops = s.pstEncoder->ops;
    if (ops->pack != nullptr) {
        VME_CODEC_PACK_FRAME_STRU frames[VME_SEND_FRAMES] {};
        for (int32_t i = first; i <= last; ++i) {
            frames[i - first] = {0, s.aucBits + s.astFrame[i].uiOffset, s.astFrame[i].lLength, 0};
        }
        uint8_t payload[VME_PACKET_DATA_SIZE];
        int32_t length = 0;
        int32_t ret = ops->pack(s.pstEncoder->instance, frames, last - first + 1, payload, &length);
        if (ret == 0 && length > 0) {
            TraceAndSend(s, payload, length, sizeof(payload), WireOffset(s, s.astFrame[first].uiTsOffset), pool,
                         payloadType, now, kind, static_cast<uint32_t>(last - first + 1));
            return;
        }
        VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "Pack Function Err: %x\n", static_cast<unsigned>(ret));
        // One packet per frame instead.
        for (int32_t i = first; i <= last; ++i) {
            ret = ops->pack(s.pstEncoder->instance, &frames[i - first], 1, payload, &length);
            if (ret != 0) {
                VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "Pack Function Err: %x\n", static_cast<unsigned>(ret));
                return;
            }
            TraceAndSend(s, payload, length, sizeof(payload), WireOffset(s, s.astFrame[i].uiTsOffset), pool,
                         payloadType, now, s.astFrame[i].uiKind, 1);
        }
        return;
    }
    // Without a repacketizer the frames' bits lie back to back in the store.
    int32_t length = 0;
    for (int32_t i = first; i <= last; ++i) {
        length += s.astFrame[i].lLength;
    }
    const uint32_t offset = s.astFrame[first].uiOffset;
    uint32_t capacity = static_cast<uint32_t>(sizeof(s.aucBits)) - offset;
    capacity = capacity < VME_PACKET_DATA_SIZE ? capacity : VME_PACKET_DATA_SIZE;
    TraceAndSend(s, s.aucBits + offset, length, capacity, WireOffset(s, s.astFrame[first].uiTsOffset), pool,
                 payloadType, now, kind, static_cast<uint32_t>(last - first + 1));
}

void SendEventWord(VME_STREAM_SEND_STRU &s, uint32_t word, uint32_t advance, VME_PacketPool *pool, uint32_t now)
{
    uint8_t payload[4];
    payload[0] = static_cast<uint8_t>(word & 0xFF);
    payload[1] = static_cast<uint8_t>((((word >> 8) & 1U) << 7) | ((word >> 10) & 0x3F));
    payload[2] = static_cast<uint8_t>(word >> 24);
    payload[3] = static_cast<uint8_t>(word >> 16);
    RtpSend(s, payload, sizeof(payload), WireOffset(s, s.uiEventTsOffset), advance, pool, s.ucEventPt, now);
}

// Telephone events take the place of the audio while they run.
void RunEvent(VME_STREAM_SEND_STRU &s, uint32_t frameTsOffset, VME_PacketPool *pool, uint32_t now)
{
    if (s.lEventNext >= s.lEventWords) {
        uint32_t digit = s.aucDigits[0];
        s.lDigitCount--;
        (void)memmove_s(s.aucDigits, sizeof(s.aucDigits), s.aucDigits + 1, static_cast<size_t>(s.lDigitCount));
        uint32_t count = 0;
        if (VME_TelEvent_Plan(&s.stEventParams, digit, static_cast<uint32_t>(s.lSamplesPerPacket), s.auiEventWords,
                              VME_SEND_EVENT_WORDS, &count, static_cast<uint32_t>(s.lEncoderRate)) != 0) {
            VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "telephone event of digit %u refused", digit);
            return;
        }
        s.lEventWords = static_cast<int32_t>(count);
        s.lEventNext = 0;
        s.uiEventTsOffset = s.lFrameCount > 0 ? s.astFrame[0].uiTsOffset : frameTsOffset;
        s.ucMarker = 1;
        s.lEventSamples = s.lSamplesPerFrame;
    }
    if (s.lEventSamples >= s.lSamplesPerPacket) {
        s.lEventSamples -= s.lSamplesPerPacket;
        SendEventWord(s, s.auiEventWords[s.lEventNext++], 1, pool, now);
        s.ucMarker = 0;
        if (s.lEventWords - s.lEventNext == 1) {
            // The end payload three times; the third repeats the second's
            // sequence number.
            uint32_t end = s.auiEventWords[s.lEventNext++];
            SendEventWord(s, end, 1, pool, now);
            SendEventWord(s, end, 1, pool, now);
            SendEventWord(s, end, 0, pool, now);
        }
    }
    ClearStore(s);
}

// Starts the next queued in-band digit when the generator is idle (with
// the DTMF lock held).
void StartQueuedDigit(VME_STREAM_SEND_STRU &s, int32_t rate)
{
    if (VME_Dtmf_GetState(s.pstDtmf) != 0 || s.lToneDigitCount == 0) {
        return;
    }
    uint32_t digit = s.aucToneDigits[0];
    s.lToneDigitCount--;
    (void)memmove_s(s.aucToneDigits, sizeof(s.aucToneDigits), s.aucToneDigits + 1,
                    static_cast<size_t>(s.lToneDigitCount));
    if (VME_Dtmf_Init(s.pstDtmf, &s.stToneParams, 1, static_cast<uint32_t>(rate)) != 0 ||
        VME_Dtmf_Start(s.pstDtmf, digit) != 0) {
        VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "in-band digit %u could not start", digit);
    }
}

// While a queued in-band digit plays, 10 ms of its tone replace the
// captured PCM; true when tone holds them.
bool InbandTone(VME_STREAM_SEND_STRU &s, int32_t rate, int16_t *tone)
{
    const uint32_t samples = static_cast<uint32_t>(rate / 100);
    if (s.pstDtmf == nullptr || samples == 0 || samples > static_cast<uint32_t>(kMaxInputSamples)) {
        return false;
    }
    {
        VmeLockGuard guard(s.hDtmfLock);
        StartQueuedDigit(s, rate);
        if (VME_Dtmf_GetState(s.pstDtmf) == 0) {
            return false;
        }
    }
    VME_DTMF_BUFFER_STRU buffer {tone, samples};
    return VME_Dtmf_Generate(s.pstDtmf, &buffer) == 0 && buffer.count == samples;
}

constexpr uint32_t VME_SEND_ERR_NOT_ENOUGH = 16403;

struct EncodedFrame {
    uint8_t bits[kMaxFrameBytes];
    VME_CODEC_ENCODE_STRU record;
    uint32_t tsOffset;
};

// Takes one encoder frame of the buffered PCM and encodes it: 0, 16403
// when less than a frame is buffered, 16387 on an encoder failure.
uint32_t EncodeNext(VME_STREAM_SEND_STRU &s, EncodedFrame &out)
{
    const int32_t perMs = s.lEncoderRate / 1000;
    const int32_t frameMs = s.lSamplesPerFrame / perMs;
    if (s.lBufferedMs < frameMs || s.lBufferedSamples < s.lSamplesPerFrame) {
        return VME_SEND_ERR_NOT_ENOUGH;
    }
    int16_t pcm[VME_SEND_PCM_SAMPLES];
    (void)memcpy_s(pcm, sizeof(pcm), s.asPcm, sizeof(int16_t) * static_cast<size_t>(s.lSamplesPerFrame));
    out.tsOffset = s.uiPcmTsOffset;
    const int32_t remaining = s.lBufferedSamples - s.lSamplesPerFrame;
    if ((s.lBufferedMs - frameMs) * perMs == remaining) {
        (void)memmove_s(s.asPcm, sizeof(s.asPcm), s.asPcm + s.lSamplesPerFrame,
                        sizeof(int16_t) * static_cast<size_t>(remaining));
        s.lBufferedSamples = remaining;
        s.lBufferedMs -= frameMs;
        s.uiPcmTsOffset += static_cast<uint32_t>(s.lSamplesPerFrame);
    } else {
        s.lBufferedSamples = 0;
        s.lBufferedMs = 0;
    }
    out.record = VME_CODEC_ENCODE_STRU{pcm, s.lSamplesPerFrame, 0, 0, out.bits, 0, 0};
    int32_t ret = s.pstEncoder->ops->encode(s.pstEncoder->instance, &out.record);
    out.record.pcm = nullptr;  // the samples were on this stack
    if (ret != 0) {
        VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "Encoder Function Err: %x\n", static_cast<unsigned>(ret));
        return VME_SEND_ERR_ENCODE;
    }
    return 0;
}

// Adds an encoded frame to the store (refused, with a log, when full).
void StoreFrame(VME_STREAM_SEND_STRU &s, const EncodedFrame &frame, uint32_t now)
{
    const int32_t length = frame.record.outputLength;
    s.lPackSamples += s.lSamplesPerFrame;
    if (s.lFrameCount == VME_SEND_FRAMES || s.lBitsLength + length > VME_SEND_BITS_BYTES) {
        VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "Frm Info Buf Overflow!\n");
        return;
    }
    (void)memcpy_s(s.aucBits + s.lBitsLength, sizeof(s.aucBits) - static_cast<size_t>(s.lBitsLength), frame.bits,
                   static_cast<size_t>(length));
    s.astFrame[s.lFrameCount++] = VME_SEND_FRAME_STRU{frame.record.frameIndicator,
                                                      static_cast<uint32_t>(s.lBitsLength), length, frame.tsOffset, now};
    s.lBitsLength += length;
}

// Packs the stream's stored frames into its layer payload (one frame at a
// time when the module refuses them together).
void PackSvc(VME_STREAM_SEND_STRU &s)
{
    s.lSvcLength = 0;
    const VME_CODEC_OPS_STRU *ops = s.pstEncoder->ops;
    VME_CODEC_PACK_FRAME_STRU frames[VME_SEND_FRAMES] {};
    for (int32_t i = 0; i < s.lFrameCount; ++i) {
        frames[i] = {0, s.aucBits + s.astFrame[i].uiOffset, s.astFrame[i].lLength, 0};
    }
    if (ops->pack == nullptr) {
        (void)memcpy_s(s.aucSvc, sizeof(s.aucSvc), s.aucBits, static_cast<size_t>(s.lBitsLength));
        s.lSvcLength = s.lBitsLength;
        return;
    }
    int32_t length = 0;
    int32_t ret = ops->pack(s.pstEncoder->instance, frames, s.lFrameCount, s.aucSvc, &length);
    if (ret == 0) {
        s.lSvcLength = length;
        return;
    }
    VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, ". StreamSend_EncPackSvc, Pack Function failed, err = 0x%x",
            static_cast<unsigned>(ret));
    for (int32_t i = 0; i < s.lFrameCount; ++i) {
        uint8_t one[VME_PACKET_DATA_SIZE];
        ret = ops->pack(s.pstEncoder->instance, &frames[i], 1, one, &length);
        if (ret != 0 || s.lSvcLength + length > static_cast<int32_t>(sizeof(s.aucSvc))) {
            VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR,
                    ". StreamSend_EncPackSvc, Pack Function for one frame failed, err = 0x%x",
                    static_cast<unsigned>(ret));
            return;
        }
        (void)memcpy_s(s.aucSvc + s.lSvcLength, sizeof(s.aucSvc) - static_cast<size_t>(s.lSvcLength), one,
                       static_cast<size_t>(length));
        s.lSvcLength += length;
    }
}

}  // namespace

uint32_t VME_StreamSend_Create(VME_STREAM_SEND_STRU **out, VME_RTP_SESSION_STRU *session, int32_t channel)
{
    if (out == nullptr) {
        return VME_SEND_ERR_ARGS;
    }
    *out = nullptr;
    auto *s = static_cast<VME_STREAM_SEND_STRU *>(VME_malloc(sizeof(VME_STREAM_SEND_STRU)));
    if (s == nullptr) {
        return VME_SEND_ERR_CREATE;
    }
    (void)memset_s(s, sizeof(*s), 0, sizeof(*s));
    s->hEncLock = VME_OS_CriticalSection_Create();
    s->hDtmfLock = VME_OS_CriticalSection_Create();
    if (s->hEncLock == nullptr || s->hDtmfLock == nullptr || VME_Dtmf_Create(&s->pstDtmf, nullptr) != 0) {
        VME_StreamSend_Destroy(s);
        return VME_SEND_ERR_CREATE;
    }
    s->stToneParams = kDefaultTone;
    s->lChannel = channel;
    s->lHighestLossPercent = -1;
    s->pstSession = session;
    s->ucEventPt = kDefaultEventPt;
    s->stEventParams = VME_TEL_EVENT_REQ_STRU{kDefaultEventDuration, kDefaultEventVolume};
    VME_RTP_ResetUserInfo(&s->stUserInfo);
    s->ucUpLevel = kSilentLevel;
    s->ucPrimary = 1;
    *out = s;
    return 0;
}

void VME_StreamSend_Destroy(VME_STREAM_SEND_STRU *s)
{
    if (s == nullptr) {
        return;
    }
    FreeEncoder(s->pstEncoder);
    FreeEncoder(s->pstWaiting);
    if (s->pstDtmf != nullptr) {
        (void)VME_Dtmf_Destroy(s->pstDtmf);
    }
    pcm_resample_destroy(s->pstToRecord);
    pcm_resample_destroy(s->pstFromRecord);
    (void)VME_OS_CriticalSection_Delete(s->hEncLock);
    (void)VME_OS_CriticalSection_Delete(s->hDtmfLock);
    VME_free(s);
}

uint32_t VME_Stream_SetEncoder(VME_STREAM_SEND_STRU *s, const VME_CODEC_PARAMS_STRU *codec,
                               const VME_ENC_MODE_STRU *options)
{
    if (s == nullptr || (codec == nullptr && options == nullptr)) {
        return VME_SEND_ERR_ARGS;
    }
    VME_CODEC_PARAMS_STRU record = codec != nullptr ? *codec : s->stCodec;
    if (codec != nullptr) {
        uint32_t check = VME_Codec_Mgr_CheckEncParams(&record);
        if (check != 0) {
            return check == kCodecNotRegistered ? VME_SEND_ERR_NOT_REGISTERED : VME_SEND_ERR_PARAM;
        }
    } else if (s->pstEncoder == nullptr && s->pstWaiting == nullptr) {
        return VME_SEND_ERR_ARGS;
    }
    VmeLockGuard guard(s->hEncLock);
    record.iComplexity = s->lComplexity;
    if (options != nullptr) {
        s->stOptions.iOption[0] = options->iOption[0] != 0 ? 1 : 0;
        s->stOptions.iOption[1] = options->iOption[1] != 0 ? 1 : 0;
    }
    const bool newCodec = strncmp(record.cCodecName, s->stCodec.cCodecName, VME_CODEC_NAME_LEN) != 0 ||
                          s->pstWaiting != nullptr ||
                          (IsOpus(record.cCodecName) && record.iSampleFreq != s->stCodec.iSampleFreq);
    if (newCodec) {
        FreeEncoder(s->pstWaiting);
        uint32_t ret = MakeEncoder(*s, record, s->pstWaiting);
        if (ret != 0) {
            return ret;
        }
        s->uiChangeState = 1;
    } else {
        s->uiChangeState = 2;
    }
    const bool rateChanged = record.iSampleFreq != s->stCodec.iSampleFreq;
    s->stCodec = record;
    s->lLowestRate = s->lLowestRate == 0 || record.iRate < s->lLowestRate ? record.iRate : s->lLowestRate;
    s->lHighestRate = record.iRate > s->lHighestRate ? record.iRate : s->lHighestRate;
    if (record.ucLossPercent != VME_CODEC_UNSET && record.ucLossPercent > s->lHighestLossPercent) {
        s->lHighestLossPercent = record.ucLossPercent;
    }
    // The voice-quality monitor follows the send bit rate.
    const VME_VQM_SEND_VALUES_STRU rate{record.iRate, 0, {0, 0, 0}, 0};
    const uint8_t onlyRate[5] = {1, 0, 0, 0, 0};
    VME_VQM_UpdateSendStat(s->lChannel, &rate, onlyRate);
    if (record.iSampleFreq > 0) {
        int32_t packetMs = record.iPacketSize * 1000 / record.iSampleFreq;
        s->lHighestPacketMs = packetMs > s->lHighestPacketMs ? packetMs : s->lHighestPacketMs;
    }
    if (rateChanged) {
        s->lEventSamples = 0;
        s->lBufferedSamples = 0;
        s->lBufferedMs = 0;
        ClearStore(*s);
    }
    return 0;
}

uint32_t VME_Stream_GetEncoder(VME_STREAM_SEND_STRU *s, VME_CODEC_PARAMS_STRU *codec, VME_ENC_MODE_STRU *options)
{
    if (s == nullptr || (codec == nullptr && options == nullptr)) {
        return VME_SEND_ERR_ARGS;
    }
    VmeLockGuard guard(s->hEncLock);
    if (s->stCodec.cCodecName[0] == '\0') {
        return VME_SEND_ERR_NO_ENCODER;
    }
    if (codec != nullptr) {
        *codec = s->stCodec;
    }
    if (options != nullptr) {
        *options = s->stOptions;
    }
    return 0;
}

uint32_t VME_StreamSend_SetComplexity(VME_STREAM_SEND_STRU *s, int32_t complexity)
{
    if (s == nullptr) {
        return VME_SEND_ERR_ARGS;
    }
    VmeLockGuard guard(s->hEncLock);
    s->lComplexity = complexity;
    if (s->pstEncoder == nullptr && s->pstWaiting == nullptr) {
        return VME_SEND_ERR_NO_ENCODER;
    }
    if (s->stCodec.iComplexity != complexity) {
        s->stCodec.iComplexity = complexity;
        if (s->uiChangeState == 0) {
            s->uiChangeState = 2;
        }
    }
    return 0;
}

void VME_StreamSend_SetTsFormat(VME_STREAM_SEND_STRU *s, uint32_t format)
{
    if (s != nullptr) {
        s->uiTsFormat = format;
    }
}

uint32_t VME_Stream_PutFrame(VME_STREAM_SEND_STRU *s, const VME_AUDIO_FRAME_STRU *frame, uint32_t now)
{
    if (s == nullptr || frame == nullptr || frame->pData == nullptr) {
        return VME_SEND_ERR_ARGS;
    }
    {
        VmeLockGuard guard(s->hEncLock);
        if ((s->pstEncoder == nullptr && s->uiChangeState != 1) || (s->pstEncoder == nullptr && s->uiChangeState == 2)) {
            VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "EncHandle is null, user do not setencoder: err %d\n",
                    static_cast<int>(VME_SEND_ERR_NO_ENCODER));
            return VME_SEND_ERR_NO_ENCODER;
        }
        if (s->uiChangeState != 0) {
            ApplyChange(*s);
        }
    }
    int16_t tone[kMaxInputSamples];
    void *input = InbandTone(*s, frame->iFrequency, tone) ? tone : frame->pData;
    if (s->ucPrimary != 0) {
        VME_AUDIO_FRAME_STRU traced = *frame;
        traced.pData = input;
        traced.iBytes = input == tone ? frame->iFrequency / 100 * 2 : frame->iBytes;
        VME_Ops()->pfnHookDeliver(s->lChannel, VME_HOOK_POINT_ENCODE_IN, &traced);
    }
    if (frame->iFrequency != s->lEncoderRate) {
        VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_INFO, " iFrequency changed,old pcmData should be droped!  \n");
        return 0;
    }
    if (s->lBufferedSamples > VME_SEND_PCM_SAMPLES - 1 || s->lBufferedMs >= kMaxBufferedMs) {
        VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "Enc Input Buffer Overflow!\n");
        return VME_SEND_ERR_OVERFLOW;
    }
    int32_t samples = frame->iBytes / 2;
    samples = samples > kMaxInputSamples ? kMaxInputSamples : samples;
    if (samples < 0 || s->lBufferedSamples + samples > VME_SEND_PCM_SAMPLES) {
        return VME_SEND_ERR_OVERFLOW;
    }
    s->uiPcmTsOffset = static_cast<uint32_t>(frame->iSamplePos - s->lBufferedSamples);
    (void)memcpy_s(s->asPcm + s->lBufferedSamples, sizeof(s->asPcm) - sizeof(int16_t) * s->lBufferedSamples,
                   input, static_cast<size_t>(samples) * sizeof(int16_t));
    s->lBufferedSamples += samples;
    s->lBufferedMs += 10;
    s->uiLastEncodeTime = now;
    return 0;
}

uint32_t VME_Stream_GetRtpPacket(VME_STREAM_SEND_STRU *s, VME_PacketPool *pool, uint32_t now)
{
    if (s == nullptr || pool == nullptr) {
        return VME_SEND_ERR_ARGS;
    }
    VmeLockGuard guard(s->hEncLock);
    if (s->pstEncoder == nullptr || s->lSamplesPerFrame <= 0 || s->lEncoderRate < 1000) {
        return VME_SEND_ERR_NO_ENCODER;
    }
    for (;;) {
        EncodedFrame encoded {};
        uint32_t ret = EncodeNext(*s, encoded);
        if (ret == VME_SEND_ERR_NOT_ENOUGH) {
            break;
        }
        if (ret != 0) {
            return ret;
        }
        const uint32_t frameTs = encoded.tsOffset;
        const VME_CODEC_ENCODE_STRU &record = encoded.record;
        if (s->ucReset != 0) {
            s->ucReset = 0;
            ClearStore(*s);
            s->lEventSamples = 0;
        }
        s->lEventSamples += s->lSamplesPerFrame;
        if (s->lEventNext < s->lEventWords || s->lDigitCount > 0) {
            RunEvent(*s, frameTs, pool, now);
            continue;
        }
        const uint32_t kind = record.frameIndicator;
        if (kind == VME_FRAME_NOTHING) {
            continue;
        }
        StoreFrame(*s, encoded, now);
        if (kind == VME_FRAME_LAST_BEFORE_SILENCE) {
            if (s->lFrameCount == 1) {
                s->ucMarker = 0;
            }
            if (IsG711(s->stCodec.cCodecName)) {
                // The speech before the silence descriptor goes with the
                // codec's payload type, the descriptor alone as comfort
                // noise.
                PackAndSend(*s, 0, s->lFrameCount - 2, pool, s->ucPayloadType, now);
                s->ucMarker = 0;
                PackAndSend(*s, s->lFrameCount - 1, s->lFrameCount - 1, pool, VME_SEND_CN_PT, now);
            } else {
                PackAndSend(*s, 0, s->lFrameCount - 1, pool, s->ucPayloadType, now);
            }
            ClearStore(*s);
            s->ucMarker = 1;  // the next talk spurt starts with the marker
        } else if (s->lPackSamples >= s->lSamplesPerPacket) {
            PackAndSend(*s, 0, s->lFrameCount - 1, pool, s->ucPayloadType, now);
            s->ucMarker = 0;
            ClearStore(*s);
        }
    }
    return 0;
}

void VME_StreamSend_ClearBuffers(VME_STREAM_SEND_STRU *s)
{
    if (s != nullptr) {
        VmeLockGuard guard(s->hEncLock);
        ClearStore(*s);
        s->lBufferedSamples = 0;
        s->lBufferedMs = 0;
        s->lEventSamples = 0;
    }
}

uint32_t VME_StreamSend_SendEventDigit(VME_STREAM_SEND_STRU *s, uint32_t digit)
{
    if (s == nullptr) {
        return VME_SEND_ERR_ARGS;
    }
    if (VME_TelEvent_CheckCode(digit) != 0) {
        return VME_SEND_ERR_PARAM;
    }
    VmeLockGuard guard(s->hEncLock);
    if (s->lDigitCount == VME_SEND_DIGITS) {
        return VME_SEND_ERR_QUEUE_FULL;
    }
    s->aucDigits[s->lDigitCount++] = static_cast<uint8_t>(digit);
    return 0;
}

uint32_t VME_StreamSend_SetEventParams(VME_STREAM_SEND_STRU *s, const VME_TEL_EVENT_REQ_STRU *params)
{
    if (s == nullptr || params == nullptr || VME_TelEvent_CheckRequest(params) != 0) {
        return VME_SEND_ERR_PARAM;
    }
    VmeLockGuard guard(s->hEncLock);
    s->stEventParams = *params;
    return 0;
}

uint32_t VME_StreamSend_SetEventPt(VME_STREAM_SEND_STRU *s, uint32_t payloadType)
{
    if (s == nullptr || payloadType < 96 || payloadType > 127) {
        return VME_SEND_ERR_PARAM;
    }
    VmeLockGuard guard(s->hEncLock);
    if (s->lEventNext < s->lEventWords) {
        return VME_SEND_ERR_EVENT_BUSY;
    }
    s->ucEventPt = static_cast<uint8_t>(payloadType);
    return 0;
}

uint32_t VME_StreamSend_SendInbandDigit(VME_STREAM_SEND_STRU *s, uint32_t digit)
{
    if (s == nullptr) {
        return VME_SEND_ERR_ARGS;
    }
    if (VME_Dtmf_CheckDigit(digit) != 0) {
        return VME_SEND_ERR_PARAM;
    }
    VmeLockGuard guard(s->hDtmfLock);
    if (s->lToneDigitCount == VME_SEND_DIGITS) {
        return VME_SEND_ERR_QUEUE_FULL;
    }
    s->aucToneDigits[s->lToneDigitCount++] = static_cast<uint8_t>(digit);
    return 0;
}

uint32_t VME_StreamSend_SetToneParams(VME_STREAM_SEND_STRU *s, const VME_DTMF_SETTINGS_STRU *params)
{
    if (s == nullptr || params == nullptr || VME_Dtmf_CheckSettings(params) != 0) {
        return VME_SEND_ERR_PARAM;
    }
    VmeLockGuard guard(s->hDtmfLock);
    s->stToneParams = *params;
    return 0;
}

uint32_t VME_StreamSend_GetToneParams(VME_STREAM_SEND_STRU *s, VME_DTMF_SETTINGS_STRU *params)
{
    if (s == nullptr || params == nullptr) {
        return VME_SEND_ERR_ARGS;
    }
    VmeLockGuard guard(s->hDtmfLock);
    *params = s->stToneParams;
    return 0;
}

uint32_t VME_Stream_GetRtpPacketSvc(VME_STREAM_SEND_STRU *const layers[VME_SVC_LAYERS],
                                    const VME_RTP_SVC_DESC_STRU *description, VME_PacketPool *pool, uint32_t now)
{
    if (layers == nullptr || layers[VME_SVC_BASE] == nullptr || description == nullptr || pool == nullptr) {
        return VME_SEND_ERR_ARGS;
    }
    VME_STREAM_SEND_STRU &base = *layers[VME_SVC_BASE];
    for (int32_t i = 0; i < VME_SVC_LAYERS; ++i) {
        if (layers[i] != nullptr && (layers[i]->pstEncoder == nullptr || layers[i]->lSamplesPerFrame <= 0)) {
            return VME_SEND_ERR_NO_ENCODER;
        }
    }
    for (;;) {
        EncodedFrame encoded[VME_SVC_LAYERS] {};
        bool have[VME_SVC_LAYERS] = {false, false, false};
        for (int32_t i = 0; i < VME_SVC_LAYERS; ++i) {
            if (layers[i] == nullptr) {
                continue;
            }
            VmeLockGuard guard(layers[i]->hEncLock);
            uint32_t ret = EncodeNext(*layers[i], encoded[i]);
            if (ret != 0 && ret != VME_SEND_ERR_NOT_ENOUGH) {
                return ret;
            }
            have[i] = ret == 0;
        }
        if (!have[VME_SVC_BASE]) {
            return 0;
        }
        // The round's encoded frames pass the encoder-output hook point.
        for (int32_t i = 0; i < VME_SVC_LAYERS; ++i) {
            if (have[i]) {
                VME_CODEC_ENCODE_STRU &record = encoded[i].record;
                VME_Ops()->pfnHookTraceCoded(layers[i]->lChannel, VME_HOOK_POINT_ENCODED, encoded[i].bits,
                                             &record.outputLength, sizeof(encoded[i].bits), layers[i]->ucPayloadType,
                                             record.frameIndicator, 1, encoded[i].tsOffset);
            }
        }
        bool skipRound = false;
        uint32_t tsOffset = 0;
        for (int32_t i = 0; i < VME_SVC_LAYERS && !skipRound; ++i) {
            if (!have[i]) {
                continue;
            }
            VME_STREAM_SEND_STRU &layer = *layers[i];
            VmeLockGuard guard(layer.hEncLock);
            if (layer.ucReset != 0) {
                layer.ucReset = 0;
                ClearStore(layer);
            }
            const uint32_t kind = encoded[i].record.frameIndicator;
            if (kind == VME_FRAME_NOTHING) {
                skipRound = true;  // nothing is sent in this round
                break;
            }
            StoreFrame(layer, encoded[i], now);
            if (kind == VME_FRAME_LAST_BEFORE_SILENCE || layer.lPackSamples >= layer.lSamplesPerPacket) {
                tsOffset = WireOffset(layer, layer.astFrame[0].uiTsOffset);
                PackSvc(layer);
                ClearStore(layer);
                layer.ucMarker = kind == VME_FRAME_LAST_BEFORE_SILENCE ? 1 : 0;
            }
        }
        if (skipRound) {
            continue;
        }
        uint8_t combined[VME_SVC_COMBINED_BYTES];
        uint32_t length = 0;
        uint16_t sizes[VME_SVC_LAYERS] = {0, 0, 0};
        for (int32_t i = 0; i < VME_SVC_LAYERS; ++i) {
            if (layers[i] == nullptr || layers[i]->lSvcLength == 0) {
                continue;
            }
            sizes[i] = static_cast<uint16_t>(layers[i]->lSvcLength);
            (void)memcpy_s(combined + length, sizeof(combined) - length, layers[i]->aucSvc,
                           static_cast<size_t>(layers[i]->lSvcLength));
            length += static_cast<uint32_t>(layers[i]->lSvcLength);
            layers[i]->lSvcLength = 0;
        }
        if (length > 0) {
            VmeLockGuard guard(base.hEncLock);
            RtpSend(base, combined, length, tsOffset, 1, pool, base.ucPayloadType, now,
                    SvcSizes{description, sizes[VME_SVC_HIGH], sizes[VME_SVC_MIDDLE]});
        }
    }
}

uint32_t VME_StreamSend_RtpTimestampAt(const VME_STREAM_SEND_STRU *stream, uint32_t position)
{
    if (stream == nullptr || stream->pstSession == nullptr || stream->pstSession->pstOwn == nullptr) {
        return 0;
    }
    return stream->pstSession->pstOwn->uiInitTs + WireOffset(*stream, position);
}

void VME_StreamSend_StoreUserInfo(VME_STREAM_SEND_STRU *s, uint8_t level)
{
    if (s == nullptr) {
        return;
    }
    VmeLockGuard guard(s->hEncLock);
    s->ucUpLevel = static_cast<uint8_t>(level & 0x7F);
    VME_RTP_StoreUserInfo(&s->stUserInfo, VME_Rtp_UserId(s->pstSession), s->ucUpLevel);
}

uint32_t VME_StreamSend_GetUserVolume(VME_STREAM_SEND_STRU *s, uint64_t *userId, uint32_t *volume)
{
    if (s == nullptr || userId == nullptr || volume == nullptr) {
        return VME_SEND_ERR_PARAM;
    }
    VmeLockGuard guard(s->hEncLock);
    *userId = VME_Rtp_UserId(s->pstSession);
    *volume = VME_RTP_UserVolume(&s->stUserInfo, *userId);
    return 0;
}
