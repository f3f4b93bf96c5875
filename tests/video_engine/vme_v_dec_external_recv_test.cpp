// External receive over the recording fake core: packet checks, the rings'
// growth and overflow, order of hand-on, restart, throughput above 1000
// packets per second, deletion while another thread pushes, packets
// rewritten in the ring node, and received packets that never wait for the
// engine mutex.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "video_engine/api/vie_network_input_impl.h"
#include "vme_v_dec_test_env.h"

namespace vme_test {
namespace {

// A packet whose bytes carry its number (RTP: sequence number and time
// stamp; RTCP: bytes 4 to 7).
std::vector<uint8_t> Packet(uint32_t number, size_t length = 100)
{
    // The length must be at least 8, since bytes 2 to 7 are written without a check. Bytes 2 and 3
    // keep only the low 16 bits, while bytes 4 to 7 keep the whole number: 5000 gives 0x13 0x88 in
    // both places, with two zero bytes before the second. Nothing here marks the kind of packet;
    // that comes from the flag given to the input call.
    std::vector<uint8_t> bytes(length, 0);
    bytes[0] = 0x80;
    bytes[2] = static_cast<uint8_t>(number >> 8);
    bytes[3] = static_cast<uint8_t>(number);
    bytes[4] = static_cast<uint8_t>(number >> 24);
    bytes[5] = static_cast<uint8_t>(number >> 16);
    bytes[6] = static_cast<uint8_t>(number >> 8);
    bytes[7] = static_cast<uint8_t>(number);
    return bytes;
}

// Reads the number from bytes 4 to 7, highest byte first, so it works for both kinds of packet and
// does not wrap at 65536. The packet needs at least 8 bytes.
uint32_t NumberOf(const std::vector<uint8_t> &bytes)
{
    return (static_cast<uint32_t>(bytes[4]) << 24) | (static_cast<uint32_t>(bytes[5]) << 16) |
           (static_cast<uint32_t>(bytes[6]) << 8) | bytes[7];
}

// Each test starts a decoder in external receive mode, pushes numbered packets through the public
// call and then looks at what the fake core was handed. Hand-on runs apart from the push, so a
// test waits with WaitReceived before it reads the fake's packets.
class ExternalRecvTest : public VmeVDecoderTest {
protected:
    // The second argument 1 selects external receive. A failed start is reported with EXPECT,
    // because ASSERT cannot be used in a function that returns a value, so the handle comes back
    // even then.
    VME_V_DEC_HANDLE Started(uint32_t dataType = VME_V_DATATYPE_RTP_RTCP)
    {
        VME_V_DEC_HANDLE handle = ConfiguredDec(dataType, 1);
        EXPECT_EQ(0U, VME_V_Decoder_Start(handle));
        return handle;
    }
    // The cast is unchecked, so use it only on a live decoder created for external receive.
    static ViENetworkInputImpl *Input(VME_V_DEC_HANDLE handle)
    {
        return static_cast<ViENetworkInputImpl *>(Dec(handle)->pNetworkInput);
    }
    // The bytes live only until this returns. Packets found intact in the fake later therefore
    // also show that the input call took a copy.
    static uint32_t Push(VME_V_DEC_HANDLE handle, uint32_t number, bool rtcp = false, size_t length = 100)
    {
        const std::vector<uint8_t> bytes = Packet(number, length);
        return VME_V_Decoder_InputPacket(handle, bytes.data(), static_cast<int32_t>(bytes.size()), rtcp ? 1 : 0);
    }
    // Waits (bounded) until the fake holds count packets.
    bool WaitReceived(size_t count, int timeoutMs = 5000) const
    {
        // The bound counts sleeps of at least one millisecond, so the real wait can be longer than
        // timeoutMs.
        for (int waited = 0; waited < timeoutMs && core_.ReceivedCount() < count; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The count is read again, so a packet that came during the last sleep still counts. More
        // packets than asked for also give true; tests that need an exact number compare the size
        // afterwards.
        return core_.ReceivedCount() >= count;
    }
};

TEST_F(ExternalRecvTest, PacketLengthLimits)
{
    VME_V_DEC_HANDLE handle = Started();
    struct Case {
        bool rtcp;
        size_t length;
        uint32_t expected;
    };
    // Each limit is tried on both sides: RTCP takes 8 to 2000 bytes and RTP 12 to 2000. Four of
    // the eight cases are accepted.
    const Case cases[] = {{true, 7, VME_V_ERR_INVALID_PARAM},   {true, 8, 0},
                          {false, 11, VME_V_ERR_INVALID_PARAM}, {false, 12, 0},
                          {false, 2000, 0},                     {false, 2001, VME_V_ERR_INVALID_PARAM},
                          {true, 2000, 0},                      {true, 2001, VME_V_ERR_INVALID_PARAM}};
    size_t accepted = 0;
    uint32_t number = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.rtcp ? "RTCP " : "RTP ") << c.length);
        // All bytes hold the case number, so no packet has a proper header. The accepted cases
        // show that the length decides here, not the content.
        std::vector<uint8_t> bytes(c.length, static_cast<uint8_t>(number++));
        EXPECT_EQ(c.expected, VME_V_Decoder_InputPacket(handle, bytes.data(), static_cast<int32_t>(c.length),
                                                        c.rtcp ? 1 : 0));
        accepted += c.expected == 0 ? 1 : 0;
    }
    ASSERT_TRUE(WaitReceived(accepted));
    const auto packets = core_.ReceivedPackets();
    ASSERT_EQ(accepted, packets.size());
    std::vector<size_t> lengths;
    for (const auto &packet : packets) {
        EXPECT_EQ(DecChannel(handle), packet.channel);
        lengths.push_back(packet.bytes.size());
    }
    // RTCP may overtake RTP on the way to the fake, so the lengths are sorted before the
    // comparison and arrival order does not matter.
    std::sort(lengths.begin(), lengths.end());
    EXPECT_EQ((std::vector<size_t>{8, 12, 2000, 2000}), lengths);
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_InputPacket(handle, nullptr, 100, 0));
    // The vector's storage only serves as a pointer that is not null; the negative length has to
    // be refused before any byte is read.
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_InputPacket(handle, lengths.data(), -1, 0));
}

TEST_F(ExternalRecvTest, ChannelsThatTakeNoPackets)
{
    // Configured for external receive but not started: the handle is known, so the answer is the
    // state error and not the handle error.
    VME_V_DEC_HANDLE stopped = ConfiguredDec(VME_V_DATATYPE_RTP_RTCP, 1);
    EXPECT_EQ(VME_V_ERR_NOT_STARTED, Push(stopped, 1));
    // A decoder with the default receive mode refuses pushed packets even when started, and does
    // so with the handle error.
    VME_V_DEC_HANDLE internal = ConfiguredDec();
    ASSERT_EQ(0U, VME_V_Decoder_Start(internal));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, Push(internal, 1));
    VME_V_DEC_HANDLE rtcpOnly = Started(VME_V_DATATYPE_ONLY_RTCP);
    // A ring of one node holds no packet, as one node is always kept free. RTP on this channel
    // gets its own error code, while RTCP still passes.
    EXPECT_EQ(1U, Input(rtcpOnly)->RtpNodeCount());
    EXPECT_EQ(VIE_INPUT_ERR_RTP_ON_RTCP, Push(rtcpOnly, 1));
    EXPECT_EQ(0U, Push(rtcpOnly, 2, true));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, Push(nullptr, 1));
    // The address of a local int is not null but belongs to no decoder, and must give the same
    // error as null.
    int dummy = 0;
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, Push(&dummy, 1));
    ASSERT_TRUE(WaitReceived(1));
    EXPECT_EQ(1, core_.ReceivedPackets()[0].kind);
    ASSERT_EQ(0U, VME_V_Decoder_Delete(stopped));
    ExitCompletely();
    // The decoder went with the engine, so its handle is stale too. The expected code shows that
    // the engine state is checked before the handle.
    EXPECT_EQ(VME_V_ERR_NOT_INITED, Push(rtcpOnly, 3, true));
}

TEST_F(ExternalRecvTest, InterleavedPacketsKeepTheirOrderRtcpFirst)
{
    VME_V_DEC_HANDLE handle = Started();
    // Holding keeps all eight packets in the rings until the release, which makes the order of
    // hand-on repeatable.
    Input(handle)->HoldForTest(true);
    // RTP 1..5 and RTCP 101..103 interleaved while nothing is handed on.
    const std::vector<std::pair<uint32_t, bool>> pushes = {{1, false}, {101, true}, {2, false}, {3, false},
                                                           {102, true}, {4, false}, {103, true}, {5, false}};
    for (const auto &push : pushes) {
        ASSERT_EQ(0U, Push(handle, push.first, push.second));
    }
    Input(handle)->HoldForTest(false);
    ASSERT_TRUE(WaitReceived(pushes.size()));
    std::vector<uint32_t> order;
    for (const auto &packet : core_.ReceivedPackets()) {
        order.push_back(NumberOf(packet.bytes));
    }
    // On release all queued RTCP goes first, then RTP, each in the order pushed. RTCP 103 thus
    // overtakes RTP 2, 3 and 4, which were pushed before it.
    EXPECT_EQ((std::vector<uint32_t>{101, 102, 103, 1, 2, 3, 4, 5}), order);
    // While running, each kind keeps its order.
    core_.ClearCalls();
    // The numbers 10 to 59 contain seven multiples of 7, from 14 to 56, so 7 packets go as RTCP
    // and 43 as RTP.
    for (uint32_t number = 10; number < 60; ++number) {
        ASSERT_EQ(0U, Push(handle, number, number % 7 == 0));
    }
    // Clearing the calls does not clear the received packets, so the count goes on from the first
    // eight: 58 are awaited, and the loop below starts at index 8.
    ASSERT_TRUE(WaitReceived(pushes.size() + 50));
    uint32_t lastRtp = 0;
    uint32_t lastRtcp = 0;
    const auto packets = core_.ReceivedPackets();
    for (size_t index = pushes.size(); index < packets.size(); ++index) {
        // The reference picks the counter of the packet's own kind. Order between the two kinds is
        // left open, since it depends on when the packets are taken from the rings.
        uint32_t &last = packets[index].kind == 1 ? lastRtcp : lastRtp;
        EXPECT_GT(NumberOf(packets[index].bytes), last);
        last = NumberOf(packets[index].bytes);
    }
}

TEST_F(ExternalRecvTest, RtpRingGrowsTo1920ThenDropsEverythingQueued)
{
    VME_V_DEC_HANDLE handle = Started();
    ViENetworkInputImpl *input = Input(handle);
    input->HoldForTest(true);
    EXPECT_EQ(256U, input->RtpNodeCount());
    uint32_t number = 1;
    // A ring of n nodes holds n - 1 packets; the next push grows it.
    for (uint32_t nodes = 256; nodes < 1920; nodes += 128) {
        // In the first round packets 1 to 255 fit in 256 nodes and packet 256 grows the ring to
        // 384. The last round starts at 1792 nodes and ends at 1920, after 13 growths.
        while (number < nodes) {
            ASSERT_EQ(0U, Push(handle, number++));
        }
        EXPECT_EQ(nodes, input->RtpNodeCount());
        ASSERT_EQ(0U, Push(handle, number++));
        EXPECT_EQ(nodes + 128, input->RtpNodeCount());
    }
    // Packets 1793 to 1919 fill the ring, which now holds 1919 packets in 1920 nodes.
    while (number < 1920) {
        ASSERT_EQ(0U, Push(handle, number++));
    }
    // Full at the limit: everything queued is dropped and the packet is
    // queued alone; RTCP queued before goes too.
    ASSERT_EQ(0U, Push(handle, 5000, true));
    const uint32_t last = number;
    // Packet 1920 finds no free node and the ring may not grow further. The push still returns 0,
    // so the caller is not told that 1919 RTP packets and the RTCP packet were dropped.
    ASSERT_EQ(0U, Push(handle, last));
    EXPECT_EQ(1920U, input->RtpNodeCount());
    input->HoldForTest(false);
    ASSERT_TRUE(WaitReceived(1));
    // WaitReceived returns at the first packet. The pause gives any packet that was wrongly kept
    // time to arrive, so that the exact count below means something.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto packets = core_.ReceivedPackets();
    ASSERT_EQ(1U, packets.size());
    EXPECT_EQ(last, NumberOf(packets[0].bytes));
}

TEST_F(ExternalRecvTest, ThirtyFirstRtcpDropsTheQueue)
{
    VME_V_DEC_HANDLE handle = Started();
    Input(handle)->HoldForTest(true);
    ASSERT_EQ(0U, Push(handle, 1));
    ASSERT_EQ(0U, Push(handle, 2));
    // The numbers 100 to 129 are 30 RTCP packets, which is as many as can be queued.
    for (uint32_t number = 100; number < 130; ++number) {
        ASSERT_EQ(0U, Push(handle, number, true));
    }
    // The 31st empties both kinds, so RTP 1 and 2 are lost as well, and is then queued itself. RTP
    // 3 comes after the drop and survives, which leaves 130 and 3.
    ASSERT_EQ(0U, Push(handle, 130, true));
    ASSERT_EQ(0U, Push(handle, 3));
    Input(handle)->HoldForTest(false);
    ASSERT_TRUE(WaitReceived(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<uint32_t> order;
    for (const auto &packet : core_.ReceivedPackets()) {
        order.push_back(NumberOf(packet.bytes));
    }
    EXPECT_EQ((std::vector<uint32_t>{130, 3}), order);
}

TEST_F(ExternalRecvTest, RestartDiscardsQueuedPackets)
{
    VME_V_DEC_HANDLE handle = Started();
    // Without the hold both packets could be handed on before the stop, and there would be nothing
    // to discard.
    Input(handle)->HoldForTest(true);
    ASSERT_EQ(0U, Push(handle, 1));
    ASSERT_EQ(0U, Push(handle, 2, true));
    ASSERT_EQ(0U, VME_V_Decoder_Stop(handle));
    EXPECT_EQ(VME_V_ERR_NOT_STARTED, Push(handle, 3));
    ASSERT_EQ(0U, VME_V_Decoder_Start(handle));
    // The hold ends only after the restart. Had packets 1 and 2 survived it, they would reach the
    // fake along with 4 and the count would be wrong.
    Input(handle)->HoldForTest(false);
    ASSERT_EQ(0U, Push(handle, 4));
    ASSERT_TRUE(WaitReceived(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto packets = core_.ReceivedPackets();
    ASSERT_EQ(1U, packets.size());
    EXPECT_EQ(4U, NumberOf(packets[0].bytes));
}

TEST_F(ExternalRecvTest, HandsOnThreeThousandPacketsPerSecondInOrder)
{
    VME_V_DEC_HANDLE handle = Started();
    // 3000 packets spread over one second, in 30 bursts of 100.
    const auto start = std::chrono::steady_clock::now();
    uint32_t number = 1;
    for (int burst = 0; burst < 30; ++burst) {
        for (int index = 0; index < 100; ++index) {
            ASSERT_EQ(0U, Push(handle, number++, false, 1200));
        }
        // Each deadline is counted from the common start, so time spent pushing does not add up.
        // The last one lies at 30 * 33 = 990 ms.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(33 * (burst + 1)));
    }
    // An overflow would drop the queued packets and the total would stay below 3000, so reaching
    // it proves that nothing was lost. The ten seconds only bound the wait.
    ASSERT_TRUE(WaitReceived(3000, 10000));
    const auto packets = core_.ReceivedPackets();
    ASSERT_EQ(3000U, packets.size());
    for (size_t index = 0; index < packets.size(); ++index) {
        ASSERT_EQ(index + 1, NumberOf(packets[index].bytes));
    }
}

TEST_F(ExternalRecvTest, DeleteWhileAnotherThreadPushes)
{
    VME_V_DEC_HANDLE handle = Started();
    std::atomic<bool> pushing{true};
    std::atomic<int> refused{0};
    // The pusher runs without pause through the deletion. It counts only refusals with the handle
    // error and ignores other results.
    std::thread pusher([&] {
        uint32_t number = 1;
        while (pushing.load()) {
            const bool rtcp = number % 5 == 0;
            if (Push(handle, number++, rtcp) == VME_V_ERR_INVALID_HANDLE) {
                ++refused;
            }
        }
    });
    // These checks use EXPECT because an ASSERT would leave the test with the thread still
    // joinable, and destroying such a thread ends the process.
    EXPECT_TRUE(WaitReceived(100));
    EXPECT_EQ(0U, VME_V_Decoder_Delete(handle));
    // The delete can return before the pusher makes its next call, so the first refusal is awaited
    // before the thread is stopped.
    for (int waited = 0; waited < 5000 && refused.load() == 0; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(refused.load(), 0);
    pushing.store(false);
    pusher.join();
}

TEST_F(ExternalRecvTest, DataStreamPacketsAreShownToTheEstimator)
{
    VME_V_DEC_HANDLE handle = CreateDec(VME_V_DATATYPE_RTP_RTCP, 1);
    VME_V_DEC_PARAMS params = ValidDecParams();
    params.eChannelMode = 2;
    params.bDataChannel = 1;
    ASSERT_EQ(0U, VME_V_Decoder_SetParams(handle, &params));
    ASSERT_EQ(0U, VME_V_Decoder_Start(handle));
    ASSERT_EQ(0U, Push(handle, 1));
    ASSERT_EQ(0U, Push(handle, 2, true));
    // Two packets are pushed but only one inspection is expected. There is no wait before the
    // count, so the call has to happen inside the push itself.
    EXPECT_EQ(1, core_.Count("ViENetwork::InspectReceivedPacket"));
    const std::vector<int64_t> args = LastArgs("ViENetwork::InspectReceivedPacket");
    ASSERT_EQ(5U, args.size());
    EXPECT_EQ(100, args[1]);
    EXPECT_EQ(1, args[4]);
}

// A rewrite that records what it was given and, by its mode, shortens the
// packet by its last ten bytes and flips its payload, refuses it, or claims
// more than the buffer holds.
struct Rewrite {
    enum Mode { kShorten, kRefuse, kOverflow } mode = kShorten;
    uint32_t seenLength = 0;
    uint32_t seenCapacity = 0;
    // The input call takes a plain function and a context pointer, so this is static and finds its
    // record through the context.
    static uint32_t Run(void *context, uint8_t *packet, uint32_t length, uint32_t capacity, uint32_t *newLength)
    {
        auto *self = static_cast<Rewrite *>(context);
        self->seenLength = length;
        self->seenCapacity = capacity;
        // Any result other than 0 refuses the packet. This mode returns before touching the bytes
        // or the new length.
        if (self->mode == kRefuse) {
            return 1;
        }
        // Starts after the first 12 bytes, so the number in bytes 4 to 7 stays readable for
        // NumberOf.
        for (uint32_t index = 12; index < length; ++index) {
            packet[index] = static_cast<uint8_t>(~packet[index]);
        }
        *newLength = self->mode == kOverflow ? capacity + 1 : length - 10;
        return 0;
    }
};

TEST_F(ExternalRecvTest, RewrittenPacketsAreQueuedAsTheRewriteLeftThem)
{
    VME_V_DEC_HANDLE handle = Started();
    struct Case {
        Rewrite::Mode mode;
        bool rtcp;
        uint32_t expected;
    };
    const Case cases[] = {{Rewrite::kShorten, false, 0},
                          {Rewrite::kShorten, true, 0},
                          {Rewrite::kRefuse, false, VME_V_ERR_PACKET_DROPPED},
                          {Rewrite::kOverflow, false, VME_V_ERR_PACKET_DROPPED},
                          {Rewrite::kRefuse, true, VME_V_ERR_PACKET_DROPPED}};
    uint32_t number = 1;
    size_t queued = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.rtcp ? " RTCP" : " RTP"));
        std::vector<uint8_t> bytes = Packet(number++, 100);
        // Each byte from 12 on holds its own index, so a flipped byte can be checked by position:
        // byte 12 arrives as 243, the complement of 12.
        for (size_t index = 12; index < bytes.size(); ++index) {
            bytes[index] = static_cast<uint8_t>(index);
        }
        const std::vector<uint8_t> original = bytes;
        Rewrite rewrite;
        rewrite.mode = c.mode;
        EXPECT_EQ(c.expected, VME_V_Decoder_InputPacketRewritten(handle, bytes.data(), 100, c.rtcp ? 1 : 0,
                                                                 &Rewrite::Run, &rewrite));
        EXPECT_EQ(100U, rewrite.seenLength);
        EXPECT_EQ(ViENetworkInputImpl::kMaxPktLen, rewrite.seenCapacity);
        // The fake later receives flipped bytes while these are unchanged, so the rewrite must
        // work on a copy.
        EXPECT_EQ(original, bytes) << "the caller's bytes are read only";
        queued += c.expected == 0 ? 1 : 0;
    }
    // A refused packet takes no node: the next one still goes through.
    ASSERT_EQ(0U, Push(handle, 99));
    ASSERT_TRUE(WaitReceived(queued + 1));
    const auto packets = core_.ReceivedPackets();
    ASSERT_EQ(queued + 1, packets.size());
    // Three packets arrive: the two shortened ones, numbered 1 and 2, and the plain one numbered
    // 99. They are told apart by number, since the RTCP one may come first.
    for (const auto &packet : packets) {
        const uint32_t got = NumberOf(packet.bytes);
        if (got == 99) {
            EXPECT_EQ(100U, packet.bytes.size());
            continue;
        }
        ASSERT_EQ(90U, packet.bytes.size()) << got;
        for (size_t index = 12; index < packet.bytes.size(); ++index) {
            EXPECT_EQ(static_cast<uint8_t>(~index), packet.bytes[index]) << got << " byte " << index;
        }
    }
}

TEST_F(ExternalRecvTest, ReceivedPacketsDoNotWaitForTheEngineMutex)
{
    VME_V_DEC_HANDLE handle = Started();
    // An API call on another channel holds the engine mutex meanwhile.
    std::unique_lock<std::mutex> engine(VmeVEngineMutex());
    // The async policy forces a thread of its own. A deferred task would not start during
    // wait_for, and the wait would report that instead of ready.
    auto pushed = std::async(std::launch::async, [&] {
        uint32_t failures = 0;
        for (uint32_t number = 1; number <= 20; ++number) {
            failures += Push(handle, number, number % 4 == 0) != 0 ? 1 : 0;
        }
        return failures;
    });
    const bool done = pushed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Unlock before the check. If a push were blocked, ASSERT would return and the future's
    // destructor would wait for a task that itself waits for the mutex, which is released only
    // later.
    engine.unlock();
    ASSERT_TRUE(done) << "a received packet waited for the engine mutex";
    EXPECT_EQ(0U, pushed.get());
    EXPECT_TRUE(WaitReceived(20));
}

}  // namespace
}  // namespace vme_test
