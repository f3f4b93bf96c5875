// External sending of encoder channels: packets from the fake core's thread
// reach the application's callback; installation, replacement and removal
// of the callbacks; the transport's slow hand-over reports on a test clock.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "trace_capture.h"
#include "video_engine/api/vme_v_transport_impl.h"
#include "vme_v_enc_test_env.h"

namespace {

using vme_test::VmeVEncoderTest;

// One hand-over as the callback saw it. The bytes are copied because they are compared after the
// callback has returned, and the thread id shows on which thread it ran.
struct Delivered {
    uint64_t userId;
    int32_t kind;
    std::vector<uint8_t> bytes;
    std::thread::id thread;
};

// Guards g_delivered, which is filled on the core's thread and emptied on the test's. Both are
// globals because the callback receives just a user id and no pointer to the fixture.
std::mutex g_mutex;
std::vector<Delivered> g_delivered;

// Records each packet and returns 0. The transport does not pass that 0 on: SendPacket answers
// with the packet's length, 6 for the six bytes sent below.
int32_t Collect(uint64_t userId, int32_t kind, const void *data, int32_t length, int32_t reserved)
{
    EXPECT_EQ(0, reserved);
    const auto *bytes = static_cast<const uint8_t *>(data);
    std::lock_guard<std::mutex> guard(g_mutex);
    g_delivered.push_back({userId, kind, std::vector<uint8_t>(bytes, bytes + length), std::this_thread::get_id()});
    return 0;
}

// Swaps the list out under the lock, so the caller owns the records and the next call starts from
// an empty list.
std::vector<Delivered> TakeDelivered()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    std::vector<Delivered> taken;
    taken.swap(g_delivered);
    return taken;
}

// Ten times the user id, so the count read from the transport shows which id was handed over: id 4
// gives 40.
int32_t Unsent(uint64_t userId)
{
    return static_cast<int32_t>(userId * 10);
}

class VmeVExternalSendTest : public VmeVEncoderTest {
protected:
    void TearDown() override
    {
        // The list outlives the fixture, so it is emptied here; packets left by one test would
        // otherwise be counted by the next one in the same process.
        TakeDelivered();
        VmeVEncoderTest::TearDown();
    }
};

TEST_F(VmeVExternalSendTest, PacketsFromTheCoreThreadReachTheApplication)
{
    VME_V_ENC_HANDLE handle = Create(VME_V_DATATYPE_RTP_RTCP, 1);
    ASSERT_EQ(0U, VME_V_Encoder_SetPktCallBack(handle, 77, Collect));
    vme_engine::Transport *transport = core_.SendTransport(Channel(handle));
    ASSERT_NE(nullptr, transport);
    const std::vector<uint8_t> rtp = {0x80, 0x60, 0x00, 0x01, 0xAA, 0xBB};
    const std::vector<uint8_t> rtcp = {0x81, 0xC8, 0x00, 0x06};
    int rtpResult = 0;
    int rtcpResult = 0;
    // The test plays the core's part by calling the registered transport on the core's thread. The
    // results are written through references and read right after, so RunOnCoreThread has to
    // finish the work before it returns.
    core_.RunOnCoreThread([&] {
        rtpResult = transport->SendPacket(Channel(handle), rtp.data(), static_cast<int>(rtp.size()));
        rtcpResult = transport->SendRTCPPacket(Channel(handle), rtcp.data(), static_cast<int>(rtcp.size()));
    });
    EXPECT_EQ(6, rtpResult);
    EXPECT_EQ(4, rtcpResult);
    const std::vector<Delivered> delivered = TakeDelivered();
    ASSERT_EQ(2U, delivered.size());
    EXPECT_EQ(0, delivered[0].kind);
    EXPECT_EQ(rtp, delivered[0].bytes);
    EXPECT_EQ(1, delivered[1].kind);
    EXPECT_EQ(rtcp, delivered[1].bytes);
    for (const Delivered &item : delivered) {
        EXPECT_EQ(77U, item.userId);
        // The callback runs directly on the sending thread without a queue in between, so an
        // application's callback has to cope with being called there.
        EXPECT_EQ(core_.CoreThreadId(), item.thread);
    }
    // An external channel needs no destination: it may start now, and its
    // stored destination reads all zero.
    VME_V_SEND_PARAMS send = vme_test::ValidSendParams();
    // The record held valid values before, so the zeros checked below were written by this call.
    // It succeeds although no destination was given, because installing the callback counts as
    // setting the send parameters.
    ASSERT_EQ(0U, VME_V_Encoder_GetSendParams(handle, &send));
    const VME_V_SEND_PARAMS zero{};
    EXPECT_EQ(0, memcmp(&zero, &send, sizeof(send)));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_SetSendParams(handle, &send));
}

TEST_F(VmeVExternalSendTest, InstallationIsRefusedOnStartedAndInternalChannels)
{
    VME_V_ENC_HANDLE internal = Create();
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_SetPktCallBack(internal, 1, Collect));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_SetUnsentPktCallBack(internal, 1, Unsent));

    VME_V_ENC_HANDLE handle = Create(VME_V_DATATYPE_ONLY_RTP, 1);
    // With no callback installed, removal succeeds and the engine is not asked to deregister
    // anything.
    EXPECT_EQ(0U, VME_V_Encoder_SetPktCallBack(handle, 1, nullptr)) << "nothing to remove";
    EXPECT_EQ(0, core_.Count("ViENetwork::DeregisterSendTransport"));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_SetUnsentPktCallBack(handle, 1, Unsent))
        << "the packet callback comes first";
    ASSERT_EQ(0U, VME_V_Encoder_SetPktCallBack(handle, 1, Collect));
    // Kept to prove that replacing the callback changes the existing object in place, even though
    // the engine is asked to register it a second time.
    TransportImpl *transport = Record(handle)->pTransport;
    ASSERT_EQ(0U, VME_V_Encoder_SetPktCallBack(handle, 2, Collect));
    EXPECT_EQ(transport, Record(handle)->pTransport) << "a replacement keeps the object";
    EXPECT_EQ(2, core_.Count("ViENetwork::RegisterSendTransport"));

    EXPECT_EQ(0U, transport->UnsentPacketCount());
    ASSERT_EQ(0U, VME_V_Encoder_SetUnsentPktCallBack(handle, 4, Unsent));
    EXPECT_EQ(40U, transport->UnsentPacketCount());

    VME_V_ENC_PARAMS params = vme_test::ValidEncParams();
    ASSERT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
    ASSERT_EQ(0U, VME_V_Encoder_Start(handle));
    EXPECT_EQ(VME_V_ERR_STARTED, VME_V_Encoder_SetPktCallBack(handle, 3, Collect));
    // The two callbacks follow different rules on a started channel: the packet callback is
    // locked, while the unsent one can still be removed, after which the count falls from 40 to 0.
    EXPECT_EQ(0U, VME_V_Encoder_SetUnsentPktCallBack(handle, 5, nullptr)) << "allowed while started";
    EXPECT_EQ(0U, transport->UnsentPacketCount());
}

TEST_F(VmeVExternalSendTest, RegistrationAndRemovalFailuresKeepTheObject)
{
    VME_V_ENC_HANDLE handle = Create(VME_V_DATATYPE_RTP_RTCP, 1);
    // A failed registration keeps the transport object but leaves the send flag at 0, so the
    // channel does not pass for configured and the same call can be repeated.
    core_.Script("ViENetwork::RegisterSendTransport", -1, 12301);
    EXPECT_EQ(12301U, VME_V_Encoder_SetPktCallBack(handle, 1, Collect));
    EXPECT_NE(nullptr, Record(handle)->pTransport);
    EXPECT_EQ(0U, Record(handle)->bSendParamsSet);
    core_.ClearScript("ViENetwork::RegisterSendTransport");
    ASSERT_EQ(0U, VME_V_Encoder_SetPktCallBack(handle, 1, Collect));

    core_.Script("ViENetwork::DeregisterSendTransport", -1, 12302);
    // When the engine refuses to let go, the object has to stay, since the core may still call it.
    // Its callback is cleared all the same, as the dropped packet below shows.
    EXPECT_EQ(12302U, VME_V_Encoder_SetPktCallBack(handle, 1, nullptr));
    TransportImpl *transport = Record(handle)->pTransport;
    ASSERT_NE(nullptr, transport);
    const uint8_t packet[3] = {1, 2, 3};
    // A dropped packet still reports its full length, so the core sees no send error.
    EXPECT_EQ(3, transport->SendPacket(0, packet, 3)) << "without a callback the packet is dropped";
    EXPECT_TRUE(TakeDelivered().empty());
    core_.ClearScript("ViENetwork::DeregisterSendTransport");

    EXPECT_EQ(0U, VME_V_Encoder_SetPktCallBack(handle, 1, nullptr));
    EXPECT_EQ(nullptr, Record(handle)->pTransport);
    EXPECT_EQ(nullptr, core_.SendTransport(Channel(handle)));
    EXPECT_EQ(1U, Record(handle)->bSendParamsSet) << "removal leaves the send flag";
}

TEST_F(VmeVExternalSendTest, AnRtcpOnlyChannelStartsOnlyWhenTheEngineStartsIt)
{
    VME_V_ENC_HANDLE handle = Create(VME_V_DATATYPE_ONLY_RTCP, 1);
    core_.Script("ViEBase::StartSend", -1, 12400);
    // For an RTCP-only external channel, installing the callback also starts sending. If that
    // start fails, its error is returned and the flag stays 0, so the call can be made again;
    // after a success it is refused as started.
    EXPECT_EQ(12400U, VME_V_Encoder_SetPktCallBack(handle, 1, Collect));
    EXPECT_EQ(0U, Record(handle)->bStarted);
    core_.ClearScript("ViEBase::StartSend");

    ASSERT_EQ(0U, VME_V_Encoder_SetPktCallBack(handle, 1, Collect));
    EXPECT_EQ(1U, Record(handle)->bStarted);
    EXPECT_EQ(std::vector<int64_t>({Channel(handle), 2}), LastArgs("ViEBase::StartSend"));
    EXPECT_EQ(VME_V_ERR_STARTED, VME_V_Encoder_SetPktCallBack(handle, 1, Collect));
}

// Atomic because the callbacks change them on the core's thread while the test's thread replaces
// the callbacks and reads the totals.
std::atomic<int> g_mismatches{0};
std::atomic<int> g_calls{0};

// Belongs to user id 1. Being called with any other id means that a function and an id from two
// different installations were mixed, which is counted as a mismatch.
int32_t FirstPair(uint64_t userId, int32_t, const void *, int32_t, int32_t)
{
    g_mismatches += userId == 1 ? 0 : 1;
    ++g_calls;
    return 0;
}

int32_t SecondPair(uint64_t userId, int32_t, const void *, int32_t, int32_t)
{
    g_mismatches += userId == 2 ? 0 : 1;
    ++g_calls;
    return 0;
}

// Applies the same pairing check to the unsent callback. It does not add to g_calls, so that total
// counts packets alone.
int32_t UnsentFirst(uint64_t userId)
{
    g_mismatches += userId == 1 ? 0 : 1;
    return 1;
}

int32_t UnsentSecond(uint64_t userId)
{
    g_mismatches += userId == 2 ? 0 : 1;
    return 2;
}

TEST_F(VmeVExternalSendTest, CallbacksReplacedWhileTheCoreSendsStayPaired)
{
    VME_V_ENC_HANDLE handle = Create(VME_V_DATATYPE_RTP_RTCP, 1);
    ASSERT_EQ(0U, VME_V_Encoder_SetPktCallBack(handle, 1, FirstPair));
    ASSERT_EQ(0U, VME_V_Encoder_SetUnsentPktCallBack(handle, 1, UnsentFirst));
    vme_engine::Transport *transport = core_.SendTransport(Channel(handle));
    ASSERT_NE(nullptr, transport);
    g_mismatches = 0;
    g_calls = 0;
    std::atomic<bool> sending{true};
    const uint8_t packet[12] = {0x80};
    // The job uses the locals through references, so WaitPosted below must return before they go
    // out of scope.
    core_.PostToCoreThread([&] {
        for (int round = 0; round < 20000; ++round) {
            transport->SendPacket(0, packet, sizeof(packet));
            transport->SendRTCPPacket(0, packet, sizeof(packet));
            (void)transport->UnsentPacketCount();
        }
        sending = false;
    });
    // Ends after 2000 replacements or as soon as the sender is done, since replacing callbacks
    // without traffic would test nothing.
    for (int round = 0; round < 2000 && sending.load(); ++round) {
        // The first pair is already installed, so even rounds put in the second one and odd rounds
        // go back. Each round is therefore a real change.
        const bool first = round % 2 == 0;
        ASSERT_EQ(0U, VME_V_Encoder_SetPktCallBack(handle, first ? 2 : 1, first ? SecondPair : FirstPair));
        ASSERT_EQ(0U, VME_V_Encoder_SetUnsentPktCallBack(handle, first ? 2 : 1, first ? UnsentSecond : UnsentFirst));
    }
    core_.WaitPosted();
    EXPECT_EQ(0, g_mismatches.load());
    // 20000 rounds with one RTP and one RTCP packet each give 40000 calls. A smaller number would
    // mean that a packet met a moment without a callback during a replacement.
    EXPECT_EQ(40000, g_calls.load());
}

// The slow hand-over reports run on the transport alone.
class TransportImplTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The clock is set through a static function and so outlasts a single transport; it is
        // reset here to keep later tests from running on the frozen one.
        TransportImpl::SetClockForTest(nullptr);
    }
    static int64_t Clock()
    {
        return now_.load();
    }
    // Moves the test clock on while the transport waits for the callback, so a hand-over seems to
    // take step_ milliseconds without any sleeping.
    static int32_t Slow(uint64_t, int32_t, const void *, int32_t, int32_t)
    {
        now_ += step_.load();
        return 0;
    }

    // Static because Clock and Slow are passed as plain functions and have no fixture object to
    // read from.
    static std::atomic<int64_t> now_;
    static std::atomic<int64_t> step_;
    vme_test::TraceCapture capture_;
};

std::atomic<int64_t> TransportImplTest::now_{1000};
std::atomic<int64_t> TransportImplTest::step_{0};

TEST_F(TransportImplTest, TheFirstOfEveryThirtySlowHandOversIsReported)
{
    TransportImpl::SetClockForTest(Clock);
    TransportImpl transport(9, nullptr, Slow);
    const uint8_t packet[4] = {};
    step_ = 2;
    for (int index = 0; index < 5; ++index) {
        EXPECT_EQ(4, transport.SendPacket(0, packet, 4));
    }
    EXPECT_EQ(0U, transport.SlowSendCount()) << "exactly 2 ms is not slow";
    step_ = 3;
    // Pairs of slow hand-overs so far and reports expected by then. Reports come with numbers 1,
    // 31 and 61, while 30 and 60 are the last ones before a new report is due.
    const std::vector<std::pair<int, size_t>> reportsAfter = {{1, 1}, {30, 1}, {31, 2}, {60, 2}, {61, 3}};
    int sent = 0;
    for (const auto &[count, reports] : reportsAfter) {
        // The total runs on from row to row, so the rows send 1, 29, 1, 29 and 1 packets.
        while (sent < count) {
            EXPECT_EQ(4, transport.SendPacket(0, packet, 4));
            ++sent;
        }
        EXPECT_EQ(reports, capture_.Reports().size()) << "after " << count << " slow hand-overs";
    }
    EXPECT_EQ(61U, transport.SlowSendCount());
    EXPECT_EQ("SEND_PROCESS_TAG|SendPackect Exception Block time: 3", capture_.Reports().front());
    // The trace lines must be flushed before they are searched, or the count below could miss some
    // of them.
    ASSERT_TRUE(capture_.Flush());
    size_t queued = 0;
    for (const vme_test::CapturedLine &line : capture_.Matching("[VMOS]SendPacket Block time 3 ms")) {
        queued += line.queued == 1 ? 1 : 0;
    }
    EXPECT_EQ(3U, queued);
    // RTCP hand-overs are not timed.
    for (int index = 0; index < 40; ++index) {
        // Slow still moves the clock by 3 ms for each of these packets, so an unchanged count of
        // 61 shows that the RTCP path takes no notice of the time.
        EXPECT_EQ(4, transport.SendRTCPPacket(0, packet, 4));
    }
    EXPECT_EQ(61U, transport.SlowSendCount());
}

}  // namespace
