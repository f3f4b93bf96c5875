// The stream object: creation of a channel's session and streams, the
// packet and frame paths of the engine threads, and the forwarders of the
// API and of the operations table.
#include "audio_engine/stream/vme_stream.h"

#include <algorithm>
#include <climits>

#include "audio_engine/hub/vme_audio.h"
#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os_guard.h"
#include "audio_engine/vqm/vme_vqm.h"
#include "support/securec.h"

namespace {

// Takes the pointer by reference to null it as well, because VME_Stream_EnableSvc decides by null
// whether a layer has to be created again.
void DestroyLayer(VME_STREAM_SEND_STRU *&layer)
{
    VME_StreamSend_Destroy(layer);
    layer = nullptr;
}

// The monitor's up-link delays of a frame the base stream took: capture to
// encoder (with what waits buffered), the hub's processing, the capture
// interval.
void ReportUpDelays(const VME_STREAM_SEND_STRU &send, const VME_AUDIO_FRAME_STRU &frame, uint32_t now)
{
    // Unsigned subtraction stays right when the clock wraps: capture at 0xFFFFFFF0 and now at 0x10
    // give 32. A negative buffered value counts as 0. With now 1050, capture 1000 and 20 buffered,
    // the delay is 70.
    const uint32_t waited = now - frame.uiCaptureTime + static_cast<uint32_t>(std::max(send.lBufferedMs, 0));
    // The delays are unsigned and are capped at INT32_MAX before the cast, so a huge value cannot
    // turn up as a negative delay.
    const VME_VQM_SEND_VALUES_STRU delays{0,
                                          0,
                                          {static_cast<int32_t>(std::min<uint32_t>(waited, INT32_MAX)),
                                           static_cast<int32_t>(std::min<uint32_t>(frame.uiProcessDelay, INT32_MAX)),
                                           static_cast<int32_t>(std::min<uint32_t>(frame.uiCaptureInterval, INT32_MAX))},
                                          0};
    const uint8_t onlyDelays[5] = {0, 0, 0, 1, 0};
    VME_VQM_UpdateSendStat(send.lChannel, &delays, onlyDelays);
}

// A bare cast without a check: null stays null, so callers test the result, and any other handle
// must come from VME_Stream_OpsCreate.
VME_STREAM_STRU *Of(VME_HANDLE handle)
{
    return static_cast<VME_STREAM_STRU *>(handle);
}

}  // namespace

// Gives the caller either a complete stream or null in *out with an error; a half-built one is
// destroyed before the return.
uint32_t VME_Stream_Create(VME_STREAM_STRU **out, int32_t channel, uint32_t ssrc, uint8_t svc)
{
    if (out == nullptr) {
        return VME_STREAM_ERR_CREATE;
    }
    *out = nullptr;
    auto *s = static_cast<VME_STREAM_STRU *>(VME_malloc(sizeof(VME_STREAM_STRU)));
    if (s == nullptr) {
        return VME_STREAM_ERR_CREATE;
    }
    (void)memset_s(s, sizeof(*s), 0, sizeof(*s));
    // Set after the memset and before the creation chain, since VME_Stream_EnableSvc reads
    // lChannel from the object. The zeroing also leaves each part that is not yet created as a
    // null pointer for VME_Stream_Destroy.
    s->lChannel = channel;
    s->pucSvcPayload = static_cast<uint8_t *>(VME_malloc(VME_SVC_COMBINED_BYTES));
    // The order matters: the session comes before the send and receive streams, which are created
    // on s->pstSession. The chain stops at the first failure, and without svc the two extra layers
    // are skipped and stay null.
    bool ok = s->pucSvcPayload != nullptr && GenerateCNAME(&s->pstSession, channel, ssrc) == 0 &&
              VME_StreamSend_Create(&s->pstBase, s->pstSession, channel) == 0 &&
              (svc == 0 || VME_Stream_EnableSvc(s, 1) == 0) &&
              VME_StreamRecv_Create(&s->pstRecv, s->pstSession, channel) == 0 && VME_Mos_Init(&s->stMos, nullptr) == 0;
    if (!ok) {
        VME_Stream_Destroy(s);
        return VME_STREAM_ERR_CREATE;
    }
    *out = s;
    return 0;
}

// The receive stream and the layers go before the session because they were created with a pointer
// to it. Also serves as the clean-up of a creation that failed half-way, when some of the members
// are still null.
void VME_Stream_Destroy(VME_STREAM_STRU *s)
{
    if (s == nullptr) {
        return;
    }
    VME_free(s->pucSvcPayload);
    VME_StreamRecv_Destroy(s->pstRecv);
    DestroyLayer(s->pstHigh);
    DestroyLayer(s->pstMiddle);
    DestroyLayer(s->pstBase);
    VME_Rtp_SessionDestroy(s->pstSession);
    VME_free(s);
}

// Both directions can be repeated: enabling keeps a layer that exists and creates only what is
// missing. If the middle layer cannot be created, the high one stays, and the next enable picks up
// from there.
uint32_t VME_Stream_EnableSvc(VME_STREAM_STRU *s, uint8_t enable)
{
    if (s == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    if (enable == 0) {
        DestroyLayer(s->pstHigh);
        DestroyLayer(s->pstMiddle);
        return 0;
    }
    if (s->pstHigh == nullptr && VME_StreamSend_Create(&s->pstHigh, s->pstSession, s->lChannel) != 0) {
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR, "VME_Stream_EnableSvc pHighStreamSend create error.");
        return VME_STREAM_ERR_CREATE;
    }
    if (s->pstMiddle == nullptr && VME_StreamSend_Create(&s->pstMiddle, s->pstSession, s->lChannel) != 0) {
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR, "VME_Stream_EnableSvc pMiddleStreamSend create error.");
        return VME_STREAM_ERR_CREATE;
    }
    // Only the base stream's input is the channel's encoder input.
    s->pstHigh->ucPrimary = 0;
    s->pstMiddle->ucPrimary = 0;
    return 0;
}

// Takes the packet over in every case, so the caller must not free it whatever the result. RTCP,
// unknown types and packets without a stream are freed here, while RTP is passed on to the receive
// stream and not freed in this function.
uint32_t VME_Stream_PutPacket(VME_STREAM_STRU *s, VME_PACKET_STRU *packet)
{
    if (packet == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    if (s == nullptr) {
        VME_PacketPool_FreePack(packet);
        return VME_STREAM_ERR_NULL;
    }
    if (packet->uiPacketType == VME_PACKET_TYPE_RTCP) {
        // The parser only reads the packet for the session, so it is freed right after. A parse
        // error is logged but not returned: the caller gets 0 for any RTCP packet.
        const uint32_t ret = VME_RtpRtcp_ParseRtcpPacket(s->pstSession, packet, packet->uiTime);
        if (ret != 0) {
            VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR, "RTCP parse Packet fail: %d\n", static_cast<int>(ret));
        }
        VME_PacketPool_FreePack(packet);
        return 0;
    }
    if (packet->uiPacketType == VME_PACKET_TYPE_RTP) {
        return VME_StreamRecv_PutPacket(s->pstRecv, packet);
    }
    VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR, "Packet Type Err in VME_Stream_PutPacket\n");
    VME_PacketPool_FreePack(packet);
    return VME_STREAM_ERR_PACKET_TYPE;
}

uint32_t VME_Stream_GetFrame(VME_STREAM_STRU *s, VME_AUDIO_FRAME_STRU *frame)
{
    return s != nullptr ? VME_StreamRecv_GetFrame(s->pstRecv, frame) : VME_STREAM_ERR_NULL;
}

// A nonzero primary feeds the base stream, zero feeds the high and middle layers. The result is an
// error code of the base stream in the first case and a sum of two codes in the second, so there
// only 0 against nonzero is meaningful, not the value.
int32_t VME_Stream_PutFrameTo(VME_STREAM_STRU *s, const VME_AUDIO_FRAME_STRU *frame, uint8_t primary, uint32_t now)
{
    if (s == nullptr) {
        return static_cast<int32_t>(VME_STREAM_ERR_NULL);
    }
    if (primary != 0) {
        const uint32_t ret = VME_Stream_PutFrame(s->pstBase, frame, now);
        // Delays are reported only for a frame the base stream accepted, so refused frames do not
        // enter the monitor's figures. The layers report none, which keeps one frame from being
        // counted several times.
        if (ret == 0 && s->pstBase != nullptr) {
            ReportUpDelays(*s->pstBase, *frame, now);
        }
        return static_cast<int32_t>(ret);
    }
    // Without layered sending there is no high stream, and the frame is turned down with -1.
    if (s->pstHigh == nullptr) {
        return -1;
    }
    int32_t sum = static_cast<int32_t>(VME_Stream_PutFrame(s->pstHigh, frame, now));
    if (s->pstMiddle != nullptr) {
        sum += static_cast<int32_t>(VME_Stream_PutFrame(s->pstMiddle, frame, now));
    }
    return sum;
}

uint32_t VME_Stream_GetRtpPackets(VME_STREAM_STRU *s, VME_PacketPool *pool, uint32_t now)
{
    if (s == nullptr || s->pstBase == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    // The marker is set on the stream object but used from the send stream, so it is copied on
    // each call, and a change takes effect with the next one. Only the base layer gets it.
    s->pstBase->ucDataTypeMarker = s->ucDataTypeMarker;
    return VME_Stream_GetRtpPacket(s->pstBase, pool, now);
}

uint32_t VME_Stream_GetRtpPacketsSvc(VME_STREAM_STRU *s, const VME_RTP_SVC_DESC_STRU *description,
                                     VME_PacketPool *pool, uint32_t now)
{
    if (s == nullptr || s->pstBase == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    s->pstBase->ucDataTypeMarker = s->ucDataTypeMarker;
    // The index order here is high, middle, base and differs from the layer numbers of
    // VME_Stream_SendOfLayer, where 0 is the middle layer. The first two entries are null while
    // layered sending is off.
    VME_STREAM_SEND_STRU *const layers[VME_SVC_LAYERS] = {s->pstHigh, s->pstMiddle, s->pstBase};
    return VME_Stream_GetRtpPacketSvc(layers, description, pool, now);
}

uint32_t VME_Stream_RtcpPacket(VME_STREAM_STRU *s, VME_PACKET_STRU *packet, uint32_t now)
{
    if (s == nullptr || packet == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    const uint32_t ret = VME_RtpRtcp_RTCPCtrl(s->pstSession, packet, now);
    // The jitter buffer statistics are worked out only after a result of 0. VME_RTCP_APP_BUILT
    // also counts as success below but leaves them alone, and any other result becomes
    // VME_STREAM_ERR_NO_RTCP.
    if (ret == 0) {
        VME_JB_ComputeStatInfo(s->pstRecv->pstJb);
    }
    return ret == 0 || ret == VME_RTCP_APP_BUILT ? 0 : VME_STREAM_ERR_NO_RTCP;
}

VME_STREAM_SEND_STRU *VME_Stream_SendOfLayer(VME_STREAM_STRU *s, int32_t layer)
{
    if (s == nullptr) {
        return nullptr;
    }
    // Layer 0 is the middle stream, 1 the high one, and any other number, -1 or 2 alike, the base.
    // For 0 and 1 the answer is null while layered sending is off, so callers check it.
    return layer == 0 ? s->pstMiddle : (layer == 1 ? s->pstHigh : s->pstBase);
}

uint32_t VME_Stream_Set2833Pt(VME_STREAM_STRU *s, uint32_t payloadType)
{
    if (s == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    // These are the dynamic RTP payload types; 95 and 128 are refused. The check also makes the
    // narrowing to uint8_t further down lossless.
    if (payloadType < 96 || payloadType > 127) {
        return VME_STREAM_ERR_PARAM;
    }
    const uint32_t ret = VME_StreamSend_SetEventPt(s->pstBase, payloadType);
    // The receive side follows only when the send side took the number, so a refusal leaves both
    // directions on the same payload type as before.
    if (ret == 0) {
        VME_StreamRecv_SetEventPt(s->pstRecv, static_cast<uint8_t>(payloadType));
    }
    return ret;
}

// Sets both directions together, so sending and receiving keep to one timestamp format.
void VME_Stream_SetTsFormat(VME_STREAM_STRU *s, uint32_t format)
{
    if (s != nullptr) {
        VME_StreamSend_SetTsFormat(s->pstBase, format);
        VME_StreamRecv_SetTsFormat(s->pstRecv, format);
    }
}

void VME_Stream_RecvReset(VME_STREAM_STRU *s)
{
    if (s != nullptr) {
        // Removes the session's record of the current remote SSRC first, then resets the
        // statistics of the receive stream; the stream object itself stays in use.
        DeleteSource(s->pstSession, s->pstSession->uiRemoteSsrc);
        VME_StreamRecv_ResetStats(s->pstRecv);
    }
}

void VME_Stream_SendReset(VME_STREAM_STRU *s, uint32_t offset)
{
    if (s != nullptr) {
        VME_Rtp_ResetSendState(s->pstSession, offset);
    }
}

uint32_t VME_Stream_QualityByMos(VME_STREAM_STRU *s, uint32_t *mos)
{
    if (s == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    // The last round-trip time comes from the remote report kept by the session. The stMos record
    // is passed by pointer and shared with VME_Stream_Quality, so both queries work on the same
    // state.
    return VME_Stream_GetNetworkQualityByMos(s->pstRecv, &s->stMos, s->pstSession->stRemoteReport.uiRttLast, mos);
}

uint32_t VME_Stream_Quality(VME_STREAM_STRU *s, uint32_t *level)
{
    if (s == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    return VME_Stream_GetNetworkQuality(s->pstRecv, &s->stMos, s->pstSession->stRemoteReport.uiRttLast, level);
}

uint32_t VME_Stream_DtmfSend(VME_STREAM_STRU *s, int32_t mode, uint32_t digit)
{
    if (s == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    // Mode 0 sends the digit in-band, any other value as an event. Both go through the base
    // stream; the extra layers take no part.
    return mode == 0 ? VME_StreamSend_SendInbandDigit(s->pstBase, digit)
                     : VME_StreamSend_SendEventDigit(s->pstBase, digit);
}

uint32_t VME_Stream_SendAPPData(VME_STREAM_STRU *s, const VME_APP_DATA_STRU *app)
{
    if (s == nullptr || app == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    // Whatever error the session gives, the caller sees only VME_STREAM_ERR_NO_RTCP.
    return VME_Rtp_SendApp(s->pstSession, app) == 0 ? 0 : VME_STREAM_ERR_NO_RTCP;
}

uint32_t VME_StreamSetLocalRtpInfo(VME_STREAM_STRU *s, const VME_RTP_CHANNEL_INFO_STRU *info)
{
    if (s == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    return VME_RtcpSetChannelInfo(s->pstSession, info) == 0 ? 0 : VME_STREAM_ERR_INFO;
}

uint32_t VME_StreamEnableRtpExtension(VME_STREAM_STRU *s, uint8_t enable)
{
    // A null stream gives VME_STREAM_ERR_INFO here, not the VME_STREAM_ERR_NULL of the
    // neighbouring functions.
    if (s == nullptr || s->pstSession == nullptr) {
        return VME_STREAM_ERR_INFO;
    }
    VME_Rtp_SetExtensionEnabled(s->pstSession, enable);
    return 0;
}

void VME_Stream_SetUserId(VME_STREAM_STRU *s, uint64_t userId)
{
    if (s != nullptr) {
        VME_Rtp_SetUserId(s->pstSession, userId);
    }
}

void VME_Stream_EnableRtcp(VME_STREAM_STRU *s, uint8_t enable)
{
    if (s != nullptr) {
        VME_Rtp_SetRtcpEnabled(s->pstSession, enable);
    }
}

uint32_t VME_Stream_GetPlayoutTimestamp(VME_STREAM_STRU *s, uint32_t now, VME_PLAYOUT_TS_STRU *out)
{
    if (s == nullptr || out == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    *out = VME_PLAYOUT_TS_STRU {};
    out->uiPlayTs = VME_StreamRecv_GetPlayTs(s->pstRecv);
    out->uiSampleRate = VME_StreamRecv_GetSampleRate(s->pstRecv);
    VME_RTCP_SENDER_REPORT_STRU sender {};
    VME_RTCP_REMOTE_REPORT_STRU aboutUs {};
    // Having no sender report is not an error: the three uiSr fields then stay 0 from the reset
    // above and the call still returns 0. The report about us is fetched only because the call
    // fills both.
    if (VME_Rtp_GetRemoteReports(s->pstSession, now, &sender, &aboutUs) == 0) {
        out->uiSrRtpTs = sender.uiRtpTs;
        out->uiSrNtpSec = sender.uiNtpSec;
        out->uiSrNtpFrac = sender.uiNtpFrac;
    }
    return 0;
}

uint32_t VME_Stream_OpsCreate(int32_t channel, uint32_t ssrc, uint8_t svc, VME_HANDLE *stream)
{
    if (stream == nullptr) {
        return VME_STREAM_ERR_CREATE;
    }
    VME_STREAM_STRU *created = nullptr;
    // On failure created is still null, so the caller's handle becomes null and there is nothing
    // to release.
    const uint32_t ret = VME_Stream_Create(&created, channel, ssrc, svc);
    *stream = created;
    return ret;
}

void VME_Stream_OpsRelease(VME_HANDLE stream)
{
    VME_Stream_Destroy(Of(stream));
}

void VME_Stream_OpsSetAdapter(VME_HANDLE stream, VME_HANDLE adapter)
{
    if (stream != nullptr) {
        // The adapter is kept in two places, the stream and its session, and both have to change
        // together or the session would go on using the former one.
        Of(stream)->hAdapter = adapter;
        if (Of(stream)->pstSession != nullptr) {
            Of(stream)->pstSession->pvNetate = adapter;
        }
    }
}

void VME_Stream_OpsStopSend(VME_HANDLE stream)
{
    VME_STREAM_STRU *s = Of(stream);
    if (s != nullptr) {
        // Empties all three send streams, not just the base. The middle and high pointers are null
        // while layered sending is off and are passed on as they are.
        VME_StreamSend_ClearBuffers(s->pstBase);
        VME_StreamSend_ClearBuffers(s->pstMiddle);
        VME_StreamSend_ClearBuffers(s->pstHigh);
    }
}

uint32_t VME_Stream_OpsSetLayeredSend(VME_HANDLE stream, uint8_t enable)
{
    return VME_Stream_EnableSvc(Of(stream), enable);
}

uint32_t VME_Stream_OpsGetEncoder(VME_HANDLE stream, int32_t layer, VME_ENCODER_RECORD_STRU *record)
{
    if (stream == nullptr || record == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    // The record is reset before the layer is checked, so a caller asking for a missing layer gets
    // defaults with the error, not leftovers of its own buffer.
    VME_STREAM_SEND_STRU *send = VME_Stream_SendOfLayer(Of(stream), layer);
    *record = VME_ENCODER_RECORD_STRU {0, -1, {}};
    return send != nullptr ? VME_Stream_GetEncoder(send, &record->stCodec, nullptr) : VME_STREAM_ERR_NULL;
}

uint32_t VME_Stream_OpsSetEncoder(VME_HANDLE stream, int32_t layer, const VME_ENCODER_RECORD_STRU *record)
{
    if (stream == nullptr || record == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    VME_STREAM_SEND_STRU *send = VME_Stream_SendOfLayer(Of(stream), layer);
    // Only stCodec of the record is applied; its other fields are ignored.
    return send != nullptr ? VME_Stream_SetEncoder(send, &record->stCodec, nullptr) : VME_STREAM_ERR_NULL;
}

uint32_t VME_Stream_OpsGetUserInfo(VME_HANDLE stream, int32_t direction, VME_USER_ENTRY_STRU *entries, uint32_t room,
                                   uint32_t *added)
{
    // Null entries are allowed when room is 0, which yields no entries and returns 0.
    if (stream == nullptr || added == nullptr || (entries == nullptr && room != 0)) {
        return VME_STREAM_ERR_NULL;
    }
    *added = 0;
    VME_STREAM_STRU *s = Of(stream);
    if (direction == VME_USERINFO_UP) {
        // The sent stream: the session's user with its up-link volume.
        uint64_t user = 0;
        uint32_t volume = 0;
        // No room, no base stream, no stored user or no volume all mean nothing to report: the
        // call returns 0 with *added still 0. The order of the tests matters, as the base pointer
        // is read only after its null check.
        if (room == 0 || s->pstBase == nullptr || s->pstBase->stUserInfo.ucCount == 0 ||
            VME_StreamSend_GetUserVolume(s->pstBase, &user, &volume) != 0) {
            return 0;
        }
        entries[0] = VME_USER_ENTRY_STRU {user, static_cast<uint8_t>(volume), {}};
        *added = 1;
        return 0;
    }
    VME_STREAM_RECV_STRU *recv = s->pstRecv;
    if (direction != VME_USERINFO_DOWN || recv == nullptr) {
        return 0;
    }
    // One entry per speaker in the window, with the volume of that speaker.
    VmeLockGuard guard(recv->hLock);
    // The window is used by reference, not copied, so the lock taken above has to be held until
    // the loop is done.
    const VME_USER_INFO_WINDOW_STRU &window = recv->stUserInfo;
    // Samples of the users 7, 9, 7 give two entries, 7 and 9, because an id already listed is
    // skipped. With room 1 the loop ends after 7, and the caller is not told that more speakers
    // exist.
    for (uint32_t i = 0; i < window.ucCount && *added < room; ++i) {
        const uint64_t user = window.astSample[i].ullUserId;
        bool seen = false;
        for (uint32_t j = 0; j < *added; ++j) {
            seen = seen || entries[j].ullUserId == user;
        }
        if (!seen) {
            // The volume is worked out over the whole window, not taken from sample i, so it does
            // not matter which sample of a speaker comes first.
            entries[*added] = VME_USER_ENTRY_STRU {user, static_cast<uint8_t>(VME_RTP_UserVolume(&window, user)), {}};
            ++*added;
        }
    }
    return 0;
}

void VME_Stream_OpsClearDownUserInfo(VME_HANDLE stream)
{
    VME_STREAM_STRU *s = Of(stream);
    if (s != nullptr && s->pstRecv != nullptr) {
        // The same lock as in VME_Stream_OpsGetUserInfo, so a list is never built from a window
        // that is being cleared.
        VmeLockGuard guard(s->pstRecv->hLock);
        VME_RTP_ResetUserInfo(&s->pstRecv->stUserInfo);
    }
}

void VME_Stream_OpsSetComplexity(VME_HANDLE stream, int32_t flag)
{
    VME_STREAM_STRU *s = Of(stream);
    // Applies to the base stream alone, and the result is dropped because this entry returns
    // nothing.
    if (s != nullptr) {
        (void)VME_StreamSend_SetComplexity(s->pstBase, flag);
    }
}

int32_t VME_Stream_OpsJbPacketCount(VME_HANDLE stream)
{
    VME_STREAM_STRU *s = Of(stream);
    // A null stream answers 0, which the caller cannot tell from a buffered value of 0.
    return s != nullptr ? VME_StreamRecv_GetBufferedValue(s->pstRecv) : 0;
}

uint32_t VME_Stream_GetJBAdjustFig(VME_STREAM_STRU *s, int32_t *netDelay, int32_t *totalDelay, int32_t *count)
{
    if (s == nullptr || s->pstRecv == nullptr) {
        return VME_RECV_ERR_JB;
    }
    // Every failure, a missing stream included, comes back as the single code VME_RECV_ERR_JB.
    return VME_StreamRecv_GetJBAdjustFig(s->pstRecv, netDelay, totalDelay, count) == 0 ? 0 : VME_RECV_ERR_JB;
}

void VME_Stream_StoreUpUserInfo(VME_STREAM_STRU *s)
{
    if (s == nullptr || s->pstBase == nullptr) {
        return;
    }
    // Preset so that a defined level is stored even if VME_Audio_GetDbov writes nothing.
    uint8_t level = 127;
    VME_Audio_GetDbov(&level);
    VME_StreamSend_StoreUserInfo(s->pstBase, level);
}
