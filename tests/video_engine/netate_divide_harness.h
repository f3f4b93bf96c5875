// Test harness of the packetiser: a send pool with its block table, the
// packets taken back through GetRtpToSend, a recording FEC encoder, and a
// strict depacketiser that checks each payload against the RFC 6184 / RFC
// 7798 rules and rebuilds the NAL units.
#ifndef DODADA_TESTS_VIDEO_ENGINE_NETATE_DIVIDE_HARNESS_H
#define DODADA_TESTS_VIDEO_ENGINE_NETATE_DIVIDE_HARNESS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_divide.h"

namespace vme_test {

using Bytes = std::vector<uint8_t>;

// Appends FEC packets (length = header length + 10, payload 0xFE) behind
// the group's last media packet, as the FEC object does.
class RecordingFec : public vme_v_netate::IVMEVideoNATEFecEncoder {
public:
    void SetFecHeaderLen(uint16_t length) override { headerLength = length; }
    int32_t SEC3Pack(vme_v_netate::VME_NetATE_PacketPool *pool, vme_v_netate::NetatePacketNode *last, uint32_t k,
                     uint32_t m) override
    {
        return Pack(pool, last, k, m, false);
    }
    int32_t SEC5Pack(vme_v_netate::VME_NetATE_PacketPool *pool, vme_v_netate::NetatePacketNode *last, uint32_t k,
                     uint32_t m) override
    {
        return Pack(pool, last, k, m, true);
    }
    uint64_t GetFecBytes() const override { return counter; }

    struct Group {
        uint32_t k;
        uint32_t m;
        bool large;
        uint16_t lastSeq;
    };
    std::vector<Group> groups;
    uint16_t headerLength = 12;
    uint64_t counter = 0;

private:
    int32_t Pack(vme_v_netate::VME_NetATE_PacketPool *pool, vme_v_netate::NetatePacketNode *last, uint32_t k,
                 uint32_t m, bool large)
    {
        groups.push_back({k, m, large, vme_v_netate::NetATE_Read16(last->data + 2)});
        for (uint32_t i = 0; i < m; ++i) {
            vme_v_netate::NetatePacketNode *slot = nullptr;
            if (vme_v_netate::VME_NetATE_PacketPool_GetEmptyPack(pool, &slot) != 0) {
                return 19;
            }
            slot->bIsFec = 1;
            slot->uiPkLen = headerLength + 10u;
            for (uint32_t b = headerLength; b < slot->uiPkLen; ++b) {
                slot->data[b] = 0xFE;
            }
            (void)vme_v_netate::VME_NetATE_PacketPool_PutUsed(pool, slot);
            counter += slot->uiPkLen;
        }
        return 0;
    }
};

// One packetiser over a send pool of `slots` packets.
class DivideHarness {
public:
    explicit DivideHarness(uint32_t slots = 400, uint32_t ssrc = 0x11223344, uint16_t seq = 65530);
    ~DivideHarness();
    DivideHarness(const DivideHarness &) = delete;
    DivideHarness &operator=(const DivideHarness &) = delete;

    // Every packet not yet taken, in hand-out order.
    std::vector<Bytes> Take();

    vme_v_netate::VMEVideoNATEDivide divide;
    vme_v_netate::VME_NetATE_PacketPool *pool = nullptr;
    vme_v_netate::NetatePacketNode *blocks[vme_v_netate::kDivideMaxBlocks] = {};
    vme_v_netate::NetatePacketNode *cursor = nullptr;
    RecordingFec fec;

private:
    std::vector<vme_v_netate::NetatePacketNode> m_own;
};

struct RtpView {
    bool marker = false;
    uint8_t payloadType = 0;
    uint16_t seq = 0;
    uint32_t timeStamp = 0;
    uint32_t ssrc = 0;
    uint32_t headerLength = 0;  // 12 + extension
    bool extension = false;
    uint16_t extensionWords = 0;
};

// Parses the fixed header and the extension; false when malformed.
bool ParseRtp(const Bytes &packet, RtpView *view);

// Rebuilds NAL units from media packets (FEC packets, recognised by the
// 0xFE filler after the header, are skipped). Every rule break is a test
// failure: reserved types, an FU without start, start and end in one
// fragment, a fragment type changing inside a unit, aggregates whose sizes
// do not add up.
class Depacketiser {
public:
    explicit Depacketiser(bool h264) : m_h264(h264) {}
    void Add(const Bytes &packet);
    // The NAL units so far (without start codes).
    const std::vector<Bytes> &Units() const { return m_units; }
    // Annex B stream of the units (four-byte start codes).
    Bytes AnnexB() const;

private:
    bool m_h264;
    Bytes m_fragment;
    bool m_inFragment = false;
    std::vector<Bytes> m_units;
};

// NAL units of an Annex B buffer (no start codes).
std::vector<Bytes> SplitUnits(const Bytes &annexB);

// Definitions.
using namespace vme_v_netate;

inline DivideHarness::DivideHarness(uint32_t slots, uint32_t ssrc, uint16_t seq) : m_own(slots > 0 ? slots : 1)
{
    EXPECT_EQ(VME_NetATE_PacketPool_Create(slots, slots > 0 ? m_own.data() : nullptr, &pool), 0);
    divide.Init(ssrc, seq, blocks);
    divide.SetFecEncoder(&fec);
}

inline DivideHarness::~DivideHarness()
{
    VME_NetATE_PacketPool_Destroy(pool);
    for (NetatePacketNode *block : blocks) {
        delete[] block;
    }
}

inline std::vector<Bytes> DivideHarness::Take()
{
    std::vector<Bytes> out;
    uint8_t buffer[kNetatePacketSize];
    uint32_t length = 0;
    while (divide.GetRtpToSend(pool, &cursor, buffer, &length) == 0) {
        out.emplace_back(buffer, buffer + length);
    }
    EXPECT_EQ(length, 0U);
    return out;
}

inline bool ParseRtp(const Bytes &packet, RtpView *view)
{
    if (packet.size() < 12 || (packet[0] >> 6) != 2 || (packet[0] & 0x2F) != 0) {
        return false;
    }
    view->marker = (packet[1] & 0x80) != 0;
    view->payloadType = packet[1] & 0x7F;
    view->seq = NetATE_Read16(&packet[2]);
    view->timeStamp = NetATE_Read32(&packet[4]);
    view->ssrc = NetATE_Read32(&packet[8]);
    view->extension = (packet[0] & 0x10) != 0;
    view->headerLength = 12;
    if (view->extension) {
        if (packet.size() < 16 || packet[12] != 0xBE || packet[13] != 0xDE) {
            return false;
        }
        view->extensionWords = NetATE_Read16(&packet[14]);
        view->headerLength = 16 + 4u * view->extensionWords;
        if (packet.size() < view->headerLength) {
            return false;
        }
    }
    return true;
}

namespace detail {

inline bool IsFecFiller(const Bytes &packet, uint32_t header)
{
    return packet.size() == header + 10 && packet[header] == 0xFE && packet[header + 9] == 0xFE;
}

}  // namespace detail

inline void Depacketiser::Add(const Bytes &packet)
{
    RtpView v;
    ASSERT_TRUE(ParseRtp(packet, &v));
    if (detail::IsFecFiller(packet, v.headerLength)) {
        return;
    }
    const uint8_t *p = packet.data() + v.headerLength;
    const size_t n = packet.size() - v.headerLength;
    ASSERT_GE(n, m_h264 ? 1U : 2U);
    const uint32_t type = m_h264 ? (p[0] & 0x1F) : ((p[0] >> 1) & 0x3F);
    const uint32_t aggregate = m_h264 ? 24 : 48;
    const uint32_t fragment = m_h264 ? 28 : 49;
    const size_t hdr = m_h264 ? 1 : 2;
    if (type != fragment) {
        EXPECT_FALSE(m_inFragment) << "a fragmented unit was not finished";
        m_inFragment = false;
    }
    if (type == aggregate) {
        size_t at = hdr;
        int count = 0;
        while (at < n) {
            ASSERT_LE(at + 2, n);
            const size_t size = NetATE_Read16(p + at);
            ASSERT_GT(size, 0U);
            ASSERT_LE(at + 2 + size, n) << "aggregated sizes run past the packet";
            m_units.emplace_back(p + at + 2, p + at + 2 + size);
            at += 2 + size;
            ++count;
        }
        EXPECT_GE(count, 2) << "an aggregate of one unit";
    } else if (type == fragment) {
        ASSERT_GT(n, hdr + 1);
        const uint8_t fu = p[hdr];
        const bool start = (fu & 0x80) != 0;
        const bool end = (fu & 0x40) != 0;
        EXPECT_FALSE(start && end) << "start and end in one fragment";
        if (m_h264) {
            EXPECT_EQ(fu & 0x20, 0) << "reserved bit";
        }
        const uint8_t innerType = m_h264 ? (fu & 0x1F) : (fu & 0x3F);
        if (start) {
            EXPECT_FALSE(m_inFragment);
            m_fragment.clear();
            if (m_h264) {
                m_fragment.push_back(static_cast<uint8_t>((p[0] & 0xE0) | innerType));
            } else {
                m_fragment.push_back(static_cast<uint8_t>((p[0] & 0x81) | (innerType << 1)));
                m_fragment.push_back(p[1]);
            }
            m_inFragment = true;
        } else {
            ASSERT_TRUE(m_inFragment) << "fragment without start";
            const uint8_t started = m_h264 ? (m_fragment[0] & 0x1F) : ((m_fragment[0] >> 1) & 0x3F);
            EXPECT_EQ(started, innerType);
        }
        m_fragment.insert(m_fragment.end(), p + hdr + 1, p + n);
        if (end) {
            m_units.push_back(m_fragment);
            m_inFragment = false;
        }
    } else {
        EXPECT_TRUE(m_h264 ? (type >= 1 && type <= 23) : (type <= 47)) << "type " << type;
        m_units.emplace_back(p, p + n);
    }
}

inline Bytes Depacketiser::AnnexB() const
{
    Bytes out;
    for (const Bytes &u : m_units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

inline std::vector<Bytes> SplitUnits(const Bytes &annexB)
{
    std::vector<Bytes> out;
    std::vector<size_t> starts;
    for (size_t i = 0; i + 2 < annexB.size(); ++i) {
        if (annexB[i] == 0 && annexB[i + 1] == 0 && annexB[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    }
    for (size_t s = 0; s < starts.size(); ++s) {
        size_t end = s + 1 < starts.size() ? starts[s + 1] - 3 : annexB.size();
        while (s + 1 < starts.size() && end > starts[s] && annexB[end - 1] == 0) {
            --end;  // the next start code's leading zero
        }
        out.emplace_back(annexB.begin() + static_cast<std::ptrdiff_t>(starts[s]),
                         annexB.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return out;
}


}  // namespace vme_test

#endif
