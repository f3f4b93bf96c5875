// Long-term references and temporal layers end to end: the slice headers as
// libavcodec reads them, both decoders against the reconstruction, the
// long-term index list of the instance, and SVC streams thinned by dropping
// their highest temporal layer.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "decoded_frames.h"
#include "ffmpeg_trace_headers.h"
#include "h264_encode.h"
#include "openh264_decode.h"
#include "recon_decode_check.h"
#include "scratch_dir.h"

namespace {

using dodada_fixture::DecodedFrames;
using h264_tool::EncodeOptions;
using h264_tool::EncodeResult;

constexpr int kW = 176;
constexpr int kH = 144;
constexpr int kFrames = 30;

class InterReferences : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scratch_ = new dodada_scratch::ScratchDir("h264refs");
        clip_ = new std::vector<uint8_t>(dodada_fixture::MakeI420Clip(scratch_->Path(), "testsrc2", kW, kH, kFrames));
    }
    static void TearDownTestSuite()
    {
        delete clip_;
        clip_ = nullptr;
        delete scratch_;
        scratch_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(clip_->size(), static_cast<size_t>(kW) * kH * 3 / 2 * kFrames); }

    // Both decoders give the reconstruction of every frame.
    static void ExpectDecodedEqual(const EncodeResult &r)
    {
        h264_test::ExpectDecodersGiveTheReconstruction(scratch_->Path(), r.stream, r.recon, kW, kH, kFrames);
    }

    static dodada_scratch::ScratchDir *scratch_;
    static std::vector<uint8_t> *clip_;
};

dodada_scratch::ScratchDir *InterReferences::scratch_ = nullptr;
std::vector<uint8_t> *InterReferences::clip_ = nullptr;

// The slice headers, one per frame (single-slice streams).
std::vector<h264_test::TracedUnit> SliceHeaders(const std::vector<uint8_t> &stream)
{
    std::vector<h264_test::TracedUnit> slices;
    for (const auto &u : h264_test::TraceHeaders(stream)) {
        if (u.title.find("Slice") != std::string::npos) {
            slices.push_back(u);
        }
    }
    return slices;
}

// With two long-term buffers: frame 10 is marked and its reported id is
// requested on frame 20; frame 25 is marked too (the third long-term frame
// after the IDR, which goes to position 0), and frame 26 asks for an id the
// store does not hold, right after that marked frame.
TEST_F(InterReferences, LongTermMarkAndUse)
{
    EncodeOptions o;
    o.width = kW;
    o.height = kH;
    o.longTermRefs = 2;
    o.longTermInterval = 10;
    o.ctrl = h264_tool::DefaultCtrl(kW, kH, 66, 30);
    o.ctrl.iKeyInterval = 0;
    std::map<int, int> reported;
    std::map<int, std::vector<int>> longIndexes;
    o.beforeFrame = [&reported](int frame, IVL264E_INARGS *in) {
        in->bCurFrmMarkLTR = (frame == 10 || frame == 25) ? 1U : 0U;
        if (frame == 20) {
            in->bRefBaseLTRF = 1;
            in->iLTRFIdxArray[0] = reported.count(10) != 0 ? reported[10] : -1;
        }
        if (frame == 26) {
            in->bRefBaseLTRF = 1;
            in->iLTRFIdxArray[0] = 9999;
        }
    };
    o.afterFrame = [&reported, &longIndexes](int frame, IVL264E_HANDLE handle, const IVL264E_OUTARGS &out) {
        if (out.bIsMarkLTR != 0) {
            reported[frame] = out.iLongTermIdx;
        }
        int32_t list[32];
        ASSERT_EQ(IVL264E_GetLongIndex(handle, list), 0U);
        for (int32_t v : list) {
            if (v != -1) {
                longIndexes[frame].push_back(v);
            }
        }
    };
    const EncodeResult r = h264_tool::EncodeClip(*clip_, o);
    ASSERT_EQ(r.createCode, 0U) << (r.errors.empty() ? "" : r.errors.front());
    ASSERT_EQ(r.controlCode, 0U) << (r.errors.empty() ? "" : r.errors.front());
    ASSERT_EQ(r.frameCodes, std::vector<uint32_t>(kFrames, 0U));
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    ASSERT_EQ(reported.count(10), 1U);
    EXPECT_EQ(reported[10], 20);  // the frame's POC
    EXPECT_EQ(reported.count(9), 0U);
    EXPECT_EQ(longIndexes[10], (std::vector<int>{0, 1}));  // the IDR frame at 0, frame 10 at 1
    EXPECT_EQ(longIndexes[25], (std::vector<int>{0, 1}));

    const auto slices = SliceHeaders(r.stream);
    ASSERT_EQ(slices.size(), static_cast<size_t>(kFrames));
    EXPECT_EQ(slices[0].Get("long_term_reference_flag"), 1);
    EXPECT_EQ(slices[10].All("memory_management_control_operation"), (std::vector<long long>{4, 6, 1, 0}));
    EXPECT_EQ(slices[10].Get("max_long_term_frame_idx_plus1"), 2);
    EXPECT_EQ(slices[10].Get("long_term_frame_idx"), 1);
    EXPECT_EQ(slices[9].All("memory_management_control_operation"), (std::vector<long long>{1, 0}));
    EXPECT_EQ(slices[20].Get("modification_of_pic_nums_idc"), 2);
    EXPECT_EQ(slices[20].Get("long_term_pic_num"), 1);
    EXPECT_EQ(slices[25].All("memory_management_control_operation"), (std::vector<long long>{6, 1, 0}));
    EXPECT_EQ(slices[25].Get("long_term_frame_idx"), 0);
    EXPECT_EQ(slices[26].Get("modification_of_pic_nums_idc"), 2);
    EXPECT_EQ(slices[26].Get("long_term_pic_num"), 0);
    // Frame 21 follows no marked frame: it predicts from frame 20.
    EXPECT_EQ(slices[21].Get("ref_pic_list_modification_flag_l0"), 0);
    // Frame 11 follows the marked frame 10, which it finds long-term.
    EXPECT_EQ(slices[11].Get("long_term_pic_num"), 1);
    ExpectDecodedEqual(r);
}

// Temporal id of a prefix unit (type 14) starting at offset.
int TemporalId(const std::vector<uint8_t> &stream, const h264_tool::UnitRecord &u)
{
    const size_t start = stream[u.offset + 2] == 1 ? 3 : 4;
    return stream[u.offset + start + 3] >> 5;
}

// Three temporal layers: prefix units carry the ids 0 (IDR), then 2, 1, 2,
// 0 ...; without the units of layer 2 the stream still decodes in
// libavcodec to the reconstruction of the frames kept.
TEST_F(InterReferences, ThreeTemporalLayersDropTheTopLayer)
{
    EncodeOptions o;
    o.width = kW;
    o.height = kH;
    o.shortTermRefs = 2;
    o.ctrl = h264_tool::DefaultCtrl(kW, kH, 66, 28);
    o.ctrl.iKeyInterval = 0;
    o.ctrl.svc_extension_flag = 1;
    o.ctrl.temporallayer_num = 3;
    o.ctrl.iSmallPFrame_num = 1;
    const EncodeResult r = h264_tool::EncodeClip(*clip_, o);
    ASSERT_EQ(r.createCode, 0U) << (r.errors.empty() ? "" : r.errors.front());
    ASSERT_EQ(r.controlCode, 0U) << (r.errors.empty() ? "" : r.errors.front());
    ASSERT_EQ(r.frameCodes, std::vector<uint32_t>(kFrames, 0U));
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    ExpectDecodedEqual(r);

    std::vector<int> ids;
    std::vector<uint8_t> thinned;
    std::vector<uint8_t> keptRecon;
    const size_t frameBytes = static_cast<size_t>(kW) * kH * 3 / 2;
    int frame = -1;
    bool dropping = false;
    for (const h264_tool::UnitRecord &u : r.units) {
        if (u.type == 14) {
            frame++;
            ids.push_back(TemporalId(r.stream, u));
            dropping = ids.back() == 2;
            if (!dropping) {
                keptRecon.insert(keptRecon.end(), r.recon.begin() + static_cast<long>(frame * frameBytes),
                                 r.recon.begin() + static_cast<long>((frame + 1) * frameBytes));
            }
        }
        if (!dropping || u.type == 7 || u.type == 8) {
            thinned.insert(thinned.end(), r.stream.begin() + static_cast<long>(u.offset),
                           r.stream.begin() + static_cast<long>(u.offset + u.size));
        }
    }
    ASSERT_EQ(ids.size(), static_cast<size_t>(kFrames));
    const std::vector<int> pattern = {0, 2, 1, 2, 0, 2, 1, 2, 0};
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 9), pattern);
    const int kept = static_cast<int>(keptRecon.size() / frameBytes);
    EXPECT_EQ(kept, 15);
    const DecodedFrames av = dodada_fixture::DecodeWithFfmpeg(scratch_->Path(), thinned, kW, kH);
    EXPECT_TRUE(av.ok) << av.error;
    EXPECT_EQ(av.frames, kept);
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(av.i420, keptRecon, kW, kH), -1);
}

// Two temporal layers with one and with two small P frames between the
// reference frames: the ids follow the pattern and both decoders give the
// reconstruction.
TEST_F(InterReferences, TwoTemporalLayersWithSmallPFrames)
{
    for (uint32_t smallP : {1U, 2U}) {
        SCOPED_TRACE(smallP);
        EncodeOptions o;
        o.width = kW;
        o.height = kH;
        o.ctrl = h264_tool::DefaultCtrl(kW, kH, 66, 30);
        o.ctrl.iKeyInterval = 0;
        o.ctrl.svc_extension_flag = 1;
        o.ctrl.temporallayer_num = 2;
        o.ctrl.iSmallPFrame_num = smallP;
        const EncodeResult r = h264_tool::EncodeClip(*clip_, o);
        ASSERT_EQ(r.frameCodes, std::vector<uint32_t>(kFrames, 0U));
        std::vector<int> ids;
        for (const h264_tool::UnitRecord &u : r.units) {
            if (u.type == 14) {
                ids.push_back(TemporalId(r.stream, u));
            }
        }
        const std::vector<int> expected =
            smallP == 1 ? std::vector<int>{0, 1, 0, 1, 0, 1} : std::vector<int>{0, 1, 2, 0, 1, 2};
        ASSERT_GE(ids.size(), 6U);
        EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 6), expected);
        // A frame that is not a reference takes the number after the last
        // reference frame's, like the reference frame that follows it.
        std::vector<long long> frameNums;
        for (const auto &u : SliceHeaders(r.stream)) {
            frameNums.push_back(u.Get("frame_num"));
        }
        const std::vector<long long> expectedNums =
            smallP == 1 ? std::vector<long long>{0, 1, 1, 2, 2, 3} : std::vector<long long>{0, 1, 1, 1, 2, 2};
        ASSERT_GE(frameNums.size(), 6U);
        EXPECT_EQ(std::vector<long long>(frameNums.begin(), frameNums.begin() + 6), expectedNums);
        ExpectDecodedEqual(r);
    }
}

}  // namespace
