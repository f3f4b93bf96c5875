// The H.264 reference parser over x264 streams: every picture's POC,
// frame_num and first reference against what the encoder settings imply and
// what ffmpeg's header trace reads, and the refusal of B-frames and weighted
// prediction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_fixture.h"
#include "h264_ref_harness.h"
#include "scratch_dir.h"
#include "trace_headers.h"

namespace {

using dodada_fixture::EncodeSettings;
using dodada_fixture::VideoCodec;
using dodada_scratch::ScratchDir;
using vrtp_test::H264RefHarness;

// Both options keep the expected values simple: weightp=0 avoids the weighted prediction that the
// parser refuses, and scenecut=0 stops the encoder from placing extra intra pictures, so IDRs fall
// only at the keyint spacing that the test checks.
constexpr const char *kPlain = ":weightp=0:scenecut=0";

struct StreamCase {
    EncodeSettings settings;
    // Set from keyint. With 250, more than the frame count of these streams, only picture 0 is an
    // IDR; with 10 and 30 frames, pictures 0, 10 and 20 are.
    int idrInterval;  // frames between IDRs
};

std::vector<StreamCase> Cases()
{
    // The numbers after the name are reference frames and slices per picture, and after the aud
    // flag come keyint and the frame count.
    auto make = [](const std::string &name, int refs, int slices, bool aud, int keyint, int frames) {
        EncodeSettings s{name, VideoCodec::H264, refs, slices, aud, keyint, 176, 144, frames, kPlain};
        return StreamCase{s, keyint};
    };
    return {
        make("ref1", 1, 1, false, 250, 30),   make("ref3", 3, 1, false, 250, 30),
        make("ref4", 4, 1, false, 250, 40),   make("keyint10", 2, 1, false, 10, 30),
        make("slices2", 3, 2, false, 250, 20), make("slices4", 1, 4, false, 250, 20),
        make("aud_sei", 1, 1, true, 250, 20),
    };
}

// Copies from the start code, not from span.offset, which points at the NAL header byte: the
// parser looks for the start code itself.
std::vector<uint8_t> Unit(const std::vector<uint8_t> &stream, const dodada_fixture::NalSpan &span)
{
    return std::vector<uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(span.startCode),
                                stream.begin() + static_cast<std::ptrdiff_t>(span.offset + span.size));
}

class H264RefStreamTest : public ::testing::TestWithParam<StreamCase> {
protected:
    ScratchDir m_dir{"h264ref"};
};

// Walks the encoded stream unit by unit and predicts each result from the encoder settings, then
// compares the collected frame_num values with an independent trace of the same stream.
TEST_P(H264RefStreamTest, PocFrameNumAndFirstReferenceMatchTheEncoder)
{
    const StreamCase &c = GetParam();
    const std::vector<uint8_t> stream = dodada_fixture::MakeStream(m_dir.Path(), c.settings);
    ASSERT_FALSE(stream.empty());
    const std::string path = m_dir.Path() + "/" + c.settings.name + ".h264";
    std::vector<int64_t> tracedFrameNums;
    for (const dodada_fixture::TracedUnit &unit : dodada_fixture::TraceHeaders(path, VideoCodec::H264)) {
        // Only slices whose first macroblock is 0 are taken, which gives one frame_num per picture
        // however many slices it has.
        const auto type = unit.find("nal_unit_type");
        const auto firstMb = unit.find("first_mb_in_slice");
        if (type != unit.end() && (type->second == 1 || type->second == 5) && firstMb != unit.end() &&
            firstMb->second == 0) {
            tracedFrameNums.push_back(unit.at("frame_num"));
        }
    }
    // An incomplete trace stops the test here, before its list is used as the reference for the
    // parser's frame_num values.
    ASSERT_EQ(tracedFrameNums.size(), static_cast<size_t>(c.settings.frames));

    H264RefHarness parser;
    ASSERT_EQ(parser.Create(), 0);
    int picture = -1;
    int sinceIdr = 0;
    int previousPoc = 0;
    std::vector<int64_t> frameNums;
    int secondSlices = 0;
    for (const auto &span : dodada_fixture::SplitNalUnits(stream.data(), stream.size())) {
        const int type = stream[span.offset] & 0x1f;
        const bool slice = type == 1 || type == 5;
        // An Exp-Golomb 0 is the single bit 1, and first_mb_in_slice opens the slice header, so
        // the top bit of the byte after the NAL header tells whether a picture starts.
        const bool first = slice && (stream[span.offset + 1] & 0x80) != 0;  // first_mb_in_slice ue 0
        const int32_t code = parser.Feed(Unit(stream, span));
        ASSERT_EQ(parser.out.iNalType, type);
        if (!slice) {
            EXPECT_EQ(code, 0) << "unit type " << type;
            continue;
        }
        // Later slices of a picture are refused by design. previousPoc already holds this
        // picture's own POC here, because its first slice was handled before.
        if (!first) {
            EXPECT_EQ(code, vrtp::kH264RefNotFirstSlice);
            EXPECT_EQ(parser.out.iPoc, previousPoc);  // nothing of the picture changed
            ++secondSlices;
            continue;
        }
        ++picture;
        // With keyint 10, picture 12 is two pictures after the IDR at 10, so its expected POC is
        // 4. Without B-frames the POC rises by 2 per picture in decoding order.
        sinceIdr = type == 5 ? 0 : sinceIdr + 1;
        ASSERT_EQ(code, 0) << "picture " << picture;
        EXPECT_EQ(type == 5, picture % c.idrInterval == 0) << "picture " << picture;
        EXPECT_EQ(parser.out.iPoc, 2 * sinceIdr) << "picture " << picture;
        EXPECT_EQ(parser.out.iFrameType, type == 5 ? 3 : 0);
        frameNums.push_back(parser.out.iFrameNum);
        if (type == 5) {
            EXPECT_EQ(parser.out.iRefNum, 0);
        } else {
            // Has to hold before aiRefPoc[0] is read below, since with no references that entry
            // would mean nothing.
            ASSERT_GE(parser.out.iRefNum, 1) << "picture " << picture;
            EXPECT_LE(parser.out.iRefNum, c.settings.refs);
            EXPECT_EQ(parser.out.aiRefPoc[0], previousPoc) << "picture " << picture;
        }
        // Updated last, because the check above still needs the POC of the picture before.
        previousPoc = parser.out.iPoc;
    }
    EXPECT_EQ(frameNums, tracedFrameNums);
    // Proves that the refusal branch really ran: two slices over 20 frames give 20 refusals, four
    // slices give 60, and one slice gives none.
    EXPECT_EQ(secondSlices, (c.settings.slices - 1) * c.settings.frames);
    EXPECT_EQ(parser.Delete(), 0);
    EXPECT_EQ(parser.Live(), 0u);
}

// The setting names become the test names, so they must stay unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(X264, H264RefStreamTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<StreamCase> &info) { return info.param.settings.name; });

struct Fed {
    int type;
    int32_t code;
};

// Feeds a whole stream; the unit types and codes, in order.
std::vector<Fed> FeedAll(H264RefHarness &parser, const std::vector<uint8_t> &stream)
{
    std::vector<Fed> fed;
    for (const auto &span : dodada_fixture::SplitNalUnits(stream.data(), stream.size())) {
        fed.push_back({stream[span.offset] & 0x1f, parser.Feed(Unit(stream, span))});
    }
    return fed;
}

// Encodes one stream with each unsupported tool. B-frames show up only in slice headers, so
// parsing starts well and fails later, while weighted prediction is announced in the PPS and stops
// the stream from there on.
TEST(H264RefStreamRefusals, BFramesAndWeightedPredictionAreRefused)
{
    ScratchDir dir("h264ref_refuse");
    // weightb=0 and the weightp=0 in kPlain keep the PPS acceptable, so that the slice type alone
    // causes the refusal.
    EncodeSettings bframes{"bframes", VideoCodec::H264, 2, 1, false, 250, 176, 144, 20, std::string(kPlain) + ":bframes=1:weightb=0"};
    EncodeSettings weighted{"weighted", VideoCodec::H264, 2, 1, false, 250, 176, 144, 20, ":weightp=2:scenecut=0"};

    const std::vector<uint8_t> bStream = dodada_fixture::MakeStream(dir.Path(), bframes);
    ASSERT_FALSE(bStream.empty());
    H264RefHarness b;
    ASSERT_EQ(b.Create(), 0);
    // The first B slice is refused; the I and P pictures before it pass.
    const std::vector<Fed> bFed = FeedAll(b, bStream);
    size_t refused = 0;
    size_t passed = 0;
    for (const Fed &f : bFed) {
        refused += f.code == vrtp::kH264RefSyntax ? 1 : 0;
        // Parameter sets also return 0, so the type test limits this count to slices.
        passed += (f.type == 1 || f.type == 5) && f.code == 0 ? 1 : 0;
    }
    EXPECT_GE(refused, 1u);
    EXPECT_GE(passed, 2u);
    bool logged = false;
    for (const std::string &line : b.Lines()) {
        // The recorded line starts with the log level and a colon, and the comparison covers the
        // closing newline too.
        logged = logged || line == "0:decode_slice_header : slice_type is not i or p slice!\n";
    }
    EXPECT_TRUE(logged);

    const std::vector<uint8_t> wStream = dodada_fixture::MakeStream(dir.Path(), weighted);
    ASSERT_FALSE(wStream.empty());
    H264RefHarness w;
    ASSERT_EQ(w.Create(), 0);
    const std::vector<Fed> wFed = FeedAll(w, wStream);
    // Guards the indexing below: SPS, PPS and at least one further unit.
    ASSERT_GE(wFed.size(), 3u);
    EXPECT_EQ(wFed[0].type, 7);
    EXPECT_EQ(wFed[0].code, 0);
    EXPECT_EQ(wFed[1].type, 8);
    EXPECT_EQ(wFed[1].code, vrtp::kH264RefWeighted);
    // With its only PPS refused, no slice of the stream is parsed.
    for (const Fed &f : wFed) {
        if (f.type == 1 || f.type == 5) {
            EXPECT_EQ(f.code, vrtp::kH264RefNoPps);
        }
    }
}

}  // namespace
