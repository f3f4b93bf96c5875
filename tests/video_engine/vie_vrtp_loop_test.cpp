// The video engine over the RTP stack between two channel pairs on
// 127.0.0.1: an upstream pair (encoder channel with its encoder, RTCP-only
// companion) on a send connection and a downstream pair (RTCP-only
// companion, decoder channel) on a receive connection, made and joined by
// the channel manager of net-adapt mode 1. x264 access units given to the
// encoder's SendData go through the stream, "VrtpProc", the channel's
// SendPackets, its sender and UDP transport; a socket reader hands what
// arrives to the manager's packet entries as the network interface does
// (RTP into the receive connection, RTCP by data type), and the decoding
// thread takes the frames out of the stream into the pass-through coding
// fake. The way back carries RTCP: key-frame requests reach the encoder.
// Streams are removed and connections deleted while frames flow.
#include <gtest/gtest.h>
#include <poll.h>

#include <string>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "annexb_split.h"
#include "channel_fixture.h"
#include "codec_fixture.h"
#include "common/fake_video_encoder_coding.h"
#include "fake_encoder_processing.h"
#include "scratch_dir.h"
#include "trace_capture.h"
#include "udp_test_util.h"
#include "video_engine/common/vie_id.h"
#include "video_engine/core/vie_vrtp_channel_manager.h"

namespace {

using vme_engine::ViEChannelManager;
using vme_engine::ViEChannelManagerReadScope;
using vme_engine::VieVrtpChannelManager;
using vme_engine::ViEVrtpChannel;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kFirstTs = 90000;
constexpr uint32_t kTsStep = 3000;
constexpr uint32_t kUpSsrc = 0x1111;
constexpr uint32_t kDownSsrc = 0x2222;

struct Source {
    std::vector<Bytes> units;  // access units
    std::vector<bool> key;
};

// The NAL units that travel (the stack leaves out delimiters and SEI).
std::vector<Bytes> TravellingUnits(const Bytes &frame)
{
    std::vector<Bytes> out;
    for (const auto &span : dodada_fixture::SplitNalUnits(frame.data(), frame.size())) {
        const uint8_t type = frame[span.offset] & 0x1F;
        if (type != 6 && type != 9) {
            out.emplace_back(frame.begin() + static_cast<std::ptrdiff_t>(span.offset),
                             frame.begin() + static_cast<std::ptrdiff_t>(span.offset + span.size));
        }
    }
    return out;
}

const Source &Frames()
{
    static const Source source = [] {
        dodada_scratch::ScratchDir dir("vie_vrtp_loop");
        dodada_fixture::EncodeSettings s;
        s.name = "vrtp_loop";
        s.frames = 60;
        s.keyint = 30;
        s.x264Extra = ":weightp=0";
        Source out;
        out.units = dodada_fixture::SplitAccessUnits(dodada_fixture::MakeStream(dir.Path(), s),
                                                     dodada_fixture::VideoCodec::H264);
        for (const Bytes &au : out.units) {
            bool key = false;
            for (const Bytes &unit : TravellingUnits(au)) {
                key = key || (unit[0] & 0x1F) == 5;
            }
            out.key.push_back(key);
        }
        return out;
    }();
    return source;
}

// Two datagram sockets (RTP port, RTCP port = RTP + 1).
struct PortPair {
    PortPair() : port(vme_test::FreePortPair()), rtp("127.0.0.1", port), rtcp("127.0.0.1", port + 1) {}
    uint16_t port;
    vme_test::PlainSocket rtp;
    vme_test::PlainSocket rtcp;
};

class VrtpLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GE(Frames().units.size(), 60u);
        vme_engine::SetEncoderCodingFactory(vme_test::FakeEncoderCodingRegistry::Create);
        vme_engine::SetEncoderProcessingFactoryForTest(vme_test::FakeEncoderProcessing::Create);
        ASSERT_EQ(vme_engine::ViEConnection::InitRtpStack(), 0);
        manager_.reset(ViEChannelManager::CreateByNetAdaptMode(1, 1, 1));
        ASSERT_NE(manager_, nullptr);
        manager_->SetModuleProcessThread(env_.processThread);
        ASSERT_EQ(manager_->CreateChannel(upEncoder_, 0), 0);
        ASSERT_EQ(manager_->CreateDecChannel(upCompanion_, 2), 0);
        ASSERT_EQ(manager_->CreateChannel(downCompanion_, 2), 0);
        ASSERT_EQ(manager_->CreateDecChannel(downDecoder_, 0), 0);
        ASSERT_EQ(manager_->ConnectEncDecChannel(upEncoder_, upCompanion_), 0);
        ASSERT_EQ(manager_->ConnectEncDecChannel(downCompanion_, downDecoder_), 0);

        vme_engine::NetATESendParam send{};
        send.payloadType = 96;
        send.maxPacketLength = 1100;
        send.antiLossMode = 20;  // retransmissions
        send.packetStoreTimeMs = 1000;
        send.codecFamily = 1;
        manager_->SetNetATESendParam(upEncoder_, send);
        vme_engine::NetATERecvParam recv{};
        recv.payloadType = 96;
        recv.codecFamily = 1;
        recv.protectType = 20;
        manager_->SetNetATERecvParam(downDecoder_, recv);

        ViEChannelManagerReadScope scope(*manager_);
        Up()->SetLocalSSRC(kUpSsrc, kUpSsrc);
        DownCompanion()->SetLocalSSRC(kDownSsrc, kDownSsrc);
        vme_engine::VideoCodec receive{};
        receive.codecType = static_cast<vme_engine::VideoCodecType>(1);
        receive.width = 320;
        receive.height = 240;
        ASSERT_EQ(Down()->SetReceiveCodec(receive), 0);
        // The encoder channels send from sockets of their own to the reader's
        // ports (the decoder channel receives through the manager).
        ASSERT_EQ(Up()->SetLocalReceiver(vme_test::FreePortPair(), 0, "127.0.0.1"), 0);
        ASSERT_EQ(Up()->SetSendDestination("127.0.0.1", 0, toDecoder_.port, toDecoder_.port + 1, 0, 0), 0);
        ASSERT_EQ(DownCompanion()->SetLocalReceiver(vme_test::FreePortPair(), 0, "127.0.0.1"), 0);
        ASSERT_EQ(
            DownCompanion()->SetSendDestination("127.0.0.1", 0, toEncoder_.port, toEncoder_.port + 1, 0, 0), 0);
        Down()->SetReceiveType(true);
    }

    void TearDown() override
    {
        StopReader();
        manager_.reset();
        vme_engine::SetEncoderProcessingFactoryForTest(nullptr);
        vme_engine::SetEncoderCodingFactory(nullptr);
    }

    ViEVrtpChannel *Channel(int32_t id)
    {
        ViEChannelManagerReadScope scope(*manager_);
        return static_cast<ViEVrtpChannel *>(scope.Channel(id));
    }
    ViEVrtpChannel *Up() { return Channel(upEncoder_); }
    ViEVrtpChannel *UpCompanion() { return Channel(upCompanion_); }
    ViEVrtpChannel *DownCompanion() { return Channel(downCompanion_); }
    ViEVrtpChannel *Down() { return Channel(downDecoder_); }
    vme_engine::ViEEncoder *Encoder()
    {
        ViEChannelManagerReadScope scope(*manager_);
        return scope.Encoder(upEncoder_);
    }
    vme_test::FakeCodingModule *DecoderModule() { return env_.Module(downDecoder_); }
    vme_test::FakeEncoderCodingModule *EncoderModule()
    {
        return vme_test::FakeEncoderCodingRegistry::Find(vme_engine::ViEId(1, upEncoder_));
    }

    // Joins both pairs: a send connection with the upstream pair, a receive
    // connection with the downstream pair; both sides learn the peer's SSRC.
    void Join()
    {
        ASSERT_EQ(manager_->CreateConnection(sendConnection_, 0), 0);
        ASSERT_EQ(manager_->CreateConnection(recvConnection_, 1), 0);
        vme_engine::VrtpConnectionBweSettings bwe{0, 3000, 100, 5000, static_cast<uint32_t>(sendConnection_), 0};
        ASSERT_EQ(Vrtp().SetBweParams(bwe), 0);
        bwe.connectionId = static_cast<uint32_t>(recvConnection_);
        bwe.connectionType = 1;
        ASSERT_EQ(Vrtp().SetBweParams(bwe), 0);
        ASSERT_EQ(manager_->AddConnectionStream(sendConnection_, 0, upEncoder_, upCompanion_), 0);
        ASSERT_EQ(manager_->AddConnectionStream(recvConnection_, 1, downCompanion_, downDecoder_), 0);
        ASSERT_EQ(Up()->SetRemoteSSRC(kDownSsrc, kDownSsrc), 0);
        ASSERT_EQ(Down()->SetRemoteSSRC(kUpSsrc, kUpSsrc), 0);
    }

    VieVrtpChannelManager &Vrtp() { return static_cast<VieVrtpChannelManager &>(*manager_); }

    // The network interface's part: datagrams to the decoder side go into
    // the manager for the decoder channel (RTP and the sender's RTCP), those
    // to the encoder side for the upstream companion (feedback, data type 2).
    void StartReader()
    {
        ViEVrtpChannel *decoder = Down();
        ViEVrtpChannel *companion = UpCompanion();
        reader_ = std::thread([this, decoder, companion] {
            uint8_t buffer[2048];
            pollfd fds[3] = {{toDecoder_.rtp.Fd(), POLLIN, 0},
                             {toDecoder_.rtcp.Fd(), POLLIN, 0},
                             {toEncoder_.rtcp.Fd(), POLLIN, 0}};
            while (!stopReader_.load()) {
                if (poll(fds, 3, 5) <= 0) {
                    continue;
                }
                for (int i = 0; i < 3; ++i) {
                    if ((fds[i].revents & POLLIN) == 0) {
                        continue;
                    }
                    const ssize_t got = recv(fds[i].fd, buffer, sizeof(buffer), 0);
                    if (got <= 0) {
                        continue;
                    }
                    if (i == 0) {
                        ++rtpIn_;
                        rtpBytesIn_ += static_cast<uint64_t>(got);
                        (void)manager_->ReceivedRTPPacket(decoder, buffer, static_cast<int32_t>(got));
                    } else if (i == 1) {
                        (void)manager_->ReceivedRTCPPacket(decoder, buffer, static_cast<int32_t>(got), 0);
                    } else {
                        ++feedbackIn_;
                        (void)manager_->ReceivedRTCPPacket(companion, buffer, static_cast<int32_t>(got), 1);
                    }
                }
            }
        });
    }
    void StopReader()
    {
        stopReader_.store(true);
        if (reader_.joinable()) {
            reader_.join();
        }
    }

    // Frame index through the encoder's SendData, paced at 30 fps.
    int32_t SendFrame(size_t index)
    {
        const Source &source = Frames();
        const Bytes &au = source.units[index % source.units.size()];
        int32_t dropNext = 0;
        const auto type = source.key[index % source.units.size()] ? vme_engine::kVideoFrameKey
                                                                  : vme_engine::kVideoFrameDelta;
        return Encoder()->SendData(type, 96, kFirstTs + static_cast<uint32_t>(index) * kTsStep, 0, 0, 0, au.data(), 0,
                                   0, 0, static_cast<uint32_t>(au.size()), 0, nullptr, &dropNext, 0, 176, 144);
    }

    vme_test::ChannelEnvironment env_;
    std::unique_ptr<ViEChannelManager> manager_;
    int32_t upEncoder_ = -1;
    int32_t upCompanion_ = -1;
    int32_t downCompanion_ = -1;
    int32_t downDecoder_ = -1;
    int32_t sendConnection_ = -1;
    int32_t recvConnection_ = -1;
    PortPair toDecoder_;
    PortPair toEncoder_;
    std::thread reader_;
    std::atomic<bool> stopReader_{false};
    std::atomic<uint32_t> rtpIn_{0};
    std::atomic<uint64_t> rtpBytesIn_{0};
    std::atomic<uint32_t> feedbackIn_{0};
};

TEST_F(VrtpLoopTest, FramesCrossTwoChannelPairsIntactAndKeyFrameRequestsReachTheEncoder)
{
    Join();
    StartReader();
    ASSERT_EQ(Down()->StartReceive(), 0);
    ASSERT_EQ(Up()->StartSend(0), 0);
    const Source &source = Frames();
    auto next = std::chrono::steady_clock::now();
    for (size_t i = 0; i < source.units.size(); ++i) {
        EXPECT_EQ(SendFrame(i), 0) << i;
        next += std::chrono::milliseconds(33);
        std::this_thread::sleep_until(next);
    }
    vme_test::FakeCodingModule *decoder = DecoderModule();
    ASSERT_NE(decoder, nullptr);
    ASSERT_TRUE(vme_test::WaitUntil([&] { return decoder->HandedFrames().size() >= source.units.size(); }, 30))
        << [&] {
               std::string arrived;
               for (const auto &frame : decoder->HandedFrames()) {
                   arrived += std::to_string((frame.timeStamp - kFirstTs) / kTsStep) + " ";
               }
               return arrived;
           }();
    for (const auto &frame : decoder->HandedFrames()) {
        const uint32_t index = (frame.timeStamp - kFirstTs) / kTsStep;
        ASSERT_LT(index, source.units.size());
        EXPECT_EQ(TravellingUnits(frame.data), TravellingUnits(source.units[index])) << index;
        // The stack marks key frames 1 and slices 3: the coding module's 0
        // and 3.
        EXPECT_EQ(frame.frameType, source.key[index] ? 0 : 3) << index;
        EXPECT_EQ(frame.payloadType, 96) << index;
    }
    EXPECT_GT(rtpIn_.load(), source.units.size());

    // The decoder asks for a key frame: a FIR goes back over the downstream
    // companion's socket into the send connection and reaches the encoder
    // (once per response interval; the channels are older than that).
    vme_test::FakeEncoderCodingModule *encoderModule = EncoderModule();
    ASSERT_NE(encoderModule, nullptr);
    decoder->keyFrameNeeded.store(true);
    EXPECT_TRUE(vme_test::WaitUntil([&] { return encoderModule->With([&] { return encoderModule->keyRequests; }) >= 1; },
                                    30));
    EXPECT_GT(feedbackIn_.load(), 0u);

    EXPECT_EQ(Up()->StopSend(), 0);
    EXPECT_EQ(SendFrame(0), 0);  // paused: taken, nothing sent
    EXPECT_EQ(Down()->StopReceive(), 0);

    // Every RTP datagram handed to the manager counts in the decoder
    // channel's receive quality-log record, though none passes its receiver.
    StopReader();
    vme_engine::ChrRcvRtpRtcpStatistics receive{};
    ASSERT_EQ(Down()->GetChrRcvRtpRtcpStatistics(receive), 0);
    EXPECT_EQ(receive.rcvPkts, rtpIn_.load());
    EXPECT_EQ(receive.rcvBytes, rtpBytesIn_.load());
}

}  // namespace

namespace {

// Frames keep flowing from a thread of their own (the encoder's delivery
// thread in the engine); indices go on increasing.
class FrameFeeder {
public:
    explicit FrameFeeder(const std::function<int32_t(size_t)> &send)
        : thread_([this, send] {
              for (size_t i = 0; !stop_.load(); ++i) {
                  (void)send(i);
                  sent_.store(i + 1);
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          })
    {
    }
    ~FrameFeeder()
    {
        stop_.store(true);
        thread_.join();
    }
    size_t Sent() const { return sent_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<size_t> sent_{0};
    std::thread thread_;
};

TEST_F(VrtpLoopTest, StreamsAndConnectionsGoWhileFramesFlow)
{
    Join();
    StartReader();
    ASSERT_EQ(Down()->StartReceive(), 0);
    ASSERT_EQ(Up()->StartSend(0), 0);
    vme_test::FakeCodingModule *decoder = DecoderModule();
    ASSERT_NE(decoder, nullptr);
    {
        FrameFeeder feeder([this](size_t i) { return SendFrame(i); });
        ASSERT_TRUE(vme_test::WaitUntil([&] { return decoder->HandedFrames().size() >= 5; }, 30));
        // Both pairs leave their connections while the encoder's thread,
        // "VrtpProc", the reader and the decoding thread use the streams.
        ASSERT_EQ(manager_->RemoveConnectionStream(sendConnection_, 0, upEncoder_, upCompanion_), 0);
        ASSERT_EQ(manager_->RemoveConnectionStream(recvConnection_, 1, downCompanion_, downDecoder_), 0);
        EXPECT_EQ(Up()->GetVrtpStream(), nullptr);
        EXPECT_EQ(Down()->GetVrtpStream(), nullptr);
        EXPECT_EQ(Down()->GetStreamId(), 0u);
        // Removing again finds no stream.
        EXPECT_EQ(manager_->RemoveConnectionStream(sendConnection_, 0, upEncoder_, upCompanion_), -1);
        const size_t sent = feeder.Sent();
        ASSERT_TRUE(vme_test::WaitUntil([&] { return feeder.Sent() > sent + 3; }, 30));

        // Joined again (the send-side settings reach a stream while the
        // channel does not send), frames come through again from the next
        // key frame.
        const size_t before = decoder->HandedFrames().size();
        ASSERT_EQ(Up()->StopSend(), 0);
        ASSERT_EQ(manager_->AddConnectionStream(sendConnection_, 0, upEncoder_, upCompanion_), 0);
        ASSERT_EQ(manager_->AddConnectionStream(recvConnection_, 1, downCompanion_, downDecoder_), 0);
        ASSERT_EQ(Up()->SetRemoteSSRC(kDownSsrc, kDownSsrc), 0);
        ASSERT_EQ(Down()->SetRemoteSSRC(kUpSsrc, kUpSsrc), 0);
        ASSERT_EQ(Up()->StartSend(0), 0);
        EXPECT_TRUE(vme_test::WaitUntil([&] { return decoder->HandedFrames().size() >= before + 5; }, 30));

        // The connections go with their streams still joined.
        EXPECT_EQ(manager_->DeleteConnection(sendConnection_, 0), 0);
        EXPECT_EQ(manager_->DeleteConnection(recvConnection_, 1), 0);
        EXPECT_EQ(Up()->GetVrtpStream(), nullptr);
        EXPECT_EQ(Down()->GetVrtpStream(), nullptr);
        EXPECT_EQ(manager_->DeleteConnection(sendConnection_, 0), -1);
        const size_t later = feeder.Sent();
        ASSERT_TRUE(vme_test::WaitUntil([&] { return feeder.Sent() > later + 3; }, 30));
    }
    EXPECT_EQ(SendFrame(0), -1);  // no stream
    StopReader();
    EXPECT_EQ(Down()->StopReceive(), 0);
    // A joined channel deleted while its connection runs leaves it first.
    int32_t connection = -1;
    ASSERT_EQ(manager_->CreateConnection(connection, 0), 0);
    ASSERT_EQ(manager_->AddConnectionStream(connection, 0, upEncoder_, upCompanion_), 0);
    {
        FrameFeeder feeder([this](size_t i) { return SendFrame(i); });
        ASSERT_TRUE(vme_test::WaitUntil([&] { return feeder.Sent() > 3; }, 30));
        ASSERT_EQ(manager_->DeleteDecChannel(upCompanion_), 0);
        EXPECT_EQ(Up()->GetVrtpStream(), nullptr);
        EXPECT_EQ(vme_engine::ViEConnection::GetConnection(0, static_cast<uint32_t>(connection))->StreamCount(), 0u);
    }
}

TEST_F(VrtpLoopTest, ConcurrentStreamsDrawDistinctIdsAndARefusedStreamBindsNothing)
{
    int32_t connection = -1;
    ASSERT_EQ(manager_->CreateConnection(connection, 0), 0);
    int32_t secondEncoder = -1;
    int32_t secondCompanion = -1;
    ASSERT_EQ(manager_->CreateChannel(secondEncoder, 0), 0);
    ASSERT_EQ(manager_->CreateDecChannel(secondCompanion, 2), 0);
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> ready{0};
        int32_t results[2] = {-1, -1};
        auto add = [&](int slot, int32_t enc, int32_t dec) {
            ++ready;
            while (ready.load() < 2) {
            }
            results[slot] = manager_->AddConnectionStream(connection, 0, enc, dec);
        };
        std::thread first(add, 0, upEncoder_, upCompanion_);
        std::thread second(add, 1, secondEncoder, secondCompanion);
        first.join();
        second.join();
        ASSERT_EQ(results[0], 0);
        ASSERT_EQ(results[1], 0);
        EXPECT_NE(Up()->GetStreamId(), Channel(secondEncoder)->GetStreamId()) << round;
        ASSERT_EQ(manager_->RemoveConnectionStream(connection, 0, upEncoder_, upCompanion_), 0);
        ASSERT_EQ(manager_->RemoveConnectionStream(connection, 0, secondEncoder, secondCompanion), 0);
    }

    // The stack's stream table full: the pair is refused and holds nothing.
    std::shared_ptr<vme_engine::ViEConnection> holder =
        vme_engine::ViEConnection::GetConnection(0, static_cast<uint32_t>(connection));
    ASSERT_NE(holder, nullptr);
    std::vector<VrtpStream *> filling;
    for (uint32_t i = 0; i < VRTP_MAX_STREAMS; ++i) {
        VrtpStream *stream = holder->Stack()->CreateStream(1000 + i);
        ASSERT_NE(stream, nullptr);
        filling.push_back(stream);
    }
    EXPECT_EQ(manager_->AddConnectionStream(connection, 0, upEncoder_, upCompanion_), -1);
    EXPECT_EQ(Up()->GetVrtpStream(), nullptr);
    EXPECT_EQ(UpCompanion()->GetVrtpStream(), nullptr);
    EXPECT_EQ(holder->StreamCount(), 0u);
    ASSERT_EQ(Up()->StartSend(0), 0);
    EXPECT_EQ(SendFrame(0), -1);
    EXPECT_EQ(manager_->RemoveConnectionStream(connection, 0, upEncoder_, upCompanion_), -1);
    for (VrtpStream *stream : filling) {
        EXPECT_EQ(holder->Stack()->DeleteStream(stream), 0);
    }
    holder.reset();
    EXPECT_EQ(manager_->AddConnectionStream(connection, 0, upEncoder_, upCompanion_), 0);
    EXPECT_NE(Up()->GetVrtpStream(), nullptr);
}

// Padding data set on the sending encoder channel reaches the decoder
// channel through the manager's RTP entry: the stream type (id 2) with
// every packet, the service stream id (id 1) with key-frame packets.
TEST_F(VrtpLoopTest, PaddingDataCrossesWithThePackets)
{
    Join();
    StartReader();
    ASSERT_EQ(Down()->StartReceive(), 0);
    ASSERT_EQ(Up()->StartSend(0), 0);
    ASSERT_EQ(Vrtp().SetChannelFlag(upEncoder_, 1), 0);
    ASSERT_EQ(Vrtp().UpdateRtpStreamTypePadding(upEncoder_, 1), 0);
    ASSERT_EQ(manager_->SetNetATERTPExtHeadStreamID(upEncoder_, 0, 9, 0x0102030405060708ULL), 0);
    FrameFeeder feeder([this](size_t i) { return SendFrame(i); });
    EXPECT_TRUE(vme_test::WaitUntil([&] { return Down()->StreamType() == 1; }, 30));
    EXPECT_TRUE(vme_test::WaitUntil([&] { return Down()->StreamIdLastest() == 0x0102030405060708ULL; }, 30));
    ASSERT_EQ(Vrtp().UpdateRtpStreamTypePadding(upEncoder_, 0), 0);
    EXPECT_TRUE(vme_test::WaitUntil([&] { return Down()->StreamType() == 0; }, 30));
}

}  // namespace

namespace {

Bytes RtpHeader(uint8_t payloadType, uint32_t ssrc, size_t length = 100)
{
    Bytes packet(length, 0x11);
    packet[0] = 0x80;
    packet[1] = payloadType;
    packet[2] = 0;
    packet[3] = 1;
    for (int i = 0; i < 4; ++i) {
        packet[4 + i] = 0;
        packet[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    }
    return packet;
}

TEST_F(VrtpLoopTest, ManagerRoutesPacketsByPayloadTypeAndDataType)
{
    vme_test::TraceCapture trace;
    Join();
    // A pair already joined is not joined a second time.
    EXPECT_EQ(manager_->AddConnectionStream(sendConnection_, 0, upEncoder_, upCompanion_), -1);
    // A pair that fits neither direction of the connection.
    EXPECT_EQ(manager_->AddConnectionStream(recvConnection_, 1, upEncoder_, upCompanion_), -1);
    EXPECT_TRUE(trace.WaitForText("Add stream failed."));
    EXPECT_EQ(manager_->AddConnectionStream(recvConnection_ + 100, 1, downCompanion_, downDecoder_), -1);
    EXPECT_EQ(manager_->RemoveConnectionStream(sendConnection_, 1, upEncoder_, upCompanion_), -1);

    // A second payload type mapped to H.265 (the last mapping, H.264, is the
    // codec until a packet says otherwise).
    vme_engine::NetATERecvParam recv{};
    recv.payloadType = 97;
    recv.codecFamily = 2;
    manager_->SetNetATERecvParam(downDecoder_, recv);
    recv.payloadType = 96;
    recv.codecFamily = 1;
    manager_->SetNetATERecvParam(downDecoder_, recv);
    VrtpCodecParams codec{};
    Down()->GetCodecParams(codec);
    ASSERT_EQ(codec.codecType, VRTP_CODEC_H264);

    ViEChannelManagerReadScope scope(*manager_);
    auto received = [&] {
        VrtpConnectionRecvStatistic statistics{};
        EXPECT_EQ(Vrtp().GetRecvNetInfoStatistics(recvConnection_, &statistics), 0);
        return statistics.totalPacketNum;
    };
    const uint32_t before = received();
    // Unknown payload type: counted, the codec kept, the packet still goes
    // into the connection.
    Bytes unknown = RtpHeader(100, kUpSsrc);
    (void)manager_->ReceivedRTPPacket(Down(), unknown.data(), static_cast<int32_t>(unknown.size()));
    EXPECT_EQ(Down()->UnknownPayloadTypeCount(), 1u);
    Down()->GetCodecParams(codec);
    EXPECT_EQ(codec.codecType, VRTP_CODEC_H264);
    EXPECT_EQ(received(), before + 1);
    // The H.265 payload type switches the codec.
    Bytes h265 = RtpHeader(97, kUpSsrc);
    (void)manager_->ReceivedRTPPacket(Down(), h265.data(), static_cast<int32_t>(h265.size()));
    Down()->GetCodecParams(codec);
    EXPECT_EQ(codec.codecType, VRTP_CODEC_H265);
    EXPECT_EQ(Down()->GetRecvPayloadType(), 97);
    EXPECT_EQ(Down()->UnknownPayloadTypeCount(), 1u);
    EXPECT_EQ(received(), before + 2);
    // Too short for an RTP header: nothing.
    EXPECT_EQ(manager_->ReceivedRTPPacket(Down(), h265.data(), 11), -1);

    // RTCP: a data-type-2 channel's goes to the send connection of its
    // connection id, a data-type-0 channel's to the receive connection.
    // A receiver report with one block (32 bytes).
    Bytes report(32, 0);
    report[0] = 0x81;
    report[1] = 201;
    report[3] = 7;
    report[6] = 0x22;
    report[7] = 0x22;
    report[11] = 0x11;
    EXPECT_EQ(manager_->ReceivedRTCPPacket(UpCompanion(), report.data(), 32, 1), 0);
    EXPECT_EQ(manager_->ReceivedRTCPPacket(Down(), report.data(), 32, 0), 0);
    trace.Clear();
    EXPECT_EQ(manager_->ReceivedRTCPPacket(Down(), report.data(), 32, 1), -1);
    EXPECT_TRUE(trace.WaitForText("is null"));
    // A channel without a stream takes no RTCP.
    int32_t lone = -1;
    ASSERT_EQ(manager_->CreateDecChannel(lone, 2), 0);
    EXPECT_EQ(manager_->ReceivedRTCPPacket(Channel(lone), report.data(), 32, 1), -1);
    EXPECT_TRUE(trace.WaitForText("vrtpStream is null"));
}

}  // namespace
