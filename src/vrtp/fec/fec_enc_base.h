// The sending half of forward error correction shared by both schemes: the
// grouping of a stream's packets, the per-frame group layout handed to the
// frame divider, and the redundancy rate that follows the network.
#ifndef DODADA_VRTP_FEC_ENC_BASE_H
#define DODADA_VRTP_FEC_ENC_BASE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "vrtp/packet/buffer_pool.h"
#include "vrtp/fec/fec_types.h"
#include "vrtp/packet/packet_deliver_callback.h"
#include "vrtp/packet/video_nal.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

class FecEncBase {
public:
    static constexpr uint32_t kGroupMax = 24;         // media packets of a divided group
    static constexpr uint32_t kForwardGroupMax = 40;  // packets of a forwarded group
    static constexpr uint32_t kMaxFecPerGroup = 12;   // Sec3
    static constexpr uint32_t kLossWindow = 10;

    // FecEncRers for 2, FecEncSec3 for 1, null otherwise.
    static std::unique_ptr<FecEncBase> Create(VrtpFecType type, uint32_t streamIndex, const VrtpPacketId &packetId);

    FecEncBase(uint32_t streamIndex, const VrtpPacketId &packetId);
    virtual ~FecEncBase();
    FecEncBase(const FecEncBase &) = delete;
    FecEncBase &operator=(const FecEncBase &) = delete;

    // Builds and delivers the FEC packets of one complete group.
    virtual void InputFrame(FecPacketList &group, GroupInfo info) = 0;

    void RegisterDeliverCallback(PacketDeliverCallback *callback) { m_deliver = callback; }
    void RegisterPacketPool(PacketPool *pool) { m_pool = pool; }
    void SetCodecType(VrtpCodecType codecType);
    void SetFecType(VrtpFecType fecType, int enableArq);
    void SetFecInfo(uint32_t redRate, bool isInit, int enableMulti, int protectRef);
    void SetPacketSource(PacketSource source);
    void SetMaxDivideLength(uint32_t length);

    // The group layout of a frame before it is divided; 0 or -1.
    int32_t CalcFecInfo(const VrtpFrameInfo &frame, const std::vector<NalInfo> &nals, FrameFecInfo &info,
                        bool ltrfMode);
    // One media packet after it went to the connection.
    void InputPacket(PacketWrapper *wrapper);
    // New network figures: the loss window, the scheme's rate and the
    // smoothing; redRateOut receives the rate in force.
    void UpdateNetworkStatus(const NetworkStatus &status, uint32_t &redRateOut);

    // Rate tables (public for the stream's statistics and for tests).
    void CalcRsRedRate(uint32_t rtt, uint32_t lost);
    uint32_t CalcRersRedRate(float lost, uint32_t rtt, uint32_t bandwidth);
    void SmoothRedRate(uint32_t rtt, uint64_t now);
    static float CalcRersBWAvailRate(uint32_t frameLen, uint32_t pktNum, uint32_t fecNum);
    uint32_t CalcGroupFecNum() const;
    uint32_t CalcMinPktNum(const VrtpFrameInfo &frame, uint32_t r, bool ltrfMode) const;

    uint32_t RedRate() const
    {
        std::lock_guard<std::mutex> hold(m_rateLock);
        return m_redRate;
    }
    uint32_t CalRedRate() const { return m_calRedRate; }
    uint32_t PktNum() const { return m_pktNum; }
    uint32_t FecNum() const { return m_fecNum; }
    uint32_t GroupsInFrame() const { return m_groupsInFrame; }
    uint32_t PktLen() const { return m_pktLen; }
    float AdjLost() const { return m_adjLost; }
    uint32_t GroupPktCount() const { return m_groupPktCount; }

protected:
    int32_t CalcPktLen(const std::vector<NalInfo> &nals, FrameFecInfo &info, uint32_t *counts, uint32_t &maxNal,
                       uint32_t &total, uint32_t minTotal) const;
    int32_t CalcRersInfo(const VrtpFrameInfo &frame, const std::vector<NalInfo> &nals, FrameFecInfo &info,
                         uint32_t &total);
    int32_t CalcSec3Info(const VrtpFrameInfo &frame, const std::vector<NalInfo> &nals, FrameFecInfo &info,
                         bool ltrfMode, uint32_t &total);
    void CalcMultiInfo(const VrtpFrameInfo &frame, uint32_t total, FrameFecInfo &info);
    int RersLostAdjust(uint32_t rtt, float lost, float &adj, uint32_t &pct);
    void ReleaseGroup();
    void BuildGroup(GroupInfo info);
    // The group's media records; returns the header length its FEC packets
    // are written behind (the shortest media header: only a marked packet
    // may carry the orientation element, and FEC packets carry no marker).
    static uint32_t GroupMedia(const FecPacketList &group, std::vector<RtpPacket *> &media);
    // count pool buffers holding one reference each, made empty FEC packets
    // with the source's sequence number, timestamps and layer (and its
    // long-term-reference flags when ltrf); false, nothing kept, when the
    // pool runs out.
    bool AcquireFecPackets(uint32_t count, const RtpPacket &source, bool ltrf, std::vector<PacketWrapper *> &taken,
                           std::vector<RtpPacket *> &packets);
    // Hands the first built packets (payload behind headerLength) to the
    // stream and releases every taken buffer.
    void DeliverFecPackets(const std::vector<PacketWrapper *> &taken, uint32_t built, uint32_t headerLength);
    void InputForwardPacket(PacketWrapper *wrapper);

    PacketDeliverCallback *m_deliver = nullptr;
    PacketPool *m_pool = nullptr;
    uint32_t m_streamIndex;
    VrtpPacketId m_packetId;
    uint32_t m_enableMulti = 0;
    uint32_t m_fecNum = 0;
    uint32_t m_pktNum = 0;
    uint32_t m_remainPktNum = 0;
    uint32_t m_groupPktCount = 0;
    uint32_t m_pktLen = 0;
    float m_adjLost = 0;
    VrtpCodecType m_codecType = VRTP_CODEC_H265;
    FecPacketList m_group;
    float m_lostHistory[kLossWindow] = {};
    uint16_t m_lostCount = 0;
    float m_lostMean = 0;
    // The redundancy rate and the network state it comes from: set by the
    // RTCP path (UpdateNetworkStatus), used by the frame path (CalcFecInfo,
    // InputPacket) on the encoder's thread.
    mutable std::mutex m_rateLock;
    uint32_t m_redRate = 0;
    uint32_t m_heldRate = 0;
    uint64_t m_heldTime = 0;
    uint32_t m_calRedRate = 0;
    uint32_t m_peakRate = 0;
    uint64_t m_peakTime = 0;
    uint32_t m_maxDivideLen = 1350;
    uint32_t m_multiCount = 0;
    uint32_t m_multiSavedPktNum = 0;
    NetworkStatus m_lastStatus;
    uint32_t m_fecType = 0;
    int m_enableArq = 0;
    uint8_t m_groupsInFrame = 0;
    uint8_t m_groupIndex = 0;
    int m_protectRef = 0;
    uint32_t m_avgFrameLen = 0;
    PacketSource m_packetSource = PACKET_SOURCE_DIVIDER;
    uint32_t m_lastRtt = 0;
};

// Rounds up to an even count.
inline uint32_t RoundUpEven(uint32_t n)
{
    return (n + 1) & ~1U;
}

}  // namespace vrtp

#endif
