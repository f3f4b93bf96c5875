// Fragment sizes and FEC grouping of one access unit: how many packets each
// NAL unit is cut into (at least the minimum the redundancy asks for,
// replanned to a multiple of 12 past the group maximum), how many media
// packets form the FEC group and how many FEC packets protect it, and the
// deferral that joins a small frame's packets with the next frame's.
#include "video_engine/netate/netate_divide.h"

namespace vme_v_netate {

namespace {

// FEC packets for x = packets x rate: (x + 99) / 100, at most 12.
uint32_t Capped(uint32_t x)
{
    // Rounds up: 24 packets at 30 percent are 720, which gives 8. From 1101 on the result stays at
    // 12, and a rate of 0 gives 0.
    return x + 99 < 1200 ? (x + 99) / 100 : 12;
}

bool ParameterSet(uint8_t type, bool h264)
{
    return h264 ? (type == 7 || type == 8) : (type >= 32 && type <= 34);
}

// Units never split further to reach the minimum packet count.
bool KeptWhole(uint8_t type, bool h264)
{
    // For H.264 this covers SEI, SPS, PPS and access unit delimiters.
    return h264 ? (type >= 6 && type <= 9) : (type >= 32 && type <= 34);
}

}  // namespace

// Handed from PlanUnits to FinishPlan: packets per unit, their sum including extra packets, the
// index of the unit that takes further cuts, and the group maximum.
struct VMEVideoNATEDivide::Plan {
    uint32_t n[kAuMaxNalUnits];
    uint32_t total;
    uint32_t largest;
    uint32_t groupMax;
};

// Gives each unit the packets its size needs, then cuts further until the frame reaches the
// minimum its redundancy asks for. Fills m_fragmentSize, which the sending functions use as their
// limit.
void VMEVideoNATEDivide::PlanUnits(const AuTable *table, const VME_V_NETATE_DIVIDE_PARAM_STRU *param, bool h264,
                                   uint32_t extraPackets, Plan *plan)
{
    const uint32_t r = param->iRedRate > 0 ? static_cast<uint32_t>(param->iRedRate) : 0;
    const bool key = param->frameType == 3;
    uint32_t minimum = 1;
    if (m_protectType == kDivideLargeScheme) {
        plan->groupMax = 140;
        minimum = param->sec5GroupCount;
    } else {
        plan->groupMax = 24;
        if (h264) {
            // Without redundancy H.264 needs no minimum; H.265 still asks for 4 below.
            if (r == 0) {
                minimum = 1;
            } else if (m_minFour != 0) {
                minimum = 4;
            } else if (m_minSix != 0) {
                minimum = 6;
            } else if (r >= 100 && param->height >= 270) {
                minimum = 12;
            } else {
                // Reached at 100 percent too when the height is below 270, which then gives 8.
                minimum = r >= 30 ? 8 : 6;
            }
        } else if (r == 0 || m_minFour != 0) {
            minimum = 4;
        } else if (r >= 100) {
            minimum = 12;
        } else {
            minimum = r >= 30 ? 8 : 6;
        }
    }

    const uint32_t count = table->nalCount;
    // Keeps the divisions below from dividing by zero.
    const uint32_t limit = m_limit > 0 ? m_limit : 1;
    plan->largest = 0;
    plan->total = extraPackets;
    for (uint32_t i = 0; i < count; ++i) {
        const AuNalUnit &u = table->units[i];
        if (key && ParameterSet(u.type, h264)) {
            // Slightly above the unit's size, so the parameter set passes the size test and goes
            // out whole.
            m_fragmentSize[i] = static_cast<int32_t>(u.size + 3);
            plan->n[i] = 1;
            plan->largest = 2;
        } else if (h264 && (u.type == 6 || u.type == 9)) {
            // These take no place in the packet count.
            m_fragmentSize[i] = 0;
            plan->n[i] = 0;
        } else {
            // Rounds up: 3000 bytes at a limit of 1350 make 3 packets, with a fragment size of
            // 1004.
            plan->n[i] = (u.size + limit - 1) / limit;
            plan->n[i] = plan->n[i] > 0 ? plan->n[i] : 1;
            m_fragmentSize[i] = static_cast<int32_t>(u.size / plan->n[i] + 4);
        }
        // largest may have been set to 2 above, which a short table does not reach, so it is
        // checked before it is used as an index.
        if (plan->largest < count && u.size > table->units[plan->largest].size) {
            plan->largest = i;
        }
        plan->total += plan->n[i];
    }
    // Clears sizes left by an earlier access unit with more units.
    for (uint32_t i = count; i < kAuMaxNalUnits; ++i) {
        m_fragmentSize[i] = 0;
    }

    // Cut the unit with the largest fragments further until the minimum is
    // reached; the scan resumes at the unit picked last.
    uint32_t previous = 0;
    bool picked = false;
    // A single 3000-byte slice that starts with 3 packets and a minimum of 6 is cut three more
    // times and ends at a fragment size of 504.
    while (plan->total < minimum) {
        int32_t best = -1;
        for (uint32_t pass = 0; pass < 2 && best < 0; ++pass) {
            const uint32_t from = pass == 0 ? previous : 0;
            const uint32_t to = pass == 0 ? count : previous;
            for (uint32_t j = from; j < to; ++j) {
                if (KeptWhole(table->units[j].type, h264)) {
                    continue;
                }
                // On equal sizes the earlier unit wins.
                if (best < 0 || m_fragmentSize[j] > m_fragmentSize[best]) {
                    best = static_cast<int32_t>(j);
                }
            }
        }
        if (best < 0) {
            break;  // nothing that may be cut
        }
        ++plan->n[best];
        m_fragmentSize[best] = static_cast<int32_t>(table->units[best].size / plan->n[best] + 4);
        ++plan->total;
        previous = static_cast<uint32_t>(best);
        picked = true;
    }
    if (picked) {
        // The extra packets of a replan then go to the unit that was cut last.
        plan->largest = previous;
    }
}

// Later steps override earlier ones: the frame's own group first, then the fixed group of 24, the
// deferral, and last the large scheme. Their order must be kept.
void VMEVideoNATEDivide::FinishPlan(const AuTable *table, VME_V_NETATE_DIVIDE_PARAM_STRU *param, bool h264,
                                    Plan *plan)
{
    const bool large = m_protectType == kDivideLargeScheme;
    const bool key = param->frameType == 3;
    const uint32_t G = plan->groupMax;
    uint32_t T = plan->total;

    // Past the group maximum the frame is replanned to a multiple of 12, the
    // extra packets going to the largest unit.
    if (T > G && T % G != 0) {
        // With a maximum of 24, 30 packets become 36 and 36 become 48, while 48 is a multiple
        // already and stays.
        const uint32_t replanned = T / 12 * 12 + 12;
        if (plan->largest < table->nalCount) {
            const uint32_t b = plan->largest;
            const uint32_t d = plan->n[b] + replanned - T;
            plan->n[b] = d;
            // Rounds up before adding 3: 40000 bytes raised from 30 to 36 packets give 1112 + 3 =
            // 1115.
            m_fragmentSize[b] = static_cast<int32_t>((table->units[b].size + d - 1) / d + 3);
        }
        T = replanned;
    }

    uint32_t r = param->iRedRate > 0 ? static_cast<uint32_t>(param->iRedRate) : 0;
    const uint8_t firstType = table->nalCount > 0 ? table->units[0].type : 0;
    // Otherwise the group figures of the previous frame stay until a step below replaces them.
    const bool setGroup = h264 ? (m_multiFrameGroup == 0 || (!large && firstType == 7))
                               : (!large && (m_multiFrameGroup == 0 || firstType == 32));
    if (setGroup) {
        m_groupSize = T < G ? T : G;
        // Rounded up: 20 packets at 30 percent get 6 FEC packets.
        m_groupFec = (m_groupSize * r + 99) / 100;
        if (!h264 && r >= 1 && m_groupFec < 1) {
            m_groupFec = 1;
        }
    }
    m_framePacketsLeft = static_cast<int32_t>(T);

    if (h264 && key && param->rtt >= 301 && param->loss >= 10) {
        // A long round trip with loss adds 20 points, up to 100. The new rate goes back through
        // param and serves the steps below.
        r = r + 20 > 100 ? 100 : r + 20;
        param->iRedRate = static_cast<int32_t>(r);
        NETATE_TRACE(kDivideTraceModule, kDivideTraceInfo, 0, "stParam->iRedRate:%d", param->iRedRate);
    }
    if (!key && m_multiFrameGroup != 0 && !large) {
        m_groupSize = 24;
        m_groupFec = Capped(24 * r);
    }

    // H.264 obeys the frame's own flag, which InputH264Frame clears for some reference frames;
    // H.265 follows the general setting.
    const bool defers = !large && (h264 ? param->groupFlag == 1 : m_multiFrameGroup == 1);
    if (defers) {
        bool join = false;
        if (!h264 && key) {
            m_groupSize = T < G ? T : G;
            // An H.265 key frame stands alone with double redundancy: 5 packets at 50 percent get
            // 5 FEC packets. Any deferral pending is dropped.
            m_groupFec = Capped(2 * m_groupSize * r);
            m_deferralCounter = 0;
        } else {
            const bool high = r >= 67 && (!h264 || param->height >= 270);
            // A counter of 1 means an earlier frame still waits for its FEC packets. Without one,
            // a high rate uses full groups of 24 at once.
            if (high && m_deferralCounter != 1) {
                m_groupSize = 24;
                m_groupFec = Capped(24 * r);
            } else if (high) {
                join = true;
            } else {
                // At lower rates the first frame waits and the second closes the group with it.
                ++m_deferralCounter;
                if (m_deferralCounter == 2) {
                    join = true;
                } else if (T > 24) {
                    m_groupSize = 24;
                    m_groupFec = Capped(24 * r);
                    m_deferralCounter = 0;
                } else {
                    // No FEC for this frame yet; its packet count is kept for the frame that joins
                    // it.
                    m_groupFec = 0;
                    m_deferredPackets = T;
                }
            }
        }
        if (join) {
            // 5 waiting packets and 7 new ones at 50 percent form a group of 12 with 6 FEC
            // packets.
            const uint32_t t = m_deferredPackets + T;
            m_groupSize = t > 24 ? 24 : t;
            m_groupFec = Capped(m_groupSize * r);
            m_deferralCounter = 0;
        }
    }

    if (large) {
        // With grouping the size is twice the half group from param, whatever this frame's packet
        // count.
        m_groupSize = param->groupFlag != 0 ? 2 * param->sec5GroupCount : T;
        m_groupFec = param->sec5FecCount;
    }
}

void VMEVideoNATEDivide::CalcH264MTU(const AuTable *table, VME_V_NETATE_DIVIDE_PARAM_STRU *param,
                                     uint32_t extraPackets)
{
    Plan plan{};
    PlanUnits(table, param, true, extraPackets, &plan);
    FinishPlan(table, param, true, &plan);
}

void VMEVideoNATEDivide::CalcH265MTU(const AuTable *table, VME_V_NETATE_DIVIDE_PARAM_STRU *param)
{
    // No extra packets are counted, since H.265 sends no PACSI.
    Plan plan{};
    PlanUnits(table, param, false, 0, &plan);
    FinishPlan(table, param, false, &plan);
}

}  // namespace vme_v_netate
