// The network adaptation contexts used from the engine's threads at once:
// the sending thread builds RTCP from a linked send and receive context
// while the control thread changes both contexts' parameters and their
// link and reads the receive statistics, and the decoding thread asks for
// frames (which moves the statistics window). Run under ThreadSanitizer
// (label "threads"), a field of either context read by one thread and
// written by another without the lock that covers it fails the program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "netate_context_fixture.h"

namespace vme_test {
namespace {

constexpr int kConfigRounds = 300;

TEST(NetATEThreadsTest, RtcpIsBuiltWhileParametersLinkAndStatisticsChange)
{
    ClearTraces();
    FakeNow() = 500000;
    ContextPair pair;
    VME_V_NETATE_RECV_PARAMS_STRU recvParams = RecvParams(1, VME_V_PROTECT_NACK, 96);
    VME_V_NETATE_SEND_PARAMS_STRU sendParams = SendParams(1, VME_V_PROTECT_NACK, 0);
    ASSERT_EQ(VME_V_NetATE_SetRecvParams(pair.recv, &recvParams), 0);
    ASSERT_EQ(VME_V_NetATE_SetSendParams(pair.send, &sendParams), 0);

    std::atomic<bool> configDone{false};
    std::atomic<int> compounds{0};
    std::thread sending([&] {
        // On a loaded machine this thread may not run at all while the
        // rounds below go by: once they are over it goes on (for ten
        // seconds at most) until it has built one compound, for which a
        // report has long fallen due on the test clock.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        uint8_t buffer[1500];
        while (!configDone.load() || (compounds.load() == 0 && std::chrono::steady_clock::now() < giveUp)) {
            uint32_t length = 0;
            if (VME_V_NetATE_Send_GetRTCP(pair.send, buffer, sizeof(buffer), &length) == 0 && length != 0) {
                compounds.fetch_add(1);
            }
            std::this_thread::yield();
        }
    });
    std::thread decoding([&] {
        while (!configDone.load()) {
            uint32_t size = 0;
            uint8_t catchUp = 0;
            (void)VME_V_NetATE_Recv_GetFrameSize(pair.recv, &size, 0, &catchUp);
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < kConfigRounds; ++round) {
        // Alternate the protection and the stream mode, so that what the
        // builder reads changes each round.
        const uint32_t protect = round % 2 == 0 ? VME_V_PROTECT_NACK : VME_V_PROTECT_FEC;
        recvParams = RecvParams(1, protect, 96);
        recvParams.StreamMode = static_cast<uint32_t>(round % 3);
        sendParams = SendParams(1, protect, 0);
        sendParams.localRtcpSSRC = 0x1000U + static_cast<uint32_t>(round);
        EXPECT_EQ(VME_V_NetATE_SetRecvParams(pair.recv, &recvParams), 0);
        EXPECT_EQ(VME_V_NetATE_SetSendParams(pair.send, &sendParams), 0);
        if (round % 10 == 5) {
            EXPECT_EQ(VME_V_NetATE_SendDisconnect(pair.send), 0);
            EXPECT_EQ(VME_V_NetATE_ConnectEncDecChannel(pair.send, pair.recv), 0);
        }
        NetATERecvNetStatus status{};
        (void)VME_V_NetATE_GetRecvNetStatus(pair.recv, 0, &status);
        NetATERecvNetChrStatus chr{};
        (void)VME_V_NetATE_GetRecvNetChrStatus(pair.recv, &chr);
        // A report falls due every second or so.
        FakeNow() += 250;
        std::this_thread::yield();
    }
    configDone = true;
    sending.join();
    decoding.join();
    EXPECT_GT(compounds.load(), 0) << "no RTCP compound built";
}

}  // namespace
}  // namespace vme_test
