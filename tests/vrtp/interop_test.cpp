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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <cstdio>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "codec_fixture.h"
#include "scratch_dir.h"
#include "vrtp/byte_order.h"
#include "vrtp_send_harness.h"
#include "vrtp_test_log.h"

namespace {


using dodada_fixture::EncodeSettings;
using dodada_fixture::VideoCodec;

constexpr int kPeerTimeoutMs = 60000;
constexpr uint32_t kSsrc = 0x1234ABCD;
constexpr uint8_t kPayloadType = 96;

struct Fixture {
    EncodeSettings settings;
    std::string path;
    std::vector<uint8_t> stream;
    std::vector<std::vector<uint8_t>> accessUnits;
    std::vector<std::string> md5;  // of the source's decoded frames
};

dodada_scratch::ScratchDir *g_dir = nullptr;
std::map<std::string, Fixture> *g_fixtures = nullptr;

// The program's scratch folder, removed at its end.
class FixtureEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_dir = new dodada_scratch::ScratchDir("vrtp_interop");
        g_fixtures = new std::map<std::string, Fixture>();
    }
    void TearDown() override
    {
        delete g_fixtures;
        delete g_dir;
        g_fixtures = nullptr;
        g_dir = nullptr;
    }
};

const ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new FixtureEnvironment);

// A fixture stream, made on first use (a run of one case makes only its own).
const Fixture &GetFixture(const EncodeSettings &s)
{
    auto found = g_fixtures->find(s.name);
    if (found != g_fixtures->end()) {
        return found->second;
    }
    Fixture f;
    f.settings = s;
    f.stream = dodada_fixture::MakeStream(g_dir->Path(), s);
    f.path = g_dir->Path() + "/" + s.name + (s.codec == VideoCodec::H264 ? ".h264" : ".h265");
    f.accessUnits = dodada_fixture::SplitAccessUnits(f.stream, s.codec);
    f.md5 = dodada_fixture::DecodeFrameMd5(f.stream, s.codec);
    return g_fixtures->emplace(s.name, std::move(f)).first->second;
}

const Fixture &GetFixture(const std::string &name)
{
    for (const EncodeSettings &s : dodada_fixture::StandardStreams()) {
        if (s.name == name) {
            return GetFixture(s);
        }
    }
    static const Fixture none{};
    return none;
}

// A peer's error output, for failure messages.
std::string FileText(const std::string &path)
{
    const std::vector<uint8_t> bytes = dodada_fixture::ReadFileBytes(path);
    const size_t keep = bytes.size() > 4000 ? 4000 : bytes.size();
    return std::string(bytes.end() - static_cast<std::ptrdiff_t>(keep), bytes.end());
}

// ffmpeg's decoding of a file, as per-frame MD5s.
std::vector<std::string> FfmpegFrameMd5(const std::vector<std::string> &input, const std::string &name)
{
    const std::string out = g_dir->Path() + "/" + name + ".md5";
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), input.begin(), input.end());
    argv.insert(argv.end(), {"-fps_mode", "passthrough", "-pix_fmt", "yuv420p", "-f", "framemd5", out});
    if (dodada_fixture::RunBounded(argv, kPeerTimeoutMs, "", g_dir->Path() + "/" + name + ".err") != 0) {
        return {};
    }
    return dodada_fixture::ReadFrameMd5File(out);
}

// Every RTP packet of the fixture, in sending order, with the frame each
// belongs to.
struct Packets {
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<size_t> frame;
};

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
    params.initSeq = 65500;  // wraps within the stream
    params.maxDivideLen = limit;
    const VrtpCodecType codec = f.settings.codec == VideoCodec::H264 ? VRTP_CODEC_H264 : VRTP_CODEC_H265;
    vrtp_test::SendHarness harness(codec, limit, params, kSsrc);
    Packets out;
    for (size_t i = 0; i < f.accessUnits.size(); ++i) {
        std::vector<uint8_t> au = f.accessUnits[i];
        VrtpFrameInfo frame{};
        frame.data = au.data();
        frame.length = static_cast<uint32_t>(au.size());
        frame.bufSize = frame.length;
        frame.timestamp = static_cast<uint32_t>(i * 3000);
        frame.refFrameTs = i == 0 ? 0 : static_cast<uint32_t>((i - 1) * 3000);
        const int32_t ret = harness.InputFrame(frame, [&](const vrtp::RtpPacket &p) {
            EXPECT_LE(p.payloadLength, limit + (codec == VRTP_CODEC_H264 ? 2U : 3U));
            out.bytes.emplace_back(p.data, p.data + p.length);
            out.frame.push_back(i);
        });
        EXPECT_EQ(ret, 0) << "frame " << i;
    }
    return out;
}

const char *EncodingName(const Fixture &f)
{
    return f.settings.codec == VideoCodec::H264 ? "H264" : "H265";
}

struct Case {
    std::string stream;
    uint32_t limit;
    bool gstreamer;  // else ffmpeg over UDP
};

std::string CaseName(const ::testing::TestParamInfo<Case> &info)
{
    return info.param.stream + "_" + std::to_string(info.param.limit) + (info.param.gstreamer ? "_gst" : "_ffmpeg");
}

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

std::vector<std::string> InteropTest::ThroughGstreamer(const Fixture &f, const Packets &packets,
                                                       const std::string &name)
{
    // RFC 4571: each packet behind its 16-bit length.
    std::vector<uint8_t> framed;
    for (const std::vector<uint8_t> &p : packets.bytes) {
        uint8_t length[2];
        vrtp::AssignUWord16ToBuffer(length, static_cast<uint16_t>(p.size()));
        framed.insert(framed.end(), length, length + 2);
        framed.insert(framed.end(), p.begin(), p.end());
    }
    const std::string in = g_dir->Path() + "/" + name + ".rtpstream";
    const std::string out = g_dir->Path() + "/" + name + (f.settings.codec == VideoCodec::H264 ? ".h264" : ".h265");
    EXPECT_TRUE(dodada_fixture::WriteFileBytes(in, framed));
    const bool h264 = f.settings.codec == VideoCodec::H264;
    const std::string caps = std::string("application/x-rtp-stream,media=video,clock-rate=90000,encoding-name=") +
                             EncodingName(f) + ",payload=96";
    const std::vector<std::string> argv = {"gst-launch-1.0", "-q", "filesrc", "location=" + in, "!", caps, "!",
                                           "rtpstreamdepay", "!", h264 ? "rtph264depay" : "rtph265depay", "!",
                                           h264 ? "h264parse" : "h265parse", "!",
                                           std::string(h264 ? "video/x-h264" : "video/x-h265") +
                                               ",stream-format=byte-stream,alignment=au",
                                           "!", "filesink", "location=" + out};
    const std::string err = g_dir->Path() + "/" + name + ".gst.err";
    const int code = dodada_fixture::RunBounded(argv, kPeerTimeoutMs, "", err);
    EXPECT_EQ(code, 0) << "gst-launch-1.0 failed: " << FileText(err);
    return FfmpegFrameMd5({"-f", h264 ? "h264" : "hevc", "-i", out}, name + ".gst");
}

// An even port whose neighbour is free too (RTP and RTCP), chosen by the
// system.
bool FreePortPair(uint16_t &port)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int a = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (a < 0 || bind(a, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
            getsockname(a, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
            if (a >= 0) {
                close(a);
            }
            continue;
        }
        const uint16_t p = ntohs(addr.sin_port);
        close(a);
        if (p % 2 != 0 || p > 65000) {
            continue;
        }
        bool free = true;
        for (uint16_t q : {p, static_cast<uint16_t>(p + 1)}) {
            const int s = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in b{};
            b.sin_family = AF_INET;
            b.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            b.sin_port = htons(q);
            free = free && s >= 0 && bind(s, reinterpret_cast<sockaddr *>(&b), sizeof(b)) == 0;
            if (s >= 0) {
                close(s);
            }
        }
        if (free) {
            port = p;
            return true;
        }
    }
    return false;
}

// True once another socket holds the port (ffmpeg is listening).
bool PortTaken(uint16_t port)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        return false;
    }
    sockaddr_in b{};
    b.sin_family = AF_INET;
    b.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    b.sin_port = htons(port);
    const bool taken = bind(s, reinterpret_cast<sockaddr *>(&b), sizeof(b)) != 0;
    close(s);
    return taken;
}

// Bytes waiting in the receive queue of the UDP socket bound to the port
// (/proc/net/udp); -1 when no socket holds it.
long ReceiveQueue(uint16_t port)
{
    std::ifstream in("/proc/net/udp");
    std::string line;
    std::getline(in, line);  // the heading
    char wanted[8];
    std::snprintf(wanted, sizeof(wanted), ":%04X", port);
    while (std::getline(in, line)) {
        // "  sl: local_address rem_address st tx_queue:rx_queue ..."
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (local.size() >= 5 && local.compare(local.size() - 5, 5, wanted) == 0) {
            const std::string::size_type colon = queues.find(':');
            return colon == std::string::npos ? -1 : std::stol(queues.substr(colon + 1), nullptr, 16);
        }
    }
    return -1;
}

std::vector<std::string> InteropTest::ThroughFfmpeg(const Fixture &f, const Packets &packets, const std::string &name)
{
    uint16_t port = 0;
    if (!FreePortPair(port)) {
        ADD_FAILURE() << "no free port pair";
        return {};
    }
    const std::string sdp = g_dir->Path() + "/" + name + ".sdp";
    {
        std::ofstream out(sdp);
        out << "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=vrtp\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
            << "m=video " << port << " RTP/AVP 96\r\na=rtpmap:96 " << EncodingName(f) << "/90000\r\n";
        if (f.settings.codec == VideoCodec::H264) {
            out << "a=fmtp:96 packetization-mode=1\r\n";
        }
    }
    const std::string md5 = g_dir->Path() + "/" + name + ".udp.md5";
    const std::string err = g_dir->Path() + "/" + name + ".udp.err";
    dodada_fixture::ChildProcess ffmpeg;
    EXPECT_TRUE(ffmpeg.Start({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-protocol_whitelist",
                              "file,udp,rtp", "-i", sdp, "-fps_mode", "passthrough", "-pix_fmt", "yuv420p", "-f",
                              "framemd5", md5},
                             "", err));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!PortTaken(port) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(PortTaken(port)) << "ffmpeg did not open its port";

    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    for (size_t i = 0; i < packets.bytes.size(); ++i) {
        if (i > 0 && packets.frame[i] != packets.frame[i - 1]) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::vector<uint8_t> &p = packets.bytes[i];
        EXPECT_EQ(sendto(s, p.data(), p.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)),
                  static_cast<ssize_t>(p.size()));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // ffmpeg reads RTCP before RTP when both wait, so the BYE goes only
    // once it has taken every RTP packet from its socket.
    const auto drained = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ReceiveQueue(port) > 0 && std::chrono::steady_clock::now() < drained) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ReceiveQueue(port), 0) << "ffmpeg did not read its packets";
    // An RTCP compound of an empty receiver report and a BYE on the
    // neighbouring port ends ffmpeg's input.
    uint8_t bye[16] = {0x80, 201, 0, 1, 0, 0, 0, 0, 0x81, 203, 0, 1};
    vrtp::AssignUWord32ToBuffer(bye + 4, kSsrc + 1);
    vrtp::AssignUWord32ToBuffer(bye + 12, kSsrc);
    to.sin_port = htons(static_cast<uint16_t>(port + 1));
    int code = -1;
    bool ended = false;
    for (int tries = 0; tries < 100 && !ended; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        (void)sendto(s, bye, sizeof(bye), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
        ended = ffmpeg.Wait(100, code);
    }
    close(s);
    EXPECT_TRUE(ended) << "ffmpeg did not finish: " << FileText(err);
    EXPECT_EQ(code, 0) << FileText(err);
    return dodada_fixture::ReadFrameMd5File(md5);
}

TEST_P(InteropTest, DepayloadsToTheSourceFrames)
{
    const Case &c = GetParam();
    const Fixture &f = GetFixture(c.stream);
    ASSERT_FALSE(f.stream.empty()) << "ffmpeg could not make " << c.stream;
    ASSERT_EQ(f.md5.size(), static_cast<size_t>(f.settings.frames));
    const Packets packets = Packetise(f, c.limit);
    ASSERT_GT(packets.bytes.size(), f.accessUnits.size());
    const std::string name = CaseName(::testing::TestParamInfo<Case>(c, 0));
    const std::vector<std::string> frames =
        c.gstreamer ? ThroughGstreamer(f, packets, name) : ThroughFfmpeg(f, packets, name);
    EXPECT_EQ(frames, f.md5);
}

INSTANTIATE_TEST_SUITE_P(Peers, InteropTest, ::testing::ValuesIn(AllCases()), CaseName);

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
            const uint32_t type = f.settings.codec == VideoCodec::H264 ? (h & 0x1FU) : ((h >> 1) & 0x3FU);
            slices += f.settings.codec == VideoCodec::H264 ? (type == 1 || type == 5) : (type <= 31);
            delimiters += f.settings.codec == VideoCodec::H264 ? type == 9 : type == 35;
        }
        EXPECT_EQ(slices, static_cast<size_t>(f.settings.frames * f.settings.slices));
        EXPECT_EQ(delimiters, f.settings.aud ? static_cast<size_t>(f.settings.frames) : 0U);
    }
}

TEST(CodecFixtureTest, I420ClipFromLavfi)
{
    const std::vector<uint8_t> clip = dodada_fixture::MakeI420Clip(g_dir->Path(), "testsrc2", 176, 144, 30);
    ASSERT_EQ(clip.size(), 176U * 144 * 3 / 2 * 30);
    const std::vector<std::string> md5 = dodada_fixture::I420FrameMd5(clip, 176, 144);
    ASSERT_EQ(md5.size(), 30U);
    EXPECT_NE(md5[0], md5[1]);
}

}  // namespace
