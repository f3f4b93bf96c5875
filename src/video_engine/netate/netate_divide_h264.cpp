// H.264 access units: protection plan of reference frames, the PACSI unit
// of scalable streams (with the stream layout SEI), and the single NAL
// unit, STAP-A and FU-A payloads.
#include "video_engine/netate/netate_divide.h"

#include "support/securec.h"
#include "video_engine/netate/netate_com_func.h"

namespace vme_v_netate {

namespace {

// Tested with >=, so a layout SEI is repeated only after more than ten full seconds; the limit
// below already fires at exactly 10000 ms.
constexpr uint32_t kLayoutRepeatMs = 10001;
constexpr uint32_t kType8RepeatMs = 10000;

// The stream layout SEI's UUID.
constexpr uint8_t kLayoutUuid[16] = {0x13, 0x9F, 0xB1, 0xA9, 0x44, 0x6A, 0x4D, 0xEC,
                                     0x8C, 0xBF, 0x65, 0xB1, 0xE1, 0x2D, 0x2C, 0xFD};

// Sorts the rate into seven steps, each a multiple of 8: 15 gives 16, 25 gives 24, 30 gives 32 and
// 60 gives 48.
uint8_t FrameRateByte(uint32_t fps)
{
    if (fps < 8) {
        return 0;
    }
    if (fps < 13) {
        return 8;
    }
    if (fps < 16) {
        return 16;
    }
    if (fps < 26) {
        return 24;
    }
    if (fps < 31) {
        return 32;
    }
    return fps < 51 ? 40 : 48;
}

// SPS and PPS. The aggregation code sends these on their own and ends an aggregate in front of
// them.
bool H264ParameterSet(uint8_t type)
{
    return type == 7 || type == 8;
}

}  // namespace

// Builds one packet on the stack: RTP header, seven PACSI bytes and, when the repeat time has
// passed, a 47-byte layout SEI. The cursor is const, so the access unit's own read position does
// not move. The caller advances m_don afterwards.
int32_t VMEVideoNATEDivide::SendH264PACSI(VME_NetATE_PacketPool *sendList, const Cursor &c, uint8_t nri,
                                          uint32_t remaining, uint32_t width, uint32_t height)
{
    uint8_t packet[kNetatePacketSize];
    const uint32_t h = BuildRtpHeader(packet, m_payloadType, 0, c.timeStamp, c.extMask, nri);
    uint8_t *p = packet + h;
    const uint32_t prid = m_codec.priorityId & 63;
    // nri is the plain value 0 to 3 here and moves to bits 5 and 6 beside unit type 30: NRI 3
    // gives 0x7E.
    p[0] = static_cast<uint8_t>((nri << 5) | 30);
    // The top bit is fixed, the next one marks frame type 3 and the low six hold the PRID: type 3
    // with PRID 5 gives 0xC5.
    p[1] = static_cast<uint8_t>((0x80 | (c.frameType == 3 ? 0x40 : 0)) + prid);
    p[2] = 0;
    uint32_t tid = 0;
    if (m_scalePNum != 0) {
        // With temporal scaling on, the layer follows from the NRI: 2 and 3 are the base layer 0,
        // 1 is layer 1, and 0 is layer 2.
        tid = nri == 1 ? 1 : (nri == 0 ? 2 : 0);
    }
    // Discardable bit: set only with temporal scaling, for NRI 0 or 1 or for frame type 4.
    const uint32_t d = (m_scalePNum != 0 && (nri <= 1 || c.frameType == 4)) ? 1 : 0;
    // Temporal id in the top three bits, the discardable bit at bit 3: NRI 1 with scaling on gives
    // 0x2F.
    p[3] = static_cast<uint8_t>((tid << 5) | (d << 3) | 0x07);
    p[4] = 0x22;
    // The decoding order number before this frame's units are added, as the callers count them in
    // only after this call.
    NetATE_Write16(p + 5, m_don);
    uint32_t length = h + 7;
    const uint32_t now = NetATE_GetTick();
    // The unsigned difference stays right when the tick counter wraps.
    if (now - m_lastLayoutTime >= kLayoutRepeatMs) {
        uint8_t *s = packet + length;
        // The size leaves out its own two bytes: NAL header, payload type and payload size make 3,
        // the payload 42. That payload is 16 UUID bytes, 8 presence bytes, 2 bytes ahead of the
        // description and 16 bytes of description.
        NetATE_Write16(s, 45);
        s[2] = 0x06;  // SEI
        s[3] = 5;     // user data unregistered
        s[4] = 42;
        (void)memcpy_s(s + 5, sizeof(kLayoutUuid), kLayoutUuid, sizeof(kLayoutUuid));
        (void)memset_s(s + 21, 8, 0, 8);
        s[21 + prid / 8] = 1;  // layer presence
        s[29] = 0x01;          // P: a layer description follows
        s[30] = 0x10;          // its size
        uint8_t *l = s + 31;
        // The coded size is rounded up to whole 16-pixel macroblocks, so 1080 becomes 1088; the
        // display size behind it stays exact.
        NetATE_Write16(l, static_cast<uint16_t>((width + 15) & ~15u));
        NetATE_Write16(l + 2, static_cast<uint16_t>((height + 15) & ~15u));
        NetATE_Write16(l + 4, static_cast<uint16_t>(width));
        NetATE_Write16(l + 6, static_cast<uint16_t>(height));
        NetATE_Write32(l + 8, m_codec.bitrate);
        l[12] = FrameRateByte(m_codec.frameRate);
        l[13] = static_cast<uint8_t>(prid << 2);
        l[14] = 0;
        l[15] = 0;
        length += 47;
        m_lastLayoutTime = now;
    }
    // The NRI goes back to bits 5 and 6, the position it has in the table's units.
    return SendVideoPacket(sendList, packet, length, remaining, c.extMask, h, static_cast<uint8_t>(nri << 5), true);
}

int32_t VMEVideoNATEDivide::SendH264Single(VME_NetATE_PacketPool *sendList, const AuTable *table, Cursor *c)
{
    if (H264Dropped(table, c->unit, c->frameType)) {
        SkipUnit(table, c);
        return NETATE_OK;
    }
    // Nothing is fragmented on this path, so a unit above the limit ends in an error with the
    // cursor still on it.
    if (table->units[c->unit].size > kDivideSingleNalMax) {
        return NETATE_DIVIDE_UNIT_TOO_LARGE;
    }
    return SendWholeUnit(sendList, table, c, true);
}

// Sends the current unit alone or together with its successors. If it exceeds its planned size,
// *tooLarge is set and the cursor stays, so NETATE_OK alone does not mean that a packet went out.
int32_t VMEVideoNATEDivide::SendH264StapA(VME_NetATE_PacketPool *sendList, const AuTable *table, Cursor *c,
                                          bool *tooLarge)
{
    if (H264Dropped(table, c->unit, c->frameType)) {
        SkipUnit(table, c);
        return NETATE_OK;
    }
    // The plan decides whether a unit may travel whole: 1000 bytes planned as one packet give a
    // limit of 1004 and pass, while a plan of two gives 504 and sets *tooLarge.
    const uint32_t limit = static_cast<uint16_t>(m_fragmentSize[c->unit]);
    const AuNalUnit &first = table->units[c->unit];
    if (first.size > limit) {
        *tooLarge = true;
        return NETATE_OK;
    }
    if (m_h264Mode == 1 || H264ParameterSet(first.type)) {
        return SendWholeUnit(sendList, table, c, true);
    }
    // Mode 2: collect the units that fit within the first unit's limit,
    // each behind its 16-bit size; parameter sets end the aggregate.
    uint32_t aggregated = 0;
    uint32_t units = 0;
    uint8_t nri = 0;
    uint32_t unit = c->unit;
    uint32_t offset = c->offset;
    // End of the last unit taken. offset also runs over dropped units, which must not move the
    // cursor unless a unit behind them is taken.
    uint32_t after = c->offset;
    uint32_t lastUnit = c->unit;
    while (unit < table->nalCount && offset < c->end) {
        const AuNalUnit &u = table->units[unit];
        // A dropped unit is stepped over without ending the aggregate.
        if (H264Dropped(table, unit, c->frameType)) {
            offset += u.prefixLength + u.size;
            ++unit;
            continue;
        }
        if (H264ParameterSet(u.type) || u.size + aggregated > limit) {
            break;
        }
        // Each unit costs its bytes plus a 16-bit size: units of 20 and 30 bytes make 54.
        aggregated += u.size + 2;
        nri = u.nri > nri ? u.nri : nri;
        ++units;
        offset += u.prefixLength + u.size;
        after = offset;
        lastUnit = unit;
        ++unit;
    }
    // The scan worked on local copies, so the cursor still points at the first unit.
    if (units <= 1) {
        // One unit alone goes out as itself.
        return SendWholeUnit(sendList, table, c, true);
    }
    // c->end is the end of the last unit that is sent, so dropped units at the tail do not keep
    // the marker bit from being set.
    const uint32_t remaining = c->end > after ? c->end - after : 0;
    uint8_t packet[kNetatePacketSize];
    const uint32_t h = BuildRtpHeader(packet, m_payloadType, remaining == 0, c->timeStamp, c->extMask, c->layer);
    if (h + 1 + aggregated > kNetatePacketSize) {
        return NETATE_DIVIDE_UNIT_TOO_LARGE;
    }
    // The aggregate carries the highest NRI of its units, already in place: 0x60 with type 24
    // gives 0x78.
    packet[h] = static_cast<uint8_t>(nri | 24);
    uint32_t length = h + 1;
    offset = c->offset;
    // This pass must drop exactly the units the first pass dropped; otherwise the bytes copied
    // would not match the length checked above.
    for (unit = c->unit; unit <= lastUnit; ++unit) {
        const AuNalUnit &u = table->units[unit];
        const uint8_t *nal = c->data + offset + u.prefixLength;
        offset += u.prefixLength + u.size;
        if (H264Dropped(table, unit, c->frameType)) {
            continue;
        }
        NetATE_Write16(packet + length, static_cast<uint16_t>(u.size));
        (void)memcpy_s(packet + length + 2, kNetatePacketSize - length - 2, nal, u.size);
        length += 2 + u.size;
    }
    c->unit = lastUnit + 1;
    c->offset = after;
    return SendVideoPacket(sendList, packet, length, remaining, c->extMask, h, nri, true);
}

int32_t VMEVideoNATEDivide::SendH264FuA(VME_NetATE_PacketPool *sendList, const AuTable *table, Cursor *c)
{
    if (H264Dropped(table, c->unit, c->frameType)) {
        SkipUnit(table, c);
        return NETATE_OK;
    }
    return SendFragments(sendList, table, c, true);
}

// Parses the access unit, settles rate and grouping in param, sends a PACSI where the stream mode
// wants one, then plans and sends the units. Absent or unparsable data counts as a dropped frame,
// not as a null error.
int32_t VMEVideoNATEDivide::InputH264Frame(VME_NetATE_PacketPool *sendList, const uint8_t *data, uint32_t length,
                                           VME_V_NETATE_DIVIDE_PARAM_STRU *param,
                                           const VME_V_NETATE_FRAME_INFO_STRU *frame, uint8_t extMask,
                                           uint8_t *outNri)
{
    if (sendList == nullptr || param == nullptr || frame == nullptr) {
        return NETATE_ERR_NULL;
    }
    const AuTable *table = nullptr;
    if (data == nullptr || m_h264Info.Parse(data, length, &table) != 0 || table == nullptr ||
        table->nalCount == 0) {
        return NETATE_PACKET_DROPPED;
    }
    const uint8_t frameNri = static_cast<uint8_t>(table->units[0].nri >> 5);
    if (outNri != nullptr) {
        *outNri = frameNri;
    }
    // Must precede the planning, which reads the height this puts into param.
    BeginFrame(param, frame, extMask, true);
    if (m_h264Mode == 1 || m_h264Mode == 2) {
        param->nri = frameNri;
        param->groupFlag = m_multiFrameGroup;
        if (frameNri > 1) {
            // Only the reference rate protects this frame, so it leaves multi-frame grouping and
            // starts a new group.
            if (param->refRedRate != 0 && param->iRedRate == 0) {
                param->groupFlag = 0;
                m_groupPackets = 0;
            }
            // NRI 2 and 3 take the higher rate, at most 100: a reference rate of 40 beats 20.
            const int32_t rate = param->refRedRate > param->iRedRate ? param->refRedRate : param->iRedRate;
            param->iRedRate = rate < 100 ? rate : 100;
        } else {
            param->refRedRate = 0;
        }
    }

    Cursor c{data, 0, 0, LastSentEnd(table, length, frame->frameType, true), frame->timeStamp, extMask, frameNri,
             frame->frameType};
    uint32_t extra = 0;
    // In stream mode 1 the units of a type 8 frame are not sent: a PACSI goes out at most every
    // ten seconds, and in between the call succeeds without a packet.
    if (m_streamMode == 1 && frame->frameType == 8) {
        const uint32_t now = NetATE_GetTick();
        if (now - m_lastType8Time >= kType8RepeatMs) {
            const int32_t ret = SendH264PACSI(sendList, c, frameNri, length, frame->width, frame->height);
            m_don = static_cast<uint16_t>(m_don + table->nalCount);
            m_lastType8Time = now;
            return ret;
        }
        return NETATE_OK;
    }
    if ((m_streamMode == 1 || m_streamMode == 2) && m_codec.pacsiPerFrame == 1) {
        const int32_t ret = SendH264PACSI(sendList, c, frameNri, length, frame->width, frame->height);
        // Counted before the result is checked, so three units move the number on by 3 even if the
        // send fails.
        m_don = static_cast<uint16_t>(m_don + table->nalCount);
        if (ret != NETATE_OK) {
            return ret;
        }
        // The PACSI occupies a place in the FEC group, so the plan has to count it.
        extra = 1;
    }

    if (m_h264Mode == 1 || m_h264Mode == 2) {
        CalcH264MTU(table, param, extra);
    } else {
        PlanPerUnit(table, param, extra);
    }

    return PacketLoop(sendList, table, &c, true);
}

}  // namespace vme_v_netate
