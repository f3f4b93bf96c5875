#include "vrtp/rtcp/rtcp_sender.h"

#include <algorithm>
#include <cstring>

#include "support/securec.h"
#include "vrtp/base/byte_order.h"
#include "vrtp/base/clock.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/rtcp/rtcp_packet.h"
#include "vrtp/rtcp/rtcp_round_trip.h"

namespace vrtp {

namespace {

constexpr uint32_t kMaxCompound = kRtpPacketDataSize;  // 1500
constexpr int64_t kFirRequestGapMs = 100;
constexpr int64_t kFirRepeatMs = 3;
constexpr int64_t kFirNewSeqMs = 17;
constexpr uint32_t kTalkSccName = 0x534343;

uint32_t Name(const char *text)
{
    return BufferToUWord32(reinterpret_cast<const uint8_t *>(text));
}

void Put32(uint8_t *buf, uint32_t &pos, uint32_t value)
{
    AssignUWord32ToBuffer(buf + pos, value);
    pos += 4;
}

// The head of an XR packet of size bytes holding one block of blockBytes
// (its own head included): V=2, PT 207, the length, the sender, the block
// type, a zero byte, the block length; words minus one both.
void PutXrHead(uint8_t *buf, uint32_t &pos, uint32_t size, uint32_t ssrc, uint8_t blockType, uint32_t blockBytes)
{
    buf[pos++] = 0x80;
    buf[pos++] = kRtcpPtXr;
    AssignUWord16ToBuffer(buf + pos, static_cast<uint16_t>(size / 4 - 1));
    pos += 2;
    Put32(buf, pos, ssrc);
    buf[pos++] = blockType;
    buf[pos++] = 0;
    AssignUWord16ToBuffer(buf + pos, static_cast<uint16_t>(blockBytes / 4 - 1));
    pos += 2;
}

}  // namespace

RtcpSender::RtcpSender(uint32_t streamId) : m_streamId(streamId) {}

void RtcpSender::SendSr()
{
    CriticalSectionScoped hold(m_lock);
    m_srPending = true;
}

void RtcpSender::SendRrBlockInfo(const RTCPReportBlock &block)
{
    CriticalSectionScoped hold(m_lock);
    if (memcpy_s(&m_block, sizeof(m_block), &block, sizeof(block)) != 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "memcpy is not ok");
        return;
    }
    m_rrPending = true;
    m_blockPending = true;
}

void RtcpSender::SendNack(const std::vector<uint16_t> &list)
{
    CriticalSectionScoped hold(m_lock);
    m_nackList = list;
    m_nackPending = true;
}

void RtcpSender::SendNackMcu(const std::vector<uint16_t> &list)
{
    CriticalSectionScoped hold(m_lock);
    m_nackList = list;
    m_arqPending = true;
}

void RtcpSender::SendFirRequest()
{
    CriticalSectionScoped hold(m_lock);
    const int64_t now = NowMs();
    if (now - m_lastFirRequestMs > kFirRequestGapMs) {
        m_lastFirRequestMs = now;
        m_firPending = true;
    }
}

void RtcpSender::SendH261Request()
{
    CriticalSectionScoped hold(m_lock);
    const int64_t now = NowMs();
    if (now - m_lastFirRequestMs > kFirRequestGapMs) {
        m_lastFirRequestMs = now;
        m_h261Pending = true;
    }
}

void RtcpSender::SendTmmbr(uint32_t kbps)
{
    CriticalSectionScoped hold(m_lock);
    m_tmmbrKbps = kbps;
    m_tmmbrPending = true;
}

void RtcpSender::SendTmmbn(uint32_t kbps)
{
    CriticalSectionScoped hold(m_lock);
    m_tmmbnKbps = kbps;
    m_tmmbnPending = true;
}

void RtcpSender::SetRecvLtrfTs(uint32_t timestamp)
{
    CriticalSectionScoped hold(m_lock);
    if (timestamp != 0 && timestamp != m_ltrfTs) {
        m_ltrfTs = timestamp;
        m_ltrfNew = true;
    }
}

void RtcpSender::OnReceivedRPSI(uint32_t value)
{
    CriticalSectionScoped hold(m_lock);
    m_rpsiAckValue = value;
    m_rpsiAckPending = true;
}

void RtcpSender::OnReceivedRpsiAck()
{
    CriticalSectionScoped hold(m_lock);
    m_ltrfAcked = true;
}

void RtcpSender::PrepareApp(uint8_t subType, const char *name, const uint8_t *data, uint16_t length)
{
    m_appSubType = subType;
    m_appName = Name(name);
    m_appLength = 0;
    if (length > sizeof(m_appData) || (length > 0 && memcpy_s(m_appData, sizeof(m_appData), data, length) != 0)) {
        VRTP_TRACE(VRTP_LOG_ERROR, "memcpy_s fails.");
        return;
    }
    m_appLength = length;
}

void RtcpSender::SendBweParamForRl(const NetRecvStateForRl &state)
{
    CriticalSectionScoped hold(m_lock);
    PrepareApp(21, "VLRL", reinterpret_cast<const uint8_t *>(&state), sizeof(state));
    m_appPending = true;
}

void RtcpSender::SetPktBitList(uint16_t begin, uint16_t end, const uint8_t *bits)
{
    CriticalSectionScoped hold(m_lock);
    if (bits == nullptr || memcpy_s(m_xrBits, sizeof(m_xrBits), bits, sizeof(m_xrBits)) != 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "memcpy_s fails.");
        return;
    }
    m_xrBegin = begin;
    m_xrEnd = end;
    const int32_t n = static_cast<int16_t>(static_cast<uint16_t>(end - begin)) + 1;
    int32_t chunkBytes = 0;
    if (n > 0) {
        const int32_t rest = n % 15;
        chunkBytes = 2 * (n / 15) + (rest > 6 ? 2 : (rest >= 1 ? 1 : 0));
    }
    // The chunks come from the kept list: never more than it holds.
    if (chunkBytes > static_cast<int32_t>(kBitListSize)) {
        VRTP_TRACE(VRTP_LOG_WARNING, "bit list of %d packets cut to %u bytes", n, kBitListSize);
        chunkBytes = kBitListSize;
    }
    m_xrChunkBytes = static_cast<uint16_t>(chunkBytes);
    m_xrPending = true;
}

void RtcpSender::SendSIPAPP(uint8_t value, uint16_t length)
{
    CriticalSectionScoped hold(m_lock);
    VRTP_TRACE(VRTP_LOG_INFO, "Send SIP");
    const uint8_t data[1] = {value};
    PrepareApp(18, "VLTR", data, 1);
    m_appLength = length < sizeof(m_appData) ? length : static_cast<uint16_t>(sizeof(m_appData));
}

void RtcpSender::SendSIPAckAPP(uint8_t value, uint16_t length)
{
    CriticalSectionScoped hold(m_lock);
    VRTP_TRACE(VRTP_LOG_INFO, "Send SIPACK");
    const uint8_t data[1] = {value};
    PrepareApp(19, "VLTR", data, 1);
    m_appLength = length < sizeof(m_appData) ? length : static_cast<uint16_t>(sizeof(m_appData));
}

void RtcpSender::PutNackdata(const uint8_t *data, uint16_t length)
{
    CriticalSectionScoped hold(m_lock);
    PrepareApp(23, "VLGG", data, length);
}

void RtcpSender::SetSIPAppItem(uint8_t subType, uint32_t name, const uint8_t *, uint32_t)
{
    CriticalSectionScoped hold(m_lock);
    if (m_talkIndex >= kTalkAppSlots) {
        VRTP_TRACE(VRTP_LOG_ERROR, "m_sipTalkAppIndex(%d) > size(%d)", m_talkIndex, kTalkAppSlots);
        return;
    }
    m_talkSubType = subType;
    m_talkNames[m_talkIndex] = name;
    if (name == kTalkSccName) {
        m_talkWords[m_talkIndex] = 0;
    }
    VRTP_TRACE(VRTP_LOG_INFO, "#SIP# Send subtype:%d, index:%d, name:0x%x", subType, m_talkIndex, name);
}

void RtcpSender::ClearSipAppItems()
{
    CriticalSectionScoped hold(m_lock);
    (void)memset_s(m_talkNames, sizeof(m_talkNames), 0, sizeof(m_talkNames));
    (void)memset_s(m_talkWords, sizeof(m_talkWords), 0, sizeof(m_talkWords));
    m_talkIndex = 0;
}

void RtcpSender::SendRrtr()
{
    CriticalSectionScoped hold(m_lock);
    m_rrtrPending = true;
}

void RtcpSender::OnReceivedRrtr(uint32_t ssrc, uint32_t lastRr, uint32_t arrival)
{
    CriticalSectionScoped hold(m_lock);
    uint32_t slot = m_dlrrCount;
    for (uint32_t i = 0; i < m_dlrrCount; ++i) {
        if (m_dlrr[i].ssrc == ssrc) {
            slot = i;
            break;
        }
    }
    if (slot == kDlrrReceivers) {
        // Full: the receiver heard from longest ago makes room.
        slot = 0;
        for (uint32_t i = 1; i < m_dlrrCount; ++i) {
            if (static_cast<int32_t>(m_dlrr[i].arrival - m_dlrr[slot].arrival) < 0) {
                slot = i;
            }
        }
    } else if (slot == m_dlrrCount) {
        ++m_dlrrCount;
    }
    m_dlrr[slot] = DlrrEntry{ssrc, lastRr, arrival, true};
}

bool RtcpSender::SentRrtr(uint32_t lastRr)
{
    CriticalSectionScoped hold(m_lock);
    if (lastRr == 0) {
        return false;
    }
    for (const uint32_t sent : m_rrtrSent) {
        if (sent == lastRr) {
            return true;
        }
    }
    return false;
}

bool RtcpSender::DlrrPending() const
{
    for (uint32_t i = 0; i < m_dlrrCount; ++i) {
        if (m_dlrr[i].pending) {
            return true;
        }
    }
    return false;
}

bool RtcpSender::EventExistLocked() const
{
    return m_srPending || m_rrPending || m_nackPending || m_arqPending || m_firPending || m_h261Pending ||
           m_tmmbrPending || m_tmmbnPending || m_ltrfNew || m_rpsiAckPending || m_appPending || m_xrPending ||
           m_rrtrPending;
}

bool RtcpSender::EventExist()
{
    CriticalSectionScoped hold(m_lock);
    return EventExistLocked();
}

void RtcpSender::SetLocalSsrc(uint32_t ssrc)
{
    CriticalSectionScoped hold(m_lock);
    VRTP_TRACE(VRTP_LOG_INFO, "enter ssrc 0x%x", ssrc);
    m_localSsrc = ssrc;
}

void RtcpSender::SetRemoteSsrc(uint32_t ssrc)
{
    CriticalSectionScoped hold(m_lock);
    VRTP_TRACE(VRTP_LOG_INFO, "remoteSsrc 0x%x", ssrc);
    m_remoteSsrc = ssrc;
}

void RtcpSender::SetRtcpCName(const std::string &name)
{
    CriticalSectionScoped hold(m_lock);
    VRTP_TRACE(VRTP_LOG_INFO, "enter name %s", name.c_str());
    m_cname = name.substr(0, 255);
}

uint32_t RtcpSender::SSRC()
{
    CriticalSectionScoped hold(m_lock);
    return m_localSsrc;
}

uint32_t RtcpSender::GetSndFirRequestCount()
{
    CriticalSectionScoped hold(m_lock);
    return m_firRequestCount;
}

uint16_t RtcpSender::NackPacketsBuilt()
{
    CriticalSectionScoped hold(m_lock);
    return m_nackPackets;
}

int64_t RtcpSender::GetLastSrSendTime(uint32_t lastSr)
{
    CriticalSectionScoped hold(m_lock);
    if (lastSr == 0 || m_srSendTime[0] == 0) {
        return 0;
    }
    for (uint32_t i = 0; i < kSrHistory; ++i) {
        if (m_srNtpMiddle[i] == lastSr) {
            return m_srSendTime[i];
        }
    }
    return 0;
}

int32_t RtcpSender::AddReportBlock(uint8_t *buf, uint32_t &pos, const RTCPReportBlock &block)
{
    if (pos + 24 >= kMaxCompound) {
        return -1;
    }
    Put32(buf, pos, m_remoteSsrc);
    buf[pos++] = block.fractionLost;
    AssignUWord24ToBuffer(buf + pos, block.cumulativeLost);
    pos += 3;
    Put32(buf, pos, block.extendedHighestSeq);
    Put32(buf, pos, block.jitter * 90);
    Put32(buf, pos, block.lastSr);
    Put32(buf, pos, block.delaySinceLastSr);
    return 0;
}

int32_t RtcpSender::BuildSR(uint8_t *buf, uint32_t &pos)
{
    if (pos + 60 >= kMaxCompound) {
        return -2;
    }
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    CurrentNTP(seconds, fraction);
    for (uint32_t i = kSrHistory - 1; i > 0; --i) {
        m_srNtpMiddle[i] = m_srNtpMiddle[i - 1];
        m_srSendTime[i] = m_srSendTime[i - 1];
    }
    m_srNtpMiddle[0] = (seconds << 16) | (fraction >> 16);
    m_srSendTime[0] = ConvertNTPTimeToMS(seconds, fraction);
    VRTP_TRACE(VRTP_LOG_DEBUG, "m_lastSendRepor %u ntpSec %u NtpFrac %u", m_srNtpMiddle[0], seconds, fraction);
    const uint32_t start = pos;
    buf[pos++] = 0x80;
    buf[pos++] = kRtcpPtSr;
    pos += 2;
    Put32(buf, pos, m_localSsrc);
    Put32(buf, pos, seconds);
    Put32(buf, pos, fraction);
    Put32(buf, pos, seconds * 90000U + (fraction / 429496U) * 9U);
    Put32(buf, pos, m_packetCount);
    Put32(buf, pos, m_octetCount);
    if (m_remoteSsrc != 0) {
        if (AddReportBlock(buf, pos, m_block) != 0) {
            return -1;
        }
        buf[start] = 0x81;
    }
    if (pos + 8 >= kMaxCompound) {
        return -1;
    }
    AssignUWord16ToBuffer(buf + start + 2, static_cast<uint16_t>((pos - start) / 4 - 1));
    return 0;
}

int32_t RtcpSender::BuildRR(uint8_t *buf, uint32_t &pos, const RTCPReportBlock *block)
{
    if (pos + 40 >= kMaxCompound) {
        return -2;
    }
    const uint32_t start = pos;
    buf[pos++] = 0x80;
    buf[pos++] = kRtcpPtRr;
    pos += 2;
    Put32(buf, pos, m_localSsrc);
    if (block != nullptr) {
        if (AddReportBlock(buf, pos, *block) != 0) {
            return -1;
        }
        buf[start] = 0x81;
    }
    if (pos + 8 >= kMaxCompound) {
        return -1;
    }
    AssignUWord16ToBuffer(buf + start + 2, static_cast<uint16_t>((pos - start) / 4 - 1));
    return 0;
}

int32_t RtcpSender::BuildSDEC(uint8_t *buf, uint32_t &pos)
{
    const auto length = static_cast<uint32_t>(m_cname.size() > 255 ? 255 : m_cname.size());
    if (pos + length + 12 > kMaxCompound - 1) {
        return -2;
    }
    const uint32_t start = pos;
    buf[pos++] = 0x81;
    buf[pos++] = kRtcpPtSdes;
    pos += 2;
    Put32(buf, pos, m_localSsrc);
    buf[pos++] = 1;
    buf[pos++] = static_cast<uint8_t>(length);
    (void)memcpy_s(buf + pos, kMaxCompound - pos, m_cname.data(), length);
    pos += length;
    // 1 to 4 zero bytes up to the next 32-bit boundary.
    uint32_t zeros = 4 - (length + 2) % 4;
    for (uint32_t i = 0; i < zeros; ++i) {
        buf[pos++] = 0;
    }
    AssignUWord16ToBuffer(buf + start + 2, static_cast<uint16_t>((length + zeros + 10) / 4 - 1));
    return 0;
}

int32_t RtcpSender::BuildFIR(uint8_t *buf, uint32_t &pos)
{
    if (pos + 20 > kMaxCompound - 1) {
        return -2;
    }
    const int64_t now = NowMs();
    if (now - m_lastFirSentMs < kFirRepeatMs) {
        return 0;
    }
    if (now - m_lastFirSentMs >= kFirNewSeqMs) {
        ++m_firSeq;
        m_lastFirSentMs = now;
    }
    buf[pos++] = 0x84;
    buf[pos++] = kRtcpPtPsfb;
    buf[pos++] = 0;
    buf[pos++] = 4;
    Put32(buf, pos, m_localSsrc);
    Put32(buf, pos, 0);
    Put32(buf, pos, m_remoteSsrc);
    buf[pos++] = m_firSeq;
    buf[pos++] = 0;
    buf[pos++] = 0;
    buf[pos++] = 0;
    return 0;
}

int32_t RtcpSender::BuildFIRH261(uint8_t *buf, uint32_t &pos)
{
    if (pos + 8 > kMaxCompound - 1) {
        return -2;
    }
    buf[pos++] = 0x81;
    buf[pos++] = kRtcpPtH261Fir;
    buf[pos++] = 0;
    buf[pos++] = 1;
    Put32(buf, pos, m_localSsrc);
    m_lastFirSentMs = NowMs();
    return 0;
}

int32_t RtcpSender::BuildTMMB(uint8_t *buf, uint32_t &pos, uint8_t format, uint32_t kbps)
{
    if (pos + 20 > kMaxCompound - 1) {
        return -2;
    }
    if (format == 4) {
        VRTP_TRACE(VRTP_LOG_INFO, "Send TMMBN %d", kbps);
    }
    const uint64_t bitrate = static_cast<uint64_t>(kbps) * 1000;
    uint32_t exponent = 0;
    for (uint32_t e = 0; e < 64; ++e) {
        if ((static_cast<uint64_t>(0x1FFFF) << e) >= bitrate) {
            exponent = e;
            break;
        }
    }
    const auto mantissa = static_cast<uint32_t>(bitrate >> exponent);
    const uint32_t overhead = 0;
    buf[pos++] = static_cast<uint8_t>(0x80 | format);
    buf[pos++] = kRtcpPtRtpfb;
    buf[pos++] = 0;
    buf[pos++] = 4;
    Put32(buf, pos, m_localSsrc);
    Put32(buf, pos, 0);
    Put32(buf, pos, m_remoteSsrc);
    buf[pos++] = static_cast<uint8_t>((exponent << 2) | ((mantissa >> 15) & 0x03));
    buf[pos++] = static_cast<uint8_t>(mantissa >> 7);
    buf[pos++] = static_cast<uint8_t>(((mantissa & 0x7F) << 1) | ((overhead >> 8) & 0x01));
    buf[pos++] = static_cast<uint8_t>(overhead);
    return 0;
}

int32_t RtcpSender::BuildRPSI(uint8_t *buf, uint32_t &pos, uint8_t format, uint32_t value)
{
    if (pos + (format == 3 ? 24U : 16U) > kMaxCompound - 1) {
        return -2;
    }
    buf[pos++] = static_cast<uint8_t>(0x80 | format);
    buf[pos++] = kRtcpPtPsfb;
    buf[pos++] = 0;
    buf[pos++] = 3;
    Put32(buf, pos, m_localSsrc);
    Put32(buf, pos, m_remoteSsrc);
    Put32(buf, pos, value);
    return 0;
}

int32_t RtcpSender::BuildAPP(uint8_t *buf, uint32_t &pos)
{
    const uint32_t padded = (m_appLength + 3U) / 4 * 4;
    if (pos + m_appLength + 12 > kMaxCompound - 1 || pos + padded + 12 > kMaxCompound) {
        return -2;
    }
    buf[pos++] = static_cast<uint8_t>(0x80 | (m_appSubType & 0x1F));
    buf[pos++] = kRtcpPtApp;
    AssignUWord16ToBuffer(buf + pos, static_cast<uint16_t>(2 + padded / 4));
    pos += 2;
    Put32(buf, pos, m_localSsrc);
    Put32(buf, pos, m_appName);
    (void)memcpy_s(buf + pos, kMaxCompound - pos, m_appData, m_appLength);
    pos += m_appLength;
    for (uint32_t i = m_appLength; i < padded; ++i) {
        buf[pos++] = 0;
    }
    return 0;
}

int32_t RtcpSender::BuildXR(uint8_t *buf, uint32_t &pos)
{
    const uint32_t words = (m_xrChunkBytes + 3U) / 4;
    if (pos + m_xrChunkBytes + 12 > kMaxCompound - 1 || pos + 20 + 4 * words > kMaxCompound) {
        return -2;
    }
    const uint32_t total = 20 + 4 * words;
    buf[pos++] = 0x80;
    buf[pos++] = kRtcpPtXr;
    AssignUWord16ToBuffer(buf + pos, static_cast<uint16_t>(total / 4 - 1));
    pos += 2;
    Put32(buf, pos, m_localSsrc);
    buf[pos++] = 1;
    buf[pos++] = 0;
    AssignUWord16ToBuffer(buf + pos, static_cast<uint16_t>(total / 4 - 3));
    pos += 2;
    Put32(buf, pos, m_remoteSsrc);
    AssignUWord16ToBuffer(buf + pos, m_xrBegin);
    AssignUWord16ToBuffer(buf + pos + 2, m_xrEnd);
    pos += 4;
    // Bit-vector chunks: bit 15 set, 15 packet bits each.
    for (uint32_t i = 0; i < 2 * words; ++i) {
        buf[pos++] = static_cast<uint8_t>(m_xrBits[2 * i] | 0x80);
        buf[pos++] = m_xrBits[2 * i + 1];
    }
    return 0;
}

// XR with one Receiver Reference Time block (RFC 3611 4.4): 20 bytes.
int32_t RtcpSender::BuildRRTR(uint8_t *buf, uint32_t &pos)
{
    constexpr uint32_t kSize = 8 + kXrRrtrBlockSize;
    if (pos + kSize > kMaxCompound - 1) {
        return -2;
    }
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    CurrentNTP(seconds, fraction);
    std::copy_backward(m_rrtrSent, m_rrtrSent + kRrtrHistory - 1, m_rrtrSent + kRrtrHistory);
    m_rrtrSent[0] = NtpMiddle(seconds, fraction);
    PutXrHead(buf, pos, kSize, m_localSsrc, kXrBlockRrtr, kXrRrtrBlockSize);
    Put32(buf, pos, seconds);
    Put32(buf, pos, fraction);
    return 0;
}

// XR with one DLRR block (RFC 3611 4.5): a sub-block per receiver whose
// RRTR is not answered yet, its delay the time since that RRTR arrived.
int32_t RtcpSender::BuildDLRR(uint8_t *buf, uint32_t &pos)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_dlrrCount; ++i) {
        count += m_dlrr[i].pending ? 1U : 0U;
    }
    const uint32_t size = 12 + kXrDlrrSubBlockSize * count;
    if (pos + size > kMaxCompound - 1) {
        return -2;
    }
    const uint32_t now = NtpMiddleNow();
    PutXrHead(buf, pos, size, m_localSsrc, kXrBlockDlrr, size - 8);
    for (uint32_t i = 0; i < m_dlrrCount; ++i) {
        DlrrEntry &entry = m_dlrr[i];
        if (!entry.pending) {
            continue;
        }
        entry.pending = false;
        Put32(buf, pos, entry.ssrc);
        Put32(buf, pos, entry.lastRr);
        Put32(buf, pos, now - entry.arrival);
    }
    return 0;
}

int32_t RtcpSender::BuildNACK(uint8_t *buf, uint32_t &pos, std::vector<uint16_t> &list)
{
    if (pos + 16 > kMaxCompound - 1) {
        return -2;
    }
    const uint32_t start = pos;
    buf[pos++] = 0x81;
    buf[pos++] = kRtcpPtRtpfb;
    pos += 2;
    Put32(buf, pos, m_localSsrc);
    Put32(buf, pos, m_remoteSsrc);
    size_t i = 0;
    uint32_t fcis = 0;
    bool full = false;
    while (i < list.size() && fcis < kMaxNackFci) {
        if (pos + 4 > kMaxCompound) {
            full = true;
            break;
        }
        const uint16_t pid = list[i++];
        uint16_t blp = 0;
        while (i < list.size() && static_cast<int16_t>(static_cast<uint16_t>(pid + 16 - list[i])) >= 1) {
            const auto bit = static_cast<uint16_t>(list[i] - pid - 1);
            if (bit < 16) {
                blp = static_cast<uint16_t>(blp | (1U << bit));
            }
            ++i;
        }
        AssignUWord16ToBuffer(buf + pos, pid);
        AssignUWord16ToBuffer(buf + pos + 2, blp);
        pos += 4;
        ++fcis;
    }
    buf[start + 2] = 0;
    buf[start + 3] = static_cast<uint8_t>(fcis + 2);
    ++m_nackPackets;
    if (full) {
        // The packet closes with what fit; the rest stays for the next
        // compound.
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i));
        return -2;
    }
    list.clear();
    return 0;
}

int32_t RtcpSender::BuildNACKMCU(uint8_t *buf, uint32_t &pos, const std::vector<uint16_t> &list)
{
    // The whole 84-byte block must fit.
    if (list.empty() || pos + kArqBlockSize > kMaxCompound) {
        return -2;
    }
    uint8_t *block = buf + pos;
    (void)memset_s(block, kArqBlockSize, 0, kArqBlockSize);
    (void)memcpy_s(block, kArqBlockSize, kArqMagic, sizeof(kArqMagic));
    AssignUWord16ToBuffer(block + 4, static_cast<uint16_t>(kArqBlockSize));
    const uint16_t base = list[0];
    uint32_t mask = 1;
    for (size_t i = 1; i < list.size(); ++i) {
        if (list[i] < base || list[i] - base >= 32) {
            break;
        }
        mask |= 1U << (list[i] - base);
    }
    AssignUWord32ToBuffer(block + 32, base);
    AssignUWord32ToBuffer(block + 36, mask);
    AssignUWord32ToBuffer(block + 40, m_remoteSsrc);
    pos += kArqBlockSize;
    return 0;
}

int32_t RtcpSender::BuildRtcp(uint32_t packetCount, uint32_t octetCount, RtpPacket &packet)
{
    CriticalSectionScoped hold(m_lock);
    if (!EventExistLocked()) {
        return -1;
    }
    m_packetCount = packetCount;
    m_octetCount = octetCount;
    uint8_t *buf = packet.data;
    (void)memset_s(buf, kMaxCompound, 0, kMaxCompound);
    uint32_t pos = 0;
    if (!m_srPending && !m_rrPending) {
        m_rrPending = true;
    }
    int32_t ret = 0;
    // Each step: a -1 fails the compound, a -2 (no room) sends what was built.
    auto step = [&ret](int32_t result) {
        ret = result;
        return result == 0;
    };
    do {
        if (m_srPending) {
            m_srPending = false;
            if (!step(BuildSR(buf, pos)) || !step(BuildSDEC(buf, pos))) {
                break;
            }
        } else {
            m_rrPending = false;
            const RTCPReportBlock *block = m_blockPending ? &m_block : nullptr;
            m_blockPending = false;
            if (!step(BuildRR(buf, pos, block)) || (!m_cname.empty() && !step(BuildSDEC(buf, pos)))) {
                break;
            }
        }
        if (m_firPending) {
            m_firPending = false;
            ++m_firRequestCount;
            if (!step(BuildFIR(buf, pos))) {
                break;
            }
        } else if (m_h261Pending) {
            m_h261Pending = false;
            ++m_firRequestCount;
            if (!step(BuildFIRH261(buf, pos))) {
                break;
            }
        } else {
            if (m_tmmbrPending) {
                m_tmmbrPending = false;
                if (!step(BuildTMMB(buf, pos, 3, m_tmmbrKbps))) {
                    break;
                }
            }
            if (m_tmmbnPending) {
                m_tmmbnPending = false;
                if (!step(BuildTMMB(buf, pos, 4, m_tmmbnKbps))) {
                    break;
                }
            }
        }
        if (m_ltrfNew) {
            m_ltrfNew = false;
            m_ltrfAcked = false;
            if (!step(BuildRPSI(buf, pos, 3, m_ltrfTs))) {
                break;
            }
        } else if (m_ltrfTs != 0 && !m_ltrfAcked) {
            if (!step(BuildRPSI(buf, pos, 3, m_ltrfTs))) {
                break;
            }
        }
        if (m_rpsiAckPending) {
            m_rpsiAckPending = false;
            VRTP_TRACE(VRTP_LOG_DEBUG, "send RPSIACK,pictureID:%d", m_rpsiAckValue);
            if (!step(BuildRPSI(buf, pos, 6, m_rpsiAckValue))) {
                break;
            }
        }
        if (m_appPending) {
            m_appPending = false;
            if (!step(BuildAPP(buf, pos))) {
                break;
            }
        }
        if (m_xrPending) {
            m_xrPending = false;
            if (!step(BuildXR(buf, pos))) {
                break;
            }
        }
        // Each in an XR packet of its own: a Loss RLE block reaches to the
        // end of its packet for the parser.
        if (m_rrtrPending) {
            if (!step(BuildRRTR(buf, pos))) {
                break;
            }
            m_rrtrPending = false;
        }
        if (DlrrPending() && !step(BuildDLRR(buf, pos))) {
            break;
        }
        if (m_nackPending || m_arqPending) {
            if (m_nackList.size() > kMaxNackNumbers) {
                m_nackList.resize(kMaxNackNumbers);
            }
            if (m_nackPending) {
                ret = BuildNACK(buf, pos, m_nackList);
            } else {
                ret = BuildNACKMCU(buf, pos, m_nackList);
            }
            if (ret == 0) {
                m_nackPending = false;
                m_arqPending = false;
                m_nackList.clear();
            }
        }
    } while (false);
    if (ret == -1) {
        return -1;
    }
    if (pos == 0) {
        return -1;
    }
    packet.length = pos;
    return 0;
}

}  // namespace vrtp
