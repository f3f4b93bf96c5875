// The packetiser's state, setters, RTP header writer, packet store (with the
// SPS cropping and the FEC trigger) and the hand-out to the sending thread.
#include "video_engine/netate/netate_divide.h"

#include <new>

#include "support/securec.h"
#include "video_engine/netate/netate_bit_writer.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_h264_headers.h"

namespace vme_v_netate {

namespace {

// Turns finished RTP packets into queued nodes, adds FEC packets behind them and copies the queue
// out one packet at a time. SendVideoPacket takes a node from the pool, growing it if needed, may
// add cropping to an SPS, queues the node and counts it towards the open FEC group. When the group
// is complete, ProtectGroup runs the coder and writes the headers of the new packets. GetRtpToSend
// walks the same list with the caller's cursor. Init and one of the parameter setters supply the
// SSRC, sequence number, size limit and protection type that these steps share.
struct Resolution {
    uint32_t width;
    uint32_t height;
};

// Standard sizes whose height is not a multiple of 16: an SPS coded at the
// next multiple gets the bottom (or, portrait, right) cropping.
constexpr Resolution kCropSizes[] = {{1920, 1080}, {1120, 630}, {960, 540}, {800, 450}, {640, 360},
                                     {480, 270},   {320, 180},  {160, 90},  {480, 360}, {160, 120}};

// Rounds up to the next multiple of 16, so 1080 gives 1096 & ~15 = 1088. A size that is already a
// multiple also moves up, 720 to 736, which is why the table must hold only heights that are not
// multiples of 16.
uint32_t CodedSize(uint32_t size)
{
    return (size + 16) & ~15u;
}

}  // namespace

VMEVideoNATEDivide::VMEVideoNATEDivide() = default;

// The blocks array is kept by pointer, not copied, so it must outlive its use here and have
// kDivideMaxBlocks entries, with null marking a free slot. A null array turns off pool growth in
// TakePacket.
void VMEVideoNATEDivide::Init(uint32_t ssrc, uint16_t firstSeq, NetatePacketNode **blocks)
{
    m_ssrc = ssrc;
    m_seq = firstSeq;
    m_payloadType = 122;
    m_limit = kDivideDefaultLimit;
    m_paramSets = 1;
    m_nriPromotion = 1;
    m_queuedBytes = 0;
    m_spsCrop = 1;
    m_streamMode = 0;
    m_deferralCounter = 0;
    m_deferredPackets = 0;
    m_lastLayoutTime = 0;
    m_lastType8Time = 0;
    m_don = 0;
    m_scalePNum = 0;
    m_minFour = 0;
    m_minSix = 0;
    m_codec = VME_V_NETATE_CODEC_PARAM_STRU{};
    m_blocks = blocks;
}

int32_t VMEVideoNATEDivide::SetParams(const VME_V_NETATE_CODEC_PARAM_STRU *codec, uint32_t payloadSize,
                                      uint32_t mode, uint32_t multiFrameGroup, uint32_t protectType,
                                      uint32_t streamMode, bool h264)
{
    // The check comes before any assignment, so a rejected call leaves the earlier settings in
    // force. The lower bound of 255 also keeps the H.265 subtraction below from wrapping: the
    // smallest limit is 255 - 150 = 105.
    if (payloadSize < 255 || payloadSize > kNetatePacketSize || mode > 2) {
        return NETATE_ERR_PACK_PARAM;
    }
    if (h264) {
        // H.264 treats the payload size as a limit capped at the default, while H.265 takes 150
        // bytes off it, so 1400 becomes 1250.
        m_limit = payloadSize < kDivideDefaultLimit ? payloadSize : kDivideDefaultLimit;
        m_h264Mode = mode;
    } else {
        m_limit = payloadSize - 150;
        m_h265Mode = mode;
    }
    m_multiFrameGroup = multiFrameGroup;
    m_protectType = protectType;
    m_streamMode = streamMode;
    (void)UpdateCodecParams(codec);
    // The RTP SSRC: the codec parameters' in multi-stream layouts, and in a
    // one-stream layout once one was given (the send context's rule).
    if (codec != nullptr && (streamMode == 1 || streamMode == 2 || codec->localSsrc != 0)) {
        m_ssrc = codec->localSsrc;
    }
    return NETATE_OK;
}

int32_t VMEVideoNATEDivide::SetH264Params(const VME_V_NETATE_CODEC_PARAM_STRU *codec, uint32_t payloadSize,
                                          uint32_t mode, uint32_t multiFrameGroup, uint32_t unused,
                                          uint32_t protectType, uint32_t streamMode)
{
    (void)unused;
    return SetParams(codec, payloadSize, mode, multiFrameGroup, protectType, streamMode, true);
}

int32_t VMEVideoNATEDivide::SetH265Params(const VME_V_NETATE_CODEC_PARAM_STRU *codec, uint32_t payloadSize,
                                          uint32_t mode, uint32_t multiFrameGroup, uint32_t unused,
                                          uint32_t protectType, uint32_t streamMode)
{
    (void)unused;
    return SetParams(codec, payloadSize, mode, multiFrameGroup, protectType, streamMode, false);
}

// A null record is only traced: the stored parameters stay as they were and the result is still
// NETATE_OK.
int32_t VMEVideoNATEDivide::UpdateCodecParams(const VME_V_NETATE_CODEC_PARAM_STRU *codec)
{
    if (codec == nullptr || memcpy_s(&m_codec, sizeof(m_codec), codec, sizeof(*codec)) != 0) {
        NETATE_TRACE(kDivideTraceModule, kDivideTraceError, 0, "memcpy_s error");
    }
    return NETATE_OK;
}

// The id ends up in the upper four bits of an extension element, so it has to fit in four bits.
// BuildRtpHeader goes by its extMask argument and not by the enable flag stored here.
void VMEVideoNATEDivide::EnableCVO(uint32_t enable, uint8_t id)
{
    m_cvoEnable = enable;
    m_cvoId = id;
    NETATE_TRACE(kDivideTraceModule, kDivideTraceInfo, 0, "EnableCVO %d, CVOID:%d ", enable, id);
}

// Each call uses up one sequence number, wrapping from 65535 to 0, so it must run exactly once per
// packet and in sending order. The return value is the header length, which is where the payload
// has to start.
uint32_t VMEVideoNATEDivide::BuildRtpHeader(uint8_t *out, uint8_t payloadType, uint32_t marker, uint32_t timeStamp,
                                            uint8_t extMask, uint8_t layer)
{
    out[0] = 0x80;
    out[1] = static_cast<uint8_t>(payloadType | (marker != 0 ? 0x80 : 0));
    NetATE_Write16(out + 2, m_seq);
    NetATE_Write32(out + 4, timeStamp);
    NetATE_Write32(out + 8, m_ssrc);
    m_seq = static_cast<uint16_t>(m_seq + 1);
    uint32_t length = 12;
    const bool cvoOnly = extMask == kDivideExtCvo;
    // Orientation is written only on a marker packet. Without this return, a packet with that
    // element alone in its mask would carry an empty extension block.
    if (extMask == kDivideExtNone || (cvoOnly && marker == 0)) {
        return length;
    }
    // 0x90 is version 2 with the extension bit set, and 0xBEDE announces one-byte element headers.
    // The elements start at offset 16, after the length field that is filled in last.
    out[0] = 0x90;
    out[12] = 0xBE;
    out[13] = 0xDE;
    uint8_t *p = out + 16;
    if ((extMask & kDivideExtCvo) != 0 && marker != 0) {
        // The low four bits of an element header hold its data length minus one: 2 means three
        // data bytes, four in all. Rotation is stored in quarter turns, so 270 degrees becomes 3.
        p[0] = static_cast<uint8_t>((m_cvoId << 4) | 2);
        p[1] = static_cast<uint8_t>((m_camera << 3) | (m_flip << 2) | ((m_orientation % 360) / 90));
        p[2] = 0;
        p[3] = 0;
        p += 4;
    }
    if (!cvoOnly) {
        if ((extMask & kDivideExtHybridArq) != 0) {
            (void)memset_s(p, 12, 0, 12);
            p[0] = static_cast<uint8_t>((m_hybridArqId << 4) | 10);
            p[1] = m_streamMode == 2 ? static_cast<uint8_t>((layer << 4) | 2) : 0;
            p += 12;
        }
        if ((extMask & kDivideExtDivideSize) != 0) {
            p[0] = 0x22;
            NetATE_Write16(p + 1, m_divideSize);
            p[3] = 0;
            p += 4;
        }
        if ((extMask & kDivideExtElement3) != 0) {
            p[0] = 0x32;
            p[1] = 0x01;
            p[2] = 0;
            p[3] = 0;
            p += 4;
        }
        if ((extMask & kDivideExtStreamId) != 0) {
            (void)memset_s(p, 12, 0, 12);
            // A length code of 10 means eleven data bytes: eight for the stream id and three left
            // zero by the memset, which keeps the element at twelve bytes.
            p[0] = static_cast<uint8_t>((m_streamIdId << 4) | 10);
            NetATE_Write64(p + 1, m_streamId);
            p += 12;
        }
    }
    length = static_cast<uint32_t>(p - out);
    // The field counts 32-bit words after the four-byte extension header. For a 32-byte header,
    // (32 - 12 - 1) / 4 = 4, which matches the 16 bytes of elements.
    NetATE_Write16(out + 14, static_cast<uint16_t>((length - 12 - 1) / 4));
    return length;
}

// Predicts what BuildRtpHeader returns for the same mask with marker 0, so the two must change
// together. Hybrid ARQ with the stream id gives 28 + 12 = 40 here and 16 + 12 + 12 = 40 there.
uint32_t VMEVideoNATEDivide::PlannedHeaderLength(uint8_t extMask)
{
    // The FEC packets carry no marker, so with the orientation element
    // alone they get the plain header.
    if (extMask == kDivideExtNone || extMask == kDivideExtCvo) {
        return 12;
    }
    uint32_t length = (extMask & kDivideExtHybridArq) != 0 ? 28 : 16;
    length += (extMask & kDivideExtDivideSize) != 0 ? 4 : 0;
    length += (extMask & kDivideExtElement3) != 0 ? 4 : 0;
    length += (extMask & kDivideExtCvo) != 0 ? 4 : 0;
    length += (extMask & kDivideExtStreamId) != 0 ? 12 : 0;
    length = (length + 3) & ~3u;
    // The orientation element rides only on the marker packet.
    return (extMask & kDivideExtCvo) != 0 ? length - 4 : length;
}

// Grows the pool by at most one block per call, and only when no free node is left. Once all slots
// are taken the loop adds nothing, and an empty pool then ends in NETATE_DIVIDE_NO_PACKET.
NetatePacketNode *VMEVideoNATEDivide::TakePacket(VME_NetATE_PacketPool *sendList, int32_t *result)
{
    if (VME_NetATE_PacketPool_FreeCount(sendList) == 0 && m_blocks != nullptr) {
        for (uint32_t i = 0; i < kDivideMaxBlocks; ++i) {
            if (m_blocks[i] != nullptr) {
                continue;
            }
            m_blocks[i] = new (std::nothrow) NetatePacketNode[kDivideBlockPackets];
            // After a failed allocation the slot is still null, so a later call can try it again.
            if (m_blocks[i] == nullptr) {
                *result = NETATE_ERR_MEMORY;
                return nullptr;
            }
            (void)VME_NetATE_PacketPool_AddBlock(sendList, kDivideBlockPackets, m_blocks[i]);
            NETATE_TRACE(kDivideTraceModule, kDivideTraceInfo, 0, "Send list Add");
            break;
        }
    }
    NetatePacketNode *node = nullptr;
    if (VME_NetATE_PacketPool_GetEmptyPack(sendList, &node) != 0 || node == nullptr) {
        NETATE_TRACE(kDivideTraceModule, kDivideTraceError, 0, "SendVideoPacket GetEmptyPack err inum %d",
                     static_cast<int>(VME_NetATE_PacketPool_UsedCount(sendList)));
        *result = NETATE_DIVIDE_NO_PACKET;
        return nullptr;
    }
    return node;
}

// Rewrites the SPS in place, leaving the NAL header byte before it alone. The new SPS may be
// longer than the old one, so the packet buffer must have room for kNetatePacketSize bytes
// whatever its current length. The caller has to ensure that length exceeds headerLength + 1, or
// the subtraction below wraps.
bool VMEVideoNATEDivide::CropSps(uint8_t *packet, uint32_t *length, uint32_t headerLength) const
{
    const uint32_t spsStart = headerLength + 1;
    H264SpsRecord sps{};
    const uint32_t read = NetATE_H264ReadSps(packet + spsStart, *length - spsStart, &sps);
    if (read != 0) {
        // A partly read SPS cannot be written again without losing its
        // remaining fields: it goes out as it came.
        NETATE_TRACE(kDivideTraceModule, kDivideTraceError, 0, "SPS,GetH264SPSNAL error:%d", static_cast<int>(read));
        return false;
    }
    // An SPS that already has cropping keeps its own values.
    if (sps.frame_cropping_flag != 0) {
        return false;
    }
    const uint32_t w = (sps.pic_width_in_mbs_minus1 + 1) * 16;
    const uint32_t h = (sps.pic_height_in_map_units_minus1 + 1) * 16;
    bool match = false;
    for (const Resolution &r : kCropSizes) {
        if (w >= h && r.width == w && CodedSize(r.height) == h) {
            sps.frame_crop_bottom_offset = h - r.height;
            match = true;
        } else if (w < h && r.width == h && CodedSize(r.height) == w) {
            sps.frame_crop_right_offset = w - r.height;
            match = true;
        }
        if (match) {
            break;
        }
    }
    if (!match) {
        return false;
    }
    sps.frame_cropping_flag = 1;
    uint8_t written[kNetatePacketSize];
    const uint32_t n = NetATE_H264WriteSps(&sps, written, kNetatePacketSize - spsStart);
    if (n == 0 || memcpy_s(packet + spsStart, kNetatePacketSize - spsStart, written, n) != 0) {
        return false;
    }
    *length = spsStart + n;
    return true;
}

// The packet must already start with its RTP header of headerLength bytes, because the timestamp
// is read back from it. The caller's buffer may be changed by the NRI promotion and the SPS
// rewrite.
int32_t VMEVideoNATEDivide::SendVideoPacket(VME_NetATE_PacketPool *sendList, uint8_t *packet, uint32_t length,
                                            uint32_t remaining, uint8_t extMask, uint32_t headerLength, uint8_t nri,
                                            bool h264)
{
    // An H.265 header has no NRI: its bits there belong to the unit type.
    if (h264 && m_nriPromotion == 1 && ((packet[headerLength] >> 5) & 3) == 1) {
        // Raises NRI 1 to 2 and keeps the other bits: 0x21 becomes (0x21 & 0x9F) | 0x40 = 0x41.
        // This happens before the copy, so both the stored data and usNri show the raised value.
        packet[headerLength] = static_cast<uint8_t>((packet[headerLength] & 0x9F) | 0x40);
    }
    int32_t result = NETATE_OK;
    NetatePacketNode *node = TakePacket(sendList, &result);
    if (node == nullptr) {
        return result;
    }
    if (h264 && m_spsCrop != 0 && length <= kNetatePacketSize - 1 && length > headerLength + 1 &&
        (packet[headerLength] & 0x1F) == 7) {
        (void)CropSps(packet, &length, headerLength);
    }
    if (memcpy_s(node->data, sizeof(node->data), packet, length) != 0) {
        NETATE_TRACE(kDivideTraceModule, kDivideTraceError, 0, "memcpy_s error");
    }
    node->uiPkLen = length;
    node->usHeaderLen = static_cast<uint16_t>(headerLength);
    node->usNri = h264 ? static_cast<uint16_t>((packet[headerLength] >> 5) & 3) : static_cast<uint16_t>(nri >> 5);
    node->uiTimeStamp = NetATE_Read32(packet + 4);
    node->bIsFec = 0;
    m_queuedBytes += static_cast<int32_t>(length);
    (void)VME_NetATE_PacketPool_PutUsed(sendList, node);

    ++m_groupPackets;
    --m_framePacketsLeft;
    const bool large = m_protectType == kDivideLargeScheme;
    // With no FEC packets planned, the packet is queued unprotected and no group is opened.
    if (m_groupFec == 0) {
        if (large) {
            m_groupPackets = 0;
        }
        return NETATE_OK;
    }
    m_groupOpen = 1;
    bool complete = false;
    if (!large) {
        complete = remaining == 0 || m_groupPackets >= m_groupSize;
    } else if (m_multiFrameGroup == 0) {
        // A full group stays open while fewer than four packets of the frame are left, so they
        // join it instead of forming a tiny group. With a group size of 10, a frame of 13 packets
        // makes one group of 13, while 14 packets make groups of 10 and 4.
        complete = remaining == 0 || (m_framePacketsLeft >= 4 && m_groupPackets >= m_groupSize);
    } else {
        // A group spanning frames closes only where nothing remains, once it is within two packets
        // of its size: at 8 or more for a size of 10. Otherwise it stays open for later packets.
        complete = remaining == 0 && m_groupPackets + 2 >= m_groupSize;
    }
    if (complete) {
        ProtectGroup(sendList, node, node->uiTimeStamp, extMask);
    }
    return NETATE_OK;
}

void VMEVideoNATEDivide::ProtectGroup(VME_NetATE_PacketPool *sendList, NetatePacketNode *last, uint32_t timeStamp,
                                      uint8_t extMask)
{
    const uint32_t k = m_groupPackets;
    // There are never more FEC packets than media packets: 3 media packets with 5 planned give 3.
    // The reduced number is also stored back in m_groupFec.
    const uint32_t m = m_groupFec < k ? m_groupFec : k;
    m_groupFec = m;
    if (m_fec != nullptr) {
        const int32_t ret = m_protectType == kDivideLargeScheme ? m_fec->SEC5Pack(sendList, last, k, m)
                                                                : m_fec->SEC3Pack(sendList, last, k, m);
        if (ret != 0) {
            NETATE_TRACE(kDivideTraceModule, kDivideTraceError, 0, "FEC pack err %d, K %u, M %u", static_cast<int>(ret), k, m);
        }
    }
    m_groupPackets = 0;
    m_groupOpen = 0;
    m_deferralCounter = 0;
    VME_NetATE_PacketPool_Lock(sendList);
    // The FEC packets are found as the unbroken run of bIsFec nodes right after the last media
    // packet. Their headers are written only now, so their sequence numbers follow those of the
    // media packets.
    for (NetatePacketNode *fec = last->pNext; fec != nullptr && fec->bIsFec != 0; fec = fec->pNext) {
        const uint32_t h = BuildRtpHeader(fec->data, m_payloadType, 0, timeStamp, extMask, 0);
        fec->usHeaderLen = static_cast<uint16_t>(h);
        fec->uiTimeStamp = timeStamp;
        m_queuedBytes += static_cast<int32_t>(fec->uiPkLen);
    }
    VME_NetATE_PacketPool_Unlock(sendList);
}

// Packets are copied out but stay in the list, with the cursor marking the last one handed out.
// That node must still be in the list at the next call, since its pNext is followed. A null cursor
// starts at the front.
int32_t VMEVideoNATEDivide::GetRtpToSend(VME_NetATE_PacketPool *sendList, NetatePacketNode **cursor, uint8_t *out,
                                         uint32_t *outLength)
{
    if (sendList == nullptr || cursor == nullptr || out == nullptr || outLength == nullptr) {
        return NETATE_ERR_NULL;
    }
    VME_NetATE_PacketPool_Lock(sendList);
    NetatePacketNode *next = *cursor == nullptr ? sendList->pUsedList->pFirst : (*cursor)->pNext;
    // The cursor is left where it was, so the next call picks up packets appended after it in the
    // meantime.
    if (next == nullptr) {
        VME_NetATE_PacketPool_Unlock(sendList);
        *outLength = 0;
        return NETATE_ERR_NOTHING;
    }
    *cursor = next;
    const uint32_t length = next->uiPkLen <= kNetatePacketSize ? next->uiPkLen : kNetatePacketSize;
    (void)memcpy_s(out, kNetatePacketSize, next->data, length);
    *outLength = length;
    m_queuedBytes -= static_cast<int32_t>(length);
    VME_NetATE_PacketPool_Unlock(sendList);
    return NETATE_OK;
}

}  // namespace vme_v_netate
