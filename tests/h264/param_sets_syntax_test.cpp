// Parameter sets, slice headers and NAL framing, read back by libavcodec
// (ffmpeg's trace_headers) as the independent reader: IVL264E_GetSpsPps,
// hand-built slice headers of the reference cases, prefix NAL units against
// the standard's bit layout, emulation prevention, start codes, the temporal
// pattern, and NAL units that lost bits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dodada/vl264_encoder.h"
#include "encoder_host.h"
#include "ffmpeg_trace_headers.h"
#include "h264/encoder/encoder_codes.h"
#include "h264/encoder/encoder_context.h"
#include "h264/encoder/encoder_instance.h"
#include "h264/encoder/encoder_params.h"
#include "h264/encoder/nal_writer.h"
#include "h264/encoder/slice_header.h"

namespace {

using namespace dodada::h264;
using h264_test::EncoderHost;
using h264_test::TracedUnit;
using h264_test::TraceHeaders;

// IVL264E_GetSpsPps passes a fixed user data: these callbacks reach the host
// through a global and record what they were given.
EncoderHost *g_host = nullptr;
// The user pointer the latest callback received. It is overwritten on each call, so a test reads
// it after the library call whose pointer it wants to check.
void *g_seenUser = nullptr;

// Ignores its own user argument as a host and allocates through g_host, so the fixture's host
// counts the call and can make it fail. g_host must be set before the library runs.
void *SpsMalloc(void *user, int32_t size)
{
    g_seenUser = user;
    return EncoderHost::Malloc(g_host, size);
}
void SpsFree(void *user, void *block)
{
    g_seenUser = user;
    EncoderHost::Free(g_host, block);
}
// Stands in for a printf-style log callback and stores the finished text with its level, so tests
// can compare whole messages. Text beyond 4095 characters is cut by vsnprintf rather than
// overrunning the array.
void SpsLog(void *user, int32_t level, const char *format, ...)
{
    g_seenUser = user;
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::string line(text);
    // One trailing newline is dropped so that expected messages can be written without it. The
    // empty test comes first because back() on an empty string is undefined.
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    g_host->logs.push_back({level, line});
}

// Ties the global callbacks to one host per test: g_host is valid only from SetUp to TearDown, so
// the library must not be called with these callbacks outside that span.
class SpsPps : public ::testing::Test {
protected:
    void SetUp() override { g_host = &host_; }
    void TearDown() override
    {
        // Checked for each test of the fixture: whatever a call allocated, it must have returned
        // by now, whether it succeeded or was refused.
        EXPECT_TRUE(host_.live.empty());
        g_host = nullptr;
    }
    // Builds a record the library accepts for the sizes and profiles used here, so a test that
    // changes one field knows that this field caused the refusal. The value initialisation zeroes
    // the fields not set below.
    static IVL264E_SPSPPS_PARAM Param(uint32_t profile, int width, int height, uint32_t cabac = 0)
    {
        IVL264E_SPSPPS_PARAM p{};
        p.eProfile = profile;
        p.iLevelId = 51;
        p.iMaxWidth = width;
        p.iMaxHeight = height;
        p.iRefNum = 1;
        p.bCabac = cabac;
        p.MallocFxn = SpsMalloc;
        p.FreeFxn = SpsFree;
        p.LogFxn = SpsLog;
        return p;
    }
    // Uses EXPECT rather than ASSERT because gtest's fatal checks need a function returning void.
    // Length starts at 0, so a failing call that leaves it alone gives an empty vector, which
    // callers catch by checking the size or the unit count.
    std::vector<uint8_t> Get(const IVL264E_SPSPPS_PARAM &p)
    {
        uint8_t buffer[IVL264E_SPSPPS_BUFFER_SIZE];
        int32_t length = 0;
        EXPECT_EQ(IVL264E_GetSpsPps(&p, buffer, &length), 0U);
        return std::vector<uint8_t>(buffer, buffer + length);
    }
    EncoderHost host_;
};

TEST_F(SpsPps, RefusesInvalidRecordsWithTheirCodesAndMessages)
{
    uint8_t buffer[IVL264E_SPSPPS_BUFFER_SIZE];
    int32_t length = 0;
    // Stays unchanged through the refusals below; the loop works on its own copies, so p can serve
    // again for the accepted call at the end.
    IVL264E_SPSPPS_PARAM p = Param(66, 640, 480);
    EXPECT_EQ(IVL264E_GetSpsPps(nullptr, buffer, &length), 0xF0101000U);
    EXPECT_EQ(IVL264E_GetSpsPps(&p, nullptr, &length), 0xF0101000U);
    EXPECT_EQ(IVL264E_GetSpsPps(&p, buffer, nullptr), 0xF0101000U);
    // One refusal: a change to a valid record, the expected return code and the expected error
    // text. A null message means that no error may be logged at all.
    struct Case {
        void (*change)(IVL264E_SPSPPS_PARAM &);
        uint32_t code;
        const char *message;
    };
    // Without a log callback there is nowhere to report to, so the first case expects only a code.
    // Height 62 is even and still refused, while 64 is accepted in a later test. The bCabac case
    // is refused because the base record has profile 66; other tests set it with profile 100 and
    // succeed.
    const Case cases[] = {
        {[](IVL264E_SPSPPS_PARAM &q) { q.LogFxn = nullptr; }, 0xF0102011, nullptr},
        {[](IVL264E_SPSPPS_PARAM &q) { q.MallocFxn = nullptr; }, 0xF010200E, "CheckInitParam : MallocFxn is null!"},
        {[](IVL264E_SPSPPS_PARAM &q) { q.FreeFxn = nullptr; }, 0xF010200F, "CheckInitParam : FreeFxn is null!"},
        {[](IVL264E_SPSPPS_PARAM &q) { q.iMaxWidth = 63; }, 0xF0102003,
         "CheckInitParam : Invalid iMaxWidth : 63, it must be divided by 2!"},
        {[](IVL264E_SPSPPS_PARAM &q) { q.iMaxHeight = 62; }, 0xF0102004,
         "CheckInitParam : Invalid iMaxHeight : 62, it must be divided by 2!"},
        {[](IVL264E_SPSPPS_PARAM &q) { q.iRefNum = 0; }, 0xF0102008, "CheckInitParam : Invalid iRefNum : 0!"},
        {[](IVL264E_SPSPPS_PARAM &q) { q.iRefNum = 17; }, 0xF0102008, "CheckInitParam : Invalid iRefNum : 17!"},
        {[](IVL264E_SPSPPS_PARAM &q) { q.bCabac = 1; }, 0xF0102009, "Invalid cabac!"},
        {[](IVL264E_SPSPPS_PARAM &q) { q.iLevelId = 14; }, 0xF0101000,
         "IVL264E_GetSpsPps : level_id is 14 ,exceeds the scale!"},
    };
    for (const Case &c : cases) {
        // Cleared for each case, otherwise the messages of earlier refusals would break the count
        // of exactly one.
        host_.logs.clear();
        IVL264E_SPSPPS_PARAM q = Param(66, 640, 480);
        c.change(q);
        EXPECT_EQ(IVL264E_GetSpsPps(&q, buffer, &length), c.code);
        const auto errors = host_.Messages(0);
        if (c.message == nullptr) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1U);
            EXPECT_EQ(errors[0], c.message);
        }
    }
    // Level 9 passes although 14 was refused above. This call succeeds and runs the callbacks, so
    // the pointer compared next is the fixed one the library hands to them.
    p.iLevelId = 9;
    EXPECT_EQ(IVL264E_GetSpsPps(&p, buffer, &length), 0U);
    EXPECT_EQ(g_seenUser, reinterpret_cast<void *>(static_cast<uintptr_t>(0xAF001AB0U)));
}

// Counts the allocations of one successful call, then repeats the call once per allocation with
// that one failing. Each run must return the same code, leave the caller's length alone and free
// what was allocated before the failure.
TEST_F(SpsPps, AFailureAtEveryAllocationReturnsEveryBlock)
{
    const IVL264E_SPSPPS_PARAM p = Param(100, 1280, 720, 1);
    (void)Get(p);
    const int total = host_.calls;
    // Guards the loop: with a count of zero it would run no iteration and the test would pass
    // without checking anything.
    ASSERT_GE(total, 3);
    for (int k = 1; k <= total; k++) {
        // The count restarts for each run, so that failAt = k refers to the k-th allocation of
        // this call and not of the whole test.
        host_.calls = 0;
        host_.failAt = k;
        uint8_t buffer[IVL264E_SPSPPS_BUFFER_SIZE];
        // A value no successful call could produce, so the check below shows that a failed call
        // does not write the length.
        int32_t length = -5;
        EXPECT_EQ(IVL264E_GetSpsPps(&p, buffer, &length), 0xF0102000U);
        EXPECT_EQ(length, -5);
        EXPECT_TRUE(host_.live.empty());
    }
}

// Reads each field back through the tracer and compares it with what 640x360 needs. With key
// frames at least 39 apart, frame_num needs 64 values, as 32 are too few: 2^6 is stored as 6 - 4 =
// 2.
TEST_F(SpsPps, HighProfileCroppedPictureReadsBackAsWritten)
{
    IVL264E_SPSPPS_PARAM p = Param(100, 640, 360, 1);
    const std::vector<uint8_t> bytes = Get(p);
    ASSERT_GT(bytes.size(), 10U);
    // A four-byte start code, then 0x67, which is nal_ref_idc 3 in bits 5 and 6 and unit type 7 in
    // the low five bits.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5), (std::vector<uint8_t>{0, 0, 0, 1, 0x67}));
    const std::vector<TracedUnit> units = TraceHeaders(bytes);
    ASSERT_EQ(units.size(), 2U);
    const TracedUnit &sps = units[0];
    EXPECT_EQ(sps.title, "Sequence Parameter Set");
    EXPECT_EQ(sps.Get("nal_ref_idc"), 3);
    EXPECT_EQ(sps.Get("profile_idc"), 100);
    EXPECT_EQ(sps.Get("constraint_set0_flag"), 0);
    EXPECT_EQ(sps.Get("constraint_set3_flag"), 0);
    EXPECT_EQ(sps.Get("level_idc"), 51);
    EXPECT_EQ(sps.Get("chroma_format_idc"), 1);
    EXPECT_EQ(sps.Get("seq_scaling_matrix_present_flag"), 0);
    // Key interval 0: at least the macroblock width - 1 (39) frames apart.
    EXPECT_EQ(sps.Get("log2_max_frame_num_minus4"), 2);
    EXPECT_EQ(sps.Get("pic_order_cnt_type"), 0);
    EXPECT_EQ(sps.Get("log2_max_pic_order_cnt_lsb_minus4"), 12);
    EXPECT_EQ(sps.Get("max_num_ref_frames"), 1);
    EXPECT_EQ(sps.Get("gaps_in_frame_num_allowed_flag"), 0);
    // 640 / 16 = 40 macroblocks, stored as 39. The height 360 needs 23 rows, stored as 22; these
    // cover 368 lines, so 8 are cropped at the bottom. Cropping counts in units of two lines for
    // 4:2:0 frames, which gives the offset 4.
    EXPECT_EQ(sps.Get("pic_width_in_mbs_minus1"), 39);
    EXPECT_EQ(sps.Get("pic_height_in_map_units_minus1"), 22);
    EXPECT_EQ(sps.Get("frame_cropping_flag"), 1);
    EXPECT_EQ(sps.Get("frame_crop_right_offset"), 0);
    EXPECT_EQ(sps.Get("frame_crop_bottom_offset"), 4);
    EXPECT_EQ(sps.Get("vui_parameters_present_flag"), 1);
    EXPECT_EQ(sps.Get("aspect_ratio_info_present_flag"), 0);
    EXPECT_EQ(sps.Get("timing_info_present_flag"), 0);
    EXPECT_EQ(sps.Get("bitstream_restriction_flag"), 1);
    EXPECT_EQ(sps.Get("motion_vectors_over_pic_boundaries_flag"), 1);
    EXPECT_EQ(sps.Get("log2_max_mv_length_horizontal"), 16);
    EXPECT_EQ(sps.Get("log2_max_mv_length_vertical"), 16);
    EXPECT_EQ(sps.Get("max_num_reorder_frames"), 0);
    // One more than the number of references. The same relation gives 4 for three references in a
    // later test, and it stops at 16.
    EXPECT_EQ(sps.Get("max_dec_frame_buffering"), 2);
    const TracedUnit &pps = units[1];
    EXPECT_EQ(pps.title, "Picture Parameter Set");
    EXPECT_EQ(pps.Get("entropy_coding_mode_flag"), 1);
    EXPECT_EQ(pps.Get("num_ref_idx_l0_default_active_minus1"), 0);
    EXPECT_EQ(pps.Get("chroma_qp_index_offset"), 4);
    EXPECT_EQ(pps.Get("deblocking_filter_control_present_flag"), 1);
    // The set ends before the optional trailing fields although the profile is 100; the field
    // appears once a control record turns bDct8x8 on.
    EXPECT_FALSE(pps.Has("transform_8x8_mode_flag"));
}

// The chroma format is coded only for the High family of profiles, so for profile 66 the field
// must be absent and not merely zero. A size of 64x64 is exactly 4x4 macroblocks, hence no
// cropping.
TEST_F(SpsPps, BaselineHasConstraintZeroAndNoChromaFormat)
{
    IVL264E_SPSPPS_PARAM p = Param(66, 64, 64);
    p.iLevelId = 9;  // accepted, but the pair carries level 51 like an encoder's
    const std::vector<TracedUnit> units = TraceHeaders(Get(p));
    ASSERT_EQ(units.size(), 2U);
    EXPECT_EQ(units[0].Get("profile_idc"), 66);
    EXPECT_EQ(units[0].Get("constraint_set0_flag"), 1);
    EXPECT_EQ(units[0].Get("level_idc"), 51);
    EXPECT_FALSE(units[0].Has("chroma_format_idc"));
    EXPECT_EQ(units[0].Get("frame_cropping_flag"), 0);
    EXPECT_EQ(units[1].Get("entropy_coding_mode_flag"), 0);
}

// Sixteen references: the decoder buffer stays at the standard's 16.
TEST_F(SpsPps, SixteenReferencesKeepAValidDecodedFrameBuffer)
{
    IVL264E_SPSPPS_PARAM p = Param(77, 320, 240);
    p.iRefNum = 16;
    const std::vector<TracedUnit> units = TraceHeaders(Get(p));
    ASSERT_EQ(units.size(), 2U);
    EXPECT_EQ(units[0].Get("max_num_ref_frames"), 16);
    EXPECT_EQ(units[0].Get("max_dec_frame_buffering"), 16);
    // Stored as the count minus one: 16 references give 15.
    EXPECT_EQ(units[1].Get("num_ref_idx_l0_default_active_minus1"), 15);
}

// A context built as an instance builds it, driven directly: parameter sets
// from a control record, and slice headers from hand-set frame state.
class HandBuilt : public ::testing::Test {
protected:
    // Follows the order in which a control record takes effect: build the instance, check the
    // record, queue it, apply it. Only then do sps and pps hold the values to write. The fatal
    // checks return from this helper only; the calling test goes on.
    void Build(int shortTerm, int longTerm, IVL264E_CTRL_PARAM record)
    {
        IVL264E_INIT_PARAM p = host_.InitParam(640, 480, 1);
        p.iShortTermRefFrmCnt = shortTerm;
        p.iLongTermRefFrmCnt = longTerm;
        p.iLongTermRefFrmInterval = longTerm > 0 ? 30 : 0;
        // Starts as a failure code, so a build that never writes the result does not look like a
        // success.
        uint32_t result = 1;
        ctx_ = VL264E_BuildInstance(&p, &result);
        ASSERT_EQ(result, 0U);
        ASSERT_EQ(CheckCtrlParam(ctx_, &record), 0U);
        ctx_->queuedCtrl = record;
        IVL264E_DoCtrlParam(ctx_);
        // Drops anything delivered earlier, so the sequence set is at index 0, the picture set at
        // index 1 and the first slice unit at index 2. Tests rely on these positions.
        host_.nals.clear();
        WriteParamSet(7);
        WriteParamSet(8);
    }
    void TearDown() override
    {
        // The context stays null when the build fails or a test never calls Build. It must be
        // destroyed before the host is checked for live blocks, since the context's memory comes
        // from that host.
        if (ctx_ != nullptr) {
            VL264E_DestroyInstance(ctx_);
        }
        EXPECT_TRUE(host_.live.empty());
    }
    // Writes one parameter set as its own unit: start, payload, end. Type 7 selects the sequence
    // set, and any other value the picture set, so pass only 7 or 8.
    void WriteParamSet(int type)
    {
        VL264E_StartNal(ctx_, type, 3);
        if (type == 7) {
            VL264E_WriteSPS(&ctx_->nal.bw, &ctx_->sps);
        } else {
            VL264E_WritePPS(&ctx_->nal.bw, &ctx_->pps);
        }
        int64_t bits = 0;
        ASSERT_EQ(VL264E_EndNal(ctx_, 0, &bits), 0U);
    }
    // Produces a slice with a header and no macroblock data, which is enough for the header
    // tracer. The frame state must be set first, because the header is written from it. Unlike
    // WriteParamSet, it makes no VL264E_StartNal call of its own.
    void Slice(int sliceNum = 0, int qp = 30)
    {
        ASSERT_EQ(VL264E_WriteSliceHeader(ctx_, 0, 0, sliceNum, qp), 0U);
        VL264E_EndSlice(ctx_);
        int64_t bits = 0;
        ASSERT_EQ(VL264E_EndNal(ctx_, 1, &bits), 0U);
    }
    // Sets up a plain frame, with type 3 for IDR and 0 for P. Build must have run, as the stores
    // are used here. Special settings go between Frame and Slice, because this resets marking,
    // refList and threeLayerBase. It leaves temporalId and ltr.useFlag alone, so those carry over
    // to later frames.
    void Frame(int type, int poc, int frameNum, int nalRefIdc)
    {
        FrameState &f = ctx_->frame;
        f.frameType = type;
        f.poc = poc;
        f.frameNum = frameNum;
        f.nalRefIdc = nalRefIdc;
        f.isRef = nalRefIdc != 0 ? 1 : 0;
        f.idrPicId = type == 3 ? 0 : -1;
        f.activeRefs = type == 3 ? 0 : 1;
        f.marking = nalRefIdc != 0 ? 1 : 0;
        f.threeLayerBase = 0;
        f.decFrame = &ctx_->stores.shortTerm[ctx_->stores.shortCount - 1];
        f.refList = &ctx_->stores.shortTerm[0];
    }
    // Joins the units in delivery order, which puts the parameter sets first; a reader needs them
    // to parse the slice headers that follow.
    std::vector<uint8_t> Stream() const
    {
        std::vector<uint8_t> all;
        for (const auto &nal : host_.nals) {
            all.insert(all.end(), nal.bytes.begin(), nal.bytes.end());
        }
        return all;
    }
    // Traces the whole stream, not single units, because slice header fields depend on the
    // parameter sets. Parameter sets and prefix units are then filtered out by title, so index i
    // is the i-th slice written.
    std::vector<TracedUnit> Slices() const
    {
        std::vector<TracedUnit> slices;
        for (const TracedUnit &unit : TraceHeaders(Stream())) {
            if (unit.title.find("Slice") != std::string::npos) {
                slices.push_back(unit);
            }
        }
        return slices;
    }

    EncoderHost host_;
    EncoderContext *ctx_ = nullptr;
};

// One short-term and two long-term frames make three references: max_num_ref_frames is 3, the
// decoder buffer 4 and the default active count 3, stored as 2.
TEST_F(HandBuilt, LongTermInstanceParameterSetsAndSlices)
{
    IVL264E_CTRL_PARAM record = h264_test::GoodCtrl();
    record.eProfile = 100;
    record.bDct8x8 = 1;
    Build(1, 2, record);
    const std::vector<TracedUnit> sets = TraceHeaders(Stream());
    ASSERT_EQ(sets.size(), 2U);
    EXPECT_EQ(sets[0].Get("log2_max_frame_num_minus4"), 12);
    EXPECT_EQ(sets[0].Get("max_num_ref_frames"), 3);
    EXPECT_EQ(sets[0].Get("max_dec_frame_buffering"), 4);
    EXPECT_EQ(sets[1].Get("num_ref_idx_l0_default_active_minus1"), 2);
    EXPECT_EQ(sets[1].Get("transform_8x8_mode_flag"), 1);
    EXPECT_EQ(sets[1].Get("pic_scaling_matrix_present_flag"), 0);
    EXPECT_EQ(sets[1].Get("second_chroma_qp_index_offset"), 4);

    // IDR: marked long-term at position 0.
    Frame(3, 0, 0, 2);
    Slice(0, 30);
    // P frame marked long-term at position 1.
    Frame(0, 2, 1, 2);
    // Set after Frame, which would put marking back to 1. The value 3 asks for long-term marking,
    // and the index is taken from the frame being coded.
    ctx_->frame.marking = 3;
    ctx_->frame.decFrame->longTermIdx = 1;
    Slice();
    // P frame predicted from the long-term frame at position 1.
    Frame(0, 4, 2, 2);
    // Both the flag and the reference list must point to the long-term store; Frame has just set
    // the list to the first short-term frame.
    ctx_->ltr.useFlag = 1;
    ctx_->stores.longTerm[1].longTermIdx = 1;
    ctx_->frame.refList = &ctx_->stores.longTerm[1];
    Slice();
    const std::vector<TracedUnit> slices = Slices();
    ASSERT_EQ(slices.size(), 3U);
    EXPECT_EQ(slices[0].Get("nal_unit_type"), 5);
    // Slice types 5 to 9 repeat 0 to 4 and promise that all slices of the picture have that type:
    // 7 is I, and 5 below is P.
    EXPECT_EQ(slices[0].Get("slice_type"), 7);
    EXPECT_EQ(slices[0].Get("idr_pic_id"), 0);
    EXPECT_EQ(slices[0].Get("no_output_of_prior_pics_flag"), 1);
    EXPECT_EQ(slices[0].Get("long_term_reference_flag"), 1);
    // The slice was written with QP 30, so a delta of 4 means the picture set's starting QP is 26.
    EXPECT_EQ(slices[0].Get("slice_qp_delta"), 4);
    EXPECT_EQ(slices[0].Get("disable_deblocking_filter_idc"), 0);

    EXPECT_EQ(slices[1].Get("slice_type"), 5);
    EXPECT_EQ(slices[1].Get("frame_num"), 1);
    EXPECT_EQ(slices[1].Get("pic_order_cnt_lsb"), 2);
    // The picture set's default is three active references, while this frame uses one, so the
    // header has to override the count.
    EXPECT_EQ(slices[1].Get("num_ref_idx_active_override_flag"), 1);
    EXPECT_EQ(slices[1].Get("num_ref_idx_l0_active_minus1"), 0);
    EXPECT_EQ(slices[1].Get("ref_pic_list_modification_flag_l0"), 0);
    EXPECT_EQ(slices[1].Get("adaptive_ref_pic_marking_mode_flag"), 1);
    // Position 1 is above the highest long-term index the IDR frame left
    // (0): operation 4 raises it to the store's first.
    EXPECT_EQ(slices[1].All("memory_management_control_operation"), (std::vector<long long>{4, 6, 1, 0}));
    // The field is the highest index plus one, so 2 allows indices 0 and 1. That must come before
    // operation 6, which gives the current frame index 1.
    EXPECT_EQ(slices[1].Get("max_long_term_frame_idx_plus1"), 2);
    EXPECT_EQ(slices[1].All("long_term_frame_idx"), (std::vector<long long>{1}));
    EXPECT_EQ(slices[1].All("difference_of_pic_nums_minus1"), (std::vector<long long>{0}));

    EXPECT_EQ(slices[2].Get("ref_pic_list_modification_flag_l0"), 1);
    // Operation 2 names a long-term picture and 3 ends the list. For frames the long-term picture
    // number equals the index, here the 1 set on the store's entry.
    EXPECT_EQ(slices[2].All("modification_of_pic_nums_idc"), (std::vector<long long>{2, 3}));
    EXPECT_EQ(slices[2].All("long_term_pic_num"), (std::vector<long long>{1}));
    // Marking 1 gives explicit operations in this instance with long-term frames; in the instances
    // without them the same value leaves the adaptive flag at 0.
    EXPECT_EQ(slices[2].All("memory_management_control_operation"), (std::vector<long long>{1, 0}));
}

// Codes an IDR frame, a top-layer frame and a base frame with SVC on, then checks that prefix
// units come in front and that the base frame reorders its reference list.
TEST_F(HandBuilt, ThreeLayerSlicesWithPrefixUnits)
{
    IVL264E_CTRL_PARAM record = h264_test::GoodCtrl();
    record.svc_extension_flag = 1;
    record.temporallayer_num = 3;
    record.iSmallPFrame_num = 1;
    Build(2, 0, record);
    const std::vector<TracedUnit> sets = TraceHeaders(Stream());
    ASSERT_EQ(sets.size(), 2U);
    EXPECT_EQ(sets[0].Get("gaps_in_frame_num_allowed_flag"), 1);
    EXPECT_EQ(sets[0].Get("max_num_ref_frames"), 2);

    Frame(3, 0, 0, 2);
    Slice();
    // POC 2: layer 2, not a reference; POC 8: the base frame, which skips
    // the layer-1 frame in its list.
    Frame(0, 2, 1, 0);
    ctx_->frame.temporalId = 2;
    Slice();
    Frame(0, 8, 2, 2);
    ctx_->frame.threeLayerBase = 1;
    Slice();
    // Two parameter sets, then a prefix and a slice unit for each of three slices. The indices
    // below depend on this count, so it is a fatal check.
    ASSERT_EQ(host_.nals.size(), 2U + 6U);
    // Each slice follows its prefix unit (type 14, the slice's nal_ref_idc).
    EXPECT_EQ(host_.nals[2].type, 14);
    EXPECT_EQ(host_.nals[3].type, 5);
    EXPECT_EQ(host_.nals[4].type, 14);
    EXPECT_EQ(host_.nals[4].refIdc, 0);
    EXPECT_EQ(host_.nals[5].type, 1);
    const std::vector<TracedUnit> slices = Slices();
    ASSERT_EQ(slices.size(), 3U);
    EXPECT_EQ(slices[1].Get("nal_ref_idc"), 0);
    // The marking syntax is coded only when nal_ref_idc is not 0, so the field must be missing for
    // a non-reference frame.
    EXPECT_FALSE(slices[1].Has("adaptive_ref_pic_marking_mode_flag"));
    EXPECT_EQ(slices[1].Get("ref_pic_list_modification_flag_l0"), 0);
    EXPECT_EQ(slices[2].Get("ref_pic_list_modification_flag_l0"), 1);
    // Operation 0 subtracts from the current picture number. The base frame has frame_num 2 and
    // the coded difference is 1 + 1 = 2, which leads to picture 0, the IDR frame.
    EXPECT_EQ(slices[2].All("modification_of_pic_nums_idc"), (std::vector<long long>{0, 3}));
    EXPECT_EQ(slices[2].All("abs_diff_pic_num_minus1"), (std::vector<long long>{1}));
    EXPECT_EQ(slices[2].Get("adaptive_ref_pic_marking_mode_flag"), 0);
}

TEST_F(HandBuilt, CabacSliceAndSecondSliceStartCode)
{
    IVL264E_CTRL_PARAM record = h264_test::GoodCtrl();
    record.eProfile = 77;
    record.bCabac = 1;
    Build(1, 0, record);
    Frame(0, 2, 1, 2);
    Slice(0);
    // Must be set before the second slice ends: the delivered unit's last flag is 0 for the first
    // slice and 1 for this one.
    ctx_->frame.lastMbWritten = 1;
    Slice(1);
    ASSERT_EQ(host_.nals.size(), 4U);
    const auto &first = host_.nals[2].bytes;
    const auto &second = host_.nals[3].bytes;
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 1}));
    // A later slice of the same picture gets the short three-byte start code. The header byte 0x41
    // is nal_ref_idc 2 and type 1, a non-IDR slice.
    EXPECT_EQ(std::vector<uint8_t>(second.begin(), second.begin() + 4), (std::vector<uint8_t>{0, 0, 1, 0x41}));
    EXPECT_EQ(host_.nals[2].first, 1);
    EXPECT_EQ(host_.nals[2].last, 0);
    EXPECT_EQ(host_.nals[3].first, 0);
    EXPECT_EQ(host_.nals[3].last, 1);
    const std::vector<TracedUnit> slices = Slices();
    ASSERT_EQ(slices.size(), 2U);
    EXPECT_EQ(slices[0].Get("cabac_init_idc"), 0);
    EXPECT_EQ(slices[0].Get("adaptive_ref_pic_marking_mode_flag"), 0);
}

// A NAL unit that lost bits at the buffer end is withheld and reported.
TEST_F(HandBuilt, AUnitThatLostBitsIsNeverDelivered)
{
    Build(1, 0, h264_test::GoodCtrl());
    // Only differences from this count are checked, because Build has already delivered the two
    // parameter sets.
    const size_t delivered = host_.nals.size();
    BitWriterInit(&ctx_->nal.bw, ctx_->nal.raw, 8);  // room for 3 bytes only
    VL264E_StartNal(ctx_, 7, 3);
    VL264E_WriteSPS(&ctx_->nal.bw, &ctx_->sps);
    EXPECT_GT(ctx_->nal.bw.droppedBits, 0U);
    // A nonzero start value proves that a withheld unit reports 0 bits, rather than leaving the
    // variable alone.
    int64_t bits = 99;
    EXPECT_EQ(VL264E_EndNal(ctx_, 0, &bits), 0xF0102000U);
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(host_.nals.size(), delivered);
    EXPECT_EQ(ctx_->nal.lostUnits, 1U);
    // No new unit is started here, so the second way of ending a unit meets the same dropped bits
    // and must refuse as well.
    IVL264E_NAL record{};
    EXPECT_EQ(VL264E_EndSpsPpsNal(ctx_, &record), 0xF0102000U);
    EXPECT_EQ(record.iSize, 0);
    // A fresh unit in a buffer with room goes out again.
    BitWriterInit(&ctx_->nal.bw, ctx_->nal.raw, ctx_->nal.bufferSize);
    // Delivery works only if the loss does not stick to the context: a writer set up again must
    // start with no dropped bits.
    WriteParamSet(7);
    EXPECT_EQ(host_.nals.size(), delivered + 1);
}

// A 03 goes in wherever two zeros are followed by a byte of 3 or less: 00 00 01 becomes 00 00 03
// 01, while 00 00 04 stays. Zero counting restarts after each inserted byte, so four zeros and a
// 03 become 00 00 03 00 00 03 03. The last call needs 4 + 1 + 4 + 1 = 10 bytes but has 8, so it
// returns 0.
TEST(NalFraming, EmulationPreventionAndStartCodes)
{
    const uint8_t payload[] = {0x00, 0x00, 0x01, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00};
    uint8_t out[64];
    const size_t n = VL264E_FrameNal(out, sizeof(out), 4, 1, 2, payload, sizeof(payload));
    const std::vector<uint8_t> expected = {0,    0,    0,    1,    0x41, 0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x04,
                                           0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x03, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), expected);
    const size_t three = VL264E_FrameNal(out, sizeof(out), 3, 5, 3, payload, 3);
    EXPECT_EQ(std::vector<uint8_t>(out, out + three), (std::vector<uint8_t>{0, 0, 1, 0x65, 0, 0, 3, 1}));
    // Too small for the escaped form: nothing.
    EXPECT_EQ(VL264E_FrameNal(out, 8, 4, 1, 2, payload, 4), 0U);
}

// The prefix unit against the standard's layout, bit by bit.
TEST(NalFraming, PrefixUnitPayload)
{
    uint8_t raw[64];
    BitWriter bw;
    struct Case {
        int idr;
        int tid;
        int refIdc;
        std::vector<uint8_t> bytes;
    };
    // For tid 2 the third byte is 010 0 0 1 11, or 0x47. The last byte depends on refIdc: a
    // reference has two zero flags before the stop bit, 0x20, while a non-reference has the stop
    // bit alone, 0x80.
    const Case cases[] = {
        // svc 1, idr 1, priority 0 | no_inter_layer 1, dependency 0, quality 0 |
        // tid, use_ref_base 0, discardable 0, output 1, reserved 11 | store 0,
        // additional 0, stop bit
        {1, 0, 2, {0xC0, 0x80, 0x07, 0x20}},
        {0, 2, 0, {0x80, 0x80, 0x47, 0x80}},
        {0, 1, 1, {0x80, 0x80, 0x27, 0x20}},
    };
    for (const Case &c : cases) {
        BitWriterInit(&bw, raw, sizeof(raw));
        VL264E_Prefix_Nal_Unit(&bw, c.idr, c.tid, c.refIdc);
        EXPECT_EQ(std::vector<uint8_t>(raw, raw + BitWriterBytes(&bw)), c.bytes);
    }
    // The five code bits and the stop bit fill six bits; zeros pad the byte to 00110100, or 0x34.
    BitWriterInit(&bw, raw, sizeof(raw));
    VL264E_WriteSEI(&bw, 5);  // ue(5) = 00110, stop bit
    EXPECT_EQ(std::vector<uint8_t>(raw, raw + BitWriterBytes(&bw)), (std::vector<uint8_t>{0x34}));
}

TEST(TemporalPattern, IdsAndReferencesByPoc)
{
    struct Case {
        int layers;
        int smallP;
        int start;
        std::vector<int> pocs;
        std::vector<int> tids;
        std::vector<int> refIdcs;
    };
    // The expected ids fit a position of (POC - start) / 2 within a period of 4 for three layers
    // and smallP + 1 for two. The position must wrap to a non-negative value: with start 6, POC 2
    // gives -2, which is position 2 of 4 and id 1.
    const Case cases[] = {
        {3, 1, 0, {2, 4, 6, 8, 10, 12, 14, 16}, {2, 1, 2, 0, 2, 1, 2, 0}, {0, 1, 0, 2, 0, 1, 0, 2}},
        // Set at POC 6 of a sequence: the phase continues across the next IDR.
        {3, 1, 6, {6, 2, 4, 6, 8}, {0, 1, 2, 0, 2}, {2, 1, 0, 2, 0}},
        {2, 1, 0, {2, 4, 6}, {1, 0, 1}, {0, 2, 0}},
        {2, 2, 0, {2, 4, 6, 8}, {1, 2, 0, 1}, {0, 0, 2, 0}},
        {1, 1, 0, {2, 4}, {0, 0}, {2, 2}},
    };
    for (const Case &c : cases) {
        for (size_t i = 0; i < c.pocs.size(); i++) {
            // A zeroed state for each POC, so the result can depend only on the POC, the start and
            // the two arguments, not on the previous frame.
            FrameState f{};
            f.poc = c.pocs[i];
            f.patternStartPoc = c.start;
            VL264E_CalcTemporalId(&f, c.layers, c.smallP);
            SCOPED_TRACE("layers " + std::to_string(c.layers) + " poc " + std::to_string(f.poc));
            EXPECT_EQ(f.temporalId, c.tids[i]);
            EXPECT_EQ(f.nalRefIdc, c.refIdcs[i]);
            EXPECT_EQ(f.isRef, c.refIdcs[i] != 0 ? 1 : 0);
            // The flag marks id 0 only when there are three layers; with one or two layers a base
            // frame keeps it at 0.
            EXPECT_EQ(f.threeLayerBase, c.layers == 3 && c.tids[i] == 0 ? 1 : 0);
        }
    }
}

}  // namespace
