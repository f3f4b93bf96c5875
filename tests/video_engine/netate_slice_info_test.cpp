// Slice facts of received packets: parameter-set stores, the long-term
// reference list and the marks SetH264PacketInfo / SetH265PacketInfo write,
// on units crafted by the header writer and carried in RTP packets.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "h264_header_writer.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_slice_info.h"

namespace {

using namespace vme_v_netate;
using Bytes = std::vector<uint8_t>;

// One received packet in a slot: RTP header with the timestamp, then the
// payload; kind and frame type as the jitter buffer gives them.
struct Packet {
    std::unique_ptr<NetatePacketNode> slot = std::make_unique<NetatePacketNode>();
    int32_t kind = 0;
};

Packet MakePacket(const Bytes &payload, uint32_t timeStamp, bool h264 = true)
{
    Packet packet;
    NetatePacketNode *slot = packet.slot.get();
    std::memset(slot, 0, sizeof(*slot));
    slot->data[0] = 0x80;
    slot->data[1] = 96;
    NetATE_Write32(slot->data + 4, timeStamp);
    std::memcpy(slot->data + 12, payload.data(), payload.size());
    slot->usHeaderLen = 12;
    slot->uiPkLen = static_cast<uint32_t>(12 + payload.size());
    slot->uiTimeStamp = timeStamp;
    packet.kind = h264 ? NetATE_H264PacketKind(slot->data, 12, slot->uiPkLen)
                       : NetATE_H265PacketKind(slot->data, 12, slot->uiPkLen);
    slot->iFrameType = h264 ? NetATE_PacketKindToFrameType(packet.kind) : 0;
    return packet;
}

// The unit without its four-byte start code.
Bytes Unit(const Bytes &annexB)
{
    return Bytes(annexB.begin() + 4, annexB.end());
}

// The first fragment of a unit as an FU-A (start bit set).
Bytes FuStart(const Bytes &unit, size_t bytes)
{
    Bytes out{static_cast<uint8_t>((unit[0] & 0xE0) | 28), static_cast<uint8_t>(0x80 | (unit[0] & 0x1F))};
    out.insert(out.end(), unit.begin() + 1, unit.begin() + static_cast<std::ptrdiff_t>(1 + bytes));
    return out;
}

Bytes FuMiddle(const Bytes &unit, size_t from)
{
    Bytes out{static_cast<uint8_t>((unit[0] & 0xE0) | 28), static_cast<uint8_t>(unit[0] & 0x1F)};
    out.insert(out.end(), unit.begin() + static_cast<std::ptrdiff_t>(from), unit.end());
    return out;
}

H264SpsRecord SpsWithLevel(uint32_t level)
{
    H264SpsRecord sps = {};
    sps.level_idc = level;
    return sps;
}

TEST(NetateParamStore, KeepsTheNewestThreeNewestFirst)
{
    H264SpsEntry store[kNetateParamStoreSize] = {};
    SaveH264SPS(store, SpsWithLevel(10), 1000);
    SaveH264SPS(store, SpsWithLevel(40), 4000);
    SaveH264SPS(store, SpsWithLevel(20), 2000);
    const uint32_t expected[3] = {4000, 2000, 1000};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(store[i].timeStamp, expected[i]) << i;
        EXPECT_EQ(store[i].sps.level_idc, expected[i] / 100) << i;
    }
    SaveH264SPS(store, SpsWithLevel(5), 500);     // older than all: refused
    SaveH264SPS(store, SpsWithLevel(41), 4000);   // repeat: unchanged
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(store[i].timeStamp, expected[i]) << i;
        EXPECT_EQ(store[i].sps.level_idc, expected[i] / 100) << i;
    }
    SaveH264SPS(store, SpsWithLevel(50), 5000);  // newest: the oldest drops
    EXPECT_EQ(store[0].timeStamp, 5000u);
    EXPECT_EQ(store[2].timeStamp, 2000u);
    // Across the timestamp wrap 0xFFFFFF00 is older than 0x100.
    H264PpsEntry pps[kNetateParamStoreSize] = {};
    SaveH264PPS(pps, H264PpsRecord{}, 0x100);
    SaveH264PPS(pps, H264PpsRecord{}, 0xFFFFFF00u);
    EXPECT_EQ(pps[0].timeStamp, 0x100u);
    EXPECT_EQ(pps[1].timeStamp, 0xFFFFFF00u);
}

TEST(NetateParamStore, ActiveIndexAndSkipFlag)
{
    H264SpsEntry sps[kNetateParamStoreSize] = {};
    H264PpsEntry pps[kNetateParamStoreSize] = {};
    SaveH264SPS(sps, H264SpsRecord{}, 2000);
    SaveH264SPS(sps, H264SpsRecord{}, 4000);
    SaveH264PPS(pps, H264PpsRecord{}, 2000);
    SaveH264PPS(pps, H264PpsRecord{}, 4000);
    struct Case {
        uint32_t ref;
        uint32_t t;
        uint32_t spsIndex;
        uint32_t ppsIndex;
        int32_t skip;
    } cases[] = {
        {0, 3000, 1, 1, 0},     // between the two sets
        {0, 4000, 0, 0, 0},     // same timestamps, reference not later
        {0, 1000, 0, 0, 0},     // older than every set: indices stay 0
        {4500, 5000, 0, 0, 1},  // reference later than the sets, slice not earlier
        {4500, 4200, 0, 0, 0},  // slice earlier than the reference
    };
    for (const Case &c : cases) {
        uint32_t si = 9;
        uint32_t pi = 9;
        int32_t skip = 9;
        GetActiveParamSetIndex(sps, pps, c.ref, c.t, &si, &pi, &skip);
        EXPECT_EQ(si, c.spsIndex) << c.t;
        EXPECT_EQ(pi, c.ppsIndex) << c.t;
        EXPECT_EQ(skip, c.skip) << c.ref << " " << c.t;
    }
    // Sets of different timestamps: skipped.
    SaveH264PPS(pps, H264PpsRecord{}, 4100);
    uint32_t si = 0;
    uint32_t pi = 0;
    int32_t skip = 0;
    GetActiveParamSetIndex(sps, pps, 0, 5000, &si, &pi, &skip);
    EXPECT_EQ(skip, 1);
}

LTRFrameInfo Ltr(uint32_t timeStamp, int32_t index, int32_t frameType = 6)
{
    LTRFrameInfo info = {};
    info.isLongTerm = 1;
    info.longTermIdx = index;
    info.timeStamp = timeStamp;
    info.poc = timeStamp / 100;
    info.frameType = frameType;
    return info;
}

TEST(NetateLtrList, InsertsNewestFirstAndDropsTheOldest)
{
    LTRFrameInfo list[kNetateLtrListSize];
    NetATE_LtrListReset(list);
    EXPECT_FALSE(NetATE_LtrEntryValid(list[0]));
    EXPECT_EQ(InsertLTRFrame(Ltr(3000, 1), list), 0);
    EXPECT_EQ(InsertLTRFrame(Ltr(3000, 1), list), -1);  // repeat
    EXPECT_EQ(InsertLTRFrame(Ltr(0, 1), list), -1);     // no timestamp
    EXPECT_EQ(InsertLTRFrame(Ltr(2000, 1), list), -1);  // older than every entry
    EXPECT_EQ(InsertLTRFrame(Ltr(5000, 2), list), 0);
    EXPECT_EQ(InsertLTRFrame(Ltr(4000, 3), list), 0);   // between: 5000, 4000, 3000
    EXPECT_EQ(list[0].timeStamp, 5000u);
    EXPECT_EQ(list[1].timeStamp, 4000u);
    EXPECT_EQ(list[2].timeStamp, 3000u);
    for (uint32_t i = 0; i < 17; ++i) {  // twenty entries
        EXPECT_EQ(InsertLTRFrame(Ltr(6000 + 1000 * i, 1), list), 0);
    }
    EXPECT_EQ(list[19].timeStamp, 3000u);
    EXPECT_EQ(InsertLTRFrame(Ltr(30000, 1), list), 0);  // the 21st
    EXPECT_EQ(list[0].timeStamp, 30000u);
    EXPECT_EQ(list[19].timeStamp, 4000u);  // 3000 dropped
    for (const LTRFrameInfo &entry : list) {
        EXPECT_TRUE(NetATE_LtrEntryValid(entry));
    }
}

TEST(NetateLtrList, SearchRangeAndReferenceChoice)
{
    LTRFrameInfo list[kNetateLtrListSize];
    NetATE_LtrListReset(list);
    // Newest first: 5000 (idx 2), 4000 (idx 1), 3000 (idx 0), 1000 key.
    ASSERT_EQ(InsertLTRFrame(Ltr(1000, 0, 3), list), 0);
    ASSERT_EQ(InsertLTRFrame(Ltr(3000, 0), list), 0);
    ASSERT_EQ(InsertLTRFrame(Ltr(4000, 1), list), 0);
    ASSERT_EQ(InsertLTRFrame(Ltr(5000, 2), list), 0);
    int32_t s = -1;
    int32_t e = -1;
    GetLTRSearchRange(list, 6000, &s, &e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 3);  // the key frame ends the range
    GetLTRSearchRange(list, 4500, &s, &e);
    EXPECT_EQ(s, 1);  // the first entry earlier than the picture
    EXPECT_EQ(e, 3);
    // An index given again ends the range before it: 5000 idx 2 ... 3000 idx 2.
    LTRFrameInfo reused[kNetateLtrListSize];
    NetATE_LtrListReset(reused);
    ASSERT_EQ(InsertLTRFrame(Ltr(3000, 2), reused), 0);
    ASSERT_EQ(InsertLTRFrame(Ltr(4000, 1), reused), 0);
    ASSERT_EQ(InsertLTRFrame(Ltr(5000, 2), reused), 0);
    GetLTRSearchRange(reused, 6000, &s, &e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 1);
    // A key-frame entry as start: the range is that entry alone.
    ASSERT_EQ(InsertLTRFrame(Ltr(5500, 0, 3), reused), 0);
    GetLTRSearchRange(reused, 6000, &s, &e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 0);
    int32_t uncertain = 0;
    int32_t atEnd = 0;
    EXPECT_EQ(FindLTRRefFrame(list, 6000, 60, 256, 1, &uncertain, &atEnd), 1);
    EXPECT_EQ(uncertain, 0);
    // No entry with index 7 after walking entries: uncertain.
    EXPECT_EQ(FindLTRRefFrame(list, 6000, 60, 256, 7, &uncertain, &atEnd), -1);
    EXPECT_EQ(uncertain, 1);
    // An order count that wrapped without the distance to support it.
    EXPECT_EQ(FindLTRRefFrame(list, 6000, 10, 256, 2, &uncertain, &atEnd), -1);
    EXPECT_EQ(uncertain, 1);
    // An empty list: nothing walked, nothing uncertain.
    NetATE_LtrListReset(list);
    EXPECT_EQ(FindLTRRefFrame(list, 6000, 60, 256, 0, &uncertain, &atEnd), -1);
    EXPECT_EQ(uncertain, 0);
}

// The long-term stream: SPS, PPS, a long-term IDR, P slices marking and
// referencing long-term pictures.
class SliceFactsH264 : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&state, 0, sizeof(state));
        NetATE_LtrListReset(state.ltrList);
        sps.log2_max_frame_num_minus4 = 0;  // MaxFrameNum 16
        sps.poc_type = 0;
        sps.log2_max_poc_lsb_minus4 = 4;  // MaxPocLsb 256
        sps.num_ref_frames = 4;
        pps.num_ref_idx_l0_minus1 = 0;
    }

    Packet Put(const Bytes &payload, uint32_t timeStamp, LTRFrameInfo *work = nullptr)
    {
        Packet packet = MakePacket(payload, timeStamp);
        LTRFrameInfo local = {};
        uint32_t frameNum = 99;
        SetH264PacketInfo(packet.slot.get(), packet.kind, &state, &frameNum, work != nullptr ? work : &local);
        return packet;
    }

    Bytes PSlice(int frameNum, int poc, bool mmco6, int ltIdx, bool refLt, int ltPicNum)
    {
        dodada_fixture::SliceFields slice;
        slice.slice_type = 5;
        slice.frame_num = frameNum;
        slice.poc_lsb = poc;
        slice.mb_count = 1;
        if (refLt) {
            slice.reorder = true;
            slice.reorder_cmds = {{2, ltPicNum}};
        }
        if (mmco6) {
            slice.adaptive = true;
            slice.mmcos = {{6, 0, ltIdx}};
        }
        return Unit(dodada_fixture::WriteSlice(slice, sps, pps));
    }

    NetATEH264SliceState state;
    dodada_fixture::SpsFields sps;
    dodada_fixture::PpsFields pps;
};

TEST_F(SliceFactsH264, LongTermIdrAndMmco6References)
{
    Put(Unit(dodada_fixture::WriteSps(sps)), 1000);
    Put(Unit(dodada_fixture::WritePps(pps)), 1000);
    EXPECT_EQ(state.maxFrameNum, 16);
    EXPECT_EQ(state.maxPocLsb, 256);
    EXPECT_EQ(state.spsStore[0].timeStamp, 1000u);
    EXPECT_EQ(state.ppsStore[0].timeStamp, 1000u);

    dodada_fixture::SliceFields idr;
    idr.idr = true;
    idr.slice_type = 7;
    idr.long_term_reference = 1;
    idr.mb_count = 4;
    const Bytes idrUnit = Unit(dodada_fixture::WriteSlice(idr, sps, pps));
    ASSERT_GT(idrUnit.size(), 8u);
    LTRFrameInfo work = {};
    Packet first = Put(FuStart(idrUnit, idrUnit.size() - 2), 1000, &work);
    EXPECT_EQ(first.kind, 3);
    EXPECT_EQ(state.ltrIdrTimeStamp, 1000u);
    EXPECT_EQ(first.slot->bLongTermRef, 1);
    EXPECT_EQ(state.listUpdated, 1);
    EXPECT_TRUE(NetATE_LtrEntryValid(state.ltrList[0]));
    EXPECT_EQ(state.ltrList[0].timeStamp, 1000u);
    EXPECT_EQ(state.ltrList[0].longTermIdx, 0);
    EXPECT_EQ(state.ltrList[0].frameNum, 0);
    EXPECT_EQ(state.ltrList[0].poc, 0u);
    EXPECT_EQ(state.ltrList[0].frameType, 3);
    // Its further fragment: marked long-term, refused as a repeat.
    state.listUpdated = 0;
    Packet rest = Put(FuMiddle(idrUnit, idrUnit.size() - 1), 1000);
    EXPECT_EQ(rest.slot->bLongTermRef, 1);
    EXPECT_EQ(state.listUpdated, 0);
    EXPECT_FALSE(NetATE_LtrEntryValid(state.ltrList[1]));

    // P slice with operation 6, index 2.
    Packet marked = Put(PSlice(1, 2, true, 2, false, 0), 4000);
    EXPECT_EQ(marked.slot->bPicStart, 1);
    EXPECT_EQ(marked.slot->uiFrameNum, 1u);
    EXPECT_EQ(marked.slot->bLongTermRef, 1);
    EXPECT_EQ(marked.slot->bLtrMark, 0);
    EXPECT_EQ(state.ltrList[0].timeStamp, 4000u);
    EXPECT_EQ(state.ltrList[0].longTermIdx, 2);
    EXPECT_EQ(state.ltrList[0].frameNum, 1);

    // Predicting from long_term_pic_num 2 with a frame_num that does not
    // follow it: marked with that picture's timestamp.
    Packet ref = Put(PSlice(5, 10, true, 3, true, 2), 7000);
    EXPECT_EQ(ref.slot->bLtrMark, 1);
    EXPECT_EQ(ref.slot->uiLtrTimeStamp, 4000u);
    // The successor frame number of the long-term picture: no mark.
    Packet adjacent = Put(PSlice(2, 4, true, 3, true, 2), 5000);
    EXPECT_EQ(adjacent.slot->bLtrMark, 0);
    // Without operation 6 no mark, whatever the modification.
    Packet plain = Put(PSlice(6, 12, false, 0, true, 2), 8000);
    EXPECT_EQ(plain.slot->bPicStart, 1);
    EXPECT_EQ(plain.slot->bLongTermRef, 0);
    EXPECT_EQ(plain.slot->bLtrMark, 0);

    // The next key frame's parameter sets are long-term key pictures.
    Packet nextSps = Put(Unit(dodada_fixture::WriteSps(sps)), 9000);
    EXPECT_EQ(nextSps.slot->bLongTermRef, 1);
    EXPECT_EQ(nextSps.slot->bPicStart, 1);
    EXPECT_EQ(state.ltrList[0].timeStamp, 9000u);
    EXPECT_EQ(state.ltrList[0].frameType, 3);
}

TEST_F(SliceFactsH264, UnknownLongTermIndexGetsTheUncertainMark)
{
    Put(Unit(dodada_fixture::WriteSps(sps)), 1000);
    Put(Unit(dodada_fixture::WritePps(pps)), 1000);
    Put(PSlice(1, 2, true, 1, false, 0), 4000);
    Put(PSlice(2, 4, true, 3, false, 0), 5000);
    Packet ref = Put(PSlice(6, 12, true, 4, true, 2), 8000);
    EXPECT_EQ(ref.slot->bLtrMark, 1);
    EXPECT_EQ(ref.slot->uiLtrTimeStamp, 1u);
}

TEST_F(SliceFactsH264, StapAWithSetsAndBadSizes)
{
    const Bytes spsUnit = Unit(dodada_fixture::WriteSps(sps));
    const Bytes ppsUnit = Unit(dodada_fixture::WritePps(pps));
    Bytes stap{0x78};
    for (const Bytes *unit : {&spsUnit, &ppsUnit}) {
        stap.push_back(static_cast<uint8_t>(unit->size() >> 8));
        stap.push_back(static_cast<uint8_t>(unit->size()));
        stap.insert(stap.end(), unit->begin(), unit->end());
    }
    Packet packet = Put(stap, 2000);
    EXPECT_EQ(packet.kind, 7);
    EXPECT_EQ(packet.slot->bPicStart, 1);
    EXPECT_EQ(state.spsSeen, 1);
    EXPECT_EQ(state.ppsSeen, 1);
    EXPECT_EQ(state.spsStore[0].timeStamp, 2000u);
    EXPECT_EQ(state.ppsStore[0].timeStamp, 2000u);

    // Sizes running past the packet are not read.
    for (size_t cut : {size_t{1}, ppsUnit.size()}) {
        Bytes bad = stap;
        bad.resize(stap.size() - cut);
        NetATEH264SliceState before = state;
        Put(bad, 3000 + static_cast<uint32_t>(cut));
        EXPECT_EQ(state.ppsStore[0].timeStamp, before.ppsStore[0].timeStamp) << cut;
    }
    Bytes huge = stap;
    huge[1] = 0xFF;
    huge[2] = 0xFF;
    Put(huge, 9000);
    EXPECT_NE(state.spsStore[0].timeStamp, 9000u);
}

TEST(SliceFactsH264Queue, FrameNumContinuityWalksBack)
{
    NetatePacketNode nodes[3] = {};
    nodes[0].bPicStart = 1;
    nodes[0].iFrameType = 6;
    nodes[0].uiTimeStamp = 1000;
    nodes[0].uiFrameNum = 15;
    nodes[1].bPicStart = 1;
    nodes[1].iFrameType = 4;  // unreferenced: passed over
    nodes[1].uiTimeStamp = 2000;
    nodes[1].uiFrameNum = 3;
    nodes[1].pPrev = &nodes[0];
    nodes[2].pPrev = &nodes[1];
    EXPECT_EQ(IsFrameNumContinuous(&nodes[2], 3000, 0, 16), 1);  // 15 + 1 wraps to 0
    EXPECT_EQ(IsFrameNumContinuous(&nodes[2], 3000, 4, 16), 0);
    EXPECT_EQ(IsFrameNumContinuous(&nodes[2], 3000, 0, 0), 0);
    EXPECT_EQ(IsFrameNumContinuous(&nodes[2], 1000, 0, 16), 0);  // nothing earlier
}

Bytes H265Slice(uint32_t firstSlice, uint32_t poc)
{
    dodada_fixture::BitWriter w;
    w.U(firstSlice, 1);
    w.Ue(0);  // slice_pic_parameter_set_id
    if (firstSlice == 0) {
        w.U(1, 2);  // slice_segment_address: four CTBs, two bits
    }
    w.Ue(1);  // P
    w.U(poc, 8);
    w.U(0, 8);
    w.Trailing();
    return w.Bytes();
}

TEST(SliceFactsH265, TrailPictureOrderAndFragments)
{
    NetATEH265SliceState state = {};
    state.spsSeen[0] = 1;
    state.ppsSeen[0] = 1;
    state.sps.log2_max_pic_order_cnt_lsb = 8;
    state.sps.chroma_format_idc = 1;
    state.sps.pic_width_in_luma_samples = 64;
    state.sps.pic_height_in_luma_samples = 64;
    state.sps.log2_ctb_size = 5;
    state.sps.log2_min_luma_coding_block_size = 3;

    Bytes trail{0x02, 0x01};
    const Bytes body = H265Slice(1, 37);
    trail.insert(trail.end(), body.begin(), body.end());
    Packet packet = MakePacket(trail, 3000, false);
    uint32_t frameNum = 0;
    SetH265PacketInfo(packet.slot.get(), packet.kind, &state, &frameNum);
    EXPECT_EQ(packet.slot->bPicStart, 1);
    EXPECT_EQ(frameNum, 37u);
    EXPECT_EQ(packet.slot->uiFrameNum, 37u);

    // A fragment without the start bit.
    Bytes fu{0x62, 0x01, 0x01};
    fu.insert(fu.end(), body.begin(), body.end());
    Packet middle = MakePacket(fu, 3000, false);
    middle.slot->bPicStart = 1;
    SetH265PacketInfo(middle.slot.get(), middle.kind, &state, &frameNum);
    EXPECT_EQ(middle.slot->bPicStart, 0);
    // With the start bit: read.
    fu[2] = 0x81;
    Packet start = MakePacket(fu, 3000, false);
    frameNum = 0;
    SetH265PacketInfo(start.slot.get(), start.kind, &state, &frameNum);
    EXPECT_EQ(start.slot->bPicStart, 1);
    EXPECT_EQ(frameNum, 37u);
    // A later slice segment of the picture: no picture start.
    Bytes second{0x02, 0x01};
    const Bytes later = H265Slice(0, 37);
    second.insert(second.end(), later.begin(), later.end());
    Packet next = MakePacket(second, 3000, false);
    SetH265PacketInfo(next.slot.get(), next.kind, &state, &frameNum);
    EXPECT_EQ(next.slot->bPicStart, 0);
    // A VPS: picture start, frame number 0.
    Packet vps = MakePacket(Bytes{0x40, 0x01, 0x0C, 0x01}, 4000, false);
    SetH265PacketInfo(vps.slot.get(), vps.kind, &state, &frameNum);
    EXPECT_EQ(vps.kind, 9);
    EXPECT_EQ(vps.slot->bPicStart, 1);
    EXPECT_EQ(frameNum, 0u);
}

}  // namespace
