// Interoperation with independent depayloaders: each fixture stream, H.264
// and H.265, is cut by our divider and built by our RTP sender (with the
// orientation, bandwidth and reference elements in every header) at the
// largest and the smallest divide length, then
//  - framed per RFC 4571 and read by GStreamer (rtpstreamdepay and the
//    codec's depayloader and parser), and
//  - sent over UDP on 127.0.0.1 to ffmpeg reading an SDP description;
// both outputs are decoded by ffmpeg and must give the source's frames,
// MD5 for MD5.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "rtp_peers.h"
#include "codec_fixture.h"
#include "common/program_scratch.h"
#include "scratch_dir.h"
#include "vrtp_send_harness.h"
#include "vrtp_test_log.h"

namespace {


using dodada_fixture::EncodeSettings;
using dodada_fixture::VideoCodec;

// One limit serves both the peer sessions and the later ffmpeg decoding of a file.
constexpr int kPeerTimeoutMs = 60000;
constexpr uint32_t kSsrc = 0x1234ABCD;
// Packetise() stamps this type and kSsrc into the packets and Session() announces the same pair to
// the peers, so both sides have to keep using these constants.
constexpr uint8_t kPayloadType = 96;

// Everything here derives from one encoding. An empty stream means the fixture could not be made,
// and the tests assert on that before using the other fields.
struct Fixture {
    EncodeSettings settings;
    std::string path;
    std::vector<uint8_t> stream;
    std::vector<std::vector<uint8_t>> accessUnits;
    std::vector<std::string> md5;  // of the source's decoded frames
};

// The fixtures are cached by name for all tests of the program. Callers hold references into the
// map, which stay valid when more are added because std::map does not move its elements.
dodada_test::ProgramScratch<std::map<std::string, Fixture>> g_scratch("vrtp_interop");

// A fixture stream, made on first use (a run of one case makes only its own).
const Fixture &GetFixture(const EncodeSettings &s)
{
    // Only the name is compared, so two settings that share a name would both get the fixture made
    // first.
    auto found = g_scratch.Items()->find(s.name);
    if (found != g_scratch.Items()->end()) {
        return found->second;
    }
    Fixture f;
    f.settings = s;
    f.stream = dodada_fixture::MakeStream(g_scratch.Path(), s);
    f.path = g_scratch.Path() + "/" + s.name + (s.codec == VideoCodec::H264 ? ".h264" : ".h265");
    f.accessUnits = dodada_fixture::SplitAccessUnits(f.stream, s.codec);
    f.md5 = dodada_fixture::DecodeFrameMd5(f.stream, s.codec);
    return g_scratch.Items()->emplace(s.name, std::move(f)).first->second;
}

// An unknown name gives an empty fixture instead of an error; the empty stream then trips the
// caller's first assertion.
const Fixture &GetFixture(const std::string &name)
{
    for (const EncodeSettings &s : dodada_fixture::StandardStreams()) {
        if (s.name == name) {
            return GetFixture(s);
        }
    }
    // Static, because the function returns a reference that must outlive the call.
    static const Fixture none{};
    return none;
}

// ffmpeg's decoding of a file, as per-frame MD5s.
std::vector<std::string> FfmpegFrameMd5(const std::vector<std::string> &input, const std::string &name)
{
    return dodada_fixture::FfmpegFrameMd5(g_scratch.Path(), name, input, kPeerTimeoutMs);
}

using Packets = dodada_fixture::RtpPackets;

// Sends the access units in order through one harness, so sequence numbers run on across frames.
// The divide length goes to the harness and into the parameters, and the two must agree.
Packets Packetise(const Fixture &f, uint32_t limit)
{
    VrtpRtpParams params{};
    params.pt = kPayloadType;
    params.enableCvo = 1;
    params.cvoId = 3;
    params.enableBwe = 1;
    params.bweId = 1;
    params.enableRef = 1;
    params.refId = 4;
    // Numbers 65500 to 65535 cover the first 36 packets; the 37th carries 0.
    params.initSeq = 65500;  // wraps within the stream
    params.maxDivideLen = limit;
    const VrtpCodecType codec = f.settings.codec == VideoCodec::H264 ? VRTP_CODEC_H264 : VRTP_CODEC_H265;
    vrtp_test::SendHarness harness(codec, limit, params, kSsrc);
    Packets out;
    for (size_t i = 0; i < f.accessUnits.size(); ++i) {
        // The sender is handed a copy, so nothing can alter the cached access unit that later
        // cases reuse.
        std::vector<uint8_t> au = f.accessUnits[i];
        VrtpFrameInfo frame{};
        frame.data = au.data();
        frame.length = static_cast<uint32_t>(au.size());
        frame.bufSize = frame.length;
        // 3000 ticks of the 90 kHz video clock are one frame at 30 fps. Frame 2 gets timestamp
        // 6000 and names 3000 as its reference; frame 0 has no predecessor and names its own 0.
        frame.timestamp = static_cast<uint32_t>(i * 3000);
        frame.refFrameTs = i == 0 ? 0 : static_cast<uint32_t>((i - 1) * 3000);
        const int32_t ret = harness.InputFrame(frame, [&](const vrtp::RtpPacket &p) {
            // The limit covers the NAL unit data alone. A fragment adds two bytes in H.264 (FU
            // indicator and FU header) and three in H.265 (two-byte payload header and FU header),
            // so 1350 allows payloads of 1352 and 1353.
            EXPECT_LE(p.payloadLength, limit + (codec == VRTP_CODEC_H264 ? 2U : 3U));
            // The bytes and the frame index are pushed together, so entry n of both lists
            // describes the same packet.
            out.bytes.emplace_back(p.data, p.data + p.length);
            out.frame.push_back(i);
        });
        EXPECT_EQ(ret, 0) << "frame " << i;
    }
    return out;
}

struct Case {
    std::string stream;
    uint32_t limit;
    bool gstreamer;  // else ffmpeg over UDP
};

// The result is also the name handed to the peer session and the decoding step, so it must differ
// between cases. GoogleTest accepts only letters, digits and underscores in it, which holds for
// the stream names too.
std::string CaseName(const ::testing::TestParamInfo<Case> &info)
{
    return info.param.stream + "_" + std::to_string(info.param.limit) + (info.param.gstreamer ? "_gst" : "_ffmpeg");
}

// Four cases per stream: two divide lengths, each with both peers. A case holds just the stream's
// name, so listing them makes no fixture.
std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (const EncodeSettings &s : dodada_fixture::StandardStreams()) {
        for (uint32_t limit : {1350U, 255U}) {
            cases.push_back({s.name, limit, true});
            cases.push_back({s.name, limit, false});
        }
    }
    return cases;
}

class InteropTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { vrtp_test::TestLog::Install(VRTP_LOG_WARNING); }
    void TearDown() override { vrtp_test::TestLog::Install(VRTP_LOG_NONE); }

    std::vector<std::string> ThroughGstreamer(const Fixture &f, const Packets &packets, const std::string &name);
    std::vector<std::string> ThroughFfmpeg(const Fixture &f, const Packets &packets, const std::string &name);
};

dodada_fixture::RtpPeerSession Session(const Fixture &f, const std::string &name)
{
    dodada_fixture::RtpPeerSession session;
    session.dir = g_scratch.Path();
    session.name = name;
    session.codec = f.settings.codec;
    session.payloadType = kPayloadType;
    session.ssrc = kSsrc;
    // Mode 1 is H.264's non-interleaved mode, which permits the FU-A fragments that a divided unit
    // needs.
    session.packetizationMode = 1;
    session.timeoutMs = kPeerTimeoutMs;
    return session;
}

// GStreamer leaves an elementary stream in a file, which ffmpeg decodes in a second step. A raw
// stream names no container, hence the explicit format. On failure the empty list also fails the
// caller's comparison.
std::vector<std::string> InteropTest::ThroughGstreamer(const Fixture &f, const Packets &packets,
                                                       const std::string &name)
{
    std::string error;
    const std::string out = dodada_fixture::RtpThroughGstreamer(Session(f, name), packets, &error);
    EXPECT_FALSE(out.empty()) << error;
    if (out.empty()) {
        return {};
    }
    const bool h264 = f.settings.codec == VideoCodec::H264;
    return FfmpegFrameMd5({"-f", h264 ? "h264" : "hevc", "-i", out}, name + ".gst");
}

// Here the peer decodes as it receives, so its frame MD5s come back directly.
std::vector<std::string> InteropTest::ThroughFfmpeg(const Fixture &f, const Packets &packets, const std::string &name)
{
    std::string error;
    const std::vector<std::string> frames = dodada_fixture::RtpThroughFfmpeg(Session(f, name), packets, &error);
    EXPECT_TRUE(error.empty()) << error;
    return frames;
}

TEST_P(InteropTest, DepayloadsToTheSourceFrames)
{
    const Case &c = GetParam();
    const Fixture &f = GetFixture(c.stream);
    ASSERT_FALSE(f.stream.empty()) << "ffmpeg could not make " << c.stream;
    // Checks the reference itself first: with a short decode on the source side, the final
    // comparison would prove little.
    ASSERT_EQ(f.md5.size(), static_cast<size_t>(f.settings.frames));
    const Packets packets = Packetise(f, c.limit);
    // More packets than access units means at least one frame was divided, so the peer really has
    // to reassemble.
    ASSERT_GT(packets.bytes.size(), f.accessUnits.size());
    // CaseName() ignores the index, so 0 gives the same name the test is registered under.
    const std::string name = CaseName(::testing::TestParamInfo<Case>(c, 0));
    const std::vector<std::string> frames =
        c.gstreamer ? ThroughGstreamer(f, packets, name) : ThroughFfmpeg(f, packets, name);
    EXPECT_EQ(frames, f.md5);
}

INSTANTIATE_TEST_SUITE_P(Peers, InteropTest, ::testing::ValuesIn(AllCases()), CaseName);

// Checks the fixtures that the interoperation cases take as their truth.
TEST(CodecFixtureTest, StreamsSplitAndDecodeAsFfmpegDoes)
{
    for (const EncodeSettings &s : dodada_fixture::StandardStreams()) {
        const Fixture &f = GetFixture(s);
        const std::string &name = s.name;
        SCOPED_TRACE(name);
        ASSERT_FALSE(f.stream.empty());
        EXPECT_EQ(f.accessUnits.size(), static_cast<size_t>(f.settings.frames));
        // The access units put together are the stream.
        std::vector<uint8_t> joined;
        for (const std::vector<uint8_t> &au : f.accessUnits) {
            joined.insert(joined.end(), au.begin(), au.end());
        }
        EXPECT_EQ(joined, f.stream);
        // In-process decoding agrees with ffmpeg's own.
        const std::vector<std::string> cli = FfmpegFrameMd5(
            {"-f", f.settings.codec == VideoCodec::H264 ? "h264" : "hevc", "-i", f.path}, name + ".src");
        EXPECT_EQ(cli, f.md5);
        // The settings reached the encoder: slices and delimiters.
        size_t slices = 0;
        size_t delimiters = 0;
        for (const dodada_fixture::NalSpan &nal : dodada_fixture::SplitNalUnits(f.stream.data(), f.stream.size())) {
            const uint8_t h = f.stream[nal.offset];
            // H.264 keeps the type in the low five bits (0x65 gives 5), H.265 in the six bits
            // above the lowest (0x26 gives 19).
            const uint32_t type = f.settings.codec == VideoCodec::H264 ? (h & 0x1FU) : ((h >> 1) & 0x3FU);
            // Types 1 and 5 are H.264's non-IDR and IDR slices; in H.265 all types up to 31 are
            // slice data. The comparison adds 0 or 1.
            slices += f.settings.codec == VideoCodec::H264 ? (type == 1 || type == 5) : (type <= 31);
            delimiters += f.settings.codec == VideoCodec::H264 ? type == 9 : type == 35;
        }
        EXPECT_EQ(slices, static_cast<size_t>(f.settings.frames * f.settings.slices));
        EXPECT_EQ(delimiters, f.settings.aud ? static_cast<size_t>(f.settings.frames) : 0U);
    }
}

TEST(CodecFixtureTest, I420ClipFromLavfi)
{
    const std::vector<uint8_t> clip = dodada_fixture::MakeI420Clip(g_scratch.Path(), "testsrc2", 176, 144, 30);
    // I420 takes one and a half bytes per pixel: 38016 bytes a frame, 1140480 for the 30.
    ASSERT_EQ(clip.size(), 176U * 144 * 3 / 2 * 30);
    const std::vector<std::string> md5 = dodada_fixture::I420FrameMd5(clip, 176, 144);
    ASSERT_EQ(md5.size(), 30U);
    // Differing hashes show that the picture moves and that each frame is hashed from its own
    // position in the clip.
    EXPECT_NE(md5[0], md5[1]);
}

}  // namespace
