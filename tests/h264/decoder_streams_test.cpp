// libx264 streams through the own decoder, NAL unit by NAL unit (mode 1) and
// as one buffer (stream mode): every output field of every call must match
// what ffmpeg's header trace reads from the same stream (picture order count
// derived from the traced fields). The light stream-information parsers
// must report the same from the parameter sets and slices, leave the
// caller's bytes unchanged, and read the High 10 and 4:4:4 parameter sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "decoder_host.h"
#include "h264_header_writer.h"
#include "scratch_dir.h"
#include "trace_headers.h"

namespace {

using dodada_fixture::EncodeSettings;
using dodada_fixture::NalSpan;
using dodada_fixture::TracedUnit;
using dodada_fixture::VideoCodec;
using h264_test::DecoderHost;
using h264_test::InfoLog;

// A syntax element that the stream does not carry gives the fallback, 0 by default. That is also
// the value the standard infers for absent crop offsets and for transform_8x8_mode_flag, but a
// misspelt name would read as 0 in the same way.
int64_t Get(const TracedUnit &unit, const char *name, int64_t fallback = 0)
{
    const auto it = unit.find(name);
    return it == unit.end() ? fallback : it->second;
}

// The code stays 0 for each unit the model predicts, as Next never sets it.
struct Expected {
    uint32_t code = 0;
    IVL264D_OUTARGS out{};
};

// The expected record of every call, from the trace (one unit per NAL).
class TraceModel {
public:
    // Call it once per unit in stream order: the last SPS, the template and the picture order
    // count state carry over from one call to the next. Units other than slices and parameter sets
    // keep only the three fields set first, and the rest stays zero.
    Expected Next(const TracedUnit &unit, int32_t bytesUsed, uint64_t user)
    {
        Expected e;
        const auto type = static_cast<uint32_t>(Get(unit, "nal_unit_type"));
        e.out.iBytesUsed = bytesUsed;
        e.out.uiNalType = type;
        e.out.pUserData = user;
        if (type == 7) {
            sps_ = unit;
            tmpl_.uiProfileIdc = static_cast<uint32_t>(Get(unit, "profile_idc"));
            tmpl_.uiLevelIdc = static_cast<uint32_t>(Get(unit, "level_idc"));
            tmpl_.uiRefFrameNum = static_cast<uint32_t>(Get(unit, "max_num_ref_frames"));
            // The factors 16 and 2 hold for frame-coded 4:2:0, which all decodable cases are. A
            // 180 x 100 picture is coded as 12 x 7 macroblocks, 192 x 112, and a crop of 6 units
            // on each axis takes 12 samples off.
            tmpl_.iWidth = static_cast<int32_t>(16 * (Get(unit, "pic_width_in_mbs_minus1") + 1) -
                                                2 * (Get(unit, "frame_crop_left_offset") +
                                                     Get(unit, "frame_crop_right_offset")));
            tmpl_.iHeight = static_cast<int32_t>(16 * (Get(unit, "pic_height_in_map_units_minus1") + 1) -
                                                 2 * (Get(unit, "frame_crop_top_offset") +
                                                      Get(unit, "frame_crop_bottom_offset")));
            // The stride follows the coded width and not the cropped one: 176 gives 240, and 180,
            // coded as 192, gives 256.
            tmpl_.iStride = static_cast<int32_t>(16 * (Get(unit, "pic_width_in_mbs_minus1") + 1) + 64);
            tmpl_.eFrameType = 3;
        } else if (type == 8) {
            tmpl_.eFrameType = 3;
        }
        if (type == 7 || type == 8 || type == 1 || type == 5) {
            // The record is refreshed from the decoder's template, whose
            // user handle field stays 0.
            const IVL264D_OUTARGS keep = e.out;
            // This overwrites the whole record, pUserData included, so only the byte count and the
            // unit type are put back after it.
            e.out = tmpl_;
            e.out.iBytesUsed = keep.iBytesUsed;
            e.out.uiNalType = keep.uiNalType;
        }
        if (type == 1 || type == 5) {
            // Each slice unit is expected to complete a picture, which holds only while the
            // streams have one slice per picture. The slice count check in the test below covers
            // that.
            e.out.bPictureOut = 1;
            e.out.iPoc = Poc(unit, type == 5);
            e.out.eFrameType = type == 5 ? 3 : 0;
        }
        return e;
    }

private:
    // Works out the picture order count of one slice and moves the state on for the next, so
    // calling it twice for a slice would spoil later results. Type 2 derives the count from
    // frame_num, any other type takes the branch that reads the low bits from the slice.
    int32_t Poc(const TracedUnit &slice, bool idr)
    {
        const int64_t maxFrameNum = int64_t{1} << (Get(sps_, "log2_max_frame_num_minus4") + 4);
        const int64_t frameNum = Get(slice, "frame_num");
        const bool ref = Get(slice, "nal_ref_idc") != 0;
        int64_t poc = 0;
        if (Get(sps_, "pic_order_cnt_type") == 2) {
            // A frame_num smaller than the previous one means that it wrapped. With a maximum of
            // 16, going from 15 to 0 raises the offset to 16 and the count becomes 2 * (16 + 0) =
            // 32. A picture that is not a reference gets one less.
            frameNumOffset_ = idr ? 0 : (prevFrameNum_ > frameNum ? frameNumOffset_ + maxFrameNum : frameNumOffset_);
            poc = idr ? 0 : 2 * (frameNumOffset_ + frameNum) - (ref ? 0 : 1);
        } else {
            const int64_t maxLsb = int64_t{1} << (Get(sps_, "log2_max_pic_order_cnt_lsb_minus4") + 4);
            const int64_t lsb = Get(slice, "pic_order_cnt_lsb");
            if (idr) {
                prevMsb_ = 0;
                prevLsb_ = 0;
            }
            int64_t msb = prevMsb_;
            // The slice sends only the low part, so a jump of half the range or more is taken as a
            // wrap. With maxLsb 16, going from 14 to 0 adds 16 and gives 16, and going from 0 to
            // 14 subtracts 16 and gives -2.
            if (lsb < prevLsb_ && prevLsb_ - lsb >= maxLsb / 2) {
                msb += maxLsb;
            } else if (lsb > prevLsb_ && lsb - prevLsb_ > maxLsb / 2) {
                msb -= maxLsb;
            }
            poc = msb + lsb;
            prevMsb_ = msb;
            prevLsb_ = lsb;
        }
        // Stored last, because the wrap test above needs the number of the slice before this one.
        prevFrameNum_ = frameNum;
        return static_cast<int32_t>(poc);
    }

    TracedUnit sps_;
    // Holds the stream fields from the last SPS on. Next copies it and never writes picture fields
    // into it, so a parameter set that follows a slice does not inherit that slice's picture flag
    // or order count.
    IVL264D_OUTARGS tmpl_{};
    int64_t frameNumOffset_ = 0;
    int64_t prevFrameNum_ = 0;
    int64_t prevMsb_ = 0;
    int64_t prevLsb_ = 0;
};

// Compares one output record with the wanted one. The plane pointers are only tested for null
// against the wanted picture flag, so a wanted record taken from another decoder can be used as
// well.
void ExpectSame(const IVL264D_OUTARGS &got, const IVL264D_OUTARGS &want, const std::string &where)
{
    EXPECT_EQ(got.iBytesUsed, want.iBytesUsed) << where;
    EXPECT_EQ(got.uiNalType, want.uiNalType) << where;
    EXPECT_EQ(got.pUserData, want.pUserData) << where;
    EXPECT_EQ(got.uiProfileIdc, want.uiProfileIdc) << where;
    EXPECT_EQ(got.uiLevelIdc, want.uiLevelIdc) << where;
    EXPECT_EQ(got.uiRefFrameNum, want.uiRefFrameNum) << where;
    EXPECT_EQ(got.iWidth, want.iWidth) << where;
    EXPECT_EQ(got.iHeight, want.iHeight) << where;
    EXPECT_EQ(got.iStride, want.iStride) << where;
    EXPECT_EQ(got.bPictureOut, want.bPictureOut) << where;
    EXPECT_EQ(got.iPoc, want.iPoc) << where;
    EXPECT_EQ(got.eFrameType, want.eFrameType) << where;
    // Pictures count each macroblock once (intra 4x4 blocks by 16, 8x8 by 4,
    // P partitions by their number); these streams hold no I_PCM.
    const uint32_t mbs = static_cast<uint32_t>(((want.iWidth + 15) / 16) * ((want.iHeight + 15) / 16));
    // The macroblock count above rounds the cropped size up to whole macroblocks: 180 x 100 gives
    // 12 * 7 = 84, and 176 x 144 gives 99.
    const uint32_t *st = got.auiMbStat;
    const uint32_t counted =
        st[0] / 16 + st[1] / 4 + st[2] + st[3] + st[4] / 2 + st[5] / 2 + st[6] / 4 + st[7];
    // A call that returns no picture must also leave the statistics at zero.
    EXPECT_EQ(counted, want.bPictureOut == 1 ? mbs : 0u) << where;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got.apucPlane[i] != nullptr, want.bPictureOut == 1) << where;
    }
}

// Bytes taken for a unit: its start code and the unit up to its last
// non-zero byte when the start code has four bytes.
int32_t BytesUsed(const std::vector<uint8_t> &stream, const NalSpan &span)
{
    // For example, a four-byte start code and a unit of 10 bytes that ends in two zeros give 4 + 8
    // = 12. Behind a three-byte start code the unit counts in full. The loop stops at the unit's
    // first byte, so the start code is always counted.
    size_t end = span.offset + span.size;
    if (span.offset - span.startCode == 4) {
        while (end > span.offset && stream[end - 1] == 0) {
            --end;
        }
    }
    return static_cast<int32_t>(end - span.startCode);
}

// One encoded stream. The width and height are what the parsers must report after cropping, kept
// apart from the size given to the encoder.
struct StreamCase {
    EncodeSettings settings;
    // When false, the light parsers must still read the stream, but the decoder must refuse its
    // SPS.
    bool decodable;  // profile 66/77/100, 8-bit 4:2:0
    int width;
    int height;
};

// Encoder settings shared by all cases: 12 frames and no weighted P prediction, with the case's
// own x264 options appended.
EncodeSettings Settings(const std::string &name, int refs, int keyint, const std::string &extra,
                        const std::string &source = "testsrc2", const std::string &filter = "",
                        const std::string &pixFmt = "yuv420p", int width = 176, int height = 144)
{
    EncodeSettings s;
    s.name = name;
    s.refs = refs;
    s.keyint = keyint;
    s.frames = 12;
    s.width = width;
    s.height = height;
    s.x264Extra = ":weightp=0" + extra;
    s.source = source;
    s.filter = filter;
    s.pixFmt = pixFmt;
    return s;
}

std::vector<StreamCase> Cases()
{
    // The cases vary the entropy coder, the 8x8 transform and the reference count. With 12 frames
    // a keyint of 5 puts further key pictures inside the stream, so the order count has to restart
    // midway. The 180 x 100 cases are not whole macroblocks and so need cropping.
    return {
        {Settings("baseline", 1, 30, ":cabac=0:8x8dct=0"), true, 176, 144},
        {Settings("main", 4, 30, ":8x8dct=0", "mandelbrot"), true, 176, 144},
        {Settings("high_cabac", 1, 5, ""), true, 176, 144},
        {Settings("high_cavlc", 16, 30, ":cabac=0", "testsrc2", "noise=alls=30:allf=t"), true, 176, 144},
        {Settings("high_ref4_odd", 4, 5, "", "smptebars", "fade=in:0:8", "yuv420p", 180, 100), true, 180, 100},
        {Settings("high10", 1, 30, "", "testsrc2", "", "yuv420p10le", 180, 100), false, 180, 100},
        {Settings("high444", 1, 30, "", "testsrc2", "", "yuv444p", 180, 100), false, 180, 100},
    };
}

// All cases share one scratch directory, made before the first and deleted after the last. The
// files in it are told apart by the settings' names, which must therefore be unique.
class DecoderStreams : public ::testing::TestWithParam<StreamCase> {
protected:
    static void SetUpTestSuite() { dir_ = new dodada_scratch::ScratchDir("h264dec_streams"); }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static dodada_scratch::ScratchDir *dir_;
};

dodada_scratch::ScratchDir *DecoderStreams::dir_ = nullptr;

// Checks each stream three ways against one trace: the light parsers first, then the decoder fed
// unit by unit, then a second decoder fed from one buffer. The last pass is compared with the
// records of the pass before it, so the order matters.
TEST_P(DecoderStreams, OutputsMatchTheHeaderTrace)
{
    const StreamCase &c = GetParam();
    const std::vector<uint8_t> stream = dodada_fixture::MakeStream(dir_->Path(), c.settings);
    ASSERT_FALSE(stream.empty());
    const std::string path = dir_->Path() + "/" + c.settings.name + ".h264";
    std::vector<TracedUnit> trace = dodada_fixture::TraceHeaders(path, VideoCodec::H264);
    const std::vector<NalSpan> nals = dodada_fixture::SplitNalUnits(stream.data(), stream.size());
    ASSERT_GE(trace.size(), nals.size());
    // The trace may list more units than the stream holds. The surplus is dropped from the front,
    // so that trace[i] describes nals[i] in all the loops below.
    trace.erase(trace.begin(), trace.begin() + static_cast<std::ptrdiff_t>(trace.size() - nals.size()));

    // Light parsers: SPS and PPS, then each slice's frame number.
    const TracedUnit *spsUnit = nullptr;
    const TracedUnit *ppsUnit = nullptr;
    std::vector<uint8_t> spsBytes;
    std::vector<uint8_t> ppsBytes;
    for (size_t i = 0; i < nals.size(); ++i) {
        const std::vector<uint8_t> bytes(stream.begin() + static_cast<std::ptrdiff_t>(nals[i].startCode),
                                         stream.begin() + static_cast<std::ptrdiff_t>(nals[i].offset + nals[i].size));
        // Only the first SPS and PPS are kept. The pointers lead into the trace vector, so it must
        // not be resized from here on.
        if (Get(trace[i], "nal_unit_type") == 7 && spsUnit == nullptr) {
            spsUnit = &trace[i];
            spsBytes = bytes;
        } else if (Get(trace[i], "nal_unit_type") == 8 && ppsUnit == nullptr) {
            ppsUnit = &trace[i];
            ppsBytes = bytes;
        }
    }
    ASSERT_NE(spsUnit, nullptr);
    ASSERT_NE(ppsUnit, nullptr);
    IVL264D_STREAM_INFO info{};
    const std::vector<uint8_t> spsCopy = spsBytes;
    const std::vector<uint8_t> ppsCopy = ppsBytes;
    ASSERT_EQ(IVL264D_DecodeSpsPps(spsBytes.data(), static_cast<int32_t>(spsBytes.size()), ppsBytes.data(),
                                   static_cast<int32_t>(ppsBytes.size()), &info, &InfoLog::Log),
              0u);
    EXPECT_EQ(spsBytes, spsCopy);
    EXPECT_EQ(ppsBytes, ppsCopy);
    EXPECT_EQ(info.iProfileIdc, Get(*spsUnit, "profile_idc"));
    EXPECT_EQ(info.iLevelIdc, Get(*spsUnit, "level_idc"));
    EXPECT_EQ(info.iWidth, c.width);
    EXPECT_EQ(info.iHeight, c.height);
    EXPECT_EQ(info.iRefFrameNum, Get(*spsUnit, "max_num_ref_frames"));
    EXPECT_EQ(info.iEntropyCodingMode, Get(*ppsUnit, "entropy_coding_mode_flag"));
    EXPECT_EQ(info.iTransform8x8Mode, Get(*ppsUnit, "transform_8x8_mode_flag"));
    // The record has one flag for both sets: it is 1 if either the SPS or the PPS carries a
    // matrix.
    EXPECT_EQ(info.iScalingMatrixPresent,
              Get(*spsUnit, "seq_scaling_matrix_present_flag") | Get(*ppsUnit, "pic_scaling_matrix_present_flag"));
    EXPECT_EQ(info.iWidthInMbs, Get(*spsUnit, "pic_width_in_mbs_minus1") + 1);
    EXPECT_EQ(info.iHeightInMapUnits, Get(*spsUnit, "pic_height_in_map_units_minus1") + 1);
    EXPECT_EQ(info.iLog2MaxFrameNumMinus4, Get(*spsUnit, "log2_max_frame_num_minus4"));
    int slices = 0;
    for (size_t i = 0; i < nals.size(); ++i) {
        const int64_t type = Get(trace[i], "nal_unit_type");
        if (type != 1 && type != 5) {
            continue;
        }
        std::vector<uint8_t> bytes(stream.begin() + static_cast<std::ptrdiff_t>(nals[i].startCode),
                                   stream.begin() + static_cast<std::ptrdiff_t>(nals[i].offset + nals[i].size));
        const std::vector<uint8_t> copy = bytes;
        IVL264D_SLICE_INFO sliceInfo{};
        // Uses the frame_num width that the SPS call has just reported, so a wrong value there
        // would also show up as wrong slice fields here.
        ASSERT_EQ(IVL264D_DecodeSliceHeader(bytes.data(), static_cast<int32_t>(bytes.size()),
                                            info.iLog2MaxFrameNumMinus4, &sliceInfo, &InfoLog::Log),
                  0u);
        EXPECT_EQ(bytes, copy);
        EXPECT_EQ(sliceInfo.uiFirstMbInSlice, static_cast<uint32_t>(Get(trace[i], "first_mb_in_slice")));
        EXPECT_EQ(sliceInfo.uiFrameNum, static_cast<uint32_t>(Get(trace[i], "frame_num")));
        ++slices;
    }
    // One slice per frame, which the one-picture-per-slice rule of the model relies on.
    EXPECT_EQ(slices, c.settings.frames);

    // The light parsers have accepted this stream above. The decoder must turn its SPS down with
    // the profile error, and there are no pictures to compare after that.
    if (!c.decodable) {
        DecoderHost host;
        EXPECT_EQ(host.Feed(spsBytes), 0xF0204001u);
        EXPECT_EQ(host.LastLog(), "decode_sps : profile_idc is not 66/77/100!\n");
        return;
    }

    // Mode 1, one unit per call.
    DecoderHost nalByNal;
    TraceModel model;
    std::vector<IVL264D_OUTARGS> outputs;
    for (size_t i = 0; i < nals.size(); ++i) {
        const std::vector<uint8_t> bytes(stream.begin() + static_cast<std::ptrdiff_t>(nals[i].startCode),
                                         stream.begin() + static_cast<std::ptrdiff_t>(nals[i].offset + nals[i].size));
        const uint32_t code = nalByNal.Feed(bytes, 1);
        // The host's address is the user value expected for units that do not take the template.
        // Next runs for each unit, even after a failed check, so the model stays in step with the
        // stream.
        const Expected e = model.Next(trace[i], BytesUsed(stream, nals[i]), reinterpret_cast<uintptr_t>(&nalByNal));
        const std::string where = c.settings.name + " unit " + std::to_string(i);
        EXPECT_EQ(code, e.code) << where << " " << nalByNal.LastLog();
        ExpectSame(nalByNal.out, e.out, where);
        // Kept as the wanted records of the stream mode pass.
        outputs.push_back(nalByNal.out);
    }

    // Stream mode over one buffer closed by a start code; the decoder
    // rewrites the bytes of each unit it takes.
    DecoderHost whole;
    std::vector<uint8_t> buffer = stream;
    // In stream mode a unit ends where the next start code begins, so the last one needs a start
    // code behind it. The unclosed decoder at the end of the test shows what happens without it.
    buffer.insert(buffer.end(), {0, 0, 0, 1});
    size_t pos = 0;
    for (size_t i = 0; i < nals.size(); ++i) {
        // Offers everything that is left, not just one unit: the decoder has to find the unit's
        // end itself.
        IVL264D_INARGS in{buffer.data() + pos, static_cast<int32_t>(buffer.size() - pos), 0};
        IVL264D_OUTARGS out{};
        ASSERT_EQ(IVL264D_Decode(whole.handle, &in, &out), 0u) << i;
        IVL264D_OUTARGS want = outputs[i];
        // Only the units that keep their user value need this decoder's address in place of the
        // first one's. A 0 from the template must stay 0.
        if (want.pUserData != 0) {
            want.pUserData = reinterpret_cast<uintptr_t>(&whole);
        }
        ExpectSame(out, want, c.settings.name + " stream unit " + std::to_string(i));
        // Moves on by the decoder's own count, so a wrong iBytesUsed would also put the next call
        // at the wrong place.
        pos += static_cast<size_t>(out.iBytesUsed);
    }
    // What is left is the closing start code: no unit behind it.
    EXPECT_EQ(pos, stream.size());
    DecoderHost unclosed;
    std::vector<uint8_t> last(stream.begin() + static_cast<std::ptrdiff_t>(nals.back().startCode), stream.end());
    IVL264D_INARGS in{last.data(), static_cast<int32_t>(last.size()), 0};
    IVL264D_OUTARGS out{};
    // With no start code behind the unit its end is unknown: the call fails and takes no bytes, so
    // the same data can be offered again once more has arrived.
    EXPECT_EQ(IVL264D_Decode(unclosed.handle, &in, &out), 0xF020400Au);
    EXPECT_EQ(out.iBytesUsed, 0);
}

INSTANTIATE_TEST_SUITE_P(Libx264, DecoderStreams, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<StreamCase> &info) { return info.param.settings.name; });

// Units crafted so that their payload carries emulation-prevention bytes:
// the light parsers read through them and leave the caller's bytes as they
// were.
bool HasEmulationPrevention(const std::vector<uint8_t> &unit)
{
    // Starts at 4 to step over the start code. The bound is written as i + 2 < size because size -
    // 2 would wrap around for an empty unit, which the searches below pass in at first.
    for (size_t i = 4; i + 2 < unit.size(); ++i) {
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 3) {
            return true;
        }
    }
    return false;
}

TEST(DecoderStreamInfo, EmulationPreventionBytesLeftInPlace)
{
    dodada_fixture::SpsFields sps;
    sps.profile_idc = 66;
    sps.log2_max_frame_num_minus4 = 12;
    std::vector<uint8_t> spsUnit;
    // A long Exp-Golomb code gives a run of zero bytes; the id moves it
    // along the bytes until a 00 00 03 appears.
    sps.poc_type = 1;
    // As a signed Exp-Golomb value 2^24 has code number 2^25 - 1, written as 25 zero bits, a one
    // and 25 more bits, all zero. A run of 25 zeros covers two whole zero bytes at any bit
    // position.
    sps.offset_for_non_ref_pic = int64_t{1} << 24;
    // Ids take codes of 1, 3, 5, 7, 9 or 11 bits, so trying them shifts what follows in steps of
    // two bits. The search stops at the first hit and leaves that id in the fields.
    for (int id = 0; id < 32 && !HasEmulationPrevention(spsUnit); ++id) {
        sps.sps_id = id;
        spsUnit = dodada_fixture::WriteSps(sps);
    }
    ASSERT_TRUE(HasEmulationPrevention(spsUnit));
    dodada_fixture::PpsFields pps;
    std::vector<uint8_t> ppsUnit;
    for (int id = 0; id < 256 && !HasEmulationPrevention(ppsUnit); ++id) {
        pps.pps_id = id;
        pps.sps_id = 0;
        pps.pic_init_qp_minus26 = -26;
        pps.num_ref_idx_l0_minus1 = 0;
        ppsUnit = dodada_fixture::WritePps(pps);
        if (!HasEmulationPrevention(ppsUnit)) {
            // Clearing a miss makes an empty vector mean that no id gave the pattern. For the PPS
            // this is allowed: a plain one is written further down, while the SPS and the slice
            // are asserted to have it.
            ppsUnit.clear();
        }
    }
    dodada_fixture::SliceFields slice;
    slice.idr = true;
    slice.slice_type = 7;
    slice.idr_pic_id = 1 << 12;  // its code starts with 12 zero bits
    std::vector<uint8_t> sliceUnit;
    // The 16-bit frame_num of 0 and the idr_pic_id code make a zero run;
    // first_mb_in_slice moves it.
    for (int firstMb = 0; firstMb < 64 && !HasEmulationPrevention(sliceUnit); ++firstMb) {
        // The quantiser delta is a second way to vary the bits. Both loop conditions test for a
        // hit before the fields change again, so slice.first_mb still matches the written unit
        // when it is compared at the end.
        for (int delta = -8; delta <= 8 && !HasEmulationPrevention(sliceUnit); ++delta) {
            slice.first_mb = firstMb;
            slice.slice_qp_delta = delta;
            sliceUnit = dodada_fixture::WriteSlice(slice, sps, pps);
        }
    }
    ASSERT_TRUE(HasEmulationPrevention(sliceUnit));
    if (ppsUnit.empty()) {
        ppsUnit = dodada_fixture::WritePps(pps);
    }

    // Copies taken just before the calls, to show that the parsers skip the extra bytes without
    // removing them from the caller's buffers.
    const std::vector<uint8_t> spsCopy = spsUnit;
    const std::vector<uint8_t> ppsCopy = ppsUnit;
    const std::vector<uint8_t> sliceCopy = sliceUnit;
    IVL264D_STREAM_INFO info{};
    ASSERT_EQ(IVL264D_DecodeSpsPps(spsUnit.data(), static_cast<int32_t>(spsUnit.size()), ppsUnit.data(),
                                   static_cast<int32_t>(ppsUnit.size()), &info, &InfoLog::Log),
              0u);
    EXPECT_EQ(spsUnit, spsCopy);
    EXPECT_EQ(ppsUnit, ppsCopy);
    // The width comes after the long code in the SPS, so it reads right only if the 03 byte was
    // left out of the bits.
    EXPECT_EQ(info.iWidthInMbs, sps.width_mbs_minus1 + 1);
    EXPECT_EQ(info.iWidth, 16 * (sps.width_mbs_minus1 + 1));
    EXPECT_EQ(info.iLog2MaxFrameNumMinus4, 12);
    IVL264D_SLICE_INFO sliceInfo{};
    ASSERT_EQ(IVL264D_DecodeSliceHeader(sliceUnit.data(), static_cast<int32_t>(sliceUnit.size()), 12, &sliceInfo,
                                        &InfoLog::Log),
              0u);
    EXPECT_EQ(sliceUnit, sliceCopy);
    EXPECT_EQ(sliceInfo.uiFrameNum, 0u);
    EXPECT_EQ(sliceInfo.uiFirstMbInSlice, static_cast<uint32_t>(slice.first_mb));
}

}  // namespace
