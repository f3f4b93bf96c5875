// Recovery-point searches over the receive queue: a complete key frame led
// by its parameter sets, and a complete frame predicted from a long-term
// reference, with the counts of what was seen on the way.
#include <gtest/gtest.h>

#include <vector>

#include "netate_jb_fixture.h"
#include "video_engine/netate/netate_frame_search.h"
#include "video_engine/netate/netate_jb_input.h"

namespace vme_test {
namespace {

using namespace vme_v_netate;

struct Pkt {
    uint16_t seq;
    uint32_t ts;
    Bytes payload;
    bool marker;
    bool ltrMark;
};

const Bytes kSps = {0x67, 0x42, 0x00, 0x1E};
const Bytes kPps = {0x68, 0xCE};
const Bytes kIdr = {0x65, 0x88};
const Bytes kIdrStart = {0x7C, 0x85, 0x11};
const Bytes kIdrEnd = {0x7C, 0x45, 0x22};
const Bytes kP = {0x41, 0x9A};
const Bytes kVps = {0x40, 0x01, 0x0C};
const Bytes kSps265 = {0x42, 0x01, 0x01};
const Bytes kPps265 = {0x44, 0x01, 0xC1};
const Bytes kIdr265 = {0x26, 0x01, 0xAF};

class Search : public ::testing::Test {
protected:
    Search() : m_nodes(64) { EXPECT_EQ(VME_NetATE_PacketPool_Create(64, m_nodes.data(), &pool), 0); }
    ~Search() override { VME_NetATE_PacketPool_Destroy(pool); }

    NetATESearchStart Load(const std::vector<Pkt> &packets, int32_t codec)
    {
        NetATEJbSliceFacts facts;
        NetATE_JbSliceFactsReset(&facts);
        for (const Pkt &p : packets) {
            const Bytes bytes = RtpPacket(p.seq, p.ts, p.payload, p.marker);
            NetATEJbPacketIn in{bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 12, 0, codec};
            NetATEJbPacketOut out{};
            EXPECT_EQ(NetATE_JbInputPacket(pool, in, &facts, &out), 0);
            out.slot->bLtrMark = p.ltrMark ? 1 : 0;
        }
        return NetATESearchStart{pool->pUsedList->pFirst, codec, 0, 0};
    }

    std::vector<NetatePacketNode> m_nodes;
    VME_NetATE_PacketPool *pool = nullptr;
};

struct SearchCase {
    const char *what;
    int32_t codec;
    std::vector<Pkt> packets;
    int32_t found;
    uint32_t count;
};

class KeyFrameSearch : public Search, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(KeyFrameSearch, FindsCompleteKeyFrames)
{
    const SearchCase &c = GetParam();
    uint32_t count = 99;
    EXPECT_EQ(FindKeyFrame(Load(c.packets, c.codec), &count), c.found);
    EXPECT_EQ(count, c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyFrameSearch,
    ::testing::Values(
        SearchCase{"complete_to_marker", kNetateCodecH264,
                   {{1, 1000, kSps, false, false}, {2, 1000, kPps, false, false}, {3, 1000, kIdr, true, false}}, 1, 1},
        SearchCase{"fragment_missing", kNetateCodecH264,
                   {{1, 1000, kSps, false, false},
                    {2, 1000, kPps, false, false},
                    {3, 1000, kIdrStart, false, false},
                    {5, 1000, kIdrEnd, true, false}},
                   0, 1},
        SearchCase{"second_key_frame_complete", kNetateCodecH264,
                   {{1, 1000, kSps, false, false},
                    {2, 1000, kPps, false, false},
                    {3, 1000, kIdrStart, false, false},
                    {5, 1000, kIdrEnd, true, false},
                    {6, 2000, kP, true, false},
                    {7, 3000, kSps, false, false},
                    {8, 3000, kPps, false, false},
                    {9, 3000, kIdr, true, false}},
                   1, 2},
        SearchCase{"next_timestamp_follows", kNetateCodecH264,
                   {{1, 1000, kSps, false, false},
                    {2, 1000, kPps, false, false},
                    {3, 1000, kIdr, false, false},
                    {4, 2000, kP, true, false}},
                   1, 1},
        SearchCase{"no_sets_no_walk", kNetateCodecH264,
                   {{1, 1000, kIdr, true, false}, {2, 2000, kP, true, false}}, 0, 1},
        SearchCase{"h265_led_by_vps", kNetateCodecH265,
                   {{1, 1000, kVps, false, false},
                    {2, 1000, kSps265, false, false},
                    {3, 1000, kPps265, false, false},
                    {4, 1000, kIdr265, true, false}},
                   1, 1}),
    [](const ::testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.what); });

TEST_F(Search, KeyFrameSearchPassesOverOutputFrames)
{
    NetATESearchStart start = Load({{1, 1000, kSps, false, false},
                                    {2, 1000, kPps, false, false},
                                    {3, 1000, kIdr, true, false},
                                    {4, 2000, kP, true, false}},
                                   kNetateCodecH264);
    start.hasLastOut = 1;
    start.lastOutTimeStamp = 1000;
    uint32_t count = 99;
    EXPECT_EQ(FindKeyFrame(start, &count), 0);
    EXPECT_EQ(count, 0u);
}

class RefFrameSearch : public Search, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(RefFrameSearch, FindsCompleteLongTermPredictedFrames)
{
    const SearchCase &c = GetParam();
    uint32_t count = 99;
    EXPECT_EQ(FindRefFrame(Load(c.packets, c.codec), &count), c.found);
    EXPECT_EQ(count, c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefFrameSearch,
    ::testing::Values(
        SearchCase{"complete", kNetateCodecH264,
                   {{1, 1000, kP, true, false}, {2, 2000, kP, false, true}, {3, 2000, kP, true, false}}, 1, 1},
        SearchCase{"marker_missing", kNetateCodecH264,
                   {{1, 1000, kP, true, false}, {2, 2000, kP, false, true}, {3, 2000, kP, false, false}}, 0, 1},
        SearchCase{"gap_then_complete", kNetateCodecH264,
                   {{2, 2000, kP, false, true},
                    {4, 2000, kP, true, false},
                    {5, 3000, kP, true, true}},
                   1, 2},
        SearchCase{"mark_after_the_first_packet", kNetateCodecH264,
                   {{2, 2000, kP, false, false}, {3, 2000, kP, false, true}, {4, 2000, kP, true, false}}, 1, 1},
        SearchCase{"key_material_passed_over", kNetateCodecH264,
                   {{1, 1000, kSps, true, true}, {2, 1000, kIdr, true, true}}, 0, 0}),
    [](const ::testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.what); });

}  // namespace
}  // namespace vme_test
