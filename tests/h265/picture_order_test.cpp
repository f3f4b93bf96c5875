// Output order of libx265 IPB streams against libavcodec: access units are
// tagged with their index through the time stamps; the ffmpeg program's
// frame list (ffprobe, packet positions) gives libavcodec's display order,
// and ffmpeg's header trace the POC of each access unit. Streams: B-frames
// with pyramid and closed GOPs (an IDR with pictures still waiting), open
// GOPs with mid-stream CRA pictures, and a stream cut to start at a CRA
// (its RASL pictures are skipped).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "child_process.h"
#include "codec_fixture.h"
#include "decoder_host.h"
#include "picture_feed.h"
#include "scratch_dir.h"
#include "trace_headers.h"

namespace {

using h265_test::DecoderHost;
using h265_test::OutPicture;
using namespace dodada::h265dec;
namespace fx = dodada_fixture;

constexpr int kTimeoutMs = 60000;

// The POC of every access unit from the header trace (the streams are short
// enough that POC LSBs never wrap).
std::vector<int32_t> TracedPocs(const std::string &path)
{
    std::vector<int32_t> pocs;
    for (const fx::TracedUnit &unit : fx::TraceHeaders(path, fx::VideoCodec::H265)) {
        const int64_t type = fx::TracedValue(unit, "nal_unit_type", -1);
        if (type < 0 || type > 21 || fx::TracedValue(unit, "first_slice_segment_in_pic_flag", 0) != 1) {
            continue;
        }
        pocs.push_back(static_cast<int32_t>(fx::TracedValue(unit, "slice_pic_order_cnt_lsb", 0)));
    }
    return pocs;
}

// libavcodec's output: the access unit index of each frame in display order.
std::vector<int> LibavOrder(const std::string &dir, const std::string &path,
                            const std::vector<std::vector<uint8_t>> &units)
{
    const std::string listPath = dir + "/frames.csv";
    if (fx::RunBounded({"ffprobe", "-v", "error", "-show_entries", "frame=pkt_pos", "-of", "csv=p=0", path},
                       kTimeoutMs, listPath) != 0) {
        return {};
    }
    std::vector<size_t> starts;
    size_t offset = 0;
    for (const std::vector<uint8_t> &au : units) {
        starts.push_back(offset);
        offset += au.size();
    }
    std::vector<int> order;
    std::ifstream list(listPath);
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] < '0' || line[0] > '9') {
            continue;
        }
        const size_t pos = std::stoul(line);
        int index = 0;
        while (index + 1 < static_cast<int>(starts.size()) && starts[index + 1] <= pos) {
            ++index;
        }
        order.push_back(index);
    }
    return order;
}

struct Expected {
    std::vector<OutPicture> pictures;  // display order: tag (access unit index) and POC
};

Expected FromLibav(const std::string &dir, const std::string &path, const std::vector<std::vector<uint8_t>> &units)
{
    Expected e;
    const std::vector<int32_t> pocs = TracedPocs(path);
    EXPECT_EQ(pocs.size(), units.size());
    for (int index : LibavOrder(dir, path, units)) {
        e.pictures.push_back({static_cast<uint64_t>(index), index < static_cast<int>(pocs.size()) ? pocs[index] : -1,
                              0});
    }
    return e;
}

std::vector<int32_t> Pocs(const std::vector<OutPicture> &pictures)
{
    std::vector<int32_t> pocs;
    for (const OutPicture &p : pictures) {
        pocs.push_back(p.poc);
    }
    return pocs;
}

class H265PictureOrder : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dir_ = new dodada_scratch::ScratchDir("h265_picture_order"); }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static std::vector<uint8_t> Make(const std::string &name, int keyint, const std::string &extra)
    {
        fx::EncodeSettings s;
        s.codec = fx::VideoCodec::H265;
        s.name = name;
        s.frames = 21;
        s.keyint = keyint;
        s.refs = 3;
        s.x265Extra = ":info=0" + extra;
        return fx::MakeStream(dir_->Path(), s);
    }
    static std::string PathOf(const std::string &name) { return dir_->Path() + "/" + name + ".h265"; }

    // IVL265D_DecodeFrame in display order, one access unit per call, gives
    // libavcodec's frames and POCs; IVL265D_DecodeAU returns after each
    // access unit the earliest waiting picture, which is that unit's own.
    static void CheckOrder(const std::string &name, const std::vector<uint8_t> &stream, bool raslSkipped)
    {
        SCOPED_TRACE(name);
        ASSERT_FALSE(stream.empty());
        const std::vector<std::vector<uint8_t>> units = fx::SplitAccessUnits(stream, fx::VideoCodec::H265);
        const Expected expected = FromLibav(dir_->Path(), PathOf(name), units);
        ASSERT_FALSE(expected.pictures.empty());
        {
            DecoderHost host;
            ASSERT_EQ(host.Create(), kH265Ok);
            std::vector<OutPicture> pictures;
            ASSERT_EQ(h265_test::FeedFrames(host, units, &pictures), 0u) << host.AllLogs();
            EXPECT_EQ(Pocs(pictures), Pocs(expected.pictures)) << host.AllLogs();
            // The time stamp delay line stamps a picture with the access unit
            // passed two calls before the one that starts it: its own when a
            // picture left at its boundary, else the one before (while the
            // reorder delay fills, and at the drain).
            ASSERT_EQ(pictures.size(), expected.pictures.size());
            for (size_t i = 0; i < pictures.size(); ++i) {
                const uint64_t tag = expected.pictures[i].tag;
                EXPECT_TRUE(pictures[i].tag == tag || pictures[i].tag + 1 == tag) << i;
            }
            EXPECT_FALSE(host.Logged("", kLogError)) << host.AllLogs();
        }
        const std::vector<int32_t> pocs = TracedPocs(PathOf(name));
        for (uint32_t threads = 0; threads < 2; ++threads) {
            SCOPED_TRACE(threads);
            CheckAccessUnits(units, pocs, threads, raslSkipped, expected.pictures.size());
        }
    }

    static void CheckAccessUnits(const std::vector<std::vector<uint8_t>> &units, const std::vector<int32_t> &pocs,
                                 uint32_t threads, bool raslSkipped, size_t shown)
    {
        DecoderHost host;
        host.params.eThreadType = threads;
        ASSERT_EQ(host.Create(), kH265Ok);
        int skipped = 0;
        int missing = 0;
        for (size_t k = 0; k < units.size(); ++k) {
            host.logs.clear();
            const uint32_t result = host.DecodeAU(units[k], k);
            // After a starting CRA, sets naming the skipped pictures report
            // them missing; the pictures are still decoded.
            if (raslSkipped && result == kH265RefMissing) {
                ++missing;
            } else {
                ASSERT_EQ(result, kH265Ok) << k << host.AllLogs();
            }
            if (host.out.eDecodeStatus != 0) {
                // Only RASL pictures after the starting CRA stay inside.
                EXPECT_TRUE(raslSkipped);
                EXPECT_TRUE(host.Logged("The NAL type is NAL_RASL", kLogWarning)) << host.AllLogs();
                ++skipped;
                continue;
            }
            EXPECT_EQ(host.out.uiTimeStamp, k);
            EXPECT_EQ(host.out.iPoc, pocs[k]);
        }
        EXPECT_EQ(static_cast<size_t>(skipped), units.size() - shown);
        EXPECT_EQ(missing > 0, raslSkipped);
    }

    static dodada_scratch::ScratchDir *dir_;
};
dodada_scratch::ScratchDir *H265PictureOrder::dir_ = nullptr;

TEST_F(H265PictureOrder, BFramesWithPyramidAndClosedGops)
{
    // An IDR every 8 pictures arrives while pictures of the previous
    // sequence still wait: they leave first.
    CheckOrder("pyramid", Make("pyramid", 8, ":bframes=3:b-pyramid=1:b-adapt=0"), false);
}

TEST_F(H265PictureOrder, OpenGopsWithMidStreamCra)
{
    CheckOrder("open_gop", Make("open_gop", 8, ":bframes=3:b-pyramid=1:b-adapt=0:open-gop=1"), false);
}

// The open-GOP stream cut to start at its second CRA picture (the parameter
// sets put in front): the RASL pictures that follow are skipped by both.
TEST_F(H265PictureOrder, StreamStartingAtACra)
{
    const std::vector<uint8_t> full = Make("open_gop_full", 8, ":bframes=3:b-pyramid=1:b-adapt=0:open-gop=1");
    ASSERT_FALSE(full.empty());
    const std::vector<std::vector<uint8_t>> units = fx::SplitAccessUnits(full, fx::VideoCodec::H265);
    std::vector<uint8_t> cut;
    for (const fx::NalSpan &nal : fx::SplitNalUnits(units[0].data(), units[0].size())) {
        const int type = (units[0][nal.offset] >> 1) & 0x3F;
        if (type >= 32 && type <= 34) {
            cut.insert(cut.end(), units[0].begin() + static_cast<long>(nal.startCode),
                       units[0].begin() + static_cast<long>(nal.offset + nal.size));
        }
    }
    int cras = 0;
    bool started = false;
    for (const std::vector<uint8_t> &au : units) {
        for (const fx::NalSpan &nal : fx::SplitNalUnits(au.data(), au.size())) {
            if (((au[nal.offset] >> 1) & 0x3F) == 21 && ++cras == 2) {
                started = true;
            }
        }
        if (started) {
            cut.insert(cut.end(), au.begin(), au.end());
        }
    }
    ASSERT_TRUE(started);
    ASSERT_TRUE(fx::WriteFileBytes(PathOf("cra_start"), cut));
    CheckOrder("cra_start", cut, true);
}

// Two current references with iMaxRefNum 1: the first P picture that uses
// both is refused.
TEST_F(H265PictureOrder, MoreCurrentReferencesThanTheInstanceAllows)
{
    const std::vector<uint8_t> stream = Make("refs3", 30, ":bframes=0");
    ASSERT_FALSE(stream.empty());
    DecoderHost host;
    host.params.iMaxRefNum = 1;
    ASSERT_EQ(host.Create(), kH265Ok);
    uint32_t result = kH265Ok;
    for (const std::vector<uint8_t> &au : fx::SplitAccessUnits(stream, fx::VideoCodec::H265)) {
        result = host.DecodeAU(au);
        if (result != kH265Ok) {
            break;
        }
    }
    EXPECT_EQ(result, kH265BadRefNum);
    EXPECT_TRUE(host.Logged("should be less than or equal to 1!", kLogError)) << host.AllLogs();
}

}  // namespace
