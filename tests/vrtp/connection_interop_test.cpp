// Independent RTP peers through the connections' public interface:
//  - GStreamer payloads a fixture (rtph264pay / rtph265pay) and sends it
//    over UDP on 127.0.0.1 into a receive connection's socket; the frames
//    of GetFrame decode (libavcodec) to the source's frames, MD5 for MD5;
//  - a send connection's packets (paced, as handed to its output callback)
//    go to ffmpeg reading an SDP description, which decodes them to the
//    source's frames.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "codec_fixture.h"
#include "common/program_scratch.h"
#include "frame_md5.h"
#include "hevc_idr_w_radl.h"
#include "rtp_peers.h"
#include "scratch_dir.h"
#include "vrtp/interface/vrtp_interface.h"

namespace {

using Bytes = std::vector<uint8_t>;
using dodada_fixture::VideoCodec;

// Runs H.264 and H.265 video between the connections and two independent RTP programs and compares
// the MD5 of every decoded frame with the source's. GetFixture encodes the source once per codec
// and both tests share the result. In the receive test one thread steps the connection, one feeds
// it the socket's datagrams and one collects frames; in the send test the main thread enters
// frames while another steps the connection and RecordingOutput keeps the packets. The threads are
// stopped and joined before the final results are read.
constexpr int kPeerTimeoutMs = 60000;
constexpr uint32_t kSsrc = 0x2468ACE0;
constexpr uint32_t kFrames = 30;

struct Fixture {
    Bytes stream;
    std::vector<Bytes> accessUnits;
    std::vector<std::string> md5;
};

dodada_test::ProgramScratch<std::map<int, Fixture>> g_scratch("vrtp_conn_interop");

// Builds the codec's entry on first use. The returned reference stays valid when the other codec
// is added, since a std::map does not move its elements.
const Fixture &GetFixture(VideoCodec codec)
{
    const int key = static_cast<int>(codec);
    auto found = g_scratch.Items()->find(key);
    if (found != g_scratch.Items()->end()) {
        return found->second;
    }
    dodada_fixture::EncodeSettings s;
    s.name = codec == VideoCodec::H264 ? "interop264" : "interop265";
    s.codec = codec;
    s.frames = static_cast<int>(kFrames);
    s.keyint = 15;
    s.x264Extra = ":weightp=0";
    s.x265Extra = ":info=0";
    Fixture f;
    f.stream = dodada_fixture::MakeStream(g_scratch.Path(), s);
    if (codec == VideoCodec::H265) {
        // Done before the stream is split and decoded, so that the access units, the MD5 list and
        // the bytes sent all describe the same stream.
        vrtp_test::RewriteIdrNLpAsIdrWRadl(f.stream);
    }
    f.accessUnits = dodada_fixture::SplitAccessUnits(f.stream, codec);
    f.md5 = dodada_fixture::DecodeFrameMd5(f.stream, codec);
    return g_scratch.Items()->emplace(key, std::move(f)).first->second;
}

VrtpCodecType Codec(VideoCodec codec)
{
    return codec == VideoCodec::H264 ? VRTP_CODEC_H264 : VRTP_CODEC_H265;
}

// gtest builds the test's name from this, so it must be unique for each parameter and hold only
// letters, digits and underscores.
std::string CodecName(const ::testing::TestParamInfo<VideoCodec> &info)
{
    return info.param == VideoCodec::H264 ? "H264" : "H265";
}

// A remoteSsrc of 0 leaves the receive SSRC unset, for a peer whose SSRC is not known beforehand.
void ConfigureStream(VrtpStream *stream, VideoCodec codec, uint32_t localSsrc, uint32_t remoteSsrc)
{
    VrtpStreamAttr attr{2, 1};
    stream->SetAttr(attr);
    VrtpRtpParams rtp{};
    rtp.pt = 96;
    rtp.maxDivideLen = 1000;
    stream->SetRtpParams(rtp);
    VrtpCodecParams params{Codec(codec), 0, 1000, 0};
    stream->SetCodecParams(params);
    VrtpErrorCorrectionParams ec{static_cast<VrtpFecType>(0), 1, 1000, 0, 1, 0};
    stream->SetErrorCorrectionParams(ec);
    VrtpSsrc local{localSsrc, localSsrc};
    stream->SetSendSsrc(local);
    if (remoteSsrc != 0) {
        VrtpSsrc remote{remoteSsrc, remoteSsrc};
        stream->SetReceiveSsrc(remote);
    }
}

std::unique_ptr<VrtpConnection> MakeConnection(uint32_t id, VrtpConnectionDirection direction)
{
    std::unique_ptr<VrtpConnection> c(VrtpConnection::Create(id, direction));
    VrtpPacingParams pacing{1, 3000, 500};
    VrtpPacingPriorityParams priority{1, 1.0F, 1.0F, 1.0F, 1.0F};
    c->SetPacingParams(pacing);
    c->SetPacingPriorityParams(2, priority);
    return c;
}

// Steps the connection about once a millisecond until stop is set. The connection must outlive the
// thread that runs this; stop is read between steps, so a join waits for at most one step and its
// sleep.
void ProcessLoop(VrtpConnection *connection, const std::atomic<bool> &stop)
{
    while (!stop.load()) {
        connection->ProcessInternalEvent(nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class ConnectionInteropTest : public ::testing::TestWithParam<VideoCodec> {};

// Drops RTCP; the far end here is a file or an ffmpeg that needs none.
class NoOutput : public ConnectionOutputCallback {
public:
    int32_t SendPacket(VrtpPacketId &, VrtpPacketInfo &) override { return 0; }
    int32_t SendPacketReserved(VrtpPacketId &, VrtpPacketInfo &) override { return 0; }
};

TEST_P(ConnectionInteropTest, GstreamerPayloadsDecodeFromGetFrame)
{
    const VideoCodec codec = GetParam();
    const bool h264 = codec == VideoCodec::H264;
    const Fixture &f = GetFixture(codec);
    ASSERT_EQ(f.md5.size(), kFrames);
    const std::string name = h264 ? "gst264" : "gst265";
    const std::string in = g_scratch.Path() + "/" + name + (h264 ? ".h264" : ".h265");
    const std::string mkv = g_scratch.Path() + "/" + name + ".mkv";
    ASSERT_TRUE(dodada_fixture::WriteFileBytes(in, f.stream));
    // Matroska gives every access unit its own time, so each frame gets its
    // own RTP timestamp, and udpsink sends them at the frame rate.
    ASSERT_EQ(dodada_fixture::RunBounded({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-r", "30",
                                          "-f", h264 ? "h264" : "hevc", "-i", in, "-c", "copy", mkv},
                                         kPeerTimeoutMs),
              0);

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // 4 MiB, room for bursts while the input thread is not reading. The kernel may grant less,
    // which is no failure here.
    const int bufferBytes = 4 << 20;
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof(bufferBytes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port was left at 0, so the system picks a free one; getsockname then writes it into
    // address, from which the sender's port argument is made. Binding before the peer starts lets
    // the socket queue its first datagrams.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length), 0);

    NoOutput output;
    std::unique_ptr<VrtpConnection> receiver = MakeConnection(2, VRTP_DIRECTION_RECV);
    receiver->RegisterPacketOutputCallback(&output);
    VrtpStream *stream = receiver->CreateStream(7);
    // GStreamer picks its own SSRC: the lone stream takes it and adopts it.
    ConfigureStream(stream, codec, 0x1357, 0);
    VrtpJitterBufferParams jb{3, 0};
    stream->SetJitterBufferParams(jb);

    std::atomic<bool> stop{false};
    std::atomic<uint32_t> datagrams{0};
    std::thread process(ProcessLoop, receiver.get(), std::cref(stop));
    std::thread input([&] {
        uint8_t buffer[2048];
        while (!stop.load()) {
            pollfd p{fd, POLLIN, 0};
            // The 5 ms limit brings the thread back to look at stop even when no datagram arrives;
            // a bare recv would block the join below.
            if (poll(&p, 1, 5) <= 0) {
                continue;
            }
            const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
            if (got <= 0) {
                continue;
            }
            VrtpPacketInfo info{};
            info.data = buffer;
            info.length = static_cast<uint32_t>(got);
            info.size = info.length;
            info.isRtcp = 0;
            ++datagrams;
            (void)receiver->InputPacket(nullptr, info);
        }
    });
    std::mutex framesLock;
    Bytes rebuilt;
    uint32_t frames = 0;
    std::thread decoding([&] {
        while (!stop.load()) {
            VrtpFrameInfo frame{};
            if (stream->GetFrame(frame) == 1 && frame.data != nullptr) {
                std::lock_guard<std::mutex> hold(framesLock);
                rebuilt.insert(rebuilt.end(), frame.data, frame.data + frame.length);
                ++frames;
                // The caller owns the array GetFrame handed out, so it is freed once its bytes are
                // appended. The continue then asks for the next frame at once, without the sleep.
                delete[] frame.data;
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    // An mtu of 800 makes larger frames span several packets, and config-interval=-1 repeats the
    // parameter sets with every IDR frame.
    const std::vector<std::string> argv = {
        "gst-launch-1.0", "-q", "filesrc", "location=" + mkv, "!", "matroskademux", "!",
        h264 ? "h264parse" : "h265parse", "!", h264 ? "rtph264pay" : "rtph265pay", "aggregate-mode=zero-latency",
        "config-interval=-1", "mtu=800", "pt=96", "!", "udpsink", "host=127.0.0.1",
        "port=" + std::to_string(ntohs(address.sin_port)), "sync=true"};
    // The exit code is kept and checked only after the threads are joined: a failing ASSERT
    // returns from the test, and destroying a std::thread that was not joined ends the whole
    // program.
    const int code = dodada_fixture::RunBounded(argv, kPeerTimeoutMs, "", g_scratch.Path() + "/" + name + ".err");
    // The last frames wait in the jitter buffer for their play-out time.
    for (int waited = 0; waited < 10000; waited += 20) {
        {
            std::lock_guard<std::mutex> hold(framesLock);
            if (frames == kFrames) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop = true;
    for (std::thread *t : {&process, &input, &decoding}) {
        t->join();
    }
    // Closed after the input thread has ended, since it would otherwise poll a closed or reused
    // descriptor.
    close(fd);
    ASSERT_EQ(code, 0) << dodada_fixture::PeerErrorText(g_scratch.Path() + "/" + name + ".err");
    EXPECT_GT(datagrams.load(), kFrames);
    EXPECT_EQ(frames, kFrames);
    EXPECT_EQ(dodada_fixture::DecodeFrameMd5(rebuilt, codec), f.md5);
    receiver.reset();
}

// Records the RTP a send connection puts out, with the frame each belongs
// to (from its timestamp).
class RecordingOutput : public ConnectionOutputCallback {
public:
    // May run while the test thread polls Count, hence the lock. The RTP timestamp lies big-endian
    // in bytes 4 to 7; at 90000 ticks and 30 frames a second a frame lasts 3000, so 21000 belongs
    // to frame 7. Bytes and frame number are added together, keeping the two lists in step. RTCP
    // is left out and so is not counted.
    int32_t SendPacket(VrtpPacketId &, VrtpPacketInfo &info) override
    {
        if (info.isRtcp != 0) {
            return 0;
        }
        std::lock_guard<std::mutex> hold(lock);
        const uint32_t timestamp = (static_cast<uint32_t>(info.data[4]) << 24) |
                                   (static_cast<uint32_t>(info.data[5]) << 16) |
                                   (static_cast<uint32_t>(info.data[6]) << 8) | info.data[7];
        packets.bytes.emplace_back(info.data, info.data + info.length);
        packets.frame.push_back(timestamp / 3000U);
        return 0;
    }
    int32_t SendPacketReserved(VrtpPacketId &, VrtpPacketInfo &) override { return 0; }
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return packets.bytes.size();
    }

    std::mutex lock;
    dodada_fixture::RtpPackets packets;
};

TEST_P(ConnectionInteropTest, FfmpegDecodesTheSendConnectionsPackets)
{
    const VideoCodec codec = GetParam();
    const Fixture &f = GetFixture(codec);
    ASSERT_EQ(f.md5.size(), kFrames);
    RecordingOutput output;
    std::unique_ptr<VrtpConnection> sender = MakeConnection(1, VRTP_DIRECTION_SEND);
    sender->RegisterPacketOutputCallback(&output);
    VrtpStream *stream = sender->CreateStream(3);
    ConfigureStream(stream, codec, kSsrc, 0x9999);
    stream->SetSendBandwidth(3000);
    std::atomic<bool> stop{false};
    std::thread process(ProcessLoop, sender.get(), std::cref(stop));
    size_t sentBefore = 0;
    for (size_t i = 0; i < f.accessUnits.size(); ++i) {
        // The frame record takes a writable pointer, and the cached fixture serves both tests, so
        // each access unit is passed as a copy.
        Bytes copy = f.accessUnits[i];
        VrtpFrameInfo frame{};
        frame.data = copy.data();
        frame.length = static_cast<uint32_t>(copy.size());
        frame.bufSize = frame.length;
        // Multiples of 3000 from 0, which RecordingOutput divides back into the index i.
        frame.timestamp = static_cast<uint32_t>(i * 3000);
        frame.payloadType = 96;
        ASSERT_EQ(stream->InputFrame(frame), 0) << i;
        // Pacing hands the frame out within a few steps; wait until it did.
        for (int waited = 0; waited < 5000 && output.Count() == sentBefore; waited += 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The wait above ends with the frame's first packet. This pause lets the rest go out
        // before the count is taken as the next baseline; a late packet of frame i would otherwise
        // end the wait for frame i + 1 too early.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sentBefore = output.Count();
    }
    stop = true;
    process.join();
    VrtpSendStatistic stat{};
    stream->GetSendStatistics(stat);
    // With the stepping thread joined, both counts are final; they must agree, so no packet the
    // connection counted went past the recording.
    ASSERT_EQ(output.Count(), stat.totalPacketNum);
    dodada_fixture::RtpPeerSession session;
    session.dir = g_scratch.Path();
    session.name = codec == VideoCodec::H264 ? "ffmpeg264" : "ffmpeg265";
    session.codec = codec;
    session.payloadType = 96;
    session.ssrc = kSsrc;
    session.timeoutMs = kPeerTimeoutMs;
    std::string error;
    const std::vector<std::string> frames = dodada_fixture::RtpThroughFfmpeg(session, output.packets, &error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(frames, f.md5);
}

INSTANTIATE_TEST_SUITE_P(Codecs, ConnectionInteropTest, ::testing::Values(VideoCodec::H264, VideoCodec::H265),
                         CodecName);

}  // namespace
