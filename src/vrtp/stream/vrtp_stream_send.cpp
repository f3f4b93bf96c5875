// The send path of a stream: frame -> packetiser -> RTP sender -> the
// connection (pacing) and the FEC encoder; FEC packets and retransmissions
// from their components; the send counters.
#include "support/securec.h"
#include "vrtp/base/clock.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/stream/vrtp_stream_impl.h"

namespace vrtp {

int32_t VrtpStreamImpl::InputFrame(VrtpFrameInfo &frame)
{
    if (frame.data == nullptr || frame.length == 0) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "Invalid data %p length %u", static_cast<void *>(frame.data),
                      frame.length);
        return -1;
    }
    std::shared_lock<std::shared_mutex> hold(m_components);
    return InputFrameLocked(frame);
}

// The caller holds m_components shared. Any failure before the division drops the whole frame, so
// none of its packets has been produced by then.
int32_t VrtpStreamImpl::InputFrameLocked(VrtpFrameInfo &frame)
{
    if (m_frameDivide == nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "frameDivide not created");
        return -1;
    }
    m_units.clear();
    if (m_frameDivide->GetNalInfo(frame, m_units) != 0) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "GetNalInfo error");
        return -1;
    }
    FrameFecInfo fecInfo;
    // Without an FEC encoder, Divide sees the same limit in each entry, 1350 bytes by default.
    for (uint32_t &limit : fecInfo.pktLen) {
        limit = m_maxDivideLen;
    }
    // The encoder runs before the division because its result is an input to Divide. A nonzero
    // result is returned as it is, and the frame is neither counted nor divided.
    if (m_fecEncoder != nullptr) {
        const int32_t ret = m_fecEncoder->CalcFecInfo(frame, m_units, fecInfo, m_ltr.UseLtrf());
        if (ret != 0) {
            return ret;
        }
    }
    {
        // Counted before Divide, so a frame whose division fails is still included.
        std::lock_guard<std::mutex> stat(m_sendStatLock);
        ++m_framesInput;
    }
    return m_frameDivide->Divide(frame, m_units, fecInfo);
}

int32_t VrtpStreamImpl::DeliverRawPacket(VideoRawPacket &raw)
{
    PacketWrapper *wrapper = m_pool != nullptr ? m_pool->AcquireBuffer(m_streamIndex) : nullptr;
    if (wrapper == nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "AcquireBuffer failed");
        return -1;
    }
    wrapper->AddRef();
    RtpPacket &packet = *wrapper->m_buffer;
    ResetRtpPacket(packet);
    packet.streamIndex = m_streamIndex;
    packet.packetId = m_packetId;
    if (m_rtpSender == nullptr || m_rtpSender->BuildPacket(raw, packet) != 0) {
        wrapper->Release();
        return -1;
    }
    packet.firstPkt = raw.firstPkt;
    packet.isKeyFrame = raw.isKeyFrame;
    packet.timeMs = NowMs();
    packet.isFec = 0;
    packet.isLtrfStream = raw.ltrfEnabled;
    packet.isMarkLtrf = raw.isMarkLtrf;
    packet.isUseLtrf = raw.useLtrf;
    // Counted before the send, so a packet the connection refuses is in the totals too.
    UpdateSendStatistics(packet);
    int32_t ret = m_process != nullptr ? m_process->SendRtpPacket(wrapper) : -1;
    // The encoder gets the packet after the connection, even when sending failed, and its own
    // outcome does not affect the value returned.
    if (m_fecEncoder != nullptr) {
        m_fecEncoder->InputPacket(wrapper);
    }
    wrapper->Release();
    return ret;
}

// Takes and gives back no reference here; the wrapper's count is left to the caller.
int32_t VrtpStreamImpl::DeliverFecPacket(PacketWrapper *wrapper)
{
    RtpPacket &packet = *wrapper->m_buffer;
    packet.timeMs = NowMs();
    packet.isFec = 1;
    packet.packetId = m_packetId;
    if (m_rtpSender != nullptr) {
        m_rtpSender->BuildFecPacket(packet);
    }
    // The mask keeps the top two bits and replaces the low six: a first byte of 0x7C becomes 0x40
    // | 0x12 = 0x52.
    if (m_enableE2EE != 0 && packet.payload != nullptr && packet.payloadLength > 0) {
        // Type 18 of the encrypted payload header marks FEC.
        packet.payload[0] = static_cast<uint8_t>((packet.payload[0] & 0xC0U) | 0x12U);
    }
    UpdateSendStatistics(packet);
    packet.streamIndex = m_streamIndex;
    return m_process != nullptr ? m_process->SendRtpPacket(wrapper) : -1;
}

int32_t VrtpStreamImpl::DeliverArqPacket(PacketWrapper *wrapper)
{
    RtpPacket &packet = *wrapper->m_buffer;
    // A stored packet went out through this stream's send path, which set
    // the index; the pacer may still hold it as the first transmission and
    // read it there, so it is written only when it differs.
    if (packet.streamIndex != m_streamIndex) {
        packet.streamIndex = m_streamIndex;
    }
    // Retransmissions enter the same totals as first transmissions, so the sender counts that
    // RtcpStep reports include them.
    UpdateSendStatistics(packet);
    return m_process != nullptr ? m_process->SendArqRtpPacket(wrapper) : -1;
}

// Locks the components itself, so it must not be called from code that already holds them.
int32_t VrtpStreamImpl::EnqueueNackPacket(PacketWrapper *wrapper)
{
    std::shared_lock<std::shared_mutex> hold(m_components);
    return m_nackResponse != nullptr ? m_nackResponse->InputPacket(wrapper) : -1;
}

// Bits divided by milliseconds give kbit/s directly. For example, 250 packets of 1000 bytes over
// 1250 ms are 2,000,000 bits, giving 1600 kbit/s and 200 packets per second. A window closes only
// when a packet arrives, so this function leaves the last rates standing once sending stops.
void VrtpStreamImpl::UpdateSendStatistics(const RtpPacket &packet)
{
    std::lock_guard<std::mutex> hold(m_sendStatLock);
    ++m_totalPacketNum;
    m_totalBits += static_cast<uint64_t>(packet.length) * 8U;
    m_payloadBytes += packet.payloadLength;
    ++m_windowPackets;
    m_windowBits += static_cast<uint64_t>(packet.length) * 8U;
    const int64_t now = NowMs();
    const int64_t elapsed = now - m_windowStartMs;
    if (elapsed >= 1000) {
        m_sendBitrate = static_cast<uint32_t>(m_windowBits / static_cast<uint64_t>(elapsed));
        m_packetRate = static_cast<uint32_t>(static_cast<uint64_t>(m_windowPackets) * 1000U /
                                             static_cast<uint64_t>(elapsed));
        m_windowPackets = 0;
        m_windowBits = 0;
        m_windowStartMs = now;
    }
}

}  // namespace vrtp
