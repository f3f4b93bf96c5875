// The shared profile_tier_level() reading over a plain reader: the general
// profile and level as written, each sub-layer profile and level read into
// the record or passed over (the record's entries then stay as they were),
// and in both forms the reading ends where the syntax does, whatever the
// sub-layer count and which sub-layers carry a profile or a level.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "h264_header_writer.h"
#include "h26x_syntax/h265_profile_tier_level.h"
#include "h26x_syntax/h26x_bit_reader.h"
#include "h265_syntax_test_reader.h"

namespace {

using dodada::h26x::H265Profile;
using dodada::h26x::H265Ptl;
using dodada::h26x::H265PtlForm;
using dodada_fixture::BitWriter;

using h265_syntax_test::Reader;

constexpr uint32_t kSentinel = 0xA5;

// A profile whose fields all differ from their neighbours' and from zero;
// seed tells the profiles of one set apart.
void WriteProfile(BitWriter &w, uint32_t seed)
{
    w.U(1 + seed % 3, 2);        // profile_space
    w.U(1, 1);                   // tier_flag
    w.U(2 + seed % 29, 5);       // profile_idc
    w.U(0x60000001U ^ seed, 32);  // profile_compatibility_flag[0..31]
    w.U(0xA, 4);                 // progressive, interlaced, non-packed, frame-only
    w.U(0, 32);                  // reserved bits
    w.U(0, 12);
}

void ExpectProfile(const H265Profile &p, uint32_t seed)
{
    EXPECT_EQ(p.profile_space, static_cast<int32_t>(1 + seed % 3));
    EXPECT_EQ(p.tier_flag, 1);
    EXPECT_EQ(p.profile_idc, static_cast<int32_t>(2 + seed % 29));
    const uint32_t flags = 0x60000001U ^ seed;
    for (int j = 0; j < 32; ++j) {
        EXPECT_EQ(p.profile_compatibility_flag[j], static_cast<int32_t>((flags >> (31 - j)) & 1)) << j;
    }
    EXPECT_EQ(p.progressive_source_flag, 1);
    EXPECT_EQ(p.interlaced_source_flag, 0);
    EXPECT_EQ(p.non_packed_constraint_flag, 1);
    EXPECT_EQ(p.frame_only_constraint_flag, 0);
}

struct PtlCase {
    int32_t maxSubLayersMinus1;
    uint32_t profilePresent;  // bit i: sub-layer i carries a profile
    uint32_t levelPresent;    // bit i: sub-layer i carries a level
};

TEST(H265ProfileTierLevel, BothFormsReadTheGeneralPartAndEndWhereTheSyntaxEnds)
{
    const PtlCase cases[] = {
        {0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {1, 1, 0}, {1, 0, 1}, {3, 0x5, 0x6}, {6, 0x3F, 0x3F}, {6, 0x21, 0x12}, {7, 0x7F, 0x41},
    };
    for (const PtlCase &c : cases) {
        BitWriter w;
        WriteProfile(w, 0);
        w.U(153, 8);  // general_level_idc
        for (int32_t i = 0; i < c.maxSubLayersMinus1; ++i) {
            w.U((c.profilePresent >> i) & 1, 1);
            w.U((c.levelPresent >> i) & 1, 1);
        }
        if (c.maxSubLayersMinus1 > 0) {
            for (int32_t i = c.maxSubLayersMinus1; i < 8; ++i) {
                w.U(0, 2);
            }
        }
        for (int32_t i = 0; i < c.maxSubLayersMinus1; ++i) {
            if (((c.profilePresent >> i) & 1) != 0) {
                WriteProfile(w, 10 + static_cast<uint32_t>(i));
            }
            if (((c.levelPresent >> i) & 1) != 0) {
                w.U(60 + static_cast<uint32_t>(i), 8);
            }
        }
        w.U(kSentinel, 8);
        w.Trailing();
        for (const bool read : {true, false}) {
            SCOPED_TRACE(testing::Message() << "sub-layers " << c.maxSubLayersMinus1 << " profiles " << c.profilePresent
                                            << " levels " << c.levelPresent << (read ? " read" : " skipped"));
            Reader reader{dodada::h26x::H26xBitReader(w.Bytes().data(), static_cast<uint32_t>(w.Bytes().size()))};
            H265Ptl ptl{};
            dodada::h26x::H265_ReadPtl(reader, ptl, true, c.maxSubLayersMinus1, H265PtlForm{read});
            ExpectProfile(ptl.general, 0);
            EXPECT_EQ(ptl.general.level_idc, 153);
            EXPECT_EQ(reader.U(8), kSentinel);
            for (int32_t i = 0; i < c.maxSubLayersMinus1 && i < dodada::h26x::kH265MaxSubLayers; ++i) {
                const bool hasProfile = ((c.profilePresent >> i) & 1) != 0;
                const bool hasLevel = ((c.levelPresent >> i) & 1) != 0;
                EXPECT_EQ(ptl.sub_layer_profile_present_flag[i], hasProfile ? 1 : 0) << i;
                EXPECT_EQ(ptl.sub_layer_level_present_flag[i], hasLevel ? 1 : 0) << i;
                if (read && hasProfile) {
                    ExpectProfile(ptl.sub_layer[i], 10 + static_cast<uint32_t>(i));
                } else {
                    EXPECT_EQ(ptl.sub_layer[i].profile_idc, 0) << i;
                    EXPECT_EQ(ptl.sub_layer[i].profile_compatibility_flag[0], 0) << i;
                }
                EXPECT_EQ(ptl.sub_layer[i].level_idc, read && hasLevel ? 60 + i : 0) << i;
            }
        }
    }
}

TEST(H265ProfileTierLevel, WithoutAProfileOnlyTheLevelIsRead)
{
    BitWriter w;
    w.U(93, 8);
    w.U(kSentinel, 8);
    w.Trailing();
    Reader reader{dodada::h26x::H26xBitReader(w.Bytes().data(), static_cast<uint32_t>(w.Bytes().size()))};
    H265Ptl ptl{};
    ptl.general.profile_idc = 7;
    ptl.general.profile_space = 2;
    dodada::h26x::H265_ReadPtl(reader, ptl, false, 0, H265PtlForm{true});
    EXPECT_EQ(ptl.general.level_idc, 93);
    EXPECT_EQ(ptl.general.profile_idc, 7);
    EXPECT_EQ(ptl.general.profile_space, 2);
    EXPECT_EQ(reader.U(8), kSentinel);
}

// A set cut inside the profile: the fields past the end read as zero.
TEST(H265ProfileTierLevel, ACutProfileReadsZerosPastTheEnd)
{
    BitWriter w;
    w.U(3, 2);
    w.U(1, 1);
    w.U(5, 5);
    Reader reader{dodada::h26x::H26xBitReader(w.Bytes().data(), static_cast<uint32_t>(w.Bytes().size()))};
    H265Ptl ptl{};
    dodada::h26x::H265_ReadPtl(reader, ptl, true, 2, H265PtlForm{true});
    EXPECT_EQ(ptl.general.profile_space, 3);
    EXPECT_EQ(ptl.general.tier_flag, 1);
    EXPECT_EQ(ptl.general.profile_idc, 5);
    EXPECT_EQ(ptl.general.profile_compatibility_flag[0], 0);
    EXPECT_EQ(ptl.general.level_idc, 0);
    EXPECT_EQ(ptl.sub_layer_profile_present_flag[0], 0);
    EXPECT_TRUE(reader.bits.Exhausted());
}

}  // namespace
