// Long-term references through the jitter buffer: a stream of the own
// H.264 encoder with long-term marks (the long-term IDR, memory management
// operation 6) and requests for them (long_term_pic_num references), made at
// test time and packetised by our packetiser. ffmpeg's header trace of the
// same stream says what each slice carries.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "h264_encode.h"
#include "ltr_clip_fixture.h"
#include "netate_jb_harness.h"
#include "trace_headers.h"

namespace vme_test {
namespace {

using namespace vme_v_netate;

constexpr int kW = 176;
constexpr int kH = 144;
constexpr int kFrames = 30;

struct LtrStream {
    StreamPackets packets;
    std::vector<dodada_fixture::TracedUnit> slices;  // one per frame
};

// 30 frames, one IDR (long-term) and P frames; frames 10 and 25 are marked
// long-term, frames 20 and 25 ask for frame 10's picture and frame 28 for
// frame 25's.

LtrStream *MakeLtrStream()
{
    auto *made = new LtrStream();
    dodada_scratch::ScratchDir dir("netate_jb_ltr");
    const std::vector<uint8_t> clip = dodada_fixture::MakeI420Clip(dir.Path(), "testsrc2", kW, kH, kFrames);
    EXPECT_EQ(clip.size(), static_cast<size_t>(kW) * kH * 3 / 2 * kFrames);
    const h264_tool::EncodeResult r = EncodeLtrMarkedClip(clip, kW, kH);
    EXPECT_EQ(r.createCode, 0U);
    EXPECT_EQ(r.frameCodes, std::vector<uint32_t>(kFrames, 0U));
    const std::string path = dir.Path() + "/ltr.h264";
    EXPECT_TRUE(dodada_fixture::WriteFileBytes(path, r.stream));
    for (const auto &u : dodada_fixture::TraceHeaders(path, dodada_fixture::VideoCodec::H264)) {
        const int64_t type = dodada_fixture::TracedValue(u, "nal_unit_type", 0);
        if (type == 1 || type == 5) {
            made->slices.push_back(u);
        }
    }
    PacketiseUnits(&made->packets, dodada_fixture::SplitAccessUnits(r.stream, dodada_fixture::VideoCodec::H264), true,
                   kW, kH, [](size_t i) { return i == 0; });
    made->packets.keyint = kFrames;
    return made;
}

const LtrStream &Ltr()
{
    static LtrStream *made = MakeLtrStream();
    return *made;
}

int64_t Traced(const dodada_fixture::TracedUnit &slice, const char *name)
{
    return dodada_fixture::TracedValue(slice, name, -1);
}

class JbLtr : public JitterBuffer {};

// Stored in order, every picture's first packet carries the slice facts the
// trace shows: frame number; long-term for the long-term IDR and for a
// slice whose first memory management operation is 6; the long-term list
// holds those pictures newest first with the indices they were given. Only
// a slice that marks itself long-term is checked for the long-term picture
// it predicts from: frame 25 asks for index 1, which was given by an
// operation 6 behind an operation 4 (frame 10) and so never listed, so its
// reference is uncertain (timestamp 1). The slices predicting from
// long-term pictures without marking (11, 20, 26, 28) carry no mark.
TEST_F(JbLtr, SliceFactsFollowTheTracedHeaders)
{
    const LtrStream &src = Ltr();
    ASSERT_EQ(src.slices.size(), static_cast<size_t>(kFrames));
    EXPECT_EQ(Traced(src.slices[0], "long_term_reference_flag"), 1);
    std::vector<LTRFrameInfo> expected;  // newest first
    std::set<size_t> markExpected;
    std::set<size_t> predictsFromLongTerm;
    for (size_t i = 0; i < src.slices.size(); ++i) {
        const auto &slice = src.slices[i];
        const bool idrLongTerm = i == 0 && Traced(slice, "long_term_reference_flag") == 1;
        const bool mmco6 = Traced(slice, "memory_management_control_operation") == 6;
        if (idrLongTerm || mmco6) {
            LTRFrameInfo e{};
            e.longTermIdx = idrLongTerm ? 0 : static_cast<int32_t>(Traced(slice, "long_term_frame_idx"));
            e.frameNum = static_cast<int32_t>(Traced(slice, "frame_num"));
            e.poc = static_cast<uint64_t>(Traced(slice, "pic_order_cnt_lsb"));
            e.timeStamp = static_cast<uint32_t>(3600 + i * 3600);
            e.frameType = idrLongTerm ? kNetateFrameKey : kNetateFrameRef;
            expected.insert(expected.begin(), e);
        }
        if (Traced(slice, "modification_of_pic_nums_idc") == 2) {
            predictsFromLongTerm.insert(i);
            if (mmco6) {
                markExpected.insert(i);
            }
        }
    }
    // The fixture has what the rules need: two listed pictures, a marking
    // slice predicting from a long-term picture, and plain ones that do too.
    ASSERT_EQ(expected.size(), 2U);
    ASSERT_EQ(markExpected, (std::set<size_t>{25}));
    ASSERT_EQ(predictsFromLongTerm, (std::set<size_t>{1, 11, 20, 25, 26, 28}));

    for (const Bytes &p : src.packets.packets) {
        EXPECT_EQ(Put(p), 0);
    }
    std::map<size_t, const NetatePacketNode *> pictureStart;
    const NetatePacketNode *idrPacket = nullptr;
    for (NetatePacketNode *p = pool->pUsedList->pFirst; p != nullptr; p = p->pNext) {
        const size_t i = IndexOf(p->uiTimeStamp);
        const uint8_t *payload = p->data + p->usHeaderLen;
        const int nal = payload[0] & 0x1F;
        if (nal == 5 || (nal == 28 && (payload[1] & 0x1F) == 5)) {
            idrPacket = idrPacket != nullptr ? idrPacket : p;
        }
        if (i != 0 && p->bPicStart != 0) {
            EXPECT_EQ(pictureStart.count(i), 0U) << "one picture start in frame " << i;
            pictureStart[i] = p;
        } else {
            EXPECT_EQ(p->bLtrMark, 0) << "frame " << i;
        }
    }
    // The key frame's IDR slice (its picture start is the parameter set
    // ahead of it).
    ASSERT_NE(idrPacket, nullptr);
    EXPECT_EQ(IndexOf(idrPacket->uiTimeStamp), 0U);
    EXPECT_EQ(idrPacket->bLongTermRef, 1);
    pictureStart[0] = idrPacket;
    ASSERT_EQ(pictureStart.size(), static_cast<size_t>(kFrames));
    for (const auto &[i, p] : pictureStart) {
        SCOPED_TRACE(i);
        const auto &slice = src.slices[i];
        EXPECT_EQ(p->uiFrameNum, i == 0 ? 0U : static_cast<uint32_t>(Traced(slice, "frame_num")));
        const bool listed = i == 0 || Traced(slice, "memory_management_control_operation") == 6;
        EXPECT_EQ(p->bLongTermRef, listed ? 1 : 0);
        EXPECT_EQ(p->bLtrMark, markExpected.count(i) != 0 ? 1 : 0);
        EXPECT_EQ(p->uiLtrTimeStamp, markExpected.count(i) != 0 ? 1U : 0U);
    }
    const NetATEH264SliceState &facts = jb->SliceFacts().h264;
    EXPECT_EQ(facts.ltrIdrTimeStamp, 3600U);
    EXPECT_EQ(facts.listUpdated, 1);
    for (size_t k = 0; k < kNetateLtrListSize; ++k) {
        SCOPED_TRACE(k);
        const LTRFrameInfo &got = facts.ltrList[k];
        if (k >= expected.size()) {
            EXPECT_FALSE(NetATE_LtrEntryValid(got));
            continue;
        }
        EXPECT_EQ(got.timeStamp, expected[k].timeStamp);
        EXPECT_EQ(got.longTermIdx, expected[k].longTermIdx);
        EXPECT_EQ(got.frameNum, expected[k].frameNum);
        EXPECT_EQ(got.poc, expected[k].poc);
        EXPECT_EQ(got.frameType, expected[k].frameType);
    }
}

// Through the whole buffer the marked frame is typed 7; every frame comes
// out as the source units, also reordered and duplicated (a repeat of the
// marked packet keeps the mark). With frame 22
// lost, frames 23 and 24 go out failed (their frame numbers do not follow)
// and the complete type-7 frame 25 ends the wait for a key frame.
TEST_F(JbLtr, LongTermPredictedFrameIsType7AndEndsAWait)
{
    const StreamPackets &src = Ltr().packets;
    const int32_t log2 = Log2MaxFrameNum(src);
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        Restart();
        std::vector<size_t> order;
        for (size_t k = 0; k < src.packets.size(); ++k) {
            if (mode == 2 && src.frame[k] == 22) {
                continue;
            }
            order.push_back(k);
            // Repeats, the first packet of the marked frame 25 among them.
            const bool first25 = src.frame[k] == 25 && (k == 0 || src.frame[k - 1] != 25);
            if (mode == 1 && (k % 3 == 0 || first25)) {
                order.push_back(k);
            }
        }
        if (mode == 1) {
            for (size_t k = 0; k + 1 < order.size(); k += 4) {
                if (src.frame[order[k]] == src.frame[order[k + 1]]) {
                    std::swap(order[k], order[k + 1]);
                }
            }
        }
        Run(order, src, log2);
        ASSERT_EQ(frames.size(), mode == 2 ? src.frames - 1 : src.frames);
        // The packetiser sends IDR units with NRI 3 (the encoder writes 2).
        std::vector<Bytes> firstUnits = SentUnits(src.units[0]);
        for (Bytes &u : firstUnits) {
            if ((u[0] & 0x1F) == 5) {
                u[0] = static_cast<uint8_t>(u[0] | 0x60);
            }
        }
        for (const OutFrame &f : frames) {
            const size_t i = IndexOf(f.ts);
            const bool failed = mode == 2 && (i == 23 || i == 24);
            EXPECT_EQ(f.ok, failed ? 0 : 1) << "frame " << i;
            EXPECT_EQ(f.type, i == 0 ? 3 : (i == 25 ? 7 : 6)) << "frame " << i;
            if (!failed) {
                EXPECT_EQ(f.data, AnnexB4(i == 0 ? firstUnits : SentUnits(src.units[i]))) << "frame " << i;
            }
        }
    }
}

}  // namespace
}  // namespace vme_test
