// The access-unit splitters: crafted byte tables (start-code forms, scalable
// units and their layer pictures, every failure with its reset table) and
// x264/x265 access units checked against the fixture tools' own NAL split.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "scratch_dir.h"
#include "video_engine/netate/netate_au_info.h"

namespace vme_v_netate {
namespace {

using Bytes = std::vector<uint8_t>;

// Joins the parts in order with nothing between them, so a test can work out any unit's offset by
// adding up part sizes.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

const Bytes kSc4 = {0, 0, 0, 1};
const Bytes kSc3 = {0, 0, 1};
// Header byte 0x67 splits into NRI 3 (0x60) and type 7. 0x68 and 0x65 below give types 8 and 5
// with the same NRI. None of the three units ends in 00, so no payload byte can be taken for part
// of a following start code.
const Bytes kSps = {0x67, 0x42, 0xC0, 0x1E, 0x95};
const Bytes kPps = {0x68, 0xCE, 0x3C, 0x80};
const Bytes kIdr = {0x65, 0x88, 0x84, 0x21, 0x40};

// A reset table shows as both counts at zero. The caller may also pass a null table, and then
// nothing is compared.
void ExpectReset(const H264Information &info, const AuTable *table)
{
    (void)info;
    if (table != nullptr) {
        EXPECT_EQ(table->nalCount, 0);
        EXPECT_EQ(table->layerPictureCount, 0);
    }
}

TEST(AuSplit, PrefixesSizesClassesAndTypes)
{
    const Bytes au = Cat({kSc4, kSps, kSc3, kPps, kSc3, kIdr});
    H264Information info;
    const AuTable *table = nullptr;
    // ASSERT rather than EXPECT, because the lines below read through the table pointer that this
    // call fills.
    ASSERT_EQ(info.Parse(au.data(), static_cast<uint32_t>(au.size()), &table), 0);
    ASSERT_EQ(table->nalCount, 3);
    const uint8_t prefixes[3] = {4, 3, 3};
    const uint32_t sizes[3] = {5, 4, 5};
    const uint8_t types[3] = {7, 8, 5};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table->units[i].prefixLength, prefixes[i]);
        EXPECT_EQ(table->units[i].size, sizes[i]);
        EXPECT_EQ(table->units[i].type, types[i]);
        // The class keeps its place in the header byte and is not shifted down: 0x67 & 0x60 = 96 =
        // 3 << 5.
        EXPECT_EQ(table->units[i].nri, 3 << 5);  // parameter sets and IDR are class 3
    }
    EXPECT_EQ(table->units[2].I, 1);
    EXPECT_EQ(table->layerPictureCount, 1);
    // The picture's bytes include start codes and parameter sets: 4+5 + 3+4 + 3+5 = 24, the whole
    // access unit.
    EXPECT_EQ(table->layerPictureBytes[0], au.size());
    // The picture opens at the SPS, not at the slice: parameter sets count towards the picture
    // they precede.
    EXPECT_EQ(table->units[0].pictureStart, 1);
    EXPECT_EQ(table->units[2].pictureEnd, 1);

    // Extra zeros in front of a start code belong to the next unit's prefix;
    // a slice keeps its own NRI class.
    const Bytes slices = Cat({{0, 0}, kSc4, {0x41, 0x9A, 0x00, 0x12}, {0, 0, 0}, kSc3, {0x01, 0x9B, 0x77}});
    ASSERT_EQ(info.Parse(slices.data(), static_cast<uint32_t>(slices.size()), &table), 0);
    ASSERT_EQ(table->nalCount, 2);
    // Two loose zeros plus the four-byte start code. The second unit also gets 6, from three zeros
    // plus a three-byte code.
    EXPECT_EQ(table->units[0].prefixLength, 6);
    EXPECT_EQ(table->units[0].size, 4u);  // its own trailing 00 stays (no start code after it)
    EXPECT_EQ(table->units[0].nri, 2 << 5);
    EXPECT_EQ(table->units[1].prefixLength, 6);
    EXPECT_EQ(table->units[1].nri, 0);
    EXPECT_EQ(table->units[1].type, 1);
}

TEST(AuSplit, ScalableUnitsGiveTheirFieldsAndLayerPictures)
{
    // Prefix unit (14) + base IDR, then two type-20 units of layer (DID 1,
    // QID 0, TID 0), then one of (DID 1, QID 1, TID 2).
    const Bytes prefix = {0x6E, 0xC1, 0x80, 0x07};  // R1 I1 PRID1 | N1 DID0 QID0 | TID0 U0 D0 O1 RR3
    // 0x74 is NRI 3, type 20. The three bytes after it read R0 I0 PRID2, then N0 DID1 QID0, then
    // TID0 U0 D0 O1 RR3. layer1b differs only in its payload byte, so both units fall into one
    // layer picture.
    const Bytes layer1a = {0x74, 0x02, 0x10, 0x07, 0xAA};
    const Bytes layer1b = {0x74, 0x02, 0x10, 0x07, 0xBB};
    const Bytes layer2 = {0x74, 0x3F, 0x91, 0x5F, 0xCC};  // PRID 63 | N1 DID1 QID1 | TID2 U1 D1 O1 RR3
    const Bytes au = Cat({kSc4, prefix, kSc3, kIdr, kSc3, layer1a, kSc3, layer1b, kSc3, layer2});
    H264Information info;
    const AuTable *table = nullptr;
    ASSERT_EQ(info.Parse(au.data(), static_cast<uint32_t>(au.size()), &table), 0);
    ASSERT_EQ(table->nalCount, 5);
    const AuNalUnit &p = table->units[0];
    EXPECT_EQ(p.type, 14);
    EXPECT_EQ(p.R, 1);
    EXPECT_EQ(p.I, 1);
    EXPECT_EQ(p.PRID, 1);
    EXPECT_EQ(p.N, 1);
    EXPECT_EQ(p.DID, 0);
    EXPECT_EQ(p.QID, 0);
    EXPECT_EQ(p.TID, 0);
    EXPECT_EQ(p.O, 1);
    EXPECT_EQ(p.RR, 3);
    const AuNalUnit &l2 = table->units[4];
    EXPECT_EQ(l2.PRID, 63);
    EXPECT_EQ(l2.DID, 1);
    EXPECT_EQ(l2.QID, 1);
    EXPECT_EQ(l2.TID, 2);
    EXPECT_EQ(l2.U, 1);
    EXPECT_EQ(l2.D, 1);
    EXPECT_EQ(l2.O, 1);
    EXPECT_EQ(table->units[2].DID, 1);
    ASSERT_EQ(table->layerPictureCount, 3);
    // layerPictureBytes holds running totals, not single sizes: base ends at 4+4+3+5 = 16, the
    // middle layer at 16+6+10 = 32, and the last at 32+3+5 = 40, the full length.
    const uint32_t base = static_cast<uint32_t>(kSc4.size() + prefix.size() + kSc3.size() + kIdr.size());
    const uint32_t middle = base + static_cast<uint32_t>(2 * kSc3.size() + layer1a.size() + layer1b.size());
    EXPECT_EQ(table->layerPictureBytes[0], base);
    EXPECT_EQ(table->layerPictureBytes[1], middle);
    EXPECT_EQ(table->layerPictureBytes[2], au.size());
    // Units 0-1, 2-3 and 4 form the three pictures. The prefix unit opens the base picture and the
    // IDR closes it; the lone last unit does both for its own.
    const uint8_t starts[5] = {1, 0, 1, 0, 1};
    const uint8_t ends[5] = {0, 1, 0, 1, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(table->units[i].pictureStart, starts[i]) << i;
        EXPECT_EQ(table->units[i].pictureEnd, ends[i]) << i;
    }
}

// One input that Parse must refuse; the name is printed when an expectation on it fails.
struct FailCase {
    const char *name;
    Bytes bytes;
};

TEST(AuSplit, FailuresLeaveAResetTable)
{
    Bytes many;
    // One unit more than the 128 that a table accepts, at 5 bytes each.
    for (int i = 0; i < 129; ++i) {
        many.insert(many.end(), kSc3.begin(), kSc3.end());
        many.push_back(0x41);
        // Stays within 0x80..0xBF, so a unit never ends in a zero that would join the next start
        // code's prefix.
        many.push_back(static_cast<uint8_t>(0x80 + i % 64));
    }
    Bytes manyLayers;
    for (int i = 0; i < 17; ++i) {
        manyLayers.insert(manyLayers.end(), kSc3.begin(), kSc3.end());
        // QID has four bits, so i = 16 wraps to QID 0. Its last byte 0x27 sets TID 1 instead of 0,
        // which keeps all 17 layers distinct.
        const Bytes unit = {0x74, 0x02, static_cast<uint8_t>(0x10 | (i & 0x0F)), static_cast<uint8_t>(i >= 16 ? 0x27 : 0x07), 0xAA};
        manyLayers.insert(manyLayers.end(), unit.begin(), unit.end());
    }
    const FailCase cases[] = {
        {"129 units", many},
        {"17 layer pictures", manyLayers},
        {"three bytes", {0, 0, 1}},
        {"no start code", {0x67, 0x42, 0x00, 0x1E, 0x00, 0x11}},
        {"junk before the first start code", Cat({Bytes(300, 0x55), kSc3, kIdr})},
        {"empty last unit", Cat({kSc3, kIdr, kSc3})},
        {"nal type 0", Cat({kSc3, {0x00, 0x11, 0x22}})},
        {"empty unit in the middle", Cat({kSc3, kSc3, kIdr})},
        {"scalable unit of 3 bytes", Cat({kSc3, kIdr, kSc3, {0x74, 0x02, 0x10}})},
    };
    H264Information info;
    for (const FailCase &c : cases) {
        // A good parse first, so that the reset is visible.
        const Bytes good = Cat({kSc4, kSps, kSc3, kIdr});
        const AuTable *table = nullptr;
        ASSERT_EQ(info.Parse(good.data(), static_cast<uint32_t>(good.size()), &table), 0);
        ASSERT_EQ(table->nalCount, 2);
        // The table pointer is passed again on failure, and what it then shows must be the reset
        // state, not the two units of the good parse.
        EXPECT_EQ(info.Parse(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &table), -1) << c.name;
        ExpectReset(info, table);
    }
    // With no data and no place for the table, the call must still return -1 without writing
    // through the null pointer.
    EXPECT_EQ(info.Parse(nullptr, 10, nullptr), -1);
    // 128 units pass.
    many.resize(many.size() - 5);
    const AuTable *table = nullptr;
    ASSERT_EQ(info.Parse(many.data(), static_cast<uint32_t>(many.size()), &table), 0);
    EXPECT_EQ(table->nalCount, 128);
}

TEST(AuSplit, EveryCallSplitsAnew)
{
    // Two units of the same total length: the second parse must not hand
    // back the first one's table.
    const Bytes a = Cat({kSc3, kSps, kSc3, kIdr});
    const Bytes b = Cat({kSc3, kPps, kSc4, kIdr});
    // 3+5+3+5 and 3+4+4+5 both give 16; without equal lengths the test would not show that the
    // content is split again.
    ASSERT_EQ(a.size(), b.size());
    H264Information info;
    const AuTable *table = nullptr;
    ASSERT_EQ(info.Parse(a.data(), static_cast<uint32_t>(a.size()), &table), 0);
    EXPECT_EQ(table->units[0].type, 7);
    ASSERT_EQ(info.Parse(b.data(), static_cast<uint32_t>(b.size()), &table), 0);
    EXPECT_EQ(table->units[0].type, 8);
    EXPECT_EQ(table->units[1].prefixLength, 4);
}

TEST(AuSplit, H265ClassesAndTypes)
{
    // An H.265 header is two bytes with the type in bits 1 to 6 of the first: 0x40 >> 1 = 32, 0x26
    // >> 1 = 19.
    const Bytes vps = {0x40, 0x01, 0x0C};
    const Bytes sps = {0x42, 0x01, 0x01};
    const Bytes pps = {0x44, 0x01, 0xC1};
    const Bytes idr = {0x26, 0x01, 0xAF};
    const Bytes trail = {0x02, 0x01, 0xD0};
    const Bytes au = Cat({kSc4, vps, kSc4, sps, kSc4, pps, kSc3, idr, kSc3, trail});
    H265Information info;
    const AuTable *table = nullptr;
    ASSERT_EQ(info.Parse(au.data(), static_cast<uint32_t>(au.size()), &table), 0);
    ASSERT_EQ(table->nalCount, 5);
    const uint8_t types[5] = {32, 33, 34, 19, 1};
    // H.265 headers carry no NRI, so the class follows from the type: parameter sets get 3, and
    // slices get 0, even the IDR, unlike in H.264.
    const uint8_t classes[5] = {3 << 5, 3 << 5, 3 << 5, 0, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(table->units[i].type, types[i]);
        EXPECT_EQ(table->units[i].nri, classes[i]);
        EXPECT_EQ(table->units[i].size, 3u);
    }
    EXPECT_EQ(table->layerPictureCount, 0);
    // The first three bytes are 00 00 00, so no start code is complete.
    EXPECT_EQ(info.Parse(au.data(), 3, &table), -1);
}

// Access units of real streams, with their start codes as x264/x265 write
// them and all cut to three bytes.
class AuSplitStreams : public ::testing::Test {
protected:
    // Runs once for the suite, so the tests share both encoded streams. The scratch directory must
    // exist before MakeStream is given its path.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<dodada_scratch::ScratchDir>("netate_au");
        dodada_fixture::EncodeSettings h264;
        h264.name = "au_h264";
        // Several slices and a delimiter give each access unit more than one NAL unit, so the
        // split has inner boundaries to find.
        h264.slices = 3;
        h264.aud = true;
        h264.frames = 6;
        h264.keyint = 3;
        s_h264 = dodada_fixture::MakeStream(s_dir->Path(), h264);
        dodada_fixture::EncodeSettings h265 = h264;
        h265.name = "au_h265";
        h265.codec = dodada_fixture::VideoCodec::H265;
        s_h265 = dodada_fixture::MakeStream(s_dir->Path(), h265);
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    static std::unique_ptr<dodada_scratch::ScratchDir> s_dir;
    static Bytes s_h264;
    static Bytes s_h265;
};

std::unique_ptr<dodada_scratch::ScratchDir> AuSplitStreams::s_dir;
Bytes AuSplitStreams::s_h264;
Bytes AuSplitStreams::s_h265;

// Every start code cut to 00 00 01.
Bytes ThreeByteStartCodes(const Bytes &stream)
{
    // Rebuilt from the NAL spans alone, so the original start codes and any zeros between units
    // are left out.
    Bytes out;
    for (const auto &span : dodada_fixture::SplitNalUnits(stream.data(), stream.size())) {
        out.insert(out.end(), {0, 0, 1});
        out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(span.offset),
                   stream.begin() + static_cast<std::ptrdiff_t>(span.offset + span.size));
    }
    return out;
}

// Takes either splitter through the H264Information reference. It returns void because ASSERT
// needs that, so the unit count goes out through a pointer. A failed ASSERT leaves only this
// function; the caller goes on.
void CheckStream(const Bytes &stream, dodada_fixture::VideoCodec codec, H264Information &info, int *unitsSeen)
{
    const bool h264 = codec == dodada_fixture::VideoCodec::H264;
    for (const Bytes &au : dodada_fixture::SplitAccessUnits(stream, codec)) {
        const auto spans = dodada_fixture::SplitNalUnits(au.data(), au.size());
        const AuTable *table = nullptr;
        ASSERT_EQ(info.Parse(au.data(), static_cast<uint32_t>(au.size()), &table), 0);
        ASSERT_EQ(table->nalCount, spans.size());
        // End of the previous unit. Adding the next prefix length must land on the fixture's
        // offset, so no byte between units goes uncounted.
        size_t position = 0;
        for (size_t i = 0; i < spans.size(); ++i) {
            const AuNalUnit &unit = table->units[i];
            EXPECT_EQ(position + unit.prefixLength, spans[i].offset) << i;
            EXPECT_EQ(unit.size, spans[i].size) << i;
            const uint8_t header = au[spans[i].offset];
            EXPECT_EQ(unit.type, h264 ? (header & 0x1F) : ((header >> 1) & 0x3F));
            position = spans[i].offset + spans[i].size;
            ++*unitsSeen;
        }
        // The last unit must reach the end of the access unit, with no bytes left over.
        EXPECT_EQ(position, au.size());
        if (h264) {
            // Delimiter, parameter sets and all slices of a frame belong to one layer picture.
            EXPECT_EQ(table->layerPictureCount, 1);
            EXPECT_EQ(table->layerPictureBytes[0], au.size());
        }
    }
}

TEST_F(AuSplitStreams, AgreeWithTheFixtureSplit)
{
    // An empty stream would give CheckStream nothing to loop over, and it would pass without a
    // check.
    ASSERT_FALSE(s_h264.empty());
    ASSERT_FALSE(s_h265.empty());
    H264Information h264;
    H265Information h265;
    int units = 0;
    CheckStream(s_h264, dodada_fixture::VideoCodec::H264, h264, &units);
    CheckStream(ThreeByteStartCodes(s_h264), dodada_fixture::VideoCodec::H264, h264, &units);
    CheckStream(s_h265, dodada_fixture::VideoCodec::H265, h265, &units);
    CheckStream(ThreeByteStartCodes(s_h265), dodada_fixture::VideoCodec::H265, h265, &units);
    // Guards against a split into so few units that the comparisons above prove little.
    EXPECT_GT(units, 60);
}

}  // namespace
}  // namespace vme_v_netate
