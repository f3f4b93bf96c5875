// The channel over the RTP stack against a recording stream: the padding
// data on the wire and its parse, the receive-stream status, the send path
// (pause, codec types, protection types, the frames-sent callback, the
// bandwidth probe, the 1500-byte packet limit, frame types), the
// application hooks whose lengths come back (a length beyond the buffer
// drops the frame), the decode step, the stream notifications' key-frame
// rate limit on a test clock, the pacing report that makes an overfull
// stream drop every second frame, and the connection's send outside its
// lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channel_fixture.h"
#include "common/fake_video_encoder_coding.h"
#include "fake_encoder_processing.h"
#include "tick_clock_fixture.h"
#include "trace_capture.h"
#include "udp_test_util.h"
#include "video_engine/channel/channel_clock.h"
#include "video_engine/channel/stream_notify_impl.h"
#include "video_engine/channel/vie_connection.h"
#include "video_engine/channel/vie_encoder.h"
#include "video_engine/channel/vie_vrtp_channel.h"
#include "video_engine/core/vie_vrtp_channel_manager.h"

namespace {

using vme_engine::ViEVrtpChannel;
using Bytes = std::vector<uint8_t>;

// A stream that records what the channel gives it and answers GetFrame
// from a script.
class RecordingStream : public VrtpStream {
public:
    int32_t SetAttr(VrtpStreamAttr &attr) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        this->attr = attr;
        return 0;
    }
    int32_t SetRtpParams(VrtpRtpParams &params) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        rtp = params;
        return 0;
    }
    int32_t SetSendSsrc(VrtpSsrc &ssrc) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        sendSsrc = ssrc;
        return 0;
    }
    int32_t SetReceiveSsrc(VrtpSsrc &) override { return 0; }
    int32_t SetServiceStreamID(uint64_t) override { return 0; }
    int32_t SetCodecParams(VrtpCodecParams &params) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        codec = params;
        return 0;
    }
    int32_t SetJitterBufferParams(VrtpJitterBufferParams &) override { return 0; }
    int32_t SetErrorCorrectionParams(VrtpErrorCorrectionParams &params) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ec = params;
        ++ecApplied;
        return 0;
    }
    void SetSendBandwidth(uint32_t bitrate) override { bandwidth.store(bitrate); }
    int32_t SetPacingClear(int32_t, int32_t) override
    {
        ++pacingClears;
        return 0;
    }
    void SetRemoteRecvInfo(VrtpRemoteReceiveInfo &) override {}
    int32_t InputFrame(VrtpFrameInfo &frame) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        frames.push_back({Bytes(frame.data, frame.data + frame.length), frame.timestamp, frame.frameType});
        return inputResult;
    }
    int32_t InputPacket(VrtpPacketInfo &) override { return -1; }
    void SendFir() override { ++firs; }
    void RegisterDataOutputCallback(StreamOutputCallback *) override {}
    void RegisterEventCallback(StreamEventEnabled &, StreamNotifyCallback *callback) override
    {
        notify.store(callback);
    }
    int32_t GetSendStatistics(VrtpSendStatistic &stat) override
    {
        stat = {};
        stat.packetRate = 33;
        stat.sendBitrate = 900;
        stat.redRate = 12;
        stat.rtt = 40;
        stat.remoteJitter = 7;
        stat.remoteLostRate = 3;
        stat.remoteCumulativeLost = 5;
        stat.remoteHighestSeq = 1234;
        stat.totalBits = 80000;
        stat.framesSent = 40;
        stat.sendBandwidth = 1500;
        stat.idrRequestsReceived = 2;
        stat.nackResent = 6;
        stat.framesLayer0 = 30;
        stat.framesLayer1 = 6;
        stat.framesLayer23 = 4;
        return 0;
    }
    int32_t GetReceiveStatistics(VrtpReceiveStatistic &stat) override
    {
        stat = {};
        stat.totalBits = 96000;
        stat.totalPacketNum = 11;
        stat.recvBitrate = 800;
        stat.lostRate = 2;
        stat.rtt = 41;
        stat.jitter = 6;
        stat.keyFramesOut = 3;
        stat.lostTotal = 9;
        stat.outFrames = 50;
        stat.outFramesLayer0 = 45;
        stat.outFramesLayer1 = 3;
        stat.outFramesLayer23 = 2;
        stat.failedBuilds = 1;
        return 0;
    }
    int32_t GetFrame(VrtpFrameInfo &frame) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (script.empty()) {
            return 0;
        }
        const Scripted next = script.front();
        script.erase(script.begin());
        if (next.result == 1) {
            if (next.data.size() > frame.bufSize) {
                return -2;
            }
            std::copy(next.data.begin(), next.data.end(), frame.data);
            frame.length = static_cast<uint32_t>(next.data.size());
            frame.frameType = next.frameType;
            frame.timestamp = next.timestamp;
        }
        return next.result;
    }
    void SetFrameRate(uint32_t rate) override { frameRate.store(rate); }

    struct Input {
        Bytes data;
        uint32_t timestamp;
        uint32_t frameType;
    };
    struct Scripted {
        int32_t result;
        Bytes data;
        uint32_t frameType;
        uint32_t timestamp;
    };
    std::vector<Input> Frames()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return frames;
    }
    void Script(const Scripted &entry)
    {
        std::lock_guard<std::mutex> guard(mutex);
        script.push_back(entry);
    }

    std::mutex mutex;
    VrtpStreamAttr attr{};
    VrtpRtpParams rtp{};
    VrtpSsrc sendSsrc{};
    VrtpCodecParams codec{};
    VrtpErrorCorrectionParams ec{};
    int ecApplied = 0;
    std::atomic<uint32_t> bandwidth{0};
    std::atomic<int> pacingClears{0};
    std::atomic<int> firs{0};
    std::atomic<uint32_t> frameRate{0};
    std::atomic<StreamNotifyCallback *> notify{nullptr};
    int32_t inputResult = 0;
    std::vector<Input> frames;
    std::vector<Scripted> script;
};

// An encoder link that records the stream notifications' effects.
class RecordingEncoder : public vme_engine::ViEChannelEncoder {
public:
    int32_t GetEncoder(vme_engine::VideoCodec &) override { return 0; }
    int32_t SendKeyFrame() override
    {
        ++keyFrames;
        return 0;
    }
    int32_t SetEncoderCb(const vme_engine::VideoCodec &, uint32_t) override { return 0; }
    int32_t SetBitrate(uint32_t bitrate, uint32_t packetRate) override
    {
        lastBitrate.store(bitrate);
        lastPacketRate.store(packetRate);
        return 0;
    }
    int32_t GetTargetFrameRate(int32_t &rate) override
    {
        rate = 24;
        return 0;
    }
    int32_t NotifyLtrEvent(uint32_t frameTs, uint32_t, uint8_t) override
    {
        ltrFrameTs.store(frameTs);
        return 0;
    }
    int32_t GetEncoderFrameRate(uint32_t &rate) override
    {
        rate = frameRate;
        return 0;
    }
    void SetNextDropAnswer(int32_t answer) override
    {
        if (answer == 1) {
            ++drops;
        }
    }
    void GetChosenSendSettings(uint32_t &width, uint32_t &height, uint32_t &rate) override
    {
        width = 640;
        height = 360;
        rate = 15;
    }
    std::atomic<int> keyFrames{0};
    std::atomic<uint32_t> lastBitrate{0};
    std::atomic<uint32_t> lastPacketRate{0};
    std::atomic<uint32_t> ltrFrameTs{0};
    std::atomic<int> drops{0};
    uint32_t frameRate = 25;
};

// A data hook that rewrites the frame and reports a chosen length.
class LengthHook : public vme_engine::DataHook {
public:
    explicit LengthHook(int64_t extra) : extra_(extra) {}
    int32_t OutputHookData(vme_engine::DataHookFrame &frame) override
    {
        ++calls;
        capacity = frame.bufferSize;
        for (uint32_t i = 0; i < frame.length; ++i) {
            frame.data[i] ^= 0x5A;
        }
        frame.length = static_cast<uint32_t>(extra_ < 0 ? frame.bufferSize - static_cast<uint32_t>(-extra_)
                                                        : frame.bufferSize + static_cast<uint32_t>(extra_));
        return 0;
    }
    void SetHookValues(uint64_t, uint32_t) override {}
    std::atomic<int> calls{0};
    uint32_t capacity = 0;

private:
    int64_t extra_;
};

// A transport that keeps what the sender hands it.
class RecordingTransport : public vme_engine::Transport {
public:
    int SendPacket(int, const void *data, int length) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        rtp.emplace_back(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + length);
        return length;
    }
    void Reset() override {}
    uint32_t UnsentPacketCount() override { return 0; }
    int SendRTCPPacket(int, const void *data, int length) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        rtcp.emplace_back(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + length);
        return length;
    }
    int32_t SetSendEnabled(int32_t) override { return 0; }
    int32_t SetMaxPacketLength(uint32_t) override { return 0; }
    int32_t SendFir(int) override { return 0; }
    std::mutex mutex;
    std::vector<Bytes> rtp;
    std::vector<Bytes> rtcp;
};

std::atomic<int64_t> g_nowUs{1000000000};
int64_t TestNowUs()
{
    return g_nowUs.load();
}

Bytes RtpPacket(size_t length, uint8_t firstByte = 0x80)
{
    Bytes packet(length, 0xAB);
    packet[0] = firstByte;
    packet[1] = 96;
    return packet;
}

class VrtpChannelTest : public ::testing::Test {
protected:
    std::unique_ptr<ViEVrtpChannel> Make(int32_t id, int32_t channelType, int32_t dataType)
    {
        auto channel = std::make_unique<ViEVrtpChannel>(id, 1, 1, *env_.processThread, channelType, dataType);
        EXPECT_EQ(channel->Init(), 0);
        return channel;
    }
    // An encoder channel bound to the recording stream, sending.
    std::unique_ptr<ViEVrtpChannel> Sender(bool start = true)
    {
        auto channel = Make(1, 0, 0);
        EXPECT_EQ(channel->RegisterVrtpStream(&stream_), 0);
        if (start) {
            EXPECT_EQ(channel->StartSend(0), 0);
        }
        return channel;
    }
    static int32_t Send(ViEVrtpChannel &channel, vme_engine::FrameType type, const Bytes &payload, uint32_t ts,
                        uint32_t width = 16, uint32_t height = 16)
    {
        return channel.SendData(type, 96, ts, 0, 0, 0, payload.data(), 0, 0, 0, static_cast<uint32_t>(payload.size()),
                                0, nullptr, nullptr, 0, width, height);
    }

    vme_test::TraceCapture trace_;
    vme_test::ChannelEnvironment env_;
    RecordingStream stream_;
};

// ---- Padding data ----

TEST_F(VrtpChannelTest, PaddingDataOnTheWire)
{
    const uint8_t id1[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t id2[1] = {2};
    struct Case {
        const char *name;
        bool enable;
        bool set1;
        bool set2;
        bool include1;
        size_t length;
        size_t grows;
    } cases[] = {
        {"both entries, id 1 included", true, true, true, true, 100, 14},
        {"enable flag 0", false, true, true, true, 100, 0},
        {"no entry", true, false, false, true, 100, 0},
        {"id 1 left out", true, true, true, false, 100, 2 + 2 + 1},
        {"only id 1, left out", true, true, false, false, 100, 0},
        {"packet too long for its padding", true, true, true, true, 1500 - 13, 0},
        {"packet just long enough", true, true, true, true, 1500 - 14, 14},
    };
    for (const Case &c : cases) {
        auto channel = Make(1, 0, 0);
        channel->SetChannelFlag(c.enable ? 1 : 0);
        if (c.set1) {
            ASSERT_EQ(channel->SetPaddingData(1, id1, 8), 0);
        }
        if (c.set2) {
            ASSERT_EQ(channel->SetPaddingData(2, id2, 1), 0);
        }
        uint8_t buffer[vme_engine::kVrtpSendBufferSize] = {};
        const Bytes packet = RtpPacket(c.length);
        std::copy(packet.begin(), packet.end(), buffer);
        const uint32_t length = channel->AddPaddingData(buffer, static_cast<uint32_t>(c.length), sizeof(buffer),
                                                        c.include1);
        EXPECT_EQ(length, c.length + c.grows) << c.name;
        EXPECT_EQ((buffer[0] & 0x20) != 0, c.grows != 0) << c.name;
        if (c.grows != 0) {
            EXPECT_EQ(buffer[length - 1], c.grows) << c.name;
            EXPECT_EQ(buffer[c.length], 0xBE) << c.name;
            EXPECT_EQ(buffer[c.length + 1], 0xDE) << c.name;
        }
        EXPECT_TRUE(std::equal(packet.begin() + 1, packet.end(), buffer + 1)) << c.name;
    }
    // The exact bytes of the first case.
    auto channel = Make(1, 0, 0);
    channel->SetChannelFlag(1);
    channel->SetPaddingData(1, id1, 8);
    channel->SetPaddingData(2, id2, 1);
    uint8_t buffer[vme_engine::kVrtpSendBufferSize] = {0x80, 96};
    const uint32_t length = channel->AddPaddingData(buffer, 12, sizeof(buffer), true);
    EXPECT_EQ(Bytes(buffer + 12, buffer + length),
              (Bytes{0xBE, 0xDE, 0x18, 1, 2, 3, 4, 5, 6, 7, 8, 0x21, 2, 14}));
}

TEST_F(VrtpChannelTest, ReceivedPaddingSetsResetsAndKeepsTheEntries)
{
    auto sender = Make(1, 0, 0);
    // An encoder channel keeps no change callback.
    EXPECT_TRUE(trace_.WaitForText("no need register padding callback"));
    auto receiver = Make(2, 1, 0);
    sender->SetChannelFlag(1);
    const uint8_t id1[8] = {0, 0, 0, 0, 0, 0, 1, 2};
    const uint8_t type1[1] = {1};
    sender->SetPaddingData(1, id1, 8);
    sender->SetPaddingData(2, type1, 1);
    uint8_t buffer[vme_engine::kVrtpSendBufferSize] = {0x80, 96};
    uint32_t length = sender->AddPaddingData(buffer, 40, sizeof(buffer), true);
    receiver->ParseRTPPadding(buffer, length);
    EXPECT_EQ(receiver->StreamType(), 1u);
    EXPECT_EQ(receiver->StreamIdLastest(), 0x0102u);

    struct Case {
        const char *name;
        Bytes padding;  // appended to a 40-byte packet with the P bit
        uint32_t streamType;
        const char *trace;
    } cases[] = {
        {"count 2", {0xBE, 0xDE, 0x02}, 1, "packet length invalid"},
        {"count above the packet", {0xBE, 0xDE, 0x21, 2, 200}, 1, "packet length invalid"},
        {"wrong marker", {0xBE, 0xDF, 0x21, 2, 5}, 1, "padding start flag invalid"},
        {"stream type out of range", {0xBE, 0xDE, 0x21, 5, 5}, 1, "streamType out of range:5"},
        {"empty element empties its entry", {0xBE, 0xDE, 0x20, 4}, 0, nullptr},
        {"stream type 2", {0xBE, 0xDE, 0x21, 2, 5}, 2, nullptr},
        {"element longer than the rest", {0xBE, 0xDE, 0x2F, 2, 5}, 0, nullptr},
    };
    for (const Case &c : cases) {
        // Start from stream type 1.
        receiver->SetPaddingData(2, type1, 1);
        trace_.Clear();
        Bytes packet = RtpPacket(40, 0xA0);
        packet.insert(packet.end(), c.padding.begin(), c.padding.end());
        receiver->ParseRTPPadding(packet.data(), static_cast<uint32_t>(packet.size()));
        EXPECT_EQ(receiver->StreamType(), c.streamType) << c.name;
        if (c.trace != nullptr) {
            EXPECT_TRUE(trace_.WaitForText(c.trace)) << c.name;
        }
    }
    // No P bit: every entry reset, the stream type back to 0.
    receiver->SetPaddingData(2, type1, 1);
    const Bytes plain = RtpPacket(40);
    receiver->ParseRTPPadding(plain.data(), static_cast<uint32_t>(plain.size()));
    EXPECT_EQ(receiver->StreamType(), 0u);
}

TEST_F(VrtpChannelTest, FreezeCalculationFollowsTheThreeValues)
{
    auto channel = Make(2, 1, 0);
    struct Case {
        uint8_t streamType;
        int32_t remoteStatus;
        int32_t enable;
        bool calc;
    } cases[] = {
        {0, 1, 1, false}, {0, 0, 1, true}, {1, 0, 1, false}, {2, 0, 1, false}, {0, 0, 0, false}, {0, 0, 1, true},
    };
    for (const Case &c : cases) {
        channel->SetPaddingData(2, &c.streamType, 1);
        channel->UpdateRemoteStreamStatus(c.remoteStatus);
        channel->EnableRcvRemoteStream(c.enable);
        EXPECT_EQ(channel->FreezeCalculation(), c.calc)
            << int(c.streamType) << " " << c.remoteStatus << " " << c.enable;
    }
}

// ---- Send path ----

TEST_F(VrtpChannelTest, SendPathTables)
{
    auto channel = Sender(false);
    const Bytes payload(100, 7);
    // Paused: taken, nothing reaches the stream.
    EXPECT_EQ(Send(*channel, vme_engine::kVideoFrameKey, payload, 1), 0);
    EXPECT_TRUE(trace_.WaitForText("Paused, don't send this packet"));
    EXPECT_TRUE(stream_.Frames().empty());

    // Codec types.
    vme_engine::VideoCodec codec{};
    codec.startBitrate = 800;
    codec.codecType = static_cast<vme_engine::VideoCodecType>(7);
    EXPECT_EQ(channel->SetSendCodec(codec, 0, 0), 0);
    EXPECT_EQ(stream_.codec.codecType, VRTP_CODEC_H265);
    EXPECT_EQ(stream_.codec.bitRate, 800u);
    EXPECT_EQ(stream_.bandwidth.load(), 800u);
    codec.codecType = static_cast<vme_engine::VideoCodecType>(21);
    codec.startBitrate = 300;
    EXPECT_EQ(channel->SetSendCodec(codec, 0, 0), -1);
    EXPECT_EQ(stream_.codec.codecType, VRTP_CODEC_H265);
    EXPECT_EQ(stream_.codec.bitRate, 800u);
    codec.codecType = static_cast<vme_engine::VideoCodecType>(1);
    EXPECT_EQ(channel->SetSendCodec(codec, 0, 0), 0);
    EXPECT_EQ(stream_.codec.codecType, VRTP_CODEC_H264);

    // Frame types (the encoder's to the stream's).
    ASSERT_EQ(channel->StartSend(0), 0);
    const std::pair<uint32_t, uint32_t> types[] = {{3, 1}, {4, 2}, {5, 0}, {6, 3}, {8, 0}};
    uint32_t ts = 100;
    for (const auto &type : types) {
        EXPECT_EQ(Send(*channel, static_cast<vme_engine::FrameType>(type.first), payload, ts++), 0);
        EXPECT_EQ(stream_.Frames().back().frameType, type.second) << type.first;
    }
    EXPECT_EQ(stream_.Frames().back().data, payload);

    // Sending: the kept error correction changes, the stream keeps its own.
    const int applied = stream_.ecApplied;
    vme_engine::NetATESendParam send{};
    send.antiLossMode = 40;
    send.packetStoreTimeMs = 700;
    channel->SetNetATESendParam(send);
    EXPECT_EQ(stream_.ecApplied, applied);
    EXPECT_EQ(channel->ErrorCorrectionParams().fecType, VRTP_FEC_RERS);
    EXPECT_EQ(channel->ErrorCorrectionParams().arqTimeoutThres, 700u);
    channel->StopSend();
    channel->SetNetATESendParam(send);
    EXPECT_EQ(stream_.ecApplied, applied + 1);
    EXPECT_EQ(stream_.ec.fecType, VRTP_FEC_RERS);
}

TEST_F(VrtpChannelTest, StatisticsComeFromTheStream)
{
    auto channel = Make(1, 0, 0);
    vme_engine::NetATEStatusRecord record{};
    vme_engine::NetATERecvInfo info{};
    // No stream: the records stay as they were.
    EXPECT_EQ(channel->GetSendNetStatus(0, record), 0);
    EXPECT_EQ(record.values[0], 0u);
    ASSERT_EQ(channel->RegisterVrtpStream(&stream_), 0);
    EXPECT_EQ(channel->GetSendNetStatus(0, record), 0);
    EXPECT_EQ(record.values[0], 33u);
    EXPECT_EQ(record.values[1], 900u);
    EXPECT_EQ(record.rate, 12.0F);
    EXPECT_EQ(channel->GetRecvNetStatus(0, record), 0);
    EXPECT_EQ(record.values[0], 2u);
    EXPECT_EQ(record.values[1], 41u);
    EXPECT_EQ(record.values[2], 6u);
    EXPECT_EQ(record.values[3], 800u);
    EXPECT_EQ(channel->GetRecvInfo(info), 0);
    EXPECT_EQ(info.value0, 3);
    EXPECT_EQ(info.values[0], 5u);
    EXPECT_EQ(info.values[1], 1234u);
    EXPECT_EQ(info.values[2], 7u);
    EXPECT_EQ(info.values[3], 40u);
    channel->ResetVrtpStream();
}

// The quality-log records over the stack: the stream's figures, the send
// timing of the frames given to the stream, the size the encoder chose and
// the sender's send gaps; empty sequence texts; the unknown payload types.
// Without a stream only the channel's own figures are there.
TEST_F(VrtpChannelTest, ChrRecordsComeFromTheStreamAndTheChannel)
{
    g_nowUs = 1000000000;
    vme_engine::SetChannelClockForTest(TestNowUs);
    auto sender = Make(1, 0, 0);
    RecordingEncoder encoder;
    ASSERT_EQ(sender->RegisterSendEncoder(&encoder), 0);
    vme_engine::ChrSndRtpRtcpStatistics unbound{};
    ASSERT_EQ(sender->GetChrSndRTPRTCPStatistics(unbound), 0);
    EXPECT_EQ(unbound.sendFrameCounts, 0u);
    EXPECT_EQ(unbound.actualImageWidth, 640u);

    ASSERT_EQ(sender->RegisterVrtpStream(&stream_), 0);
    ASSERT_EQ(sender->StartSend(0), 0);
    RecordingTransport transport;
    ASSERT_EQ(sender->RegisterSendTransport(&transport), 0);
    EXPECT_EQ(Send(*sender, vme_engine::kVideoFrameKey, Bytes(300, 1), 9000), 0);
    EXPECT_EQ(Send(*sender, vme_engine::kVideoFrameDelta, Bytes(200, 2), 12000), 0);
    // Three packets, the third 101 ms after the second: one send gap.
    const Bytes packet = RtpPacket(100);
    for (const int64_t advanceMs : {0, 20, 101}) {
        g_nowUs += advanceMs * 1000;
        EXPECT_EQ(sender->SendPackets(packet.data(), 100, 0, 0), 100);
    }
    vme_engine::ChrSndRtpRtcpStatistics send{};
    ASSERT_EQ(sender->GetChrSndRTPRTCPStatistics(send), 0);
    EXPECT_EQ(send.sendFrameCounts, 40u);
    EXPECT_EQ(send.bytesSent, 10000u);
    EXPECT_EQ(send.estimateBitrate, 1500u);
    EXPECT_EQ(send.availableEncBitrate, 900u);
    EXPECT_EQ(send.sendFirRequestCount, 2u);
    EXPECT_EQ(send.keyRedundanceRate, 12u);
    EXPECT_EQ(send.refRedundanceRate, 12u);
    EXPECT_EQ(send.noRefRedundanceRate, 12u);
    EXPECT_EQ(send.advancedFrameCnt, 10u);
    EXPECT_EQ(send.baseFrameCnt, 30u);
    EXPECT_EQ(send.sndValues[1], 6u);
    EXPECT_EQ(send.encBytesOut, 500u);
    EXPECT_EQ(send.actualImageWidth, 640u);
    EXPECT_EQ(send.actualImageHeight, 360u);
    EXPECT_EQ(send.actualImageFrameRate, 15u);
    EXPECT_EQ(send.sendPktOvertimeCnt, 1u);
    for (const auto &text : send.seqTexts) {
        EXPECT_EQ(text[0], '\0');
    }
    EXPECT_EQ(sender->StopSend(), 0);

    auto receiver = Make(2, 1, 0);
    receiver->CountUnknownPayloadType();
    receiver->CountUnknownPayloadType();
    vme_engine::ChrRcvRtpRtcpStatistics receive{};
    ASSERT_EQ(receiver->GetChrRcvRtpRtcpStatistics(receive), 0);
    EXPECT_EQ(receive.codecPtError, 2u);
    EXPECT_EQ(receive.jitter, 0u);
    EXPECT_EQ(receive.rcvBytes, 0u);
    ASSERT_EQ(receiver->RegisterVrtpStream(&stream_), 0);
    ASSERT_EQ(receiver->GetChrRcvRtpRtcpStatistics(receive), 0);
    // Received packets pass the stream, not the channel's receiver: the
    // byte and packet counts are the stream's.
    EXPECT_EQ(receive.rcvBytes, 12000u);
    EXPECT_EQ(receive.rcvPkts, 11u);
    EXPECT_EQ(receive.jitter, 6u);
    EXPECT_EQ(receive.rtt, 41u);
    EXPECT_EQ(receive.rcvFirFrameCount, 3u);
    EXPECT_EQ(receive.lostPktCnt, 9u);
    EXPECT_EQ(receive.rcvFrameCounts, 50u);
    EXPECT_EQ(receive.advancedFrameCount, 5u);
    EXPECT_EQ(receive.baseFrameCount, 45u);
    EXPECT_EQ(receive.frameFailCnt, 1u);
    EXPECT_EQ(receive.codecPtError, 2u);
    receiver->ResetVrtpStream();
    sender->ResetVrtpStream();
    vme_engine::SetChannelClockForTest(nullptr);
}

TEST_F(VrtpChannelTest, ProtectionTypesGiveTheErrorCorrection)
{
    auto channel = Make(2, 1, 0);
    struct Case {
        uint32_t protectType;
        uint32_t fecType;
        uint32_t enableArq;
        uint32_t arqTimeout;
    } cases[] = {{0, 0, 0, 0}, {11, 1, 0, 0}, {22, 0, 1, 1000}, {40, 2, 1, 1000}, {5, 1, 1, 1000}};
    for (const Case &c : cases) {
        auto fresh = Make(2, 1, 0);
        vme_engine::NetATERecvParam recv{};
        recv.protectType = c.protectType;
        recv.payloadType = 100;
        recv.codecFamily = 2;
        fresh->SetNetATERecvParam(recv);
        const VrtpErrorCorrectionParams ec = fresh->ErrorCorrectionParams();
        EXPECT_EQ(static_cast<uint32_t>(ec.fecType), c.fecType) << c.protectType;
        EXPECT_EQ(ec.enableArq, c.enableArq) << c.protectType;
        EXPECT_EQ(ec.arqTimeoutThres, c.arqTimeout) << c.protectType;
        EXPECT_EQ(fresh->GetCodecTypeFromPT(100), 2) << c.protectType;
    }
    // A channel of data type 2 takes neither record.
    auto companion = Make(3, 1, 2);
    vme_engine::NetATERecvParam recv{};
    recv.protectType = 22;
    recv.payloadType = 100;
    companion->SetNetATERecvParam(recv);
    EXPECT_EQ(companion->GetCodecTypeFromPT(100), -1);
    vme_engine::NetATESendParam send{};
    send.payloadType = 99;
    companion->SetNetATESendParam(send);
    EXPECT_EQ(companion->RtpParams().pt, 0);
}

TEST_F(VrtpChannelTest, FramesSentCallbackFiresOnTheSixthFrameOnce)
{
    static std::atomic<int> calls{0};
    static std::atomic<uint32_t> ssrc{0};
    calls = 0;
    auto channel = Sender();
    channel->SetLocalSSRC(0x1234, 0x5678);
    channel->SetNoStreamFramesSentCB(7, [](uint64_t user, int32_t type, const void *data) {
        EXPECT_EQ(user, 7u);
        EXPECT_EQ(type, vme_engine::kMsgFramesSentCallback);
        ssrc = static_cast<const VrtpSsrc *>(data)->rtpSsrc;
        ++calls;
    });
    const Bytes payload(10, 1);
    for (uint32_t frame = 1; frame <= 7; ++frame) {
        EXPECT_EQ(Send(*channel, vme_engine::kVideoFrameDelta, payload, frame), 0);
        EXPECT_EQ(calls.load(), frame >= 6 ? 1 : 0) << frame;
    }
    EXPECT_EQ(ssrc.load(), 0x1234u);
}

TEST_F(VrtpChannelTest, BandwidthProbeRefusesLargeKeyFramesAndProbesUntilStopSend)
{
    vme_engine::SetVrtpProbeSleepForTest([](uint32_t ms) {
        EXPECT_EQ(ms, vme_engine::kBandwidthProbeIntervalMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    auto channel = Sender();
    ASSERT_EQ(channel->SetNetATEFlowCtrlBitrate(1500), 0);
    EXPECT_TRUE(channel->BandwidthDetectEnabled());
    EXPECT_EQ(stream_.bandwidth.load(), 1500u);
    // A key frame above the probe's size: refused, no probe, still enabled.
    EXPECT_EQ(Send(*channel, vme_engine::kVideoFrameKey, Bytes(vme_engine::kBandwidthProbeBytes + 1, 3), 1000), -1);
    EXPECT_TRUE(stream_.Frames().empty());
    EXPECT_TRUE(channel->BandwidthDetectEnabled());
    // Delta frames go to the stream unmeasured.
    EXPECT_EQ(Send(*channel, vme_engine::kVideoFrameDelta, Bytes(10, 4), 1001), 0);
    EXPECT_EQ(stream_.Frames().size(), 1u);
    // The next key frame probes with 51,200 bytes every interval until
    // StopSend.
    std::thread stopper([&] {
        ASSERT_TRUE(vme_test::WaitUntil([&] { return stream_.Frames().size() >= 4; }));
        channel->StopSend();
    });
    EXPECT_EQ(Send(*channel, vme_engine::kVideoFrameKey, Bytes(100, 5), 2000), -2);
    stopper.join();
    const auto frames = stream_.Frames();
    ASSERT_GE(frames.size(), 4u);
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].data.size(), vme_engine::kBandwidthProbeBytes);
        EXPECT_EQ(frames[i].timestamp, 2000 + 70000 * i);
        EXPECT_EQ(Bytes(frames[i].data.begin(), frames[i].data.begin() + 100), Bytes(100, 5));
    }
    EXPECT_EQ(stream_.pacingClears.load(), 1);
    EXPECT_FALSE(channel->BandwidthDetectEnabled());
    vme_engine::SetVrtpProbeSleepForTest(nullptr);
}

TEST_F(VrtpChannelTest, SendPacketsCarriesPaddingAndRefusesLongPackets)
{
    auto channel = Sender();
    RecordingTransport transport;
    ASSERT_EQ(channel->RegisterSendTransport(&transport), 0);
    channel->SetChannelFlag(1);
    const uint8_t type[1] = {2};
    channel->SetPaddingData(2, type, 1);
    const Bytes packet = RtpPacket(1000);
    EXPECT_EQ(channel->SendPackets(packet.data(), 1501, 0, 0), -1);
    EXPECT_EQ(channel->SendPackets(packet.data(), 1000, 0, 0), 1000 + 5);
    EXPECT_EQ(channel->SendPackets(packet.data(), 100, 1, 0), 100);
    std::lock_guard<std::mutex> guard(transport.mutex);
    ASSERT_EQ(transport.rtp.size(), 1u);
    EXPECT_EQ(transport.rtp[0].size(), 1005u);
    EXPECT_EQ(transport.rtp[0][0] & 0x20, 0x20);
    ASSERT_EQ(transport.rtcp.size(), 1u);
    EXPECT_EQ(transport.rtcp[0], Bytes(packet.begin(), packet.begin() + 100));
}

// ---- Hooks whose lengths come back ----

TEST_F(VrtpChannelTest, EncryptHookLengthBeyondItsBufferDropsTheFrame)
{
    LengthHook tooLong(1);
    LengthHook shorter(-10);
    auto channel = Sender(false);
    ASSERT_EQ(channel->RegisterEncryptAfterEncoderDataHook(&shorter), 0);
    ASSERT_EQ(channel->StopSend(), 0);
    ASSERT_EQ(channel->StartSend(0), 0);
    const Bytes payload(100, 0x11);
    // 16 x 16 x 1.5 = 384 bytes of buffer: the hook's length within it.
    EXPECT_EQ(Send(*channel, vme_engine::kVideoFrameKey, payload, 1), 0);
    ASSERT_EQ(stream_.Frames().size(), 1u);
    EXPECT_EQ(shorter.capacity, 384u);
    EXPECT_EQ(stream_.Frames()[0].data.size(), 374u);
    EXPECT_EQ(stream_.Frames()[0].data[0], 0x11 ^ 0x5A);
    ASSERT_EQ(channel->RegisterEncryptAfterEncoderDataHook(&tooLong), 0);
    EXPECT_EQ(Send(*channel, vme_engine::kVideoFrameKey, payload, 2), -1);
    EXPECT_EQ(stream_.Frames().size(), 1u);
    EXPECT_TRUE(trace_.WaitForText("above the buffer"));
    // A payload larger than the buffer is not sent unprotected either.
    ASSERT_EQ(channel->RegisterEncryptAfterEncoderDataHook(&shorter), 0);
    EXPECT_EQ(Send(*channel, vme_engine::kVideoFrameKey, Bytes(400, 1), 3), -1);
    EXPECT_EQ(stream_.Frames().size(), 1u);
}

// ---- Decode step ----

TEST_F(VrtpChannelTest, DecodeStepMapsFrameTypesAndGuardsTheDecryptLength)
{
    auto channel = Make(2, 1, 0);
    vme_test::FakeCodingModule *module = env_.Module(2);
    ASSERT_NE(module, nullptr);
    // Before SetReceiveCodec and without a stream: paced, nothing decoded.
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(channel->ChannelDecodeProcess());
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2));
    vme_engine::VideoCodec receive{};
    receive.width = 16;
    receive.height = 16;
    channel->SetReceiveCodec(receive);
    started = std::chrono::steady_clock::now();
    EXPECT_TRUE(channel->ChannelDecodeProcess());
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2));
    ASSERT_EQ(channel->RegisterVrtpStream(&stream_), 0);

    const std::pair<uint32_t, int32_t> types[] = {{1, 0}, {2, 1}, {3, 3}, {7, 4}};
    uint32_t ts = 10;
    for (const auto &type : types) {
        stream_.Script({1, Bytes(20, static_cast<uint8_t>(ts)), type.first, ts});
        EXPECT_TRUE(channel->ChannelDecodeProcess());
        ASSERT_FALSE(module->HandedFrames().empty());
        EXPECT_EQ(module->HandedFrames().back().frameType, type.second) << type.first;
        EXPECT_EQ(module->HandedFrames().back().timeStamp, ts);
        ++ts;
    }
    // A GetFrame error: traced, paced, nothing decoded.
    stream_.Script({-3, {}, 0, 0});
    started = std::chrono::steady_clock::now();
    EXPECT_TRUE(channel->ChannelDecodeProcess());
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2));
    EXPECT_TRUE(trace_.WaitForText("GetFrame error:-3"));
    EXPECT_EQ(module->HandedFrames().size(), 4u);

    // The decrypt hook's length: within the buffer it is the frame's, beyond
    // it the frame is dropped.
    LengthHook shorter(-(384 - 12));
    ASSERT_EQ(channel->RegisterDecryptBeforeDecoderDataHook(&shorter), 0);
    stream_.Script({1, Bytes(20, 1), 1, 100});
    EXPECT_TRUE(channel->ChannelDecodeProcess());
    ASSERT_EQ(module->HandedFrames().size(), 5u);
    EXPECT_EQ(module->HandedFrames().back().data.size(), 12u);
    EXPECT_EQ(module->HandedFrames().back().data[0], 1 ^ 0x5A);
    LengthHook tooLong(1);
    ASSERT_EQ(channel->RegisterDecryptBeforeDecoderDataHook(&tooLong), 0);
    stream_.Script({1, Bytes(20, 1), 1, 101});
    EXPECT_TRUE(channel->ChannelDecodeProcess());
    EXPECT_EQ(module->HandedFrames().size(), 5u);
    EXPECT_EQ(tooLong.calls.load(), 1);

    // The coding module wants a key frame: the stream is asked.
    const int firs = stream_.firs.load();
    module->keyFrameNeeded.store(true);
    EXPECT_TRUE(channel->ChannelDecodeProcess());
    EXPECT_EQ(stream_.firs.load(), firs + 1);
    channel->ResetVrtpStream();
}

// ---- Stream notifications ----

TEST_F(VrtpChannelTest, KeyFrameRequestsAreRateLimitedOnTheChannelClock)
{
    g_nowUs = 1000000000;
    vme_engine::SetChannelClockForTest(TestNowUs);
    RecordingEncoder encoder;
    vme_engine::StreamNotifyImpl notify(1);
    VrtpPacketId id{1, 2};
    auto at = [&](int64_t ms) {
        g_nowUs = 1000000000 + ms * 1000;
        notify.NotifyIdrRequest(id);
        return encoder.keyFrames.load();
    };
    // No encoder: nothing.
    EXPECT_EQ(at(2000), 0);
    notify.SetEncoder(&encoder);
    struct Step {
        int64_t ms;
        int keyFrames;
    } steps[] = {{500, 0}, {1500, 1}, {1800, 1}, {2499, 1}, {2500, 2}, {2600, 2}, {4000, 3}};
    for (const Step &step : steps) {
        EXPECT_EQ(at(step.ms), step.keyFrames) << step.ms;
    }
    notify.SetResponseInterval(0);
    EXPECT_EQ(at(4000), 4);

    // The stream's bit rate reaches the encoder on the connection's thread,
    // with the stream's packet rate; the chosen frame rate goes back.
    notify.NotifyBitrate(id, 640, 10, 20);
    EXPECT_EQ(encoder.lastBitrate.load(), 0u);
    notify.ApplyPendingBitrate();
    EXPECT_EQ(encoder.lastBitrate.load(), 0u);  // no stream known yet
    notify.SetStream(&stream_);
    notify.NotifyBitrate(id, 640, 10, 20);
    notify.ApplyPendingBitrate();
    EXPECT_EQ(encoder.lastBitrate.load(), 640u);
    EXPECT_EQ(encoder.lastPacketRate.load(), 33u);
    EXPECT_EQ(stream_.frameRate.load(), 24u);
    VrtpLtrEvent ltr{90000, 1, 30};
    notify.NotifyLtrEvent(id, ltr);
    EXPECT_EQ(encoder.ltrFrameTs.load(), 90000u);
    vme_engine::SetChannelClockForTest(nullptr);
}

// A stream that, while it gives its statistics, has a key-frame request
// handed in from another thread, as the RTP stack's receive path does while
// it holds the stream's lock: the rate step asks the stream without the
// encoder's lock, or the two locks are taken in both orders (a deadlock the
// thread checker reported in a two-process call).
class RequestingStream : public RecordingStream {
public:
    explicit RequestingStream(vme_engine::StreamNotifyImpl *notify) : notify_(notify) {}
    int32_t GetSendStatistics(VrtpSendStatistic &stat) override
    {
        const int32_t result = RecordingStream::GetSendStatistics(stat);
        Join();
        std::promise<void> handed;
        std::future<void> done = handed.get_future();
        receive_ = std::thread([this, promise = std::move(handed)]() mutable {
            VrtpPacketId id{1, 2};
            notify_->NotifyIdrRequest(id);
            promise.set_value();
        });
        // Bounded: with the encoder's lock held by the caller the request
        // waits until the rate step is over.
        answeredMeanwhile = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        return result;
    }
    void Join()
    {
        if (receive_.joinable()) {
            receive_.join();
        }
    }
    bool answeredMeanwhile = false;

private:
    vme_engine::StreamNotifyImpl *notify_;
    std::thread receive_;
};

TEST_F(VrtpChannelTest, RateStepAsksTheStreamWithoutTheEncodersLock)
{
    RecordingEncoder encoder;
    vme_engine::StreamNotifyImpl notify(1);
    RequestingStream stream(&notify);
    notify.SetEncoder(&encoder);
    notify.SetResponseInterval(0);
    notify.SetStream(&stream);
    VrtpPacketId id{1, 2};
    notify.NotifyBitrate(id, 640, 10, 20);
    notify.ApplyPendingBitrate();
    stream.Join();
    EXPECT_TRUE(stream.answeredMeanwhile) << "the key-frame request waited for the rate step";
    EXPECT_EQ(encoder.keyFrames.load(), 1);
    EXPECT_EQ(encoder.lastBitrate.load(), 640u);
    EXPECT_EQ(encoder.lastPacketRate.load(), 33u);
    notify.SetStream(nullptr);
    notify.SetEncoder(nullptr);
}

// A key frame asked for while the pacer holds more than half a second of
// the stream would queue behind it: the request waits until the backlog is
// down to half a second (or 2 s have passed) and is answered once, with the
// response interval counted from the answer.
TEST_F(VrtpChannelTest, KeyFrameRequestsWaitBehindThePacersBacklog)
{
    g_nowUs = 1000000000;
    vme_engine::SetChannelClockForTest(TestNowUs);
    RecordingEncoder encoder;
    vme_engine::StreamNotifyImpl notify(1);
    notify.SetEncoder(&encoder);
    VrtpPacketId id{1, 2};
    auto at = [&](int64_t ms) { g_nowUs = 1000000000 + ms * 1000; };
    struct Step {
        int64_t ms;
        uint32_t cachedBytes;  // -1: a request instead of a pacing status
        int keyFrames;
    };
    constexpr uint32_t kRequest = UINT32_MAX;
    // 64 kbit/s: half a second is 4000 bytes.
    const Step steps[] = {
        {1500, 4001, 0},      // a status: more than half a second waits
        {1500, kRequest, 0},  // held
        {1600, kRequest, 0},  // still held, answered once
        {1700, 4001, 0},
        {1800, 4000, 1},      // down to half a second: answered
        {1900, 0, 1},         // nothing left to answer
        {3000, 20000, 1},
        {3000, kRequest, 1},  // held again
        {4999, 20000, 1},
        {5000, 20000, 2},     // 2 s: answered whatever the backlog
        {5500, 0, 2},         // within the response interval of that answer
        {5500, kRequest, 2},
        {6000, 0, 2},
        {6000, kRequest, 3},  // no backlog: at once
    };
    for (const Step &step : steps) {
        at(step.ms);
        if (step.cachedBytes == kRequest) {
            notify.NotifyIdrRequest(id);
        } else {
            // The status only records the backlog; the connection's loop
            // answers.
            notify.NotePacerBacklog(step.cachedBytes, 64);
            EXPECT_EQ(encoder.keyFrames.load(), step.keyFrames - (step.ms == 1800 || step.ms == 5000 ? 1 : 0))
                << step.ms;
            notify.AnswerHeldRequest();
        }
        EXPECT_EQ(encoder.keyFrames.load(), step.keyFrames) << step.ms << " " << step.cachedBytes;
    }
    // A rate of 0 (a stream the pacer does not pace) holds nothing.
    at(8000);
    notify.NotePacerBacklog(1000000, 0);
    notify.AnswerHeldRequest();
    notify.NotifyIdrRequest(id);
    EXPECT_EQ(encoder.keyFrames.load(), 4);
    vme_engine::SetChannelClockForTest(nullptr);
}

// The stream's notifications drive a real encoder: its rate goes through the
// encoder's level table to the coding module, the level's frame rate goes
// back to the stream, and a long-term-reference event reaches the coding
// module.
TEST_F(VrtpChannelTest, StreamNotificationsDriveTheEncodersRateAndLtr)
{
    vme_test::ManualTickClock clock;
    vme_engine::SetEncoderCodingFactory(vme_test::FakeEncoderCodingRegistry::Create);
    vme_engine::SetEncoderProcessingFactoryForTest(vme_test::FakeEncoderProcessing::Create);
    {
        vme_engine::ViEEncoder encoder(1, 7, 1, *env_.processThread, nullptr);
        vme_test::FakeEncoderCodingModule *vcm = vme_test::FakeEncoderCodingRegistry::Find(vme_engine::ViEId(1, 7));
        ASSERT_NE(vcm, nullptr);
        vme_engine::ViEEncoderScope scope{};
        scope.width = 1280;
        scope.height = 720;
        scope.rowCount = 2;
        const uint32_t rows[2][6] = {{320, 180, 5, 15, 100, 300}, {640, 360, 10, 20, 300, 800}};
        std::copy(&rows[0][0], &rows[0][0] + 12, &scope.rows[0][0]);
        ASSERT_EQ(encoder.SetScope(scope), 0);

        vme_engine::StreamNotifyImpl notify(1);
        notify.SetEncoder(&encoder);
        notify.SetStream(&stream_);
        VrtpPacketId id{1, 2};
        notify.NotifyBitrate(id, 550, 0, 0);
        notify.ApplyPendingBitrate();
        // 10 + 250 / 50 frames per second at the second level; 33 packets a
        // second take 3 kbit/s of headers.
        EXPECT_EQ(stream_.frameRate.load(), 15u);
        const vme_engine::VideoCodec applied = vcm->With([&] { return vcm->appliedCodecs.back(); });
        EXPECT_EQ(applied.width, 640u);
        EXPECT_EQ(applied.height, 360u);
        EXPECT_EQ(applied.maxFramerate, 15u);
        EXPECT_EQ(applied.sendBitrate, 547u);

        VrtpLtrEvent ltr{90000, 1, 30};
        notify.NotifyLtrEvent(id, ltr);
        const auto events = vcm->With([&] { return vcm->ltrEvents; });
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].frameTs, 90000u);
        EXPECT_EQ(events[0].rtt, 30u);
        EXPECT_EQ(events[0].useLtrf, 1u);
        notify.SetEncoder(nullptr);
    }
    vme_engine::SetEncoderProcessingFactoryForTest(nullptr);
    vme_engine::SetEncoderCodingFactory(nullptr);
}

// A transport whose RTP send waits until the test lets it return: the test
// looks at the connection while the application's send function runs.
class HeldTransport : public RecordingTransport {
public:
    int SendPacket(int channel, const void *data, int length) override
    {
        entered.set_value();
        (void)release.get_future().wait_for(std::chrono::seconds(30));
        const int sent = RecordingTransport::SendPacket(channel, data, length);
        returned.store(true);
        return sent;
    }
    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<bool> returned{false};
};

// The application's send function runs outside the connection's lock (it
// may receive synchronously, and a close takes that lock under the engine
// mutex): another thread takes the lock while the send is inside the
// function. A stream's disconnect still returns only once the send that
// found the stream's channels is out of them. Bounded waits only: the
// disconnect gets 2 s to show that it would not wait, the lock 20 s.
TEST_F(VrtpChannelTest, ConnectionSendsOutsideItsLockAndADisconnectWaitsForTheSend)
{
    uint32_t connectionId = 0;
    std::shared_ptr<vme_engine::ViEConnection> connection = vme_engine::ViEConnection::Create(0, connectionId);
    ASSERT_NE(connection, nullptr);
    auto enc = Make(1, 0, 0);
    auto dec = Make(2, 1, 2);
    HeldTransport transport;
    ASSERT_EQ(enc->RegisterSendTransport(&transport), 0);
    ASSERT_EQ(connection->ConnectChannel(enc.get(), dec.get(), true), 0);
    Bytes packet = RtpPacket(100);
    vme_engine::ConnectionOutputImpl output(connectionId, 0);
    std::future<int32_t> send = std::async(std::launch::async, [&] {
        VrtpPacketId id{connectionId, enc->GetStreamId()};
        VrtpPacketInfo info{packet.data(), 100, 100, 0, 0, 0};
        return output.SendPacket(id, info);
    });
    ASSERT_EQ(transport.entered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    std::future<size_t> count = std::async(std::launch::async, [&] { return connection->StreamCount(); });
    const bool lockFree = count.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    std::future<bool> disconnect = std::async(std::launch::async, [&] {
        const bool released = connection->ReleaseChannel(enc.get()) == 0;
        return released && transport.returned.load();
    });
    (void)disconnect.wait_for(std::chrono::seconds(2));
    transport.release.set_value();
    EXPECT_TRUE(lockFree) << "the connection's lock was held across the send function";
    EXPECT_EQ(count.get(), 1u);
    EXPECT_EQ(send.get(), 100);
    EXPECT_TRUE(disconnect.get()) << "the disconnect returned while the send was in the stream's channel";
    EXPECT_EQ(enc->GetVrtpStream(), nullptr);
    {
        std::lock_guard<std::mutex> guard(transport.mutex);
        EXPECT_EQ(transport.rtp.size(), 1u);
    }
    connection.reset();
    EXPECT_EQ(vme_engine::ViEConnection::DeleteConnection(0, connectionId), 0);
}

// The pacing report: with two streams of 1000 kbit/s at 25 frames per second
// (5000 bytes per frame), 30,001 bytes cached of which 15,001 in the first
// stream, every second report makes the first stream's encoder drop a frame.
TEST_F(VrtpChannelTest, PacingReportsDropEverySecondFrameOfAnOverfullStream)
{
    uint32_t connectionId = 0;
    std::shared_ptr<vme_engine::ViEConnection> connection = vme_engine::ViEConnection::Create(0, connectionId);
    ASSERT_NE(connection, nullptr);
    RecordingEncoder first;
    RecordingEncoder second;
    auto enc1 = Make(1, 0, 0);
    auto dec1 = Make(2, 1, 2);
    auto enc2 = Make(3, 0, 0);
    auto dec2 = Make(4, 1, 2);
    dec1->RegisterSendEncoder(&first);
    dec2->RegisterSendEncoder(&second);
    ASSERT_EQ(connection->ConnectChannel(enc1.get(), dec1.get(), true), 0);
    ASSERT_EQ(connection->ConnectChannel(enc2.get(), dec2.get(), true), 0);
    VrtpPacingStatus status{};
    status.connectionId = connectionId;
    status.cachedDataByte = 30001;
    status.streamCount = 2;
    status.streams[0] = {enc1->GetStreamId(), 1000, 15001};
    status.streams[1] = {enc2->GetStreamId(), 1000, 15000};
    vme_engine::ConnectionNotifyCallBackImpl notify;
    const int expected[] = {0, 1, 1, 2};
    for (int report = 0; report < 4; ++report) {
        notify.NotifyPacingStatus(connectionId, &status);
        EXPECT_EQ(first.drops.load(), expected[report]) << report;
        EXPECT_EQ(second.drops.load(), 0) << report;
    }
    // Within three frames per stream: nothing.
    status.cachedDataByte = 30000;
    notify.NotifyPacingStatus(connectionId, &status);
    notify.NotifyPacingStatus(connectionId, &status);
    EXPECT_EQ(first.drops.load(), 2);
    connection.reset();
    EXPECT_EQ(vme_engine::ViEConnection::DeleteConnection(0, connectionId), 0);
    EXPECT_EQ(enc1->GetVrtpStream(), nullptr);
    dec1->RegisterSendEncoder(nullptr);
    dec2->RegisterSendEncoder(nullptr);
}

TEST_F(VrtpChannelTest, ConnectionRegistryIdsAndParameters)
{
    vme_engine::ViEConnection::DeleteAllConnections();
    uint32_t first = 99;
    uint32_t second = 99;
    auto a = vme_engine::ViEConnection::Create(1, first);
    auto b = vme_engine::ViEConnection::Create(0, second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(a->SetConnectionParams({1000, 100, 2000, 0}), 0);
    EXPECT_EQ(b->SetConnectionParams({1000, 100, 2000, 0}), 0);
    EXPECT_TRUE(trace_.WaitForText("enablepacing: 0"));
    EXPECT_TRUE(trace_.WaitForText("enablepacing: 1"));
    a.reset();
    b.reset();
    EXPECT_EQ(vme_engine::ViEConnection::DeleteConnection(0, first), -1);
    EXPECT_TRUE(trace_.WaitForText("Delete connection faild, can't find connection with id:0"));
    vme_engine::ViEConnection::DeleteAllConnections();
    uint32_t again = 99;
    EXPECT_NE(vme_engine::ViEConnection::Create(0, again), nullptr);
    EXPECT_EQ(again, 0u);
    vme_engine::ViEConnection::DeleteAllConnections();

    // A bandwidth report reaches the registered callback only.
    static std::atomic<uint32_t> reported{0};
    vme_engine::ConnectionNotifyCallBackImpl notify;
    notify.NotifyBandwidth(3, 700);
    notify.Register(5, [](uint64_t user, int32_t type, const void *data) {
        EXPECT_EQ(user, 5u);
        EXPECT_EQ(type, vme_engine::kMsgBitrateReport);
        reported = static_cast<const vme_engine::ConnectionBitrateRecord *>(data)->tmmbr;
    });
    notify.NotifyBandwidth(3, 700);
    EXPECT_EQ(reported.load(), 700u);
}

// ---- Channel creation over the RTP stack ----

// A manager whose channels, inside Init, run an action on another thread and
// wait for it: a manager holding the channel-map lock through Init would make
// every action that takes the lock wait until Init gave up.
class InitProbingManager : public vme_engine::VieVrtpChannelManager {
public:
    using VieVrtpChannelManager::VieVrtpChannelManager;
    ~InitProbingManager() override { JoinProbes(); }

    std::function<void(InitProbingManager &)> duringInit;
    std::atomic<int> inTime{0};
    std::atomic<int> late{0};

    void JoinProbes()
    {
        for (std::thread &t : probes_) {
            t.join();
        }
        probes_.clear();
    }

protected:
    vme_engine::ViEChannel *NewChannel(int32_t channelId, int32_t channelType, int32_t dataType) override;

private:
    friend class InitProbingChannel;
    std::vector<std::thread> probes_;
};

class InitProbingChannel : public ViEVrtpChannel {
public:
    InitProbingChannel(InitProbingManager &manager, int32_t channelId, int32_t channelType, int32_t dataType,
                       vme_engine::ProcessThread &processThread)
        : ViEVrtpChannel(channelId, 1, 1, processThread, channelType, dataType), manager_(manager)
    {
    }
    int32_t Init() override
    {
        if (manager_.duringInit) {
            auto done = std::make_shared<std::promise<void>>();
            std::future<void> finished = done->get_future();
            InitProbingManager &manager = manager_;
            manager_.probes_.emplace_back([&manager, done] {
                manager.duringInit(manager);
                done->set_value();
            });
            if (finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
                ++manager_.inTime;
            } else {
                ++manager_.late;
            }
        }
        return ViEVrtpChannel::Init();
    }

private:
    InitProbingManager &manager_;
};

vme_engine::ViEChannel *InitProbingManager::NewChannel(int32_t channelId, int32_t channelType, int32_t dataType)
{
    return new InitProbingChannel(*this, channelId, channelType, dataType, *ModuleProcessThread());
}

// Every creation initialises its channel without the channel-map lock: a
// forward and even a deletion run to their end while Init waits for them. A
// shared channel whose original encoder channel went away during its Init is
// refused and gives its id back.
TEST(VrtpChannelCreation, ChannelsInitialiseOutsideTheMapLock)
{
    vme_test::ChannelEnvironment env;
    vme_engine::SetEncoderCodingFactory(vme_test::FakeEncoderCodingRegistry::Create);
    vme_engine::SetEncoderProcessingFactoryForTest(vme_test::FakeEncoderProcessing::Create);
    {
        InitProbingManager manager(1, 1);
        manager.SetModuleProcessThread(env.processThread);
        manager.duringInit = [](InitProbingManager &m) { (void)m.UpdateRemoteStreamStatus(99, 0); };

        int32_t encoder = -1;
        int32_t companion = -1;
        int32_t decoder = -1;
        int32_t shared = -1;
        ASSERT_EQ(manager.CreateChannel(encoder, 0), 0);
        ASSERT_EQ(manager.CreateDecChannel(companion, 2), 0);
        ASSERT_EQ(manager.CreateChannel(decoder, 2), 0);
        ASSERT_EQ(manager.CreateChannel(shared, vme_engine::ViEOriginalChannel{encoder}), 0);
        manager.JoinProbes();
        EXPECT_EQ(manager.inTime.load(), 4);
        EXPECT_EQ(manager.late.load(), 0);
        uint32_t encoders = 0;
        uint32_t decoders = 0;
        manager.GetChannelNum(encoders, decoders);
        EXPECT_EQ(encoders + decoders, 4u);

        // The original goes while the shared channel initialises.
        int32_t original = -1;
        ASSERT_EQ(manager.CreateChannel(original, 0), 0);
        manager.JoinProbes();
        manager.duringInit = [original](InitProbingManager &m) { EXPECT_EQ(m.DeleteChannel(original), 0); };
        int32_t orphan = -1;
        EXPECT_EQ(manager.CreateChannel(orphan, vme_engine::ViEOriginalChannel{original}), -1);
        manager.JoinProbes();
        EXPECT_EQ(manager.late.load(), 0);
        manager.GetChannelNum(encoders, decoders);
        EXPECT_EQ(encoders + decoders, 4u);
        // Both ids are free again: the next creation takes the lower one.
        manager.duringInit = nullptr;
        int32_t next = -1;
        ASSERT_EQ(manager.CreateChannel(next, 0), 0);
        EXPECT_EQ(next, std::min(original, orphan));
    }
    vme_engine::SetEncoderProcessingFactoryForTest(nullptr);
    vme_engine::SetEncoderCodingFactory(nullptr);
}

// The manager's own forwards: the send parameters' size and ladder become
// the encoder's level table (a rate then picks the ladder's second row), and
// the forwards trace as this manager does, missing channels included.
TEST(VrtpChannelCreation, ManagerForwardsReachTheEncoderAndTrace)
{
    vme_test::ChannelEnvironment env;
    vme_test::TraceCapture trace;
    vme_engine::SetEncoderCodingFactory(vme_test::FakeEncoderCodingRegistry::Create);
    vme_engine::SetEncoderProcessingFactoryForTest(vme_test::FakeEncoderProcessing::Create);
    {
        InitProbingManager manager(1, 1);
        manager.SetModuleProcessThread(env.processThread);
        int32_t encoderChannel = 5;
        ASSERT_EQ(manager.CreateChannel(encoderChannel, 0), 0);
        int32_t decoderChannel = 77;
        ASSERT_EQ(manager.CreateDecChannel(decoderChannel, 2), 0);

        vme_engine::NetATESendParam send{};
        send.width = 1280;
        send.height = 720;
        send.ladderCount = 2;
        send.ladder[0] = {320, 180, 5, 15, 100, 300};
        send.ladder[1] = {640, 360, 10, 20, 300, 800};
        EXPECT_EQ(manager.SetNetATESendParam(encoderChannel, send), 0);
        {
            vme_engine::ViEChannelManagerReadScope scope(manager);
            vme_engine::ViEEncoder *encoder = scope.Encoder(encoderChannel);
            ASSERT_NE(encoder, nullptr);
            EXPECT_EQ(encoder->SetBitrate(550, 33), 0);
        }
        vme_test::FakeEncoderCodingModule *vcm =
            vme_test::FakeEncoderCodingRegistry::Find(vme_engine::ViEId(1, encoderChannel));
        ASSERT_NE(vcm, nullptr);
        const vme_engine::VideoCodec applied = vcm->With([&] { return vcm->appliedCodecs.back(); });
        EXPECT_EQ(applied.width, 640u);
        EXPECT_EQ(applied.height, 360u);

        EXPECT_EQ(manager.SetNetATESendRtpSeq(encoderChannel, 4321), 0);
        EXPECT_EQ(manager.SetNETATERecvTMMBR(decoderChannel, 1, 640), 0);
        EXPECT_EQ(manager.SetNetATERTPExtHeadStreamID(42, 1, 3, 9000000000ull), 0);
        EXPECT_EQ(manager.RecvStreamIdChangeCallback(nullptr, 1, 42, nullptr), vme_engine::kViEChannelManagerNoChannel);
        EXPECT_EQ(manager.RecvStreamChangeCallback(nullptr, 1, 42, nullptr), -1);
        EXPECT_EQ(manager.RecvDecoderFrameChgCallback(nullptr, 1, 42, nullptr), -1);

        // Lines reach the capture from the trace thread.
        for (const char *text : {"channe id:77l", "SetNetATESendRtpSeq vieChannel:0x", " uiSeq:4321", "channel ID : 1, 0x",
                                 "uiTMMBR : 640", " not found channel  42 9000000000",
                                 "RecvStreamIdChangeCallback 42 error"}) {
            EXPECT_TRUE(trace.WaitFor([&](const vme_test::CapturedLine &line) {
                return line.text.find(text) != std::string::npos;
            })) << text;
        }
    }
    vme_engine::SetEncoderProcessingFactoryForTest(nullptr);
    vme_engine::SetEncoderCodingFactory(nullptr);
}

}  // namespace
