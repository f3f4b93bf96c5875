// Frames payloaded by GStreamer (rtph264pay / rtph265pay with aggregation,
// RFC 4571-framed by rtpstreampay) and by ffmpeg's RTP muxer (UDP to our
// socket on 127.0.0.1) are judged complete with the reference check,
// rebuilt, and decode to the source stream's frames.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "codec_fixture.h"
#include "hevc_idr_w_radl.h"
#include "scratch_dir.h"
#include "vrtp/frame/frame_build.h"
#include "vrtp/packet/rtp_receiver.h"
#include "vrtp_test_log.h"

namespace {

using dodada_fixture::EncodeSettings;
using dodada_fixture::VideoCodec;
using Bytes = std::vector<uint8_t>;

// Bounds each RunBounded call, that is the remux and the GStreamer pipeline; the live ffmpeg
// sender is bounded by the receive loop in ThroughFfmpeg instead.
constexpr int kPeerTimeoutMs = 60000;

// One peer run. The name also becomes the test name suffix and the scratch file names, so it must
// be unique and hold only letters, digits and underscores. GStreamer gets mtu as it is, while
// ffmpeg gets it plus the 12 bytes of the fixed RTP header: 1400 turns into pkt_size=1412.
struct PeerCase {
    std::string name;
    VideoCodec codec;
    int refs;
    uint32_t mtu;
    bool gstreamer;  // else ffmpeg's RTP muxer over UDP
};

// ffmpeg's RTP muxer sends the Matroska file's frames to a UDP socket of
// ours on 127.0.0.1; the datagrams in arrival order.
std::vector<Bytes> ThroughFfmpeg(const std::string &mkv, uint32_t mtu)
{
    std::vector<Bytes> out;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    // GoogleTest's ASSERT macros need a function returning void, so a failed socket is recorded
    // here and the early return is written out.
    EXPECT_GE(fd, 0);
    if (fd < 0) {
        return out;
    }
    // 4 MiB, so that a burst of fragments can wait in the kernel while the loop is busy; UDP drops
    // what does not fit. The result is ignored because the size is only a request.
    const int buffer = 4 << 20;
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    // The port is left at zero, so the kernel picks a free one and getsockname reads it back for
    // the URL. Binding has to come before ffmpeg starts, or its first datagrams would find no
    // socket.
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    const std::string url = "rtp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) +
                            "?pkt_size=" + std::to_string(mtu + 12);
    dodada_fixture::ChildProcess ffmpeg;
    // With -re ffmpeg sends at the stream's own frame rate instead of as fast as it can read,
    // which keeps the socket buffer from overrunning. Payload type 96 has to match params.pt in
    // the test.
    EXPECT_TRUE(ffmpeg.Start({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-re", "-i", mkv, "-c",
                              "copy", "-an", "-payload_type", "96", "-f", "rtp", url}));
    int code = 0;
    bool ended = false;
    // Each round reads until the socket has been quiet for 100 ms and only then asks whether
    // ffmpeg ended.
    for (int i = 0; i < 600 && !ended; ++i) {  // at most 60 s
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, 100) > 0) {
            // recv cuts off whatever exceeds the buffer, so it must stay larger than the largest
            // datagram, 1412 bytes in the cases below.
            Bytes d(2048);
            const ssize_t got = recv(fd, d.data(), d.size(), 0);
            if (got <= 0) {
                break;
            }
            d.resize(static_cast<size_t>(got));
            out.push_back(std::move(d));
        }
        ended = ffmpeg.Wait(0, code);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(code, 0);
    close(fd);
    return out;
}

class FrameBuildPeerTest : public ::testing::TestWithParam<PeerCase> {
protected:
    dodada_scratch::ScratchDir m_dir{"framebuildgst"};
};

// The datagrams of an RFC 4571 stream.
std::vector<Bytes> Unframe(const Bytes &framed)
{
    std::vector<Bytes> out;
    size_t at = 0;
    // Each record is a two-byte big-endian length and then that many bytes: 0x05 0x78 announces
    // 1400, so the next record starts 1402 bytes on. A record cut short at the end is dropped.
    while (at + 2 <= framed.size()) {
        const size_t length = (static_cast<size_t>(framed[at]) << 8) | framed[at + 1];
        if (at + 2 + length > framed.size()) {
            break;
        }
        out.emplace_back(framed.begin() + static_cast<std::ptrdiff_t>(at + 2),
                         framed.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
        at += 2 + length;
    }
    return out;
}

TEST_P(FrameBuildPeerTest, PayloadsRebuildToTheSourceFrames)
{
    const PeerCase &c = GetParam();
    const bool h264 = c.codec == VideoCodec::H264;
    EncodeSettings s{c.name, c.codec, c.refs, 1, false, 12, 176, 144, 30, ":weightp=0", ":info=0"};
    Bytes stream = dodada_fixture::MakeStream(m_dir.Path(), s);
    ASSERT_FALSE(stream.empty());
    if (!h264) {
        // Done before the file is written, so the peers and the reference decode at the end work
        // from the same bytes.
        vrtp_test::RewriteIdrNLpAsIdrWRadl(stream);
    }
    const std::string in = m_dir.Path() + "/" + c.name + (h264 ? ".h264" : ".h265");
    const std::string out = m_dir.Path() + "/" + c.name + ".rtpstream";
    ASSERT_TRUE(dodada_fixture::WriteFileBytes(in, stream));
    // Matroska gives every access unit its own time, so each frame gets
    // its own RTP timestamp.
    const std::string mkv = m_dir.Path() + "/" + c.name + ".mkv";
    ASSERT_EQ(dodada_fixture::RunBounded({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-r", "30",
                                          "-f", h264 ? "h264" : "hevc", "-i", in, "-c", "copy", mkv},
                                         kPeerTimeoutMs),
              0);
    std::vector<Bytes> datagrams;
    if (!c.gstreamer) {
        datagrams = ThroughFfmpeg(mkv, c.mtu);
    } else {
    // rtpstreampay puts the length before each packet; without it the file would not show where
    // packets end. The zero-latency mode asks for the aggregates expected below.
    const std::vector<std::string> argv = {
        "gst-launch-1.0", "-q", "filesrc", "location=" + mkv, "!", "matroskademux", "!",
        h264 ? "h264parse" : "h265parse", "!", h264 ? "rtph264pay" : "rtph265pay", "aggregate-mode=zero-latency",
        "config-interval=-1", "mtu=" + std::to_string(c.mtu), "pt=96", "!", "rtpstreampay", "!", "filesink",
        "location=" + out};
    ASSERT_EQ(dodada_fixture::RunBounded(argv, kPeerTimeoutMs, "", m_dir.Path() + "/gst.err"), 0);
    datagrams = Unframe(dodada_fixture::ReadFileBytes(out));
    }
    ASSERT_FALSE(datagrams.empty());

    // Group by timestamp in arrival (= sequence) order, as the jitter buffer will.
    auto builder = vrtp::FrameBuild::Create(false, h264 ? VRTP_CODEC_H264 : VRTP_CODEC_H265);
    vrtp::RtpReceiver receiver;
    VrtpRtpParams params{};
    params.pt = 96;
    receiver.SetRtpParams(params);
    // packets and wrappers own the objects, while frames holds plain pointers into them, so both
    // must outlive every use of frames.
    std::vector<std::unique_ptr<vrtp::RtpPacket>> packets;
    std::vector<std::unique_ptr<vrtp::PacketWrapper>> wrappers;
    std::vector<vrtp::FramePacketList> frames;
    bool sawAggregate = false;
    bool sawFragment = false;
    for (const Bytes &d : datagrams) {
        auto packet = std::make_unique<vrtp::RtpPacket>();
        vrtp::ResetRtpPacket(*packet);
        Bytes copy = d;
        ASSERT_EQ(receiver.InputPacket(copy.data(), static_cast<uint32_t>(copy.size()), *packet), 0);
        vrtp::PacketParseInfo info{};
        if (builder->ParsePacket(packet->payload, packet->payloadLength, info) != 0) {
            continue;  // a unit type the receive side does not take
        }
        // H.264 keeps the type in the low five bits (0x7c gives 28, a fragment), H.265 in the six
        // bits below the top one (0x62 gives 49, a fragment). 24 and 48 are the aggregates.
        const uint32_t type = h264 ? (packet->payload[0] & 0x1f) : ((packet->payload[0] >> 1) & 0x3f);
        sawAggregate = sawAggregate || type == (h264 ? 24U : 48U);
        sawFragment = sawFragment || type == (h264 ? 28U : 49U);
        // The builder is later handed only the packet list, so the parse results must travel in
        // the packet.
        packet->nalType = info.nalType;
        packet->firstPkt = info.firstPkt;
        packet->firstMb = info.firstMb;
        auto wrapper = std::make_unique<vrtp::PacketWrapper>();
        wrapper->m_buffer = packet.get();
        // A timestamp differing from the previous kept packet's opens a new frame. The empty test
        // must come first, since back() needs an element.
        if (frames.empty() || frames.back().back()->m_buffer->timestamp != packet->timestamp) {
            frames.emplace_back();
        }
        frames.back().push_back(wrapper.get());
        wrappers.push_back(std::move(wrapper));
        packets.push_back(std::move(packet));
    }
    if (c.gstreamer) {
        EXPECT_TRUE(sawAggregate);
    }
    EXPECT_TRUE(sawFragment);
    // A merged or split frame would show up here, before any is built.
    ASSERT_EQ(frames.size(), 30U);

    vrtp_test::TestLog::Install(VRTP_LOG_ERROR);
    Bytes rebuilt;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(builder->IsFrameComplete(frames[i], false, true), vrtp::FRAME_COMPLETE)
            << "frame " << i << " " << ::testing::PrintToString(vrtp_test::TestLog::Get().Lines());
        VrtpFrameInfo frame{};
        ASSERT_EQ(builder->BuildFrame(frames[i], frame, true), 0) << "frame " << i;
        // Frees the built frame at the end of each round, so its bytes are appended to rebuilt
        // first.
        std::unique_ptr<uint8_t[]> release(frame.data);
        rebuilt.insert(rebuilt.end(), frame.data, frame.data + frame.length);
    }
    const std::vector<std::string> expected = dodada_fixture::DecodeFrameMd5(stream, c.codec);
    // Without this count, two failed decodes giving empty lists would compare equal.
    ASSERT_EQ(expected.size(), 30U);
    EXPECT_EQ(dodada_fixture::DecodeFrameMd5(rebuilt, c.codec), expected);
}

// Each codec meets each peer twice, the 300-byte limit forcing many more fragments than 1400.
INSTANTIATE_TEST_SUITE_P(Peers, FrameBuildPeerTest,
                         ::testing::Values(PeerCase{"avc_ref1_gst", VideoCodec::H264, 1, 1400, true},
                                           PeerCase{"avc_ref3_small_gst", VideoCodec::H264, 3, 300, true},
                                           PeerCase{"hevc_ref1_gst", VideoCodec::H265, 1, 1400, true},
                                           PeerCase{"hevc_ref3_small_gst", VideoCodec::H265, 3, 300, true},
                                           PeerCase{"avc_ref1_ffmpeg", VideoCodec::H264, 1, 1400, false},
                                           PeerCase{"avc_ref3_small_ffmpeg", VideoCodec::H264, 3, 300, false},
                                           PeerCase{"hevc_ref1_ffmpeg", VideoCodec::H265, 1, 1400, false},
                                           PeerCase{"hevc_ref3_small_ffmpeg", VideoCodec::H265, 3, 300, false}),
                         [](const ::testing::TestParamInfo<PeerCase> &info) { return info.param.name; });

}  // namespace
