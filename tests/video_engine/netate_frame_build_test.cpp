// Frame building: packets stored by the jitter buffer's packet store are
// written out as Annex B frames equal to the source access units (x264
// stream, reordered and duplicated on the way in); the parameter-set cache,
// lost-sequence text, H.265 start codes and the orientation element.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "netate_jb_fixture.h"
#include "video_engine/netate/netate_frame_build.h"
#include "video_engine/netate/netate_jb_input.h"

namespace vme_test {
namespace {

using namespace vme_v_netate;

class FrameBuild : public ::testing::Test {
protected:
    FrameBuild() : m_nodes(600)
    {
        EXPECT_EQ(VME_NetATE_PacketPool_Create(600, m_nodes.data(), &pool), 0);
        NetATE_JbSliceFactsReset(&facts);
        std::memset(&cache, 0, sizeof(cache));
    }
    ~FrameBuild() override { VME_NetATE_PacketPool_Destroy(pool); }

    NetatePacketNode *Put(const Bytes &packet, int32_t codec = kNetateCodecH264)
    {
        RtpView v;
        EXPECT_TRUE(ParseRtp(packet, &v));
        NetATEJbPacketIn in{packet.data(), static_cast<uint32_t>(packet.size()), 0,
                            static_cast<uint16_t>(v.headerLength), 0, codec};
        NetATEJbPacketOut out{};
        EXPECT_EQ(NetATE_JbInputPacket(pool, in, &facts, &out), 0);
        return out.slot;
    }

    // The frame starting at `first`, built into a buffer of the packets'
    // total length plus the cache.
    Bytes Build(const NetatePacketNode *first, int32_t onlyParamSet, int32_t isKey, bool h265 = false,
                NetATEBuildOut *result = nullptr)
    {
        uint32_t size = cache.length;
        for (const NetatePacketNode *p = first; p != nullptr && p->uiTimeStamp == first->uiTimeStamp; p = p->pNext) {
            size += p->uiPkLen;
        }
        Bytes buffer(size);
        NetATEBuildIn in{first, buffer.data(), size, &cache, onlyParamSet, isKey, 3, lost};
        NetATEBuildOut out{};
        EXPECT_EQ(h265 ? NetATE_BuildH265Frame(in, &out) : NetATE_BuildH264Frame(in, &out), 0);
        buffer.resize(out.length);
        if (result != nullptr) {
            *result = out;
        }
        return buffer;
    }

    std::vector<NetatePacketNode> m_nodes;
    VME_NetATE_PacketPool *pool = nullptr;
    NetATEJbSliceFacts facts;
    NetATEParamSetCache cache;
    char lost[kNetateJbTextBytes] = {};
};

TEST_F(FrameBuild, ReorderedDuplicatedStreamRebuildsTheSourceAccessUnits)
{
    const StreamPackets &src = H264Packets();
    ASSERT_EQ(src.units.size(), src.frames);
    // Pairs swapped, every fourth packet twice.
    for (size_t i = 0; i < src.packets.size(); i += 2) {
        if (i + 1 < src.packets.size()) {
            Put(src.packets[i + 1]);
        }
        Put(src.packets[i]);
        if (i % 4 == 0) {
            Put(src.packets[i]);
        }
    }
    ASSERT_EQ(VME_NetATE_PacketPool_UsedCount(pool), src.packets.size());
    size_t frame = 0;
    const NetatePacketNode *p = pool->pUsedList->pFirst;
    while (p != nullptr) {
        ASSERT_LT(frame, src.frames);
        NetATEBuildOut out{};
        const Bytes built = Build(p, 0, 0, false, &out);
        EXPECT_EQ(built, AnnexB4(SentUnits(src.units[frame]))) << "frame " << frame;
        ASSERT_NE(out.last, nullptr);
        EXPECT_NE(out.last->data[1] & 0x80, 0) << "the last packet carries the marker";
        p = out.last->pNext;
        ++frame;
    }
    EXPECT_EQ(frame, src.frames);
    EXPECT_STREQ(lost, "");
}

TEST_F(FrameBuild, ParameterSetsAreCachedAndPutInFrontOfTheKeyFrame)
{
    const StreamPackets &src = H264Packets();
    std::vector<size_t> sets;
    std::vector<size_t> idr;
    for (size_t i = 0; i < src.packets.size() && src.frame[i] == 0; ++i) {
        const int nal = NalType(src.packets[i]);
        (nal == 7 || nal == 8 ? sets : idr).push_back(i);
    }
    ASSERT_EQ(sets.size(), 2u);
    ASSERT_FALSE(idr.empty());
    // The sets alone under one timestamp, the IDR under the next.
    Bytes sps = src.packets[sets[0]];
    Bytes pps = src.packets[sets[1]];
    NetatePacketNode *first = Put(sps);
    Put(pps);
    std::vector<Bytes> idrPackets;
    for (size_t i : idr) {
        Bytes copy = src.packets[i];
        NetATE_Write32(&copy[4], NetATE_Read32(&copy[4]) + 1);
        idrPackets.push_back(copy);
        Put(copy);
    }
    const Bytes setsFrame = Build(first, 1, 0);
    const std::vector<Bytes> units = SentUnits(src.units[0]);
    std::vector<Bytes> setUnits;
    std::vector<Bytes> otherUnits;
    for (const Bytes &u : units) {
        ((u[0] & 0x1F) == 7 || (u[0] & 0x1F) == 8 ? setUnits : otherUnits).push_back(u);
    }
    EXPECT_EQ(setsFrame, AnnexB4(setUnits));
    ASSERT_EQ(cache.length, setsFrame.size());
    EXPECT_EQ(Bytes(cache.data, cache.data + cache.length), setsFrame);

    NetATEBuildOut out{};
    (void)Build(first, 0, 0, false, &out);
    const Bytes key = Build(out.last->pNext, 0, 1);
    Bytes expected = setsFrame;
    const Bytes rest = AnnexB4(otherUnits);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(key, expected);
    // Not a key frame: no cache in front.
    EXPECT_EQ(Build(out.last->pNext, 0, 0), rest);
}

TEST_F(FrameBuild, MissingFragmentsAreNotedAndSkipped)
{
    // FU-A of one unit in five fragments; 2, then 4 and 5... are lost.
    const Bytes unit = {0x41, 0x9A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    auto fragment = [&](uint16_t seq, size_t from, size_t to, bool start, bool end) {
        Bytes payload = {0x5C, static_cast<uint8_t>((start ? 0x80 : 0) | (end ? 0x40 : 0) | 1)};
        payload.insert(payload.end(), unit.begin() + static_cast<std::ptrdiff_t>(from),
                       unit.begin() + static_cast<std::ptrdiff_t>(to));
        return RtpPacket(seq, 9000, payload, end);
    };
    NetatePacketNode *first = Put(fragment(10, 1, 3, true, false));
    Put(fragment(12, 5, 7, false, false));
    Put(fragment(16, 7, 12, false, true));
    const Bytes built = Build(first, 0, 0);
    const Bytes expected = {0, 0, 0, 1, 0x41, 0x9A, 1, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(built, expected);
    EXPECT_STREQ(lost, "11;13-15;");
    // The text stays under 512 bytes.
    std::memset(lost, 'x', 508);
    lost[508] = '\0';
    (void)Build(first, 0, 0);
    EXPECT_EQ(std::strlen(lost), 511u);  // "11;" fits, "13-15;" does not
}

// Fragments of a unit whose first fragment never came (a watcher that
// starts mid-frame, a lost start) hold no start code and no unit header:
// they are left out, not written at the frame's head (where the decoder
// found no unit) nor glued to the unit before them.
TEST_F(FrameBuild, FragmentsOfAUnitWhoseStartNeverCameAreLeftOut)
{
    auto fu = [](uint16_t seq, uint32_t ts, bool start, bool end, Bytes data, bool marker = false) {
        Bytes payload = {0x5C, static_cast<uint8_t>((start ? 0x80 : 0) | (end ? 0x40 : 0) | 1)};
        payload.insert(payload.end(), data.begin(), data.end());
        return RtpPacket(seq, ts, payload, marker);
    };
    // Only the middle and the last fragment of a unit: nothing to write.
    NetatePacketNode *tail = Put(fu(20, 3000, false, false, {1, 2}));
    Put(fu(21, 3000, false, true, {3, 4}, true));
    EXPECT_EQ(Build(tail, 0, 0), Bytes{});
    // The tail of one unit, then a whole unit in one packet.
    NetatePacketNode *head = Put(fu(30, 6000, false, true, {5, 6}));
    Put(RtpPacket(31, 6000, {0x41, 0x9A, 7}, true));
    EXPECT_EQ(Build(head, 0, 0), (Bytes{0, 0, 0, 1, 0x41, 0x9A, 7}));
    // A whole fragmented unit, then the tail of one whose start was lost.
    NetatePacketNode *whole = Put(fu(40, 9000, true, false, {8}));
    Put(fu(41, 9000, false, true, {9}));
    Put(fu(43, 9000, false, true, {10, 11}, true));
    EXPECT_EQ(Build(whole, 0, 0), (Bytes{0, 0, 0, 1, 0x41, 8, 9}));
    // H.265: the tail of a TRAIL_R unit, then a whole one.
    NetatePacketNode *h265 = Put(RtpPacket(50, 12000, {0x62, 0x01, 0x40 | 1, 0xAA}), kNetateCodecH265);
    Put(RtpPacket(51, 12000, {0x02, 0x01, 0xBB}, true), kNetateCodecH265);
    EXPECT_EQ(Build(h265, 0, 0, true), (Bytes{0, 0, 0, 1, 0x02, 0x01, 0xBB}));
}

TEST_F(FrameBuild, H265StartCodesAggregatesAndLayer63)
{
    // IDR_W_RADL fragment: three-byte start code; TRAIL_R fragment: four.
    NetatePacketNode *idr = Put(RtpPacket(1, 3000, {0x62, 0x01, 0x80 | 19, 0xAA, 0xBB}), kNetateCodecH265);
    Put(RtpPacket(2, 3000, {0x62, 0x01, 0x40 | 19, 0xCC}, true), kNetateCodecH265);
    EXPECT_EQ(Build(idr, 0, 0, true), (Bytes{0, 0, 1, 0x26, 0x01, 0xAA, 0xBB, 0xCC}));
    NetatePacketNode *trail = Put(RtpPacket(3, 6000, {0x62, 0x01, 0x80 | 1, 0xAA}, true), kNetateCodecH265);
    EXPECT_EQ(Build(trail, 0, 0, true), (Bytes{0, 0, 0, 1, 0x02, 0x01, 0xAA}));
    // Aggregate of VPS and SPS; a unit size past the packet ends it.
    NetatePacketNode *ap = Put(RtpPacket(4, 9000, {0x60, 0x01, 0, 3, 0x40, 0x01, 0x0C, 0, 4, 0x42, 0x01, 0x01, 0x02,
                                                   0, 9, 0x44, 0x01}, true),
                               kNetateCodecH265);
    EXPECT_EQ(Build(ap, 0, 0, true),
              (Bytes{0, 0, 0, 1, 0x40, 0x01, 0x0C, 0, 0, 0, 1, 0x42, 0x01, 0x01, 0x02}));
    // A unit marked with layer 63 by the sender is written with layer 0.
    NetatePacketNode *marked = Put(RtpPacket(5, 12000, {0x03, 0xF9, 0xAB}, true), kNetateCodecH265);
    EXPECT_EQ(Build(marked, 0, 0, true), (Bytes{0, 0, 0, 1, 0x02, 0x01, 0xAB}));
}

TEST_F(FrameBuild, OrientationElement)
{
    // One-byte header extension: padding, element id 5, element id 3 (CVO).
    auto withCvo = [](uint16_t seq, uint8_t data, bool marker) {
        Bytes p = RtpPacket(seq, 3000, {}, marker);
        p[0] |= 0x10;
        const Bytes ext = {0xBE, 0xDE, 0, 2, 0x00, 0x51, 0x11, 0x22, 0x30, data, 0, 0};
        p.insert(p.end(), ext.begin(), ext.end());
        p.insert(p.end(), {0x41, 0x9A});
        return p;
    };
    struct Case {
        uint8_t data;
        uint8_t camera, flip;
        uint16_t rotation;
    } cases[] = {{0x0B, 1, 0, 270}, {0x00, 0, 0, 0}, {0x05, 0, 1, 90}, {0x0E, 1, 1, 180}};
    uint16_t seq = 100;
    for (const Case &c : cases) {
        NetatePacketNode *p = Put(withCvo(seq, c.data, true));
        NetATECvo cvo{kNetateCvoNone, 9, 9};
        GetCVOInfo(p, 3, &cvo);
        EXPECT_EQ(cvo.camera, c.camera) << int(c.data);
        EXPECT_EQ(cvo.flip, c.flip) << int(c.data);
        EXPECT_EQ(cvo.rotation, c.rotation) << int(c.data);
        seq = static_cast<uint16_t>(seq + 1);
    }
    // Another id, or no marker packet in the frame: no orientation.
    NetatePacketNode *p = Put(withCvo(seq, 0x0B, false));
    NetATECvo cvo{kNetateCvoNone, 0, 0};
    GetCVOInfo(p, 4, &cvo);
    EXPECT_EQ(cvo.rotation, kNetateCvoNone);
    NetATEBuildOut out{};
    (void)Build(p, 0, 0, false, &out);
    EXPECT_EQ(out.cvo.rotation, kNetateCvoNone);
}

}  // namespace
}  // namespace vme_test
