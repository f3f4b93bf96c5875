// The redundancy rate of the FEC encoders: a window of loss samples, the
// Sec3 and RERS rate tables and the smoothing that holds a higher rate.
#include <cmath>

#include "vrtp/fec/fec_enc_base.h"
#include "vrtp/base/log_trace.h"

namespace vrtp {

namespace {

constexpr uint32_t kRersGroupSizes[] = {2, 5, 8, 12, 16, 20, 24};
constexpr float kRersLossColumns[] = {0.02f, 0.05f, 0.075f, 0.1f, 0.125f, 0.15f,
                                      0.175f, 0.2f, 0.225f, 0.25f, 0.3f, 0.35f};
constexpr int kLossColumnCount = sizeof(kRersLossColumns) / sizeof(kRersLossColumns[0]);

// FEC packets by group size (rows as kRersGroupSizes) and loss column; -1:
// the size is not used at that loss.
constexpr int kRersFecTable[7][kLossColumnCount] = {
    {1, 1, 1, 2, 2, 2, 3, -1, -1, -1, -1, -1},
    {2, 2, 2, 3, 3, 4, 4, 4, 5, 5, -1, -1},
    {2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 8, -1},
    {2, 3, 4, 5, 5, 6, 7, 7, 8, 9, 11, -1},
    {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, -1},
    {3, 4, 5, 7, 7, 8, 9, 11, 11, 13, 16, 20},
    {3, 4, 5, 7, 8, 9, 10, 12, 13, 15, 19, 22},
};

// One smoothing step: a higher rate is taken at once and held; a lower one
// waits 6 s, is averaged with the held one until 12 s (rtt >= 100), then
// taken.
uint32_t Smooth(uint32_t calculated, uint32_t rtt, uint64_t now, uint32_t &held, uint64_t &heldTime)
{
    // An equal rate renews heldTime too, so the waits below run from the last moment the
    // calculated rate reached or exceeded the held one.
    if (held <= calculated) {
        held = calculated;
        heldTime = now;
        return calculated;
    }
    // With 50 held and 20 calculated, 50 is returned after 3 s. After 8 s the result is 35 at an
    // rtt of 150 but 20 at an rtt of 50, and after 12 s it is 20 and becomes the new held rate.
    // Between 6 and 12 s held and heldTime stay as they are, so a new rise is still compared with
    // 50.
    const uint64_t dt = now - heldTime;
    if (dt < 6000) {
        return held;
    }
    if (dt < 12000) {
        return rtt < 100 ? calculated : (held + calculated) / 2;
    }
    held = calculated;
    heldTime = now;
    return calculated;
}

}  // namespace

// The spread is taken from the old samples around the old mean; only then does the new sample
// enter the window and the mean, and the rate follows mean plus spread. The helpers called here
// write the rate fields without locking, so they rely on m_rateLock being held.
void FecEncBase::UpdateNetworkStatus(const NetworkStatus &status, uint32_t &redRateOut)
{
    std::lock_guard<std::mutex> hold(m_rateLock);
    // While the window is not full, the squares are divided by one more than their number: samples
    // 10 and 20 with mean 15 give sqrt(50 / 3) = 4.08, and a new sample of 30 makes the mean 20
    // and the adjusted loss 24.08. With no history the deviation is 0.
    const uint32_t n = m_lostCount + 1U < kLossWindow ? m_lostCount + 1U : kLossWindow;
    float sum = 0;
    for (uint32_t i = 0; i + 1 < n && i < m_lostCount; ++i) {
        const float d = m_lostHistory[i] - m_lostMean;
        sum += d * d;
    }
    const float deviation = std::sqrt(sum / static_cast<float>(n));
    if (m_lostCount == kLossWindow) {
        for (uint32_t i = 1; i < kLossWindow; ++i) {
            m_lostHistory[i - 1] = m_lostHistory[i];
        }
        --m_lostCount;
    }
    m_lostHistory[m_lostCount++] = static_cast<float>(status.lostRate);
    float total = 0;
    for (uint32_t i = 0; i < m_lostCount; ++i) {
        total += m_lostHistory[i];
    }
    m_lostMean = total / static_cast<float>(m_lostCount);
    const float adjusted = m_lostMean + deviation;
    m_lastStatus = status;
    // The bandwidth returned by the RERS branch is dropped, as the rate arrives through m_redRate.
    // For any other scheme m_redRate enters the smoothing as it stands.
    if (m_fecType == VRTP_FEC_RERS) {
        (void)CalcRersRedRate(adjusted, status.rtt, status.bandwidth);
    } else if (m_fecType == VRTP_FEC_SEC3) {
        CalcRsRedRate(status.rtt, static_cast<uint32_t>(adjusted));
    }
    SmoothRedRate(status.rtt, status.now);
    m_lastRtt = status.rtt;
    redRateOut = m_redRate;
}

void FecEncBase::CalcRsRedRate(uint32_t rtt, uint32_t lost)
{
    // The earlier m_redRate then stays in place and is what SmoothRedRate receives.
    if (m_enableArq != 1) {
        return;
    }
    // n falls from 4 at rtt 0 to 1 above 140 ms, and a is the chance that n independent sendings
    // are all lost. A loss of 20 percent gives 0.2^3 = 0.008 at rtt 40, hence rate 0, but 0.2^2 =
    // 0.04 at rtt 100, hence rate 30.
    const double n = std::floor(200.0 / (static_cast<double>(rtt) + 60.0)) + 1.0;
    const double a = std::pow(static_cast<double>(lost) / 100.0, n);
    uint32_t rate = 0;
    if (a < 0.01) {
        if (rtt >= 301 && lost >= 10) {
            rate = 20;
        } else if (rtt >= 201 && lost >= 5) {
            rate = 15;
        } else if (rtt >= 101 && lost != 0) {
            rate = 10;
        }
    } else if (a <= 0.015) {
        rate = 10;
    } else if (a <= 0.02) {
        rate = 20;
    } else if (a <= 0.05) {
        rate = 30;
    } else if (a <= 0.08) {
        rate = 40;
    } else if (a <= 0.1) {
        rate = 50;
    } else if (a <= 0.15) {
        rate = 66;
    } else {
        rate = 100;
    }
    m_redRate = rate;
    m_adjLost = static_cast<float>(a);
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_packetId, "CalcRsRedRate::final m_redRate:%u, rtt:%u, adjLost:%.2f", rate, rtt,
                  a);
}

// A return of 1 means there is no loss: the rate is already set to 0, and adj and pct are left
// untouched.
int FecEncBase::RersLostAdjust(uint32_t rtt, float lost, float &adj, uint32_t &pct)
{
    double b = static_cast<double>(lost) / 100.0;
    if (b > 0.7) {
        b = 0.7;
    }
    if (b <= 0.0) {
        m_redRate = 0;
        m_adjLost = 0;
        return 1;
    }
    const int n = static_cast<int>(std::floor(200.0 / (static_cast<double>(rtt) + 60.0)));
    double value = 0;
    // At rtt 40 n is 2, so a loss of 0.1 becomes 0.1^3 = 0.001, while 0.4 becomes 0.4 - 0.15 -
    // 0.0225 = 0.2275. The second form stays above zero: its smallest result, at b = 0.25 and n =
    // 3, is about 0.02.
    if (b < 0.25) {
        value = std::pow(b, n + 1);
    } else {
        value = b;
        for (int p = 1; p <= n; ++p) {
            value -= std::pow((1.0 - b) * 0.25, p);
        }
    }
    adj = static_cast<float>(value);
    m_adjLost = adj;
    if (adj >= 0.25f) {
        pct = 25;
    }
    return 0;
}

// Gives the frame's share of all bytes sent, with 90 extra bytes per FEC packet and 70 per media
// packet: 12000 bytes in 12 packets with 3 FEC packets give 12000 / (1090 * 3 + 1070 * 12) =
// 0.745.
float FecEncBase::CalcRersBWAvailRate(uint32_t frameLen, uint32_t pktNum, uint32_t fecNum)
{
    if (pktNum == 0) {
        return 1000.0f;
    }
    const uint32_t len = frameLen / pktNum;
    const uint64_t divisor = static_cast<uint64_t>(len + 90) * fecNum + static_cast<uint64_t>(len + 70) * pktNum;
    if (divisor == 0) {
        return 1000.0f;
    }
    return static_cast<float>(frameLen) / static_cast<float>(divisor);
}

// Returns the part of the bandwidth left for media. At zero loss that is all of bw, and m_pktNum
// and m_pktLen keep their former values.
uint32_t FecEncBase::CalcRersRedRate(float lost, uint32_t rtt, uint32_t bandwidth)
{
    const uint32_t bw = bandwidth & 0xFFFFU;
    float adj = 0;
    uint32_t pct = 0;
    if (RersLostAdjust(rtt, lost, adj, pct) == 1) {
        return bw;
    }
    int column = -1;
    // The match is strict: 0.08 reads the 0.1 column, and 0.35 or more finds none.
    for (int i = 0; i < kLossColumnCount; ++i) {
        if (kRersLossColumns[i] > adj) {
            column = i;
            break;
        }
    }
    if (column < 0) {
        m_redRate = 100;
        m_pktNum = kGroupMax;
        m_pktLen = (100 - pct) * (bw / 2) / 100 / 480;
    } else {
        const uint32_t frameLen = m_avgFrameLen != 0 ? m_avgFrameLen : 12000;
        float best = -1.0f;
        uint32_t bestP = 0;
        uint32_t bestF = 0;
        // For 12000 bytes in the 0.1 column the best ratio is 0.693, from 16 packets with 5 FEC
        // packets, so the rate becomes 500 / 16 = 31 and the length 750. A tie keeps the smaller
        // group. Each column has a row other than -1, so bestP is not 0 at the division.
        for (uint32_t row = 0; row < 7; ++row) {
            const int f = kRersFecTable[row][column];
            if (f < 0) {
                continue;
            }
            const float eff = CalcRersBWAvailRate(frameLen, kRersGroupSizes[row], static_cast<uint32_t>(f));
            if (eff > best) {
                best = eff;
                bestP = kRersGroupSizes[row];
                bestF = static_cast<uint32_t>(f);
            }
        }
        m_redRate = bestF * 100 / bestP;
        m_pktNum = bestP;
        m_pktLen = frameLen / bestP;
    }
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_packetId, "uiPktNum %u, uiPktLen %u, redRate:%d, adjLos:%f", m_pktNum, m_pktLen,
                  static_cast<int>(m_redRate), static_cast<double>(adj));
    return static_cast<uint32_t>(static_cast<uint64_t>(bw) * 100 / (m_redRate + 100));
}

void FecEncBase::SmoothRedRate(uint32_t rtt, uint64_t now)
{
    // Both calls need the unsmoothed value, and the first one overwrites m_redRate, hence the
    // copy.
    const uint32_t calculated = m_redRate;
    m_redRate = Smooth(calculated, rtt, now, m_heldRate, m_heldTime);
    m_calRedRate = Smooth(calculated, rtt, now, m_peakRate, m_peakTime);
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_packetId, "Smooth: rtt %u, final redRate %u, calRedRate %u", rtt, m_redRate,
                  m_calRedRate);
}

}  // namespace vrtp
