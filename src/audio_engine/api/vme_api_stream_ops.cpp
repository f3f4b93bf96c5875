// The channel and codec interface's entries over the stream object.
#include "audio_engine/api/vme_api_stream_ops.h"

#include "audio_engine/stream/vme_stream.h"
#include "audio_engine/stream/vme_transport.h"

namespace {

// The cast is unchecked: the handle must really be a stream. Null stays null, which the helpers
// below rely on.
VME_STREAM_STRU *Stream(VME_HANDLE handle)
{
    return static_cast<VME_STREAM_STRU *>(handle);
}

// Null means either no stream or a stream without a receive side, so the entries need only one
// test for both.
VME_STREAM_RECV_STRU *Recv(VME_HANDLE handle)
{
    VME_STREAM_STRU *s = Stream(handle);
    return s != nullptr ? s->pstRecv : nullptr;
}

// Answers null in the same two cases as Recv, here for the RTP session.
VME_RTP_SESSION_STRU *Session(VME_HANDLE handle)
{
    VME_STREAM_STRU *s = Stream(handle);
    return s != nullptr ? s->pstSession : nullptr;
}

}  // namespace

uint32_t VME_Stream_OpsRecvInitJb(VME_HANDLE stream)
{
    VME_STREAM_RECV_STRU *recv = Recv(stream);
    return recv != nullptr ? VME_StreamRecv_InitJb(recv) : VME_STREAM_ERR_NULL;
}

void VME_Stream_OpsRecvReset(VME_HANDLE stream)
{
    // The handle goes on untested, since this entry has no result with which to report a null
    // stream.
    VME_Stream_RecvReset(Stream(stream));
}

void VME_Stream_OpsRestartRtpSend(VME_HANDLE stream, int32_t packetSize)
{
    // Zero and negative sizes become 0. Without the test, -1 would turn into 4294967295 in the
    // unsigned conversion.
    VME_Stream_SendReset(Stream(stream), packetSize > 0 ? static_cast<uint32_t>(packetSize) : 0U);
}

// Shares the encoder setter with the codec settings; the null codec argument means that only the
// mode options are handed over.
uint32_t VME_Stream_OpsSetEncMode(VME_HANDLE stream, const VME_ENC_MODE_STRU *options)
{
    VME_STREAM_STRU *s = Stream(stream);
    return s != nullptr ? VME_Stream_SetEncoder(s->pstBase, nullptr, options) : VME_STREAM_ERR_NULL;
}

uint32_t VME_Stream_OpsGetEncMode(VME_HANDLE stream, VME_ENC_MODE_STRU *options)
{
    VME_STREAM_STRU *s = Stream(stream);
    // The getter delivers codec and options together, so the codec part is received here and
    // dropped.
    VME_CODEC_PARAMS_STRU codec {};
    return s != nullptr ? VME_Stream_GetEncoder(s->pstBase, &codec, options) : VME_STREAM_ERR_NULL;
}

uint32_t VME_Stream_OpsSetJbMode(VME_HANDLE stream, const VME_JB_INIT_PARAMS_STRU *mode)
{
    VME_STREAM_RECV_STRU *recv = Recv(stream);
    if (recv == nullptr || mode == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    // The public record and the receive stream's own one name their members differently, so the
    // values are matched by position. The order has to follow VME_RECV_JB_CONFIG_STRU, and
    // VME_Stream_OpsGetJbMode has to mirror it.
    const VME_RECV_JB_CONFIG_STRU config {mode->enJBMode, mode->usInitDepth, mode->ulMaxDepth, mode->ulConcealMode,
                                          {mode->aulUnused[0], mode->aulUnused[1]}};
    return VME_StreamRecv_SetJbMode(recv, &config);
}

uint32_t VME_Stream_OpsGetJbMode(VME_HANDLE stream, VME_JB_INIT_PARAMS_STRU *mode)
{
    VME_STREAM_RECV_STRU *recv = Recv(stream);
    if (recv == nullptr || mode == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    // Zeroed first because the caller's record is written whatever the call returns; members that
    // the call does not fill then read as 0.
    VME_RECV_JB_CONFIG_STRU config {};
    const uint32_t ret = VME_StreamRecv_GetJbMode(recv, &config);
    *mode = VME_JB_INIT_PARAMS_STRU {config.ulMode, config.ulLowerBound, config.ulUpperBound,
                                     config.ulConcealSelector, {config.aulExtra[0], config.aulExtra[1]}};
    return ret;
}

uint32_t VME_Stream_OpsSetUserId(VME_HANDLE stream, uint64_t userId)
{
    VME_RTP_SESSION_STRU *session = Session(stream);
    if (session == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    VME_Rtp_SetUserId(session, userId);
    return 0;
}

// The unnamed argument keeps the signature but does not affect the answer.
uint64_t VME_Stream_OpsGetUserId(VME_HANDLE stream, int32_t)
{
    // Both sides of the stream share the session that holds the id.
    VME_RTP_SESSION_STRU *session = Session(stream);
    return VME_Rtp_UserId(session);
}

// Any non-zero value counts as on and is passed as 1. Without a session the request is dropped
// silently, as there is no result to report it.
void VME_Stream_OpsEnableRtcp(VME_HANDLE stream, int32_t enable)
{
    VME_RTP_SESSION_STRU *session = Session(stream);
    if (session != nullptr) {
        VME_Rtp_SetRtcpEnabled(session, enable != 0 ? 1 : 0);
    }
}

// Only the receive side is tested here; the codec pointer is passed on as it came.
uint32_t VME_Stream_OpsSetDecoderMap(VME_HANDLE stream, const VME_CODEC_PARAMS_STRU *codec)
{
    VME_STREAM_RECV_STRU *recv = Recv(stream);
    return recv != nullptr ? VME_StreamRecv_SetDecoderMap(recv, codec) : VME_STREAM_ERR_NULL;
}

uint32_t VME_Stream_OpsGetDecoder(VME_HANDLE stream, VME_CODEC_PARAMS_STRU *codec)
{
    VME_STREAM_RECV_STRU *recv = Recv(stream);
    return recv != nullptr ? VME_StreamRecv_GetDecoder(recv, codec) : VME_STREAM_ERR_NULL;
}

void VME_Stream_OpsSetTsFormat(VME_HANDLE stream, uint32_t format)
{
    VME_Stream_SetTsFormat(Stream(stream), format);
}

uint32_t VME_Stream_OpsGetNetworkQuality(VME_HANDLE stream, int32_t *quality)
{
    if (quality == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    // The output is written even when the call fails, so it starts from a defined value.
    // VME_Stream_OpsGetMos below differs: it writes on success only.
    uint32_t level = 0;
    const uint32_t ret = VME_Stream_Quality(Stream(stream), &level);
    *quality = static_cast<int32_t>(level);
    return ret;
}

uint32_t VME_Stream_OpsGetMos(VME_HANDLE stream, float *mos)
{
    if (mos == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    // The score arrives as an integer in thousandths: 4120 becomes 4.12.
    uint32_t milli = 0;
    const uint32_t ret = VME_Stream_QualityByMos(Stream(stream), &milli);
    if (ret == 0) {
        *mos = static_cast<float>(milli) / 1000.0F;
    }
    return ret;
}

// The caller's record is not looked at here; a missing session is the only error this entry raises
// itself.
uint32_t VME_Stream_OpsSendAppData(VME_HANDLE stream, const VME_APP_DATA_STRU *data)
{
    VME_RTP_SESSION_STRU *session = Session(stream);
    return session != nullptr ? VME_Rtp_SendApp(session, data) : VME_STREAM_ERR_NULL;
}

// The callback is passed on without a null test. Without a session nothing is registered and the
// caller is not told.
void VME_Stream_OpsSetAppCallback(VME_HANDLE stream, VME_AppDataCallback callback, void *user)
{
    VME_RTP_SESSION_STRU *session = Session(stream);
    if (session != nullptr) {
        VME_Rtp_SetAppCallback(session, callback, user);
    }
}

void VME_Transport_OpsSetRtpSending(VME_HANDLE transport)
{
    VME_Transport_SetRTPSending(static_cast<VME_TRANSPORT_STRU *>(transport));
}

// The table entry returns nothing, so the result of the setter is deliberately discarded and a
// failure does not show here.
void VME_Transport_OpsSetCallback(VME_HANDLE transport, VME_SendTransportCallback callback, void *user)
{
    (void)VME_Transport_SetSendTransport(static_cast<VME_TRANSPORT_STRU *>(transport), callback, user);
}
