/*
 * Reads the trailer of RERS FEC packets and drives a stateful decoder whose solved sections become
 * new RTP packets. UpdateFecInfo fills a FecInfo from one FEC packet; Process uses it to sort a
 * group's packets into slots by sequence offset and hands them to RersUnPack, which decodes
 * payloads and then lengths over the same columns. Output turns the popped sections into packets.
 * The decoder handle, the base timestamp and the count of fruitless groups live on from group to
 * group, so only a key group, or Restart after a failure, resets the decoder.
 */
#include "vrtp/fec/fec_dec_rers.h"

#include <cstring>
#include <new>

#include "vrtp/base/byte_order.h"
#include "vrtp/fec/fec_enc_rers.h"
#include "vrtp/fec/fec_payload.h"
#include "vrtp/base/log_trace.h"

namespace vrtp {

namespace {

// Largest distance, in RTP timestamp units and in either direction, between a rebuilt packet and
// the group being decoded; Output takes anything beyond it for a failed decode.
constexpr uint32_t kMaxTsJump = 900000;
// Room for a full set of media columns followed by a full set of FEC columns.
constexpr uint32_t kSlots = 2 * kRersColumns;

}  // namespace

// A failed create, parameter call or allocation is not reported from here. It leaves a null
// member, and Process then answers kFecProcessNothing for each group.
FecDecRers::FecDecRers(uint32_t streamIndex) : FecDecBase(streamIndex)
{
    m_handle = RersDecoderCreate();
    if (m_handle != nullptr && RersDecoderSetParams(m_handle, kRersBaseParams) != 0) {
        (void)RersDecoderDelete(m_handle);
        m_handle = nullptr;
    }
    m_dataBlocks.reset(new (std::nothrow) RersBlock[kRersSections]);
    m_lenBlocks.reset(new (std::nothrow) RersBlock[kRersSections]);
}

FecDecRers::~FecDecRers()
{
    (void)RersDecoderDelete(m_handle);
}

bool FecDecRers::CanRecover(uint32_t a, uint32_t b)
{
    return RersDecoderCanRecover(m_handle, a, b);
}

// Returns 0 for media and for a usable FEC packet, told apart by isFec, and -1 for input it cannot
// use. The group's fields are written only after k, m and the index have passed their range check.
int32_t FecDecRers::UpdateFecInfo(void *data, uint32_t *length, RtpPacket &packet, FecInfo *info)
{
    if (data == nullptr || length == nullptr || info == nullptr || *length > kRtpPacketDataSize) {
        return -1;
    }
    (void)packet;
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    uint32_t start = 0;
    if (!RtpPayloadOffset(bytes, *length, start) ||
        *length <= start + (m_codecType == VRTP_CODEC_H265 ? 1U : 0U)) {
        return -1;
    }
    const uint8_t scheme = m_codecType == VRTP_CODEC_H265 ? kRersSchemeH265 : kRersSchemeH264;
    if (!IsFecPayload(bytes + start, *length - start, m_codecType, scheme)) {
        info->isFec = 0;
        return 0;
    }
    info->isFec = 1;
    const uint32_t lead = FecNalHeaderSize(m_codecType) + 1;
    // The packet must hold the lead bytes, at least one size byte and the 12-byte trailer, or the
    // reads from the end below would run into the header.
    if (*length - start < lead + 1 + 12) {
        info->valid = 0;
        return -1;
    }
    uint64_t le = 0;
    // The first eight trailer bytes form a little-endian word: group number in bits 0-11, reset
    // flag in 12-15, m in 16-23, the packet's index j in 24-31, the previous group's media and FEC
    // counts in 32-47, group index in 48-55. k comes from a byte of its own, the last but one of
    // the packet.
    for (uint32_t b = 0; b < 8; ++b) {
        le |= static_cast<uint64_t>(bytes[*length - 12 + b]) << (8 * b);
    }
    const uint32_t k = bytes[*length - 2];
    const uint32_t m = static_cast<uint32_t>((le >> 16) & 0xFF);
    const uint32_t j = static_cast<uint32_t>((le >> 24) & 0xFF);
    // k, m and the index are columns of the code's sections: a packet that
    // claims more stays out of frames and out of the decoder.
    if (k == 0 || k > kRersColumns || m == 0 || m > kRersColumns || j >= m) {
        info->valid = 0;
        return -1;
    }
    const uint16_t seq = BufferToUWord16(bytes + 2);
    info->valid = 1;
    info->groupNo = static_cast<uint32_t>(le & 0x0FFF);
    info->mediaNum = k;
    info->fecNum = m;
    // The FEC packet's own number gives the group's range, because FEC follows media without a
    // gap. With seq 105, k 4, m 2 and j 1, media is 100 to 103 and FEC 104 to 105. The casts let a
    // group run across 65535.
    info->firstSeq = static_cast<uint16_t>(seq - j - k);
    info->lastSeq = static_cast<uint16_t>(seq - j - 1 + m);
    info->resetFlag = static_cast<uint8_t>((le >> 12) & 0x0F);
    info->prevMediaNum = static_cast<uint8_t>((le >> 32) & 0xFF);
    info->prevFecNum = static_cast<uint8_t>((le >> 40) & 0xFF);
    info->groupIndex = static_cast<uint8_t>((le >> 48) & 0xFF);
    return 0;
}

// Slots are compact here: media at 0 to k - 1, FEC directly behind at k to k + m - 1. The list may
// be in any order and may hold packets of other groups.
int32_t FecDecRers::Process(FecPacketList &received, FecPacketList &recovered, FecInfo *info)
{
    if (info == nullptr || m_handle == nullptr || !m_dataBlocks || !m_lenBlocks) {
        return kFecProcessNothing;
    }
    const uint32_t k = info->mediaNum;
    const uint32_t m = info->fecNum;
    // Keeps k + m within kSlots, which the slot array below relies on.
    if (k == 0 || k > kRersColumns || m == 0 || m > kRersColumns) {
        return kFecProcessNothing;
    }
    RtpPacket *slots[kSlots] = {};
    GroupInfo group{kGroupTypeOther, info->groupIndex};
    bool typed = false;
    for (PacketWrapper *wrapper : received) {
        if (wrapper == nullptr || wrapper->m_buffer == nullptr) {
            continue;
        }
        RtpPacket &packet = *wrapper->m_buffer;
        const uint16_t offset = SeqOffset(packet.sequenceNumber, info->firstSeq);
        // Packets outside the group are passed over, and of two copies of one packet the first in
        // the list wins.
        if (offset >= k + m || slots[offset] != nullptr) {
            continue;
        }
        slots[offset] = &packet;
        // Only the first packet that gets a slot is asked whether this is a key group; later ones
        // do not change the type.
        if (!typed) {
            typed = true;
            if (packet.isKeyFrame != 0 || packet.layerId == 3) {
                group.type = kGroupTypeIdr;
                m_resetDepth = info->resetFlag;
            }
        }
    }
    // The sender marks the group it reset its window for; a key group whose
    // first packets were lost is still recognised by that mark.
    if (info->resetFlag != 0 && info->groupIndex == 0) {
        group.type = kGroupTypeIdr;
        m_resetDepth = info->resetFlag;
    }
    return RersUnPack(slots, group, *info, recovered);
}

// Each path of RersUnPack that has fed the decoder ticks it once, and here that tick is part of
// the restart. m_baseTs is kept, so timestamp differences still refer to the last key group.
void FecDecRers::Restart()
{
    (void)RersDecoderTick(m_handle);
    (void)RersDecoderReset(m_handle, 0);
    m_noOutputCount = 0;
}

// Feeds one group to the decoder and pops what it solved. The payload pass and the length pass
// must see the same marks and sequence range, since Output pairs their results section by section
// and column by column.
int32_t FecDecRers::RersUnPack(RtpPacket *const *slots, GroupInfo group, FecInfo &info, FecPacketList &recovered)
{
    const uint32_t k = info.mediaNum;
    const uint32_t m = info.fecNum;
    const RtpPacket *reference = nullptr;
    uint32_t mediaPresent = 0;
    uint32_t fecPresent = 0;
    for (uint32_t s = 0; s < k + m; ++s) {
        if (slots[s] == nullptr) {
            continue;
        }
        // The first packet present, media or FEC, lends its RTP header to the packets that Output
        // builds.
        reference = reference == nullptr ? slots[s] : reference;
        (s < k ? mediaPresent : fecPresent) += 1;
    }
    if (reference == nullptr) {
        return kFecProcessNothing;
    }
    uint32_t headerLength = 0;
    // The spare four bytes leave room for the three payload bytes of a placeholder built on this
    // header.
    if (!RtpPayloadOffset(reference->data, reference->length, headerLength) ||
        headerLength + 4 > kRtpPacketDataSize) {
        return kFecProcessNothing;
    }
    const uint32_t frameTs = BufferToUWord32(reference->data + 4);
    // Only the first group of a key frame resets the window; later groups of that frame have a
    // higher index and build on it. The base timestamp has to move here, before any symbol is
    // written, as the symbols carry differences from it.
    if (group.type == kGroupTypeIdr && group.index == 0) {
        (void)RersDecoderReset(m_handle, m_resetDepth);
        m_baseTs = frameTs;
        m_noOutputCount = 0;
        VRTP_TRACE(VRTP_LOG_INFO, "Rers reset decoder: %u", frameTs);
    }
    // One fixed stretch per packet. The contexts below point into this buffer, so it must not be
    // resized until both decode passes are done.
    m_symbols.assign(static_cast<size_t>(kSlots) * kRtpPacketDataSize, 0);
    RersBlockCxt dataCxt[kSlots] = {};
    RersBlockCxt lenCxt[kSlots] = {};
    uint8_t lengths[kSlots][4] = {};
    // A column's mark is its own number when its symbol is present and -1 when it is missing.
    int marks[kSlots];
    for (int &mark : marks) {
        mark = -1;
    }
    uint32_t parityLen = 0;
    bool haveParity = false;
    uint32_t longestMedia = 0;
    const uint32_t lead = FecNalHeaderSize(m_codecType) + 1;
    for (uint32_t s = 0; s < k + m; ++s) {
        const RtpPacket *packet = slots[s];
        if (packet == nullptr) {
            continue;
        }
        uint32_t start = 0;
        if (!RtpPayloadOffset(packet->data, packet->length, start)) {
            continue;
        }
        const uint8_t *payload = packet->data + start;
        const uint32_t plen = packet->length - start;
        if (s < k) {
            if (plen + kRersProtectBytes > kRtpPacketDataSize) {
                continue;
            }
            uint8_t *symbol = &m_symbols[static_cast<size_t>(s) * kRtpPacketDataSize];
            std::memcpy(symbol, payload, plen);
            // The tail behind the payload lets a solved symbol name its own packet: marker in bit
            // 7, slot in the low seven bits. Slot 3 with the marker set is stored as 0x83, and
            // Output reads back position 3 and a set marker.
            symbol[plen] = static_cast<uint8_t>(s | ((packet->data[1] & 0x80) != 0 ? 0x80 : 0));
            // The unsigned difference survives a timestamp wrap: base 0xFFFFFF00 and time 0x100
            // give 0x200, and adding the base again in Output wraps back to 0x100.
            AssignUWord32ToBuffer(symbol + plen + 1, frameTs - m_baseTs);
            const uint32_t symbolLen = plen + kRersProtectBytes;
            dataCxt[s] = RersBlockCxt{symbol, symbolLen, 0};
            // Lengths go in low byte first and include the tail: 1205 becomes B5 04 00 00. Output
            // assembles them in the same order.
            lengths[s][0] = static_cast<uint8_t>(symbolLen);
            lengths[s][1] = static_cast<uint8_t>(symbolLen >> 8);
            lenCxt[s] = RersBlockCxt{lengths[s], 4, 0};
            marks[s] = static_cast<int>(s);
            longestMedia = longestMedia > symbolLen ? longestMedia : symbolLen;
            continue;
        }
        // FEC columns start at kRersColumns however small k is, so a group with k 4 leaves the
        // media columns from 4 up unmarked.
        const uint32_t col = kRersColumns + (s - k);
        if (marks[col] != -1 || plen < lead + 1 + 12) {
            continue;
        }
        const uint32_t sizeBytes = SeiSizeBytes(payload + lead, plen - lead);
        if (sizeBytes == 0 || plen < lead + sizeBytes + 12) {
            continue;
        }
        // The parity is what remains between the size bytes and the 12-byte trailer.
        const uint32_t len = plen - lead - sizeBytes - 12;
        // The first parity length found holds for the group; an FEC packet with another length is
        // left out instead of failing the group.
        if (haveParity && len != parityLen) {
            continue;
        }
        parityLen = len;
        haveParity = true;
        // The length parity is read high byte first and stored low byte first, to line up with the
        // media lengths.
        const uint16_t lengthParity = BufferToUWord16(payload + plen - 4);
        lengths[col][0] = static_cast<uint8_t>(lengthParity);
        lengths[col][1] = static_cast<uint8_t>(lengthParity >> 8);
        // Parity is used in place in the received packet, while media had to be copied to gain its
        // tail. The received packets must therefore outlive the decode.
        dataCxt[col] = RersBlockCxt{payload + lead + sizeBytes, len, 0};
        lenCxt[col] = RersBlockCxt{lengths[col], 4, 0};
        marks[col] = static_cast<int>(col);
    }
    // A group without usable parity still goes to the decoder, sized by its longest media symbol.
    if (!haveParity) {
        parityLen = longestMedia;
    }
    if (parityLen > kRersSymbolSize) {
        return kFecProcessNothing;
    }
    VRTP_TRACE(VRTP_LOG_DEBUG, "SEC7Parse::frameNo %u  firstSn: %u lastSn: %u", info.groupNo, info.firstSeq,
               info.lastSeq);
    const RersRedSN redSN{info.firstSeq, info.lastSeq, 0, k};
    RersEcParams params{static_cast<uint8_t>(k), static_cast<uint8_t>(m), static_cast<uint16_t>(parityLen),
                        static_cast<uint8_t>(fecPresent), static_cast<uint8_t>(mediaPresent), 0};
    bool canRecover = true;
    uint16_t dataCount = 0;
    uint16_t lenCount = 0;
    RersRedSN lenSN[kRersSections] = {};
    (void)RersDecode(m_handle, params, dataCxt, marks, static_cast<uint8_t>(k - mediaPresent),
                     static_cast<uint8_t>(info.groupNo), redSN);
    (void)RersDecoderPopDatatoBlock(m_handle, 0, m_dataBlocks.get(), 9, canRecover, dataCount, m_sectionSN);
    // The second pass codes the lengths as 4-byte symbols in mode 1. Without it Output could not
    // tell payload from padding in a solved column.
    params.symbolLen = 4;
    params.mode = 1;
    (void)RersDecode(m_handle, params, lenCxt, marks, static_cast<uint8_t>(k - mediaPresent),
                     static_cast<uint8_t>(info.groupNo), redSN);
    (void)RersDecoderPopDatatoBlock(m_handle, 1, m_lenBlocks.get(), 9, canRecover, lenCount, lenSN);
    if (!canRecover) {
        VRTP_TRACE(VRTP_LOG_WARNING, "SEC7Parse::!!! 2rers reinit due to fail for canrecover");
        Restart();
        return kFecProcessNothing;
    }
    // A section is usable only with both its payloads and its lengths, so the smaller count
    // decides.
    if (dataCount != 0 && lenCount != 0) {
        m_noOutputCount = 0;
        const uint16_t sections = dataCount < lenCount ? dataCount : lenCount;
        const int32_t ret = Output(*reference, headerLength, slots, sections, info, frameTs, recovered);
        (void)RersDecoderTick(m_handle);
        return ret;
    }
    // Two fruitless groups in a row are accepted and reported as Ok with nothing recovered; the
    // third restarts the decoder and returns GiveUp. Any group with output sets the count back to
    // 0.
    if (++m_noOutputCount >= 3) {
        VRTP_TRACE(VRTP_LOG_WARNING, " SEC7Parse::Continue Recover no output!");
        Restart();
        return kFecProcessGiveUp;
    }
    (void)RersDecoderTick(m_handle);
    VRTP_TRACE(VRTP_LOG_DEBUG, "SEC7Parse::!!! frame %d is lastdecode frame", static_cast<int>(info.groupNo));
    info.lastTs = frameTs;
    return kFecProcessOk;
}

// All or nothing: packets gather in a local list and reach the caller only when each section has
// been built.
int32_t FecDecRers::Output(const RtpPacket &reference, uint32_t headerLength, RtpPacket *const *slots,
                           uint16_t sections, FecInfo &info, uint32_t frameTs, FecPacketList &recovered)
{
    FecPacketList built;
    // Gives back the packets built so far, so a failure leaves recovered as it was and leaks no
    // buffers.
    auto fail = [&](int32_t code) {
        for (PacketWrapper *w : built) {
            w->Release();
        }
        return code;
    };
    uint8_t bytes[kRtpPacketDataSize];
    uint32_t lastTs = frameTs;
    for (uint16_t sct = 0; sct < sections; ++sct) {
        const RersBlock &data = m_dataBlocks[sct];
        const RersBlock &lens = m_lenBlocks[sct];
        const RersRedSN &sn = m_sectionSN[sct];
        const bool newest = sct + 1 == sections;
        // The slots describe only the group just received, so they may be consulted only for the
        // section that starts at its first sequence number. Packets of older sections are handed
        // out even if they arrived earlier.
        const bool current = newest && sn.firstSeq == info.firstSeq;
        uint32_t firstMediaLength = 0;
        uint32_t firstMediaTs = frameTs;
        for (uint32_t c = 0; c < kRersColumns; ++c) {
            const uint32_t n = static_cast<uint32_t>(lens[c][0]) | (static_cast<uint32_t>(lens[c][1]) << 8) |
                               (static_cast<uint32_t>(lens[c][2]) << 16) | (static_cast<uint32_t>(lens[c][3]) << 24);
            // A zero length marks a column that carries no packet.
            if (n == 0) {
                continue;
            }
            // Both length checks must come before p is used: the upper one bounds the reads from
            // the block and the copy into bytes, the lower one keeps the subtraction from
            // wrapping.
            if (n > kRersSymbolSize || n + headerLength > kRtpPacketDataSize + kRersProtectBytes) {
                VRTP_TRACE(VRTP_LOG_ERROR, "Error copy Len %d", static_cast<int>(n));
                return fail(kFecProcessGiveUp);
            }
            if (n < kRersProtectBytes) {
                VRTP_TRACE(VRTP_LOG_ERROR, "Error Recover failure %d", static_cast<int>(n));
                return fail(kFecProcessNothing);
            }
            const uint32_t p = n - kRersProtectBytes;
            const uint32_t v = data[c][p] & 0x7F;
            const bool marker = (data[c][p] & 0x80) != 0;
            const uint32_t ts = m_baseTs + BufferToUWord32(&data[c][p + 1]);
            // Distance in whichever direction is shorter. For ts 1000 and frameTs 4000 the first
            // difference wraps to a huge value and the second, 3000, is taken.
            const uint32_t jump = ts - frameTs < frameTs - ts ? ts - frameTs : frameTs - ts;
            if (v > 23 || jump > kMaxTsJump) {
                VRTP_TRACE(VRTP_LOG_ERROR, "Error Recover failure %d", static_cast<int>(v));
                return fail(kFecProcessNothing);
            }
            // Header fields other than marker, sequence number and timestamp stay those of the
            // reference packet.
            std::memcpy(bytes, reference.data, headerLength);
            const uint16_t seq = static_cast<uint16_t>(sn.firstSeq + v);
            bytes[1] = static_cast<uint8_t>((bytes[1] & 0x7F) | (marker ? 0x80 : 0));
            AssignUWord16ToBuffer(bytes + 2, seq);
            AssignUWord32ToBuffer(bytes + 4, ts);
            std::memcpy(bytes + headerLength, data[c], p);
            if (c == 0) {
                firstMediaLength = p;
                firstMediaTs = ts;
            }
            // Stands before the skip below, so a received packet also counts towards the time
            // reported in lastTs.
            if (newest) {
                lastTs = ts;
            }
            if (current && v < info.mediaNum && slots[v] != nullptr) {
                continue;
            }
            PacketWrapper *wrapper = NewRecoveredPacket(bytes, headerLength + p, headerLength);
            if (wrapper == nullptr) {
                return fail(kFecProcessNothing);
            }
            built.push_back(wrapper);
        }
        // Placeholders for the section's FEC packets.
        if (firstMediaLength >= 3) {
            // The 16-bit cast keeps the count right across a wrap: first 65534, last 3 and 4 media
            // packets give 2 FEC packets.
            const uint16_t fecCount = static_cast<uint16_t>(sn.lastSeq - sn.firstSeq + 1 - sn.mediaNum);
            for (uint16_t i = 0; i < fecCount && i < kRersColumns; ++i) {
                const uint16_t offset = static_cast<uint16_t>(sn.mediaNum + i);
                if (current && offset < kSlots && slots[offset] != nullptr) {
                    continue;
                }
                std::memcpy(bytes, reference.data, headerLength);
                // A marker copied from the reference would signal a frame end in the wrong place.
                bytes[1] = static_cast<uint8_t>(bytes[1] & 0x7F);
                AssignUWord16ToBuffer(bytes + 2, static_cast<uint16_t>(sn.firstSeq + offset));
                AssignUWord32ToBuffer(bytes + 4, firstMediaTs);
                std::memcpy(bytes + headerLength, data[0], 3);
                bytes[headerLength] = 6;
                PacketWrapper *wrapper = NewRecoveredPacket(bytes, headerLength + 3, headerLength);
                if (wrapper == nullptr) {
                    return fail(kFecProcessNothing);
                }
                built.push_back(wrapper);
            }
        }
    }
    VRTP_TRACE(VRTP_LOG_DEBUG, "SEC7Parse::!!! frame %d is lastdecode frame", static_cast<int>(info.groupNo));
    // The splice empties built and passes its packets to the caller.
    recovered.splice(recovered.end(), built);
    info.lastTs = lastTs;
    return kFecProcessOk;
}

}  // namespace vrtp
