// The jitter buffer's rules on crafted packets (parameter sets and a slice
// of an x264 stream): parameter-set timestamps and markers, parameter-set
// frames and their cache, FEC group bookkeeping, capacity and stall resets,
// expired packets, the report block, pacing, and the output side (data
// channel, repeated size queries, a destination too small, the minimum
// build delay).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "h264_header_writer.h"
#include "module_trace_lines.h"
#include "netate_jb_harness.h"
#include "video_engine/netate/netate_jb_pacing.h"

namespace vme_test {
namespace {

// The buffer's trace lines holding the text.
std::vector<std::string> TracesWith(const std::string &needle)
{
    return ModuleTraceLines::With(needle);
}

// A PACSI unit (NAL type 30) with the given NRI and no stream layout.
Bytes Pacsi(uint8_t nri, uint16_t don)
{
    return {static_cast<uint8_t>((nri << 5) | 30), 0x80, 0, 0x07, 0x22, static_cast<uint8_t>(don >> 8),
            static_cast<uint8_t>(don)};
}

class JbRules : public JitterBuffer {
protected:
    void SetUp() override
    {
        JitterBuffer::SetUp();
        const StreamPackets &src = H264Packets();
        sps = FirstUnit(src, 7);
        pps = FirstUnit(src, 8);
        idr = FirstUnit(src, 5);
        idr.resize(200);
        slice = FirstUnit(src, 1);
        slice.resize(120);
        ASSERT_FALSE(sps.empty());
        ASSERT_FALSE(pps.empty());
    }

    // A STAP-A of the units, padded with a filler unit to `size` bytes of
    // RTP packet when size is non-zero.
    Bytes Stap(const std::vector<Bytes> &units, size_t size = 0)
    {
        Bytes payload{0x78};
        for (const Bytes &u : units) {
            payload.push_back(static_cast<uint8_t>(u.size() >> 8));
            payload.push_back(static_cast<uint8_t>(u.size()));
            payload.insert(payload.end(), u.begin(), u.end());
        }
        if (size != 0) {
            EXPECT_GE(size, 12 + payload.size() + 3);
            const size_t filler = size - 12 - payload.size() - 2;
            payload.push_back(static_cast<uint8_t>(filler >> 8));
            payload.push_back(static_cast<uint8_t>(filler));
            payload.push_back(0x0C);
            payload.insert(payload.end(), filler - 1, 0xFF);
            fillerUnit = Bytes(1, 0x0C);
            fillerUnit.insert(fillerUnit.end(), filler - 1, 0xFF);
        }
        return payload;
    }

    void PutKeyFrame(uint16_t seq, uint32_t ts)
    {
        EXPECT_EQ(Put(RtpPacket(seq, ts, sps, true)), 0);
        EXPECT_EQ(Put(RtpPacket(static_cast<uint16_t>(seq + 1), ts, pps, true)), 0);
        EXPECT_EQ(Put(RtpPacket(static_cast<uint16_t>(seq + 2), ts, idr, true)), 0);
    }

    Bytes sps;
    Bytes pps;
    Bytes idr;
    Bytes slice;
    Bytes fillerUnit;
};

TEST_F(JbRules, ParameterSetsJoinTheirKeyFrame)
{
    // SPS and PPS with markers and the IDR under one timestamp: one frame,
    // the markers ignored (and cleared in the stored packets).
    PutKeyFrame(10, 1000);
    EXPECT_EQ(jb->Frames().uiNum, 1U);
    for (const NetatePacketNode *p = pool->pUsedList->pFirst; p != nullptr; p = p->pNext) {
        EXPECT_EQ(p->data[1] & 0x80, NetATE_Read16(p->data + 2) == 12 ? 0x80 : 0) << NetATE_Read16(p->data + 2);
    }
    Drain();
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].ok, 1);
    EXPECT_EQ(frames[0].type, 3);
    EXPECT_EQ(frames[0].data, AnnexB4({sps, pps, idr}));
    char text[kNetateJbTextBytes];
    jb->GetRecvKeyFrameInfo(text, sizeof(text));
    EXPECT_STREQ(text, "10-12;");
    jb->GetRecvKeyFrameInfo(text, sizeof(text));
    EXPECT_STREQ(text, "") << "the getter clears the text";
}

TEST_F(JbRules, SmallParameterSetAggregateLendsItsTimestamp)
{
    // A 120-byte STAP-A with SPS; SPS, PPS and IDR sent after it under
    // another timestamp take its timestamp: all four form one frame.
    const Bytes stap = Stap({sps, pps}, 120);
    const Bytes packet = RtpPacket(20, 1000, stap, true);
    ASSERT_EQ(packet.size(), 120U);
    EXPECT_EQ(Put(packet), 0);
    PutKeyFrame(21, 2000);
    EXPECT_EQ(jb->Frames().uiNum, 1U);
    EXPECT_EQ(jb->Frames().oldest->uiTs, 1000U);
    Drain();
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].ok, 1);
    EXPECT_EQ(frames[0].ts, 1000U);
    EXPECT_EQ(frames[0].data, AnnexB4({sps, pps, fillerUnit, sps, pps, idr}));
}

TEST_F(JbRules, ParameterSetFrameIsCachedAndPutInFrontOfTheKeyFrame)
{
    EXPECT_EQ(Put(RtpPacket(30, 1000, sps)), 0);
    EXPECT_EQ(Put(RtpPacket(31, 1000, pps, true)), 0);
    EXPECT_EQ(Put(RtpPacket(32, 4600, idr, true)), 0);
    Drain();  // the parameter-set frame is built, the key frame not yet
    EXPECT_TRUE(frames.empty()) << "the parameter-set frame waits for its key frame";
    g_now += 10;
    Drain();
    g_now += 40;  // paced one frame interval after the parameter-set frame
    Drain();
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_TRUE(frames[0].data.empty()) << "the parameter-set frame hands out nothing itself";
    EXPECT_EQ(frames[1].ok, 1);
    EXPECT_EQ(frames[1].data, AnnexB4({sps, pps, idr}));
    EXPECT_EQ(jb->ParamSetCache().length, sps.size() + pps.size() + 8);
}

TEST_F(JbRules, LoneSetAggregateIsAFrameFrom150Bytes)
{
    // Alone with no successor: below 150 bytes it waits for what follows,
    // from 150 bytes it stands alone.
    for (size_t size : {149U, 150U}) {
        SCOPED_TRACE(size);
        jb->ReInit(pool);
        EXPECT_EQ(Put(RtpPacket(40, 1000, Stap({sps, pps}, size), true)), 0);
        int32_t hasFec = 0;
        int32_t only = 0;
        int32_t key = 0;
        uint32_t length = 0;
        EXPECT_EQ(jb->IsH264FrameOK(pool, &hasFec, 0, &length, &only, &key), size >= 150 ? 1 : 0);
        EXPECT_EQ(length, size);
    }
}

TEST_F(JbRules, FecGroupBookkeeping)
{
    struct Media {
        uint16_t seq;
        uint32_t ts;
    };
    struct Case {
        const char *name;
        std::vector<Media> media;
        Media fecPacket;
        uint16_t fecFirst;
        uint16_t fecLast;
        uint32_t K;
        int32_t result;
        int32_t canrecover;  // -1: not looked at
        uint32_t mulFrameNum;
        uint16_t lateMedia;  // 0: none
    } cases[] = {
        {"two-packet group", {{100, 1000}}, {101, 1000}, 100, 101, 1, 0, 1, 1, 0},
        {"group over two frames", {{100, 1000}, {101, 1000}, {102, 4600}}, {103, 4600}, 100, 104, 3, 0, 1, 2, 0},
        {"two of three media lost", {{100, 1000}}, {103, 1000}, 100, 104, 3, 0, 0, 1, 101},
        {"group over four frames", {{100, 1000}, {101, 4600}, {102, 8200}, {103, 11800}}, {104, 11800}, 100, 104, 4,
         kNetateJbFecSpan, -1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        for (const Media &m : c.media) {
            EXPECT_EQ(Put(RtpPacket(m.seq, m.ts, slice, true)), 0);
        }
        NetATEJbFecInfo fec{};
        fec.bIsFec = 1;
        fec.fecFirstSN = c.fecFirst;
        fec.fecLastSN = c.fecLast;
        fec.K = c.K;
        EXPECT_EQ(Put(RtpPacket(c.fecPacket.seq, c.fecPacket.ts, {0x06, 0x05, 0x00}), &fec), c.result);
        if (c.canrecover >= 0) {
            EXPECT_EQ(fec.canrecover, c.canrecover);
        }
        EXPECT_EQ(jb->MulFrameNum(), c.mulFrameNum);
        if (c.result == 0) {
            EXPECT_EQ(jb->Frames().newest->fecgroupnum, 1U);
            EXPECT_EQ(jb->Frames().newest->fec[0].fecLastSN, c.fecLast);
        }
        if (c.lateMedia != 0) {
            // A late media packet learns its group from the frame; with it
            // K packets of the group are in.
            NetATEJbFecInfo media{};
            EXPECT_EQ(Put(RtpPacket(c.lateMedia, c.fecPacket.ts, slice), &media), 0);
            EXPECT_EQ(media.groupKnown, 1);
            EXPECT_EQ(media.K, c.K);
            EXPECT_EQ(media.fecLastSN, c.fecLast);
            EXPECT_EQ(media.canrecover, 1);
        }
    }
}

// A watcher that starts mid-stream (a screen share watched after it began)
// may get a frame's FEC packet and none of its media packets. Forced out as
// the first frame, such a frame holds no media bytes: it goes out failed
// (not to the decoder, which would refuse a frame without a start code).
TEST_F(JbRules, AFrameOfNoMediaBytesGoesOutFailed)
{
    for (const uint16_t next : {uint16_t{102}, uint16_t{103}}) {
        SCOPED_TRACE(next);
        Restart();
        NetATEJbFecInfo fec{};
        fec.bIsFec = 1;
        fec.fecFirstSN = 100;
        fec.fecLastSN = 101;
        fec.K = 1;
        ASSERT_EQ(Put(RtpPacket(101, 1000, {0x06, 0x05, 0x00}), &fec), 0);
        for (uint16_t seq = next; seq < next + 3; ++seq) {
            ASSERT_EQ(Put(RtpPacket(seq, 1000 + (seq - next + 1) * 3600u, slice, true)), 0);
            g_now += 40;
        }
        g_now += 3000;
        Drain();
        ASSERT_FALSE(frames.empty());
        for (const OutFrame &f : frames) {
            if (f.ok != 0) {
                EXPECT_GT(f.data.size(), 4U) << "frame ts " << f.ts << " went out decodable without media";
            }
        }
        EXPECT_EQ(frames.front().ts, 1000U);
        EXPECT_EQ(frames.front().ok, 0);
    }
}

TEST_F(JbRules, FullFrameListResetsAndHandsOutOneFailedFrame)
{
    // Capacity 60: 57 frames listed, the 58th gets no record.
    for (uint16_t i = 0; i < 57; ++i) {
        ASSERT_EQ(Put(RtpPacket(i, 1000 + i * 3600u, slice, true)), 0) << i;
    }
    EXPECT_EQ(Put(RtpPacket(57, 1000 + 57 * 3600u, slice, true)), kNetateJbNoFrameRecord);
    EXPECT_EQ(jb->Frames().uiNum, 57U);
    Drain();
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].ok, 0);
    EXPECT_EQ(frames[0].data.size(), 1U);
    EXPECT_EQ(frames[0].ts, 1000 + 56 * 3600u) << "the placeholder carries the newest frame's timestamp";
    EXPECT_EQ(notifier.values, std::vector<int32_t>{1});
    EXPECT_EQ(jb->ReInitCount(), 1U);
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(pool), 0U);
    EXPECT_GT(jb->DroppedBytes(), 57U * 100);
}

TEST_F(JbRules, StallWithoutGoodOutputResetsOnlyProtectionTypesUpTo19)
{
    for (uint32_t protect : {12U, 20U}) {
        SCOPED_TRACE(protect);
        Restart(protect);
        EXPECT_EQ(Put(RtpPacket(1, 1000, slice, true)), 0);  // a delta frame: never decodable alone
        Drain();
        g_now += 6000;
        Drain();
        EXPECT_EQ(jb->ReInitCount(), protect <= 19 ? 1U : 0U);
        EXPECT_EQ(jb->Frames().uiNum, protect <= 19 ? 0U : 1U);
        if (protect <= 19) {
            ASSERT_EQ(frames.size(), 1U);
            EXPECT_EQ(frames[0].data.size(), 1U);
        }
    }
}

TEST_F(JbRules, OldPacketsAreDroppedOrResetTheBufferAfterSilence)
{
    PutKeyFrame(10, 90000);
    Drain();
    ASSERT_EQ(frames.size(), 1U);
    // Within 5 s: dropped and noted.
    g_now += 100;
    EXPECT_EQ(Put(RtpPacket(5, 80000, slice, true)), 0);
    char text[kNetateJbTextBytes];
    jb->GetTimeOutRecvRtpInfo(text, sizeof(text));
    EXPECT_STREQ(text, "5;");
    // After 5001 ms of silence: the buffer starts over.
    g_now += 5001;
    EXPECT_EQ(Put(RtpPacket(6, 80000, slice, true)), -1);
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(pool), 0U);
    EXPECT_EQ(jb->FindingKeyFrame(), 1);
}

TEST_F(JbRules, ReportBlock)
{
    // Sequence 1, 2, 5: largest jump 3, reported minus one; 100 packets of
    // 1000 bytes in one second: 800 kbit/s.
    uint16_t out[5] = {};
    g_now += 1;
    for (uint16_t seq : {1, 2, 5}) {
        EXPECT_EQ(Put(RtpPacket(seq, 1000, Bytes(988, 0x41))), 0);
    }
    for (uint16_t seq = 6; seq < 103; ++seq) {
        EXPECT_EQ(Put(RtpPacket(seq, 1000, Bytes(988, 0x41))), 0);
    }
    g_now += 999;
    EXPECT_EQ(jb->GetReportBlockInfo(out), 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[4], 800);
    EXPECT_EQ(jb->GetReportBlockInfo(out), 0) << "no time passed since the last report";
    g_now += 10;
    EXPECT_EQ(jb->GetReportBlockInfo(out), 1);
    EXPECT_EQ(out[1], 0) << "handed out and cleared";
    EXPECT_EQ(out[4], 0);
}

TEST_F(JbRules, NackListCountsFromTheLastBuiltFrame)
{
    NetATELostMap history;
    uint16_t count = 0;
    int32_t keyFrame = 0;
    EXPECT_EQ(jb->CreateNackList(pool, &history, 0, g_now, &count, &keyFrame), nullptr) << "empty queue";
    PutKeyFrame(8, 1000);  // 8, 9, 10
    Drain();
    ASSERT_EQ(frames.size(), 1U);
    for (uint16_t seq : {11, 14, 15}) {
        EXPECT_EQ(Put(RtpPacket(seq, seq == 11 ? 4600u : 8200u, slice, seq != 14)), 0);
    }
    const uint16_t *list = jb->CreateNackList(pool, &history, 0, g_now, &count, &keyFrame);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(list, list + count), (std::vector<uint16_t>{12, 13}));
    EXPECT_EQ(keyFrame, 0);
    // A packet 500 past the assembly position: a key frame instead.
    EXPECT_EQ(Put(RtpPacket(510, 90000, slice, true)), 0);
    EXPECT_EQ(jb->CreateNackList(pool, &history, 0, g_now, &count, &keyFrame), nullptr);
    EXPECT_EQ(keyFrame, 1);
}

// Units without their start code.
Bytes Unit(const std::vector<uint8_t> &withStartCode)
{
    return Bytes(withStartCode.begin() + 4, withStartCode.end());
}

// FU-A fragments of a unit, cut into `count` parts.
std::vector<Bytes> FuA(const Bytes &unit, size_t count)
{
    std::vector<Bytes> out;
    const size_t body = unit.size() - 1;
    for (size_t i = 0; i < count; ++i) {
        const size_t from = 1 + body * i / count;
        const size_t to = 1 + body * (i + 1) / count;
        Bytes f{static_cast<uint8_t>((unit[0] & 0xE0) | 28),
                static_cast<uint8_t>((i == 0 ? 0x80 : 0) | (i + 1 == count ? 0x40 : 0) | (unit[0] & 0x1F))};
        f.insert(f.end(), unit.begin() + static_cast<std::ptrdiff_t>(from),
                 unit.begin() + static_cast<std::ptrdiff_t>(to));
        out.push_back(f);
    }
    return out;
}

// Units of a crafted stream with the header writer's default parameter
// sets (log2_max_frame_num 4); slices are padded past the length the
// header reader refuses.
Bytes CraftedSps()
{
    return Unit(dodada_fixture::WriteSps(dodada_fixture::SpsFields{}));
}

Bytes CraftedPps()
{
    return Unit(dodada_fixture::WritePps(dodada_fixture::PpsFields{}));
}

Bytes CraftedSlice(bool idr, int nri, int frameNum)
{
    dodada_fixture::SliceFields f;
    f.idr = idr;
    f.slice_type = idr ? 7 : 5;
    f.nal_ref_idc = nri;
    f.frame_num = frameNum;
    f.mb_count = idr ? 4 : 30;
    Bytes unit = Unit(dodada_fixture::WriteSlice(f, dodada_fixture::SpsFields{}, dodada_fixture::PpsFields{}));
    unit.insert(unit.end(), 40, 0xAA);
    return unit;
}

// A non-reference frame missing a middle fragment is handed out failed once
// the frame after it is complete and follows on; the stream goes on.
TEST_F(JbRules, LostNonReferenceFrameIsSkippedWhenTheNextFollows)
{
    const Bytes crafted[2] = {CraftedSps(), CraftedPps()};
    const Bytes idrUnit = CraftedSlice(true, 3, 0);
    const Bytes p1 = CraftedSlice(false, 2, 1);
    const Bytes lost = CraftedSlice(false, 0, 2);  // non-reference
    const Bytes p2 = CraftedSlice(false, 2, 2);
    ASSERT_GE(lost.size(), 4U);
    uint16_t seq = 100;
    EXPECT_EQ(Put(RtpPacket(seq++, 3600, crafted[0])), 0);
    EXPECT_EQ(Put(RtpPacket(seq++, 3600, crafted[1])), 0);
    EXPECT_EQ(Put(RtpPacket(seq++, 3600, idrUnit, true)), 0);
    EXPECT_EQ(Put(RtpPacket(seq++, 7200, p1, true)), 0);
    const std::vector<Bytes> fragments = FuA(lost, 3);
    EXPECT_EQ(Put(RtpPacket(seq++, 10800, fragments[0])), 0);
    ++seq;  // the middle fragment is lost
    EXPECT_EQ(Put(RtpPacket(seq++, 10800, fragments[2], true)), 0);
    EXPECT_EQ(Put(RtpPacket(seq++, 14400, p2, true)), 0);
    for (int i = 0; i < 6; ++i) {
        Drain(4);
        g_now += 40;
    }
    ASSERT_EQ(frames.size(), 4U);
    const int32_t ok[] = {1, 1, 0, 1};
    const int32_t types[] = {3, 6, 4, 6};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[i].ts, 3600 * (i + 1)) << i;
        EXPECT_EQ(frames[i].ok, ok[i]) << i;
        EXPECT_EQ(frames[i].type, types[i]) << i;
    }
    EXPECT_EQ(frames[3].data, AnnexB4({p2}));
    char text[kNetateJbTextBytes];
    EXPECT_EQ(jb->GetFailFrameInfo(text, sizeof(text)), 1U);
    EXPECT_EQ(std::string(text), std::to_string(seq - 3) + ";") << "the lost fragment";
}

// Two temporal layers as an H.264 coder numbers them: each non-reference
// frame carries the last reference frame's number + 1, and so does the
// reference frame after it. Complete and in order, every frame goes out
// whole, none is held back and forced out failed.
TEST_F(JbRules, NonReferenceFramesOfTwoTemporalLayersGoOutWhole)
{
    const Bytes crafted[2] = {CraftedSps(), CraftedPps()};
    uint16_t seq = 100;
    EXPECT_EQ(Put(RtpPacket(seq++, 3600, crafted[0])), 0);
    EXPECT_EQ(Put(RtpPacket(seq++, 3600, crafted[1])), 0);
    EXPECT_EQ(Put(RtpPacket(seq++, 3600, CraftedSlice(true, 3, 0), true)), 0);
    // P1 b2 P2 b3 P3 ... up to a wrap of frame_num (MaxFrameNum 16).
    constexpr int kPairs = 17;
    std::vector<int32_t> types{3};
    for (int i = 1; i <= kPairs; ++i) {
        const int ref = i % 16;
        const int nonRef = (ref + 1) % 16;
        EXPECT_EQ(Put(RtpPacket(seq++, static_cast<uint32_t>(3600 * (2 * i)), CraftedSlice(false, 2, ref), true)), 0);
        const std::vector<Bytes> fragments = FuA(CraftedSlice(false, 0, nonRef), 2);
        const auto ts = static_cast<uint32_t>(3600 * (2 * i + 1));
        EXPECT_EQ(Put(RtpPacket(seq++, ts, fragments[0])), 0);
        EXPECT_EQ(Put(RtpPacket(seq++, ts, fragments[1], true)), 0);
        types.push_back(6);
        types.push_back(4);
    }
    for (int i = 0; i < 60 && frames.size() < types.size(); ++i) {
        Drain(4);
        g_now += 40;
    }
    ASSERT_EQ(frames.size(), types.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].ts, 3600 * (i + 1)) << i;
        EXPECT_EQ(frames[i].type, types[i]) << i;
        EXPECT_EQ(frames[i].ok, 1) << "frame " << i << " of type " << types[i];
    }
    EXPECT_TRUE(TracesWith("ForceOut").empty()) << "no frame waited to be forced out";
}

TEST(JbPacing, ReleaseInterval)
{
    struct Case {
        NetATEPacingIn in;
        int32_t interval;
        int32_t catchUp;
    } cases[] = {
        // g 30, n 2, J 100, dynamic: T = 33 + (30 - 19) * 1000 / 900 = 45, L = min(max(45, 30), 40).
        {{30, 2, 100, 50, 1, 0, 0, 2, -1, 0, 40}, 40, 0},
        // Static delay: the limits are all 30 frames/s.
        {{30, 2, 100, 50, 0, 0, 0, 2, -1, 0, 40}, 33, 0},
        // Many frames buffered: T < 0, the fastest rate; catch-up holds.
        {{30, 10, 100, 50, 1, 0, 0, 10, -1, 0, 40}, 28, 1},
        // ... but not on a data channel.
        {{30, 10, 100, 50, 1, 0, 1, 10, -1, 0, 40}, 28, 0},
        // Long-wait mode: catch-up while the newest frames are spaced wider than the time since.
        {{30, 10, 100, 50, 1, 1, 0, 8, 40, 20, 40}, 28, 1},
        {{30, 10, 100, 50, 1, 1, 0, 8, 40, 60, 40}, 28, 0},
        // Not paced (one complete frame): the timestamp distance, or the jitter over the rate.
        {{30, 1, 0, 50, 1, 0, 0, 1, -1, 0, 40}, 32, 0},
        {{30, 1, 100, 50, 1, 0, 0, 1, -1, 0, 40}, 36, 0},
        {{0, 1, 0, 0, 1, 0, 0, 1, -1, 0, 40}, 40, 0},
    };
    for (const Case &c : cases) {
        const NetATEPacingOut out = NetATE_ReleaseInterval(c.in);
        EXPECT_EQ(out.intervalMs, c.interval) << "g " << c.in.frameRate << " n " << c.in.okFrames;
        EXPECT_EQ(out.catchUp, c.catchUp) << "g " << c.in.frameRate << " n " << c.in.okFrames;
    }
}

TEST_F(JbRules, OutputSide)
{
    // Two frames due at once: paced, one at a time; a data channel takes
    // both at once.
    for (int32_t dataChannel : {0, 1}) {
        SCOPED_TRACE(dataChannel);
        Restart(12, dataChannel);
        PutKeyFrame(10, 1000);
        PutKeyFrame(13, 4600);
        Drain();
        EXPECT_EQ(frames.size(), dataChannel != 0 ? 2U : 1U);
        g_now += 40;
        Drain();
        EXPECT_EQ(frames.size(), 2U);
    }

    // Two size queries report the same frame; one GetFrame takes it.
    Restart();
    jb->SetJBParam(80, 500);
    PutKeyFrame(20, 1000);
    PutKeyFrame(23, 4600);
    uint32_t first = 0;
    uint32_t second = 0;
    jb->GetFrameSize(pool, &first, 0, nullptr, nullptr);
    jb->GetFrameSize(pool, &second, 0, nullptr, nullptr);
    ASSERT_GT(first, 0U);
    EXPECT_EQ(first, second);
    // A destination one byte short: the frame is consumed, reported empty
    // and failed.
    Bytes small(first - 1, 0xEE);
    NetATEJbFrameOut out{};
    EXPECT_EQ(jb->GetFrame(small.data(), first - 1, &out, 1), 0);
    EXPECT_EQ(out.length, 0U);
    EXPECT_EQ(out.isFrameOk, 0);
    EXPECT_EQ(out.timeStamp, 1000U);
    char text[kNetateJbTextBytes];
    EXPECT_EQ(jb->GetFailFrameInfo(text, sizeof(text)), 1U);
    EXPECT_GE(jb->MaxBuildTime(), 80.0) << "the build delay never falls below the minimum delay";
    // The next frame is the second one.
    g_now += 40;
    jb->GetFrameSize(pool, &first, 0, nullptr, nullptr);
    Bytes buffer(first);
    EXPECT_EQ(jb->GetFrame(buffer.data(), first, &out, 1), 0);
    EXPECT_EQ(out.timeStamp, 4600U);
    EXPECT_EQ(out.isFrameOk, 1);
    EXPECT_EQ(buffer, AnnexB4({sps, pps, idr}));
    EXPECT_EQ(jb->GetFrame(buffer.data(), first, &out, 1), -1) << "nothing left";
}

// Frames of a scalable stream are led by PACSI units: the builder leaves
// them out, and complete frames are counted apart when their PACSI has the
// upper NRI bit clear. Each frame handed out OK is followed by a line about
// the new head of the list.
TEST_F(JbRules, PacsiLedFramesAreCountedApartAndTheNewHeadIsTraced)
{
    const StreamPackets &src = H264Packets();
    const int32_t log2 = Log2MaxFrameNum(src);
    std::vector<Bytes> slices;
    for (size_t i = 1; i < 3; ++i) {
        for (const Bytes &u : SplitUnits(src.units[i])) {
            if ((u[0] & 0x1F) == 1) {
                slices.push_back(Bytes(u.begin(), u.begin() + std::min<size_t>(u.size(), 120)));
                break;
            }
        }
    }
    ASSERT_EQ(slices.size(), 2U);
    slices[0][0] = static_cast<uint8_t>((slices[0][0] & 0x1F) | 0x20);  // NRI 1: a low-priority reference
    slices[1][0] = static_cast<uint8_t>((slices[1][0] & 0x1F) | 0x40);  // NRI 2

    const NetATETraceFunc oldTrace = NetATE_ProcessTrace();
    NetATE_SetProcessTrace(&ModuleTraceLines::Capture);
    {
        ModuleTraceLines::Clear();
    }
    Restart();
    jb->SetParams(0, 12, kNetateCodecH264, 1, 0);
    EXPECT_EQ(Put(RtpPacket(100, 1000, Pacsi(3, 0))), 0);
    EXPECT_EQ(Put(RtpPacket(101, 1000, sps)), 0);
    EXPECT_EQ(Put(RtpPacket(102, 1000, pps)), 0);
    EXPECT_EQ(Put(RtpPacket(103, 1000, idr, true)), 0);
    EXPECT_EQ(Put(RtpPacket(104, 4600, Pacsi(1, 3))), 0);
    EXPECT_EQ(Put(RtpPacket(105, 4600, slices[0], true)), 0);
    EXPECT_EQ(Put(RtpPacket(106, 8200, Pacsi(2, 4))), 0);
    EXPECT_EQ(Put(RtpPacket(107, 8200, slices[1], true)), 0);
    for (int i = 0; i < 10; ++i) {
        g_now += 40;
        Drain(log2);
    }
    NetATE_SetProcessTrace(oldTrace);

    ASSERT_EQ(frames.size(), 3U);
    EXPECT_EQ(frames[0].data, AnnexB4({sps, pps, idr}));
    EXPECT_EQ(frames[1].data, AnnexB4({slices[0]}));
    EXPECT_EQ(frames[2].data, AnnexB4({slices[1]}));
    for (const OutFrame &f : frames) {
        EXPECT_EQ(f.ok, 1) << f.ts;
    }
    EXPECT_EQ(frames[1].type, 6);
    EXPECT_EQ(jb->PacsiFrames(), 1U);
    EXPECT_EQ(jb->OtherCompleteFrames(), 2U);

    // One line per frame handed out OK, about the frame that is next (a
    // record takes the type of its first packet: 0 for a PACSI unit).
    const std::vector<std::string> after = TracesWith("jbout:after");
    ASSERT_EQ(after.size(), 3U);
    EXPECT_NE(after[0].find("id(1) jbout:after ok 0,ft 0,ts 4600,"), std::string::npos) << after[0];
    EXPECT_NE(after[1].find("ts 8200,"), std::string::npos) << after[1];
    EXPECT_NE(after[2].find("ok 0,ft 0,ts 0,"), std::string::npos) << after[2];
    EXPECT_EQ(TracesWith("jbout:before").size(), 3U);

    // A reset clears both counts.
    jb->ReInit(pool);
    EXPECT_EQ(jb->PacsiFrames(), 0U);
    EXPECT_EQ(jb->OtherCompleteFrames(), 0U);
}

}  // namespace
}  // namespace vme_test
