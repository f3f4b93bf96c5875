// The network model's block statistics and the APP loss reports that carry
// them, built by one end and read by the other.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/netate/vme_netate_internal.h"
#include "audio_engine/rtp/vme_rtp_internal.h"
#include "audio_engine/rtp/vme_rtp_session.h"
#include "netate_fixture.h"
#include "vme_test_env.h"

namespace netate_test {
namespace {

VME_NETATE_PARAMS_STRU On()
{
    VME_NETATE_PARAMS_STRU params{};
    const int32_t p[10] = {1, 30000, 7000, 150000, 640, 320, 0, 6, 950, 50};
    std::copy(p, p + 10, params.aiParam);
    return params;
}

// Feeds packets first..last (not those in lost) 20 ms apart; the first
// packet of a stream only starts the model, the block it sets out starts
// at first + 50.
void Feed(VME_HANDLE adapter, uint32_t first, uint32_t last, const std::set<uint32_t> &lost = {})
{
    for (uint32_t seq = first; seq <= last; ++seq) {
        g_now += 20;
        if (lost.count(seq) != 0) {
            continue;
        }
        VME_PACKET_STRU p = Rtp({static_cast<uint16_t>(seq), seq * 320});
        ASSERT_EQ(VME_AdaptNetATE_Parse(adapter, &p), 0U) << seq;
    }
}

struct Report {
    VME_NETATE_LOSS_STAT_STRU stat{};
    uint8_t subtype = 0;
    char name = 0;
    uint16_t blockEnd = 0;
    VME_PACKET_STRU packet{};
};

// The next report the adapter sends; false when none is due.
bool Next(VME_HANDLE adapter, Report *report)
{
    int32_t wrap = 0;
    if (VME_AdaptNetATE_PackRtcp(adapter, &report->packet, 0xABCD, &wrap) != 0) {
        return false;
    }
    EXPECT_EQ(VME_NetATE_AppDecode(report->packet.aucData, report->packet.uiLength, &report->stat, &report->subtype,
                                   &report->name, &report->blockEnd),
              0U);
    return true;
}

class BlockStatsTest : public NetateTest {
protected:
    void SetUp() override
    {
        NetateTest::SetUp();
        ASSERT_EQ(VME_AdaptNetATE_SetParams(rx_.Get(), &params_), 0U);
    }
    VME_NETATE_PARAMS_STRU params_ = On();
    Adapter rx_;
};

struct BlockCase {
    const char *name;
    std::set<uint32_t> lost;  // offsets within the block 0..49
    std::vector<std::pair<int, std::pair<int, int>>> loss;  // class -> {count, per mille}
    std::vector<std::pair<int, std::pair<int, int>>> recv;
};

class BlockCaseTest : public BlockStatsTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BlockCaseTest, RunsOfOneBlock)
{
    const BlockCase &c = GetParam();
    std::set<uint32_t> lost;
    for (uint32_t offset : c.lost) {
        lost.insert(100 + offset);
    }
    Feed(rx_.Get(), 50, 50);  // starts the model: the block is 100..149
    Feed(rx_.Get(), 100, 150, lost);
    Report r;
    ASSERT_TRUE(Next(rx_.Get(), &r));
    EXPECT_EQ(r.name, 'S');
    EXPECT_EQ(r.subtype, 26);
    EXPECT_EQ(r.blockEnd, 149);
    VME_NETATE_LOSS_STAT_STRU expected{};
    for (const auto &[k, v] : c.loss) {
        expected.aiLoss[k][0] = v.first;
        expected.aiLoss[k][1] = v.second;
    }
    for (const auto &[k, v] : c.recv) {
        expected.aiRecv[k][0] = v.first;
        expected.aiRecv[k][1] = v.second;
    }
    // Subtype 26 carries reception classes 8 and 9 with indices 0 and 1.
    int32_t wire[8][2] = {};
    for (int k = 0; k < NETATE_CLASSES; ++k) {
        EXPECT_EQ(r.stat.aiLoss[k][0], expected.aiLoss[k][0]) << "loss class " << k;
        EXPECT_EQ(r.stat.aiLoss[k][1], expected.aiLoss[k][1]) << "loss class " << k;
        if (expected.aiRecv[k][0] != 0) {
            wire[k & 7][0] = expected.aiRecv[k][0];
            wire[k & 7][1] = expected.aiRecv[k][1];
        }
    }
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(r.stat.aiRecv[k][0], wire[k][0]) << "reception index " << k;
        EXPECT_EQ(r.stat.aiRecv[k][1], wire[k][1]) << "reception index " << k;
    }
    EXPECT_FALSE(Next(rx_.Get(), &r)) << "an S report goes out once";
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockCaseTest,
    ::testing::Values(BlockCase{"all_received", {}, {}, {{9, {1, 1000}}}},
                      BlockCase{"three_lost_in_a_row", {10, 11, 12}, {{2, {1, 60}}}, {{9, {2, 940}}}},
                      BlockCase{"single_losses", {5, 20}, {{0, {2, 40}}}, {{4, {1, 100}}, {9, {2, 860}}}},
                      BlockCase{"tail_lost", {45, 46, 47, 48, 49}, {{4, {1, 100}}}, {{9, {1, 900}}}},
                      BlockCase{"long_burst", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {{9, {1, 240}}},
                                {{9, {1, 760}}}}),
    [](const ::testing::TestParamInfo<BlockCase> &info) { return info.param.name; });

// A clean stream reports no loss wherever its sequence numbers begin: the
// first block starts where the first packet puts it, the next ones on
// multiples of 50, and the wrap of the 16-bit numbers is crossed, so that
// no block begins inside one already counted. Block ends (the sender's
// meter names blocks by them) are 49 modulo 50 away from the wrap.
TEST_F(BlockStatsTest, CleanStreamReportsNoLossWhereverItsNumbersBegin)
{
    for (const uint32_t first : {50U, 1234U, 1299U, 65400U, 65523U}) {
        SCOPED_TRACE(first);
        Adapter rx;
        ASSERT_EQ(VME_AdaptNetATE_SetParams(rx.Get(), &params_), 0U);
        int shortReports = 0;
        int32_t lossTotal = 0;
        std::vector<uint16_t> ends;
        for (uint32_t seq = first; seq < first + 700; ++seq) {
            Feed(rx.Get(), seq, seq);
            Report r;
            while (Next(rx.Get(), &r)) {
                for (int k = 0; k < NETATE_CLASSES; ++k) {
                    lossTotal += r.stat.aiLoss[k][1];
                }
                if (r.name == 'S') {
                    ++shortReports;
                    ends.push_back(r.blockEnd);
                }
            }
        }
        EXPECT_EQ(lossTotal, 0);
        EXPECT_GE(shortReports, 11);
        for (const uint16_t end : ends) {
            if (end < 65000 && end > 200) {
                EXPECT_EQ(end % 50, 49) << end;
            }
        }
    }
}

TEST_F(BlockStatsTest, BlockWithoutPacketsReportsZeros)
{
    Feed(rx_.Get(), 50, 50);
    Feed(rx_.Get(), 150, 150);  // nothing of 100..149 arrived
    Report r;
    ASSERT_TRUE(Next(rx_.Get(), &r));
    for (int k = 0; k < NETATE_CLASSES; ++k) {
        EXPECT_EQ(r.stat.aiLoss[k][0], 0);
        EXPECT_EQ(r.stat.aiRecv[k][0], 0);
    }
}

TEST_F(BlockStatsTest, LongReportGoesOutThreeTimesAheadOfTheShortOne)
{
    Feed(rx_.Get(), 50, 50);
    Feed(rx_.Get(), 100, 1100, {110, 111, 112});
    std::vector<char> names;
    Report r;
    while (Next(rx_.Get(), &r)) {
        names.push_back(r.name);
        if (r.name == 'L') {
            EXPECT_EQ(r.stat.aiRecv[1][0], 1) << "the 20-block average of the reception runs of 50";
        }
    }
    EXPECT_EQ(names, (std::vector<char>{'L', 'L', 'L', 'S'}));
}

TEST_F(BlockStatsTest, NothingToReportAnswersNothingReady)
{
    VME_PACKET_STRU p{};
    int32_t wrap = 0;
    EXPECT_EQ(VME_AdaptNetATE_PackRtcp(rx_.Get(), &p, 1, &wrap), 0x5507U);
    Adapter off;
    EXPECT_EQ(VME_AdaptNetATE_PackRtcp(off.Get(), &p, 1, &wrap), 0x5507U) << "adaptation off sends no reports";
}

// The receive pass feeds the network model while the send pass builds the
// reports from it: each report is a whole block's figures (a clean stream
// reports no loss, and every block ends on a multiple of 50), and the
// thread checker reports this test if the two passes meet outside the
// model's lock.
TEST_F(BlockStatsTest, ReceivePassFeedsTheModelWhileReportsAreBuilt)
{
    std::vector<VME_PACKET_STRU> packets;
    for (uint32_t seq = 50; seq < 50 + 3000; ++seq) {
        g_now += 20;
        packets.push_back(Rtp({static_cast<uint16_t>(seq), seq * 320}));
    }
    std::atomic<bool> done{false};
    std::thread receiving([&] {
        for (VME_PACKET_STRU &p : packets) {
            EXPECT_EQ(VME_AdaptNetATE_Parse(rx_.Get(), &p), 0U);
        }
        done.store(true);
    });
    int reports = 0;
    int32_t lossTotal = 0;
    int oddEnds = 0;
    auto take = [&] {
        Report r;
        while (Next(rx_.Get(), &r)) {
            ++reports;
            for (int k = 0; k < NETATE_CLASSES; ++k) {
                lossTotal += r.stat.aiLoss[k][1];
            }
            oddEnds += r.blockEnd % 50 != 49 ? 1 : 0;
        }
    };
    while (!done.load()) {
        take();
    }
    receiving.join();
    take();
    EXPECT_GT(reports, 0);
    EXPECT_EQ(lossTotal, 0);
    EXPECT_EQ(oddEnds, 0);
}

using AppReadTest = NetateTest;

std::vector<uint8_t> App(uint8_t subtype, const char *name, const std::vector<uint32_t> &words, int32_t lengthExtra = 0)
{
    std::vector<uint8_t> b(12 + 4 * words.size());
    b[0] = static_cast<uint8_t>(0x80 | subtype);
    b[1] = 204;
    PutBe16(b.data() + 2, static_cast<uint32_t>(2 + words.size() + lengthExtra));
    PutBe32(b.data() + 4, 0x55);
    std::memcpy(b.data() + 8, name, std::strlen(name));
    for (size_t i = 0; i < words.size(); ++i) {
        PutBe32(b.data() + 12 + 4 * i, words[i]);
    }
    return b;
}

TEST_F(AppReadTest, OnlyReportsOfThisModuleAreTaken)
{
    const uint32_t trailer = 0x80000000U | (20U << 22) | (149U << 6);
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        int32_t taken;
    };
    const Case cases[] = {
        {"S of subtype 26", App(26, "S", {trailer}), 1},
        {"L of subtype 31", App(31, "L", {trailer}), 1},
        {"name X", App(26, "X", {trailer}), 0},
        {"subtype 25", App(25, "S", {trailer}), 0},
        {"name with more letters", App(26, "SS", {trailer}), 0},
        {"length claims more than arrived", App(26, "S", {trailer}, 5), 0},
    };
    for (const Case &c : cases) {
        Adapter a;
        int32_t taken = -1;
        EXPECT_EQ(VME_AdaptNetATE_PutRtcpForIdentify(a.Get(), c.bytes.data(), static_cast<uint32_t>(c.bytes.size()),
                                                     &taken),
                  0U)
            << c.name;
        EXPECT_EQ(taken, c.taken) << c.name;
        // The subtype of a taken report becomes the form of our own.
        const VME_NETATE_PARAMS_STRU on = On();
        ASSERT_EQ(VME_AdaptNetATE_SetParams(a.Get(), &on), 0U);
        Feed(a.Get(), 50, 50);
        Feed(a.Get(), 100, 150);
        Report r;
        ASSERT_TRUE(Next(a.Get(), &r)) << c.name;
        EXPECT_EQ(r.subtype, c.taken == 1 ? c.bytes[0] & 0x1F : 26) << c.name;
    }
}

// The peer's first report covers a block this end began sending inside, so
// the controller holds no send record for it and skips it (0x5506), as the
// model's rules have it. A working call meets that at its start: the RTCP
// walk takes the report, ends there, and logs the skip at info level.
TEST_F(AppReadTest, ReportTheControllerSkipsIsAnInfoLineOfTheRtcpWalk)
{
    vme_test::LogFolder log;
    VME_Log_UnInit();
    ASSERT_EQ(VME_Log_Init(), 0U);
    ASSERT_EQ(VME_Log_SetPath(log.Path().c_str()), 0U);
    Adapter a;
    const VME_NETATE_PARAMS_STRU on = On();
    ASSERT_EQ(VME_AdaptNetATE_SetParams(a.Get(), &on), 0U);
    VME_RTP_SESSION_STRU *session = nullptr;
    ASSERT_EQ(GenerateCNAME(&session, 1, 0xA0A0A0A0), 0U);
    session->pvNetate = a.Get();
    const uint32_t trailer = 0x80000000U | (20U << 22) | (149U << 6);
    const std::vector<uint8_t> report = App(26, "S", {trailer});
    VME_PACKET_STRU packet{};
    std::memcpy(packet.aucData, report.data(), report.size());
    packet.uiLength = static_cast<uint32_t>(report.size());
    EXPECT_EQ(VME_RtpRtcp_ParseRtcpPacket(session, &packet, g_now), 0U);
    EXPECT_EQ(LookupSource(session, 0x55), nullptr) << "the adaptation took the report";
    VME_Rtp_SessionDestroy(session);
    VME_Log_CloseAll();
    const std::string rtp = log.Slot("VME_Rtp");
    EXPECT_EQ(vme_test::LevelOfLine(rtp, "VME_AdaptNetATE_PutRtcpForIdentify error 0x5506"),
              static_cast<int>(VME_LOG_INFO))
        << rtp;
}

TEST_F(AppReadTest, ReceptionIndexEightLandsInPairZero)
{
    const uint32_t word = 0x40000000U | (8U << 27) | (3U << 14) | 77U;
    const std::vector<uint8_t> b = App(26, "S", {word});
    VME_NETATE_LOSS_STAT_STRU stat{};
    uint8_t subtype = 0;
    char name = 0;
    uint16_t end = 0;
    ASSERT_EQ(VME_NetATE_AppDecode(b.data(), static_cast<uint32_t>(b.size()), &stat, &subtype, &name, &end), 0U);
    EXPECT_EQ(stat.aiRecv[0][0], 3);
    EXPECT_EQ(stat.aiRecv[0][1], 77);
}

TEST_F(AppReadTest, NewerFormCarriesThreeClassesWithTheLongerOnesSummed)
{
    Adapter a;
    const VME_NETATE_PARAMS_STRU on = On();
    ASSERT_EQ(VME_AdaptNetATE_SetParams(a.Get(), &on), 0U);
    int32_t taken = 0;
    const std::vector<uint8_t> peer = App(27, "L", {0x80000000U});
    ASSERT_EQ(VME_AdaptNetATE_PutRtcpForIdentify(a.Get(), peer.data(), static_cast<uint32_t>(peer.size()), &taken),
              0U);
    ASSERT_EQ(taken, 1);
    Feed(a.Get(), 50, 50);
    std::set<uint32_t> lost = {105, 120, 121, 122, 123, 124};
    Feed(a.Get(), 100, 150, lost);
    Report r;
    ASSERT_TRUE(Next(a.Get(), &r));
    EXPECT_EQ(r.subtype, 27);
    EXPECT_EQ(r.stat.aiLoss[0][0], 1) << "one single loss";
    EXPECT_EQ(r.stat.aiLoss[2][0], 1) << "classes 3..9 summed into the third word";
    EXPECT_EQ(r.stat.aiLoss[2][1], 100);
    int32_t wrap = 0;
    // With a peer of subtype 28 or above the report travels bare.
    const std::vector<uint8_t> newer = App(28, "L", {0x80000000U});
    ASSERT_EQ(VME_AdaptNetATE_PutRtcpForIdentify(a.Get(), newer.data(), static_cast<uint32_t>(newer.size()), &taken),
              0U);
    Feed(a.Get(), 151, 200);
    VME_PACKET_STRU p{};
    ASSERT_EQ(VME_AdaptNetATE_PackRtcp(a.Get(), &p, 1, &wrap), 0U);
    EXPECT_EQ(wrap, 0);
}

// In the engine the send pass and the reports run on threads that hold
// different engine locks. What they hand each other (the last sequence
// number sent, the redundancy level decided, the send records) must be read
// and written whole: the thread checker reports this test otherwise.
TEST_F(AppReadTest, SendPassAndReportsOnTheirOwnThreads)
{
    Adapter a;
    const VME_NETATE_PARAMS_STRU on = On();
    ASSERT_EQ(VME_AdaptNetATE_SetParams(a.Get(), &on), 0U);
    const std::vector<uint8_t> report = App(26, "S", {0x80000000U | (20U << 22) | (149U << 6)});
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> packed{0};
    std::thread sender([&] {
        for (uint32_t seq = 0; !stop.load(); ++seq) {
            VME_PACKET_STRU p = Rtp({static_cast<uint16_t>(seq), seq * 320});
            if (VME_AdaptNetATE_Pack(a.Get(), &p) == 0) {
                packed.fetch_add(1);
            }
        }
    });
    // Each report runs the step (which answers that it has no send record
    // for the report's block: the step's result is not what is checked).
    int32_t reports = 0;
    for (int i = 0; i < 300; ++i) {
        int32_t taken = 0;
        (void)VME_AdaptNetATE_PutRtcpForIdentify(a.Get(), report.data(), static_cast<uint32_t>(report.size()),
                                                 &taken);
        reports += taken;
        while (packed.load() < static_cast<uint32_t>(i) * 5) {
            std::this_thread::yield();
        }
    }
    stop.store(true);
    sender.join();
    EXPECT_EQ(reports, 300);
    EXPECT_GE(packed.load(), 1495U);
}

}  // namespace
}  // namespace netate_test
