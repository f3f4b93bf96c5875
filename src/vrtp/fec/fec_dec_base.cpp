/*
 * Selects the decoder for a scheme and gives both schemes one way to turn a rebuilt datagram into
 * a pool packet. A decoder needs RegisterPacketPool before it can produce recovered packets;
 * NewRecoveredPacket then copies the bytes, reads the RTP header fields back from them and marks
 * the packet as recovered.
 */
#include "vrtp/fec/fec_dec_base.h"

#include "support/securec.h"
#include "vrtp/base/byte_order.h"
#include "vrtp/fec/fec_dec_rers.h"
#include "vrtp/fec/fec_dec_sec3.h"
#include "vrtp/base/log_trace.h"

namespace vrtp {

std::unique_ptr<FecDecBase> FecDecBase::Create(VrtpFecType type, uint32_t streamIndex)
{
    VRTP_TRACE(VRTP_LOG_INFO, "enter type %d", static_cast<int>(type));
    if (type == VRTP_FEC_RERS) {
        return std::make_unique<FecDecRers>(streamIndex);
    }
    if (type == VRTP_FEC_SEC3) {
        return std::make_unique<FecDecSec3>(streamIndex);
    }
    return nullptr;
}

void FecDecBase::SetCodecType(VrtpCodecType codecType)
{
    VRTP_TRACE(VRTP_LOG_INFO, "codecType %d", static_cast<int>(codecType));
    m_codecType = codecType;
}

void FecDecBase::SetFecInfo(int protectRefTs)
{
    VRTP_TRACE(VRTP_LOG_INFO, "protectRefTs %d", protectRefTs);
    m_protectRefTs = protectRefTs;
}

int32_t FecDecBase::FecParse(FecInfo, void *)
{
    return 0;
}

PacketWrapper *FecDecBase::NewRecoveredPacket(const uint8_t *data, uint32_t length, uint32_t headerLength)
{
    // A headerLength of at least kRtpHeaderSize and within length keeps the fixed header fields
    // read below inside the data.
    if (m_pool == nullptr || length > kRtpPacketDataSize || headerLength < kRtpHeaderSize ||
        headerLength > length) {
        return nullptr;
    }
    PacketWrapper *wrapper = m_pool->AcquireBuffer(m_streamIndex);
    if (wrapper == nullptr) {
        VRTP_TRACE(VRTP_LOG_ERROR, "bufferWrapper is nullptr");
        return nullptr;
    }
    wrapper->AddRef();
    RtpPacket &packet = *wrapper->m_buffer;
    ResetRtpPacket(packet);
    if (memcpy_s(packet.data, kRtpPacketDataSize, data, length) != 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "memcpy is err");
        // Gives back the reference taken above, as the caller gets no pointer to release.
        wrapper->Release();
        return nullptr;
    }
    packet.length = length;
    // Points into the pool buffer's own copy, so it does not depend on the caller's data.
    packet.payload = packet.data + headerLength;
    packet.payloadLength = length - headerLength;
    packet.marker = (data[1] & 0x80) != 0 ? 1 : 0;
    // A second byte of 0xE0 reads as marker 1 and payload type 96.
    packet.payloadType = static_cast<uint8_t>(data[1] & 0x7F);
    packet.sequenceNumber = BufferToUWord16(data + 2);
    packet.timestamp = BufferToUWord32(data + 4);
    packet.ssrc = BufferToUWord32(data + 8);
    packet.streamIndex = m_streamIndex;
    packet.recover = 1;
    return wrapper;
}

}  // namespace vrtp
