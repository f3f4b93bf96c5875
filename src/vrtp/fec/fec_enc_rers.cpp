/*
 * Protects a group of media packets with parity packets whose window also reaches back over
 * earlier groups. InputFrame borrows pool buffers, RersPack lays out the media symbols and runs
 * the encoder once over payloads and once over lengths, and BuildRersHeader frames each parity as
 * an SEI unit. The encoder handle, the length history, the previous group's counts and the base
 * timestamp carry over between groups, so groups must arrive in stream order. The first group of
 * an IDR frame restarts the encoder.
 */
#include "vrtp/fec/fec_enc_rers.h"

#include <algorithm>
#include <cstring>

#include "support/securec.h"
#include "vrtp/base/byte_order.h"
#include "vrtp/fec/fec_payload.h"
#include "vrtp/base/log_trace.h"

namespace vrtp {

namespace {

// RERS info, length parity, k and trailer.
constexpr uint32_t kRersTail = 8 + 2 + 1 + 1;

}  // namespace

FecEncRers::FecEncRers(uint32_t streamIndex, const VrtpPacketId &packetId) : FecEncBase(streamIndex, packetId)
{
    // A failed create or setup leaves the handle null, which RersPack answers with -1, so the
    // stream then goes out without parity.
    m_handle = RersEncoderCreate();
    if (m_handle != nullptr && RersEncoderSetParams(m_handle, kRersBaseParams) != 0) {
        (void)RersEncoderDelete(m_handle);
        m_handle = nullptr;
    }
}

FecEncRers::~FecEncRers()
{
    (void)RersEncoderDelete(m_handle);
}

void FecEncRers::InputFrame(FecPacketList &group, GroupInfo info)
{
    const uint32_t k = static_cast<uint32_t>(group.size());
    // Parity never outnumbers media: with m_fecNum 5, a group of 3 packets gets 3.
    const uint32_t m = std::min(m_fecNum, k);
    if (k == 0 || m == 0) {
        return;
    }
    std::vector<RtpPacket *> media;
    const uint32_t headerLength = GroupMedia(group, media);
    std::vector<PacketWrapper *> taken;
    std::vector<RtpPacket *> fecPackets;
    // A failed call keeps no buffers, so returning here has nothing to release.
    if (!AcquireFecPackets(m, *media.front(), false, taken, fecPackets)) {
        return;
    }
    RersPackInfo packInfo{k, m, headerLength, info, 0};
    const int32_t ret = RersPack(media, fecPackets, packInfo);
    if (ret != 0) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "sec enc failed %d", ret);
    }
    // Needed after a failed encode too: a count of 0 sends nothing but still gives the buffers
    // back.
    DeliverFecPackets(taken, ret == 0 ? m : 0, headerLength);
}

int32_t FecEncRers::RersPack(const std::vector<RtpPacket *> &media, const std::vector<RtpPacket *> &fecPackets,
                             RersPackInfo &info)
{
    const uint32_t k = info.k;
    const uint32_t m = info.m;
    if (m == 0) {
        return 0;
    }
    // The index shares its byte with the marker bit, so k may not pass 128 (highest index 127).
    if (k > 128 || k > kRersColumns || m > kRersColumns || k == 0 || media.size() < k || fecPackets.size() < m ||
        m_handle == nullptr || info.headerLength < kRtpHeaderSize || info.headerLength >= kRtpPacketDataSize) {
        return -1;
    }
    // The base timestamp must be set before the symbols are built, since their tails hold offsets
    // from it. Zeroed previous counts and a non-zero reset depth in the header mark the restart.
    if (info.group.type == kGroupTypeIdr && info.group.index == 0) {
        (void)RersEncoderReset(m_handle, kRersResetDepth);
        m_prevMediaNum = 0;
        m_prevFecNum = 0;
        m_baseTs = media[0]->timestamp;
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "RersEncoderReInit ts %u", m_baseTs);
        info.resetDepth = kRersResetDepth;
    } else {
        info.resetDepth = 0;
    }
    // Media symbols: payload, then index | marker << 7 and the timestamp
    // offset (never sent), zero-padded.
    m_symbols.assign(static_cast<size_t>(k) * kRtpPacketDataSize, 0);
    RersBlockCxt dataCxt[kRersColumns] = {};
    RersBlockCxt lenCxt[kRersColumns] = {};
    uint8_t lengths[kRersColumns][4] = {};
    uint32_t f = 0;
    for (uint32_t i = 0; i < k; ++i) {
        const RtpPacket &packet = *media[i];
        const uint32_t offset = MediaHeaderLength(packet);
        const uint32_t plen = packet.length - offset;
        // Each symbol has a slot of kRtpPacketDataSize bytes, so the payload must leave room for
        // its 5-byte tail.
        if (plen + kRersProtectBytes > kRtpPacketDataSize) {
            return -1;
        }
        uint8_t *symbol = &m_symbols[static_cast<size_t>(i) * kRtpPacketDataSize];
        std::memcpy(symbol, packet.data + offset, plen);
        // Packet 5 with the marker set gives 0x85. The unsigned timestamp difference stays right
        // when the RTP clock wraps.
        symbol[plen] = static_cast<uint8_t>(i | (packet.marker != 0 ? 0x80 : 0));
        AssignUWord32ToBuffer(symbol + plen + 1, packet.timestamp - m_baseTs);
        const uint32_t symbolLen = plen + kRersProtectBytes;
        dataCxt[i] = RersBlockCxt{symbol, symbolLen, 0};
        // The coded length includes the tail, low byte first: a 1000-byte payload gives 1005,
        // stored as ED 03 00 00.
        lengths[i][0] = static_cast<uint8_t>(symbolLen);
        lengths[i][1] = static_cast<uint8_t>(symbolLen >> 8);
        lenCxt[i] = RersBlockCxt{lengths[i], 4, 0};
        f = std::max(f, symbolLen);
    }
    // Parity also mixes symbols of earlier groups, so it is sent as long as the longest one still
    // in the history. After a group with 1200-byte symbols, a group with 300-byte symbols still
    // sends 1200 bytes. The shift runs from the oldest entry down so that none is overwritten
    // before it is copied.
    uint32_t parityLen = f;
    for (uint32_t i = kRersLengthHistory - 1; i > 0; --i) {
        m_frameQueue[i] = m_frameQueue[i - 1];
        parityLen = std::max(parityLen, m_frameQueue[i]);
    }
    m_frameQueue[0] = f;
    m_parity.assign(static_cast<size_t>(m) * kRtpPacketDataSize, 0);
    uint8_t *dataOut[kRersColumns];
    uint8_t *lenOut[kRersColumns];
    for (uint32_t j = 0; j < m; ++j) {
        dataOut[j] = &m_parity[static_cast<size_t>(j) * kRtpPacketDataSize];
        std::memset(m_lengthParity[j], 0, 4);
        lenOut[j] = m_lengthParity[j];
    }
    RersEcParams params{static_cast<uint8_t>(k), static_cast<uint8_t>(m), static_cast<uint16_t>(f), 0, 0, 0};
    int32_t ret = RersEncode(m_handle, params, dataCxt, dataOut);
    if (ret != 0) {
        return ret;
    }
    params.symbolLen = 4;
    params.mode = 1;
    ret = RersEncode(m_handle, params, lenCxt, lenOut);
    if (ret != 0) {
        return ret;
    }
    // Reached only when both passes succeed, so a failed group leaves the group counter and
    // previous counts as they were.
    BuildRersHeader(fecPackets, info, parityLen);
    return 0;
}

void FecEncRers::BuildRersHeader(const std::vector<RtpPacket *> &fecPackets, const RersPackInfo &info,
                                 uint32_t parityLen)
{
    // Runs from 0 to 4094 and fits the 12-bit field. It is advanced before use, so the first group
    // carries 1.
    m_groupCounter = static_cast<uint16_t>((m_groupCounter + 1) % kRersCounterModulo);
    const uint8_t scheme = m_codecType == VRTP_CODEC_H265 ? kRersSchemeH265 : kRersSchemeH264;
    for (uint32_t j = 0; j < info.m; ++j) {
        RtpPacket &fec = *fecPackets[j];
        // Set first so that a packet skipped below has a valid length with no payload.
        fec.length = info.headerLength;
        uint32_t pos = WriteFecNalHeader(m_scratch, m_codecType, scheme);
        // The 11 bytes are the 8-byte info word, 2 length bytes and k; the closing 0x80 lies
        // outside the SEI size.
        const uint32_t sizeBytes = WriteSeiSize(m_scratch + pos, sizeof(m_scratch) - pos, parityLen + 11);
        pos += sizeBytes;
        if (sizeBytes == 0 || pos + parityLen + kRersTail > sizeof(m_scratch)) {
            continue;
        }
        std::memcpy(m_scratch + pos, &m_parity[static_cast<size_t>(j) * kRtpPacketDataSize], parityLen);
        pos += parityLen;
        // From the low bit: counter 12 bits, reset depth 4, then m, parity index, previous k,
        // previous m and group index from bit 48. Written low byte first, so counter 5 with depth
        // 3 starts as 05 30.
        const uint64_t word = static_cast<uint64_t>(m_groupCounter & 0x0FFF) |
                              (static_cast<uint64_t>(info.resetDepth & 0x0F) << 12) |
                              (static_cast<uint64_t>(info.m & 0xFF) << 16) | (static_cast<uint64_t>(j & 0xFF) << 24) |
                              (static_cast<uint64_t>(m_prevMediaNum) << 32) |
                              (static_cast<uint64_t>(m_prevFecNum) << 40) |
                              (static_cast<uint64_t>(info.group.index) << 48);
        for (uint32_t b = 0; b < 8; ++b) {
            m_scratch[pos++] = static_cast<uint8_t>(word >> (8 * b));
        }
        // High byte first, the reverse of the order in which the lengths were coded.
        m_scratch[pos++] = m_lengthParity[j][1];
        m_scratch[pos++] = m_lengthParity[j][0];
        m_scratch[pos++] = static_cast<uint8_t>(info.k);
        m_scratch[pos++] = 0x80;
        // A payload that does not fit leaves the FEC packet empty: it still
        // takes its sequence number, so the group's others keep their slots.
        if (info.headerLength + pos > kRtpPacketDataSize) {
            VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "rers fec %u payload %u too long", j, pos);
            continue;
        }
        std::memcpy(fec.data + info.headerLength, m_scratch, pos);
        fec.length = info.headerLength + pos;
    }
    // Updated after the loop because the headers above must still describe the preceding group.
    m_prevMediaNum = static_cast<uint8_t>(info.k);
    m_prevFecNum = static_cast<uint8_t>(info.m);
}

}  // namespace vrtp
