// The engine's RTP/RTCP interface.
#include "video_engine/core/vie_rtp_rtcp_impl.h"

#include <string.h>

#include "video_engine/channel/vie_vrtp_channel.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/vme_v_stat_records.h"

namespace vme_engine {

namespace {

// The API passes its own statistics records to the network-status queries;
// the channel answers in its status record (four values and one rate). The
// status record is seeded from the caller's record, so a value the channel
// does not write (no active context, no stream, or a value its kind does not
// report) leaves the caller's field as it was. The rate starts as a NaN with
// a payload no arithmetic produces, which tells whether it was written.
constexpr uint32_t kUnwrittenRateBits = 0x7FC0D0D0U;

float UnwrittenRate()
{
    float rate = 0.0F;
    memcpy(&rate, &kUnwrittenRateBits, sizeof(rate));
    return rate;
}

bool RateWritten(float rate)
{
    uint32_t bits = 0;
    memcpy(&bits, &rate, sizeof(bits));
    return bits != kUnwrittenRateBits;
}

uint32_t BitsOf(float value)
{
    uint32_t bits = 0;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Send side: packet rate, sent bit rate, the send-side frame rate and the
// encoder's input bit rate (network adaptation only), and one redundancy
// rate for all three frame kinds.
NetATEStatusRecord SeedSendStatus(const VME_V_ENC_STATISTICS &out)
{
    NetATEStatusRecord status{};
    status.values[0] = out.uiPktRate;
    status.values[1] = out.uiSendBitRate;
    status.values[2] = out.uiEncFrameRate;
    status.values[3] = out.uiEncBitRate;
    status.rate = UnwrittenRate();
    return status;
}

void ApplySendStatus(const NetATEStatusRecord &status, VME_V_ENC_STATISTICS &out)
{
    out.uiPktRate = status.values[0];
    out.uiSendBitRate = status.values[1];
    out.uiEncFrameRate = status.values[2];
    out.uiEncBitRate = status.values[3];
    if (RateWritten(status.rate)) {
        out.fKeyRedundanceRate = status.rate;
        out.fRefRedundanceRate = status.rate;
        out.fNoRefRedundanceRate = status.rate;
    }
}

// Receive side: the loss rate (an integer from the network adaptation, also
// as a float from the RTP stack), the round-trip time, the jitter and the
// received bit rate.
NetATEStatusRecord SeedRecvStatus(const VME_V_DEC_RECV_STATISTICS &out)
{
    NetATEStatusRecord status{};
    status.values[0] = BitsOf(out.fPktLoss);
    status.values[1] = out.uiRtt;
    status.values[2] = out.uiJitter;
    status.values[3] = out.uiBitRate;
    status.rate = UnwrittenRate();
    return status;
}

void ApplyRecvStatus(const NetATEStatusRecord &status, VME_V_DEC_RECV_STATISTICS &out)
{
    if (RateWritten(status.rate)) {
        out.fPktLoss = status.rate;
    } else if (status.values[0] != BitsOf(out.fPktLoss)) {
        out.fPktLoss = static_cast<float>(status.values[0]);
    }
    out.uiRtt = status.values[1];
    out.uiJitter = status.values[2];
    out.uiBitRate = status.values[3];
}

}  // namespace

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
    if (enable != 0) {
        (void)encoder->SetFecType(fecType);
        if (multiFrame != nullptr) {
            (void)encoder->EnableMultiFrameSEC(*multiFrame);
        }
    }
    return 0;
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
    // The frame rate is the caller's context only; the coding module's loss
    // setting takes the FEC type, the frame size and the loss rate.
    (void)frameRate;
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEEncoder *encoder = scope.Encoder(channel);
    if (encoder == nullptr) {
        RTP_TRACE(kTraceError, 0, " Could not get encoder for channel %d", channel);
        SetLastError(kViERtpRtcpUnknownError);
        return -1;
    }
    return encoder->SetFECLossRate(fecType, bitsPerFrame, lossRate);
}

int32_t ViERTP_RTCPImpl::GetSentRTCPStatistics(int32_t channel, uint16_t &fractionLost, uint32_t &cumulativeLost,
                                               uint32_t &extendedMax, uint32_t &jitter, int32_t &rtt,
                                               uint16_t &extra16, uint8_t &extra8a, uint8_t &extra8b)
{
    return OnChannel(channel, "Channel %d doesn't exist", [&](ViEChannel &found, ViEChannelManagerReadScope &) {
        // The channel's receive information, seeded with the caller's
        // values: what the channel does not report stays as it was.
        NetATERecvInfo info{};
        info.value0 = fractionLost;
        info.values[0] = cumulativeLost;
        info.values[1] = extendedMax;
        info.values[2] = jitter;
        info.values[3] = static_cast<uint32_t>(rtt);
        info.value5 = extra8a;
        info.value6 = extra16;
        info.value7 = extra8b;
        if (found.GetRecvInfo(info) != 0) {
            RTP_TRACE(kTraceError, TraceId(channel), "GetSendRtcpStatistics failed.");
            SetLastError(kViERtpRtcpUnknownError);
            return -1;
        }
        fractionLost = info.value0;
        cumulativeLost = info.values[0];
        extendedMax = info.values[1];
        jitter = info.values[2];
        rtt = static_cast<int32_t>(info.values[3]);
        extra8a = info.value5;
        extra16 = info.value6;
        extra8b = info.value7;
        return 0;
    });
}

int32_t ViERTP_RTCPImpl::ReservedRtcpOperation(int32_t channel)
{
    (void)channel;
    return 0;
}

int32_t ViERTP_RTCPImpl::GetSendNetStatus(int32_t channel, int32_t stream, void *record)
{
    return OnChannel(channel, "Channel %d doesn't exist", [&](ViEChannel &found, ViEChannelManagerReadScope &) {
        if (record == nullptr) {
            NetATEStatusRecord ignored{};
            return found.GetSendNetStatus(stream, ignored);
        }
        auto &out = *static_cast<VME_V_ENC_STATISTICS *>(record);
        NetATEStatusRecord status = SeedSendStatus(out);
        const int32_t result = found.GetSendNetStatus(stream, status);
        ApplySendStatus(status, out);
        return result;
    });
}

int32_t ViERTP_RTCPImpl::GetRecvNetStatus(int32_t channel, int32_t type, void *record)
{
    return OnChannel(channel, "Channel %d doesn't exist", [&](ViEChannel &found, ViEChannelManagerReadScope &) {
        if (record == nullptr) {
            NetATEStatusRecord ignored{};
            return found.GetRecvNetStatus(type, ignored);
        }
        auto &out = *static_cast<VME_V_DEC_RECV_STATISTICS *>(record);
        NetATEStatusRecord status = SeedRecvStatus(out);
        const int32_t result = found.GetRecvNetStatus(type, status);
        ApplyRecvStatus(status, out);
        return result;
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
    return OnChannel(channel, "Channel %d doesn't exist", [&](ViEChannel &found, ViEChannelManagerReadScope &) {
        return found.GetChrRcvRtpRtcpStatistics(*statistics);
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
