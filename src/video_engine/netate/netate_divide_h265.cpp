// H.265 access units: single NAL unit packets, aggregation packets and
// fragmentation units. Nothing is left out and there is no PACSI.
#include "video_engine/netate/netate_divide.h"

#include "support/securec.h"
#include "video_engine/netate/netate_com_func.h"

namespace vme_v_netate {

namespace {

// VPS, SPS and PPS, which are sent outside aggregates.
bool H265ParameterSet(uint8_t type)
{
    return type >= 32 && type <= 34;
}

}  // namespace

int32_t VMEVideoNATEDivide::SendH265Single(VME_NetATE_PacketPool *sendList, const AuTable *table, Cursor *c)
{
    return SendWholeUnit(sendList, table, c, false);
}

// Same contract as the H.264 aggregate: with *tooLarge set, nothing is sent and the cursor stays.
// No unit is dropped here, so the units taken are always consecutive.
int32_t VMEVideoNATEDivide::SendH265Aggregate(VME_NetATE_PacketPool *sendList, const AuTable *table, Cursor *c,
                                              bool *tooLarge)
{
    const uint32_t limit = static_cast<uint16_t>(m_fragmentSize[c->unit]);
    const AuNalUnit &first = table->units[c->unit];
    if (first.size > limit) {
        *tooLarge = true;
        return NETATE_OK;
    }
    if (m_h265Mode == 1 || H265ParameterSet(first.type)) {
        return SendWholeUnit(sendList, table, c, false);
    }
    // Mode 2: units other than parameter sets while they fit; the payload
    // header takes the lowest layer id and temporal id of its units.
    uint32_t aggregated = 0;
    uint32_t units = 0;
    uint32_t unit = c->unit;
    uint32_t offset = c->offset;
    // The F bit is collected with OR. Layer id and temporal id start at their highest values, so
    // the first unit's values replace or equal them.
    uint8_t forbidden = 0;
    uint8_t layerId = 63;
    uint8_t tid = 7;
    while (unit < table->nalCount && offset < c->end) {
        const AuNalUnit &u = table->units[unit];
        // The two header bytes are read below, so a shorter unit ends the aggregate.
        if (H265ParameterSet(u.type) || u.size < 2 || u.size + aggregated > limit) {
            break;
        }
        const uint8_t *nal = c->data + offset + u.prefixLength;
        forbidden = static_cast<uint8_t>(forbidden | (nal[0] & 0x80));
        // The six-bit layer id straddles both header bytes: 0x41 0x0A gives 32 + 1 = 33, with 2 in
        // the temporal field.
        const uint8_t l = static_cast<uint8_t>(((nal[0] & 1) << 5) | (nal[1] >> 3));
        layerId = l < layerId ? l : layerId;
        tid = (nal[1] & 7) < tid ? static_cast<uint8_t>(nal[1] & 7) : tid;
        aggregated += u.size + 2;
        ++units;
        offset += u.prefixLength + u.size;
        ++unit;
    }
    // Only locals have moved so far, so the cursor still names the first unit.
    if (units <= 1) {
        return SendWholeUnit(sendList, table, c, false);
    }
    const uint32_t remaining = c->end > offset ? c->end - offset : 0;
    uint8_t packet[kNetatePacketSize];
    const uint32_t h = BuildRtpHeader(packet, m_payloadType, remaining == 0, c->timeStamp, c->extMask, 0);
    // The payload header takes two bytes, one more than in H.264.
    if (h + 2 + aggregated > kNetatePacketSize) {
        return NETATE_DIVIDE_UNIT_TOO_LARGE;
    }
    // Type 48 sits in bits 1 to 6, and the layer id is split again: layer 33 with temporal field 2
    // gives 0x61 0x0A.
    packet[h] = static_cast<uint8_t>(forbidden | (48 << 1) | (layerId >> 5));
    packet[h + 1] = static_cast<uint8_t>(((layerId & 0x1F) << 3) | tid);
    uint32_t length = h + 2;
    uint32_t at = c->offset;
    // Walks the same run of units as the scan, so length ends at h + 2 + aggregated, the value
    // checked above.
    for (uint32_t i = c->unit; i < unit; ++i) {
        const AuNalUnit &u = table->units[i];
        NetATE_Write16(packet + length, static_cast<uint16_t>(u.size));
        (void)memcpy_s(packet + length + 2, kNetatePacketSize - length - 2, c->data + at + u.prefixLength, u.size);
        length += 2 + u.size;
        at += u.prefixLength + u.size;
    }
    // An H.265 payload header has no NRI field; the highest value among the units is only handed
    // to SendVideoPacket.
    uint8_t nri = 0;
    for (uint32_t i = c->unit; i < unit; ++i) {
        nri = table->units[i].nri > nri ? table->units[i].nri : nri;
    }
    // The cursor moves before the send, so it is past these units whatever the result.
    c->unit = unit;
    c->offset = offset;
    return SendVideoPacket(sendList, packet, length, remaining, c->extMask, h, nri, false);
}

int32_t VMEVideoNATEDivide::SendH265Fu(VME_NetATE_PacketPool *sendList, const AuTable *table, Cursor *c)
{
    return SendFragments(sendList, table, c, false);
}

// Parses, plans, then runs the packet loop. Unlike the H.264 input it leaves rate and grouping
// flag to the plan and sends nothing ahead of the units.
int32_t VMEVideoNATEDivide::InputH265Frame(VME_NetATE_PacketPool *sendList, const uint8_t *data, uint32_t length,
                                           VME_V_NETATE_DIVIDE_PARAM_STRU *param,
                                           const VME_V_NETATE_FRAME_INFO_STRU *frame, uint8_t extMask)
{
    if (sendList == nullptr || param == nullptr || frame == nullptr) {
        return NETATE_ERR_NULL;
    }
    const AuTable *table = nullptr;
    if (data == nullptr || m_h265Info.Parse(data, length, &table) != 0 || table == nullptr ||
        table->nalCount == 0) {
        return NETATE_PACKET_DROPPED;
    }
    BeginFrame(param, frame, extMask, false);
    // Planning has to come before the packet loop, because the aggregation step reads its limits
    // from m_fragmentSize.
    if (m_h265Mode == 1 || m_h265Mode == 2) {
        CalcH265MTU(table, param);
    } else {
        PlanPerUnit(table, param, 0);
    }

    // The layer stays 0, as no frame NRI is derived for H.265.
    Cursor c{data, 0, 0, LastSentEnd(table, length, frame->frameType, false), frame->timeStamp, extMask, 0,
             frame->frameType};
    return PacketLoop(sendList, table, &c, false);
}

}  // namespace vme_v_netate
