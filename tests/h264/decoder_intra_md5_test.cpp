// libx264 intra CAVLC streams without deblocking through the own decoder,
// NAL unit by NAL unit: every returned picture, cropped, must equal the
// ffmpeg program's decoding of the same stream sample for sample, and the
// intra statistics must count every macroblock once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_fixture.h"
#include "decoded_frames.h"
#include "decoder_host.h"
#include "decoder_stream_check.h"
#include "scratch_dir.h"

namespace {

using dodada_fixture::EncodeSettings;
using dodada_fixture::NalSpan;
using h264_test::DecoderHost;

// One parameter of the suite: the settings to encode with, and which rule the macroblock count is
// held to. With expectPcm false each picture's count must equal its number of macroblocks; with
// true it must fall below it.
struct IntraCase {
    EncodeSettings settings;
    bool expectPcm = false;
};

// The extra options are appended straight onto the option list, so the text has to begin with a
// colon.
EncodeSettings Intra(const std::string &name, const std::string &extra, int width = 176, int height = 144)
{
    EncodeSettings s;
    s.name = name;
    // A key-frame interval of 1 makes each picture intra coded, so no case depends on inter
    // prediction.
    s.keyint = 1;
    s.frames = 6;
    s.width = width;
    s.height = height;
    s.x264Extra = ":cabac=0:no-deblock=1" + extra;
    return s;
}

// Noise coded at QP 6: libx264 codes many macroblocks as I_PCM.
EncodeSettings PcmCase()
{
    EncodeSettings s = Intra("i_pcm", ":8x8dct=0:qp=6:psy=0:subme=7");
    s.frames = 3;
    // The t flag gives the noise a new pattern in each frame. At this strength and QP, coding the
    // residual can cost more bits than raw samples, which is when I_PCM gets chosen.
    s.filter = "noise=alls=100:allf=t";
    return s;
}

// The 180x100 and 640x360 cases are the ones whose size is no multiple of 16 in both directions,
// so their pictures have to be cropped before comparison.
std::vector<IntraCase> Cases()
{
    return {
        {Intra("i_baseline", ":8x8dct=0")},
        {Intra("i_8x8dct", ":8x8dct=1")},
        {Intra("i_low_qp", ":8x8dct=0:qp=4")},
        {Intra("i_high_qp", ":8x8dct=1:qp=50")},
        {Intra("i_slices4", ":8x8dct=0:slices=4")},
        {Intra("i_chroma_offset", ":8x8dct=0:chroma-qp-offset=6")},
        {Intra("i_cqm_jvt", ":8x8dct=1:cqm=jvt")},
        {Intra("i_odd_size", ":8x8dct=0", 180, 100)},
        {Intra("i_constrained", ":8x8dct=1:constrained-intra=1")},
        {Intra("i_640x360", ":8x8dct=1", 640, 360)},
        {PcmCase(), true},
    };
}

using DecoderIntraMd5 = h264_test::StreamSuite<IntraCase>;

TEST_P(DecoderIntraMd5, PicturesEqualTheReferenceDecoder)
{
    const EncodeSettings &s = GetParam().settings;
    std::vector<uint8_t> stream;
    dodada_fixture::DecodedFrames expected;
    ASSERT_TRUE(h264_test::EncodeWithReference(Dir(), s, &stream, &expected));

    DecoderHost host;
    ASSERT_EQ(host.createCode, 0u);
    std::vector<uint8_t> ours;
    // Both dimensions round up to whole macroblocks: 176x144 gives 11 * 9 = 99, and 180x100 gives
    // 12 * 7 = 84.
    const uint32_t mbs = static_cast<uint32_t>(((s.width + 15) / 16) * ((s.height + 15) / 16));
    const int pictures = h264_test::FeedStream(host, stream, s.width, s.height, &ours,
                                               [&](const IVL264D_OUTARGS &o, int picture) {
        // I_PCM macroblocks are not counted.
        const uint32_t counted = o.auiMbStat[0] / 16 + o.auiMbStat[1] / 4 + o.auiMbStat[2];
        // The strict bound also proves that each picture of the noise clip really holds an I_PCM
        // macroblock; otherwise the case would pass without testing one.
        if (GetParam().expectPcm) {
            EXPECT_LT(counted, mbs) << "picture " << picture;
        } else {
            EXPECT_EQ(counted, mbs) << "picture " << picture;
        }
        // The integer divisions above drop remainders: 16 * 99 + 5 would still count as 99. These
        // two checks catch such a partly counted macroblock.
        EXPECT_EQ(o.auiMbStat[0] % 16, 0u);
        EXPECT_EQ(o.auiMbStat[1] % 4, 0u);
    });
    ASSERT_EQ(pictures, s.frames);
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(ours, expected.i420, s.width, s.height), -1);
}

// The settings name becomes part of the test's name, so it must be unique in the list and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Libx264, DecoderIntraMd5, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<IntraCase> &info) { return info.param.settings.name; });

// Damaged slice data (bytes overwritten at pseudo-random places) must give
// a result code, never a read or write outside the decoder's buffers (the
// sanitizers watch); the decoder then takes clean pictures again.
TEST(DecoderIntraDamage, OverwrittenSliceBytes)
{
    dodada_scratch::ScratchDir dir("h264dec_intra_damage");
    EncodeSettings s = Intra("damage", ":8x8dct=1");
    s.frames = 2;
    const std::vector<uint8_t> stream = dodada_fixture::MakeStream(dir.Path(), s);
    ASSERT_FALSE(stream.empty());
    std::vector<std::vector<uint8_t>> units;
    for (const NalSpan &nal : dodada_fixture::SplitNalUnits(stream.data(), stream.size())) {
        // Each unit is copied with its start code, from the first start code byte to the end of
        // its payload.
        units.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(nal.startCode),
                           stream.begin() + static_cast<std::ptrdiff_t>(nal.offset + nal.size));
    }
    DecoderHost host;
    // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // The low bits of a generator modulo 2^32 repeat after short periods, so they are dropped.
        return seed >> 8;
    };
    for (int round = 0; round < 300; ++round) {
        // The unit is taken by value: damage stays in this copy, and the originals remain intact
        // for later rounds and the final pass.
        for (std::vector<uint8_t> unit : units) {
            // A 1 in the third byte means a three-byte start code, with the NAL header at index 3;
            // otherwise it is at index 4. The low five bits are the unit type, so 0x65 gives 5.
            const int type = unit[unit[2] == 1 ? 3 : 4] & 0x1F;
            if (type == 5 || type == 1) {
                // The first 12 bytes, start code included, are never overwritten, so the unit
                // keeps its type and the damage falls behind the start of the slice header.
                const size_t header = 12;
                // Rounds cycle through one to four overwrites. The size test keeps the modulo
                // below from dividing by zero and leaves very short units as they are.
                for (int k = 0; k < 1 + round % 4 && unit.size() > header + 1; ++k) {
                    unit[header + next() % (unit.size() - header)] = static_cast<uint8_t>(next());
                }
            }
            const uint32_t code = host.Feed(unit);
            // Any code with 0xF020 in its upper half passes, for example 0xF020400B; outside that
            // range only 0 and 0xE0204000 do.
            EXPECT_TRUE(code == 0u || code == 0xE0204000u || (code & 0xFFFF0000u) == 0xF0200000u) << std::hex << code;
        }
    }
    // The same decoder instance goes on without being recreated, so state left over from the
    // damaged rounds would show up here as an error code.
    for (const std::vector<uint8_t> &unit : units) {
        EXPECT_EQ(host.Feed(unit), 0u) << host.LastLog();
    }
    EXPECT_EQ(host.out.bPictureOut, 1);
}

}  // namespace
