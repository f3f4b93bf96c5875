// The relay path of a stream made from an enable record: a send
// connection's packets go into the relay stream's RecvRtpPacket; with a
// packetiser and a frame builder the frames are rebuilt and packetised
// again (this stream's SSRC, its own sequence numbers and divide length),
// without them each packet is forwarded as it came. A receive connection
// takes the relay's output and GetFrame must give the source's frames.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "common/program_scratch.h"
#include "scratch_dir.h"
#include "vrtp/stream/vrtp_stream_impl.h"
#include "vrtp_test_log.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSourceSsrc = 0x0A0B0C0D;
constexpr uint32_t kRelaySsrc = 0x31415926;
constexpr uint32_t kStep = 3000;
// Well below the source's 1000, so rebuilt frames must split into more packets than the source
// sent.
constexpr uint32_t kRelayDivideLen = 400;

dodada_test::ProgramScratch<std::vector<Bytes>> g_scratch("vrtp_relay");

// 176x144 H.264, 20 frames with a key frame every 10, several packets each.
const std::vector<Bytes> &Frames()
{
    // An empty list means nothing has been encoded yet; later calls return the stored frames.
    if (g_scratch.Items()->empty()) {
        dodada_fixture::EncodeSettings s;
        s.name = "relay264";
        s.frames = 20;
        s.keyint = 10;
        s.x264Extra = ":weightp=0";
        // Random noise compresses badly, which keeps even the predicted frames large.
        s.filter = "noise=alls=20:allf=t";
        *g_scratch.Items() = dodada_fixture::SplitAccessUnits(dodada_fixture::MakeStream(g_scratch.Path(), s),
                                                              dodada_fixture::VideoCodec::H264);
    }
    return *g_scratch.Items();
}

// The units that cross the link (SEI and delimiters are never sent).
std::vector<Bytes> Units(const Bytes &bytes)
{
    std::vector<Bytes> out;
    for (const auto &span : dodada_fixture::SplitNalUnits(bytes.data(), bytes.size())) {
        // The low five bits of the first byte are the H.264 unit type: 0x67 gives 7, a parameter
        // set, which is kept; 6 is SEI and 9 a delimiter. Source and received frames go through
        // the same filter before they are compared.
        const uint32_t type = bytes[span.offset] & 0x1FU;
        if (type != 6 && type != 9) {
            out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(span.offset),
                             bytes.begin() + static_cast<std::ptrdiff_t>(span.offset + span.size));
        }
    }
    return out;
}

// Keeps RTP in the order of sending. RTCP is left out, so a report does not restart the quiet
// count in Drain or show up among the relayed packets.
class RecordingOutput : public ConnectionOutputCallback {
public:
    int32_t SendPacket(VrtpPacketId &, VrtpPacketInfo &info) override
    {
        if (info.isRtcp == 0) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_packets.emplace_back(info.data, info.data + info.length);
        }
        return 0;
    }
    int32_t SendPacketReserved(VrtpPacketId &, VrtpPacketInfo &) override { return 0; }
    // Returns a copy made under the lock, so the caller can walk it while more packets are
    // recorded.
    std::vector<Bytes> Packets()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_packets;
    }

private:
    std::mutex m_lock;
    std::vector<Bytes> m_packets;
};

// Runs the connection's process step until its output has stayed the same
// for 20 steps (pacing hands packets out over a few milliseconds).
void Drain(VrtpConnection &connection, RecordingOutput &output)
{
    // Output counts as finished after 20 steps in a row without a new packet, so a call takes at
    // least about 20 ms. The cap of 5000 steps ends the wait if packets never stop coming.
    size_t last = output.Packets().size();
    int quiet = 0;
    for (int step = 0; step < 5000 && quiet < 20; ++step) {
        connection.ProcessInternalEvent(nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const size_t now = output.Packets().size();
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
}

void SetUpStream(VrtpStream *stream, uint32_t divideLen, uint32_t localSsrc, uint32_t remoteSsrc)
{
    VrtpStreamAttr attr{2, 1};
    stream->SetAttr(attr);
    VrtpRtpParams rtp{};
    rtp.pt = 96;
    rtp.maxDivideLen = divideLen;
    stream->SetRtpParams(rtp);
    VrtpCodecParams codec{VRTP_CODEC_H264, 0, 1000, 0};
    stream->SetCodecParams(codec);
    // FEC and ARQ are both off: nothing is lost on the way here, and the tests can compare the
    // packets without repair traffic among them.
    VrtpErrorCorrectionParams ec{static_cast<VrtpFecType>(0), 0, 1000, 0, 1, 0};
    stream->SetErrorCorrectionParams(ec);
    VrtpSsrc local{localSsrc, localSsrc};
    stream->SetSendSsrc(local);
    VrtpSsrc remote{remoteSsrc, remoteSsrc};
    stream->SetReceiveSsrc(remote);
}

void Pace(VrtpConnection &connection)
{
    VrtpPacingParams pacing{1, 5000, 500};
    VrtpPacingPriorityParams priority{1, 1.0F, 1.0F, 1.0F, 1.0F};
    connection.SetPacingParams(pacing);
    connection.SetPacingPriorityParams(2, priority);
}

// The source's packets: a send connection with divide length 1000; made
// once per program.
std::vector<Bytes> MakeSourcePackets()
{
    // Declared before the connection that holds its address, so it is destroyed after it.
    RecordingOutput output;
    std::unique_ptr<VrtpConnection> sender(VrtpConnection::Create(1, VRTP_DIRECTION_SEND));
    Pace(*sender);
    sender->RegisterPacketOutputCallback(&output);
    VrtpStream *stream = sender->CreateStream(1);
    SetUpStream(stream, 1000, kSourceSsrc, 0x7777);
    stream->SetSendBandwidth(5000);
    for (size_t i = 0; i < Frames().size(); ++i) {
        Bytes copy = Frames()[i];
        VrtpFrameInfo frame{};
        frame.data = copy.data();
        frame.length = static_cast<uint32_t>(copy.size());
        frame.bufSize = frame.length;
        // Timestamps start at zero, so dividing by kStep gives the frame index directly; frame 5
        // carries 15000.
        frame.timestamp = static_cast<uint32_t>(i) * kStep;
        frame.payloadType = 96;
        EXPECT_EQ(stream->InputFrame(frame), 0);
        // Emptying the pacer after each frame means the next one is put in only when the earlier
        // packets are out.
        Drain(*sender, output);
    }
    return output.Packets();
}

const std::vector<Bytes> &SourcePackets()
{
    // Built on the first call, so a failed expectation while making the packets is reported in
    // whichever test asks first.
    static const std::vector<Bytes> packets = MakeSourcePackets();
    return packets;
}

struct RelayRun {
    std::vector<Bytes> out;  // the relay's RTP in sending order
    uint32_t framesInput = 0;
    uint32_t refused = 0;
};

// Feeds the datagrams to one relay stream and collects what it sends, how many it refused and how
// many frames it counted.
RelayRun Relay(const std::vector<Bytes> &in, VrtpStreamEnabled enabled)
{
    RecordingOutput output;
    VrtpConnectionEnabled connectionEnabled{1, 0, 0};
    std::unique_ptr<VrtpConnection> relay(VrtpConnection::Create(3, connectionEnabled));
    Pace(*relay);
    relay->RegisterPacketOutputCallback(&output);
    VrtpStream *stream = relay->CreateStream(5, enabled);
    // The relay listens for the source's SSRC and has its own for sending.
    SetUpStream(stream, kRelayDivideLen, kRelaySsrc, kSourceSsrc);
    stream->SetSendBandwidth(5000);
    RelayRun run;
    for (const Bytes &datagram : in) {
        Bytes copy = datagram;
        VrtpPacketInfo info{};
        info.data = copy.data();
        info.length = static_cast<uint32_t>(copy.size());
        info.size = info.length;
        // Called on the implementation class, since relayed packets do not enter through the
        // connection.
        if (static_cast<vrtp::VrtpStreamImpl *>(stream)->RecvRtpPacket(info) != 0) {
            ++run.refused;
        }
        // The relay stream has no receive components: the connection's
        // input path does not reach it.
        EXPECT_EQ(stream->InputPacket(info), -1);
        // The top bit of the second RTP byte is the marker on a frame's last packet. If that
        // packet was removed, there is no drain here, and the next frame's packets follow at once.
        if ((datagram[1] & 0x80) != 0) {
            Drain(*relay, output);  // after each frame's marker packet
        }
    }
    // Covers input that does not end on a marker, such as a list cut off after a few packets.
    Drain(*relay, output);
    VrtpSendStatistic stat{};
    stream->GetSendStatistics(stat);
    run.framesInput = stat.framesInput;
    run.out = output.Packets();
    return run;
}

// The receive connection's frames out of the given datagrams, by frame index.
std::map<size_t, Bytes> Receive(const std::vector<Bytes> &datagrams, uint32_t remoteSsrc)
{
    // Gives the receiver's reports somewhere to go; its contents are not read.
    RecordingOutput rtcp;
    std::unique_ptr<VrtpConnection> receiver(VrtpConnection::Create(2, VRTP_DIRECTION_RECV));
    Pace(*receiver);
    receiver->RegisterPacketOutputCallback(&rtcp);
    VrtpStream *stream = receiver->CreateStream(2);
    SetUpStream(stream, 1000, 0x5555, remoteSsrc);
    VrtpJitterBufferParams jb{3, 0};
    stream->SetJitterBufferParams(jb);
    std::map<size_t, Bytes> frames;
    // Takes frames until GetFrame has none left, releasing each buffer after the copy. The info is
    // cleared each round so that no freed pointer is passed back in.
    auto pull = [&] {
        VrtpFrameInfo frame{};
        while (stream->GetFrame(frame) == 1 && frame.data != nullptr) {
            frames[frame.timestamp / kStep].assign(frame.data, frame.data + frame.length);
            delete[] frame.data;
            frame = VrtpFrameInfo{};
        }
    };
    for (const Bytes &datagram : datagrams) {
        Bytes copy = datagram;
        VrtpPacketInfo info{};
        info.data = copy.data();
        info.length = static_cast<uint32_t>(copy.size());
        info.size = info.length;
        EXPECT_EQ(receiver->InputPacket(nullptr, info), 0);
        receiver->ProcessInternalEvent(nullptr, 0);
        pull();
    }
    // Ends early once all 20 frames are there. When a frame is missing on purpose the count is
    // never reached, and the loop runs all 3000 steps, at least 3 s.
    for (int step = 0; step < 3000 && frames.size() < Frames().size(); ++step) {
        receiver->ProcessInternalEvent(nullptr, 0);
        pull();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return frames;
}

// The SSRC is bytes 8 to 11 of the RTP header, high byte first; the packet must hold at least 12
// bytes.
uint32_t Ssrc(const Bytes &p)
{
    return (static_cast<uint32_t>(p[8]) << 24) | (static_cast<uint32_t>(p[9]) << 16) |
           (static_cast<uint32_t>(p[10]) << 8) | p[11];
}

uint16_t Sequence(const Bytes &p)
{
    return static_cast<uint16_t>((p[2] << 8) | p[3]);
}

// Turns on the frame builder and the packetiser together with RTP and RTCP parsing and building.
// Fields not named here stay zero.
VrtpStreamEnabled RebuildingRelay()
{
    VrtpStreamEnabled e{};
    e.enableBuild = 1;
    e.enableDivide = 1;
    e.enableRtpBuild = 1;
    e.enableRtpParse = 1;
    e.enableRtcpBuild = 1;
    e.enableRtcpParse = 1;
    return e;
}

class StreamRelayTest : public ::testing::Test {
protected:
    void SetUp() override { vrtp_test::TestLog::Install(VRTP_LOG_WARNING); }
    void TearDown() override { vrtp_test::TestLog::Install(VRTP_LOG_NONE); }
};

TEST_F(StreamRelayTest, RebuildsFramesAndPacketisesThemAgain)
{
    const std::vector<Bytes> &source = SourcePackets();
    ASSERT_GT(source.size(), Frames().size());
    const RelayRun run = Relay(source, RebuildingRelay());
    EXPECT_EQ(run.refused, 0U);
    EXPECT_EQ(run.framesInput, Frames().size());
    // Packetised again: the relay's SSRC, consecutive sequence numbers, its
    // own smaller divide length (more packets than the source sent).
    ASSERT_GT(run.out.size(), source.size());
    for (size_t i = 0; i < run.out.size(); ++i) {
        EXPECT_EQ(Ssrc(run.out[i]), kRelaySsrc);
        // At most 414 bytes: the 12 of the fixed RTP header, the divide length of 400, and 2 more.
        EXPECT_LE(run.out[i].size(), 12U + kRelayDivideLen + 2U);
        if (i > 0) {
            // The cast makes the check hold across the wrap, where 0 follows 65535.
            EXPECT_EQ(Sequence(run.out[i]), static_cast<uint16_t>(Sequence(run.out[i - 1]) + 1));
        }
    }
    const std::map<size_t, Bytes> frames = Receive(run.out, kRelaySsrc);
    // Stops here if a frame is missing, as the loop below looks only at frames that arrived.
    ASSERT_EQ(frames.size(), Frames().size());
    for (const auto &[index, bytes] : frames) {
        EXPECT_EQ(Units(bytes), Units(Frames()[index])) << "frame " << index;
    }
}

TEST_F(StreamRelayTest, AFrameWithoutItsMarkerIsNotJoinedToTheNext)
{
    // A copy, because the shared packets must stay whole for the other tests.
    std::vector<Bytes> source = SourcePackets();
    // Take out the marker packet of frame 5.
    size_t removed = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        const uint32_t ts = (static_cast<uint32_t>(source[i][4]) << 24) | (static_cast<uint32_t>(source[i][5]) << 16) |
                            (static_cast<uint32_t>(source[i][6]) << 8) | source[i][7];
        // Frame 5 has timestamp 15000. Its other packets stay in, so the relay holds an unfinished
        // frame when frame 6 begins.
        if (ts == 5 * kStep && (source[i][1] & 0x80) != 0) {
            source.erase(source.begin() + static_cast<std::ptrdiff_t>(i));
            ++removed;
            break;
        }
    }
    // Guards against a vacuous pass: without the removal the rest would test an ordinary relay
    // run.
    ASSERT_EQ(removed, 1U);
    const RelayRun run = Relay(source, RebuildingRelay());
    // 19 of the 20 frames are counted; had the remains of frame 5 been joined to frame 6, the
    // comparison below would show it.
    EXPECT_EQ(run.framesInput, Frames().size() - 1);
    const std::map<size_t, Bytes> frames = Receive(run.out, kRelaySsrc);
    EXPECT_EQ(frames.count(5), 0U);
    // Frames 6 to 9 are predicted from earlier ones, so the receiver may hold back until the key
    // frame at 10; either outcome is accepted.
    EXPECT_TRUE(frames.count(6) == 1 || frames.count(10) == 1);
    for (const auto &[index, bytes] : frames) {
        EXPECT_EQ(Units(bytes), Units(Frames()[index])) << "frame " << index;
    }
}

TEST_F(StreamRelayTest, WithoutBuilderAndPacketiserPacketsGoOnAsTheyCame)
{
    const std::vector<Bytes> &source = SourcePackets();
    // The builder and packetiser flags stay zero, which selects plain forwarding.
    VrtpStreamEnabled forward{};
    forward.enableRtpParse = 1;
    forward.enableRtpBuild = 1;
    const RelayRun run = Relay(source, forward);
    EXPECT_EQ(run.refused, 0U);
    // Frames are counted in forwarding too, although none is rebuilt.
    EXPECT_EQ(run.framesInput, Frames().size());
    // Whole packets are compared, so the source's SSRC and sequence numbers must survive even
    // though the relay was given an SSRC of its own.
    EXPECT_EQ(run.out, source);

    // Without an RTP parser nothing is relayed.
    VrtpStreamEnabled none{};
    none.enableRtpBuild = 1;
    const RelayRun refused = Relay(std::vector<Bytes>(source.begin(), source.begin() + 3), none);
    // Each of the three packets is turned away with a nonzero result, and nothing reaches the
    // output.
    EXPECT_EQ(refused.refused, 3U);
    EXPECT_TRUE(refused.out.empty());
}

}  // namespace
