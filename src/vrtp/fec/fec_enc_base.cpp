/*
 * Gathers outgoing media packets into groups and passes each closed group to the scheme's
 * InputFrame. InputPacket closes a group by packet counts set for the frame, while forwarded
 * packets close it at a marker or a size limit. The group holds a reference on each of its packets
 * from arrival until ReleaseGroup. Schemes draw their FEC packets through AcquireFecPackets and
 * must pass them on to DeliverFecPackets, which sends the finished ones and gives all of them
 * back.
 */
#include "vrtp/fec/fec_enc_base.h"

#include "vrtp/base/clock.h"
#include "vrtp/fec/fec_enc_rers.h"
#include "vrtp/fec/fec_enc_sec3.h"
#include "vrtp/fec/fec_payload.h"
#include "vrtp/base/log_trace.h"

namespace vrtp {

// Returns nullptr for a type other than RERS and Sec3, so the caller has to check the result.
std::unique_ptr<FecEncBase> FecEncBase::Create(VrtpFecType type, uint32_t streamIndex, const VrtpPacketId &packetId)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, packetId, "enter type %d, stream %d", static_cast<int>(type),
                  static_cast<int>(streamIndex));
    if (type == VRTP_FEC_RERS) {
        return std::make_unique<FecEncRers>(streamIndex, packetId);
    }
    if (type == VRTP_FEC_SEC3) {
        return std::make_unique<FecEncSec3>(streamIndex, packetId);
    }
    return nullptr;
}

FecEncBase::FecEncBase(uint32_t streamIndex, const VrtpPacketId &packetId)
    : m_streamIndex(streamIndex), m_packetId(packetId)
{
}

FecEncBase::~FecEncBase()
{
    ReleaseGroup();
}

void FecEncBase::SetCodecType(VrtpCodecType codecType)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "codecType %d", static_cast<int>(codecType));
    m_codecType = codecType;
}

void FecEncBase::SetFecType(VrtpFecType fecType, int enableArq)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "fecType %d, enableArq %d", static_cast<int>(fecType), enableArq);
    m_fecType = fecType;
    m_enableArq = enableArq;
}

// A first call should set isInit, which also seeds the calculated and peak rates; later calls
// change only the current and held rate. Rates above 100 percent are cut to 100.
void FecEncBase::SetFecInfo(uint32_t redRate, bool isInit, int enableMulti, int protectRef)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "redRate %u, isInit %d, enableMutil %d, protectRef %d", redRate,
                  isInit ? 1 : 0, enableMulti, protectRef);
    const uint32_t rate = redRate > 100 ? 100 : redRate;
    const uint64_t now = static_cast<uint64_t>(NowMs());
    std::lock_guard<std::mutex> hold(m_rateLock);
    if (isInit) {
        m_calRedRate = rate;
        m_peakRate = rate;
        m_peakTime = now;
    }
    m_redRate = rate;
    m_heldRate = rate;
    m_heldTime = now;
    // RERS does not use groups that span frames, so the request is turned off for it. m_fecType
    // must therefore be set before this call.
    m_enableMulti = m_fecType == VRTP_FEC_RERS ? 0 : static_cast<uint32_t>(enableMulti);
    m_protectRef = protectRef;
}

void FecEncBase::SetPacketSource(PacketSource source)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "packetSource %d", static_cast<int>(source));
    m_packetSource = source;
}

void FecEncBase::SetMaxDivideLength(uint32_t length)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "maxDivideLen: %u", length);
    // Zero keeps the length set before.
    if (length != 0) {
        m_maxDivideLen = length;
    }
}

// Gives back the reference taken when each packet joined the group.
void FecEncBase::ReleaseGroup()
{
    for (PacketWrapper *wrapper : m_group) {
        wrapper->Release();
    }
    m_group.clear();
    m_groupPktCount = 0;
}

// The group is released as soon as InputFrame returns, so a scheme that needs a packet longer must
// hold its own reference.
void FecEncBase::BuildGroup(GroupInfo info)
{
    InputFrame(m_group, info);
    ReleaseGroup();
}

// Appends the group's packets to media and returns the shortest header among them, or
// kRtpPacketDataSize for an empty group. The pointers are valid only while the group holds its
// references.
uint32_t FecEncBase::GroupMedia(const FecPacketList &group, std::vector<RtpPacket *> &media)
{
    uint32_t headerLength = kRtpPacketDataSize;
    for (PacketWrapper *wrapper : group) {
        RtpPacket &packet = *wrapper->m_buffer;
        const uint32_t header = MediaHeaderLength(packet);
        headerLength = header < headerLength ? header : headerLength;
        media.push_back(&packet);
    }
    return headerLength;
}

// Yields all count packets or none. On failure both vectors come back empty, and a missing pool is
// treated like an exhausted one.
bool FecEncBase::AcquireFecPackets(uint32_t count, const RtpPacket &source, bool ltrf,
                                   std::vector<PacketWrapper *> &taken, std::vector<RtpPacket *> &packets)
{
    for (uint32_t i = 0; i < count; ++i) {
        PacketWrapper *wrapper = m_pool == nullptr ? nullptr : m_pool->AcquireBuffer(m_streamIndex);
        if (wrapper == nullptr) {
            VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "AcquireBuffer failed");
            for (PacketWrapper *w : taken) {
                w->Release();
            }
            taken.clear();
            packets.clear();
            return false;
        }
        // This reference is the one DeliverFecPackets drops.
        wrapper->AddRef();
        RtpPacket &fec = *wrapper->m_buffer;
        ResetRtpPacket(fec);
        fec.sequenceNumber = source.sequenceNumber;
        fec.timestamp = source.timestamp;
        fec.refTimestamp = source.refTimestamp;
        fec.layerId = source.layerId;
        if (ltrf) {
            fec.isLtrfStream = source.isLtrfStream;
            fec.isMarkLtrf = source.isMarkLtrf;
            fec.isUseLtrf = source.isUseLtrf;
        }
        fec.isFec = 1;
        fec.streamIndex = m_streamIndex;
        taken.push_back(wrapper);
        packets.push_back(&fec);
    }
    return true;
}

// Only the first built packets are sent, but each taken one is released, so a partly failed encode
// leaks nothing. The scheme must have set length to at least headerLength, or payloadLength would
// wrap.
void FecEncBase::DeliverFecPackets(const std::vector<PacketWrapper *> &taken, uint32_t built, uint32_t headerLength)
{
    for (uint32_t i = 0; i < taken.size(); ++i) {
        if (i < built && m_deliver != nullptr) {
            RtpPacket &fec = *taken[i]->m_buffer;
            fec.payload = fec.data + headerLength;
            fec.payloadLength = fec.length - headerLength;
            (void)m_deliver->DeliverFecPacket(taken[i]);
        }
        taken[i]->Release();
    }
}

void FecEncBase::InputPacket(PacketWrapper *wrapper)
{
    if (wrapper == nullptr || wrapper->m_buffer == nullptr) {
        return;
    }
    if (m_packetSource == PACKET_SOURCE_FORWARD) {
        InputForwardPacket(wrapper);
        return;
    }
    const RtpPacket &packet = *wrapper->m_buffer;
    const uint32_t redRate = RedRate();
    // With multi-frame groups a key frame starts afresh: its first packet discards whatever is
    // still open. A rate of zero also discards the group.
    if (redRate == 0 || (m_enableMulti == 1 && packet.isKeyFrame != 0 && packet.firstPkt != 0)) {
        ReleaseGroup();
        if (redRate == 0 && m_fecNum == 0) {
            return;
        }
    }
    wrapper->AddRef();
    m_group.push_back(wrapper);
    ++m_groupPktCount;
    // Stops at zero, since the counter is unsigned and a packet may come when none is expected.
    if (m_remainPktNum > 0) {
        --m_remainPktNum;
    }
    // A group closes when it has m_pktNum packets or the frame runs out. With 5 packets left and
    // m_pktNum 3, the third packet closes one group and the fifth closes a group of 2.
    if (m_remainPktNum != 0 && m_groupPktCount != m_pktNum) {
        // A group the layout never closes (a frame without CalcFecInfo) is
        // bounded by the largest group any scheme codes.
        if (m_group.size() >= kForwardGroupMax) {
            VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "group of %u packets dropped", m_groupPktCount);
            ReleaseGroup();
        }
        return;
    }
    if (m_enableMulti == 1 && m_fecNum == 0) {
        return;  // stays open into the next frame
    }
    if (m_enableMulti > 1) {
        ReleaseGroup();
        return;
    }
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_packetId, "BuildRtp pktNum %u, orgi:%u, fecNum %d", m_groupPktCount, m_pktNum,
                  static_cast<int>(m_fecNum));
    GroupInfo info;
    // The closing packet decides the type for the whole group.
    info.type = packet.nalType == NAL_TYPE_IDR ? kGroupTypeIdr : kGroupTypeOther;
    // Groups are numbered 0, 1, 2 only if the frame has at least two; a single group has index 0
    // and sets the counter back.
    info.index = m_groupsInFrame >= 2 ? m_groupIndex : 0;
    m_groupIndex = m_groupsInFrame >= 2 ? static_cast<uint8_t>(m_groupIndex + 1) : 0;
    BuildGroup(info);
}

// Forwarded packets come without a layout, so the group's size is known only when it closes, and
// the FEC count is worked out then.
void FecEncBase::InputForwardPacket(PacketWrapper *wrapper)
{
    wrapper->AddRef();
    m_group.push_back(wrapper);
    ++m_groupPktCount;
    // RERS codes at most its media columns per group.
    const uint32_t limit = m_fecType == VRTP_FEC_RERS ? kGroupMax : kForwardGroupMax;
    if (wrapper->m_buffer->marker == 0 && m_groupPktCount < limit) {
        return;
    }
    const uint32_t n = m_groupPktCount;
    // The percentage is rounded up, then made even: a rate of 30 with 7 packets gives 309 / 100 =
    // 3, hence 4 FEC packets.
    m_fecNum = RoundUpEven((RedRate() * n + 99) / 100);
    m_pktNum = n;
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_packetId, "BuildRtp frame pktNum %u, fecNum %d", m_pktNum,
                  static_cast<int>(m_fecNum));
    BuildGroup(GroupInfo{kGroupTypeForward, 0});
}

}  // namespace vrtp
