// The RTP-identity, report, receive-buffer and recording entries of the
// operations table over the stream object and its RTP session.
#include "audio_engine/api/vme_api_stream_ops.h"
#include "audio_engine/os/vme_os_guard.h"
#include "audio_engine/stream/vme_stream.h"

namespace {

VME_STREAM_STRU *Of(VME_HANDLE handle)
{
    return static_cast<VME_STREAM_STRU *>(handle);
}

VME_RTP_SESSION_STRU *Session(VME_HANDLE handle)
{
    return Of(handle) != nullptr ? Of(handle)->pstSession : nullptr;
}

VME_STREAM_RECV_STRU *Recv(VME_HANDLE handle)
{
    return Of(handle) != nullptr ? Of(handle)->pstRecv : nullptr;
}

}  // namespace

uint32_t VME_Stream_OpsGetRtpInfo(VME_HANDLE stream, int32_t local, VME_RTP_CHANNEL_INFO_STRU *info)
{
    return local != 0 ? VME_Rtp_GetLocalInfo(Session(stream), info) : VME_Rtp_GetRemoteInfo(Session(stream), info);
}

uint32_t VME_Stream_OpsSetLocalRtpInfo(VME_HANDLE stream, const VME_RTP_CHANNEL_INFO_STRU *info)
{
    return VME_StreamSetLocalRtpInfo(Of(stream), info);
}

uint32_t VME_Stream_OpsEnableRtpExtension(VME_HANDLE stream, uint8_t enable)
{
    return VME_StreamEnableRtpExtension(Of(stream), enable);
}

uint32_t VME_Stream_OpsGetRemoteReports(VME_HANDLE stream, uint32_t now, VME_RTCP_SENDER_REPORT_STRU *sender,
                                        VME_RTCP_REMOTE_REPORT_STRU *aboutUs)
{
    return VME_Rtp_GetRemoteReports(Session(stream), now, sender, aboutUs);
}

uint32_t VME_Stream_OpsGetLocalReport(VME_HANDLE stream, uint32_t now, VME_RTCP_SENDER_REPORT_STRU *report)
{
    return VME_Rtp_GetLocalReport(Session(stream), now, report);
}

uint32_t VME_Stream_OpsGetSentReport(VME_HANDLE stream, uint32_t now, VME_RTCP_REMOTE_REPORT_STRU *report)
{
    return VME_Rtp_GetSentReport(Session(stream), now, report);
}

uint32_t VME_Stream_OpsSetJbParams(VME_HANDLE stream, uint32_t mode, const uint32_t values[3])
{
    return VME_StreamRecv_SetJbParams(Recv(stream), mode, values);
}

uint32_t VME_Stream_OpsGetJbParams(VME_HANDLE stream, uint32_t *mode, int32_t *estimate, uint32_t *upper)
{
    VME_STREAM_RECV_STRU *recv = Recv(stream);
    if (recv == nullptr || mode == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    {
        VmeLockGuard guard(recv->hLock);
        *mode = recv->ulParamMode;
    }
    return VME_StreamRecv_GetJbParams(recv, estimate, upper);
}

uint32_t VME_Stream_OpsSetRecordResample(VME_HANDLE stream)
{
    return Of(stream) != nullptr ? VmeStreamSendSetRecordCreateResample(Of(stream)->pstBase) : VME_STREAM_ERR_NULL;
}
