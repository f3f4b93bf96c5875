// The bandwidth estimator fed by a real send context: an x264 stream made at
// test time is put into a NetATE send context with its send-time element
// on, the packets it hands out cross a link model (rate cap, queue, loss)
// and reach VMEBandwidthEstimator on a test clock. The packets parse to the
// send times and byte counts the context stamped, and the estimate, fed
// back to the sender's shaped rate, follows the link: it rises over a free
// link and comes down to a capped one and stays around its rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "impairment.h"
#include "netate_context_fixture.h"
#include "video_engine/coding/bwe/bwe_clock.h"
#include "video_engine/coding/bwe/vme_bandwidth_estimator.h"

namespace vme_test {
namespace {

using vme_engine::BweParseRtpPacket;
using vme_engine::BwePacketInfo;
using vme_engine::VMEBandwidthEstimator;

constexpr uint8_t kSendTimeId = 5;

// The receiver's clock, apart from the sender's FakeNow().
uint32_t g_receiverNow = 0;

uint32_t ReceiverClock()
{
    return g_receiverNow;
}

void QuietTrace(const char *, int, const char *, int, int, int, const char *, ...) {}

const SourceStream &Source()
{
    static const SourceStream h264 = MakeSource(1, 30, 15, ":bitrate=1000:vbv-maxrate=1000:vbv-bufsize=1000");
    return h264;
}

class Observer : public vme_engine::BweEstimateObserver {
public:
    void OnBWEChanged(uint32_t bitrate, const char *) override
    {
        rates.push_back(bitrate);
        if (send != nullptr) {
            // The rate request reaching the sender (as its TMMBR would).
            send->_iCurBitrate = static_cast<int32_t>(bitrate);
        }
    }
    NetATESendContext *send = nullptr;
    std::vector<uint32_t> rates;
};

// A send context with the estimator element on (id 5), optionally behind
// the orientation element; with a start rate, its traffic shaped to it.
void EnableSendTime(ContextPair &pair, bool orientation, uint32_t shapedKbps = 0)
{
    VME_V_NETATE_RECV_PARAMS_STRU r = RecvParams(1, VME_V_PROTECT_NACK, 96);
    ASSERT_EQ(VME_V_NetATE_SetRecvParams(pair.recv, &r), 0);
    VME_V_NETATE_SEND_PARAMS_STRU p = SendParams(1, VME_V_PROTECT_NACK, 0);
    if (shapedKbps != 0) {
        p.bDateTrafficShaping = 1;
        p.curbw = shapedKbps;
    }
    ASSERT_EQ(VME_V_NetATE_SetSendParams(pair.send, &p), 0);
    pair.recv->m_bLRedRate = 0;
    ASSERT_EQ(VME_V_NetATE_SetRtpExtHeader(pair.send, 1), 0);
    ASSERT_EQ(VME_V_NetATE_SetRTPExtHeadSendTimeID(pair.send, 101, kSendTimeId), 0);
    if (orientation) {
        ASSERT_EQ(VME_V_NetATE_EnableCVO(pair.send, 1, 3), 0);
    }
}

TEST(BweNetateInteropTest, PacketsParseToTheStampedSendTimesAndByteCounts)
{
    for (const bool orientation : {false, true}) {
        SCOPED_TRACE(orientation ? "behind the orientation element" : "alone");
        ContextPair pair;
        EnableSendTime(pair, orientation);
        const SourceStream &src = Source();
        uint32_t total = 0;
        size_t packets = 0;
        for (size_t i = 0; i < 6; ++i) {
            const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(src.key[i], static_cast<uint32_t>(i));
            ASSERT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, src.accessUnits[i].data(),
                                                 static_cast<uint32_t>(src.accessUnits[i].size()), &info, 0, nullptr),
                      0);
            FakeNow() += 40;
            for (const Bytes &packet : Drain(pair.send)) {
                total += static_cast<uint32_t>(packet.size());
                BwePacketInfo parsed{};
                bool has = false;
                ASSERT_GT(BweParseRtpPacket(packet.data(), static_cast<uint32_t>(packet.size()), 0, kSendTimeId,
                                            &parsed, &has),
                          0);
                EXPECT_TRUE(has) << "packet " << packets;
                EXPECT_EQ(parsed.sendTime, FakeNow().load());
                EXPECT_EQ(parsed.byteCounter, total);
                EXPECT_EQ(parsed.rtpSequence, NetATE_Read16(&packet[2]));
                // The context sets no network sequence: the RTP one stands.
                EXPECT_EQ(parsed.netSequence, parsed.rtpSequence);
                EXPECT_EQ(parsed.ssrc, pair.send->uiSsrc);
                packets++;
            }
        }
        EXPECT_GT(packets, 6U);
    }
}

struct LinkRun {
    std::vector<uint32_t> rates;  // the observer's, in order
    uint32_t sentKbps = 0;        // what the sender put on the link
    uint32_t deliveredKbps = 0;   // what came out of it
    uint64_t dropped = 0;
};

// Runs the sender for the given seconds through a link with the given cap
// (0: none); Process runs whenever it is due.
LinkRun RunLink(uint64_t capBps, uint32_t seconds, uint32_t startKbps)
{
    LinkRun run;
    ContextPair pair;
    EnableSendTime(pair, false, startKbps);
    if (::testing::Test::HasFatalFailure()) {
        return run;
    }
    g_receiverNow = 700000;
    vme_engine::BweSetTestClock(&ReceiverClock);
    Observer observer;
    observer.send = pair.send;
    {
        VMEBandwidthEstimator module(&QuietTrace);
        module.RegisterBWEChangedCallback(&observer);
        const vme_engine::VME_V_BWE_PARAMS params{0, startKbps, 100, 3000};
        module.SetParams(params);

        impairment::Settings settings;
        settings.delayMs = 20;
        settings.bandwidthBps = capBps;
        settings.queueLimitMs = 400;
        impairment::Stage link(settings, 17);
        impairment::DelayQueue<Bytes> inFlight;

        const SourceStream &src = Source();
        const uint32_t senderStart = FakeNow().load();
        uint64_t sentBytes = 0;
        uint64_t deliveredBytes = 0;
        uint32_t frame = 0;
        for (uint32_t ms = 0; ms < seconds * 1000; ++ms) {
            FakeNow() = senderStart + ms;
            g_receiverNow = 700000 + ms;
            const uint64_t nowUs = static_cast<uint64_t>(ms) * 1000;
            if (ms % 40 == 0) {
                const size_t i = frame % src.accessUnits.size();
                const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(src.key[i], frame);
                EXPECT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, src.accessUnits[i].data(),
                                                     static_cast<uint32_t>(src.accessUnits[i].size()), &info, 0,
                                                     nullptr),
                          0);
                frame++;
            }
            for (Bytes &packet : Drain(pair.send, 200)) {
                sentBytes += packet.size();
                const impairment::Decision d = link.Offer(packet.size(), nowUs);
                if (d.fate == impairment::Fate::kDeliver) {
                    inFlight.Push(d.releaseUs, std::move(packet));
                }
            }
            for (const Bytes &packet : inFlight.PopDue(nowUs)) {
                deliveredBytes += packet.size();
                EXPECT_EQ(module.IncomingPacket(packet.data(), static_cast<uint32_t>(packet.size()), 0, kSendTimeId,
                                                false),
                          0);
            }
            if (module.TimeUntilNextProcess() <= 0) {
                EXPECT_EQ(module.Process(), 0);
            }
        }
        run.sentKbps = static_cast<uint32_t>(sentBytes * 8 / (seconds * 1000ULL));
        run.deliveredKbps = static_cast<uint32_t>(deliveredBytes * 8 / (seconds * 1000ULL));
        run.dropped = link.Count().queueDropped + link.Count().lost;
    }
    vme_engine::BweSetTestClock(nullptr);
    run.rates = observer.rates;
    return run;
}

// A free link: nothing lost, no queue; the estimate starts at 400, the
// sender shaped to it follows it up, and it never comes down.
TEST(BweNetateInteropTest, EstimateRisesOverAFreeLink)
{
    const LinkRun run = RunLink(0, 12, 400);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(run.dropped, 0U);
    // The source makes about 900 kbit/s; the shaped sender let more of it
    // out as the estimate rose.
    EXPECT_GT(run.sentKbps, 600U);
    ASSERT_GE(run.rates.size(), 3U);
    uint32_t previous = 400;
    for (uint32_t rate : run.rates) {
        EXPECT_GE(rate, previous);
        previous = rate;
    }
    EXPECT_GT(run.rates.back(), 800U);
}

// The sender starts shaped to 800 kbit/s over links capped below it (their
// queues fill, then drop): the estimate comes down to the cap and then
// stays around it, rising until the queue builds again and reducing, for
// thirty seconds.
TEST(BweNetateInteropTest, EstimateFollowsACappedLink)
{
    for (const uint32_t capKbps : {400U, 500U, 600U}) {
        SCOPED_TRACE("cap " + std::to_string(capKbps) + " kbit/s");
        const LinkRun run = RunLink(static_cast<uint64_t>(capKbps) * 1000, 30, 800);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_GT(run.sentKbps, capKbps);
        EXPECT_LE(run.deliveredKbps, capKbps + 10);
        EXPECT_GT(run.dropped, 0U);
        size_t firstReduction = run.rates.size();
        int reductions = 0;
        for (size_t i = 1; i < run.rates.size(); ++i) {
            if (run.rates[i] < run.rates[i - 1]) {
                firstReduction = std::min(firstReduction, i);
                reductions++;
            }
        }
        // Down to the cap more than once: it went back up in between.
        EXPECT_GE(reductions, 2);
        for (size_t i = firstReduction; i < run.rates.size(); ++i) {
            EXPECT_GE(run.rates[i], capKbps * 8 / 10) << "estimate " << i;
            EXPECT_LE(run.rates[i], capKbps * 3 / 2) << "estimate " << i;
        }
        ASSERT_FALSE(run.rates.empty());
        EXPECT_GE(run.rates.back(), capKbps * 8 / 10);
        EXPECT_LE(run.rates.back(), capKbps * 12 / 10);
    }
}

}  // namespace
}  // namespace vme_test
