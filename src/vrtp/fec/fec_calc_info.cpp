// The per-frame group layout: how many packets each NAL unit of a frame is
// cut into, and how those packets form groups with how much FEC.
#include <algorithm>

#include "vrtp/fec/fec_enc_base.h"
#include "vrtp/base/log_trace.h"

namespace vrtp {

namespace {

constexpr uint32_t kRawSei = 6;
constexpr uint32_t kRawAud = 9;

bool IsParameterSet(const NalInfo &nal)
{
    return nal.streamNalType == NAL_TYPE_VPS || nal.streamNalType == NAL_TYPE_SPS ||
           nal.streamNalType == NAL_TYPE_PPS;
}

bool IsSkipped(const NalInfo &nal)
{
    return nal.nalType == kRawSei || nal.nalType == kRawAud;
}

uint32_t CeilDiv(uint32_t a, uint32_t b)
{
    // A frame with no packets gives a group count of 0, which then serves as the divisor; the
    // check turns that into 0.
    return b == 0 ? 0 : (a + b - 1) / b;
}

}  // namespace

uint32_t FecEncBase::CalcMinPktNum(const VrtpFrameInfo &frame, uint32_t r, bool ltrfMode) const
{
    uint32_t n = 0;
    if (r == 0) {
        n = 1;
    } else if (r < 30) {
        n = 6;
    } else if (r >= 100 && frame.height >= 270 && frame.length > 3000) {
        n = 12;
    } else {
        n = frame.length > 1500 ? 8 : 6;
    }
    // A rate of 100, height 720 and 5000 bytes give 12, halved to 6 in ltrfMode; a rate of 0 gives
    // 1, halved to 0, which asks for no extra splitting.
    return ltrfMode ? n >> 1 : n;
}

uint32_t FecEncBase::CalcGroupFecNum() const
{
    return std::min(CeilDiv(m_redRate * kGroupMax, 100), kMaxFecPerGroup);
}

// Fills pktLen for each NAL unit that is not skipped and adds the packet count to total, which the
// caller must start at 0. maxNal returns the unit to cut further if the layout needs more packets.
int32_t FecEncBase::CalcPktLen(const std::vector<NalInfo> &nals, FrameFecInfo &info, uint32_t *counts,
                               uint32_t &maxNal, uint32_t &total, uint32_t minTotal) const
{
    const uint32_t count = static_cast<uint32_t>(nals.size());
    maxNal = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const NalInfo &nal = nals[i];
        if (IsParameterSet(nal)) {
            info.pktLen[i] = nal.size;
            counts[i] = 1;
            ++total;
            // Counting leading parameter sets moves maxNal past them, so that after VPS, SPS and
            // PPS it points at unit 3.
            ++maxNal;
        } else if (IsSkipped(nal)) {
            counts[i] = 0;
        } else {
            const uint32_t c = std::max(1U, CeilDiv(nal.size, m_maxDivideLen));
            // Dividing down and adding 1 makes c pieces cover the unit: 2500 bytes at a limit of
            // 1000 give 3 pieces of 834.
            info.pktLen[i] = nal.size / c + 1;
            counts[i] = c;
            total += c;
            if (nal.size > nals[0].size) {
                maxNal = i;
            }
        }
    }
    while (total < minTotal) {
        for (uint32_t i = 0; i < count; ++i) {
            if (!IsParameterSet(nals[i]) && !IsSkipped(nals[i]) && info.pktLen[i] > info.pktLen[0]) {
                maxNal = i;
            }
        }
        // With parameter sets alone maxNal equals the unit count, so there is nothing to split and
        // the index would run past the units.
        if (maxNal >= kMaxFrameNalUnits || maxNal >= count) {
            VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "Error maxNal %d, nalInfoVec.size %d",
                          static_cast<int>(maxNal), static_cast<int>(count));
            return -1;
        }
        ++counts[maxNal];
        ++total;
        // A lone 2000-byte unit raised from 2 to 6 pieces drops from 1001 to 334 bytes each.
        info.pktLen[maxNal] = nals[maxNal].size / counts[maxNal] + 1;
    }
    return 0;
}

int32_t FecEncBase::CalcRersInfo(const VrtpFrameInfo &frame, const std::vector<NalInfo> &nals, FrameFecInfo &info,
                                 uint32_t &total)
{
    // With redundancy on, the group size left by the previous call is the minimum, so it is read
    // before m_pktNum is overwritten below.
    const uint32_t minTotal = m_redRate != 0 ? m_pktNum : 1;
    m_avgFrameLen = m_avgFrameLen == 0 ? frame.length : (m_avgFrameLen + frame.length) / 2;
    uint32_t counts[kMaxFrameNalUnits] = {};
    uint32_t maxNal = 0;
    if (CalcPktLen(nals, info, counts, maxNal, total, minTotal) != 0) {
        return -1;
    }
    if (frame.frameType == 1 && m_redRate == 0) {
        m_redRate = 25;
    }
    m_groupsInFrame = static_cast<uint8_t>(CeilDiv(total, kGroupMax));
    // Rounded up, so 31 packets in 3 groups count as 11 per group.
    m_pktNum = CeilDiv(total, m_groupsInFrame);
    m_fecNum = CeilDiv(m_redRate * m_pktNum, 100);
    m_groupIndex = 0;
    info.pktNum = static_cast<uint16_t>(m_pktNum);
    info.fecNum = static_cast<uint16_t>(m_fecNum);
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_packetId, "CalcRersInfo::final m_redRate:%u, packetNum:%u, fecNum:%u",
                  m_redRate, m_pktNum, m_fecNum);
    return 0;
}

int32_t FecEncBase::CalcSec3Info(const VrtpFrameInfo &frame, const std::vector<NalInfo> &nals, FrameFecInfo &info,
                                 bool ltrfMode, uint32_t &total)
{
    uint32_t r = m_redRate;
    if (m_lastRtt >= 351 && r <= 25 && (frame.layerId == 2 || frame.layerId == 3)) {
        // Only the local rate is raised: 0 becomes 25 here, lifting the minimum from 1 to 6
        // packets outside ltrfMode, while m_redRate stays as it was.
        r = 25;
    }
    const uint32_t minTotal = CalcMinPktNum(frame, r, ltrfMode);
    uint32_t counts[kMaxFrameNalUnits] = {};
    uint32_t maxNal = 0;
    if (CalcPktLen(nals, info, counts, maxNal, total, minTotal) != 0) {
        return -1;
    }
    if (total > kGroupMax && total % kGroupMax != 0) {
        if (maxNal >= nals.size()) {
            VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "Error maxNal %d, nalInfoVec.size %d",
                          static_cast<int>(maxNal), static_cast<int>(nals.size()));
            return -1;
        }
        // 30 packets get 6 more and reach 36; the extra ones all come from cutting unit maxNal
        // finer.
        const uint32_t add = 12 - total % 12;
        counts[maxNal] += add;
        info.pktLen[maxNal] = CeilDiv(nals[maxNal].size, counts[maxNal]);
        total += add;
    }
    if (m_enableMulti != 0) {
        CalcMultiInfo(frame, total, info);
        m_groupsInFrame = 1;
        m_groupIndex = 0;
        return 0;
    }
    m_groupsInFrame = static_cast<uint8_t>(CeilDiv(total, kGroupMax));
    m_pktNum = CeilDiv(total, m_groupsInFrame);
    m_fecNum = std::min(CeilDiv(r * m_pktNum, 100), kMaxFecPerGroup);
    m_groupIndex = 0;
    info.pktNum = static_cast<uint16_t>(m_pktNum);
    info.fecNum = static_cast<uint16_t>(m_fecNum);
    return 0;
}

// Lets a small frame wait for the next one so that the FEC count is worked out over both.
// m_multiCount is 1 while a frame waits and m_multiSavedPktNum holds its packet count: frames of 5
// and then 6 packets give 5 with no FEC, then a group of 11, capped at kGroupMax, with FEC.
void FecEncBase::CalcMultiInfo(const VrtpFrameInfo &frame, uint32_t total, FrameFecInfo &info)
{
    if (frame.frameType == 1) {
        // Keeps a frame of type 1 from joining one that is still waiting.
        m_multiCount = 0;
    }
    const uint32_t d = CalcGroupFecNum();
    bool join = false;
    if (m_redRate < 67 || frame.height <= 269) {
        const uint32_t before = m_multiCount++;
        if (before != 1) {
            if (total < 25) {
                m_pktNum = total;
                m_fecNum = 0;
                m_multiSavedPktNum = total;
            } else {
                m_pktNum = kGroupMax;
                m_fecNum = d;
                m_multiCount = 0;
            }
        } else {
            join = true;
        }
    } else if (m_multiCount != 1) {
        // This branch does not advance the counter, so the join below it needs a frame left
        // waiting by the branch above.
        m_pktNum = kGroupMax;
        m_fecNum = d;
    } else {
        join = true;
    }
    if (join) {
        m_pktNum = std::min(total + m_multiSavedPktNum, kGroupMax);
        m_fecNum = std::min(CeilDiv(m_redRate * m_pktNum, 100), kMaxFecPerGroup);
        m_multiCount = 0;
    }
    info.pktNum = static_cast<uint16_t>(m_pktNum);
    info.fecNum = static_cast<uint16_t>(m_fecNum);
}

int32_t FecEncBase::CalcFecInfo(const VrtpFrameInfo &frame, const std::vector<NalInfo> &nals, FrameFecInfo &info,
                                bool ltrfMode)
{
    if (nals.empty()) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "No nal");
        return -1;
    }
    if (nals.size() > kMaxFrameNalUnits) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "no expect nalInfoVec.size:%d ", static_cast<int>(nals.size()));
        return -1;
    }
    // The lock spans the whole calculation, since both schemes read and change the rate and group
    // members together.
    std::lock_guard<std::mutex> hold(m_rateLock);
    uint32_t total = 0;
    if (m_fecType == VRTP_FEC_RERS) {
        if (CalcRersInfo(frame, nals, info, total) != 0) {
            return -1;
        }
    } else if (m_fecType == VRTP_FEC_SEC3) {
        if (CalcSec3Info(frame, nals, info, ltrfMode, total) != 0) {
            return -1;
        }
    }
    info.redRate = static_cast<uint16_t>(m_redRate);
    m_remainPktNum = total;
    m_pktNum = info.pktNum;
    // The members are set from info last, so they match what the caller is handed apart from
    // RoundUpEven on the FEC count.
    m_fecNum = RoundUpEven(info.fecNum);
    return 0;
}

}  // namespace vrtp
