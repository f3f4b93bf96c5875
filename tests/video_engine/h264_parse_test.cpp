// The H.264 stream parameter parsing: start codes, parameter sets, picture
// size, profile, level, frame-number width and slice headers of libx264
// streams made at test time, checked against ffmpeg's header trace of the
// same streams; crafted buffers for the start-code and ordering cases.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "scratch_dir.h"
#include "trace_headers.h"
#include "video_engine/coding/codecs/h264/h264_parse.h"

namespace {

using dodada_fixture::EncodeSettings;
using dodada_fixture::NalSpan;
using dodada_fixture::TracedUnit;
using dodada_fixture::VideoCodec;

// The fallback of -999 cannot equal any of the unsigned header fields compared here, so a field
// the trace lacks fails its check instead of passing by chance.
int64_t Field(const TracedUnit &unit, const char *name)
{
    return dodada_fixture::TracedValue(unit, name, -999);
}

// Absent cropping fields are 0.
int64_t Crop(const TracedUnit &unit, const char *name)
{
    // The crop offsets are coded only when the SPS sets its cropping flag. With the -999 fallback
    // of Field, the size sums below would go wrong for a stream that needs no cropping, such as
    // 352x288.
    return dodada_fixture::TracedValue(unit, name, 0);
}

// One encoded stream with the header values traced from it. An empty trace means the stream could
// not be written for tracing.
struct StreamCase {
    std::string name;
    std::vector<uint8_t> stream;
    std::vector<TracedUnit> trace;
};

// The streams are encoded once for the whole suite, and the tests only read them through the
// static members. A test that changed s_cases would change the input of the tests after it.
class H264ParseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The directory has to exist before the lambda below runs, since both the encoder's files
        // and the trace's copy of the stream go into it.
        s_dir = std::make_unique<dodada_scratch::ScratchDir>("h264_parse");
        auto make = [](const std::string &name, int width, int height, int slices, const std::string &extra) {
            EncodeSettings s;
            s.name = name;
            s.width = width;
            s.height = height;
            s.slices = slices;
            // With a key interval of 30, no periodic key frame falls within these four frames, so
            // units[1] can serve as a delta frame later on.
            s.frames = 4;
            s.keyint = 30;
            // The extra options are appended to an option string, so each one has to bring its own
            // leading colon.
            s.x264Extra = ":weightp=0" + extra;
            StreamCase c{name, dodada_fixture::MakeStream(s_dir->Path(), s), {}};
            const std::string path = s_dir->Path() + "/" + name + ".trace.264";
            // A failed write leaves the trace empty. FirstOfType then returns null and the
            // ASSERT_NE in the tests reports it, as nothing can be asserted inside this
            // value-returning lambda.
            if (dodada_fixture::WriteFileBytes(path, c.stream)) {
                c.trace = dodada_fixture::TraceHeaders(path, VideoCodec::H264);
            }
            return c;
        };
        s_cases.push_back(make("baseline176", 176, 144, 1, ":cabac=0:8x8dct=0"));
        // 180 is not a multiple of 16: the picture is coded as 12 macroblock rows, 192 lines, and
        // cropped by 12. This is the case that exercises the cropping arithmetic.
        s_cases.push_back(make("high320x180", 320, 180, 1, ":keyint=250:min-keyint=250"));
        // Two slices per picture check that the first slice is the one reported, and that slices
        // are not counted as pictures.
        s_cases.push_back(make("main2slices", 352, 288, 2, ":8x8dct=0"));
    }
    static void TearDownTestSuite()
    {
        s_cases.clear();
        s_dir.reset();
    }

    static std::unique_ptr<dodada_scratch::ScratchDir> s_dir;
    static std::vector<StreamCase> s_cases;
};

std::unique_ptr<dodada_scratch::ScratchDir> H264ParseTest::s_dir;
std::vector<StreamCase> H264ParseTest::s_cases;

// The result points into the given trace, so it holds only while that vector is left unchanged. A
// unit without a type reads as -999 and is passed over.
const TracedUnit *FirstOfType(const std::vector<TracedUnit> &trace, int type)
{
    for (const TracedUnit &unit : trace) {
        if (Field(unit, "nal_unit_type") == type) {
            return &unit;
        }
    }
    return nullptr;
}

// The parser is held against two separate sources: SplitNalUnits for where each set starts and
// ends, and the trace for the values inside the SPS.
TEST_F(H264ParseTest, KeyFrameSetsAndSizesAgreeWithTheHeaderTrace)
{
    for (const StreamCase &c : s_cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.stream.empty());
        const TracedUnit *sps = FirstOfType(c.trace, 7);
        ASSERT_NE(sps, nullptr);
        const auto units = dodada_fixture::SplitAccessUnits(c.stream, VideoCodec::H264);
        ASSERT_GE(units.size(), 2u);
        const std::vector<uint8_t> &key = units[0];
        const auto nals = dodada_fixture::SplitNalUnits(key.data(), key.size());
        // The third unit is needed because its start code marks the end of the PPS.
        ASSERT_GE(nals.size(), 3u);
        // x264: SPS, PPS, SEI, then the IDR slices.
        ASSERT_EQ(key[nals[0].offset] & 0x1F, 7);
        // The low five bits of the first byte after the start code are the NAL unit type: 0x68 &
        // 0x1F is 8, a PPS, and 0x67 gives 7, an SPS.
        ASSERT_EQ(key[nals[1].offset] & 0x1F, 8);

        const uint8_t *spsPtr = nullptr;
        const uint8_t *ppsPtr = nullptr;
        int32_t spsLen = 0;
        int32_t ppsLen = 0;
        ASSERT_EQ(vme_engine::_Dec_ParseSpsPps(key.data(), static_cast<int32_t>(key.size()), &spsPtr, &spsLen,
                                               &ppsPtr, &ppsLen),
                  0);
        // The pointers lead into the caller's buffer, at the start code and not at the header
        // byte. The lengths run to the next start code, so they include the set's own code.
        EXPECT_EQ(spsPtr, key.data() + nals[0].startCode);
        EXPECT_EQ(spsLen, static_cast<int32_t>(nals[1].startCode - nals[0].startCode));
        EXPECT_EQ(ppsPtr, key.data() + nals[1].startCode);
        EXPECT_EQ(ppsLen, static_cast<int32_t>(nals[2].startCode - nals[1].startCode));

        int32_t width = -1;
        int32_t height = -1;
        int32_t profile = -1;
        int32_t level = -1;
        int32_t log2 = -1;
        int32_t firstSlice = -1;
        ASSERT_EQ(vme_engine::_Dec_ParseSpsInfo(key.data(), static_cast<int32_t>(key.size()), &width, &height,
                                                &profile, &level, &log2, &firstSlice),
                  0);
        // Sizes are coded in macroblocks less one, and 4:2:0 crop offsets count two luma samples
        // each. For the 320 wide stream this is 16 * (19 + 1) = 320 with no crop.
        EXPECT_EQ(width, 16 * (Field(*sps, "pic_width_in_mbs_minus1") + 1) -
                             2 * (Crop(*sps, "frame_crop_left_offset") + Crop(*sps, "frame_crop_right_offset")));
        // For 180 lines: 16 * (11 + 1) - 2 * 6 = 180. The formula holds for frame-only coding,
        // where a map unit is one macroblock high.
        EXPECT_EQ(height, 16 * (Field(*sps, "pic_height_in_map_units_minus1") + 1) -
                              2 * (Crop(*sps, "frame_crop_top_offset") + Crop(*sps, "frame_crop_bottom_offset")));
        EXPECT_EQ(profile, Field(*sps, "profile_idc"));
        EXPECT_EQ(level, Field(*sps, "level_idc"));
        EXPECT_EQ(log2, Field(*sps, "log2_max_frame_num_minus4") + 4);
        // Zero can stand for "not found" because the SPS was asserted to be the first unit, so no
        // IDR slice starts there.
        size_t idrStart = 0;
        for (const NalSpan &n : nals) {
            // Type 5 is an IDR slice. Stopping at the first one matters for the stream with two
            // slices, whose second slice would give a later offset.
            if ((key[n.offset] & 0x1F) == 5) {
                idrStart = n.startCode;
                break;
            }
        }
        ASSERT_GT(idrStart, 0u);
        // The reported position is that of the slice's start code, which is also where the
        // parameter sets and any SEI before it end.
        EXPECT_EQ(firstSlice, static_cast<int32_t>(idrStart));
    }
}

TEST_F(H264ParseTest, SliceHeadersAgreeWithTheHeaderTrace)
{
    for (const StreamCase &c : s_cases) {
        SCOPED_TRACE(c.name);
        const TracedUnit *sps = FirstOfType(c.trace, 7);
        ASSERT_NE(sps, nullptr);
        std::vector<const TracedUnit *> firstSlices;
        for (const TracedUnit &unit : c.trace) {
            const int64_t type = Field(unit, "nal_unit_type");
            // Only the slice that begins at macroblock 0 opens a picture. Without this condition
            // the two-slice stream would give two entries per picture and no longer line up with
            // its access units.
            if ((type == 1 || type == 5) && Field(unit, "first_mb_in_slice") == 0) {
                firstSlices.push_back(&unit);
            }
        }
        const auto units = dodada_fixture::SplitAccessUnits(c.stream, VideoCodec::H264);
        // Equal counts let index i name the same picture in both lists.
        ASSERT_EQ(units.size(), firstSlices.size());
        // The slice reader takes the field as coded, less 4, while _Dec_ParseSpsInfo reports the
        // full width. A caller going from one to the other subtracts 4.
        const auto minus4 = static_cast<int32_t>(Field(*sps, "log2_max_frame_num_minus4"));
        for (size_t i = 0; i < units.size(); ++i) {
            // 99 differs from the expected first macroblock 0, so the check below passes only if
            // the call really writes its output.
            uint32_t firstMb = 99;
            uint32_t frameNum = 99;
            EXPECT_EQ(vme_engine::_DecodeSliceHeader(units[i].data(), static_cast<int32_t>(units[i].size()), minus4, 1,
                                                     &firstMb, &frameNum),
                      0);
            EXPECT_EQ(firstMb, 0u);
            EXPECT_EQ(frameNum, static_cast<uint32_t>(Field(*firstSlices[i], "frame_num"))) << "frame " << i;
            // Without the key-frame flag the slice is not read.
            EXPECT_EQ(vme_engine::_DecodeSliceHeader(units[i].data(), static_cast<int32_t>(units[i].size()), minus4, 0,
                                                     &firstMb, &frameNum),
                      -1);
        }
    }
}

// The first unit of each kind rewritten with a three-byte start code.
std::vector<uint8_t> WithThreeByteStartCodes(const std::vector<uint8_t> &unit)
{
    std::vector<uint8_t> out;
    for (const NalSpan &n : dodada_fixture::SplitNalUnits(unit.data(), unit.size())) {
        out.insert(out.end(), {0, 0, 1});
        // The span's offset lies past the old start code and its size covers header and payload,
        // so a unit that had a four-byte code comes out one byte shorter.
        out.insert(out.end(), unit.begin() + static_cast<std::ptrdiff_t>(n.offset),
                   unit.begin() + static_cast<std::ptrdiff_t>(n.offset + n.size));
    }
    return out;
}

TEST_F(H264ParseTest, ReorderedSetsThreeByteCodesAndFramesWithoutSets)
{
    // This is the 176x144 stream, the size expected after the sets are swapped.
    const std::vector<uint8_t> &stream = s_cases[0].stream;
    const auto units = dodada_fixture::SplitAccessUnits(stream, VideoCodec::H264);
    const std::vector<uint8_t> &key = units[0];
    const auto nals = dodada_fixture::SplitNalUnits(key.data(), key.size());
    // Takes a unit together with its start code, so the pieces can be joined again in any order
    // and still form a valid byte stream.
    auto bytesOf = [&](const NalSpan &n) {
        return std::vector<uint8_t>(key.begin() + static_cast<std::ptrdiff_t>(n.startCode),
                                    key.begin() + static_cast<std::ptrdiff_t>(n.offset + n.size));
    };
    const std::vector<uint8_t> sps = bytesOf(nals[0]);
    const std::vector<uint8_t> pps = bytesOf(nals[1]);

    // PPS before SPS: each set keeps its own length.
    std::vector<uint8_t> swapped = pps;
    swapped.insert(swapped.end(), sps.begin(), sps.end());
    // The units after the two sets keep their order, so the slice still ends the search for
    // parameter sets.
    for (size_t i = 2; i < nals.size(); ++i) {
        const auto more = bytesOf(nals[i]);
        swapped.insert(swapped.end(), more.begin(), more.end());
    }
    const uint8_t *s = nullptr;
    const uint8_t *p = nullptr;
    int32_t sl = 0;
    int32_t pl = 0;
    ASSERT_EQ(vme_engine::_Dec_ParseSpsPps(swapped.data(), static_cast<int32_t>(swapped.size()), &s, &sl, &p, &pl), 0);
    EXPECT_EQ(p, swapped.data());
    EXPECT_EQ(pl, static_cast<int32_t>(pps.size()));
    EXPECT_EQ(s, swapped.data() + pps.size());
    EXPECT_EQ(sl, static_cast<int32_t>(sps.size()));
    int32_t w = 0;
    int32_t h = 0;
    int32_t profile = 0;
    int32_t level = 0;
    int32_t log2 = 0;
    int32_t first = 0;
    ASSERT_EQ(vme_engine::_Dec_ParseSpsInfo(swapped.data(), static_cast<int32_t>(swapped.size()), &w, &h, &profile,
                                            &level, &log2, &first),
              0);
    EXPECT_EQ(w, 176);
    EXPECT_EQ(h, 144);
    // The SPS stores this width less 4 as an unsigned value, so 4 is the smallest possible result.
    EXPECT_GT(log2, 3);

    // Three-byte start codes: the same sets; the slice is found and read.
    const std::vector<uint8_t> short3 = WithThreeByteStartCodes(key);
    ASSERT_EQ(vme_engine::_Dec_ParseSpsPps(short3.data(), static_cast<int32_t>(short3.size()), &s, &sl, &p, &pl), 0);
    EXPECT_EQ(s, short3.data());
    // Dropping one leading zero turns 00 00 00 01 into 00 00 01 and takes one byte off the length,
    // which counts the start code.
    EXPECT_EQ(sl, static_cast<int32_t>(sps.size()) - 1);
    uint32_t firstMb = 9;
    uint32_t frameNum = 9;
    EXPECT_EQ(vme_engine::_DecodeSliceHeader(short3.data(), static_cast<int32_t>(short3.size()), log2 - 4, 1, &firstMb,
                                             &frameNum),
              0);
    EXPECT_EQ(firstMb, 0u);
    // An IDR picture has frame number 0, and the 9 set above shows that it was written.
    EXPECT_EQ(frameNum, 0u);

    // A delta frame has no sets: 0, frame-number width 0, the rest untouched.
    const std::vector<uint8_t> &delta = units[1];
    // The values differ from anything the earlier calls stored, so an output that is overwritten
    // shows up. The nonzero log2 makes its reset to 0 visible.
    w = 7;
    h = 8;
    log2 = 5;
    first = 11;
    EXPECT_EQ(vme_engine::_Dec_ParseSpsInfo(delta.data(), static_cast<int32_t>(delta.size()), &w, &h, &profile, &level,
                                            &log2, &first),
              0);
    EXPECT_EQ(log2, 0);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(first, 11);
    // ... and _Dec_ParseSpsPps stops at the slice with no sets.
    EXPECT_EQ(vme_engine::_Dec_ParseSpsPps(delta.data(), static_cast<int32_t>(delta.size()), &s, &sl, &p, &pl), 0);
    // Both pointers still led into short3 from the earlier call, so null here proves that the
    // parser clears them itself.
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(p, nullptr);
}

TEST(H264FindStartCode, Table)
{
    // The offset and code length are checked on a miss as well, so a miss has defined outputs too.
    struct Case {
        std::vector<uint8_t> bytes;
        bool found;
        int32_t offset;
        int32_t codeLength;
    };
    // Where both forms match, the longer one wins: 09 00 00 00 01 41 gives offset 1 and length 4,
    // not offset 2 and length 3. For 09 09 09 00 00 the search ends at 5 - 3 = 2, the last place
    // three bytes fit.
    const std::vector<Case> cases = {
        {{0, 0, 0, 1}, false, 0, 0},            // a bare four-byte code is not a start code
        {{0, 0, 1, 0x65}, true, 0, 3},          // four bytes: only 00 00 01 at 0
        {{0, 0, 1}, true, 0, 3},                // three bytes
        {{0, 1}, false, 0, 0},                  // too short
        {{0, 0, 0, 1, 0x67}, true, 0, 4},       // four-byte form first
        {{9, 0, 0, 1, 0x67}, true, 1, 3},       // three-byte form further in
        {{9, 9, 0, 0, 1}, true, 2, 3},          // the last position checks the three-byte form
        {{9, 9, 9, 0, 0}, false, 2, 0},         // none: offset at the last position
        {{9, 0, 0, 0, 1, 0x41}, true, 1, 4},
    };
    for (const Case &c : cases) {
        // Starting from -1 proves that both outputs are written in every case, including the
        // misses that expect 0.
        int32_t offset = -1;
        int32_t codeLength = -1;
        const uint8_t *found = vme_engine::FindStartCode(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &offset,
                                                         &codeLength);
        EXPECT_EQ(found != nullptr, c.found) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(offset, c.offset) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(codeLength, c.codeLength) << ::testing::PrintToString(c.bytes);
        if (found != nullptr) {
            EXPECT_EQ(found, c.bytes.data() + c.offset);
        }
    }
}

TEST(H264ParseErrors, NullAndEmptyInputsAndEncoderSets)
{
    const uint8_t *s = nullptr;
    const uint8_t *p = nullptr;
    int32_t sl = 0;
    int32_t pl = 0;
    // No start code occurs in these bytes, which is an error (-1), unlike a delta frame, where a
    // slice is found without sets and the answer is 0.
    const uint8_t none[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(vme_engine::_Dec_ParseSpsPps(nullptr, 10, &s, &sl, &p, &pl), -1);
    EXPECT_EQ(vme_engine::_Dec_ParseSpsPps(none, 0, &s, &sl, &p, &pl), -1);
    EXPECT_EQ(vme_engine::_Dec_ParseSpsPps(none, sizeof(none), &s, &sl, &p, &pl), -1);
    int32_t v = 0;
    // One variable serves for all six outputs because only the return value is checked.
    EXPECT_EQ(vme_engine::_Dec_ParseSpsInfo(none, sizeof(none), &v, &v, &v, &v, &v, &v), -1);
    uint32_t a = 0;
    uint32_t b = 0;
    EXPECT_EQ(vme_engine::_DecodeSliceHeader(none, sizeof(none), 0, 1, &a, &b), -1);
    // Zero gets its own answer, 100, where a division would fail. 3 gives 100 / 3 rounded down.
    EXPECT_EQ(vme_engine::PercentOf(0), 100);
    EXPECT_EQ(vme_engine::PercentOf(3), 33);

    // The encoder library's sets for 640x360 baseline parse back to that size.
    uint8_t sets[256] = {0};
    // The length goes in as the room in the buffer and comes back as the number of bytes written.
    int32_t length = sizeof(sets);
    // 640x368 is 40 by 23 whole macroblocks, so the size survives the round trip without cropping.
    ASSERT_EQ(vme_engine::_Enc_CombineSpsInfo(640, 368, 66, 30, sets, &length), 0);
    ASSERT_GT(length, 8);
    int32_t w = 0;
    int32_t h = 0;
    int32_t profile = 0;
    int32_t level = 0;
    int32_t log2 = 0;
    int32_t first = 0;
    ASSERT_EQ(vme_engine::_Dec_ParseSpsInfo(sets, length, &w, &h, &profile, &level, &log2, &first), 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 368);
    EXPECT_EQ(profile, 66);
    // With no slice in the buffer, the first-slice position is the end of the data.
    EXPECT_EQ(first, length);
}

}  // namespace
