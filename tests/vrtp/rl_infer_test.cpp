// The learned-model path: the network-state record from a measured period
// through the RTCP sender's "VLRL" APP and the parser, byte for byte; the
// inference's model handling, clamps, history and input; the unscrambling
// of model data.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "bwe_trace.h"
#include "vrtp/rate/bandwidth_estimator.h"
#include "vrtp/rate/rl_infer_bandwidth.h"
#include "vrtp/rtcp/rtcp_parser.h"
#include "vrtp/rtcp/rtcp_sender.h"
#include "vrtp_test_log.h"

namespace {

using vrtp::NetRecvStateForRl;
using vrtp::RlInferBandWidth;

// Fixture that installs the test log at debug level before each test, so log text can be searched
// with Contains, and puts it back to none afterwards.
class RlInferTest : public ::testing::Test {
protected:
    void SetUp() override { vrtp_test::TestLog::Install(VRTP_LOG_DEBUG); }
    void TearDown() override { vrtp_test::TestLog::Install(VRTP_LOG_NONE); }
};

// Stores a copy of each record the estimator hands to its callback, so a test can read it after
// the callback has returned. The TMMBR callback is overridden but ignored.
class RecordCatcher : public vrtp::BweChangedCallback {
public:
    void OnReceivedTMMBRChanged(uint32_t) override {}
    void OnRlBweParamPrepared(NetRecvStateForRl &state) override { records.push_back(state); }
    std::vector<NetRecvStateForRl> records;
};

// Joins two bytes with the low one first: 0x20, 0x03 give 0x0320 = 800. The bytes are promoted to
// int before the shift, hence the cast back to 16 bits.
uint16_t Le16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

TEST_F(RlInferTest, TheRecordTravelsInVlrlAsLittleEndianBytes)
{
    // A record from a measured period: 1000-byte packets every 10 ms with a
    // delay that grows, so every field is non-zero.
    bwe_test::ClockScope clock(10000);
    vrtp::BandwidthEstimator bwe(4);
    RecordCatcher catcher;
    bwe.RegisterBWEChangedCallback(&catcher);
    VrtpBweParams params{800, 100, 3000, 1, bwe_test::kBweExtId};
    bwe.SetParams(params);
    bwe_test::Stamper stamper;
    for (uint32_t t = 10000; t < 14000; ++t) {
        bwe_test::g_nowMs = t;
        // Packets fall due at t = 10000, 10010 and so on, 400 in all; those at multiples of 200
        // (10000, 10200, up to 13800) are the 20 lost ones.
        if (t % 10 == 0 && t % 200 != 0) {  // one packet in 20 lost
            std::vector<uint8_t> d = bwe_test::Datagram(stamper.Next(t, 1000));
            VrtpPacketInfo info{d.data(), static_cast<uint32_t>(d.size()), static_cast<uint32_t>(d.size()), 0, 0, 0};
            // The arrival time adds a delay of 20 ms that grows by 1 ms per 40 ms sent: the packet
            // of 10010 arrives after 20 ms, that of 13990 after 20 + 99 = 119 ms.
            ASSERT_EQ(bwe.IncomingPacket(info, 0, t + 20 + (t - 10000) / 40, false), 0);
        } else if (t % 10 == 0) {
            // The dropped packet is still stamped, but its stamp is discarded and the estimator
            // gets no datagram for it.
            stamper.Next(t, 1000);
        }
        bwe.Process(t);
    }
    ASSERT_FALSE(catcher.records.empty());
    const NetRecvStateForRl record = catcher.records.back();
    EXPECT_GT(record.sendBR, 0);
    EXPECT_GT(record.recvBR, 0);
    EXPECT_GT(record.lostRate, 0);
    EXPECT_GT(record.rtt4RL, 0);

    vrtp::RtcpSender sender(1);
    sender.SetLocalSsrc(0x1111);
    sender.SetRemoteSsrc(0x2222);
    sender.SendBweParamForRl(record);
    vrtp::RtpPacket packet{};
    vrtp::ResetRtpPacket(packet);
    ASSERT_EQ(sender.BuildRtcp(1, 1, packet), 0);

    // The last argument lets the buffer start with an APP packet, without an SR or RR in front of
    // it.
    vrtp::RTCPParserV2 parser(packet.data, packet.length, true);
    ASSERT_TRUE(parser.IsValid());
    bool sawApp = false;
    std::vector<uint8_t> data;
    for (uint32_t t = parser.Begin(); t != vrtp::RTCP_ITEM_NONE; t = parser.Iterate()) {
        if (t == vrtp::RTCP_ITEM_APP) {
            sawApp = true;
            EXPECT_EQ(parser.Packet().app.name, 0x564C524CU);  // "VLRL"
            EXPECT_EQ(parser.Packet().app.subType, 21);
        } else if (t == vrtp::RTCP_ITEM_APP_ITEM) {
            const vrtp::RtcpAppDataItem &item = parser.Packet().appData;
            // The bytes are copied out before the next Iterate moves the parser on. As assign
            // replaces, data spread over several items would leave just the last one to check.
            data.assign(item.data, item.data + item.length);
        }
    }
    ASSERT_TRUE(sawApp);
    // Five fields of 16 bits make 10 bytes; more is accepted. The assertion also keeps the
    // indexing below inside the vector.
    ASSERT_GE(data.size(), 10U);
    EXPECT_EQ(Le16(&data[0]), record.sendBR);
    EXPECT_EQ(Le16(&data[2]), record.recvBR);
    EXPECT_EQ(Le16(&data[4]), record.lostRate);
    // Le16 returns an unsigned value, so the signed fields need the cast: 0xFFFD compares as -3.
    EXPECT_EQ(static_cast<int16_t>(Le16(&data[6])), record.jitter4RL);
    EXPECT_EQ(static_cast<int16_t>(Le16(&data[8])), record.rtt4RL);
}

TEST_F(RlInferTest, WithoutAModelEveryInferenceFails)
{
    RlInferBandWidth infer;
    // A recognisable start value: it must still be there after three failures, which shows that a
    // failed inference leaves the output alone. The history must stay empty too.
    uint32_t out = 777;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(infer.InferBandWidth(NetRecvStateForRl{800, 700, 5, -3, 40}, out), -1);
    }
    EXPECT_EQ(out, 777U);
    EXPECT_TRUE(vrtp_test::TestLog::Get().Contains("No model"));
    EXPECT_TRUE(vrtp_test::TestLog::Get().Contains("CallTflite error."));
    EXPECT_EQ(infer.HistorySize(), 0U);
}

TEST_F(RlInferTest, ResultIsTheLastBandwidthClamped)
{
    struct Case {
        uint32_t curBw;
        uint32_t expected;
    };
    // The parameters below set the limits 100 and 500, so 600 comes down to 500, 50 goes up to 100
    // and 300 passes unchanged.
    const std::vector<Case> cases = {{600, 500}, {50, 100}, {300, 300}};
    for (const Case &c : cases) {
        // A fresh object per case, so neither history nor parameters carry over from the case
        // before.
        RlInferBandWidth infer;
        const uint8_t blob[3] = {0x5A, 1, 2};
        ASSERT_EQ(infer.SetModel(blob, sizeof(blob)), 0);
        VrtpBweParams params{c.curBw, 100, 500, 2, 0};
        infer.SetParams(params);
        uint32_t out = 0;
        ASSERT_EQ(infer.InferBandWidth(NetRecvStateForRl{800, 700, 5, -3, 40}, out), 0);
        EXPECT_EQ(out, c.expected) << c.curBw;
    }
}

TEST_F(RlInferTest, TheInputHoldsSevenHistoryValuesAndTheHistoryEight)
{
    RlInferBandWidth infer;
    // One key byte is enough here: an empty model counts as present, and the input is assembled
    // all the same.
    const uint8_t key = 0x11;
    ASSERT_EQ(infer.SetModel(&key, 1), 0);
    // Record i carries sendBR 1000 + i, recvBR 2000 + i, jitter -i, loss i.
    auto record = [](int i) {
        return NetRecvStateForRl{static_cast<uint16_t>(1000 + i), static_cast<uint16_t>(2000 + i),
                                 static_cast<uint16_t>(i), static_cast<int16_t>(-i), 0};
    };
    uint32_t out = 0;
    for (int i = 1; i <= 9; ++i) {
        ASSERT_EQ(infer.InferBandWidth(record(i), out), 0);
        EXPECT_EQ(infer.HistorySize(), static_cast<uint32_t>(std::min(i, 8)));
    }
    // The ninth inference: its own values last, records 8 down to 2 before
    // them (record 1 was the eighth newest entry, beyond the seven places).
    const vrtp::RLInputFormat input = infer.LastInput();
    // The input is five rows of eight values, oldest first: send rate, receive rate, jitter, loss,
    // stored outputs. Position 0 belongs to record 2 (1002 / 8000 = 0.12525), position 7 to record
    // 9.
    for (int pos = 0; pos < 8; ++pos) {
        const int i = 2 + pos;
        SCOPED_TRACE(pos);
        EXPECT_FLOAT_EQ(input.values[pos], (1000.0F + i) / 8000.0F);
        EXPECT_FLOAT_EQ(input.values[8 + pos], (2000.0F + i) / 8000.0F);
        EXPECT_FLOAT_EQ(input.values[16 + pos], -static_cast<float>(i) / 1000.0F);
        EXPECT_FLOAT_EQ(input.values[24 + pos], static_cast<float>(i) / 100.0F);
        EXPECT_EQ(input.values[32 + pos], 0.0F);  // the stored outputs: nothing is evaluated
    }
    // The tenth sees records 9 down to 3: the oldest entry was dropped.
    ASSERT_EQ(infer.InferBandWidth(record(10), out), 0);
    EXPECT_FLOAT_EQ(infer.LastInput().values[0], 1003.0F / 8000.0F);
    EXPECT_EQ(infer.HistorySize(), 8U);
}

TEST_F(RlInferTest, ModelData)
{
    RlInferBandWidth infer;
    EXPECT_FALSE(infer.HasModel());
    // One byte: the key alone leaves an empty model, which counts as present.
    const uint8_t keyOnly = 0x42;
    ASSERT_EQ(infer.SetModel(&keyOnly, 1), 0);
    EXPECT_TRUE(infer.HasModel());
    EXPECT_TRUE(infer.Model().empty());
    uint32_t out = 0;
    EXPECT_EQ(infer.InferBandWidth(NetRecvStateForRl{1, 2, 3, 4, 5}, out), 0);

    // A supplier scrambles with the same step; the model comes back plain.
    std::vector<uint8_t> plain(37);
    for (size_t i = 0; i < plain.size(); ++i) {
        // 37 bytes are nine rounds of the four key rotations plus one byte, so the end of the data
        // does not fall on a round.
        plain[i] = static_cast<uint8_t>(i * 29 + 3);
    }
    const uint8_t key = 0x81;
    std::vector<uint8_t> blob(plain.size() + 1);
    blob[0] = key;
    vrtp::DynamicXor(plain.data(), blob.data() + 1, static_cast<uint32_t>(plain.size()), key);
    // Without this check the comparison with the plain data would also pass if neither side had
    // scrambled anything.
    EXPECT_NE(std::vector<uint8_t>(blob.begin() + 1, blob.end()), plain);
    ASSERT_EQ(infer.SetModel(blob.data(), static_cast<uint32_t>(blob.size())), 0);
    EXPECT_EQ(infer.Model(), plain);

    // Length 0 (or no data) is refused and the model kept.
    EXPECT_EQ(infer.SetModel(blob.data(), 0), -1);
    EXPECT_EQ(infer.SetModel(nullptr, 4), -1);
    EXPECT_EQ(infer.Model(), plain);
}

TEST(DynamicXorTest, TheKeyRotatesLeftByThePositionModuloFour)
{
    const uint8_t zeros[9] = {};
    uint8_t out[9] = {};
    // Zeros as input make the output the key stream itself: 0x81 rotated left by 1, 2 and 3 bits
    // is 0x03, 0x06 and 0x0C, and position 4 starts again with 0x81.
    vrtp::DynamicXor(zeros, out, sizeof(out), 0x81);
    const uint8_t expected[9] = {0x81, 0x03, 0x06, 0x0C, 0x81, 0x03, 0x06, 0x0C, 0x81};
    EXPECT_EQ(0, memcmp(out, expected, sizeof(out)));
    // Its own inverse.
    uint8_t back[9] = {};
    vrtp::DynamicXor(out, back, sizeof(back), 0x81);
    EXPECT_EQ(0, memcmp(back, zeros, sizeof(zeros)));
}

TEST_F(RlInferTest, ModelsReplacedWhileInferring)
{
    // Replaces the debug level that SetUp installed, before the second thread exists.
    vrtp_test::TestLog::Install(VRTP_LOG_NONE);
    RlInferBandWidth infer;
    const uint8_t first = 1;
    // A model must be in place before the threads run, or the first inferences could fail for want
    // of one.
    ASSERT_EQ(infer.SetModel(&first, 1), 0);
    std::thread replacer([&infer]() {
        std::vector<uint8_t> blob(4096, 0x33);
        for (int i = 0; i < 2000; ++i) {
            blob[0] = static_cast<uint8_t>(i);
            // The lengths run from 4096 down to 4090, so successive models differ in size as well
            // as in key.
            EXPECT_EQ(infer.SetModel(blob.data(), static_cast<uint32_t>(blob.size() - (i % 7))), 0);
        }
    });
    uint32_t out = 0;
    for (int i = 0; i < 2000; ++i) {
        // EXPECT rather than ASSERT: an early return from here would destroy the running thread
        // object before its join, which terminates the program.
        EXPECT_EQ(infer.InferBandWidth(NetRecvStateForRl{static_cast<uint16_t>(i), 2, 3, 4, 5}, out), 0);
    }
    // The join comes before the last reads, so the model seen there is the one from i = 1999: 1999
    // % 7 = 4, giving 4096 - 1 - 4 = 4091 bytes.
    replacer.join();
    EXPECT_EQ(infer.HistorySize(), 8U);
    EXPECT_EQ(infer.Model().size(), 4096U - 1 - (1999 % 7));
}

}  // namespace
