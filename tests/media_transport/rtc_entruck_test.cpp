// Media-path measurement: packet formats in golden bytes, periods and
// reports on a test clock, acknowledgements and their echo, receiver cells,
// and packets that announce more than they hold.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "common/case_name.h"
#include "common/log_capture.h"
#include "media_ctrl/entruck/rtc_entruck_mgr.h"
#include "media_ctrl/entruck/rtc_entruck_packets.h"
#include "support/kavo_time.h"

namespace {

using Bytes = std::vector<uint8_t>;
using entruck::Get16;
using entruck::Get32;
using entruck::Put16;
using entruck::Put32;

constexpr uint32_t kSsrc = 0x01020304;
constexpr uint32_t kSession = 7;

// The test clock (wall milliseconds since 1970).
std::atomic<uint64_t> g_wallMs{1700000000000ULL};
// Passed to the time module as a plain function. The value behind it is atomic because the queue
// thread may read the clock while the test advances it.
uint64_t WallMs()
{
    return g_wallMs.load();
}
// Ten units make one millisecond. The cast keeps the low 32 bits, so the measurement clock wraps
// about every 4.97 days, and two readings can be compared only by their signed distance.
uint32_t UnitsAt(uint64_t ms)
{
    return static_cast<uint32_t>(ms * 10);
}

struct Sent {
    int32_t session;
    int32_t kind;
    Bytes bytes;
};

// What the managers send and hand to the statistics, by manager.
struct Wire {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Sent> sent;
    std::vector<Bytes> tracked;

    // The count is the total since SetUp cleared the wire, not the number of new packets, so a
    // test waiting for its second packet passes 2. The five seconds are real time, whatever the
    // test clock says. The result is false on timeout.
    bool WaitSent(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return sent.size() >= count; });
    }
    // Returns a copy, so the caller can read it after the lock is gone. At least one packet must
    // have been sent, because back() on an empty vector is undefined.
    Sent Last()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sent.back();
    }
};

Wire g_wires[2];

// The hooks are plain function pointers with no context argument, so the wire is picked by
// template parameter. Each instantiation is a separate function with its own address.
template <int N>
int32_t SendTo(int32_t session, int32_t kind, const uint8_t *packet, int32_t length)
{
    {
        // The inner scope releases the mutex before the notification, so a woken waiter does not
        // block on it at once.
        std::lock_guard<std::mutex> lock(g_wires[N].mutex);
        g_wires[N].sent.push_back({session, kind, Bytes(packet, packet + length)});
    }
    g_wires[N].changed.notify_all();
    // The result is larger than the packet length: a 128-byte report returns 136.
    return length + 8;
}

// Keeps just the report bytes; the three numbers before them are ignored.
template <int N>
void TrackTo(uint32_t, uint32_t, uint32_t, const uint8_t *report, uint32_t length)
{
    std::lock_guard<std::mutex> lock(g_wires[N].mutex);
    g_wires[N].tracked.emplace_back(report, report + length);
}

// In the two-manager test, A is the sender on wire 0 and B the receiver on wire 1, so their
// packets never mix.
const RtcEntruckHooks kHooksA = {&SendTo<0>, &TrackTo<0>};
const RtcEntruckHooks kHooksB = {&SendTo<1>, &TrackTo<1>};

// The length must be at least 12, since the timestamp goes to bytes 4 to 7 and the SSRC to bytes 8
// to 11. The first byte 0x80 means RTP version 2 without padding, extension or contributing
// sources; the other bytes stay 0x55.
Bytes Rtp(uint32_t length, uint32_t ssrc = kSsrc, uint32_t timestamp = 0xA0B0C0D0)
{
    Bytes rtp(length, 0x55);
    rtp[0] = 0x80;
    Put32(rtp.data() + 4, timestamp);
    Put32(rtp.data() + 8, ssrc);
    return rtp;
}

class Entruck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock and the wires are globals shared by all tests, so each test starts from the
        // same time and empty wires. This runs before the test body builds its manager, which
        // therefore starts on the test clock.
        g_wallMs = 1700000000000ULL;
        KAVO_TimeSetTestHooks(&WallMs, nullptr);
        for (Wire &w : g_wires) {
            std::lock_guard<std::mutex> lock(w.mutex);
            w.sent.clear();
            w.tracked.clear();
        }
    }
    // The managers are locals of the test body, so they are destroyed before the real clock comes
    // back.
    void TearDown() override { KAVO_TimeResetTestHooks(); }

    // Sends one RTP packet through the send hook; the header or empty.
    static Bytes Stamp(RtcEntruckMgr &mgr, const Bytes &rtp)
    {
        uint8_t header[16];
        uint32_t length = 0;
        // A nonzero result becomes an empty vector, so callers test for "not stamped" with
        // empty().
        if (mgr.SendPkt(kSession, rtp.data(), static_cast<uint32_t>(rtp.size()), header, sizeof(header), &length) != 0) {
            return {};
        }
        return Bytes(header, header + length);
    }
    // The packet is taken by value, so the manager works on a private, writable copy and the
    // caller's bytes can be used again. The skip length is handed back on failure too.
    static int32_t Recv(RtcEntruckMgr &mgr, Bytes packet, uint32_t *skip = nullptr)
    {
        uint32_t s = 0;
        const int32_t ret = mgr.RecvPkt(kSession, packet.data(), static_cast<uint32_t>(packet.size()), &s);
        if (skip != nullptr) {
            *skip = s;
        }
        return ret;
    }
    // A sender with one block that has closed its first period; the report
    // is queued, not yet sent.
    static void OpenAndClosePeriod(RtcEntruckMgr &mgr, uint32_t period, const char *nodeId = "alice")
    {
        // ASSERT macros need a function returning void, and a failure here leaves this helper but
        // not the calling test.
        ASSERT_EQ(mgr.EnableEntruck(period), 0);
        mgr.UpdateStream(1, false, kSsrc, true, nodeId);
        ASSERT_FALSE(Stamp(mgr, Rtp(1000)).empty());
        // The extra millisecond matters: a period is still open when exactly its length has
        // passed. With period 2 the clock moves 2001 ms.
        g_wallMs += period * 1000ULL + 1;
        ASSERT_FALSE(Stamp(mgr, Rtp(200)).empty());
        ASSERT_EQ(mgr.QueueSize(), 1U);
    }
};

TEST_F(Entruck, MeasuredPacketHeader)
{
    RtcEntruckMgr mgr(&kHooksA);
    ASSERT_EQ(mgr.EnableEntruck(2), 0);
    mgr.UpdateStream(1, false, kSsrc, true, "alice");
    const Bytes h = Stamp(mgr, Rtp(100));
    // Bytes 4 and 5 hold the period number, 0 for the first period, and bytes 6 and 7 the period
    // length given to EnableEntruck. Numbers are written high byte first.
    const Bytes expected = {0xAB, 0xCD, 0, 1, 0, 0, 0, 2};
    ASSERT_EQ(h.size(), 16U);
    EXPECT_EQ(Bytes(h.begin(), h.begin() + 8), expected);
    EXPECT_EQ(Get32(h.data() + 8), UnitsAt(g_wallMs));
    EXPECT_EQ(Get32(h.data() + 12), 0xA0B0C0D0U) << "the RTP timestamp";

    EXPECT_TRUE(Stamp(mgr, Rtp(1401)).empty()) << "counted, not stamped";
    // Twelve bytes are an RTP header with no payload.
    EXPECT_TRUE(Stamp(mgr, Rtp(12)).empty());
    EXPECT_TRUE(Stamp(mgr, Rtp(100, 99)).empty()) << "no block for the SSRC";
}

TEST_F(Entruck, ClientReportAndAcknowledgementInGoldenBytes)
{
    RtcEntruckMgr a(&kHooksA);
    const uint64_t start = g_wallMs;
    OpenAndClosePeriod(a, 2);
    // Due one second (half a period) after the period ended.
    g_wallMs += 999;
    // Calling the queue step directly proves that the report is held back one millisecond early,
    // without depending on when the queue thread wakes.
    a.SendQueueOnce();
    EXPECT_TRUE(g_wires[0].sent.empty()) << "not due yet";
    g_wallMs += 1;
    ASSERT_TRUE(g_wires[0].WaitSent(1)) << "the queue thread sends it";
    const Sent report = g_wires[0].Last();
    EXPECT_EQ(report.kind, 3) << "video RTCP";
    // A 12-byte head plus one 116-byte cell.
    ASSERT_EQ(report.bytes.size(), 128U);
    const uint8_t *r = report.bytes.data();
    EXPECT_EQ(Bytes(r, r + 4), Bytes({0xDC, 0xBA, 1, 0}));
    EXPECT_EQ(Get32(r + 4), UnitsAt(g_wallMs)) << "written when it leaves";
    EXPECT_EQ(Get32(r + 8), kSsrc);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(r + 12)), "alice");
    // The node id field takes the first 64 bytes of the cell, packet bytes 12 to 75. "alice" ends
    // at byte 16, and the rest must not carry stale memory.
    EXPECT_EQ(Bytes(r + 17, r + 76), Bytes(59, 0)) << "bytes 17 to 75 are zero";
    EXPECT_EQ(Bytes(r + 12 + 76, r + 12 + 92), Bytes(16, 0)) << "no acknowledgement yet";
    // The cell begins after the 12-byte head. From here on, offsets are relative to the cell:
    // period number at 104, length at 106, start time at 108, packets at 112 and kilobytes at 114.
    const uint8_t *cell = r + 12;
    EXPECT_EQ(Get16(cell + 104), 0U);
    EXPECT_EQ(Get16(cell + 106), 2U);
    EXPECT_EQ(Get32(cell + 108), UnitsAt(start));
    EXPECT_EQ(Get16(cell + 112), 2U) << "the packet that closed the period counts";
    // The 32 bytes are the two 16-byte headers, which count as traffic. 1232 / 1024 gives 1,
    // rounded down.
    EXPECT_EQ(Get16(cell + 114), (1000U + 200U + 32U) / 1024U);

    // The receiver answers it.
    RtcEntruckMgr b(&kHooksB);
    // The length differs from the sender's 2, so the acknowledgement shows whose period length it
    // carries.
    ASSERT_EQ(b.EnableEntruck(3), 0);
    b.UpdateStream(1, true, kSsrc, true, nullptr);
    // The result 1 means the packet was consumed here; 0 lets it pass on and -1 refuses it.
    EXPECT_EQ(Recv(b, report.bytes), 1);
    // No wait is needed: the acknowledgement is expected on the wire by the time Recv returns,
    // unlike the queued reports.
    ASSERT_EQ(g_wires[1].sent.size(), 1U);
    const Bytes ack = g_wires[1].sent[0].bytes;
    ASSERT_EQ(ack.size(), 24U);
    EXPECT_EQ(Bytes(ack.begin(), ack.begin() + 4), Bytes({0xDC, 0xFE, 3, 0}));
    EXPECT_EQ(Get32(ack.data() + 4), kSsrc);
    EXPECT_EQ(Get16(ack.data() + 8), 0U);
    EXPECT_EQ(Get16(ack.data() + 10), 3U) << "the receiver's period length";
    EXPECT_EQ(Get32(ack.data() + 12), Get32(r + 4)) << "the report's send time, echoed";
    EXPECT_EQ(Get32(ack.data() + 16), UnitsAt(g_wallMs));
    EXPECT_TRUE(g_wires[1].tracked.empty()) << "the first report of a stream is not tracked";

    // The sender keeps the acknowledgement's times for its next report.
    g_wallMs += 5;
    EXPECT_EQ(Recv(a, ack), 1);
    // The next period closes 2000 ms after the acknowledgement arrived and its report leaves 1000
    // ms later. That is why the arrival time is expected 3000 ms before the current clock.
    g_wallMs += 2000;
    ASSERT_FALSE(Stamp(a, Rtp(100)).empty());
    g_wallMs += 1000;
    ASSERT_TRUE(g_wires[0].WaitSent(2));
    const Bytes next = g_wires[0].Last().bytes;
    EXPECT_EQ(Get16(next.data() + 12 + 104), 1U);
    EXPECT_EQ(Get32(next.data() + 12 + 76), Get32(ack.data() + 12));
    EXPECT_EQ(Get32(next.data() + 12 + 80), Get32(ack.data() + 16));
    EXPECT_EQ(Get32(next.data() + 12 + 84), Get32(ack.data() + 20));
    EXPECT_EQ(Get32(next.data() + 12 + 88), UnitsAt(g_wallMs - 3000));

    EXPECT_EQ(Recv(b, next), 1);
    ASSERT_EQ(g_wires[1].tracked.size(), 1U) << "the second one is";
    // The receiver appends its own cell to the sender's, giving 12 + 2 * 116 = 244 bytes, and
    // raises the cell count in byte 2 to match.
    EXPECT_EQ(g_wires[1].tracked[0].size(), 12U + 2 * 116U);
    EXPECT_EQ(g_wires[1].tracked[0][2], 2U);
}

struct PeriodRow {
    const char *name;
    uint32_t period;
    uint64_t msAfterStart;  // when the closing packet is sent
    bool closes;
    uint64_t delayMs;       // report delay
};

// GoogleTest finds this overload through the row's namespace and prints the name in place of the
// raw bytes.
void PrintTo(const PeriodRow &row, std::ostream *os)
{
    *os << row.name;
}


// The first two rows fix the limit: 2000 ms keeps a two-second period open and 2001 ms closes it.
// The delays fit half the period in whole seconds, 2 / 2 = 1 and 1 / 2 = 0.
const PeriodRow kPeriodRows[] = {
    {"two seconds close after two", 2, 2001, true, 1000},
    {"two seconds stay open at two", 2, 2000, false, 0},
    {"one second reports at once", 1, 1001, true, 0},
    {"zero closes a unit later", 0, 1, true, 0},
    {"zero stays open in the same unit", 0, 0, false, 0},
};

class Periods : public Entruck, public ::testing::WithParamInterface<PeriodRow> {};

TEST_P(Periods, CloseAndReportDelay)
{
    const PeriodRow &row = GetParam();
    RtcEntruckMgr mgr(&kHooksA);
    ASSERT_EQ(mgr.EnableEntruck(row.period), 0);
    mgr.UpdateStream(1, false, kSsrc, true, "n");
    g_wallMs += row.msAfterStart;
    ASSERT_FALSE(Stamp(mgr, Rtp(100)).empty());
    EXPECT_EQ(mgr.QueueSize(), row.closes ? 1U : 0U);
    if (!row.closes) {
        return;
    }
    // Rows without a delay skip this step: there is no moment before the report is due, and the
    // unsigned 0 - 1 would wrap to a huge clock jump.
    if (row.delayMs > 0) {
        g_wallMs += row.delayMs - 1;
        mgr.SendQueueOnce();
        EXPECT_EQ(mgr.QueueSize(), 1U) << "not due yet";
        g_wallMs += 1;
    }
    ASSERT_TRUE(g_wires[0].WaitSent(1));
}

// Test names may hold only letters, digits and underscores, so the row's text goes through
// CaseName first.
INSTANTIATE_TEST_SUITE_P(Rows, Periods, ::testing::ValuesIn(kPeriodRows),
                         [](const auto &info) { return dodada_test::CaseName(info.param.name); });

TEST_F(Entruck, PeriodsEndAcrossAClockWrap)
{
    // Measurement time 2^32 - 16 units, then 2 s later it has wrapped.
    g_wallMs = (0x100000000ULL - 16) / 10 + 0x100000000ULL * 100;  // units wrap; ms do not
    RtcEntruckMgr mgr(&kHooksA);
    ASSERT_EQ(mgr.EnableEntruck(1), 0);
    mgr.UpdateStream(1, false, kSsrc, true, "n");
    // The unit clock now reads 4984, far below the start value, though only 5000 units have
    // passed. A plain comparison of the two readings would go wrong here.
    g_wallMs += 500;
    ASSERT_FALSE(Stamp(mgr, Rtp(100)).empty());
    EXPECT_EQ(mgr.QueueSize(), 0U);
    // In total 1001 ms, or 10010 units, have passed, just over the one-second period.
    g_wallMs += 501;
    ASSERT_FALSE(Stamp(mgr, Rtp(100)).empty());
    EXPECT_EQ(mgr.QueueSize(), 1U);
}

struct WrapRow {
    const char *name;
    uint32_t a;
    uint32_t b;
    int32_t diff;
};

void PrintTo(const WrapRow &row, std::ostream *os)
{
    *os << row.name;
}


// The difference is b minus a on the 32-bit circle: from 0xFFFFFFF0 it takes 16 units to reach
// zero and 16 more to reach 16, so 32. The fourth row is the largest distance a signed 32-bit
// result can hold.
const WrapRow kWrapRows[] = {
    {"across the wrap", 0xFFFFFFF0U, 16, 32},
    {"back across the wrap", 16, 0xFFFFFFF0U, -32},
    {"equal", 5, 5, 0},
    {"half the circle", 0, 0x7FFFFFFF, 0x7FFFFFFF},
    {"later minus earlier", 100, 40, -60},
};

class WrapDiff : public ::testing::TestWithParam<WrapRow> {};

TEST_P(WrapDiff, SignedDistance)
{
    EXPECT_EQ(EntruckWrapDiff(GetParam().a, GetParam().b), GetParam().diff);
}

INSTANTIATE_TEST_SUITE_P(Rows, WrapDiff, ::testing::ValuesIn(kWrapRows),
                         [](const auto &info) { return dodada_test::CaseName(info.param.name); });

// Builds a 24-byte acknowledgement with the SSRC at 4, the period number at 8 and three distinct
// times at 12, 16 and 20. The period length at 10 stays zero.
Bytes Ack(uint32_t ssrc, uint32_t period)
{
    Bytes ack(24, 0);
    ack[0] = 0xDC;
    ack[1] = 0xFE;
    ack[2] = 3;
    Put32(ack.data() + 4, ssrc);
    Put16(ack.data() + 8, period);
    Put32(ack.data() + 12, 111);
    Put32(ack.data() + 16, 222);
    Put32(ack.data() + 20, 333);
    return ack;
}

TEST_F(Entruck, AcknowledgementsWithinFivePeriodsAreAccepted)
{
    RtcEntruckMgr mgr(&kHooksA);
    ASSERT_EQ(mgr.EnableEntruck(1), 0);
    mgr.UpdateStream(1, false, kSsrc, true, "n");
    // Each step passes the one-second period by a millisecond, so each packet closes one period
    // and the number rises from 0 to 6.
    for (int i = 0; i < 6; ++i) {
        g_wallMs += 1001;
        ASSERT_FALSE(Stamp(mgr, Rtp(100)).empty());
    }
    // Current period 6.
    const struct {
        uint32_t period;
        bool accepted;
    } cases[] = {{0, false}, {7, false}, {1, true}};
    for (const auto &c : cases) {
        dodada_test::LogCapture log;
        // The result is 1 for accepted and rejected periods alike, so only the log tells them
        // apart. The capture is new for each case, so an earlier message cannot count for a later
        // one.
        EXPECT_EQ(Recv(mgr, Ack(kSsrc, c.period)), 1);
        EXPECT_EQ(log.Contains("entruck block num is not correct!"), !c.accepted) << c.period;
    }
    EXPECT_EQ(Recv(mgr, Ack(99, 1)), -1) << "no send block";
}

// Each cell carries the same period number at its offset 104, and the announced count in byte 2
// matches the real size. Send time and all other fields stay zero.
Bytes Report(uint32_t cells, uint32_t ssrc = kSsrc, uint32_t period = 0)
{
    Bytes report(12 + 116 * cells, 0);
    report[0] = 0xDC;
    report[1] = 0xBA;
    report[2] = static_cast<uint8_t>(cells);
    Put32(report.data() + 8, ssrc);
    for (uint32_t i = 0; i < cells; ++i) {
        Put16(report.data() + 12 + 116 * i + 104, period);
    }
    return report;
}

TEST_F(Entruck, ReportsGetTheReceiversCellUpToEight)
{
    RtcEntruckMgr mgr(&kHooksB);
    ASSERT_EQ(mgr.EnableEntruck(1), 0);
    mgr.UpdateStream(1, true, kSsrc, true, nullptr);
    EXPECT_EQ(Recv(mgr, Report(1)), 1);
    // Seven cells leave room for one more, so the tracked report has 8. The first report above is
    // only acknowledged, not tracked.
    EXPECT_EQ(Recv(mgr, Report(7)), 1);
    ASSERT_EQ(g_wires[1].tracked.size(), 1U);
    EXPECT_EQ(g_wires[1].tracked[0][2], 8U);
    EXPECT_EQ(g_wires[1].tracked[0].size(), 12U + 8 * 116U);
    EXPECT_EQ(Recv(mgr, Report(8)), -1);
    EXPECT_EQ(g_wires[1].sent.size(), 3U) << "acknowledged all the same";
    EXPECT_EQ(g_wires[1].tracked.size(), 1U);
}

TEST_F(Entruck, ReceiverCellHoldsDelayAndJitter)
{
    RtcEntruckMgr mgr(&kHooksB);
    ASSERT_EQ(mgr.EnableEntruck(1), 0);
    mgr.UpdateStream(1, true, kSsrc, true, nullptr);
    // This first report is not tracked, so it is spent here to let the report for period 5 reach
    // the statistics.
    EXPECT_EQ(Recv(mgr, Report(1, kSsrc, 4)), 1);
    // Three packets of period 5 with delays 100, 120 and 90 units.
    const uint32_t now = UnitsAt(g_wallMs);
    for (uint32_t delay : {100U, 120U, 90U}) {
        Bytes packet(16, 0);
        packet[0] = 0xAB;
        packet[1] = 0xCD;
        Put16(packet.data() + 4, 5);
        // The delay is arrival time minus this send time, and the clock stands still, so each
        // packet gets exactly the delay chosen by the loop.
        Put32(packet.data() + 8, now - delay);
        const Bytes rtp = Rtp(200);
        packet.insert(packet.end(), rtp.begin(), rtp.end());
        uint32_t skip = 0;
        EXPECT_EQ(Recv(mgr, packet, &skip), 0);
        EXPECT_EQ(skip, 16U);
    }
    EXPECT_EQ(Recv(mgr, Report(1, kSsrc, 5)), 1);
    ASSERT_EQ(g_wires[1].tracked.size(), 1U);
    // Skips the report head and the sender's cell to reach the cell added by the receiver.
    const uint8_t *cell = g_wires[1].tracked[0].data() + 12 + 116;
    EXPECT_EQ(Get16(cell + 92), 5U);
    // The mean delay is 310 / 3 = 103 units. Jitter is the mean step between neighbours: 20 and 30
    // over two steps give 25.
    EXPECT_EQ(static_cast<int32_t>(Get32(cell + 96)), (100 + 120 + 90) / 3);
    EXPECT_EQ(Get16(cell + 94), (20U + 30U) / 2U);
    EXPECT_EQ(Get16(cell + 100), 3U);
    // The 216 bytes are the 200-byte RTP packet and its 16-byte header; 648 / 1024 rounds down to
    // 0.
    EXPECT_EQ(Get16(cell + 102), 3U * 216U / 1024U);

    // Send times from the far side of the clock: the sums do not overflow
    // (UBSan would stop here), and the mean stays a 32-bit delay.
    for (uint32_t sent : {now + 0x7FFFFFF0U, now - 0x7FFFFFF0U, now + 0x7FFFFFF0U}) {
        Bytes packet(16, 0);
        packet[0] = 0xAB;
        packet[1] = 0xCD;
        Put16(packet.data() + 4, 6);
        Put32(packet.data() + 8, sent);
        const Bytes rtp = Rtp(200);
        packet.insert(packet.end(), rtp.begin(), rtp.end());
        EXPECT_EQ(Recv(mgr, packet), 0);
    }
    EXPECT_EQ(Recv(mgr, Report(1, kSsrc, 6)), 1);
    ASSERT_EQ(g_wires[1].tracked.size(), 2U);
    const uint8_t *far = g_wires[1].tracked[1].data() + 12 + 116;
    EXPECT_EQ(static_cast<int32_t>(Get32(far + 96)), -0x7FFFFFF0 / 3);
}

struct ShortRow {
    const char *name;
    Bytes packet;
    int32_t result;
    uint32_t skip;
};

void PrintTo(const ShortRow &row, std::ostream *os)
{
    *os << row.name;
}


// The 0x80 fill also lands on byte 16 of a measured packet, where it reads as the first byte of an
// RTP version 2 header.
Bytes Prefix(std::initializer_list<uint8_t> head, size_t length)
{
    Bytes b(head);
    b.resize(length, 0x80);
    return b;
}

// The lengths sit at the limits: a measured packet needs 16 + 12 = 28 bytes and an acknowledgement
// 24. Two announced cells would need 244 bytes, but that row holds 128.
const ShortRow kShortRows[] = {
    {"measured packet without a whole RTP header", Prefix({0xAB, 0xCD}, 27), -1, 0},
    {"measured packet of an unknown stream is stripped", Prefix({0xAB, 0xCD}, 28), 0, 16},
    {"report head only", Prefix({0xDC, 0xBA, 1}, 12), -1, 0},
    {"report without cells", Prefix({0xDC, 0xBA, 0}, 128), -1, 0},
    {"report announcing two cells holding one", Prefix({0xDC, 0xBA, 2}, 128), -1, 0},
    {"acknowledgement one byte short", Prefix({0xDC, 0xFE, 3}, 23), -1, 0},
    {"other first bytes pass on", Prefix({0xDC, 0xFD}, 40), 0, 0},
    {"one byte passes on", Prefix({0xAB}, 1), 0, 0},
};

class ShortPackets : public Entruck, public ::testing::WithParamInterface<ShortRow> {};

TEST_P(ShortPackets, AreNeverReadPastTheirLength)
{
    RtcEntruckMgr mgr(&kHooksA);
    ASSERT_EQ(mgr.EnableEntruck(1), 0);
    // An exact-size heap copy, so that ASan sees a read past the end.
    const Bytes &p = GetParam().packet;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[p.size()]);
    std::memcpy(copy.get(), p.data(), p.size());
    // Starting from 99 shows that RecvPkt sets the skip length in every row, also when it refuses
    // the packet.
    uint32_t skip = 99;
    EXPECT_EQ(mgr.RecvPkt(kSession, copy.get(), static_cast<uint32_t>(p.size()), &skip), GetParam().result);
    EXPECT_EQ(skip, GetParam().skip);
}

INSTANTIATE_TEST_SUITE_P(Rows, ShortPackets, ::testing::ValuesIn(kShortRows),
                         [](const auto &info) { return dodada_test::CaseName(info.param.name); });

// EnableEntruck is not called here. The 16-byte header must still be stripped, or the RTP behind
// it would be unreadable, and reports and acknowledgements are still consumed but not answered.
TEST_F(Entruck, DisabledManagerStripsAndConsumesWithoutWork)
{
    RtcEntruckMgr mgr(&kHooksA);
    uint32_t skip = 0;
    EXPECT_EQ(Recv(mgr, Prefix({0xAB, 0xCD}, 40), &skip), 0);
    EXPECT_EQ(skip, 16U);
    EXPECT_EQ(Recv(mgr, Report(1)), 1);
    EXPECT_EQ(Recv(mgr, Ack(kSsrc, 0)), 1);
    EXPECT_TRUE(g_wires[0].sent.empty());
}

TEST_F(Entruck, NodeIdOf64CharactersIsRefused)
{
    RtcEntruckMgr mgr(&kHooksA);
    // The field has 64 bytes, so 64 characters would leave no room for the closing zero. The id is
    // dropped whole, not cut short, and the report still goes out.
    const std::string longId(64, 'u');
    // A one-second period has no report delay, so the report leaves without moving the clock
    // again.
    OpenAndClosePeriod(mgr, 1, longId.c_str());
    ASSERT_TRUE(g_wires[0].WaitSent(1));
    EXPECT_EQ(g_wires[0].Last().bytes[12], 0) << "empty node id";
}

}  // namespace
