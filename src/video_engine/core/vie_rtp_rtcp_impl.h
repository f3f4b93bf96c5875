// The engine's RTP/RTCP interface: SSRCs and the RTCP CNAME of a channel,
// NACK, FEC and SEC protection (with the encoder told of every change), the
// FEC loss rate, RTCP and network statistics, and the observers of received
// IDR requests and of a full jitter buffer. Every operation runs inside a
// channel-manager read scope, so the channel and its encoder stay alive.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_RTP_RTCP_IMPL_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_RTP_RTCP_IMPL_H

#include <stdint.h>

#include "video_engine/common/vie_interfaces.h"
#include "video_engine/common/vie_ref_count.h"
#include "video_engine/core/vie_shared_data.h"

namespace vme_engine {

// Error codes of the RTP/RTCP interface.
constexpr int32_t kViERtpRtcpInvalidChannelId = 12600;
constexpr int32_t kViERtpRtcpUnknownError = 12606;

// The encoder's FEC type for an FEC method number: 1 gives 1, 2 gives 31,
// 3 gives 32, anything else 0.
uint32_t ViEFecTypeOfMethod(int32_t method);

class ViERTP_RTCPImpl : public virtual ViESharedData, public ViERTP_RTCP, public ViERefCount {
public:
    ViERTP_RTCPImpl();
    ~ViERTP_RTCPImpl() override;

    int32_t Release() override;
    int32_t SetLocalSSRC(int32_t channel, uint32_t rtpSsrc, uint32_t rtcpSsrc) override;
    int32_t SetRTCPCName(int32_t channel, const char *cname) override;
    int32_t SetNACKStatus(int32_t channel, int32_t enable, uint16_t storeTimeMs) override;
    int32_t SetFECStatus(int32_t channel, int32_t enable, uint8_t redPayloadType, uint8_t fecPayloadType) override;
    int32_t SetSECStatus(int32_t channel, int32_t enable, int32_t method, int32_t multiFrame) override;
    int32_t SetFECLossRate(int32_t channel, int32_t method, uint32_t bitsPerFrame, uint32_t lossRate,
                           uint32_t frameRate) override;
    // The channel's receive information (the report figures of the far end):
    // outputs the channel does not fill keep their values.
    int32_t GetSentRTCPStatistics(int32_t channel, uint16_t &fractionLost, uint32_t &cumulativeLost,
                                  uint32_t &extendedMax, uint32_t &jitter, int32_t &rtt, uint16_t &extra16,
                                  uint8_t &extra8a, uint8_t &extra8b) override;
    // The operation without effect after GetSentRTCPStatistics; 0.
    int32_t ReservedRtcpOperation(int32_t channel);
    // The record is the API's VME_V_ENC_STATISTICS: the channel's packet
    // rate, sent bit rate, redundancy rate (in all three redundancy fields)
    // and, on the network adaptation path, its send frame rate and input bit
    // rate. Fields the channel does not report keep their values.
    int32_t GetSendNetStatus(int32_t channel, int32_t stream, void *record) override;
    // The record is the API's VME_V_DEC_RECV_STATISTICS: loss rate,
    // round-trip time, jitter and received bit rate, kept as above.
    int32_t GetRecvNetStatus(int32_t channel, int32_t type, void *record) override;
    int32_t GetChrSndRTPRTCPStatistics(int32_t channel, ChrSndRtpRtcpStatistics &statistics) override;
    int32_t GetChrRcvRtpRtcpStatistics(int32_t channel, ChrRcvRtpRtcpStatistics *statistics) override;
    int32_t RegisterIDRRequestRec(int32_t channel, ViEIDRRequestReceive *observer) override;
    // Takes the observer back off the channel (the application frees it
    // afterwards).
    int32_t DeRegisterIDRRequestRec(int32_t channel) override;
    int32_t RegisterJBIsFull(int32_t channel, ViEJitterBufferIsFull *observer) override;
    int32_t DeRegisterJBIsFull(int32_t channel) override;

private:
    // The read-scope pattern: -1 with 12600 for a missing channel (traced
    // with missing), else op(channel, scope).
    template <typename Op>
    int32_t OnChannel(int32_t channel, const char *missing, Op op);
    // Updates the encoder's protection and, when enable is set, gives it the
    // FEC type and then (when given) the multi-frame switch; -1 with 12606
    // without encoder.
    int32_t UpdateEncoderProtection(ViEChannelManagerReadScope &scope, int32_t channel, const char *missing,
                                    int32_t enable, uint32_t fecType, const int32_t *multiFrame);
};

}  // namespace vme_engine

#endif
