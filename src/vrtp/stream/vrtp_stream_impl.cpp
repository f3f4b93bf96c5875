// Construction, the setters that create and replace components, the
// bandwidth split and the statistics of a stream.
#include "vrtp/stream/vrtp_stream_impl.h"

#include "vrtp/base/clock.h"
#include "vrtp/base/log_trace.h"

namespace vrtp {

// Builds a stream's components from its direction or its enable flags, hands settings on to them,
// splits the send bandwidth and gathers statistics. Setters that create or replace parts hold
// m_components exclusively, so a shared hold is enough to keep a part alive. Frame and FEC parts
// appear only once SetCodecParams and SetErrorCorrectionParams run. Network figures, from setters
// or from RTCP reports, go through ApplyNetworkStatus to the split and on to the bitrate callback.
// Where both locks are needed together, m_components is taken before m_reportLock.
BandwidthSplit StreamSplitBandwidth(uint32_t total, uint32_t lossPercent, uint32_t rtt, uint32_t redRate,
                                    uint32_t &smoothedRtt)
{
    // Zero means no earlier value, so the first round trip is taken whole instead of being halved.
    // The caller keeps the variable between calls.
    smoothedRtt = (smoothedRtt == 0) ? rtt : (smoothedRtt + rtt) / 2U;
    uint32_t arqPercent = 0;
    // On a short round trip the retransmission share follows the loss one to one, up to 25
    // percent.
    if (smoothedRtt <= 140U) {
        arqPercent = lossPercent < 25U ? lossPercent : 25U;
    } else if (lossPercent <= 20U) {
        arqPercent = 0;
    } else if (lossPercent > 50U) {
        arqPercent = 30U;
    } else {
        // Rises from 5 percent at a loss of 21 to 30 percent at 50, where it meets the fixed 30
        // above. Loss is over 20 here, so the unsigned subtraction cannot go below zero.
        arqPercent = (5U * lossPercent - 100U) / 6U + 5U;
    }
    BandwidthSplit split{};
    // Example: total 1000, loss 10, round trip 100 and redRate 25 give arq 100, rest 900, fec 900
    // * 25 / 125 = 180 and media 720.
    split.arq = arqPercent * total / 100U;
    const uint32_t rest = total - split.arq;
    // redRate is the FEC size as a percentage of media, not of the total: 180 is 25 percent of
    // 720. A rate of 0 gives no FEC.
    split.fec = rest * redRate / (redRate + 100U);
    // Media is what remains, so it absorbs the rounding and the three shares add up to the total.
    split.media = rest - split.fec;
    return split;
}

// For a stream with a set direction: a sender gets the RTP sender, any other direction the RTP
// receiver, jitter buffer and network analysis. The RTCP pair is made in both cases, as feedback
// flows both ways.
VrtpStreamImpl::VrtpStreamImpl(uint32_t streamIndex, const VrtpPacketId &packetId,
                               VrtpConnectionDirection direction, PacketPool *pool)
    : m_streamIndex(streamIndex), m_packetId(packetId), m_direction(direction), m_pool(pool)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, packetId, "enter direction %d, stream %u, connection %u", direction,
                  packetId.streamId, packetId.connectionId);
    if (direction == VRTP_DIRECTION_SEND) {
        m_rtpSender = std::make_unique<RtpSender>(packetId);
        m_windowStartMs = NowMs();
    } else {
        m_rtpReceiver = std::make_unique<RtpReceiver>(packetId);
        CreateReceiveParts();
        // The buffer gets a plain pointer to the receiver, so both must exist by now, and the
        // destructor drops the buffer first.
        m_jitterBuffer->RegisterRtpReceiver(m_rtpReceiver.get());
    }
    m_rtcpSender = std::make_unique<RtcpSender>(streamIndex);
    m_rtcpReceiver = std::make_unique<RtcpReceiver>();
    m_rtcpReceiver->RegisterRtcpSender(m_rtcpSender.get());
}

// For a stream without a direction, where each part follows its own flag. The flags for frame
// dividing, frame building and FEC are only stored here and take effect in SetCodecParams and
// SetErrorCorrectionParams.
VrtpStreamImpl::VrtpStreamImpl(uint32_t streamIndex, const VrtpPacketId &packetId,
                               const VrtpStreamEnabled &enabled, PacketPool *pool)
    : m_streamIndex(streamIndex), m_packetId(packetId), m_direction(VRTP_DIRECTION_NONE), m_enabled(enabled),
      m_pool(pool)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, packetId,
                  "enter params: jb %d, fec(enc %d, dec %d), arq(request %d, response %d), frame(build %d, divide "
                  "%d), rtcp(build %d, parse %d), rtp(build %d, parse %d), stream %u, connection %u",
                  enabled.enableJb, enabled.enableFecEnc, enabled.enableFecDec, enabled.enableArqRequest,
                  enabled.enableArqResponse, enabled.enableBuild, enabled.enableDivide, enabled.enableRtcpBuild,
                  enabled.enableRtcpParse, enabled.enableRtpBuild, enabled.enableRtpParse, packetId.streamId,
                  packetId.connectionId);
    // Comes before the RTP receiver below, which is registered with the jitter buffer only if that
    // already exists.
    if (enabled.enableJb != 0) {
        CreateReceiveParts();
    }
    if (enabled.enableArqResponse != 0) {
        m_nackResponse = std::make_unique<NackResponse>(packetId);
        m_nackResponse->RegisterDeliverCallback(this);
    }
    if (enabled.enableRtcpBuild != 0) {
        m_rtcpSender = std::make_unique<RtcpSender>(streamIndex);
    }
    if (enabled.enableRtcpParse != 0) {
        m_rtcpReceiver = std::make_unique<RtcpReceiver>();
        // The RTCP sender had to be created above for its pointer to be passed here. With
        // enableRtcpBuild off, the pointer is null.
        m_rtcpReceiver->RegisterRtcpSender(m_rtcpSender.get());
    }
    if (enabled.enableRtpBuild != 0) {
        m_rtpSender = std::make_unique<RtpSender>(packetId);
        m_windowStartMs = NowMs();
    }
    if (enabled.enableRtpParse != 0) {
        m_rtpReceiver = std::make_unique<RtpReceiver>(packetId);
        if (m_jitterBuffer != nullptr) {
            m_jitterBuffer->RegisterRtpReceiver(m_rtpReceiver.get());
        }
    }
}

// Creates the jitter buffer and the network analysis as a pair. It is called from the constructors
// only, so later setters adjust these two parts but never replace them.
void VrtpStreamImpl::CreateReceiveParts()
{
    m_jitterBuffer = std::make_unique<JitterBuffer>(m_packetId);
    m_jitterBuffer->RegisterJbEventCallback(this);
    m_netAnalysis = std::make_unique<NetAnalysis>(m_packetId);
}

VrtpStreamImpl::~VrtpStreamImpl()
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enter");
    // Waits for calls that still hold the components shared, such as a running ProcessEvent,
    // before any part is destroyed.
    std::unique_lock<std::shared_mutex> hold(m_components);
    {
        std::lock_guard<std::mutex> relay(m_relayLock);
        ReleaseRelayList();
    }
    m_frameBuild.reset();
    m_netAnalysis.reset();
    if (m_jitterBuffer != nullptr) {
        // The buffer holds a plain pointer to the FEC decoder, so it is detached before the
        // decoder goes.
        m_jitterBuffer->RegisterFec(nullptr);
    }
    m_fecDecoder.reset();
    m_fecEncoder.reset();
    m_nackResponse.reset();
    // From here on, holders of plain pointers go before what they point to: the jitter buffer
    // before the RTP receiver, and the RTCP receiver before the RTCP sender.
    m_jitterBuffer.reset();
    m_rtcpReceiver.reset();
    m_rtpReceiver.reset();
    m_rtcpSender.reset();
    m_rtpSender.reset();
    m_frameDivide.reset();
}

// True when this stream cuts frames into packets itself. It decides whether SetCodecParams keeps a
// divider and which packet source the FEC encoder is told.
bool VrtpStreamImpl::SendsOwnFrames() const
{
    return m_direction == VRTP_DIRECTION_SEND || (m_direction == VRTP_DIRECTION_NONE && m_enabled.enableDivide != 0);
}

int32_t VrtpStreamImpl::SetAttr(VrtpStreamAttr &attr)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "priority %d, isMain %d", attr.priority, attr.isMain);
    m_priority = attr.priority;
    m_isMain = attr.isMain;
    // The process object is told before m_components is locked, so its handler does not run under
    // that lock.
    if (m_process != nullptr) {
        m_process->OnStreamPriorityChanged(m_streamIndex, attr.priority, static_cast<int32_t>(attr.isMain));
    }
    std::shared_lock<std::shared_mutex> hold(m_components);
    if (m_jitterBuffer != nullptr) {
        // The data channel flag is the inverse of isMain: an isMain of 0 marks the stream as a
        // data channel.
        m_jitterBuffer->SetDataChannel(attr.isMain == 0);
    }
    if (m_netAnalysis != nullptr) {
        m_netAnalysis->SetDataChannel(attr.isMain == 0);
    }
    return 0;
}

// Passes the parameters to the parts that exist and skips the others. It returns 0 in every case.
int32_t VrtpStreamImpl::SetRtpParams(VrtpRtpParams &params)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enter");
    std::unique_lock<std::shared_mutex> hold(m_components);
    if (m_rtpSender != nullptr) {
        m_rtpSender->SetRtpParams(params);
    }
    if (m_rtpReceiver != nullptr) {
        m_rtpReceiver->SetRtpParams(params);
    }
    if (m_rtcpReceiver != nullptr) {
        (void)m_rtcpReceiver->SetRtpParams(&params);
    }
    if (m_jitterBuffer != nullptr) {
        m_jitterBuffer->EnableReferenceExt(static_cast<int32_t>(params.enableRef));
    }
    // A length below 255 or above kDefaultMaxDivideLen is ignored and the previous one stays. An
    // accepted length is also remembered, because an FEC encoder created later takes it from
    // m_maxDivideLen.
    if (params.maxDivideLen >= 255U && params.maxDivideLen <= kDefaultMaxDivideLen) {
        m_maxDivideLen = params.maxDivideLen;
        if (m_fecEncoder != nullptr) {
            m_fecEncoder->SetMaxDivideLength(m_maxDivideLen);
        }
    }
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "leave");
    return 0;
}

int32_t VrtpStreamImpl::SetSendSsrc(VrtpSsrc &ssrc)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enter rtpSsrc 0x%x, rtcpSsrc 0x%x", ssrc.rtpSsrc, ssrc.rtcpSsrc);
    std::shared_lock<std::shared_mutex> hold(m_components);
    if (m_rtpSender != nullptr) {
        m_rtpSender->SetLocalSsrc(ssrc.rtpSsrc);
    }
    if (m_rtcpSender != nullptr) {
        m_rtcpSender->SetLocalSsrc(ssrc.rtcpSsrc);
    }
    if (m_rtcpReceiver != nullptr) {
        // The RTCP receiver gets the RTP SSRC, not the RTCP one, since report blocks name the
        // media source they describe.
        m_rtcpReceiver->SetSSRC(ssrc.rtpSsrc);
    }
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "leave");
    return 0;
}

int32_t VrtpStreamImpl::SetReceiveSsrc(VrtpSsrc &ssrc)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enter rtpSsrc 0x%x, rtcpSsrc 0x%x", ssrc.rtpSsrc, ssrc.rtcpSsrc);
    // Announced first and with no lock held. The component lock below ends before m_reportLock is
    // taken, so the two are not nested here.
    if (m_process != nullptr) {
        m_process->OnSsrcConfiged(this, ssrc);
    }
    {
        std::shared_lock<std::shared_mutex> hold(m_components);
        if (m_rtcpSender != nullptr) {
            m_rtcpSender->SetRemoteSsrc(ssrc.rtpSsrc);
        }
        if (m_rtcpReceiver != nullptr) {
            m_rtcpReceiver->SetRemoteSSRC(ssrc.rtpSsrc);
        }
    }
    std::lock_guard<std::mutex> hold(m_reportLock);
    // Kept under m_reportLock for GetReceiveSsrc, which returns a copy made under the same lock.
    m_receiveSsrc = ssrc;
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "leave");
    return 0;
}

VrtpSsrc VrtpStreamImpl::GetReceiveSsrc() const
{
    std::lock_guard<std::mutex> hold(m_reportLock);
    return m_receiveSsrc;
}

int32_t VrtpStreamImpl::SetServiceStreamID(uint64_t serviceStreamId)
{
    if (serviceStreamId != m_serviceStreamId) {
        m_serviceStreamId = serviceStreamId;
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "[vrtp] set m_serviceStreamId:%llu success",
                      static_cast<unsigned long long>(serviceStreamId));
    }
    return 0;
}

// Creates, replaces or removes the frame divider and builder, then gives the codec to the
// remaining parts. It needs the exclusive lock because the old objects are destroyed here.
int32_t VrtpStreamImpl::SetCodecParams(VrtpCodecParams &params)
{
    const int64_t start = NowMs();
    std::unique_lock<std::shared_mutex> hold(m_components);
    m_enableLtrf = params.enableLtrf;
    // With E2EE on, the stream counts as H264 whatever codecType says. While E2EE stays on, a
    // different params.codecType therefore does not count as a change, and the divider and builder
    // are kept.
    const VrtpCodecType codecType = params.enableE2EE != 0 ? VRTP_CODEC_H264 : params.codecType;
    // Compares with the values of the previous call, which is why the members are updated only
    // near the end of this method.
    const bool changed = params.enableE2EE != m_enableE2EE || codecType != m_codecType;
    const bool wantDivide = SendsOwnFrames();
    if (wantDivide && (m_frameDivide == nullptr || changed)) {
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "Create Divide, enableE2EE %d-%d, codecType %d-%d", m_enableE2EE,
                      params.enableE2EE, m_codecType, codecType);
        m_frameDivide = FrameDivide::Create(params.enableE2EE != 0, codecType);
        // Creation can return null. The member is then empty, and the next call tries again even
        // if nothing has changed.
        if (m_frameDivide != nullptr) {
            m_frameDivide->RegisterDeliverCallback(this);
        }
    } else if (!wantDivide && m_frameDivide != nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "Ops! Delete Divide, direction %d, enableDivide %d", m_direction,
                      m_enabled.enableDivide);
        m_frameDivide.reset();
    }
    // Only a stream without a direction gets a frame builder here, and only if its flag was set at
    // construction.
    const bool wantBuild = m_direction == VRTP_DIRECTION_NONE && m_enabled.enableBuild != 0;
    if (wantBuild && (m_frameBuild == nullptr || changed)) {
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "Create Build, enableE2EE %d-%d, codecType %d-%d", m_enableE2EE,
                      params.enableE2EE, m_codecType, codecType);
        m_frameBuild = FrameBuild::Create(params.enableE2EE != 0, codecType);
    } else if (!wantBuild && m_frameBuild != nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "Ops! Delete Build, direction %d, enableBuild %d", m_direction,
                      m_enabled.enableBuild);
        m_frameBuild.reset();
    }
    if (m_rtpSender != nullptr) {
        m_rtpSender->enableE2EE(params.enableE2EE != 0);
        m_rtpSender->EnableLtrf(params.enableLtrf != 0);
        m_rtpSender->SetCodecType(codecType);
    }
    if (m_jitterBuffer != nullptr) {
        (void)m_jitterBuffer->SetCodecParams(params);
    }
    if (m_fecEncoder != nullptr) {
        m_fecEncoder->SetCodecType(codecType);
    }
    if (m_fecDecoder != nullptr) {
        m_fecDecoder->SetCodecType(codecType);
        m_fecDecoder->SetFecInfo(0);
    }
    m_enableE2EE = params.enableE2EE;
    m_codecType = codecType;
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "time %u, codecType %d, enableE2EE %d, bitRate %u, enableLtrf:%d",
                  static_cast<uint32_t>(NowMs() - start), codecType, params.enableE2EE, params.bitRate,
                  params.enableLtrf);
    return 0;
}

int32_t VrtpStreamImpl::SetJitterBufferParams(VrtpJitterBufferParams &params)
{
    std::shared_lock<std::shared_mutex> hold(m_components);
    // Without a jitter buffer the call succeeds and the parameters are dropped.
    return m_jitterBuffer != nullptr ? m_jitterBuffer->SetParams(params) : 0;
}

// Brings the FEC encoder, the retransmission store and the FEC decoder in line with the direction,
// the flags and the new parameters. Each is created when wanted and missing, and removed when no
// longer wanted. The FEC parts are also replaced when the type changes.
int32_t VrtpStreamImpl::SetErrorCorrectionParams(VrtpErrorCorrectionParams &params)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enter fecType %d, enableArq %d, arqTimeoutThres %u, redRate %u, init %d, "
                  "enableMulti %d", params.fecType, params.enableArq, params.arqTimeoutThres, params.redRate,
                  params.init, params.enableMulti);
    std::unique_lock<std::shared_mutex> hold(m_components);
    const bool wantEnc = m_direction == VRTP_DIRECTION_SEND ||
                         (m_direction == VRTP_DIRECTION_NONE && m_enabled.enableFecEnc != 0);
    if (wantEnc && (m_fecEncoder == nullptr || params.fecType != m_fecType)) {
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "Create FecEnc, fecType %d-%d", m_fecType, params.fecType);
        std::unique_ptr<FecEncBase> encoder = FecEncBase::Create(params.fecType, m_streamIndex, m_packetId);
        // The new encoder is set up fully before it takes the old one's place. It starts from the
        // remembered codec type and divide length, so those setters may run earlier. If creation
        // fails, the old encoder is dropped as well and the next call tries again.
        if (encoder != nullptr) {
            encoder->RegisterDeliverCallback(this);
            encoder->RegisterPacketPool(m_pool);
            encoder->SetCodecType(m_codecType);
            encoder->SetPacketSource(SendsOwnFrames() ? PACKET_SOURCE_DIVIDER : PACKET_SOURCE_FORWARD);
            encoder->SetMaxDivideLength(m_maxDivideLen);
        }
        m_fecEncoder = std::move(encoder);
        m_configuredRedRate = params.redRate;
    } else if (!wantEnc && m_fecEncoder != nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "Ops! Delete FecEnc, direction %d, enableFecEnc %d", m_direction,
                      m_enabled.enableFecEnc);
        m_fecEncoder.reset();
    }
    // Also runs for an encoder that was kept, so a new redundancy rate or ARQ setting applies
    // without a rebuild.
    if (m_fecEncoder != nullptr) {
        m_fecEncoder->SetFecType(params.fecType, static_cast<int>(params.enableArq));
        m_fecEncoder->SetFecInfo(params.redRate, params.init != 0, static_cast<int>(params.enableMulti), 0);
    }
    // A sending stream follows params.enableArq. A stream without a direction follows its
    // construction flag, so enableArq neither adds nor removes its store.
    const bool wantNack = (m_direction == VRTP_DIRECTION_SEND && params.enableArq != 0) ||
                          (m_direction == VRTP_DIRECTION_NONE && m_enabled.enableArqResponse != 0);
    if (wantNack && m_nackResponse == nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "Create NackResponse");
        m_nackResponse = std::make_unique<NackResponse>(m_packetId);
        m_nackResponse->RegisterDeliverCallback(this);
        (void)m_nackResponse->SetParams(m_arqTimeout, m_isMain.load());
    } else if (!wantNack && m_nackResponse != nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "Ops! Delete NackResponse, direction %d, enableArq %d, %d",
                      m_direction, params.enableArq, m_enabled.enableArqResponse);
        m_nackResponse.reset();
    }
    if (m_jitterBuffer != nullptr) {
        (void)m_jitterBuffer->SetErrorCorrectionParams(params);
    }
    const bool wantDec = m_direction == VRTP_DIRECTION_RECV ||
                         (m_direction == VRTP_DIRECTION_NONE && m_enabled.enableFecDec != 0);
    if (wantDec && (m_fecDecoder == nullptr || params.fecType != m_fecType)) {
        if (m_jitterBuffer != nullptr) {
            // Detach first: the assignment below destroys the old decoder while the buffer would
            // still point to it. If creation fails, the buffer simply stays without FEC.
            m_jitterBuffer->RegisterFec(nullptr);
        }
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "Create FecDec, fecType %d-%d", m_fecType, params.fecType);
        m_fecDecoder = FecDecBase::Create(params.fecType, m_streamIndex);
        if (m_fecDecoder != nullptr) {
            m_fecDecoder->RegisterPacketPool(m_pool);
            m_fecDecoder->SetCodecType(m_codecType);
            m_fecDecoder->SetFecInfo(0);
            if (m_jitterBuffer != nullptr) {
                m_jitterBuffer->RegisterFec(m_fecDecoder.get());
            }
        }
    } else if (!wantDec && m_fecDecoder != nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "Ops! Delete FecDec, direction %d, enableFecDec %d", m_direction,
                      m_enabled.enableFecDec);
        if (m_jitterBuffer != nullptr) {
            m_jitterBuffer->RegisterFec(nullptr);
        }
        m_fecDecoder.reset();
    }
    // Updated last, because the encoder and the decoder both compare the new type with the old
    // one. Setting it earlier would keep a decoder of the wrong type.
    m_fecType = params.fecType;
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "leave");
    return 0;
}

// Must run under m_reportLock, since the split updates m_distributionRtt. NotifyBitrate is called
// with that lock held, so the callback must not call back into methods that take it, such as
// SetSendBandwidth or GetSendStatistics.
void VrtpStreamImpl::DistributeBandwidth(uint32_t total, uint32_t loss, uint32_t rtt, uint32_t redRate)
{
    const BandwidthSplit split = StreamSplitBandwidth(total, loss, rtt, redRate, m_distributionRtt);
    if (m_eventEnabled.bitrateNotify != 0 && m_notify != nullptr) {
        VrtpPacketId id = m_packetId;
        m_notify->NotifyBitrate(id, split.media, split.fec, split.arq);
    }
    // Stored even when no one is notified, because the LTR analysis and the send statistics read
    // it.
    m_mediaBandwidth = split.media;
}

// Network figures to the FEC encoder and the retransmission store, then the
// split. Caller holds m_reportLock and the components shared.
void VrtpStreamImpl::ApplyNetworkStatus(int64_t now)
{
    NetworkStatus status;
    status.bandwidth = m_sendBandwidth;
    status.lostRate = m_lossPercent;
    status.rtt = m_smoothedRtt;
    status.now = static_cast<uint64_t>(now);
    // Stays 0 without an FEC encoder, so the split then gives FEC nothing and media the whole rest
    // after retransmission.
    uint32_t redRate = 0;
    if (m_fecEncoder != nullptr) {
        m_fecEncoder->UpdateNetworkStatus(status, redRate);
    }
    m_redRate = redRate;
    if (m_nackResponse != nullptr) {
        m_nackResponse->UpdateRtt(m_smoothedRtt, m_sendBandwidth);
    }
    // The round trip passed here is already smoothed, and the split averages it once more into
    // m_distributionRtt, so the shares react more slowly than m_smoothedRtt.
    DistributeBandwidth(m_sendBandwidth, m_lossPercent, m_smoothedRtt, m_redRate);
}

// Applies the new bandwidth at once with the latest loss and round trip, without waiting for the
// next RTCP report.
void VrtpStreamImpl::SetSendBandwidth(uint32_t bitrate)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "bitrate %u", bitrate);
    if (m_process != nullptr) {
        m_process->OnStreamBandwidthChanged(m_streamIndex, bitrate);
    }
    // Components first, then the report lock: the order that report handling in ProcessRtcpInfo
    // uses too. Taking them the other way round could deadlock.
    std::shared_lock<std::shared_mutex> components(m_components);
    std::lock_guard<std::mutex> hold(m_reportLock);
    m_sendBandwidth = bitrate;
    ApplyNetworkStatus(NowMs());
}

void VrtpStreamImpl::SetRemoteRecvInfo(VrtpRemoteReceiveInfo &info)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "rttDelay %u, jitter %u, lostRate %u", info.rttDelay, info.jitter,
                  info.lostRate);
    std::shared_lock<std::shared_mutex> components(m_components);
    std::lock_guard<std::mutex> hold(m_reportLock);
    // Keeps only the low byte, which is then used as a percentage: 0x119 becomes 0x19, or 25.
    m_lossPercent = info.lostRate & 0xFFU;
    // Replaces the smoothed value outright, unlike an RTCP report, which averages into it.
    m_smoothedRtt = info.rttDelay;
    ApplyNetworkStatus(NowMs());
}

int32_t VrtpStreamImpl::SetPacingClear(int32_t clearCache, int32_t clearStream)
{
    if (m_process != nullptr) {
        m_process->OnStreamPacingClear(m_streamIndex, clearCache, clearStream);
    }
    return 0;
}

void VrtpStreamImpl::SetFrameRate(uint32_t framesPerSecond)
{
    // The LTR inputs and the send statistics read the rate under this same lock.
    std::lock_guard<std::mutex> hold(m_reportLock);
    m_frameRate = framesPerSecond;
}

void VrtpStreamImpl::RegisterDataOutputCallback(StreamOutputCallback *callback)
{
    std::shared_lock<std::shared_mutex> hold(m_components);
    m_dataOutput = callback;
    // The jitter buffer exists from construction or not at all, so passing the callback on here is
    // enough.
    if (m_jitterBuffer != nullptr) {
        m_jitterBuffer->RegisterDataOutputCallback(callback);
    }
}

// Each event has its own flag beside the callback pointer. The bitrate, for instance, is reported
// only when its flag is set and the pointer is not null.
void VrtpStreamImpl::RegisterEventCallback(StreamEventEnabled &enabled, StreamNotifyCallback *callback)
{
    m_eventEnabled = enabled;
    m_notify = callback;
}

// Returns 0 both without an RTP receiver and while the extension is not enabled.
uint8_t VrtpStreamImpl::GetBweExtId()
{
    std::shared_lock<std::shared_mutex> hold(m_components);
    if (m_rtpReceiver != nullptr && m_rtpReceiver->IsEnableBweExt()) {
        return m_rtpReceiver->GetBweExtId();
    }
    return 0;
}

int32_t VrtpStreamImpl::SendTmmbr(uint32_t kbps)
{
    std::shared_lock<std::shared_mutex> hold(m_components);
    if (m_rtcpSender == nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "m_rtcpSender == nullptr");
        return -1;
    }
    // Only handed to the RTCP sender here; RtcpStep is where the RTCP packet is built and sent.
    // The call fails with -1 on a stream without that sender.
    m_rtcpSender->SendTmmbr(kbps);
    return 0;
}

int32_t VrtpStreamImpl::SendBweRlParam(const NetRecvStateForRl &state)
{
    std::shared_lock<std::shared_mutex> hold(m_components);
    if (m_rtcpSender == nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "m_rtcpSender == nullptr");
        return -1;
    }
    m_rtcpSender->SendBweParamForRl(state);
    return 0;
}

// Takes its locks one after another and never two at once, so the groups of figures can come from
// slightly different moments.
int32_t VrtpStreamImpl::GetSendStatistics(VrtpSendStatistic &stat)
{
    stat = {};
    {
        std::lock_guard<std::mutex> hold(m_sendStatLock);
        stat.totalBits = m_totalBits;
        stat.totalPacketNum = static_cast<uint32_t>(m_totalPacketNum);
        stat.sendBitrate = m_sendBitrate;
        stat.packetRate = m_packetRate;
        stat.framesInput = m_framesInput;
    }
    {
        std::lock_guard<std::mutex> hold(m_reportLock);
        stat.redRate = m_redRate;
        stat.rtt = m_rtt;
        // Back to 90 kHz ticks from whole milliseconds, so the remainder is lost: a reported 500
        // was stored as 5 ms and comes out as 450.
        stat.remoteJitter = m_remoteJitterMs * 90U;
        // Back to the 0..255 scale, again rounded down: 64 was stored as 25 percent and comes out
        // as 63. If the LTR figure lowered the loss, the lower value shows.
        stat.remoteLostRate = m_lossPercent * 255U / 100U;
        stat.remoteExtValue = m_remoteExtValue;
        stat.remoteCumulativeLost = m_remoteCumulativeLost;
        stat.remoteHighestSeq = m_remoteHighestSeq;
        stat.sendBandwidth = m_sendBandwidth;
        stat.mediaBandwidth = m_mediaBandwidth;
        stat.configuredRedRate = m_configuredRedRate;
        stat.frameRate = m_frameRate;
    }
    stat.firSent = m_firSent;
    stat.idrRequestsReceived = m_idrRequestsReceived;
    stat.nackReceived = m_nackReceived;
    if (m_process != nullptr) {
        StreamSendPktStatistic packets{};
        StreamSendFrameStatistic frames{};
        // If this fails, the frame and pacing fields keep the zeros set at the top, and the call
        // still returns 0.
        if (m_process->GetStreamSendStatistics(m_streamIndex, packets, frames) == 0) {
            stat.framesSent = frames.framesSent;
            stat.framesLayer23 = frames.framesLayer23;
            stat.framesLayer1 = frames.framesLayer1;
            stat.framesLayer0 = frames.framesLayer0;
            stat.pacingInMedia = packets.inMedia;
            stat.pacingInFec = packets.inFec;
            stat.pacingInArq = packets.inArq;
            stat.pacingOutMedia = packets.outMedia;
            stat.pacingOutFec = packets.outFec;
            stat.pacingOutArq = packets.outArq;
            stat.cachedBytes = packets.cachedBytes;
            stat.maxDelay = frames.maxDelay;
            stat.aveDelay = frames.aveDelay;
        }
    }
    std::shared_lock<std::shared_mutex> hold(m_components);
    if (m_nackResponse != nullptr) {
        m_nackResponse->GetStreamNackStatistic(stat);
    }
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId,
                  "GetSendStatistics id: %u totalPacketNum: %u sendBitrate :%u rtt : %u remoteJitter : %u "
                  "remoteLostRate: %u packetRate: %u redRate: %u",
                  m_packetId.streamId, stat.totalPacketNum, stat.sendBitrate, stat.rtt, stat.remoteJitter,
                  stat.remoteLostRate, stat.packetRate, stat.redRate);
    return 0;
}

// Needs the network analysis and returns -1 without it, with stat already cleared. A missing
// jitter buffer is no error and merely leaves its figures out.
int32_t VrtpStreamImpl::GetReceiveStatistics(VrtpReceiveStatistic &stat)
{
    stat = {};
    std::shared_lock<std::shared_mutex> hold(m_components);
    if (m_netAnalysis == nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "m_netAnalysis == nullptr");
        return -1;
    }
    // Runs before the jitter buffer's figures are copied, so for any field that both fill, the
    // buffer's value stands.
    m_netAnalysis->GetRecvStatistics(stat);
    if (m_jitterBuffer != nullptr) {
        StreamRecvPktStatistic packets{};
        StreamRecvFrameStatistic frames{};
        m_jitterBuffer->GetStreamRecvStatistics(packets, frames);
        stat.fecPercent = packets.fecPercent;
        stat.recoverPercent = packets.recoverPercent;
        stat.storedPackets = packets.storedPackets;
        stat.noPacketCount = packets.noPacketCount;
        stat.noPacketTotal = packets.noPacketTotal;
        stat.effectiveJitter = packets.effectiveJitter;
        stat.okNum = packets.okNum;
        stat.refErrorTotal = frames.refErrorTotal;
        stat.refInvalidPoc = frames.refInvalidPoc;
        stat.refLostKeyFrame = frames.refLostKeyFrame;
        stat.refLargeDiff = frames.refLargeDiff;
        stat.refMissing = frames.refMissing;
        stat.refAnalysisFailed = frames.refAnalysisFailed;
        stat.frameRate = frames.frameRate;
        stat.recvFrames = frames.recvFrames;
        stat.recvFramesLayer23 = frames.recvFramesLayer23;
        stat.recvFramesLayer1 = frames.recvFramesLayer1;
        stat.recvFramesLayer0 = frames.recvFramesLayer0;
        stat.outFrames = frames.outFrames;
        stat.outFramesLayer23 = frames.outFramesLayer23;
        stat.outFramesLayer1 = frames.outFramesLayer1;
        stat.outFramesLayer0 = frames.outFramesLayer0;
        stat.storedFrames = frames.storedFrames;
        stat.failedBuilds = frames.failedBuilds;
        stat.outGapTotal = frames.outGapTotal;
        stat.outGapCount = frames.outGapCount;
        stat.forcedKeyBuilds = frames.forcedKeyBuilds;
        stat.forcedStructureBuilds = frames.forcedStructureBuilds;
        stat.sinceLastOutput = frames.sinceLastOutput;
        stat.buildResult = frames.buildResult;
        stat.aveFrameDelay = frames.aveFrameDelay;
    }
    {
        // Nested inside the shared component lock, in the same order as in SetSendBandwidth.
        std::lock_guard<std::mutex> report(m_reportLock);
        // The round trip from the peer's SR first, then from the peer's
        // report on our sent stream, then from its DLRR answer to our RRTR.
        stat.rtt = m_rttFromSr != 0 ? m_rttFromSr : (m_receiveRtt != 0 ? m_receiveRtt : m_xrRtt);
    }
    stat.keyFramesOut = m_keyFramesOut;
    stat.nackSent = m_nackSent;
    stat.firCount = m_firCount;
    // The effective type kept by SetCodecParams, so a stream with E2EE on reports H264.
    stat.eStatCodecType = m_codecType;
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId,
                  "GetReceiveStatistics id: %u totalPacketNum: %u recvBitrate :%u lostRate : %u jitter : %u rtt: %u "
                  "eStatCodecType: %u",
                  m_packetId.streamId, stat.totalPacketNum, stat.recvBitrate, stat.lostRate, stat.jitter,
                  static_cast<uint32_t>(stat.rtt), stat.eStatCodecType);
    return 0;
}

}  // namespace vrtp
