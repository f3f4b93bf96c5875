#include "video_engine/core/vie_rtp_rtcp_impl.h"

#include "video_engine/channel/vie_vrtp_channel.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

#define RTP_TRACE(level, id, ...) VME_TRACE(kTraceModule, (level), (id), __VA_ARGS__)

uint32_t ViEFecTypeOfMethod(int32_t method)
{
    switch (method) {
    case 1:
        return 1;
    case 2:
        return 31;
    case 3:
        return 32;
    default:
        return 0;
    }
}

ViERTP_RTCPImpl::ViERTP_RTCPImpl()
{
    RTP_TRACE(kTraceInfo, InstanceId(), "ViERTP_RTCPImpl::ViERTP_RTCPImpl() Ctor");
}

ViERTP_RTCPImpl::~ViERTP_RTCPImpl()
{
    RTP_TRACE(kTraceInfo, InstanceId(), "ViERTP_RTCPImpl::~ViERTP_RTCPImpl() Dtor");
}

int32_t ViERTP_RTCPImpl::Release()
{
    RTP_TRACE(kTraceInfo, InstanceId(), "ViERTP_RTCP::Release()");
    const int32_t count = Decrement();
    if (count < 0) {
        RTP_TRACE(kTraceWarning, InstanceId(), "ViERTP_RTCP release too many times");
        SetLastError(kViEErrorReleasedTooOften);
        return -1;
    }
    RTP_TRACE(kTraceInfo, InstanceId(), "ViERTP_RTCP reference count: %d", count);
    return count;
}

template <typename Op>
int32_t ViERTP_RTCPImpl::OnChannel(int32_t channel, const char *missing, Op op)
{
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEChannel *found = scope.Channel(channel);
    if (found == nullptr) {
        Trace::Add(__FILE__, __LINE__, __FUNCTION__, kTraceModule, kTraceError, TraceId(channel), missing, channel);
        SetLastError(kViERtpRtcpInvalidChannelId);
        return -1;
    }
    return op(*found, scope);
}

int32_t ViERTP_RTCPImpl::UpdateEncoderProtection(ViEChannelManagerReadScope &scope, int32_t channel,
                                                 const char *missing, int32_t enable, uint32_t fecType,
                                                 const int32_t *multiFrame)
{
    ViEEncoder *encoder = scope.Encoder(channel);
    if (encoder == nullptr) {
        Trace::Add(__FILE__, __LINE__, __FUNCTION__, kTraceModule, kTraceError, TraceId(channel), missing, channel);
        SetLastError(kViERtpRtcpUnknownError);
        return -1;
    }
    (void)encoder->UpdateProtectionMethod();
    if (enable == 0) {
        return 0;
    }
    // The encoder of this build has no FEC type or multi-frame SEC entry:
    // the protection cannot be switched on through it.
    (void)fecType;
    (void)multiFrame;
    RTP_TRACE(kTraceError, TraceId(channel), "FEC type %u: the encoder of channel %d does not offer it", fecType,
              channel);
    SetLastError(kViERtpRtcpUnknownError);
    return -1;
}

int32_t ViERTP_RTCPImpl::SetLocalSSRC(int32_t channel, uint32_t rtpSsrc, uint32_t rtcpSsrc)
{
    RTP_TRACE(kTraceInfo, TraceId(channel), "(channel: %d, RTP_SSRC: %d, RTCP_SSRC: %d)", channel,
              static_cast<int>(rtpSsrc), static_cast<int>(rtcpSsrc));
    return OnChannel(channel, "Channel %d doesn't exist", [&](ViEChannel &found, ViEChannelManagerReadScope &) {
        auto *vrtp = dynamic_cast<ViEVrtpChannel *>(&found);
        const int32_t local = vrtp != nullptr ? vrtp->SetLocalSSRC(rtpSsrc, rtcpSsrc) : found.SetLocalSSRC(rtpSsrc);
        if (local != 0) {
            RTP_TRACE(kTraceError, TraceId(channel), "SeLocaltSSRC failed. RTP_SSRC: %d, RTCP_SSRC: %d",
                      static_cast<int>(rtpSsrc), static_cast<int>(rtcpSsrc));
            SetLastError(kViERtpRtcpUnknownError);
            return -1;
        }
        const int32_t remote =
            vrtp != nullptr ? vrtp->SetRemoteSSRC(rtpSsrc, rtcpSsrc) : found.SetRemoteSSRC(rtpSsrc);
        if (remote != 0) {
            RTP_TRACE(kTraceError, TraceId(channel), "SeRemoteSSRC failed. RTP_SSRC: %d, RTCP_SSRC: %d",
                      static_cast<int>(rtpSsrc), static_cast<int>(rtcpSsrc));
            SetLastError(kViERtpRtcpUnknownError);
            return -1;
        }
        return 0;
    });
}

int32_t ViERTP_RTCPImpl::SetRTCPCName(int32_t channel, const char *cname)
{
    RTP_TRACE(kTraceInfo, TraceId(channel), "(channel: %d)", channel);
    return OnChannel(channel, "Channel %d doesn't exist", [&](ViEChannel &found, ViEChannelManagerReadScope &) {
        if (found.SetRTCPCName(cname) != 0) {
            RTP_TRACE(kTraceError, TraceId(channel), "SetRTCPCName failed.");
            SetLastError(kViERtpRtcpUnknownError);
            return -1;
        }
        return 0;
    });
}

int32_t ViERTP_RTCPImpl::SetNACKStatus(int32_t channel, int32_t enable, uint16_t storeTimeMs)
{
    (void)storeTimeMs;
    RTP_TRACE(kTraceInfo, TraceId(channel), "(channel: %d, enable: %d)", channel, enable);
    return OnChannel(channel, "Channel %d doesn't exist", [&](ViEChannel &found, ViEChannelManagerReadScope &scope) {
        if (found.SetNACKStatus(enable) != 0) {
            RTP_TRACE(kTraceError, TraceId(channel), " failed for channel %d", channel);
            SetLastError(kViERtpRtcpUnknownError);
            return -1;
        }
        return UpdateEncoderProtection(scope, channel, " Could not get encoder for channel %d", 0, 0, nullptr);
    });
}

int32_t ViERTP_RTCPImpl::SetFECStatus(int32_t channel, int32_t enable, uint8_t redPayloadType,
                                      uint8_t fecPayloadType)
{
    RTP_TRACE(kTraceInfo, TraceId(channel), "(channel: %d, enable: %d, payloadTypeRED: %u, payloadTypeFEC: %u)",
              channel, enable, redPayloadType, fecPayloadType);
    return OnChannel(channel, " Channel %d doesn't exist", [&](ViEChannel &found, ViEChannelManagerReadScope &scope) {
        (void)found.SetFECStatus(enable);
        return UpdateEncoderProtection(scope, channel, " Could not get encoder for channel %d", enable, 1, nullptr);
    });
}

int32_t ViERTP_RTCPImpl::SetSECStatus(int32_t channel, int32_t enable, int32_t method, int32_t multiFrame)
{
    RTP_TRACE(kTraceInfo, TraceId(channel), "channel: %d, enable: %d, fecMethod: %d, enableMultilFrame: %d", channel,
              enable, method, multiFrame);
    return OnChannel(channel, "Channel %d doesn't exist", [&](ViEChannel &, ViEChannelManagerReadScope &scope) {
        return UpdateEncoderProtection(scope, channel, "Could not get encoder for channel %d", enable,
                                       ViEFecTypeOfMethod(method), &multiFrame);
    });
}

int32_t ViERTP_RTCPImpl::SetFECLossRate(int32_t channel, int32_t method, uint32_t bitsPerFrame, uint32_t lossRate,
                                        uint32_t frameRate)
{
    RTP_TRACE(kTraceInfo, 0, "(channel: %d,  fLossRate: %f)", channel, static_cast<double>(lossRate));
    const uint32_t fecType = ViEFecTypeOfMethod(method);
    (void)bitsPerFrame;
    (void)frameRate;
    ViEChannelManagerReadScope scope(*channel_manager());
    if (scope.Encoder(channel) == nullptr) {
        RTP_TRACE(kTraceError, 0, " Could not get encoder for channel %d", channel);
        SetLastError(kViERtpRtcpUnknownError);
        return -1;
    }
    // The encoder of this build has no FEC loss-rate entry.
    RTP_TRACE(kTraceError, 0, "FEC loss rate (type %u): the encoder of channel %d does not offer it", fecType,
              channel);
    SetLastError(kViERtpRtcpUnknownError);
    return -1;
}

int32_t ViERTP_RTCPImpl::GetSentRTCPStatistics(int32_t channel, uint16_t &fractionLost, uint32_t &cumulativeLost,
                                               uint32_t &extendedMax, uint32_t &jitter, int32_t &rtt,
                                               uint16_t &extra16, uint8_t &extra8a, uint8_t &extra8b)
{
    (void)fractionLost;
    (void)cumulativeLost;
    (void)extendedMax;
    (void)jitter;
    (void)rtt;
    (void)extra16;
    (void)extra8a;
    (void)extra8b;
    return OnChannel(channel, "Channel %d doesn't exist", [&](ViEChannel &, ViEChannelManagerReadScope &) {
        // The channel of this build keeps no report figures to give.
        RTP_TRACE(kTraceError, TraceId(channel), "GetSendRtcpStatistics failed.");
        SetLastError(kViERtpRtcpUnknownError);
        return -1;
    });
}

int32_t ViERTP_RTCPImpl::ReservedRtcpOperation(int32_t channel)
{
    (void)channel;
    return 0;
}

int32_t ViERTP_RTCPImpl::GetSendNetStatus(int32_t channel, int32_t stream, void *record)
{
    (void)record;
    return OnChannel(channel, "Channel %d doesn't exist", [&](ViEChannel &found, ViEChannelManagerReadScope &) {
        // The channel answers in its own status record; the caller's record
        // has another layout and is left as it is.
        NetATEStatusRecord status{};
        return found.GetSendNetStatus(stream, status);
    });
}

int32_t ViERTP_RTCPImpl::GetRecvNetStatus(int32_t channel, int32_t type, void *record)
{
    (void)record;
    return OnChannel(channel, "Channel %d doesn't exist", [&](ViEChannel &found, ViEChannelManagerReadScope &) {
        NetATEStatusRecord status{};
        return found.GetRecvNetStatus(type, status);
    });
}

int32_t ViERTP_RTCPImpl::GetChrSndRTPRTCPStatistics(int32_t channel, ChrSndRtpRtcpStatistics &statistics)
{
    return OnChannel(channel, "Channel %d doesn't exist", [&](ViEChannel &found, ViEChannelManagerReadScope &) {
        return found.GetChrSndRTPRTCPStatistics(statistics);
    });
}

int32_t ViERTP_RTCPImpl::GetChrRcvRtpRtcpStatistics(int32_t channel, ChrRcvRtpRtcpStatistics *statistics)
{
    if (statistics == nullptr) {
        RTP_TRACE(kTraceError, TraceId(channel), "pstChrStatistics == NULL");
        return -1;
    }
    return OnChannel(channel, "Channel %d doesn't exist", [&](ViEChannel &, ViEChannelManagerReadScope &) {
        // The channel of this build has no receive CHR record to fill.
        RTP_TRACE(kTraceError, TraceId(channel), "GetChrRcvRtpRtcpStatistics: channel %d does not offer it",
                  channel);
        SetLastError(kViERtpRtcpUnknownError);
        return -1;
    });
}

int32_t ViERTP_RTCPImpl::RegisterIDRRequestRec(int32_t channel, ViEIDRRequestReceive *observer)
{
    RTP_TRACE(kTraceInfo, TraceId(channel), "(channel: %d)", channel);
    return OnChannel(channel, "Channel %d doesn't exist", [&](ViEChannel &found, ViEChannelManagerReadScope &) {
        return found.RegisterIDRRequestRec(observer);
    });
}

int32_t ViERTP_RTCPImpl::DeRegisterIDRRequestRec(int32_t channel)
{
    return RegisterIDRRequestRec(channel, nullptr);
}

int32_t ViERTP_RTCPImpl::RegisterJBIsFull(int32_t channel, ViEJitterBufferIsFull *observer)
{
    RTP_TRACE(kTraceInfo, TraceId(channel), "(channel: %d)", channel);
    return OnChannel(channel, "Channel %d doesn't exist", [&](ViEChannel &found, ViEChannelManagerReadScope &) {
        return found.RegisterJBIsFull(observer);
    });
}

int32_t ViERTP_RTCPImpl::DeRegisterJBIsFull(int32_t channel)
{
    RTP_TRACE(kTraceInfo, TraceId(channel), "(channel: %d)", channel);
    return OnChannel(channel, "Channel %d doesn't exist",
                     [&](ViEChannel &found, ViEChannelManagerReadScope &) { return found.DeRegisterJBIsFull(); });
}

}  // namespace vme_engine
