// The jitter buffer under a test tick: a pool, the buffer, packets in,
// frames out.
#ifndef DODADA_TESTS_VIDEO_ENGINE_NETATE_JB_HARNESS_H
#define DODADA_TESTS_VIDEO_ENGINE_NETATE_JB_HARNESS_H

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "netate_jb_fixture.h"
#include "video_engine/netate/netate_h264_headers.h"
#include "video_engine/netate/netate_jitter_buffer.h"

namespace vme_test {

using namespace vme_v_netate;

inline std::atomic<uint32_t> g_now{100000};

inline uint32_t TestTick()
{
    return g_now.load();
}

// A FEC group as the receiver reads it from its FEC packets: media
// first..first+K-1, FEC packets up to last.
struct FecGroup {
    uint16_t first;
    uint16_t last;
    uint32_t K;
};

// The groups of a packetised stream, keyed by first sequence number.
inline std::map<uint16_t, FecGroup> FecGroupsOf(const std::vector<Bytes> &sent,
                                                const VME_V_NETATE_FEC_PARAMS_STRU &params)
{
    VMEVideoNATEErrCorrect probe;
    EXPECT_EQ(probe.SetParams(&params), 0);
    std::map<uint16_t, FecGroup> groups;
    for (Bytes packet : sent) {
        uint32_t length = static_cast<uint32_t>(packet.size());
        NetATEFecInfo info{};
        if (probe.IsFecPacket(packet.data(), &length, NetATE_FecRtpHeaderLength(packet.data(), length), &info) == 1) {
            groups[info.fecFirstSN] = {info.fecFirstSN, info.fecLastSN, info.K};
        }
    }
    return groups;
}

struct OutFrame {
    Bytes data;
    int32_t ok;
    uint32_t ts;
    int32_t type;
    uint16_t rotation;
};

// The first unit of a type in the source stream.
inline Bytes FirstUnit(const StreamPackets &src, uint8_t type)
{
    for (const Bytes &au : src.units) {
        for (const Bytes &u : SplitUnits(au)) {
            if ((u[0] & 0x1F) == type) {
                return u;
            }
        }
    }
    return {};
}

inline int32_t Log2MaxFrameNum(const StreamPackets &src)
{
    const Bytes sps = FirstUnit(src, 7);
    H264SpsRecord record{};
    EXPECT_FALSE(sps.empty());
    (void)NetATE_H264ReadSps(sps.data() + 1, static_cast<uint32_t>(sps.size() - 1), &record);
    return static_cast<int32_t>(record.log2_max_frame_num_minus4 + 4);
}

class CountingNotifier : public NetATEJBIsFull {
public:
    void JBIsFull(int32_t value) override { values.push_back(value); }
    std::vector<int32_t> values;
};

class JitterBuffer : public ::testing::Test {
protected:
    static constexpr uint32_t kSlots = 1200;

    JitterBuffer() : m_nodes(kSlots), jb(std::make_unique<NetateJitterBuffer>()) {}

    void SetUp() override
    {
        m_oldTick = NetATE_ProcessTick();
        NetATE_SetProcessTick(&TestTick);
        g_now = 100000;
        ASSERT_EQ(VME_NetATE_PacketPool_Create(kSlots, m_nodes.data(), &pool), 0);
        ASSERT_EQ(jb->Init(), 0);
        jb->SetParams(0, 12, kNetateCodecH264, 0, 0);
        jb->RegisterJBIsFull(&notifier);
    }

    void TearDown() override
    {
        jb->Destroy();
        VME_NetATE_PacketPool_Destroy(pool);
        NetATE_SetProcessTick(m_oldTick);
    }

    // A fresh buffer over an empty pool.
    void Restart(uint32_t protect = 12, int32_t dataChannel = 0)
    {
        jb->ReInit(pool);
        jb->Destroy();
        ASSERT_EQ(jb->Init(), 0);
        ASSERT_EQ(VME_NetATE_PacketPool_UsedCount(pool), 0U);
        jb->SetParams(0, protect, kNetateCodecH264, 0, dataChannel);
        frames.clear();
    }

    int32_t Put(const Bytes &packet, NetATEJbFecInfo *fec = nullptr, int32_t *newFrame = nullptr)
    {
        RtpView v;
        EXPECT_TRUE(ParseRtp(packet, &v));
        NetATEJbPut put{packet.data(), static_cast<uint32_t>(packet.size()), g_now.load(),
                        static_cast<uint16_t>(v.headerLength), 0};
        int32_t key = 0;
        return jb->Recv_PutPacket(pool, put, fec, &key, newFrame);
    }

    // Every frame due now.
    void Drain(int32_t log2 = 0)
    {
        for (int i = 0; i < 400; ++i) {
            uint32_t size = 0;
            int32_t keyRequest = 0;
            int32_t catchUp = 0;
            jb->GetFrameSize(pool, &size, log2, &keyRequest, &catchUp);
            if (size == 0) {
                return;
            }
            Bytes buffer(size);
            NetATEJbFrameOut out{};
            ASSERT_EQ(jb->GetFrame(buffer.data(), size, &out, 1), 0);
            buffer.resize(out.length);
            if (out.length > 0 || out.isFrameOk != 0) {
                frames.push_back({buffer, out.isFrameOk, out.timeStamp, out.frameType, out.rotation});
            } else {
                frames.push_back({{}, 0, out.timeStamp, out.frameType, out.rotation});
            }
        }
    }

    // Feeds the stream frame by frame 40 ms apart (packets in the given
    // order, tagged with their frame), draining after each frame and at
    // the end until nothing is left.
    void Run(const std::vector<size_t> &order, const StreamPackets &src, int32_t log2)
    {
        size_t at = 0;
        for (size_t frame = 0; frame < src.frames && at < order.size(); ++frame) {
            g_now += 40;
            while (at < order.size() && src.frame[order[at]] <= frame) {
                EXPECT_EQ(Put(src.packets[order[at]]), 0) << "packet " << order[at];
                ++at;
            }
            MarkLongTermPredicted();
            Drain(log2);
        }
        while (at < order.size()) {
            EXPECT_EQ(Put(src.packets[order[at]]), 0);
            ++at;
        }
        for (int i = 0; i < 40; ++i) {
            g_now += 40;
            Drain(log2);
        }
    }

    // Feeds a stream packetised with FEC frame by frame 40 ms apart,
    // leaving out the packets whose numbers are in `lost`: every packet
    // passes the FEC receiver, and each group the buffer reports
    // recoverable is parsed into the queue once (the buffer told of the
    // frames that appeared). Returns the first numbers of the groups parsed.
    // Without `parse` no group is parsed; `beforeDrain` runs after each
    // frame's packets went in.
    std::set<uint16_t> RunWithFec(const std::vector<Bytes> &sent, const std::vector<size_t> &frameOf,
                                  size_t frameCount, const std::set<uint16_t> &lost,
                                  const VME_V_NETATE_FEC_PARAMS_STRU &params, int32_t log2, bool parse = true,
                                  const std::function<void()> &beforeDrain = {})
    {
        VMEVideoNATEErrCorrect receiver;
        EXPECT_EQ(receiver.SetParams(&params), 0);
        const bool h265 = params.eCodecType == 2;
        std::set<uint16_t> parsed;
        size_t at = 0;
        for (size_t frame = 0; frame < frameCount; ++frame) {
            g_now += 40;
            for (; at < sent.size() && frameOf[at] == frame; ++at) {
                Bytes packet = sent[at];
                if (lost.count(NetATE_Read16(&packet[2])) != 0) {
                    continue;
                }
                uint32_t length = static_cast<uint32_t>(packet.size());
                const uint32_t header = NetATE_FecRtpHeaderLength(packet.data(), length);
                NetATEFecInfo info{};
                const int32_t isFec = receiver.IsFecPacket(packet.data(), &length, header, &info);
                NetATEJbFecInfo fec = NetATE_JbFecInfoFrom(info);
                fec.bIsFec = isFec;
                packet.resize(length);
                EXPECT_EQ(Put(packet, &fec), 0);
                if (parse && fec.canrecover != 0 && isFec != 0 && parsed.insert(fec.fecFirstSN).second) {
                    if (h265) {
                        jb->ExchangeH265Params(&receiver);
                    }
                    int32_t appeared = 0;
                    VME_NetATE_PacketPool_Lock(pool);
                    if (params.eProtectionType == 32) {
                        (void)receiver.SEC5Parse(pool, fec.fecFirstSN, fec.fecLastSN, fec.K, fec.P, &appeared);
                    } else {
                        (void)receiver.SEC3Parse(pool, fec.fecFirstSN, fec.fecLastSN, fec.K, fec.P, &appeared);
                    }
                    VME_NetATE_PacketPool_Unlock(pool);
                    jb->AddRecoverFrame(appeared);
                }
            }
            if (beforeDrain) {
                beforeDrain();
            }
            Drain(log2);
        }
        for (int i = 0; i < 40; ++i) {
            g_now += 40;
            Drain(log2);
        }
        return parsed;
    }

    // Packets of the frames in ltrFrames get the mark the slice facts give
    // a slice predicted from a long-term reference picture.
    void MarkLongTermPredicted()
    {
        for (NetatePacketNode *p = pool->pUsedList->pFirst; p != nullptr; p = p->pNext) {
            if (ltrFrames.count(IndexOf(p->uiTimeStamp)) != 0) {
                p->bLtrMark = 1;
            }
        }
    }

    // The frames out keyed by source index (timestamps 3600 + i * 3600).
    static size_t IndexOf(uint32_t ts) { return ts / 3600 - 1; }

    std::vector<NetatePacketNode> m_nodes;
    VME_NetATE_PacketPool *pool = nullptr;
    std::unique_ptr<NetateJitterBuffer> jb;
    CountingNotifier notifier;
    std::vector<OutFrame> frames;
    std::set<size_t> ltrFrames;
    NetATETickFunc m_oldTick = nullptr;
};

}  // namespace vme_test

#endif
