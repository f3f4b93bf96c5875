// The packetiser's output read by independent depayloaders: x264 and x265
// streams made at test time are packetised (FEC off) in H.264 modes 0 and 1
// and H.265, with and without header extension elements, and
//  - sent over UDP on 127.0.0.1 to ffmpeg reading an SDP description, and
//  - framed per RFC 4571 and read by GStreamer's depayloader and parser;
// both must decode to the source's frames, MD5 for MD5. A 320x192-coded
// stream comes out cropped to 320x180 (the SPS rewritten on the wire). An
// x265 stream with a second temporal layer and a crafted stream of seven
// keep every slice's temporal id through fragmentation, as ffmpeg's header
// trace reads them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "codec_fixture.h"
#include "hevc_writer.h"
#include "netate_divide_harness.h"
#include "rtp_peers.h"
#include "common/program_scratch.h"
#include "scratch_dir.h"
#include "trace_headers.h"

namespace vme_test {
namespace {

using dodada_fixture::EncodeSettings;
using dodada_fixture::VideoCodec;

constexpr uint32_t kSsrc = 0x5EED0103;
constexpr uint8_t kPayloadType = 96;
constexpr int kPeerTimeoutMs = 60000;

struct Fixture {
    EncodeSettings settings;
    std::string path;
    std::vector<std::vector<uint8_t>> accessUnits;
    std::vector<std::string> md5;  // the source decoded by ffmpeg
};

dodada_test::ProgramScratch<std::map<std::string, Fixture>> g_scratch("netate_divide_interop");

// ffmpeg's decoding of a file (with optional filters), as per-frame MD5s.
std::vector<std::string> FfmpegFrameMd5(const std::string &path, VideoCodec codec, const std::string &name,
                                        const std::string &filter = "")
{
    const std::vector<std::string> input = {"-f", codec == VideoCodec::H264 ? "h264" : "hevc", "-i", path};
    std::vector<std::string> output;
    if (!filter.empty()) {
        output = {"-vf", filter};
    }
    return dodada_fixture::FfmpegFrameMd5(g_scratch.Path(), name, input, kPeerTimeoutMs, output);
}

EncodeSettings Settings(const std::string &name)
{
    EncodeSettings s;
    s.name = name;
    s.frames = 20;
    s.keyint = 10;
    s.width = 320;
    s.height = 240;
    if (name == "h264_sliced") {
        s.x264Extra = ":slice-max-size=1300";  // every unit fits a single-NAL-unit packet
    } else if (name == "h265") {
        s.codec = VideoCodec::H265;
    } else if (name == "h265_temporal") {
        // Unreferenced B pictures in a second temporal layer (TSA_N,
        // temporal id plus one 2), coded at a fixed fine quantiser so that
        // they are fragmented too.
        s.codec = VideoCodec::H265;
        s.x265Extra = ":bframes=3:b-adapt=0:temporal-layers=1:qp=8:pbratio=1";
    } else if (name == "h264_coded192") {
        s.height = 192;  // coded without cropping; 320x180 is a standard size
        s.frames = 10;
    }
    return s;
}

const Fixture &GetFixture(const std::string &name)
{
    auto found = g_scratch.Items()->find(name);
    if (found != g_scratch.Items()->end()) {
        return found->second;
    }
    Fixture f;
    f.settings = Settings(name);
    const std::vector<uint8_t> stream = dodada_fixture::MakeStream(g_scratch.Path(), f.settings);
    f.path = g_scratch.Path() + "/" + name + ".src";
    EXPECT_TRUE(dodada_fixture::WriteFileBytes(f.path, stream));
    f.accessUnits = dodada_fixture::SplitAccessUnits(stream, f.settings.codec);
    f.md5 = FfmpegFrameMd5(f.path, f.settings.codec, name + ".src");
    return g_scratch.Items()->emplace(name, std::move(f)).first->second;
}

bool KeyFrame(const std::vector<uint8_t> &au, VideoCodec codec)
{
    for (const dodada_fixture::NalSpan &nal : dodada_fixture::SplitNalUnits(au.data(), au.size())) {
        const uint8_t h = au[nal.offset];
        if (codec == VideoCodec::H264 ? (h & 0x1F) == 5 : (((h >> 1) & 0x3F) >= 16 && ((h >> 1) & 0x3F) <= 21)) {
            return true;
        }
    }
    return false;
}

dodada_fixture::RtpPackets Packetise(const Fixture &f, uint32_t mode, uint8_t mask)
{
    DivideHarness h(400, kSsrc, 65500);  // the numbers wrap within the stream
    h.divide.SetFecEncoder(nullptr);
    h.divide.SetPayloadType(kPayloadType);
    h.divide.EnableCVO(1, 3);
    h.divide.SetHybridArqId(5);
    h.divide.SetStreamIdElement(7, 0x1122334455667788ULL);
    const bool h264 = f.settings.codec == VideoCodec::H264;
    const VME_V_NETATE_CODEC_PARAM_STRU codec{0, 0, 0, 500000, 25, kSsrc, 0};
    EXPECT_EQ(h264 ? h.divide.SetH264Params(&codec, 1350, mode, 0, 0, 30, 0)
                   : h.divide.SetH265Params(&codec, 1350, mode, 0, 0, 30, 0),
              0);
    dodada_fixture::RtpPackets out;
    for (size_t i = 0; i < f.accessUnits.size(); ++i) {
        const std::vector<uint8_t> &au = f.accessUnits[i];
        const int32_t type = KeyFrame(au, f.settings.codec) ? 3 : 1;
        VME_V_NETATE_DIVIDE_PARAM_STRU p{};
        p.frameType = type;
        VME_V_NETATE_FRAME_INFO_STRU info{};
        info.frameType = type;
        info.timeStamp = static_cast<uint32_t>(i * 3600);
        info.width = static_cast<uint32_t>(f.settings.width);
        info.height = static_cast<uint32_t>(f.settings.height);
        info.rotation = 90;
        const int32_t ret = h264 ? h.divide.InputH264Frame(h.pool, au.data(), static_cast<uint32_t>(au.size()), &p,
                                                           &info, mask, nullptr)
                                 : h.divide.InputH265Frame(h.pool, au.data(), static_cast<uint32_t>(au.size()), &p,
                                                           &info, mask);
        EXPECT_EQ(ret, 0) << "frame " << i;
        for (Bytes &packet : h.Take()) {
            EXPECT_LE(packet.size(), 1500U);
            out.bytes.push_back(std::move(packet));
            out.frame.push_back(i);
        }
        // The send side removes what it has handed out.
        NetatePacketNode *used = nullptr;
        while (VME_NetATE_PacketPool_TakeUsed(h.pool, &used) == 0) {
            (void)VME_NetATE_PacketPool_Release(used);
        }
        h.cursor = nullptr;
    }
    return out;
}

// (nal_unit_type, nuh_temporal_id_plus1) of every slice of an H.265 stream
// as ffmpeg's header trace reads them.
using TypeAndTid = std::pair<int64_t, int64_t>;
std::vector<TypeAndTid> SliceTemporalIds(const std::string &path)
{
    std::vector<TypeAndTid> out;
    for (const dodada_fixture::TracedUnit &unit : dodada_fixture::TraceHeaders(path, VideoCodec::H265)) {
        const int64_t type = dodada_fixture::TracedValue(unit, "nal_unit_type", -1);
        if (type >= 0 && type < 32) {
            out.emplace_back(type, dodada_fixture::TracedValue(unit, "nuh_temporal_id_plus1", -1));
        }
    }
    return out;
}

// Temporal id plus one of the units sent as fragmentation units, counted
// from their start fragments.
std::map<int, size_t> FragmentedTemporalIds(const dodada_fixture::RtpPackets &packets)
{
    std::map<int, size_t> count;
    for (const Bytes &packet : packets.bytes) {
        RtpView v;
        EXPECT_TRUE(ParseRtp(packet, &v));
        if (packet.size() < v.headerLength + 3) {
            continue;
        }
        const uint8_t *p = packet.data() + v.headerLength;
        if (((p[0] >> 1) & 0x3F) == 49 && (p[2] & 0x80) != 0) {
            ++count[p[1] & 7];
        }
    }
    return count;
}

struct Case {
    std::string stream;
    uint32_t mode;
    uint8_t mask;
    bool gstreamer;
};

std::string CaseName(const ::testing::TestParamInfo<Case> &info)
{
    return info.param.stream + "_mode" + std::to_string(info.param.mode) + "_mask" +
           std::to_string(info.param.mask) + (info.param.gstreamer ? "_gst" : "_ffmpeg");
}

class DivideInteropTest : public ::testing::TestWithParam<Case> {};

TEST_P(DivideInteropTest, PeersDecodeTheSourceFrames)
{
    const Case &c = GetParam();
    const Fixture &f = GetFixture(c.stream);
    ASSERT_EQ(f.md5.size(), static_cast<size_t>(f.settings.frames)) << "fixture " << c.stream;
    const dodada_fixture::RtpPackets packets = Packetise(f, c.mode, c.mask);
    ASSERT_GT(packets.bytes.size(), f.accessUnits.size());
    if (c.stream == "h265_temporal") {
        // Slices of both layers go out fragmented.
        const std::map<int, size_t> fragmented = FragmentedTemporalIds(packets);
        EXPECT_GE(fragmented.count(1) != 0 ? fragmented.at(1) : 0U, 5U);
        EXPECT_GE(fragmented.count(2) != 0 ? fragmented.at(2) : 0U, 5U);
    }
    dodada_fixture::RtpPeerSession session;
    session.dir = g_scratch.Path();
    session.name = CaseName(::testing::TestParamInfo<Case>(c, 0));
    session.codec = f.settings.codec;
    session.payloadType = kPayloadType;
    session.ssrc = kSsrc;
    session.packetizationMode = c.mode == 0 ? 0 : 1;
    session.timeoutMs = kPeerTimeoutMs;
    std::string error;
    if (c.gstreamer) {
        const std::string out = dodada_fixture::RtpThroughGstreamer(session, packets, &error);
        ASSERT_FALSE(out.empty()) << error;
        EXPECT_EQ(FfmpegFrameMd5(out, f.settings.codec, session.name + ".gst"), f.md5);
        if (f.settings.codec == VideoCodec::H265) {
            // The temporal ids the packets carried survive: ffmpeg's trace
            // of the depacketised stream reads the source's, slice by slice.
            const std::vector<TypeAndTid> src = SliceTemporalIds(f.path);
            const std::vector<TypeAndTid> got = SliceTemporalIds(out);
            ASSERT_EQ(src.size(), static_cast<size_t>(f.settings.frames));
            EXPECT_EQ(got, src);
        }
    } else {
        const std::vector<std::string> frames = dodada_fixture::RtpThroughFfmpeg(session, packets, &error);
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_EQ(frames, f.md5);
    }
}

std::vector<Case> AllCases()
{
    const uint8_t all = 2 | 4 | 8 | 16 | 32;
    return {
        {"h264_sliced", 0, 1, false}, {"h264_sliced", 1, 1, false}, {"h264_sliced", 1, all, false},
        {"h264_sliced", 2, 8, false},
        {"h264_sliced", 0, all, true}, {"h264_sliced", 1, 4, true},  {"h265", 1, 1, false},
        {"h265", 1, all, false},       {"h265", 1, all, true},
        {"h265_temporal", 1, 1, false}, {"h265_temporal", 1, all, true},
    };
}

INSTANTIATE_TEST_SUITE_P(Peers, DivideInteropTest, ::testing::ValuesIn(AllCases()), CaseName);

// A crafted H.265 stream of seven temporal layers: an IDR picture, then
// trailing pictures of temporal id plus one 1..7, each slice followed by
// 2500 bytes of (unparsed) slice data, so every picture is fragmented.
std::vector<uint8_t> SevenLayerStream()
{
    using namespace dodada_hevc;
    Vps vps;
    vps.max_sub_layers_minus1 = 6;
    Sps sps;
    sps.max_sub_layers_minus1 = 6;
    sps.width = 320;
    sps.height = 240;
    StRps rps;
    rps.s0 = {-1};
    rps.used_s0 = {1};
    sps.st_rps = {rps};
    Pps pps;
    std::mt19937 rng(7);
    auto withData = [&rng](Unit unit) {
        for (int i = 0; i < 2500; ++i) {
            unit.push_back(static_cast<uint8_t>(1 + rng() % 255));
        }
        unit.push_back(0x80);
        return unit;
    };
    std::vector<Unit> units = {WriteVps(vps), WriteSps(sps), WritePps(pps, sps)};
    Slice idr;
    idr.nal = {19, 0, 0};
    idr.slice_type = 2;
    units.push_back(withData(WriteSlice(idr, sps, pps)));
    for (int n = 1; n <= 8; ++n) {
        Slice trail;
        trail.nal = {1, 0, n % 7};  // temporal ids 1..6, 0, 1
        trail.slice_type = 2;
        trail.poc_lsb = n;
        trail.st_rps_sps_flag = true;
        units.push_back(withData(WriteSlice(trail, sps, pps)));
    }
    return Concat(units);
}

// Temporal id plus one 1..7 through fragmentation units: ffmpeg's
// depayloader rebuilds the units (copied, not decoded: the slice data is
// filler), and its header trace of that stream reads every slice's type and
// temporal id as the crafted source has them. (GStreamer's depayloader
// keeps only the low two bits of the temporal id of fragmented units, so it
// cannot judge ids above 3.)
TEST(DivideInteropTemporal, SevenTemporalLayersSurviveFragmentation)
{
    Fixture f;
    f.settings.name = "h265_seven_layers";
    f.settings.codec = VideoCodec::H265;
    f.settings.width = 320;
    f.settings.height = 240;
    const std::vector<uint8_t> stream = SevenLayerStream();
    f.path = g_scratch.Path() + "/h265_seven_layers.src";
    ASSERT_TRUE(dodada_fixture::WriteFileBytes(f.path, stream));
    f.accessUnits = dodada_fixture::SplitAccessUnits(stream, VideoCodec::H265);
    ASSERT_EQ(f.accessUnits.size(), 9U);
    const std::vector<TypeAndTid> src = SliceTemporalIds(f.path);
    ASSERT_EQ(src.size(), 9U);
    const dodada_fixture::RtpPackets packets = Packetise(f, 1, 1);
    const std::map<int, size_t> fragmented = FragmentedTemporalIds(packets);
    for (int tid = 1; tid <= 7; ++tid) {
        EXPECT_EQ(fragmented.count(tid), 1U) << "temporal id plus one " << tid;
    }
    dodada_fixture::RtpPeerSession session;
    session.dir = g_scratch.Path();
    session.name = "seven_layers";
    session.codec = VideoCodec::H265;
    session.payloadType = kPayloadType;
    session.ssrc = kSsrc;
    session.timeoutMs = kPeerTimeoutMs;
    std::string error;
    const std::string out = dodada_fixture::RtpThroughFfmpegCopy(session, packets, &error);
    ASSERT_FALSE(out.empty()) << error;
    EXPECT_EQ(SliceTemporalIds(out), src);
}

// A stream coded at 320x192 without cropping: the rewritten SPS makes both
// peers decode 320x180 pictures, the source's top 180 lines.
TEST(DivideInteropCrop, CodedHeightIsCroppedOnTheWire)
{
    const Fixture &f = GetFixture("h264_coded192");
    ASSERT_EQ(f.md5.size(), 10U);
    const std::vector<std::string> cropped =
        FfmpegFrameMd5(f.path, VideoCodec::H264, "coded192.cropped", "crop=320:180:0:0");
    ASSERT_EQ(cropped.size(), 10U);
    const dodada_fixture::RtpPackets packets = Packetise(f, 1, 1);
    dodada_fixture::RtpPeerSession session;
    session.dir = g_scratch.Path();
    session.name = "coded192";
    session.ssrc = kSsrc;
    session.timeoutMs = kPeerTimeoutMs;
    std::string error;
    EXPECT_EQ(dodada_fixture::RtpThroughFfmpeg(session, packets, &error), cropped) << error;
    const std::string out = dodada_fixture::RtpThroughGstreamer(session, packets, &error);
    ASSERT_FALSE(out.empty()) << error;
    EXPECT_EQ(FfmpegFrameMd5(out, VideoCodec::H264, "coded192.gst"), cropped);
    // ffmpeg reads the rewritten SPS: bottom cropping of 12 lines (6 units).
    const std::vector<dodada_fixture::TracedUnit> units = dodada_fixture::TraceHeaders(out, VideoCodec::H264);
    bool sawSps = false;
    for (const dodada_fixture::TracedUnit &unit : units) {
        auto type = unit.find("nal_unit_type");
        if (type != unit.end() && type->second == 7) {
            sawSps = true;
            EXPECT_EQ(unit.at("frame_cropping_flag"), 1);
            EXPECT_EQ(unit.at("frame_crop_bottom_offset"), 6);
            EXPECT_EQ(unit.at("bitstream_restriction_flag"), 1);
        }
    }
    EXPECT_TRUE(sawSps);
}

}  // namespace
}  // namespace vme_test
