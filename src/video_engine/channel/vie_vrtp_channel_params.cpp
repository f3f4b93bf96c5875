// The stream's parameter records of the channel over the RTP stack: kept in
// the channel and applied whenever a stream is bound or a value changes
// (send-side values only while not sending).
#include "support/securec.h"
#include "video_engine/channel/vie_vrtp_channel.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

// Copies the record under paramsLock_ and lets the lock go before it traces and calls the stream,
// so the stack is not entered with that lock held here. The other Apply methods work the same way.
// Since each takes paramsLock_ itself and std::mutex is not recursive, a caller that still holds
// the lock would deadlock.
void ViEVrtpChannel::ApplyRtpParams(VrtpStream *stream)
{
    VrtpRtpParams rtp{};
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        rtp = rtpParams_;
    }
    // The lambdas given to WithStream pass their pointer on unchecked, so null is handled here. A
    // value set while no stream is bound then simply stays in the record.
    if (stream == nullptr) {
        return;
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(),
              "Send payloadType:%d enableCvoExt:%d cvoExtId:%d enableReferenceExt:%d referenceExtId:%d enableBweExt:%d "
              "bweExtId:%d rtpInitSeq:%d maxDivideLen:%u",
              static_cast<int>(rtp.pt), static_cast<int>(rtp.enableCvo), static_cast<int>(rtp.cvoId),
              static_cast<int>(rtp.enableRef), static_cast<int>(rtp.refId), static_cast<int>(rtp.enableBwe),
              static_cast<int>(rtp.bweId), static_cast<int>(rtp.initSeq), rtp.maxDivideLen);
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "enableServiceStreamId: %d serviceStreamId %d serviceStreamIdVal:%llu",
              static_cast<int>(rtp.enableServiceStreamId), static_cast<int>(rtp.serviceStreamId),
              static_cast<unsigned long long>(rtp.serviceStreamIdVal));
    (void)stream->SetRtpParams(rtp);
}

// Pushes the whole codec record, not just the field that changed, so SetCodecParams and both
// NetATE setters can share it.
void ViEVrtpChannel::ApplyCodecParams(VrtpStream *stream)
{
    VrtpCodecParams codec{};
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        codec = codecParams_;
    }
    if (stream == nullptr) {
        return;
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(),
              "[VRTP]Set codec params: enableE2EE:%d bitRate:%u codecType:%d enableLtrf:%d",
              static_cast<int>(codec.enableE2EE), codec.bitRate, static_cast<int>(codec.codecType),
              static_cast<int>(codec.enableLtrf));
    (void)stream->SetCodecParams(codec);
}

// Traces before it looks at the pointer, so the record shows up in the log even when there is no
// stream to take it.
void ViEVrtpChannel::ApplyErrorCorrectionParams(VrtpStream *stream)
{
    VrtpErrorCorrectionParams ec{};
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        ec = ecParams_;
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(),
              "arqTimeoutThreshold:%d enableArq:%d fecType:%d redRate:%d isInit:%d enableMultiFrame:%d",
              static_cast<int>(ec.arqTimeoutThres), static_cast<int>(ec.enableArq), static_cast<int>(ec.fecType),
              static_cast<int>(ec.redRate), static_cast<int>(ec.init), static_cast<int>(ec.enableMulti));
    if (stream != nullptr) {
        (void)stream->SetErrorCorrectionParams(ec);
    }
}

void ViEVrtpChannel::ApplyJitterBufferParams(VrtpStream *stream)
{
    VrtpJitterBufferParams jb{};
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        jb = jbParams_;
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "checkPolicy: %d timeoutThresHold : %d",
              static_cast<int>(jb.policy), static_cast<int>(jb.thres));
    if (stream != nullptr) {
        (void)stream->SetJitterBufferParams(jb);
    }
}

void ViEVrtpChannel::ApplyAttr(VrtpStream *stream)
{
    bool dataChannel = false;
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        // One side asking for a data channel is enough, and just the value 1 counts as asking.
        // Both NetATE records are read under one lock, so the setters have to store theirs before
        // they call ApplyAttr.
        dataChannel = netATERecvParams_.dataChannel == 1 || netATESendParams_.dataChannel == 1;
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "%s", dataChannel ? "data channel" : "not data channel");
    // The two values change together: with receive 0 and send 1 the attribute is {1, 0}, with
    // neither side at 1 it is {2, 1}.
    VrtpStreamAttr attr{dataChannel ? 1u : 2u, dataChannel ? 0u : 1u};
    if (stream != nullptr) {
        (void)stream->SetAttr(attr);
    }
}

// Route for values that must not change under a running sender: while sending_ is set, the new
// value stays in rtpParams_ and the stream is left alone. sendCrit_ is held over both the test and
// the stream call. ApplyRtpParams takes paramsLock_ inside it, so the order is sendCrit_ first,
// and callers must have released paramsLock_ before coming here.
void ViEVrtpChannel::ReapplyRtpParams()
{
    CriticalSectionScope scope(sendCrit_.get());
    if (!sending_) {
        WithStream([&](VrtpStream *stream) { ApplyRtpParams(stream); });
    }
}

void ViEVrtpChannel::SetSendBandwidth(uint32_t bandwidth)
{
    CriticalSectionScope scope(sendCrit_.get());
    // Stored before the test of sending_, so a value that arrives during sending is kept in
    // bandwidth_ even though the stream does not get it from this call.
    bandwidth_ = bandwidth;
    if (sending_) {
        return;
    }
    WithStream([&](VrtpStream *stream) {
        if (stream != nullptr) {
            VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "m_bandwidth: %d", static_cast<int>(bandwidth));
            stream->SetSendBandwidth(bandwidth);
        }
    });
}

// Replaces the record as a whole. That includes enableLtrf, which SetNetATESendParam writes, and
// codecType and bitRate, which SetNetATERecvParam writes, so the last caller wins.
int32_t ViEVrtpChannel::SetCodecParams(const VrtpCodecParams &params)
{
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        codecParams_ = params;
    }
    // Runs after the block above has closed, because ApplyCodecParams locks paramsLock_ again.
    WithStream([&](VrtpStream *stream) { ApplyCodecParams(stream); });
    return 0;
}

int32_t ViEVrtpChannel::GetCodecParams(VrtpCodecParams &params)
{
    std::lock_guard<std::mutex> guard(paramsLock_);
    params = codecParams_;
    return 0;
}

// Returns a copy, which is made before the guard is released. The caller therefore gets a
// consistent snapshot, and changing it has no effect on the channel.
VrtpRtpParams ViEVrtpChannel::RtpParams()
{
    std::lock_guard<std::mutex> guard(paramsLock_);
    return rtpParams_;
}

VrtpErrorCorrectionParams ViEVrtpChannel::ErrorCorrectionParams()
{
    std::lock_guard<std::mutex> guard(paramsLock_);
    return ecParams_;
}

// Turns a protection number into FEC type and ARQ settings in ecParams_ only; the caller still has
// to run ApplyErrorCorrectionParams for the stream to see them. Cases that return early switch ARQ
// off and leave arqTimeoutThres at its former value, while cases that break reach the common tail,
// which switches ARQ on. For example, 10 gives VRTP_FEC_SEC3 without ARQ, and 20 with a timeout of
// 1000 gives FEC type 0 with ARQ at 1000.
void ViEVrtpChannel::ApplyProtectType(uint32_t protectType, uint32_t arqTimeout)
{
    // Under paramsLock_.
    switch (protectType) {
        case 0:
            ecParams_.fecType = static_cast<VrtpFecType>(0);
            ecParams_.enableArq = 0;
            return;
        case 10:
        case 11:
        case 12:
            ecParams_.fecType = VRTP_FEC_SEC3;
            ecParams_.enableArq = 0;
            return;
        case 20:
        case 21:
        case 22:
        case 23:
            ecParams_.fecType = static_cast<VrtpFecType>(0);
            break;
        case 40:
            ecParams_.fecType = VRTP_FEC_RERS;
            break;
        // Numbers not listed, such as 30, get both VRTP_FEC_SEC3 and ARQ.
        default:
            ecParams_.fecType = VRTP_FEC_SEC3;
            break;
    }
    ecParams_.enableArq = 1;
    ecParams_.arqTimeoutThres = arqTimeout;
}

// Spreads one send configuration over the RTP, error correction and codec records, then pushes
// them to the stream. RTP values go first through ReapplyRtpParams, which has its own test of
// sending_; the rest follows in one WithStream call.
int32_t ViEVrtpChannel::SetNetATESendParam(const NetATESendParam &params)
{
    // For data type 2 the call reports success but stores nothing, so GetNetATESendParam goes on
    // returning the earlier record.
    if (DataType() == 2) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        // rtpParams_ is one record for both directions, and SetNetATERecvParam writes pt as well,
        // so the later of the two calls decides the payload type. Fields not named in this block,
        // such as initSeq and the bwe pair, keep what their own setters gave them.
        rtpParams_.pt = params.payloadType;
        rtpParams_.maxDivideLen = params.maxPacketLength;
        rtpParams_.enableCvo = 0;
        rtpParams_.cvoId = 0;
        rtpParams_.refId = 4;
    }
    ReapplyRtpParams();
    // Taken once and used twice below, so that the record and the stream are treated alike.
    // sendCrit_ is released before paramsLock_ is taken, which keeps the two locks from being
    // nested in the opposite order to ReapplyRtpParams.
    bool sending = false;
    {
        CriticalSectionScope scope(sendCrit_.get());
        sending = sending_;
    }
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        // The protection type is recorded even while sending. In that case the stream does not get
        // it here but with a later ApplyErrorCorrectionParams.
        ApplyProtectType(params.antiLossMode, params.packetStoreTimeMs);
        if (!sending) {
            // Only the first redundancy entry is used, and redRate and init are both frozen while
            // sending.
            ecParams_.redRate = params.fecRedundancy[0];
            ecParams_.init = 1;
        }
        // Has to be stored before the WithStream call below, since ApplyAttr reads dataChannel
        // from this member.
        netATESendParams_ = params;
        codecParams_.enableLtrf = params.longTermRef;
    }
    WithStream([&](VrtpStream *stream) {
        if (!sending) {
            ApplyErrorCorrectionParams(stream);
        }
        ApplyJitterBufferParams(stream);
        ApplyAttr(stream);
        // enableLtrf was recorded above for every channel that got this far, but the codec record
        // is pushed from here only when channel type and data type are both 0.
        if (ChannelType() == 0 && DataType() == 0) {
            ApplyCodecParams(stream);
        }
    });
    // Fresh copies for the trace, so it shows the records as they stand after the update,
    // including fields this call did not set.
    VrtpRtpParams rtp{};
    VrtpJitterBufferParams jb{};
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        rtp = rtpParams_;
        jb = jbParams_;
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(),
              "[VRTP]Set send param payloadType:%d enableCvoExt:%d cvoExtId:%d enableReferenceExt:%d referenceExtId:%d "
              "enableBweExt:%d bweExtId:%d eProtectType:%d maxDivideLen:%u checkPolicy:%d timeoutThresHold:%d "
              "_channelType:%d _iDataType:%d",
              static_cast<int>(rtp.pt), static_cast<int>(rtp.enableCvo), static_cast<int>(rtp.cvoId),
              static_cast<int>(rtp.enableRef), static_cast<int>(rtp.refId), static_cast<int>(rtp.enableBwe),
              static_cast<int>(rtp.bweId), static_cast<int>(params.antiLossMode), rtp.maxDivideLen,
              static_cast<int>(jb.policy), static_cast<int>(jb.thres), ChannelType(), DataType());
    return 0;
}

int32_t ViEVrtpChannel::GetNetATESendParam(NetATESendParam &params)
{
    std::lock_guard<std::mutex> guard(paramsLock_);
    params = netATESendParams_;
    return 0;
}

// Receive-side counterpart of SetNetATESendParam. It does not look at sending_: all records are
// written in one locked block and then applied to the stream at once, the RTP record through
// ApplyRtpParams directly instead of ReapplyRtpParams.
int32_t ViEVrtpChannel::SetNetATERecvParam(const NetATERecvParam &params)
{
    if (DataType() == 2) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        // Cut to 8 bits, the same width GetCodecTypeFromPT takes, so the stored key and the
        // looked-up key agree.
        const uint8_t payloadType = static_cast<uint8_t>(params.payloadType);
        // The map keeps the raw codecFamily number, not the VRTP codec value derived below. A
        // second call with the same payload type overwrites the entry, and one with another type
        // adds to the map.
        payloadTypeMap_[payloadType] = static_cast<int32_t>(params.codecFamily);
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "pstParams->uiPayloadType:%d,pstParams->eCodecType:%d",
                  static_cast<int>(params.payloadType), static_cast<int>(params.codecFamily));
        rtpParams_.pt = payloadType;
        rtpParams_.enableCvo = 0;
        rtpParams_.cvoId = 0;
        rtpParams_.refId = 4;
        // The timeout of 1000 is fixed for this direction and takes effect only for protection
        // types that enable ARQ.
        ApplyProtectType(params.protectType, 1000);
        // Family 2 selects H.265; every other number falls back to H.264.
        codecParams_.codecType = params.codecFamily == 2 ? VRTP_CODEC_H265 : VRTP_CODEC_H264;
        codecParams_.bitRate = params.curTmmbr;
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "decode codecType [%d] bitRate [%d]",
                  static_cast<int>(codecParams_.codecType), static_cast<int>(codecParams_.bitRate));
        netATERecvParams_ = params;
    }
    // All four Apply methods lock paramsLock_ themselves, so the block above must be closed by
    // now. It has also stored netATERecvParams_, which ApplyAttr reads.
    WithStream([&](VrtpStream *stream) {
        ApplyRtpParams(stream);
        ApplyErrorCorrectionParams(stream);
        ApplyCodecParams(stream);
        ApplyAttr(stream);
    });
    return 0;
}

int32_t ViEVrtpChannel::GetNetATERecvParam(NetATERecvParam &params)
{
    std::lock_guard<std::mutex> guard(paramsLock_);
    params = netATERecvParams_;
    return 0;
}

// Answers from what SetNetATERecvParam has registered and gives -1 for a payload type it has not
// seen. Using find instead of operator[] keeps a failed lookup from inserting an entry that would
// later pass for a registered one.
int32_t ViEVrtpChannel::GetCodecTypeFromPT(uint8_t payloadType)
{
    std::lock_guard<std::mutex> guard(paramsLock_);
    const auto found = payloadTypeMap_.find(payloadType);
    if (found == payloadTypeMap_.end()) {
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(), "not find payloadType:%d", static_cast<int>(payloadType));
        return -1;
    }
    return found->second;
}

// Guarded by timingLock_, not paramsLock_, and not passed on to the stream from here.
int32_t ViEVrtpChannel::SetSendNetChrParams(uint32_t limitMs)
{
    std::lock_guard<std::mutex> guard(timingLock_);
    overLimitMs_ = limitMs;
    return 0;
}

// Sets only the id of the bwe extension; switching it on is left to SetNetATERtpExtHeader. The
// first argument is ignored. The record keeps the low 8 bits of the id, while the trace prints it
// in full.
int32_t ViEVrtpChannel::SetNetATERTPExtHeadHARQID(int32_t, int32_t id)
{
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        rtpParams_.bweId = static_cast<uint8_t>(id);
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "SetNetATERTPExtHeadHARQID channelId:%d rtpheadextID:%u",
              ChannelId(), static_cast<uint32_t>(id));
    ReapplyRtpParams();
    return 0;
}

// Unlike the send variant it also enables the extension, and it reaches the stream at once,
// whether or not the channel is sending.
int32_t ViEVrtpChannel::SetNETATERecvRTPExtHeadHARQID(int32_t, int32_t id)
{
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        rtpParams_.enableBwe = 1;
        rtpParams_.bweId = static_cast<uint8_t>(id);
    }
    WithStream([&](VrtpStream *stream) { ApplyRtpParams(stream); });
    return 0;
}

// Goes through ReapplyRtpParams, so a number given during sending is only recorded and does not
// disturb the running sequence.
int32_t ViEVrtpChannel::SetNetATESendRtpSeq(uint16_t sequence)
{
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        rtpParams_.initSeq = sequence;
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "SetNetATESendRtpSeq hannelId:%d uiSeq:%u", ChannelId(),
              static_cast<uint32_t>(sequence));
    ReapplyRtpParams();
    return 0;
}

int32_t ViEVrtpChannel::SetNetATERtpExtHeader(int32_t value)
{
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        // Stored as given, not reduced to 0 or 1.
        rtpParams_.enableBwe = static_cast<uint32_t>(value);
    }
    ReapplyRtpParams();
    return 0;
}

// Updates the record only. The id and its value reach the stream with the next ApplyRtpParams,
// whichever setter causes it.
int32_t ViEVrtpChannel::SetNetATERTPExtHeadStreamID(int32_t, int32_t id, uint64_t streamId)
{
    std::lock_guard<std::mutex> guard(paramsLock_);
    rtpParams_.enableServiceStreamId = 1;
    rtpParams_.serviceStreamId = static_cast<uint8_t>(id);
    rtpParams_.serviceStreamIdVal = streamId;
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "serviceStreamId: %d serviceStreamIdVal :%llu", id,
              static_cast<unsigned long long>(streamId));
    return 0;
}

// Leaves serviceStreamIdVal as it was, because the receiving side supplies just the extension id,
// and applies the record immediately.
int32_t ViEVrtpChannel::SetNETATERecvRTPExtHeadStreamID(int32_t, int32_t id)
{
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        rtpParams_.enableServiceStreamId = 1;
        rtpParams_.serviceStreamId = static_cast<uint8_t>(id);
    }
    WithStream([&](VrtpStream *stream) { ApplyRtpParams(stream); });
    return 0;
}

// Hands the rate straight to the stream without keeping it: bandwidth_ and the bitRate of the
// codec record stay unchanged, and with no stream bound the value is lost. Unlike SetSendBandwidth
// it takes effect during sending too.
int32_t ViEVrtpChannel::SetNETATERecvTMMBR(int32_t, uint32_t bitrate)
{
    WithStream([&](VrtpStream *stream) {
        if (stream == nullptr) {
            return;
        }
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "set stream Bandwidth:%d streamId:%d",
                  static_cast<int>(bitrate), static_cast<int>(GetStreamId()));
        stream->SetSendBandwidth(bitrate);
        // A rate of 0 is still set as bandwidth first, and the pacing call comes on top of it.
        if (bitrate == 0) {
            (void)stream->SetPacingClear(0, 1);
        }
    });
    return 0;
}

// Only the timeout is taken over. The first argument is ignored, and the policy already in the
// record is sent along unchanged.
int32_t ViEVrtpChannel::SetJBParam(uint32_t, uint32_t timeout)
{
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        jbParams_.thres = timeout;
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "decode jb checkPolicy: %d timeoutThresHold:%d",
                  static_cast<int>(jbParams_.policy), static_cast<int>(timeout));
    }
    WithStream([&](VrtpStream *stream) { ApplyJitterBufferParams(stream); });
    return 0;
}

int32_t ViEVrtpChannel::SetNetATEFlowCtrlBitrate(uint32_t rate)
{
    WithStream([&](VrtpStream *stream) {
        if (stream == nullptr) {
            return;
        }
        // A rate of 0 leaves both the bandwidth and the flag alone and just produces the trace.
        // Once a nonzero rate has set the flag, this method does not take it back.
        if (rate != 0) {
            enableBandwidthDetect_.store(true);
            stream->SetSendBandwidth(rate);
        }
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "setflowctrlbitrate:%u _enableBandwidthDetect:%d this:%p", rate,
                  enableBandwidthDetect_.load() ? 1 : 0, static_cast<void *>(this));
    });
    return 0;
}

// Sets the id from the local side. Writing streamIdReported_ together with streamIdLastest_ marks
// the id as already known, so DecoderFrameChange sends no stream-change message for it. After a
// call with 7 both hold 7 and compare equal there, whereas an id arriving in padding moves only
// streamIdLastest_ and is therefore reported.
int32_t ViEVrtpChannel::SetStreamIDLastest(uint64_t streamId)
{
    {
        std::lock_guard<std::mutex> guard(messageLock_);
        if (streamId != streamIdLastest_.load()) {
            streamIdLastest_.store(streamId);
            streamIdReported_ = streamId;
            VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "[vrtp] set m_vrtpStreamIdLastest to %llu",
                      static_cast<unsigned long long>(streamId));
        }
    }
    // Outside the comparison above, so the stream is given the id even when it has not changed.
    WithStream([&](VrtpStream *stream) {
        if (stream != nullptr) {
            (void)stream->SetServiceStreamID(streamId);
        }
    });
    return 0;
}

int32_t ViEVrtpChannel::SetLocalSSRC(uint32_t rtpSsrc, uint32_t rtcpSsrc)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "(Local RTP_SSRC: %u, RTCP_SSRC: %u)", rtpSsrc, rtcpSsrc);
    VrtpSsrc ssrc{rtpSsrc, rtcpSsrc};
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        // Kept in the channel as well, so GetLocalSSRC can answer without a stream.
        localSsrc_ = ssrc;
    }
    WithStream([&](VrtpStream *stream) {
        if (stream != nullptr) {
            VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "localSsrc:rtpSsrc:%u rtcpSsrc%u", rtpSsrc, rtcpSsrc);
            (void)stream->SetSendSsrc(ssrc);
        }
    });
    return 0;
}

int32_t ViEVrtpChannel::GetLocalSSRC(uint32_t &rtpSsrc, uint32_t &rtcpSsrc)
{
    std::lock_guard<std::mutex> guard(paramsLock_);
    rtpSsrc = localSsrc_.rtpSsrc;
    rtcpSsrc = localSsrc_.rtcpSsrc;
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "rtpSsrc:%u rtcpSsrc:%u", rtpSsrc, rtcpSsrc);
    return 0;
}

int32_t ViEVrtpChannel::SetRemoteSSRC(uint32_t rtpSsrc, uint32_t rtcpSsrc)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "(Remote RTP_SSRC: %u, RTCP_SSRC: %u)", rtpSsrc, rtcpSsrc);
    VrtpSsrc ssrc{rtpSsrc, rtcpSsrc};
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        remoteSsrc_ = ssrc;
    }
    WithStream([&](VrtpStream *stream) {
        if (stream != nullptr) {
            (void)stream->SetReceiveSsrc(ssrc);
        }
    });
    return 0;
}

// Fills the record from the send statistics, that is, from what the remote end reports about the
// packets it received. Without a stream nothing is written and the result is still 0, so the
// caller should initialise the record beforehand.
int32_t ViEVrtpChannel::GetRecvInfo(NetATERecvInfo &info)
{
    WithStream([&](VrtpStream *stream) {
        if (stream == nullptr) {
            return;
        }
        // Zeroed first, so a field the call does not fill reads as 0.
        VrtpSendStatistic statistics{};
        (void)stream->GetSendStatistics(statistics);
        info.value0 = static_cast<uint16_t>(statistics.remoteLostRate);
        info.values[0] = statistics.remoteCumulativeLost;
        info.values[1] = statistics.remoteHighestSeq;
        info.values[2] = statistics.remoteJitter;
        info.values[3] = statistics.rtt;
    });
    return 0;
}

// Writes values[0], values[1] and rate only. Further entries, and the whole record when there is
// no stream, keep the caller's contents.
int32_t ViEVrtpChannel::GetSendNetStatus(int32_t, NetATEStatusRecord &record)
{
    WithStream([&](VrtpStream *stream) {
        if (stream == nullptr) {
            return;
        }
        VrtpSendStatistic statistics{};
        (void)stream->GetSendStatistics(statistics);
        record.values[0] = statistics.packetRate;
        record.values[1] = statistics.sendBitrate;
        record.rate = static_cast<float>(statistics.redRate);
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "GetSendNetStatus: %u, %u, %f, %f, %f ", statistics.packetRate,
                  statistics.sendBitrate, static_cast<double>(record.rate), static_cast<double>(record.rate),
                  static_cast<double>(record.rate));
    });
    return 0;
}

// Takes the receive statistics, and the loss rate goes out twice, as values[0] and as a float in
// rate. As in the other getters, a missing stream leaves the record untouched.
int32_t ViEVrtpChannel::GetRecvNetStatus(int32_t, NetATEStatusRecord &record)
{
    WithStream([&](VrtpStream *stream) {
        if (stream == nullptr) {
            return;
        }
        VrtpReceiveStatistic statistics{};
        (void)stream->GetReceiveStatistics(statistics);
        record.values[0] = statistics.lostRate;
        record.values[1] = static_cast<uint32_t>(statistics.rtt);
        record.values[2] = statistics.jitter;
        record.values[3] = statistics.recvBitrate;
        record.rate = static_cast<float>(statistics.lostRate);
    });
    return 0;
}

}  // namespace vme_engine
