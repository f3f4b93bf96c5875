/*
 * Repairs one Sec3 group at a time with an erasure code and keeps no decoding state between groups
 * apart from a reusable scratch buffer. UpdateFecInfo un-escapes an FEC packet in place and
 * derives the group's range from its trailer, Process sorts the received packets into slots, and
 * Sec3UnPack solves lengths, markers and payloads as three separate codes. UpdateFecInfo has to
 * see each FEC packet first, because the later parsing counts back from the end of the un-escaped
 * bytes. A timestamp is not coded, so it is taken from packets of the same frame or estimated.
 */
#include "vrtp/fec/fec_dec_sec3.h"

#include <algorithm>
#include <cstring>

#include "support/securec.h"
#include "vrtp/base/byte_order.h"
#include "vrtp/fec/fec_enc_sec3.h"
#include "vrtp/fec/fec_payload.h"
#include "vrtp/base/log_trace.h"

namespace vrtp {

namespace {

// Most frames one group may span; a group with more markers is given up.
constexpr uint32_t kMaxFrames = 3;
// Assumed timestamp distance between neighbouring frames, used only for a frame of which no packet
// arrived.
constexpr uint32_t kFrameTsStep = 900;

// The parts of a received Sec3 FEC packet that decoding reads.
struct Sec3Body {
    // Points into the received packet, which must stay alive until the parity has been copied to
    // the scratch buffer.
    const uint8_t *parity = nullptr;
    uint32_t parityLength = 0;
    uint8_t markerParity = 0;
    // Held low byte first, the order in which media lengths enter the code.
    uint8_t lengthParity[2] = {};
};

// Every read stays inside the payload; false when the packet cannot hold
// the fields it claims.
bool ParseSec3Body(const RtpPacket &packet, uint32_t codecType, Sec3Body &body)
{
    uint32_t start = 0;
    if (!RtpPayloadOffset(packet.data, packet.length, start)) {
        return false;
    }
    const uint8_t *payload = packet.data + start;
    const uint32_t plen = packet.length - start;
    const uint32_t lead = FecNalHeaderSize(codecType) + 1;
    // Lead bytes, at least one size byte and the 8-byte trailer have to fit before any of them is
    // read.
    if (plen < lead + 1 + 8) {
        return false;
    }
    const uint32_t sizeBytes = SeiSizeBytes(payload + lead, plen - lead);
    if (sizeBytes == 0 || plen < lead + sizeBytes + 8) {
        return false;
    }
    body.parity = payload + lead + sizeBytes;
    // The parity lies between the size bytes and the trailer: a payload of 1000 bytes with a lead
    // of 2 and 4 size bytes leaves 1000 - 2 - 4 - 8 = 986.
    body.parityLength = plen - lead - sizeBytes - 8;
    body.markerParity = payload[plen - 8];
    body.lengthParity[0] = payload[plen - 3];  // low byte (sent big-endian)
    body.lengthParity[1] = payload[plen - 4];
    return body.parityLength <= Sec3Rs::kMaxSymbolLen;
}

}  // namespace

FecDecSec3::FecDecSec3(uint32_t streamIndex) : FecDecBase(streamIndex) {}

// Besides filling info, this sets the packet's payload pointer and length, and for FEC it may
// shorten *length. Callers must go on with the new length.
int32_t FecDecSec3::UpdateFecInfo(void *data, uint32_t *length, RtpPacket &packet, FecInfo *info)
{
    if (data == nullptr || length == nullptr || info == nullptr || *length > kRtpPacketDataSize) {
        return -1;
    }
    uint8_t *bytes = static_cast<uint8_t *>(data);
    uint32_t start = 0;
    if (!RtpPayloadOffset(bytes, *length, start) ||
        *length < start + 1 + (m_codecType == VRTP_CODEC_H265 ? 2U : 1U)) {
        return 0;
    }
    const uint8_t scheme = m_codecType == VRTP_CODEC_H265 ? kSec3SchemeH265 : kSec3SchemeH264;
    info->isFec = 0;
    if (!IsFecPayload(bytes + start, *length - start, m_codecType, scheme)) {
        packet.payload = bytes + start;
        packet.payloadLength = *length - start;
        return 0;
    }
    info->isFec = 1;
    // A packet examined before (the jitter buffer asks again for rebuilt
    // ones) is already un-escaped.
    if (packet.isFec == 0) {
        const uint32_t before = *length;
        *length = start + UnescapeEmulation(bytes + start, *length - start);
        if (before != *length && start == kRtpHeaderSize) {
            VRTP_TRACE(VRTP_LOG_DEBUG, "FecDecSec3::UpdateFecInfo SEC3.0 Packet is changed,needchangeNalu");
        }
        packet.isFec = 1;
    }
    packet.payload = bytes + start;
    packet.payloadLength = *length - start;
    const uint32_t plen = *length - start;
    const uint32_t lead = FecNalHeaderSize(m_codecType) + 1;
    if (plen < lead + 1 + 8) {
        return -1;
    }
    const uint8_t *tail = bytes + *length - 8;
    // The trailer starts with a little-endian word: m in bits 8-11, p in 12-15, the packet's index
    // j in 16-23, group number in 28-31. The value 0x10012200 reads as m 2, p 2, j 1, group 1.
    const uint32_t header = static_cast<uint32_t>(tail[0]) | (static_cast<uint32_t>(tail[1]) << 8) |
                            (static_cast<uint32_t>(tail[2]) << 16) | (static_cast<uint32_t>(tail[3]) << 24);
    const uint32_t k = bytes[*length - 2];
    const uint32_t m = (header >> 8) & 0x0F;
    const uint32_t p = (header >> 12) & 0x0F;
    const uint32_t j = (header >> 16) & 0xFF;
    // A group the code cannot have made stays out of the decoder.
    if (k == 0 || k > FecEncSec3::kMaxGroup || m == 0 || m > Sec3Rs::kMaxParity || p < m || p > m + 1 ||
        (p & 1) != 0 || j >= m) {
        info->valid = 0;
        return -1;
    }
    const uint16_t seq = BufferToUWord16(bytes + 2);
    info->valid = 1;
    info->mediaNum = k;
    info->fecNum = m;
    info->parityNum = p;
    info->groupNo = header >> 28;
    // FEC follows media without a gap. With seq 212, k 10, m 3 and j 2, media is 200 to 209 and
    // FEC 210 to 212; the casts handle a wrap at 65535.
    info->firstSeq = static_cast<uint16_t>(seq - j - k);
    info->lastSeq = static_cast<uint16_t>(seq + m - j - 1);
    return 0;
}

// Slot numbers are offsets from firstSeq, media first. Packets outside the group are ignored, and
// the first of several copies is kept.
int32_t FecDecSec3::Process(FecPacketList &received, FecPacketList &recovered, FecInfo *info)
{
    if (info == nullptr) {
        return kFecProcessNothing;
    }
    const uint32_t k = info->mediaNum;
    const uint32_t m = info->fecNum;
    if (k == 0 || k > FecEncSec3::kMaxGroup || m == 0 || m >= 13) {
        return kFecProcessNothing;
    }
    const uint32_t count = k + m;
    RtpPacket *slots[Sec3Rs::kMaxSymbols] = {};
    for (PacketWrapper *wrapper : received) {
        if (wrapper == nullptr || wrapper->m_buffer == nullptr) {
            continue;
        }
        RtpPacket &packet = *wrapper->m_buffer;
        const uint16_t offset = SeqOffset(packet.sequenceNumber, info->firstSeq);
        if (offset < count && offset <= SeqOffset(info->lastSeq, info->firstSeq) && slots[offset] == nullptr) {
            slots[offset] = &packet;
        }
    }
    return Sec3UnPack(slots, count, *info, recovered);
}

// Solves the group and builds a packet for each lost position, FEC positions included. Ok with
// nothing added means that no media was missing.
int32_t FecDecSec3::Sec3UnPack(RtpPacket *const *slots, uint32_t count, const FecInfo &info,
                               FecPacketList &recovered)
{
    const uint32_t n = static_cast<uint32_t>(SeqOffset(info.lastSeq, info.firstSeq)) + 1;
    const uint32_t k = info.mediaNum;
    const uint32_t m = info.fecNum;
    const uint32_t p = info.parityNum;
    // The sequence range must agree with k + m, and p, which is at least m, must fit kMaxParity.
    // The arrays indexed below depend on both.
    if (n > Sec3Rs::kMaxSymbols || k + m > count || n < k || k < 1 || n - k > 12 || n != k + m || p < m ||
        p > m + 1 || p > Sec3Rs::kMaxParity) {
        return kFecProcessNothing;
    }
    // Presence, the header reference and up to three (seq, ts) pairs.
    const RtpPacket *reference = nullptr;
    uint32_t present = 0;
    uint32_t mediaPresent = 0;
    uint16_t pairSeq[kMaxFrames] = {};
    uint32_t pairTs[kMaxFrames] = {};
    uint32_t pairs = 0;
    for (uint32_t s = 0; s < n; ++s) {
        const RtpPacket *packet = slots[s];
        if (packet == nullptr) {
            continue;
        }
        ++present;
        mediaPresent += s < k ? 1 : 0;
        if (reference == nullptr) {
            reference = packet;
        }
        // A new pair starts where the timestamp differs from the last recorded one, so each run of
        // equal timestamps gives its first packet only.
        if (pairs < kMaxFrames && (pairs == 0 || pairTs[pairs - 1] != packet->timestamp)) {
            pairSeq[pairs] = packet->sequenceNumber;
            pairTs[pairs] = packet->timestamp;
            ++pairs;
        }
    }
    // With all media present a lost FEC packet is not worth a decode.
    if (mediaPresent == k || present == n) {
        return kFecProcessOk;
    }
    // More losses than FEC packets sent cannot be solved: with k 10 and m 2, a third loss leaves 9
    // symbols for 10 unknowns.
    if (n - present > n - k || reference == nullptr) {
        return kFecProcessNothing;
    }
    uint32_t refHeader = 0;
    if (!RtpPayloadOffset(reference->data, reference->length, refHeader) || refHeader + 4 > kRtpPacketDataSize) {
        return kFecProcessNothing;
    }
    // The parity length of the group, from its FEC packets.
    uint32_t len = 0;
    bool haveLen = false;
    Sec3Body bodies[Sec3Rs::kMaxParity];
    for (uint32_t i = 0; i < m; ++i) {
        const RtpPacket *packet = slots[k + i];
        if (packet == nullptr) {
            continue;
        }
        // One unreadable FEC packet, or two with different parity lengths, rejects the whole
        // group, as the symbols would no longer line up.
        if (!ParseSec3Body(*packet, m_codecType, bodies[i]) || (haveLen && bodies[i].parityLength != len)) {
            return kFecProcessNothing;
        }
        len = bodies[i].parityLength;
        haveLen = true;
    }
    if (!haveLen) {
        return kFecProcessNothing;
    }
    // Codewords of k + p symbols: media, then parity (unsent ones erased).
    const uint32_t total = k + p;
    // The zero fill matters: a payload shorter than len takes part in the code padded with zeros.
    m_scratch.assign(static_cast<size_t>(total) * kRtpPacketDataSize, 0);
    uint8_t lengths[Sec3Rs::kMaxSymbols][4] = {};
    uint8_t markers[Sec3Rs::kMaxSymbols] = {};
    uint8_t *payloadSymbols[Sec3Rs::kMaxSymbols];
    uint8_t *lengthSymbols[Sec3Rs::kMaxSymbols];
    uint8_t *markerSymbols[Sec3Rs::kMaxSymbols];
    bool erased[Sec3Rs::kMaxSymbols] = {};
    for (uint32_t s = 0; s < total; ++s) {
        payloadSymbols[s] = &m_scratch[static_cast<size_t>(s) * kRtpPacketDataSize];
        lengthSymbols[s] = lengths[s];
        markerSymbols[s] = &markers[s];
        const RtpPacket *packet = s < n ? slots[s] : nullptr;
        if (packet == nullptr) {
            erased[s] = true;
            continue;
        }
        if (s < k) {
            uint32_t start = 0;
            // The parity covers the longest payload, so a longer one does not belong to this
            // group.
            if (!RtpPayloadOffset(packet->data, packet->length, start) || packet->length - start > len) {
                return kFecProcessNothing;
            }
            const uint32_t plen = packet->length - start;
            std::memcpy(payloadSymbols[s], packet->data + start, plen);
            // Bytes 2 and 3 stay zero for media, which gives the rebuild step a check on decoded
            // lengths.
            lengths[s][0] = static_cast<uint8_t>(plen & 0xFF);
            lengths[s][1] = static_cast<uint8_t>(plen >> 8);
            // Stored as exactly 0 or 1, as the tests below compare a decoded marker with 1.
            markers[s] = packet->marker != 0 || (packet->data[1] & 0x80) != 0 ? 1 : 0;
        } else {
            const Sec3Body &body = bodies[s - k];
            std::memcpy(payloadSymbols[s], body.parity, len);
            lengths[s][0] = body.lengthParity[0];
            lengths[s][1] = body.lengthParity[1];
            markers[s] = body.markerParity;
        }
    }
    // The erased positions are filled in place, so the same arrays afterwards hold received and
    // solved values alike. All three codes must succeed before anything is built.
    if (!Sec3Rs::DecodeErasures(lengthSymbols, erased, total, p, 4) ||
        !Sec3Rs::DecodeErasures(markerSymbols, erased, total, p, 1) ||
        !Sec3Rs::DecodeErasures(payloadSymbols, erased, total, p, len)) {
        VRTP_TRACE(VRTP_LOG_ERROR, "sdwChkNum:%d, sdwLst:%d..", static_cast<int>(p), static_cast<int>(n - present));
        return kFecProcessNothing;
    }
    // Frames of the group: a marker ends one, media after the last marker
    // form one more.
    uint32_t ends[kMaxFrames + 1] = {};
    uint32_t frames = 0;
    for (uint32_t s = 0; s < k; ++s) {
        // With k 10 and markers at slots 3 and 7, ends becomes 3 and 7, and the check after the
        // loop adds 9 for the unfinished third frame.
        if (markers[s] == 1) {
            if (frames == kMaxFrames) {
                VRTP_TRACE(VRTP_LOG_ERROR, "Error ucSecMulFrameNum %u", frames + 1);
                return kFecProcessGiveUp;
            }
            ends[frames++] = s;
        }
    }
    if (frames == 0 || ends[frames - 1] + 1 < k) {
        if (frames == kMaxFrames) {
            VRTP_TRACE(VRTP_LOG_ERROR, "Error ucSecMulFrameNum %u", frames + 1);
            return kFecProcessGiveUp;
        }
        ends[frames++] = k - 1;
    }
    // The frame a position belongs to; a frame after the last marker has no
    // end. frames when none (an FEC position behind a marked last frame).
    const bool openLast = markers[k - 1] != 1;
    // With ends 3, 7, 9 slot 5 is in frame 1. Slot 11, an FEC position, is in frame 2 if the last
    // frame is open and otherwise gets 3, which equals frames and means none.
    auto frameOf = [&](uint32_t slot) {
        for (uint32_t f = 0; f < frames; ++f) {
            if (ends[f] >= slot || (openLast && f + 1 == frames)) {
                return f;
            }
        }
        return frames;
    };
    uint32_t frameTs[kMaxFrames] = {};
    bool known[kMaxFrames] = {};
    for (uint32_t i = 0; i < pairs; ++i) {
        // A timestamp from a position outside the frames is dropped, and the first one found for a
        // frame stays.
        const uint32_t f = frameOf(SeqOffset(pairSeq[i], info.firstSeq));
        if (f < frames && !known[f]) {
            frameTs[f] = pairTs[i];
            known[f] = true;
        }
    }
    bool anyKnown = false;
    for (uint32_t f = 0; f < frames; ++f) {
        anyKnown = anyKnown || known[f];
    }
    // Without this no frame would have a time to estimate the others from.
    if (!anyKnown) {
        // Only FEC packets arrived: they carry the last media packet's time.
        frameTs[frames - 1] = pairTs[0];
        known[frames - 1] = true;
    }
    for (uint32_t f = 0; f < frames; ++f) {
        if (known[f]) {
            continue;
        }
        // Looks outwards for the nearest frame with a received timestamp, the earlier one first at
        // equal distance. If only frame 0 is known, at 90000, frame 2 gets 91800. Estimated frames
        // are not marked as known, so estimates do not build on each other.
        for (uint32_t d = 1; d < frames; ++d) {
            if (f >= d && known[f - d]) {
                frameTs[f] = frameTs[f - d] + d * kFrameTsStep;
                break;
            }
            if (f + d < frames && known[f + d]) {
                frameTs[f] = frameTs[f + d] - d * kFrameTsStep;
                break;
            }
        }
    }
    // Rebuild each erased slot that was sent.
    FecPacketList built;
    uint8_t packetBytes[kRtpPacketDataSize];
    // Runs to n and not to total, because a parity that was not sent has no sequence number.
    for (uint32_t s = 0; s < n; ++s) {
        if (!erased[s]) {
            continue;
        }
        // Start from a received header, then replace what differs. An FEC placeholder keeps the
        // timestamp of that header.
        std::memcpy(packetBytes, reference->data, refHeader);
        AssignUWord16ToBuffer(packetBytes + 2, static_cast<uint16_t>(info.firstSeq + s));
        uint32_t length = 0;
        if (s < k) {
            const uint32_t plen = static_cast<uint32_t>(lengths[s][0]) | (static_cast<uint32_t>(lengths[s][1]) << 8);
            // A decoded length is checked before it sizes a copy. Non-zero high bytes or a length
            // above the parity length show that the solution is not a real packet.
            if (plen > len || lengths[s][2] != 0 || lengths[s][3] != 0 || plen + refHeader > kRtpPacketDataSize) {
                VRTP_TRACE(VRTP_LOG_ERROR, "Error copy Len %d", static_cast<int>(plen + refHeader));
                // Nothing has reached the caller yet, so the packets built so far are given back
                // here.
                for (PacketWrapper *w : built) {
                    w->Release();
                }
                return kFecProcessGiveUp;
            }
            const uint32_t frame = frameOf(s);
            const uint32_t ts = frameTs[frame < frames ? frame : frames - 1];
            packetBytes[1] = static_cast<uint8_t>((packetBytes[1] & 0x7F) | (markers[s] == 1 ? 0x80 : 0));
            AssignUWord32ToBuffer(packetBytes + 4, ts);
            std::memcpy(packetBytes + refHeader, payloadSymbols[s], plen);
            length = refHeader + plen;
            VRTP_TRACE(VRTP_LOG_DEBUG, "fecdec:seq %u ts %u", static_cast<unsigned>(info.firstSeq + s), ts);
        } else {
            packetBytes[1] = static_cast<uint8_t>(packetBytes[1] & 0x7F);
            const uint32_t holder = m_codecType == VRTP_CODEC_H265 ? 4 : 3;
            (void)memset_s(packetBytes + refHeader, holder, 0, holder);
            // The first byte is the NAL header of an SEI message, type 39 in H.265 (0x4E shifted
            // right by one) and type 6 in H.264; zeros follow.
            packetBytes[refHeader] = m_codecType == VRTP_CODEC_H265 ? 0x4E : 0x06;
            length = refHeader + holder;
        }
        PacketWrapper *wrapper = NewRecoveredPacket(packetBytes, length, refHeader);
        if (wrapper == nullptr) {
            VRTP_TRACE(VRTP_LOG_ERROR, "AcquireBuffer failed");
            for (PacketWrapper *w : built) {
                w->Release();
            }
            return kFecProcessNothing;
        }
        built.push_back(wrapper);
    }
    // The caller's list grows only here, after each lost packet has been built.
    recovered.splice(recovered.end(), built);
    return kFecProcessOk;
}

}  // namespace vrtp
