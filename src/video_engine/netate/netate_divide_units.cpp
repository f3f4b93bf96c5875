// Payload building both codecs share: which units are left out, the walk
// over the access unit, a whole NAL unit in one packet and a NAL unit cut
// into fragments (H.264 FU-A, H.265 fragmentation units).
#include "video_engine/netate/netate_divide.h"

#include "support/securec.h"

namespace vme_v_netate {

// Turns one access unit into RTP packets by moving a cursor over its unit table. BeginFrame and
// PlanPerUnit set the per-frame and FEC group state that the sending steps read. PacketLoop then
// picks a send routine by mode until the cursor reaches the end, and SendWholeUnit and
// SendFragments build each packet on the stack and pass it to SendVideoPacket. The cursor's offset
// and unit index must move together, because a NAL unit is found at the offset plus its own prefix
// length.
void VMEVideoNATEDivide::BeginFrame(VME_V_NETATE_DIVIDE_PARAM_STRU *param, const VME_V_NETATE_FRAME_INFO_STRU *frame,
                                    uint8_t extMask, bool h264)
{
    param->height = frame->height;
    // The FEC parity is placed behind a header of this length, so it has to be set before the
    // frame's packets are built.
    if (m_fec != nullptr) {
        m_fec->SetFecHeaderLen(static_cast<uint16_t>(PlannedHeaderLength(extMask)));
    }
    if (extMask != kDivideExtNone && (extMask & kDivideExtCvo) != 0) {
        if (h264) {
            NETATE_TRACE(kDivideTraceModule, kDivideTraceInfo, 0, "add CVOHeader,frameOrientation=%d", frame->rotation);
        } else {
            NETATE_TRACE(kDivideTraceModule, kDivideTraceInfo, 0, "add CVOHeader,%d", frame->rotation);
        }
    }
    if (!h264 && extMask != kDivideExtNone && (extMask & kDivideExtStreamId) != 0) {
        NETATE_TRACE(kDivideTraceModule, kDivideTraceInfo, 0, "add StreamIdHeader");
    }
    m_camera = frame->extFlag1;
    m_flip = frame->extFlag2;
    m_orientation = frame->rotation;
    // With a group that spans frames the packet count carries over; otherwise each frame starts a
    // new group.
    if (m_multiFrameGroup == 0) {
        m_groupPackets = 0;
    }
}

void VMEVideoNATEDivide::PlanPerUnit(const AuTable *table, const VME_V_NETATE_DIVIDE_PARAM_STRU *param,
                                     uint32_t extraPackets)
{
    m_groupSize = table->nalCount < 12 ? table->nalCount : 12;
    // Rounds the FEC packet count up: 5 units at 25 % give (125 + 99) / 100 = 2. A negative rate
    // counts as 0 and gives none.
    m_groupFec = (m_groupSize * static_cast<uint32_t>(param->iRedRate > 0 ? param->iRedRate : 0) + 99) / 100;
    m_framePacketsLeft = static_cast<int32_t>(table->nalCount + extraPackets);
}

int32_t VMEVideoNATEDivide::PacketLoop(VME_NetATE_PacketPool *sendList, const AuTable *table, Cursor *c, bool h264)
{
    const uint32_t mode = h264 ? m_h264Mode : m_h265Mode;
    bool tooLarge = false;
    // An empty range or table ends at once with NETATE_OK, even when the mode is one the loop
    // would refuse.
    while (c->offset < c->end && c->unit < table->nalCount) {
        int32_t ret = NETATE_OK;
        if (mode == 0) {
            ret = h264 ? SendH264Single(sendList, table, c) : SendH265Single(sendList, table, c);
        } else if (mode == 1 || mode == 2) {
            if (tooLarge) {
                // The unit the previous step found too large goes in fragments.
                tooLarge = false;
                // The flag is cleared first, so only this unit is fragmented and the next one is
                // tried for aggregation again.
                ret = h264 ? SendH264FuA(sendList, table, c) : SendH265Fu(sendList, table, c);
            } else {
                ret = h264 ? SendH264StapA(sendList, table, c, &tooLarge)
                           : SendH265Aggregate(sendList, table, c, &tooLarge);
            }
        } else {
            ret = NETATE_ERR_PACK_PARAM;
        }
        if (ret != NETATE_OK) {
            return ret;
        }
    }
    return NETATE_OK;
}

bool VMEVideoNATEDivide::H264Dropped(const AuTable *table, uint32_t unit, int32_t frameType) const
{
    const uint8_t type = table->units[unit].type;
    if (type == 9 || type == 6) {
        return true;  // delimiters and SEI never go out
    }
    // A PPS (type 8) needs frame type 3, while an SPS (type 7) depends only on m_paramSets below.
    if (type == 8 && frameType != 3) {
        return true;
    }
    return m_paramSets == 0 && (type == 7 || type == 8);
}

// Adds up prefix and unit sizes but moves the end only at units that go out, so dropped units at
// the tail lie outside it. Units of 14, 104 and 10 bytes with an SEI last give 118, not 128. With
// such an end, the remaining count reaches 0 at the last sent unit and the marker bit lands there.
// The result is 0 when every unit is dropped.
uint32_t VMEVideoNATEDivide::LastSentEnd(const AuTable *table, uint32_t length, int32_t frameType, bool h264) const
{
    uint32_t offset = 0;
    uint32_t end = 0;
    for (uint32_t i = 0; i < table->nalCount; ++i) {
        offset += table->units[i].prefixLength + table->units[i].size;
        if (!h264 || !H264Dropped(table, i, frameType)) {
            end = offset;
        }
    }
    return end <= length ? end : length;
}

// Passes over a unit without sending it; c->unit must be below nalCount.
void VMEVideoNATEDivide::SkipUnit(const AuTable *table, Cursor *c) const
{
    c->offset += table->units[c->unit].prefixLength + table->units[c->unit].size;
    ++c->unit;
}

int32_t VMEVideoNATEDivide::SendWholeUnit(VME_NetATE_PacketPool *sendList, const AuTable *table, Cursor *c, bool h264)
{
    const AuNalUnit &u = table->units[c->unit];
    const uint8_t *nal = c->data + c->offset + u.prefixLength;
    const uint32_t after = c->offset + u.prefixLength + u.size;
    // The comparison keeps the unsigned subtraction from wrapping when the unit reaches past the
    // cursor's end.
    const uint32_t remaining = c->end > after ? c->end - after : 0;
    uint8_t packet[kNetatePacketSize];
    const uint32_t h = BuildRtpHeader(packet, m_payloadType, remaining == 0, c->timeStamp, c->extMask, c->layer);
    // Returns before the cursor moves, so the caller still stands at this unit and can send it
    // another way.
    if (h + u.size > kNetatePacketSize) {
        return NETATE_DIVIDE_UNIT_TOO_LARGE;
    }
    (void)memcpy_s(packet + h, kNetatePacketSize - h, nal, u.size);
    if (h264) {
        // F and type bits stay; the NRI is the unit's class (IDR and
        // parameter sets go out with NRI 3).
        packet[h] = static_cast<uint8_t>((nal[0] & 0x9F) | u.nri);
    }
    // The cursor moves before the send, so it is past this unit even when SendVideoPacket fails.
    c->offset = after;
    ++c->unit;
    return SendVideoPacket(sendList, packet, h + u.size, remaining, c->extMask, h, u.nri, h264);
}

int32_t VMEVideoNATEDivide::SendFragments(VME_NetATE_PacketPool *sendList, const AuTable *table, Cursor *c, bool h264)
{
    const AuNalUnit &u = table->units[c->unit];
    const uint32_t headerBytes = h264 ? 1 : 2;
    const int32_t f = m_fragmentSize[c->unit];
    // The 3 bytes are the H.265 payload header (2) and the fragment header (1): a size of 1000
    // leaves 997 bytes of data. H.264 needs one byte less. Sizes of 4 or below fall back to 1 byte
    // per fragment.
    const uint32_t chunk = f > 4 ? static_cast<uint32_t>(f - 3) : 1;
    // Two fragments need at least two bytes behind the NAL header, which the second test ensures.
    if (u.size <= chunk || u.size < headerBytes + 2) {
        return SendWholeUnit(sendList, table, c, h264);
    }
    const uint8_t *nal = c->data + c->offset + u.prefixLength;
    const uint32_t unitEnd = c->offset + u.prefixLength + u.size;
    const uint8_t type = h264 ? static_cast<uint8_t>(nal[0] & 0x1F) : static_cast<uint8_t>((nal[0] >> 1) & 0x3F);
    uint8_t indicator[2];
    if (h264) {
        indicator[0] = static_cast<uint8_t>((nal[0] & 0x80) | u.nri | 28);
    } else {
        indicator[0] = 0x62;  // type 49, layer 0
        indicator[1] = static_cast<uint8_t>(nal[1] & 7);  // the whole temporal id plus one
    }
    // The NAL header itself is not sent; a receiver rebuilds it from the indicator and the type in
    // the fragment header.
    uint32_t done = headerBytes;
    bool first = true;
    while (done < u.size) {
        const uint32_t left = u.size - done;
        uint32_t take = left > chunk ? chunk : left;
        // Happens when the unit exceeds the chunk only by its header. With H.265, chunk 997 and a
        // unit of 998 bytes, 996 are left, so the fragments carry 995 and 1.
        if (first && take == left) {
            take = left - 1;  // a unit is never one fragment with both start and end set
        }
        // The plan has one packet left, but this fragment will not be the last. Group size and
        // packets left both grow by one, so the plan still covers the fragment that follows.
        if (!first && left > chunk && m_framePacketsLeft == 1) {
            ++m_groupSize;
            m_framePacketsLeft = 2;
        }
        const bool last = take == left;
        const uint32_t position = c->offset + u.prefixLength + done + take;
        const uint32_t remaining = c->end > position ? c->end - position : 0;
        uint8_t packet[kNetatePacketSize];
        // The marker needs both the unit's last fragment and nothing left to send behind it.
        const uint32_t h = BuildRtpHeader(packet, m_payloadType, last && remaining == 0, c->timeStamp, c->extMask,
                                          c->layer);
        const uint32_t length = h + headerBytes + 1 + take;
        if (length > kNetatePacketSize) {
            return NETATE_DIVIDE_UNIT_TOO_LARGE;
        }
        (void)memcpy_s(packet + h, kNetatePacketSize - h, indicator, headerBytes);
        // Start bit 0x80, end bit 0x40, original type below: an H.264 IDR slice (type 5) goes out
        // as 0x85, 0x05 and finally 0x45.
        packet[h + headerBytes] = static_cast<uint8_t>(type | (first ? 0x80 : 0) | (last ? 0x40 : 0));
        (void)memcpy_s(packet + h + headerBytes + 1, kNetatePacketSize - h - headerBytes - 1, nal + done, take);
        done += take;
        first = false;
        // Only the last fragment moves the cursor, so a failure on an earlier one leaves it at the
        // start of the unit.
        if (last) {
            c->offset = unitEnd;
            ++c->unit;
        }
        const int32_t ret = SendVideoPacket(sendList, packet, length, remaining, c->extMask, h, u.nri, h264);
        if (ret != NETATE_OK) {
            return ret;
        }
    }
    return NETATE_OK;
}

}  // namespace vme_v_netate
