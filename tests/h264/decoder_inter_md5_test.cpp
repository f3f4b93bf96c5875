// libx264 CAVLC streams with P pictures and without deblocking through the
// own decoder, NAL unit by NAL unit: every returned picture, cropped, must
// equal the ffmpeg program's decoding of the same stream sample for sample,
// and the macroblock statistics must equal the counts of its macroblock-type
// map. Then loss: a dropped picture, a dropped slice.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "codec_fixture.h"
#include "decoded_frames.h"
#include "decoder_host.h"
#include "decoder_stream_check.h"
#include "ffmpeg_trace_headers.h"
#include "mb_type_counts.h"
#include "scratch_dir.h"

namespace {

using dodada_fixture::EncodeSettings;
using dodada_fixture::NalSpan;
using h264_test::DecoderHost;

EncodeSettings Inter(const std::string &name, const std::string &extra, int refs = 1, int width = 176,
                     int height = 144)
{
    // Enough pictures to fill the reference lists.
    return h264_test::CavlcSettings(name, ":no-deblock=1" + extra, refs, width, height, refs > 2 ? 10 : 6);
}

std::vector<EncodeSettings> Cases()
{
    EncodeSettings keyint4 = Inter("p_keyint4", ":8x8dct=0");
    keyint4.keyint = 4;
    EncodeSettings moving = Inter("p_mandelbrot_all", ":8x8dct=1:partitions=all:subme=7:mixed-refs=1", 3);
    moving.source = "mandelbrot";
    EncodeSettings wide = Inter("p_640x360", ":8x8dct=1:partitions=all", 2, 640, 360);
    wide.frames = 4;
    // Noise coded at QP 6: I_PCM macroblocks in P pictures too.
    EncodeSettings pcm = Inter("p_pcm", ":8x8dct=0:qp=6:psy=0:subme=7:partitions=all");
    pcm.frames = 3;
    pcm.filter = "noise=alls=100:allf=t";
    return {
        Inter("p_baseline", ":8x8dct=0"),
        Inter("p_8x8dct", ":8x8dct=1:partitions=p8x8,i8x8,i4x4"),
        Inter("p_partitions_all", ":8x8dct=0:partitions=all:subme=7"),
        Inter("p_partitions_all_8x8dct", ":8x8dct=1:partitions=all:subme=7"),
        Inter("p_ref4_mixed", ":8x8dct=1:partitions=all:mixed-refs=1", 4),
        Inter("p_ref16_mixed", ":8x8dct=0:partitions=p8x8:mixed-refs=1", 16),
        Inter("p_slices4", ":8x8dct=1:partitions=all:slices=4"),
        Inter("p_constrained", ":8x8dct=1:partitions=all:constrained-intra=1"),
        Inter("p_cqm_jvt", ":8x8dct=1:partitions=all:cqm=jvt"),
        Inter("p_chroma_offset", ":8x8dct=0:partitions=all:chroma-qp-offset=-5"),
        Inter("p_low_qp", ":8x8dct=1:partitions=all:qp=5"),
        Inter("p_high_qp", ":8x8dct=0:partitions=all:qp=48"),
        Inter("p_odd_size", ":8x8dct=0:partitions=all", 2, 180, 100),
        keyint4,
        moving,
        wide,
        pcm,
    };
}

struct InterCase {
    EncodeSettings settings;
    bool customCqm = false;  // encode with the matrix file WriteCustomCqm writes
    friend void PrintTo(const InterCase &c, std::ostream *os) { *os << c.settings.name << c.settings.x264Extra; }
};

std::vector<InterCase> WrappedCases()
{
    std::vector<InterCase> all;
    for (const EncodeSettings &s : Cases()) {
        all.push_back({s});
    }
    all.push_back({Inter("p_cqm_file", ":8x8dct=1:partitions=all"), true});
    return all;
}

// A quantisation matrix file in the JVT format with uneven weights (4..63)
// in every list, each list different; libx264 signals the Cr lists as
// falling back to the Cb ones.
bool WriteCustomCqm(const std::string &path)
{
    const std::pair<const char *, int> lists[] = {
        {"INTRA4X4_LUMA", 16}, {"INTRA4X4_CHROMAU", 16}, {"INTRA4X4_CHROMAV", 16}, {"INTER4X4_LUMA", 16},
        {"INTER4X4_CHROMAU", 16}, {"INTER4X4_CHROMAV", 16}, {"INTRA8X8_LUMA", 64}, {"INTER8X8_LUMA", 64},
    };
    std::ofstream out(path);
    out << "# uneven test matrices\n";
    int list = 0;
    for (const auto &[name, count] : lists) {
        out << name << " =\n";
        for (int i = 0; i < count; ++i) {
            out << 4 + (i * 7 + list * 11 + (i * i) % 13) % 60 << (i + 1 < count ? "," : "\n");
        }
        ++list;
    }
    return static_cast<bool>(out);
}

// The stream carries explicit, non-flat scaling lists (libx264 puts them
// in the picture parameter set).
::testing::AssertionResult CarriesExplicitLists(const std::vector<uint8_t> &stream)
{
    for (const h264_test::TracedUnit &u : h264_test::TraceHeaders(stream)) {
        if (u.title != "Picture Parameter Set") {
            continue;
        }
        if (u.Get("pic_scaling_matrix_present_flag") != 1) {
            return ::testing::AssertionFailure() << "no scaling matrix in the PPS";
        }
        long long present = 0;
        for (long long flag : u.All("pic_scaling_list_present_flag")) {
            present += flag;
        }
        const size_t deltas = u.All("delta_scale").size();
        // Lists 0, 1, 3, 4, 6 and 7 coded in full (a flat or default list
        // takes one or two deltas).
        if (present < 6 || deltas < 4 * 16 + 2 * 64) {
            return ::testing::AssertionFailure() << present << " lists, " << deltas << " deltas";
        }
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no PPS traced";
}

using DecoderInterMd5 = h264_test::StreamSuite<InterCase>;

TEST_P(DecoderInterMd5, PicturesEqualTheReferenceDecoder)
{
    EncodeSettings s = GetParam().settings;
    if (GetParam().customCqm) {
        const std::string path = Dir() + "/custom.cqm";
        ASSERT_TRUE(WriteCustomCqm(path));
        s.x264Extra += ":cqmfile=" + path;
    }
    std::vector<uint8_t> stream;
    dodada_fixture::DecodedFrames expected;
    ASSERT_TRUE(h264_test::EncodeWithReference(Dir(), s, &stream, &expected));
    if (GetParam().customCqm) {
        ASSERT_TRUE(CarriesExplicitLists(stream));
    }

    const uint32_t mbs = static_cast<uint32_t>(((s.width + 15) / 16) * ((s.height + 15) / 16));
    const std::vector<dodada_fixture::MbTypeCounts> types =
        dodada_fixture::MbTypesWithFfmpeg(Dir(), stream, static_cast<int>(mbs), s.frames);
    ASSERT_EQ(types.size(), static_cast<size_t>(s.frames));

    DecoderHost host;
    ASSERT_EQ(host.createCode, 0u);
    std::vector<uint8_t> ours;
    uint32_t interCounts = 0;
    uint32_t pcmCount = 0;
    const int pictures = h264_test::FeedStream(host, stream, s.width, s.height, &ours,
                                               [&](const IVL264D_OUTARGS &o, int picture) {
        // The statistics against the reference decoder's macroblock map
        // (I_PCM macroblocks are not counted).
        const uint32_t *st = o.auiMbStat;
        if (static_cast<size_t>(picture) >= types.size()) {
            ADD_FAILURE() << "more pictures than the reference decoder's";
            return;
        }
        const dodada_fixture::MbTypeCounts &want = types[static_cast<size_t>(picture)];
        EXPECT_EQ(want.other, 0u);
        EXPECT_EQ(st[0] % 16 + st[1] % 4 + st[4] % 2 + st[5] % 2 + st[6] % 4, 0u);
        EXPECT_EQ(st[0] / 16 + st[1] / 4, want.intraNxN) << "picture " << picture;
        EXPECT_EQ(st[2], want.intra16x16) << "picture " << picture;
        EXPECT_EQ(st[3], want.p16x16) << "picture " << picture;
        EXPECT_EQ(st[4] / 2, want.p16x8) << "picture " << picture;
        EXPECT_EQ(st[5] / 2, want.p8x16) << "picture " << picture;
        EXPECT_EQ(st[6] / 4, want.p8x8) << "picture " << picture;
        EXPECT_EQ(st[7], want.skip) << "picture " << picture;
        EXPECT_EQ(st[0] / 16 + st[1] / 4 + st[2] + st[3] + st[4] / 2 + st[5] / 2 + st[6] / 4 + st[7] + want.pcm,
                  mbs)
            << "picture " << picture;
        interCounts += st[3] + st[4] + st[5] + st[6] + st[7];
        pcmCount += want.pcm;
    });
    ASSERT_EQ(pictures, s.frames);
    if (s.name == "p_pcm") {
        EXPECT_GT(pcmCount, 0u);  // noise: intra and I_PCM macroblocks in P slices
    } else {
        EXPECT_GT(interCounts, 0u);
    }
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(ours, expected.i420, s.width, s.height), -1);
}

INSTANTIATE_TEST_SUITE_P(Libx264, DecoderInterMd5, ::testing::ValuesIn(WrappedCases()),
                         [](const ::testing::TestParamInfo<InterCase> &info) { return info.param.settings.name; });

// Units of a stream with their type and whether they start a picture.
struct Unit {
    std::vector<uint8_t> bytes;
    int type;
    bool firstSlice;
};

std::vector<Unit> Units(const std::vector<uint8_t> &stream)
{
    std::vector<Unit> units;
    for (const NalSpan &nal : dodada_fixture::SplitNalUnits(stream.data(), stream.size())) {
        Unit u;
        u.bytes.assign(stream.begin() + static_cast<std::ptrdiff_t>(nal.startCode),
                       stream.begin() + static_cast<std::ptrdiff_t>(nal.offset + nal.size));
        u.type = stream[nal.offset] & 0x1F;
        // first_mb_in_slice 0 is the single bit 1 of ue(v).
        u.firstSlice = (u.type == 1 || u.type == 5) && nal.size > 1 && (stream[nal.offset + 1] & 0x80) != 0;
        units.push_back(std::move(u));
    }
    return units;
}

class DecoderInterLoss : public ::testing::Test {
protected:
    // Decodes the units but the dropped slice (droppedSlice -1: the whole
    // one-slice picture); every picture returned after the IDR picture at
    // keyint must equal the reference's.
    void Run(const EncodeSettings &s, const std::vector<uint8_t> &stream, int droppedPicture, int droppedSlice,
             uint32_t lossCode)
    {
        const dodada_fixture::DecodedFrames expected = dodada_fixture::DecodeWithFfmpeg(dir_.Path(), stream, s.width,
                                                                                        s.height);
        ASSERT_TRUE(expected.ok) << expected.error;
        DecoderHost host;
        int picture = -1;
        int slice = 0;
        const int dropIndex = droppedSlice < 0 ? 0 : droppedSlice;
        bool lost = false;
        bool idrSeen = false;
        int afterLoss = 0;
        int returned = 0;
        for (const Unit &u : Units(stream)) {
            if (u.firstSlice) {
                ++picture;
                slice = 0;
            }
            const bool isSlice = u.type == 1 || u.type == 5;
            if (isSlice && picture == droppedPicture && slice++ == dropIndex) {
                lost = true;
                continue;
            }
            if (u.type == 5 || u.type == 7) {
                idrSeen = lost;
            }
            const uint32_t code = host.Feed(u.bytes);
            if (!lost || idrSeen) {
                ASSERT_EQ(code, 0u) << "picture " << picture << ": " << host.LastLog();
            } else if (droppedSlice < 0 && afterLoss == 0 && isSlice) {
                // The picture after a lost one decodes; the gap is noted.
                EXPECT_EQ(code, 0u) << host.LastLog();
                EXPECT_EQ(host.out.bPictureOut, 1);
                ++afterLoss;
                continue;
            } else {
                EXPECT_EQ(code, lossCode) << "picture " << picture << " type " << u.type << ": " << host.LastLog();
                EXPECT_EQ(host.out.bPictureOut, 0);
                ++afterLoss;
            }
            if (host.out.bPictureOut != 0 && idrSeen) {
                std::vector<uint8_t> ours;
                const IVL264D_OUTARGS &o = host.out;
                dodada_fixture::AppendCroppedI420(&ours, o.apucPlane[0], o.iStride, o.apucPlane[1], o.apucPlane[2],
                                                  o.iStride / 2, s.width, s.height, false);
                const size_t frameBytes = ours.size();
                const std::vector<uint8_t> want(
                    expected.i420.begin() + static_cast<std::ptrdiff_t>(frameBytes * static_cast<size_t>(picture)),
                    expected.i420.begin() + static_cast<std::ptrdiff_t>(frameBytes * static_cast<size_t>(picture + 1)));
                EXPECT_TRUE(ours == want) << "picture " << picture;
                ++returned;
            }
        }
        EXPECT_GT(afterLoss, 2);
        EXPECT_EQ(returned, s.frames - s.keyint);
    }
    dodada_scratch::ScratchDir dir_{"h264dec_inter_loss"};
};

TEST_F(DecoderInterLoss, DroppedPictureWaitsForIdr)
{
    EncodeSettings s = Inter("loss_picture", ":8x8dct=0:partitions=all");
    s.keyint = 6;
    s.frames = 9;
    const std::vector<uint8_t> stream = dodada_fixture::MakeStream(dir_.Path(), s);
    ASSERT_FALSE(stream.empty());
    // The picture after the lost one decodes; later units wait for the IDR.
    Run(s, stream, 2, -1, 0xF020400Au);
}

TEST_F(DecoderInterLoss, DroppedSliceFailsUntilIdr)
{
    EncodeSettings s = Inter("loss_slice", ":8x8dct=1:partitions=all:slices=4");
    s.keyint = 5;
    s.frames = 7;
    const std::vector<uint8_t> stream = dodada_fixture::MakeStream(dir_.Path(), s);
    ASSERT_FALSE(stream.empty());
    Run(s, stream, 2, 1, 0xF020400Bu);
}

// Damaged P slice data (bytes overwritten at pseudo-random places: wild
// vectors, reference indices, skip runs, partitions) must give a result
// code, never a read or write outside the decoder's buffers (the sanitizers
// watch); the decoder then takes clean pictures again.
TEST(DecoderInterDamage, OverwrittenSliceBytes)
{
    dodada_scratch::ScratchDir dir("h264dec_inter_damage");
    EncodeSettings s = Inter("damage", ":8x8dct=1:partitions=all:subme=7:mixed-refs=1", 2);
    s.frames = 4;
    s.source = "mandelbrot";
    const std::vector<uint8_t> stream = dodada_fixture::MakeStream(dir.Path(), s);
    ASSERT_FALSE(stream.empty());
    const std::vector<Unit> units = Units(stream);
    DecoderHost host;
    int damagedOut = 0;
    uint32_t seed = 4321;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 200; ++round) {
        for (const Unit &clean : units) {
            std::vector<uint8_t> unit = clean.bytes;
            if (clean.type == 1) {
                const size_t header = 10;
                for (int k = 0; k < 1 + round % 4 && unit.size() > header + 1; ++k) {
                    unit[header + next() % (unit.size() - header)] = static_cast<uint8_t>(next());
                }
            }
            const uint32_t code = host.Feed(unit);
            EXPECT_TRUE(code == 0u || code == 0xE0204000u || (code & 0xFFFF0000u) == 0xF0200000u) << std::hex << code;
            damagedOut += clean.type == 1 && host.out.bPictureOut != 0 ? 1 : 0;
        }
    }
    // Some damaged pictures decode to their end (with wrong samples).
    EXPECT_GT(damagedOut, 10);
    int returned = 0;
    for (const Unit &unit : units) {
        EXPECT_EQ(host.Feed(unit.bytes), 0u) << host.LastLog();
        returned += host.out.bPictureOut;
    }
    EXPECT_EQ(returned, s.frames);
}

}  // namespace
