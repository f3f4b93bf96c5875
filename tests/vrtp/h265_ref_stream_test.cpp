// The H.265 reference parser over x265 streams: per access unit the POC,
// the list-0 POCs and the output step's frame type against what the
// encoder settings imply and what ffmpeg's header trace reads (slice POC
// LSBs and the short-term RPS of every slice), for P and B pictures,
// several references, closed and open GOPs, two slices, WPP on and off and
// repeated headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "codec_fixture.h"
#include "h265_ref_harness.h"
#include "scratch_dir.h"
#include "trace_headers.h"

namespace {

using dodada_fixture::EncodeSettings;
using dodada_fixture::TracedUnit;
using dodada_fixture::TracedValue;
using dodada_fixture::VideoCodec;
using dodada_scratch::ScratchDir;
using vrtp_test::H265RefHarness;

// Both the B-picture count and the GOP kind also sit inside the encoder's parameter string. They
// are repeated here because the test picks its expectations by them.
struct StreamCase {
    EncodeSettings settings;
    int bframes;
    bool openGop;
};

std::vector<StreamCase> Cases()
{
    auto make = [](const std::string &name, int refs, int slices, int keyint, int frames, int bframes, bool openGop,
                   const std::string &extra) {
        // Options are joined with colons, so extra has to bring its own leading colon or be empty.
        std::string params = ":bframes=" + std::to_string(bframes) + ":open-gop=" + (openGop ? "1" : "0") + extra;
        // Fixed B placement and no B pyramid keep the picture structure regular, with B pictures
        // not used as references.
        if (bframes > 0) {
            params += ":b-adapt=0:b-pyramid=0";
        }
        EncodeSettings s{name, VideoCodec::H265, refs, slices, false, keyint, 176, 144, frames, "", params};
        return StreamCase{s, bframes, openGop};
    };
    return {
        make("ref1", 1, 1, 250, 20, 0, false, ""),
        make("ref3", 3, 1, 250, 30, 0, false, ""),
        make("ref4", 4, 1, 250, 40, 0, false, ""),
        make("closed_gop_idr10", 2, 1, 10, 30, 0, false, ""),
        make("open_gop_cra10", 2, 1, 10, 25, 0, true, ""),
        make("bframes2", 3, 1, 250, 30, 2, false, ""),
        make("slices2", 2, 2, 250, 20, 0, false, ""),
        make("wpp_on", 2, 1, 250, 20, 0, false, ":wpp=1"),
        make("wpp_off", 2, 1, 250, 20, 0, false, ":wpp=0"),
        make("repeat_headers", 2, 1, 10, 25, 0, false, ":repeat-headers=1"),
    };
}

// A unit whose trace has no type reads as 64 and so counts as no slice; types below 32 are the
// slice range of H.265.
bool IsSlice(const TracedUnit &unit)
{
    const int64_t type = TracedValue(unit, "nal_unit_type", 64);
    return type < 32;
}

// What one picture should produce. lowestType uses the slice_type numbers, 0 for B, 1 for P and 2
// for I, so the minimum over the slices marks a picture as B as soon as one slice is B.
struct Picture {
    int poc = 0;
    int cvs = 0;
    int lowestType = 2;
    bool idr = false;
    bool cra = false;
    std::vector<int> list0;  // expected from the trace
};

// Pictures in decoding order as the trace reads them.
std::vector<Picture> TracedPictures(const std::vector<TracedUnit> &units)
{
    std::vector<Picture> pictures;
    // The default length of list 0 comes from the PPS read last, whatever its id, and serves the
    // slices after it until another PPS arrives.
    int64_t defaultL0 = 1;
    int cvs = 0;
    for (const TracedUnit &unit : units) {
        const int64_t type = TracedValue(unit, "nal_unit_type", 64);
        if (type == 34) {
            defaultL0 = TracedValue(unit, "num_ref_idx_l0_default_active_minus1", 0) + 1;
            continue;
        }
        if (!IsSlice(unit)) {
            continue;
        }
        const int sliceType = static_cast<int>(TracedValue(unit, "slice_type", 2));
        if (TracedValue(unit, "first_slice_segment_in_pic_flag", 1) == 0) {
            // A later segment can only lower the picture's type. POC and list 0 are taken from the
            // first segment alone.
            if (!pictures.empty()) {
                pictures.back().lowestType = std::min(pictures.back().lowestType, sliceType);
            }
            continue;
        }
        Picture pic;
        pic.idr = type == 19 || type == 20;
        pic.cra = type == 21;
        cvs += pic.idr ? 1 : 0;
        pic.cvs = cvs;
        // The LSBs stand for the whole POC, which holds while a sequence stays shorter than the
        // LSB range.
        pic.poc = pic.idr ? 0 : static_cast<int>(TracedValue(unit, "slice_pic_order_cnt_lsb", -1));
        pic.lowestType = sliceType;
        if (sliceType != 2) {
            const dodada_fixture::TracedRps rps = dodada_fixture::HevcSliceRps(unit);
            EXPECT_TRUE(rps.valid) << "picture POC " << pic.poc;
            std::vector<int> curr;
            // Earlier pictures go in before later ones, the initial order of list 0. Entries that
            // are only kept for other pictures are left out.
            for (size_t i = 0; i < rps.s0.size(); ++i) {
                if (rps.usedS0[i] != 0) {
                    curr.push_back(pic.poc + rps.s0[i]);
                }
            }
            for (size_t i = 0; i < rps.s1.size(); ++i) {
                if (rps.usedS1[i] != 0) {
                    curr.push_back(pic.poc + rps.s1[i]);
                }
            }
            const int64_t active = TracedValue(unit, "num_ref_idx_active_override_flag", 0) != 0
                                       ? TracedValue(unit, "num_ref_idx_l0_active_minus1", 0) + 1
                                       : defaultL0;
            // Fills the active entries cyclically: three entries over POCs 4 and 2 give 4, 2, 4.
            // The empty check also prevents a modulo by zero.
            for (int64_t i = 0; i < active && !curr.empty(); ++i) {
                pic.list0.push_back(curr[static_cast<size_t>(i) % curr.size()]);
            }
        }
        pictures.push_back(pic);
    }
    return pictures;
}

class H265RefStreamTest : public ::testing::TestWithParam<StreamCase> {
protected:
    ScratchDir m_dir{"h265ref"};
};

TEST_P(H265RefStreamTest, PocListZeroAndFrameTypeMatchTheEncoderAndTheTrace)
{
    const StreamCase &c = GetParam();
    // This has to run before the trace, which opens the stream by its settings name in the same
    // scratch directory.
    const std::vector<uint8_t> stream = dodada_fixture::MakeStream(m_dir.Path(), c.settings);
    ASSERT_FALSE(stream.empty());
    const std::vector<Picture> pictures =
        TracedPictures(dodada_fixture::TraceHeaders(m_dir.Path() + "/" + c.settings.name + ".h265", VideoCodec::H265));
    const std::vector<std::vector<uint8_t>> units = dodada_fixture::SplitAccessUnits(stream, VideoCodec::H265);
    // The loop pairs traced pictures and access units by index, so all three counts must agree
    // before it starts.
    ASSERT_EQ(pictures.size(), static_cast<size_t>(c.settings.frames));
    ASSERT_EQ(units.size(), pictures.size());

    H265RefHarness parser;
    ASSERT_EQ(parser.Create(), 0);
    std::set<std::tuple<int, int, int>> pending;  // (cvs, POC, lowest slice type) awaiting output
    int sinceIdr = -1;
    bool afterCra = false;
    int bSlices = 0;
    int cras = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        const Picture &pic = pictures[i];
        sinceIdr = pic.idr ? 0 : sinceIdr + 1;
        cras += pic.cra ? 1 : 0;
        const int32_t code = parser.Feed(units[i], 90000 + 3000 * i);
        // afterCra is not cleared again, so from the first CRA to the end of the stream just the
        // return code is checked and the other expectations are skipped.
        if (c.openGop && (pic.cra || afterCra)) {
            // A CRA's set names no picture it uses, so it is not stored and
            // the pictures after it find none of theirs until the next IDR.
            EXPECT_EQ(code, pic.cra ? vrtp::kH265RefNoCurrentRef : vrtp::kH265RefSliceError) << "picture " << i;
            afterCra = true;
            continue;
        }
        ASSERT_EQ(code, 0) << "picture " << i;
        EXPECT_EQ(parser.out.iPoc, pic.poc) << "picture " << i;
        // Without B pictures decoding order is output order, so the POC simply counts up from the
        // last IDR.
        if (c.bframes == 0) {
            EXPECT_EQ(pic.poc, sinceIdr) << "picture " << i;
        }
        EXPECT_EQ(parser.RefPocs(), pic.list0) << "picture " << i << " POC " << pic.poc;
        if (!pic.idr && pic.lowestType != 2) {
            // Asserted before aiRefPoc[0] is read, since with no reference that entry would mean
            // nothing.
            ASSERT_GE(parser.out.iRefNum, 1);
            EXPECT_LE(parser.out.iRefNum, c.settings.refs);
            if (c.bframes == 0) {
                EXPECT_EQ(parser.out.aiRefPoc[0], pic.poc - 1) << "picture " << i;
            }
        }
        bSlices += pic.lowestType == 0 ? 1 : 0;
        // Output step: the earliest waiting picture, by sequence then POC.
        pending.insert({pic.cvs, pic.poc, pic.lowestType});
        const auto first = *pending.begin();
        pending.erase(pending.begin());
        const int expectedType = parser.out.iPoc == 0 ? 0 : 2 - std::get<2>(first);
        EXPECT_EQ(parser.out.iFrameType, expectedType) << "picture " << i;
        EXPECT_EQ(parser.out.iNalType, 9);
        EXPECT_EQ(parser.out.iWidth, 176);
    }
    // Guards the B case against passing on a stream in which the encoder made no B slices; the CRA
    // check below does the same for open GOPs.
    if (c.bframes > 0) {
        EXPECT_GT(bSlices, 0);
    }
    EXPECT_EQ(cras > 0, c.openGop);
    // Deleted explicitly so that the count of live blocks can be read while the harness still
    // exists. Its destructor then finds a null handle.
    EXPECT_EQ(parser.Delete(), 0);
    EXPECT_EQ(parser.Live(), 0u);
}

// The settings name becomes the test name suffix, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(X265, H265RefStreamTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<StreamCase> &info) { return info.param.settings.name; });

}  // namespace
