// The receive path of a stream: datagram -> RTP parser -> receive
// statistics and jitter buffer; the service-stream-id element; GetFrame;
// the forwarding of already packetised input.
#include "support/securec.h"
#include "vrtp/base/byte_order.h"
#include "vrtp/base/clock.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/frame/nal_info.h"
#include "vrtp/stream/vrtp_stream_impl.h"

namespace vrtp {

namespace {
constexpr uint32_t kServiceStreamIdStrip = 12;  // id byte, 8 value bytes, 3 padding bytes
// An RTP header extension opens with four bytes: two profile bytes, then a 16-bit length counted
// in 32-bit words.
constexpr uint32_t kExtHeaderBytes = 4;
constexpr int64_t kReceiveGapLogMs = 200;
}  // namespace

// Every check comes before the memmove, so a refusal leaves data and length untouched. For
// example, with no CSRC, a 12-byte fixed header, an extension of 5 words (extLength 24) and offset
// 0, the element lies at bytes 16 to 27 of an extension ending at 36. After the move the word
// count is 2, and a 136-byte datagram has become 124 bytes.
int32_t StreamStripServiceStreamId(uint8_t *data, uint32_t &length, const RTPHeader &header)
{
    // The length test also keeps the unsigned subtractions further down from wrapping on a short
    // datagram.
    if (header.hasServiceStreamId == 0 || length <= kServiceStreamIdStrip || header.extLength < kExtHeaderBytes) {
        return -1;
    }
    const uint32_t extStart = kRtpHeaderSize + header.csrcLength;
    const uint32_t position = extStart + kExtHeaderBytes + header.serviceStreamIdOffset;
    const uint32_t extEnd = extStart + header.extLength;
    // The element must end inside the extension and the extension inside the datagram; together
    // these bounds keep the size of the moved tail from going below zero.
    if (position + kServiceStreamIdStrip > extEnd || extEnd > length) {
        return -1;
    }
    // The count is read from the datagram itself rather than derived from extLength, and fewer
    // than 3 words is refused because the subtraction below would wrap the 16-bit field.
    const uint16_t words = BufferToUWord16(data + extStart + 2);
    if (words < kServiceStreamIdStrip / 4U) {
        return -1;
    }
    (void)memmove_s(data + position, length - position, data + position + kServiceStreamIdStrip,
                    length - position - kServiceStreamIdStrip);
    // The count has to shrink with the data, or a later parse would take the first 12 payload
    // bytes for extension. When it reaches 0, the four-byte extension header still stays in place.
    AssignUWord16ToBuffer(data + extStart + 2, static_cast<uint16_t>(words - kServiceStreamIdStrip / 4U));
    length -= kServiceStreamIdStrip;
    return 0;
}

// Parses a copy in m_scratch, so the caller's datagram is altered only by the strip at the end. A
// datagram that is too large for the scratch buffer or does not parse is left as it came, and the
// caller carries on with it. The header parsed here describes the layout before the strip, so the
// caller has to parse again afterwards.
void VrtpStreamImpl::ProcessServiceStreamId(uint8_t *data, uint32_t &length)
{
    if (length > sizeof(m_scratch) || memcpy_s(m_scratch, sizeof(m_scratch), data, length) != 0) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "memcpy_s fail");
        return;
    }
    RTPHeader header;
    ResetRtpHeader(header);
    if (m_rtpReceiver->ParseRtpHeader(m_scratch, length, header) != 0) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "ParseRtpHeader failed");
        return;
    }
    // An id of 0 is ignored and a repeated id is silent. The new id is stored even when the event
    // is disabled or no callback is registered.
    if (header.serviceStreamId != 0 && header.serviceStreamId != m_serviceStreamId) {
        m_serviceStreamId = header.serviceStreamId;
        if (m_eventEnabled.serviceStreamIdNotify != 0 && m_notify != nullptr) {
            VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "ProcessParseServiceStreamId header.serviceStreamId :%llu",
                          static_cast<unsigned long long>(header.serviceStreamId));
            uint64_t id = header.serviceStreamId;
            m_notify->NotifyServiceStreamIdChanged(id);
        }
    }
    (void)StreamStripServiceStreamId(data, length, header);
}

// Holds the components shared for the whole packet, so no setter can replace the parser or the
// jitter buffer midway. The caller's data may be modified in place, but the shortened length stays
// local to this call.
int32_t VrtpStreamImpl::InputRtpPacket(uint8_t *data, uint32_t length, int64_t arrivalMs)
{
    std::shared_lock<std::shared_mutex> hold(m_components);
    if (m_rtpReceiver == nullptr || m_jitterBuffer == nullptr || m_netAnalysis == nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "no receive components for an RTP packet, direction %d",
                      m_direction);
        return -1;
    }
    const int64_t now = NowMs();
    // m_received keeps the first packet from being measured against the initial time of 0. A gap
    // is only logged; it changes nothing in how the packet is handled.
    if (m_received && now - m_lastRecvMs > kReceiveGapLogMs) {
        VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "Not recv data %llu %llu %llu,",
                      static_cast<unsigned long long>(now - m_lastRecvMs), static_cast<unsigned long long>(now),
                      static_cast<unsigned long long>(m_lastRecvMs));
    }
    m_received = true;
    m_lastRecvMs = now;
    // The strip has to run before the parse below, so that the header's lengths and offsets match
    // the shortened datagram.
    if (m_rtpReceiver->IsEnableServiceStreamId()) {
        ProcessServiceStreamId(data, length);
    }
    RTPHeader header;
    ResetRtpHeader(header);
    if (m_rtpReceiver->ParseRtpHeader(data, length, header) != 0) {
        return -1;
    }
    if (!m_ltrWindow.Started()) {
        m_ltrWindow.Open(header.sequenceNumber, header.bweSendTimeMs, now);
    }
    // The first packet skips the SSRC comparison, so starting a stream causes no reinit. A later
    // mismatch resets the jitter buffer and the analysis, but the packet itself is kept and
    // becomes the first one of the new source.
    if (m_firstPacket) {
        m_firstPacket = false;
    } else if (header.ssrc != GetReceiveSsrc().rtpSsrc) {
        m_ltrWindow.Close();
        VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "Reinit because of ssrc changed, ts %u, seq %d",
                      header.timestamp, header.sequenceNumber);
        m_jitterBuffer->ReinitJb();
        m_netAnalysis->Reinit();
        ++m_reinitCount;
        // The emptied buffer cannot decode the new source's predicted
        // frames: ask for a key frame at once rather than wait for the
        // encoder's next one.
        SendFir();
    }
    // Without a free buffer the packet is lost, so the jitter buffer and the analysis start over
    // and a key frame is requested.
    PacketWrapper *wrapper = m_pool != nullptr ? m_pool->AcquireBuffer(m_streamIndex) : nullptr;
    if (wrapper == nullptr) {
        m_jitterBuffer->ReinitJb();
        m_netAnalysis->Reinit();
        SendFir();
        return -1;
    }
    // This reference belongs to this call, and each exit below gives it back. Whatever keeps the
    // packet longer needs a reference of its own.
    wrapper->AddRef();
    RtpPacket &packet = *wrapper->m_buffer;
    ResetRtpPacket(packet);
    packet.streamIndex = m_streamIndex;
    packet.packetId = m_packetId;
    if (m_rtpReceiver->InputPacket(header, packet) != 0) {
        wrapper->Release();
        return -1;
    }
    packet.recover = 0;
    // The analysis gets the arrival time supplied by the connection, cut to 32 bits, which wraps
    // after about 49.7 days; the packet itself is stamped with the local time taken above.
    m_netAnalysis->IncomingPacket(static_cast<uint32_t>(arrivalMs), header);
    packet.timeMs = now;
    RecordLtrPacket(header, now);
    const int32_t ret = m_jitterBuffer->InputPacket(wrapper);
    wrapper->Release();
    // Positive results of the jitter buffer are folded into 0, so the caller sees only success or
    // failure.
    return ret < 0 ? -1 : 0;
}

int32_t VrtpStreamImpl::InputRtcpPacket(const uint8_t *data, uint32_t length)
{
    std::shared_lock<std::shared_mutex> hold(m_components);
    if (m_rtcpReceiver == nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "no RTCP receiver for an RTCP packet");
        return -1;
    }
    auto info = std::make_unique<RtcpPacketInfo>();
    if (m_rtcpReceiver->InputPacket(data, length, *info) != 0) {
        return -1;
    }
    const uint32_t firType = m_rtcpReceiver->GetFirType();
    if (firType == 0x10000U || firType == 64U) {
        ++m_firReceived;
    }
    ProcessRtcpInfo(*info);
    return 0;
}

// The jitter buffer's result is passed on unchanged. Frame type 1 is a key frame, the same code
// RelayRebuild assigns, and it is counted only when the result is 1.
int32_t VrtpStreamImpl::GetFrame(VrtpFrameInfo &frame)
{
    std::shared_lock<std::shared_mutex> hold(m_components);
    if (m_jitterBuffer == nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "m_jitterBuffer == nullptr");
        return -1;
    }
    const int32_t ret = m_jitterBuffer->GetFrame(frame);
    if (ret == 1 && frame.frameType == 1) {
        ++m_keyFramesOut;
    }
    return ret;
}

// Received packets enter through the connection; the stream takes none here.
int32_t VrtpStreamImpl::InputPacket(VrtpPacketInfo &)
{
    return -1;
}

// The relay path: a received datagram is sent on. With a packetiser and a
// frame builder the packets of a frame are rebuilt into the frame and sent
// again through the send path (new sequence numbers, this stream's SSRC);
// otherwise each packet is forwarded as it came.
int32_t VrtpStreamImpl::RecvRtpPacket(VrtpPacketInfo &info)
{
    // A datagram no longer than the fixed header carries no payload to relay.
    if (info.data == nullptr || info.length <= kRtpHeaderSize) {
        return -1;
    }
    std::shared_lock<std::shared_mutex> hold(m_components);
    if (m_rtpReceiver == nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "rtpReceiver is NULL.");
        return -1;
    }
    RTPHeader header;
    ResetRtpHeader(header);
    if (m_rtpReceiver->ParseRtpHeader(info.data, info.length, header) != 0) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "ParseRtpHeader failed.");
        return -1;
    }
    PacketWrapper *wrapper = m_pool != nullptr ? m_pool->AcquireBuffer(m_streamIndex) : nullptr;
    if (wrapper == nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "AcquireBuffer failed");
        return -1;
    }
    wrapper->AddRef();
    RtpPacket &packet = *wrapper->m_buffer;
    ResetRtpPacket(packet);
    if (m_rtpReceiver->InputPacket(header, packet) != 0) {
        wrapper->Release();
        return -1;
    }
    packet.streamIndex = m_streamIndex;
    packet.packetId = m_packetId;
    // RelayRebuild takes over the reference, so there is no Release on this branch. The stream
    // index and packet id are set before it because it may send the packet directly.
    if (m_frameDivide != nullptr && m_frameBuild != nullptr) {
        return RelayRebuild(wrapper);
    }
    packet.nalType = m_codecType == VRTP_CODEC_H265 ? H265Info::ParseNalType(packet.payload, packet.payloadLength)
                                                    : H264Info::ParseNalType(packet.payload, packet.payloadLength);
    // The marker ends a frame, so counting markers counts frames. The rebuild branch does not pass
    // here; its frames are counted in InputFrameLocked.
    if (packet.marker != 0) {
        std::lock_guard<std::mutex> stat(m_sendStatLock);
        ++m_framesInput;
    }
    const int32_t ret = m_process != nullptr ? m_process->SendRtpPacket(wrapper) : -1;
    wrapper->Release();
    return ret;
}

// Called with the components held shared and one reference on the wrapper,
// which this call gives up.
int32_t VrtpStreamImpl::RelayRebuild(PacketWrapper *wrapper)
{
    RtpPacket &packet = *wrapper->m_buffer;
    PacketParseInfo parsed{};
    parsed.layerId = packet.layerId;
    const int32_t parseResult = m_frameBuild->ParsePacket(packet.payload, packet.payloadLength, parsed);
    if (parseResult != 0) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "ParsePacket failed in seq %d,ts %u ret %d", packet.sequenceNumber,
                      packet.timestamp, parseResult);
        wrapper->Release();
        return -1;
    }
    packet.nalType = parsed.nalType;
    packet.firstPkt = parsed.firstPkt;
    packet.firstMb = parsed.firstMb;
    packet.isKeyFrame = parsed.isKey;
    // This type bypasses the frame list: it goes out at once as a single packet and never becomes
    // part of a rebuilt frame.
    if (packet.nalType == NAL_TYPE_30) {
        if (m_rtpSender != nullptr) {
            m_rtpSender->RebuildPacket(packet);
        }
        const int32_t ret = m_process != nullptr ? m_process->SendRtpPacket(wrapper) : -1;
        wrapper->Release();
        return ret;
    }
    // Held until the frame has been sent, so packets relayed at the same time cannot mix into the
    // list while it is being built.
    std::lock_guard<std::mutex> relay(m_relayLock);
    // A frame whose marker packet never came would otherwise be joined to
    // the next one: its packets are let go when a new timestamp begins.
    if (!m_relayList.empty() && m_relayList.front()->m_buffer->timestamp != packet.timestamp) {
        VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "relay drops %u packets of ts %u without a marker",
                      static_cast<uint32_t>(m_relayList.size()), m_relayList.front()->m_buffer->timestamp);
        ReleaseRelayList();
    }
    // The list now owns the reference, which ReleaseRelayList gives back. For three packets of one
    // timestamp with markers 0, 0, 1, the first two calls return 0 here and the third builds and
    // sends the frame.
    m_relayList.push_back(wrapper);
    if (packet.marker == 0) {
        return 0;
    }
    // This refers into a buffer held by the list, so the list may be released only after its last
    // use.
    const RtpPacket &first = *m_relayList.front()->m_buffer;
    VrtpFrameInfo frame{};
    int32_t ret = m_frameBuild->BuildFrame(m_relayList, frame, true);
    if (ret == 0) {
        frame.timestamp = first.timestamp;
        frame.refFrameTs = first.refTimestamp;
        frame.payloadType = first.payloadType;
        frame.layerId = first.layerId;
        frame.frameType = first.isKeyFrame != 0 ? 1U : 3U;
        frame.isLtrfStream = first.isLtrfStream;
        frame.isMarkLtrf = first.isMarkLtrf;
        frame.ltrfTs = first.ltrfTs;
        frame.isUseLtrf = first.isUseLtrf;
        // InputFrame would lock m_components a second time on this thread, which std::shared_mutex
        // does not allow.
        ret = InputFrameLocked(frame);
    }
    // The frame starts zeroed, so after a failed build that set no data this deletes a null
    // pointer, which does nothing. The data is gone once this call returns, so the send path must
    // not keep the pointer.
    delete[] frame.data;
    ReleaseRelayList();
    return ret;
}

// Works on the list without locking; RelayRebuild calls it with m_relayLock held.
void VrtpStreamImpl::ReleaseRelayList()
{
    for (PacketWrapper *held : m_relayList) {
        held->Release();
    }
    m_relayList.clear();
}

}  // namespace vrtp
