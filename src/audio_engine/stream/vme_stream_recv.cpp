// Receive stream: packet intake, telephone events, payload-type checks,
// decoder choice by payload type, 10 ms frame pulls and the MOS report.
#include "audio_engine/stream/vme_stream_recv.h"

#include <cstring>

#include "audio_engine/codec/codec_registry.h"
#include "audio_engine/log/vme_log.h"
#include "audio_engine/notify/vme_notify.h"
#include "audio_engine/os/vme_os_guard.h"
#include "audio_engine/netstat/vme_delay_monitor.h"
#include "audio_engine/netstat/vme_netstat.h"
#include "audio_engine/vme_ops.h"
#include "audio_engine/vqm/vme_vqm.h"
#include "support/securec.h"

namespace {

// The static RTP payload type of comfort noise. Such packets pass VME_StreamRecv_PutPacket without
// an entry in the codec list, and AdaptByPt finds a G.711 decoder for them.
constexpr uint8_t kComfortNoisePt = 13;
constexpr uint32_t kDefaultRate = 16000;
constexpr uint32_t kOpusWireRate = 48000;
// In RTP timestamp units: how far an event's timestamp may lie from the last reported one before
// HandleEvent takes it as a new sequence.
constexpr uint32_t kEventWindow = 5000;
constexpr uint32_t kUnsupportedRepeat = 5;
// Counted in samples, not bytes, and shared by all frames that one decode request unpacks to.
constexpr int32_t kDecodeRoom = VME_JB_DECODE_ROOM;
// The two bounds also serve VME_StreamRecv_SetJbParams, which goes back to them on each call
// before it applies the caller's values.
constexpr VME_RECV_JB_CONFIG_STRU kDefaultJbConfig = {1, 40, 1000, 0, {0, 0}};

// The compare is exact and case-sensitive, and bounded by the field length, so a name that fills
// its field without a terminator is not read past its end.
bool NameIs(const char *name, const char *wanted)
{
    return strncmp(name, wanted, VME_CODEC_NAME_LEN) == 0;
}

bool IsG711(const char *name)
{
    return NameIs(name, "PCMA") || NameIs(name, "PCMU");
}

// The codec's own instance has to go before the record that holds its pointer and operations. The
// pointer is taken by reference and nulled, because the other functions test pstDecoder to learn
// whether a decoder exists.
void FreeDecoder(VME_CODEC_INST_STRU *&decoder)
{
    if (decoder != nullptr) {
        if (decoder->instance != nullptr && decoder->ops != nullptr && decoder->ops->decDestroy != nullptr) {
            decoder->ops->decDestroy(decoder->instance);
        }
        (void)VME_Codec_Mgr_Free(decoder);
        decoder = nullptr;
    }
}

// The first match from the head wins. VME_StreamRecv_SetDecoderMap moves a mapped codec to the
// front, so when two entries carry the same payload type the one mapped last is found. The caller
// holds hLock.
VME_RECV_CODEC_ENTRY_STRU *EntryForPt(const VME_STREAM_RECV_STRU &s, uint32_t payloadType)
{
    for (VME_RECV_CODEC_ENTRY_STRU *e = s.pstHead; e != nullptr; e = e->pstNext) {
        if (static_cast<uint32_t>(e->stCodec.iPayloadType) == payloadType) {
            return e;
        }
    }
    return nullptr;
}

VME_JB_INIT_PARAMS_STRU JbParams(const VME_STREAM_RECV_STRU &s)
{
    return VME_JB_INIT_PARAMS_STRU {s.stJbConfig.ulMode, s.stJbConfig.ulLowerBound, s.stJbConfig.ulUpperBound,
                                    s.stJbConfig.ulConcealSelector, {0, 0}};
}

// Starts the jitter buffer again at rate and applies the configuration.
int32_t ReinitJb(VME_STREAM_RECV_STRU &s, uint32_t rate, uint32_t keep)
{
    const VME_JB_INIT_PARAMS_STRU params = JbParams(s);
    // keep is 1 when a frame pull restarts a running buffer and 0 for VME_StreamRecv_InitJb.
    const int32_t ret = VME_JB_Init(s.pstJb, &params, rate, keep);
    if (ret == 0) {
        // The bounds and the custom parameter are handed over again after the start, so values set
        // through VME_StreamRecv_SetJbParams stay in force over a restart.
        const uint32_t values[3] = {s.stJbConfig.ulLowerBound, s.stJbConfig.ulUpperBound, s.ulCustomParam};
        VME_JB_SetConfig(s.pstJb, s.ulParamMode, values);
    }
    return ret;
}

// Only notes the wish; the restart itself happens at the end of the next VME_StreamRecv_GetFrame.
// Cause 2 comes from the pull side, cause 1 from packet intake. Several requests before one pull
// lead to a single restart, counted under the last cause.
void RequestReinit(VME_STREAM_RECV_STRU &s, uint32_t cause)
{
    s.ucReinitRequest = 1;
    s.ulPendingCause = cause;
}

// Reads a four-byte telephone event and reports a digit once, at its end. Bytes 05 8A 03 20 give
// code 5, end bit set, volume 10 and duration 800. The caller keeps ownership of the packet.
uint32_t HandleEvent(VME_STREAM_RECV_STRU &s, const VME_PACKET_STRU &packet)
{
    const VME_RTP_FIELDS_STRU &rtp = packet.u.stRtp;
    if (rtp.uiPayloadLen != 4 || rtp.pucPayload == nullptr) {
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR,
                ". StreamRecv_Handle_Incoming_Dtmf, Error 2833 Event Pl len %d , err = 0x%x",
                static_cast<int>(rtp.uiPayloadLen), VME_RECV_ERR_PARAM);
        return VME_RECV_ERR_PARAM;
    }
    const uint8_t *p = rtp.pucPayload;
    const uint32_t code = p[0];
    const bool end = (p[1] & 0x80U) != 0;
    const uint32_t volume = p[1] & 0x3FU;
    const uint32_t duration = (static_cast<uint32_t>(p[2]) << 8) | p[3];
    // Codes 0 to 15 are the digits, star, hash and A to D. A higher code is logged and still goes
    // through the steps below.
    if (code > 15) {
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR, ". StreamRecv_Handle_Incoming_Dtmf, Error 2833 Event %d",
                static_cast<int>(code));
    }
    // Packets sent while the key is held carry a growing duration; waiting for the end bit gives
    // the notification the final one.
    if (!end) {
        return 0;
    }
    const uint32_t ts = rtp.uiTimeStamp;
    // A timestamp far from the last one, in either direction, clears the memory so that a smaller
    // value can pass the test below. With 100000 stored, 40000 lies outside the window, the stored
    // value becomes 0 and the digit is reported.
    if (ts + kEventWindow < s.ulLastEventTs || ts > s.ulLastEventTs + kEventWindow) {
        s.ulLastEventTs = 0;
    }
    // The end packet of an event is usually sent several times with the same timestamp. The copies
    // are not greater than the stored value and are dropped here, as are late packets within the
    // window.
    if (ts > s.ulLastEventTs) {
        s.ulLastEventTs = ts;
        s.ulLastEventCode = code;
        s.ulLastEventDuration = duration;
        uint32_t values[6] = {static_cast<uint32_t>(s.lChannel), code, duration, volume, 2, 1};
        VME_Notify_SendEvent(VME_DTMF_RECV_NOTIFY, values);
    }
    return 0;
}

// Counts a run of packets with one unsupported payload type. The first sets the count to 1, the
// fifth notifies and sets it to 0, so a lasting stream notifies again after five more. Another
// unsupported type starts a new run, and a supported packet zeroes the count in
// VME_StreamRecv_PutPacket.
void CountUnsupported(VME_STREAM_RECV_STRU &s, int32_t payloadType)
{
    if (payloadType == s.lLastUnsupportedPt) {
        if (++s.ulUnsupportedCount >= kUnsupportedRepeat) {
            s.ulUnsupportedCount = 0;
            // Channel above the low 16 bits, payload type below: channel 2 with type 111 gives
            // 131183.
            uint32_t value = static_cast<uint32_t>(s.lChannel) * 65536U + static_cast<uint32_t>(payloadType);
            VME_Notify_SendEvent(VME_PT_NOT_SUPPORT_NOTIFY, &value);
        }
        return;
    }
    s.lLastUnsupportedPt = payloadType;
    s.ulUnsupportedCount = 1;
}

// Opus timestamps that run at 48 kHz on the wire, brought to the decoding
// rate: the current decoder's, or before the first decode the rate of the
// entry the payload type maps to.
void ScaleTimestamp(VME_STREAM_RECV_STRU &s, VME_RTP_FIELDS_STRU &rtp, const VME_RECV_CODEC_ENTRY_STRU *entry)
{
    if (s.ulTsFormat != 1) {
        return;
    }
    uint32_t rate = 0;
    // An existing decoder decides alone: if it is not Opus the rate stays 0 and the timestamp is
    // left as it came, even when the packet's entry is Opus.
    if (s.pstDecoder != nullptr && s.pstCurrent != nullptr) {
        rate = NameIs(s.pstCurrent->stCodec.cCodecName, "opus") ? s.ulDecRate : 0;
    } else if (entry != nullptr && NameIs(entry->stCodec.cCodecName, "opus")) {
        rate = static_cast<uint32_t>(entry->stCodec.iSampleFreq);
    }
    if (rate != 0) {
        // The product needs 64 bits, since a 32-bit timestamp times the rate would overflow. At a
        // decoding rate of 16000 a step of 960 on the wire becomes 320.
        rtp.uiTimeStamp = static_cast<uint32_t>(static_cast<uint64_t>(rtp.uiTimeStamp) * rate / kOpusWireRate);
    }
}

// Makes the decoder for the entry; 0 or 16387 (the current one stays).
uint32_t MakeDecoder(VME_STREAM_RECV_STRU &s, VME_RECV_CODEC_ENTRY_STRU *entry)
{
    VME_CODEC_INST_STRU *decoder = nullptr;
    // The new decoder is built completely beside the old one, so a failure here returns with
    // pstDecoder, pstCurrent and ulDecRate untouched.
    if (VME_Codec_Mgr_GetCodec(entry->stCodec.cCodecName, &decoder) != 0 || decoder->ops->decCreate(decoder) != 0) {
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR, "dec create err");
        (void)VME_Codec_Mgr_Free(decoder);
        return VME_RECV_ERR_DECODE;
    }
    // Decoder settings: the registry's for the entry's rate, read back as a
    // decoder record, the option as the delayed in-band FEC mode, and the
    // post-processing concealment stage for Opus at 48 kHz.
    VME_CODEC_INFO_STRU info {};
    int32_t ret = static_cast<int32_t>(VME_Codec_Mgr_GetCodecInfo(&entry->stCodec, nullptr, &info));
    if (ret == 0) {
        info.kind = VME_CODEC_INFO_DECODER;
        info.fec = static_cast<uint8_t>(s.ulDecOption);
        info.postProcessing =
            NameIs(entry->stCodec.cCodecName, "opus") && entry->stCodec.iSampleFreq == 48000 ? 1 : 0;
        ret = decoder->ops->decCtl(decoder->instance, VME_CODEC_CTL_INIT, &info);
    }
    if (ret != 0) {
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR, "dec reset err %d!", ret);
    }
    // From here the switch cannot fail. The old decoder is released only now, and the caller's
    // hLock keeps other threads from seeing the state halfway.
    FreeDecoder(s.pstDecoder);
    s.pstDecoder = decoder;
    s.pstCurrent = entry;
    // The buffer's loss figures depend on whether the codec is Opus.
    VME_JB_SetStream(s.pstJb, &s, s.lChannel, NameIs(entry->stCodec.cCodecName, "opus") ? 1 : 0);
    // VME_StreamRecv_GetFrame compares this rate with the jitter buffer's and restarts the buffer
    // when they differ.
    s.ulDecRate = static_cast<uint32_t>(entry->stCodec.iSampleFreq);
    s.ucListChanged = 0;
    VME_Ops()->pfnHookCodecInfo(s.lChannel, VME_HOOK_POINT_DECODE, entry->stCodec.cCodecName,
                                entry->stCodec.iSampleFreq);
    return 0;
}

// Makes sure the decoder fits the payload type about to be decoded. Returns 0 when it already does
// or a new one was made, VME_RECV_ERR_PT when no entry matches (the decoder stays as it is), or
// MakeDecoder's error.
uint32_t AdaptByPt(VME_STREAM_RECV_STRU &s, uint8_t payloadType)
{
    VmeLockGuard guard(s.hLock);
    // An equal payload type is not enough to keep the decoder: after VME_StreamRecv_SetDecoderMap
    // the same number may belong to another codec or rate, so ucListChanged forces a rebuild.
    if (s.pstDecoder != nullptr && s.pstCurrent != nullptr &&
        s.pstCurrent->stCodec.iPayloadType == static_cast<int32_t>(payloadType) && s.ucListChanged == 0 &&
        static_cast<uint32_t>(s.pstCurrent->stCodec.iSampleFreq) == s.ulDecRate) {
        return 0;
    }
    VME_RECV_CODEC_ENTRY_STRU *entry = nullptr;
    if (payloadType != kComfortNoisePt) {
        // Comfort noise during G.711 keeps the running decoder. ucListChanged is not cleared on
        // that way out, so a pending list change still takes effect with the next speech packet.
        // Under any other codec, or before the first decoder, PCMA is chosen.
        entry = EntryForPt(s, payloadType);
    } else if (s.pstDecoder != nullptr && s.pstCurrent != nullptr && IsG711(s.pstCurrent->stCodec.cCodecName)) {
        return 0;
    } else {
        for (VME_RECV_CODEC_ENTRY_STRU *e = s.pstHead; e != nullptr; e = e->pstNext) {
            entry = NameIs(e->stCodec.cCodecName, "PCMA") ? e : entry;
        }
    }
    if (entry == nullptr) {
        return VME_RECV_ERR_PT;
    }
    return MakeDecoder(s, entry);
}

// The G.711 decoders' own concealment follows the selector.
void G711PlcAdapt(VME_STREAM_RECV_STRU &s)
{
    if (!IsG711(s.pstCurrent->stCodec.cCodecName)) {
        return;
    }
    VME_CODEC_INFO_STRU info {};
    const VME_CODEC_OPS_STRU *ops = s.pstDecoder->ops;
    int32_t ret = ops->decCtl(s.pstDecoder->instance, VME_CODEC_CTL_READ, &info);
    // Selector 0 leaves concealment to the decoder, so its own stage is switched on; selector 1
    // means the jitter buffer conceals, and the decoder's stage goes off so that the two do not
    // both work on a loss.
    const uint8_t wanted = s.stJbConfig.ulConcealSelector == 0 ? 1 : 0;
    // The settings are read back first because this runs before each decode; the control call is
    // made only when the selector has really changed.
    if (ret == 0 && info.postProcessing != wanted) {
        info.postProcessing = wanted;
        ret = ops->decCtl(s.pstDecoder->instance, VME_CODEC_CTL_APPLY, &info);
    }
    if (ret != 0) {
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR, "codec control err %d!", ret);
    }
}

// Wraps the caller's own buffer, without a copy, as 16-bit mono. The length is in bytes, so
// callers holding a sample count pass twice that number.
void DeliverHook(const VME_STREAM_RECV_STRU &s, int32_t point, void *data, int32_t bytes, uint32_t rate)
{
    VME_AUDIO_FRAME_STRU frame {data, bytes, static_cast<int32_t>(rate), 16, 1, 0, 0, 0, 0};
    VME_Ops()->pfnHookDeliver(s.lChannel, point, &frame);
}

}  // namespace

// Builds the codec list and the jitter buffer but no decoder; that is made by the first decode,
// when a payload type is known. The session is stored and not owned: Destroy does not release it.
// On failure the caller's pointer is null.
uint32_t VME_StreamRecv_Create(VME_STREAM_RECV_STRU **stream, VME_RTP_SESSION_STRU *session, int32_t channel)
{
    if (stream == nullptr) {
        return VME_RECV_ERR_CREATE;
    }
    *stream = nullptr;
    auto *s = static_cast<VME_STREAM_RECV_STRU *>(VME_malloc(sizeof(VME_STREAM_RECV_STRU)));
    if (s == nullptr) {
        return VME_RECV_ERR_CREATE;
    }
    (void)memset_s(s, sizeof(*s), 0, sizeof(*s));
    s->pstSession = session;
    s->lChannel = channel;
    int32_t count = 0;
    (void)VME_Codec_Mgr_GetSupportNum(&count);
    // i runs over the registry and lEntryCount over the filled slots. A codec without default
    // information is skipped and its slot used by the next one, so the array has no gaps and the
    // links join filled entries only.
    for (int32_t i = 0; i < count && s->lEntryCount < VME_RECV_CODECS; ++i) {
        VME_RECV_CODEC_ENTRY_STRU &entry = s->astEntry[s->lEntryCount];
        if (VME_Codec_Mgr_GetDefaultInfo(static_cast<uint32_t>(i), &entry.stCodec, nullptr) != 0) {
            continue;
        }
        entry.pstPrev = s->lEntryCount > 0 ? &s->astEntry[s->lEntryCount - 1] : nullptr;
        if (entry.pstPrev != nullptr) {
            entry.pstPrev->pstNext = &entry;
        }
        s->lEntryCount++;
    }
    // The list runs through astEntry inside the object. Its entries are relinked but never
    // allocated or freed one by one, and they live as long as the stream.
    s->pstHead = s->lEntryCount > 0 ? &s->astEntry[0] : nullptr;
    s->hLock = VME_OS_CriticalSection_Create();
    // Destroy can take the half-built object because it was zeroed first: the decoder pointer is
    // still null here.
    if (s->hLock == nullptr || VME_JB_Create(&s->pstJb) != 0) {
        VME_StreamRecv_Destroy(s);
        return VME_RECV_ERR_CREATE;
    }
    // The buffer hands s back as the first argument of StreamRecv_Decode, which casts it to the
    // stream type; any other pointer here would break that cast.
    VME_JB_SetDecoder(s->pstJb, s, StreamRecv_Decode);
    VME_JB_SetStream(s->pstJb, s, channel, 0);
    // Stored only. The mode and selector reach the buffer through ReinitJb, so
    // VME_StreamRecv_InitJb, or a pull that restarts the buffer, has to run before they count
    // there.
    s->stJbConfig = kDefaultJbConfig;
    s->ucEventPt = VME_RECV_DEFAULT_EVENT_PT;
    // No packet carries -1, so the first unsupported payload type starts a fresh count, whatever
    // its number, 0 included.
    s->lLastUnsupportedPt = -1;
    VME_RTP_ResetUserInfo(&s->stUserInfo);
    *stream = s;
    return 0;
}

// The buffer goes first because its decode callback uses the decoder and the lock. No lock is
// taken here, so the threads that put packets or pull frames must be done with the stream
// beforehand.
void VME_StreamRecv_Destroy(VME_STREAM_RECV_STRU *s)
{
    if (s == nullptr) {
        return;
    }
    VME_JB_Destroy(s->pstJb);
    FreeDecoder(s->pstDecoder);
    (void)VME_OS_CriticalSection_Delete(s->hLock);
    VME_free(s);
}

// Takes over the packet: the early exits give it back to the pool, and otherwise it is handed to
// the jitter buffer. The caller must not touch it after the call, whatever the result.
uint32_t VME_StreamRecv_PutPacket(VME_STREAM_RECV_STRU *s, VME_PACKET_STRU *packet)
{
    if (packet == nullptr) {
        return VME_RECV_ERR_NULL;
    }
    if (s == nullptr) {
        VME_PacketPool_FreePack(packet);
        return VME_RECV_ERR_NULL;
    }
    // Has to come first, as it fills the RTP fields that all later steps read.
    const uint32_t parsed = ParseRtpUpdateSource(s->pstSession, packet, packet->uiTime);
    if (parsed != 0) {
        VME_PacketPool_FreePack(packet);
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR, "packet parse err: %d !", static_cast<int>(parsed));
        (void)VME_VQM_ReportEvent(s->lChannel, VME_VQM_EV_PARSE, 1);
        return VME_RECV_ERR_PARSE;
    }
    VME_RTP_FIELDS_STRU &rtp = packet->u.stRtp;
    rtp.uiArrivalTime = packet->uiTime;
    // Tested before the codec list, so the event payload type wins over a codec mapped to the same
    // number, and events never enter the jitter buffer.
    if (rtp.ucPayloadType == s->ucEventPt) {
        const uint32_t ret = HandleEvent(*s, *packet);
        VME_PacketPool_FreePack(packet);
        return ret;
    }
    VME_RECV_CODEC_ENTRY_STRU *entry = nullptr;
    {
        VmeLockGuard guard(s->hLock);
        entry = EntryForPt(*s, rtp.ucPayloadType);
        if (rtp.ucPayloadType != kComfortNoisePt && entry == nullptr) {
            VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR, "pt dec not support %d", rtp.ucPayloadType);
            VME_PacketPool_FreePack(packet);
            CountUnsupported(*s, rtp.ucPayloadType);
            (void)VME_VQM_ReportEvent(s->lChannel, VME_VQM_EV_PT, 1);
            return VME_RECV_ERR_PT;
        }
        // A supported packet breaks the run that CountUnsupported is counting.
        s->ulUnsupportedCount = 0;
        ScaleTimestamp(*s, rtp, entry);
        // A decoder other than Opus plays from a static buffer with its own
        // concealment.
        if (s->pstDecoder != nullptr && s->pstCurrent != nullptr &&
            !NameIs(s->pstCurrent->stCodec.cCodecName, "opus") && s->stJbConfig.ulMode != 0) {
            // With the mode at 0 the condition no longer holds, so the following packets do not
            // ask for another restart. The mode stays 0 after a return to Opus until
            // VME_StreamRecv_SetJbMode sets it again. Selector 0 makes G711PlcAdapt turn on the
            // decoder's concealment.
            s->stJbConfig.ulMode = 0;
            s->stJbConfig.ulConcealSelector = 0;
            RequestReinit(*s, 1);
        }
    }
    // Copied out before the hand-over, because the packet belongs to the jitter buffer afterwards
    // and may be gone when the values are stored.
    const uint64_t userId = rtp.stExt.ullUserId;
    const uint8_t level = rtp.stExt.ucAudioLevel;
    const int32_t ret = VME_JB_AddPacket(s->pstJb, packet);
    if (ret == VME_JB_ERR_REINIT) {
        // The buffer saw another source.
        (void)VME_VQM_ReportEvent(s->lChannel, VME_VQM_EV_SSRC, 1);
        // The restart waits for the next pull, and the call still returns 0. Other buffer errors
        // are likewise only logged.
        RequestReinit(*s, 1);
    } else if (ret != 0) {
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR, "Jb addpacket err: %d !", ret);
    }
    VmeLockGuard guard(s->hLock);
    VME_RTP_StoreUserInfo(&s->stUserInfo, userId, level);
    return 0;
}

// Fills one 10 ms frame from two 5 ms pulls. The decoder is not called from here directly: the
// pulls reach it through StreamRecv_Decode. Format changes are settled before the pulls and
// requested restarts after them, so a frame keeps one format.
uint32_t VME_StreamRecv_GetFrame(VME_STREAM_RECV_STRU *s, VME_AUDIO_FRAME_STRU *frame)
{
    if (s == nullptr || frame == nullptr || frame->pData == nullptr) {
        return VME_RECV_ERR_NULL;
    }
    frame->iFrequency = static_cast<int32_t>(kDefaultRate);
    frame->iBytes = 320;
    frame->iChannels = 1;
    frame->iBitsPerSample = 16;
    // In bytes: 80 samples of 16 bits are 5 ms at 16 kHz. This default holds until a decoder
    // exists.
    int32_t half = 160;
    uint32_t decRate = 0;
    {
        VmeLockGuard guard(s->hLock);
        decRate = s->pstDecoder != nullptr ? s->ulDecRate : 0;
    }
    if (decRate != 0) {
        // A decoder made or replaced during an earlier pull may run at another rate. The buffer
        // has to follow before samples are taken, or the pulls would not match the frame size set
        // below.
        if (VME_JB_GetSampleRate(s->pstJb) != decRate) {
            const int32_t ret = ReinitJb(*s, decRate, 1);
            VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_INFO, "SampleFreq Change ,ReInitJB iRet 0x%x",
                    static_cast<unsigned>(ret));
            if (ret != 0) {
                VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR, ". VME_StreamRecv_GetFrame, ReInitJB failed, err = 0x%x",
                        static_cast<unsigned>(ret));
            }
        }
        frame->iFrequency = static_cast<int32_t>(decRate);
        // Two bytes per sample for 10 ms: 48000 gives 960 bytes, the room the caller must provide,
        // and a half of 480. The division comes first, so the sizes are exact for rates that are
        // multiples of 1000.
        frame->iBytes = static_cast<int32_t>(decRate / 1000 * 20);
        half = static_cast<int32_t>(decRate / 1000 * 10);
    }
    VME_Rtp_SetRecvClockRate(s->pstSession, static_cast<uint32_t>(frame->iFrequency));
    auto *out = static_cast<uint8_t *>(frame->pData);
    // Read before the pulls, which move the output position on; the delay monitor below needs the
    // position of the frame's first sample.
    const uint32_t firstTs = VME_JB_GetOutputTs(s->pstJb);
    for (int32_t i = 0; i < 2; ++i) {
        // A wanted restart is only noted, so that the frame is finished from the present buffer.
        if (VME_JB_CheckBufStatus(s->pstJb) == VME_JB_ERR_REINIT) {
            RequestReinit(*s, 2);
        }
        int16_t *samples = nullptr;
        int32_t count = 0;
        // A half is copied only when its size fits the announced format, which also bounds the
        // copy. After a failed pull or another size, that half of pData keeps the bytes the caller
        // passed in.
        if (VME_JB_GetFrame(s->pstJb, &samples, &count) == 0 && count * 2 == half) {
            (void)memcpy_s(out + i * half, static_cast<size_t>(half), samples, static_cast<size_t>(half));
        }
    }
    // The play position after both pulls; while the delay monitor is on, its stamp replaces this
    // value.
    frame->iSamplePos = static_cast<int32_t>(VME_JB_GetPlayTs(s->pstJb));
    if (VME_DelayMonitor_GetStatus() != 0) {
        // The delay monitor follows the frame down to the device by the
        // timestamp of its first sample, or of the marked sample it holds.
        const uint32_t stamp = VME_DelayMonitor_StampOf(firstTs, static_cast<uint32_t>(frame->iBytes / 2));
        frame->iSamplePos = static_cast<int32_t>(stamp);
        VME_DelayMonitor_Process(10, stamp);
    }
    // Runs after the pulls so that the restart falls between two frames. The rate is the one this
    // frame was announced with, and keep is 1 as for a rate change.
    if (s->ucReinitRequest != 0) {
        s->ucReinitRequest = 0;
        s->ulReinitCount++;
        (void)ReinitJb(*s, static_cast<uint32_t>(frame->iFrequency), 1);
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_INFO, "Tip: VME_StreamRecv_GetFrame, ReInit JB %d",
                static_cast<int>(s->ulReinitCount));
        if (s->ulPendingCause == 2) {
            s->ulReinitByPull++;
        } else {
            s->ulReinitByAdd++;
        }
        s->ulPendingCause = 0;
    }
    DeliverHook(*s, VME_HOOK_POINT_RECV_PCM, frame->pData, frame->iBytes, static_cast<uint32_t>(frame->iFrequency));
    return 0;
}

// Starts the buffer with keep 0, at the decoder's rate or at 16000 before the first decode.
uint32_t VME_StreamRecv_InitJb(VME_STREAM_RECV_STRU *s)
{
    if (s == nullptr) {
        return VME_RECV_ERR_JB;
    }
    uint32_t rate = kDefaultRate;
    {
        VmeLockGuard guard(s->hLock);
        rate = s->pstDecoder != nullptr ? s->ulDecRate : kDefaultRate;
    }
    const int32_t ret = ReinitJb(*s, rate, 0);
    if (ret != 0) {
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR, "JB module init err %d", ret);
        return VME_RECV_ERR_JB;
    }
    return 0;
}

// The jitter buffer's callback. It turns one request into PCM in psOutput: choose the decoder, let
// the hook see the payload, unpack it into frames and decode them one after another. Without
// payload the decoder is called once, which lets it conceal.
uint32_t StreamRecv_Decode(void *stream, VME_JB_DECODE_REQ_STRU *request)
{
    auto *s = static_cast<VME_STREAM_RECV_STRU *>(stream);
    if (s == nullptr || request == nullptr || request->psOutput == nullptr) {
        return VME_RECV_ERR_NULL;
    }
    // Called before the guard below, since it takes hLock itself. Only an unknown payload type
    // ends the request; if a new decoder could not be made, the old one carries on when there is
    // one.
    const uint32_t adapted = AdaptByPt(*s, request->ucPayloadType);
    if (adapted == VME_RECV_ERR_PT) {
        return adapted;
    }
    VmeLockGuard guard(s->hLock);
    // Needed when the very first decoder could not be made, and also because the lock was free
    // between AdaptByPt and this point. G711PlcAdapt relies on both pointers being set.
    if (s->pstDecoder == nullptr || s->pstCurrent == nullptr) {
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR,
                s->pstDecoder == nullptr ? "pstDecInst is NULL" : "pstCurrentUsed is NULL");
        return VME_RECV_ERR_DECODE;
    }
    G711PlcAdapt(*s);
    const VME_CODEC_OPS_STRU *ops = s->pstDecoder->ops;
    VME_CODEC_PACK_FRAME_STRU frames[VME_RECV_CODECS] {};
    int32_t frameCount = 1;
    const bool withPayload = request->ulPayloadLen != 0 && request->pucPayload != nullptr;
    if (withPayload) {
        // The payload passes the decoder-input hook point; its data hook may
        // shorten it (the packet's buffer is not known to be any larger).
        int32_t length = static_cast<int32_t>(request->ulPayloadLen);
        VME_Ops()->pfnHookTraceCoded(s->lChannel, VME_HOOK_POINT_DECODE, const_cast<uint8_t *>(request->pucPayload),
                                     &length, request->ulPayloadLen, request->ucPayloadType, request->ucFrameType, 1,
                                     0);
        request->ulPayloadLen = static_cast<uint32_t>(length);
    }
    // Set after the hook so that it carries the shortened length. It is the single frame used when
    // the codec has no unpack function or there is no payload.
    frames[0] = {0, request->pucPayload, static_cast<int32_t>(request->ulPayloadLen), 0};
    // Tested again instead of using withPayload, because the hook may have cut the length to 0.
    if (request->ulPayloadLen != 0 && request->pucPayload != nullptr) {
        if (ops->unpack != nullptr) {
            VME_CODEC_INFO_STRU info {};
            // The module's flag word carries the room in frames in and the
            // frame count out.
            frameCount = VME_RECV_CODECS;
            const int32_t ret = ops->unpack(s->pstDecoder->instance, request->pucPayload,
                                            static_cast<int32_t>(request->ulPayloadLen), &info, frames, &frameCount);
            if (ret != 0) {
                VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR, "Unpack Function Err %d!", ret);
                (void)VME_VQM_ReportEvent(s->lChannel, VME_VQM_EV_DECODE, 1);
                return VME_RECV_ERR_DECODE;
            }
        }
    }
    int32_t total = 0;
    uint32_t info = 0;
    // Decodes the frames back to back; total counts samples and is the write position in psOutput.
    // The loop also ends once the room is used up, leaving further frames undecoded.
    for (int32_t i = 0; i < frameCount && total < kDecodeRoom; ++i) {
        VME_CODEC_DECODE_STRU record {request->psOutput + total, 0, 0, 0, frames[i].payload,
                                      static_cast<uint32_t>(frames[i].payloadLength)};
        const int32_t ret = ops->decode(s->pstDecoder->instance, &record, request->lLost);
        // A count that is negative or larger than the room left fails the whole request, so total
        // stays within kDecodeRoom and usOutputCount is not set from a bad figure.
        if (ret != 0 || record.decodedSamples < 0 || record.decodedSamples > kDecodeRoom - total) {
            VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR, "dec err %d!", ret);
            (void)VME_VQM_ReportEvent(s->lChannel, VME_VQM_EV_DECODE, 1);
            return VME_RECV_ERR_DECODE;
        }
        total += record.decodedSamples;
        // Frame bursts: a concealed frame counts as lost.
        VME_NetStat_UpdateFrameBurst(s->lChannel, request->lLost != 0 || frames[i].payloadLength == 0 ? 1 : 0);
        info = record.framesDecoded;
    }
    request->usOutputCount = static_cast<uint16_t>(total);
    // On a loss the frame type that came with the request is left alone. Otherwise it takes
    // framesDecoded of the last frame.
    if (request->lLost == 0) {
        request->ucFrameType = static_cast<uint8_t>(info);
    }
    // The hook gets sound decoded from a received payload; pure concealment output is not
    // delivered.
    if (withPayload && total > 0) {
        DeliverHook(*s, VME_HOOK_POINT_DECODE_OUT, request->psOutput, total * 2, s->ulDecRate);
    }
    return 0;
}

// Maps a payload type to a codec, found by name, and moves its entry to the front, which gives it
// precedence in EntryForPt. The decoder itself is changed later, by the next decode.
uint32_t VME_StreamRecv_SetDecoderMap(VME_STREAM_RECV_STRU *s, const VME_CODEC_PARAMS_STRU *codec)
{
    if (s == nullptr || codec == nullptr) {
        return VME_RECV_ERR_NULL;
    }
    VmeLockGuard guard(s->hLock);
    VME_RECV_CODEC_ENTRY_STRU *entry = s->pstHead;
    while (entry != nullptr && !NameIs(entry->stCodec.cCodecName, codec->cCodecName)) {
        entry = entry->pstNext;
    }
    if (entry == nullptr) {
        return VME_RECV_ERR_NOT_LISTED;
    }
    // The head is left out because it has no predecessor to relink. For the others the neighbours
    // are joined first, as the entry's own links are overwritten afterwards.
    if (entry != s->pstHead) {
        entry->pstPrev->pstNext = entry->pstNext;
        if (entry->pstNext != nullptr) {
            entry->pstNext->pstPrev = entry->pstPrev;
        }
        entry->pstPrev = nullptr;
        entry->pstNext = s->pstHead;
        s->pstHead->pstPrev = entry;
        s->pstHead = entry;
    }
    entry->stCodec.iPayloadType = codec->iPayloadType;
    // Opus can decode at several rates, so the caller's is taken; other codecs keep the rate from
    // the registry.
    if (NameIs(entry->stCodec.cCodecName, "opus")) {
        entry->stCodec.iSampleFreq = codec->iSampleFreq;
    }
    s->ucListChanged = 1;
    return 0;
}

// Returns the list entry of the decoder in use. After VME_StreamRecv_SetDecoderMap on that codec
// it shows the new payload type and rate at once, before the decoder is rebuilt.
uint32_t VME_StreamRecv_GetDecoder(VME_STREAM_RECV_STRU *s, VME_CODEC_PARAMS_STRU *codec)
{
    if (s == nullptr || codec == nullptr) {
        return VME_RECV_ERR_NULL;
    }
    VmeLockGuard guard(s->hLock);
    if (s->pstDecoder == nullptr || s->pstCurrent == nullptr) {
        return VME_RECV_ERR_NO_DECODER;
    }
    *codec = s->pstCurrent->stCodec;
    return 0;
}

uint32_t VME_StreamRecv_SetDecOption(VME_STREAM_RECV_STRU *s, uint32_t option)
{
    if (s == nullptr) {
        return VME_RECV_ERR_NULL;
    }
    if (option > 1) {
        return VME_RECV_ERR_PARAM;
    }
    VmeLockGuard guard(s->hLock);
    // The option is read only while a decoder is being made, so a later change would not reach the
    // running one and is refused.
    if (s->pstDecoder != nullptr) {
        return VME_RECV_ERR_DECODER_MADE;
    }
    s->ulDecOption = option;
    return 0;
}

void VME_StreamRecv_SetTsFormat(VME_STREAM_RECV_STRU *s, uint32_t format)
{
    if (s != nullptr) {
        VmeLockGuard guard(s->hLock);
        s->ulTsFormat = format;
    }
}

void VME_StreamRecv_SetEventPt(VME_STREAM_RECV_STRU *s, uint8_t payloadType)
{
    if (s != nullptr) {
        s->ucEventPt = payloadType;
    }
}

// Stores the configuration without touching the buffer: mode and bounds arrive there with the next
// restart, while G711PlcAdapt reads the selector at the next decode.
uint32_t VME_StreamRecv_SetJbMode(VME_STREAM_RECV_STRU *s, const VME_RECV_JB_CONFIG_STRU *config)
{
    if (s == nullptr || config == nullptr) {
        return VME_RECV_ERR_NULL;
    }
    if (config->ulMode > 1 || config->ulConcealSelector > 1) {
        return VME_RECV_ERR_PARAM;
    }
    // The selector is the caller's: 1 selects the buffer's own concealment,
    // 0 the decoder's.
    VME_RECV_JB_CONFIG_STRU taken = *config;
    // Both bounds end at 1000 or less with the upper one not below the lower. 1200 and 500 become
    // 1000 and 1000, 200 and 100 become 200 and 200, 50 and 3000 become 50 and 1000.
    taken.ulLowerBound = taken.ulLowerBound > 1000 ? 1000 : taken.ulLowerBound;
    taken.ulUpperBound = taken.ulUpperBound < taken.ulLowerBound ? taken.ulLowerBound
                                                                 : (taken.ulUpperBound > 1000 ? 1000 : taken.ulUpperBound);
    VmeLockGuard guard(s->hLock);
    s->stJbConfig = taken;
    return 0;
}

uint32_t VME_StreamRecv_GetJbMode(VME_STREAM_RECV_STRU *s, VME_RECV_JB_CONFIG_STRU *config)
{
    if (s == nullptr || config == nullptr) {
        return VME_RECV_ERR_NULL;
    }
    VmeLockGuard guard(s->hLock);
    *config = s->stJbConfig;
    return 0;
}

// Mode 0 restores the default bounds and ignores values, which may then be null; mode 1 takes the
// caller's. Unlike VME_StreamRecv_SetJbMode, this passes the result to the buffer at once.
uint32_t VME_StreamRecv_SetJbParams(VME_STREAM_RECV_STRU *s, uint32_t mode, const uint32_t values[3])
{
    if (s == nullptr || (mode == 1 && values == nullptr)) {
        return VME_RECV_ERR_NULL;
    }
    if (mode > 1) {
        return VME_RECV_ERR_PARAM;
    }
    uint32_t applied[3] = {0, 0, 0};
    {
        VmeLockGuard guard(s->hLock);
        // Starting from the defaults keeps an earlier call from lingering. The lower bound can
        // only be raised: with values 20 and 300 the bounds are 40 and 300.
        s->stJbConfig.ulLowerBound = kDefaultJbConfig.ulLowerBound;
        s->stJbConfig.ulUpperBound = kDefaultJbConfig.ulUpperBound;
        s->ulCustomParam = 0;
        if (mode == 1) {
            if (values[0] > s->stJbConfig.ulLowerBound) {
                s->stJbConfig.ulLowerBound = values[0];
            }
            s->stJbConfig.ulUpperBound = values[1];
            s->ulCustomParam = values[2];
        }
        s->ulParamMode = mode;
        // Copied while locked so that the buffer gets one consistent set after the lock is
        // released.
        applied[0] = s->stJbConfig.ulLowerBound;
        applied[1] = s->stJbConfig.ulUpperBound;
        applied[2] = s->ulCustomParam;
    }
    VME_JB_SetConfig(s->pstJb, mode, applied);
    return 0;
}

uint32_t VME_StreamRecv_GetJbParams(VME_STREAM_RECV_STRU *s, int32_t *estimate, uint32_t *upper)
{
    if (s == nullptr || estimate == nullptr || upper == nullptr) {
        return VME_RECV_ERR_NULL;
    }
    *estimate = VME_JB_GetDelayEstimate(s->pstJb);
    VmeLockGuard guard(s->hLock);
    *upper = s->stJbConfig.ulUpperBound;
    return 0;
}

uint32_t VME_StreamRecv_GetJBStatInfo(VME_STREAM_RECV_STRU *s, VME_JB_STAT_INFO_STRU *info)
{
    if (s == nullptr || info == nullptr) {
        return VME_RECV_ERR_JB;
    }
    // Restarts asked for by pulls in the upper 32 bits, those from packet intake in the lower: 1
    // and 3 give 4294967299.
    info->ullStreamWord = (static_cast<uint64_t>(s->ulReinitByPull) << 32) | s->ulReinitByAdd;
    return VME_JB_GetStatInfo(s->pstJb, info) == 0 ? 0 : VME_RECV_ERR_JB;
}

uint32_t VME_StreamRecv_GetJBAdjustFig(VME_STREAM_RECV_STRU *s, int32_t *netDelay, int32_t *totalDelay,
                                       int32_t *count)
{
    if (s == nullptr || netDelay == nullptr || totalDelay == nullptr || count == nullptr) {
        return VME_RECV_ERR_JB;
    }
    uint32_t decoded = 0;
    if (VME_JB_GetAverages(s->pstJb, netDelay, totalDelay, &decoded) != 0) {
        return VME_RECV_ERR_JB;
    }
    *count = static_cast<int32_t>(decoded);
    return 0;
}

uint32_t VME_StreamRecv_GetSampleRate(VME_STREAM_RECV_STRU *s)
{
    // A missing stream gives 0, as in the two getters below, so callers cannot tell it from a real
    // 0.
    return s != nullptr ? VME_JB_GetSampleRate(s->pstJb) : 0;
}

uint32_t VME_StreamRecv_GetPlayTs(VME_STREAM_RECV_STRU *s)
{
    return s != nullptr ? VME_JB_GetPlayTs(s->pstJb) : 0;
}

int32_t VME_StreamRecv_GetBufferedValue(VME_STREAM_RECV_STRU *s)
{
    return s != nullptr ? VME_JB_GetBufferedValue(s->pstJb) : 0;
}

void VME_StreamRecv_ResetStats(VME_STREAM_RECV_STRU *s)
{
    if (s != nullptr) {
        VME_JB_ResetStatInfo(s->pstJb);
    }
}

uint32_t VME_StreamRecv_GetUserVolume(VME_STREAM_RECV_STRU *s, uint32_t *volume)
{
    if (s == nullptr || s->pstJb == nullptr || volume == nullptr) {
        return VME_RECV_ERR_PARAM;
    }
    // The window is written under the same lock in VME_StreamRecv_PutPacket.
    VmeLockGuard guard(s->hLock);
    *volume = VME_RTP_UserVolume(&s->stUserInfo, VME_Rtp_UserId(s->pstSession));
    return 0;
}

uint32_t VME_Stream_GetNetworkQualityByMos(VME_STREAM_RECV_STRU *s, VME_MOS_CONTEXT *model, uint32_t rtt,
                                           uint32_t *mos)
{
    if (s == nullptr || model == nullptr || mos == nullptr) {
        return VME_RECV_ERR_NULL;
    }
    VME_JB_STAT_INFO_STRU stats {};
    if (VME_StreamRecv_GetJBStatInfo(s, &stats) != 0) {
        return VME_RECV_ERR_JB;
    }
    const uint32_t loss = stats.ucTotalLossRate;
    // Half the round trip beyond 350 ms, added to a base of 150. A round trip of 900 gives 100 and
    // so a delay of 250. The test keeps the unsigned subtraction from wrapping: at 702 the result
    // is 1.
    uint32_t extra = rtt > 701 ? rtt / 2 - 350 : 0;
    // Caps the delay at 500 ms in total; a complete loss is rated with that cap whatever the round
    // trip.
    if (loss >= 100 || extra > 350) {
        extra = 350;
    }
    VME_MOS_PARAMS params {};
    params.T = static_cast<uint16_t>(extra + 150);
    // Only delay, codec and loss are given to the model; the remaining inputs are marked unset.
    params.Tr = kVmeMosUnset16;
    params.Ta = static_cast<uint16_t>(extra + 150);
    params.codecId = 10;
    params.SLR = params.RLR = params.Ds = params.Dr = params.STMR = params.TELR = params.WEPL = kVmeMosUnset8;
    params.Nc = static_cast<int8_t>(kVmeMosUnset8);
    params.Ps = params.Pr = kVmeMosUnset8;
    params.A = kVmeMosUnset8;
    params.Nfor = static_cast<int8_t>(kVmeMosUnset8);
    params.word1 = kVmeMosUnset16;
    params.word2 = kVmeMosUnset16;
    // Loss percent in hundredths: 5 becomes 500. The rate is a byte-sized figure, so the product
    // fits 16 bits.
    params.Ppl = static_cast<uint16_t>(loss * 100);
    params.qdu = kVmeMosUnset8;
    params.burstR = kVmeMosUnset8;
    VME_MOS_RESULT result {};
    if (VME_Mos_Rate(model, &params, &result, nullptr) != VME_MOS_OK) {
        return VME_RECV_ERR_MOS;
    }
    *mos = result.mos;
    // The score is in thousandths, so 3400 is logged as 3.40.
    VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_INFO, "MOS: %.2f,delay %4d,loss %5d", result.mos / 1000.0,
            static_cast<int>(extra), static_cast<int>(loss));
    return 0;
}

// Turns the score into a level: 3400 and above is 2, 3000 to 3399 is 1, below that 0. If no score
// could be had, the level is set to the middle value 1 and the error returned, so a caller that
// needs to know must check the result.
uint32_t VME_Stream_GetNetworkQuality(VME_STREAM_RECV_STRU *s, VME_MOS_CONTEXT *model, uint32_t rtt, uint32_t *level)
{
    if (level == nullptr) {
        return VME_RECV_ERR_NULL;
    }
    uint32_t mos = 0;
    const uint32_t ret = VME_Stream_GetNetworkQualityByMos(s, model, rtt, &mos);
    if (ret != 0) {
        *level = 1;
        return ret;
    }
    *level = mos >= 3400 ? 2 : (mos >= 3000 ? 1 : 0);
    return 0;
}
