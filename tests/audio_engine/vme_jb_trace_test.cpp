// The jitter buffer on seeded packet traces, with the engine's PCM process
// over a decoder that answers 20 ms of silence: every 5 ms one frame is asked for, packets arrive as the trace
// says. Checks what reaches decoding, what is counted lost or late, and the
// re-initialisation on an SSRC change.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "audio_engine/jb/vme_jb.h"
#include "audio_engine/os/vme_os.h"
#include "vme_packet_trace.h"

namespace {

using vme_test::TraceEntry;
using vme_test::TraceShape;

uint32_t g_now = 0;
std::multiset<uint16_t> g_decoded;

// The engine's process, but recording which packets were decoded.
VME_JB_PCM_OPS_STRU g_recording;

uint32_t SilentDecoder(void *, VME_JB_DECODE_REQ_STRU *request)
{
    for (int i = 0; i < 320; ++i) {
        request->psOutput[i] = 0;
    }
    request->usOutputCount = 320;
    request->ucFrameType = 1;
    return 0;
}

struct Outcome {
    uint32_t played;      // distinct sequence numbers decoded
    uint32_t duplicates;  // decoded twice
    int32_t reinits;
    int32_t totalLost;
    int32_t jbLost;
};

Outcome PlayTrace(const std::vector<TraceEntry> &trace, uint32_t mode)
{
    g_decoded.clear();
    VME_PacketPool *pool = nullptr;
    EXPECT_EQ(VME_PacketPool_Create(&pool, 120), 0);
    VME_JB_MODULE_STRU *jb = nullptr;
    EXPECT_EQ(VME_JB_Create(&jb), 0);
    VME_JB_SetDecoder(jb, nullptr, SilentDecoder);
    VME_JB_INIT_PARAMS_STRU params {mode, 40, 1000, 0, {0, 0}};
    EXPECT_EQ(VME_JB_Init(jb, &params, 16000, 0), 0);
    Outcome outcome {0, 0, 0, 0, 0};
    size_t next = 0;
    const uint32_t end = trace.empty() ? 0 : trace.back().arrival + 500;
    for (g_now = 0; g_now < end; g_now += 5) {
        for (; next < trace.size() && trace[next].arrival <= g_now; ++next) {
            VME_PACKET_STRU *packet = nullptr;
            EXPECT_EQ(VME_Packet_GetEmptyPack(pool, &packet), 0);
            packet->u.stRtp.usSeq = trace[next].seq;
            packet->u.stRtp.uiTimeStamp = trace[next].ts;
            packet->u.stRtp.uiSsrc = trace[next].ssrc;
            packet->u.stRtp.ucPayloadType = 111;
            packet->u.stRtp.uiPayloadLen = trace[next].size;
            packet->u.stRtp.uiArrivalTime = trace[next].arrival;
            if (VME_JB_AddPacket(jb, packet) == VME_JB_ERR_REINIT) {
                outcome.reinits++;
                EXPECT_EQ(VME_JB_Init(jb, &params, 16000, 1), 0);
            }
        }
        int32_t status = VME_JB_CheckBufStatus(jb);
        if (status == VME_JB_ERR_REINIT) {
            outcome.reinits++;
            EXPECT_EQ(VME_JB_Init(jb, &params, 16000, 1), 0);
        } else {
            EXPECT_EQ(status, 0) << g_now;
        }
        int16_t *samples = nullptr;
        int32_t count = 0;
        EXPECT_EQ(VME_JB_GetFrame(jb, &samples, &count), 0);
    }
    std::set<uint16_t> distinct(g_decoded.begin(), g_decoded.end());
    outcome.played = static_cast<uint32_t>(distinct.size());
    outcome.duplicates = static_cast<uint32_t>(g_decoded.size() - distinct.size());
    outcome.totalLost = jb->stManager.TotalLost;
    outcome.jbLost = jb->stManager.JBLostNum;
    VME_JB_Destroy(jb);
    VME_PacketPool_Destroy(pool);
    return outcome;
}

class JbTraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VME_OS_SetTickHook([] { return g_now; });
        g_recording = *VME_JB_PcmOps();
        static auto processDecode = g_recording.pfnDecode;
        processDecode = g_recording.pfnDecode;
        g_recording.pfnDecode = [](void *pcm, void *stream, VME_PACKET_STRU *packet) -> int32_t {
            if (packet != nullptr) {
                g_decoded.insert(packet->u.stRtp.usSeq);
            }
            return processDecode(pcm, stream, packet);
        };
        VME_JB_SetPcmOps(&g_recording);
    }
    void TearDown() override
    {
        VME_JB_SetPcmOps(nullptr);
        VME_OS_SetTickHook(nullptr);
        EXPECT_EQ(VME_OS_LiveCount(VME_OS_RES_MEMORY), 0);
    }
};

TEST_F(JbTraceTest, EvenSpacingPlaysEveryPacketOnce)
{
    TraceShape shape;
    Outcome outcome = PlayTrace(vme_test::MakePacketTrace(shape), VME_JB_MODE_ADAPTIVE);
    EXPECT_EQ(outcome.played, shape.packets);
    EXPECT_EQ(outcome.duplicates, 0U);
    EXPECT_EQ(outcome.totalLost, 0);
    EXPECT_EQ(outcome.reinits, 0);
}

TEST_F(JbTraceTest, RandomAndBurstyLossIsCountedAndTheRestPlayed)
{
    TraceShape shape;
    shape.packets = 400;
    shape.lossPercent = 5;
    shape.burstEvery = 100;
    shape.burstLength = 4;
    shape.seed = 11;
    std::vector<TraceEntry> trace = vme_test::MakePacketTrace(shape);
    Outcome outcome = PlayTrace(trace, VME_JB_MODE_ADAPTIVE);
    const uint32_t sent = static_cast<uint32_t>(trace.size());
    // The last burst ends the trace: its packets are never counted lost.
    EXPECT_EQ(outcome.played, sent);
    EXPECT_GE(static_cast<uint32_t>(outcome.totalLost), shape.packets - sent - shape.burstLength);
    EXPECT_LE(static_cast<uint32_t>(outcome.totalLost), shape.packets - sent);
}

TEST_F(JbTraceTest, DuplicatesAreDecodedOnce)
{
    TraceShape shape;
    shape.duplicatePercent = 20;
    shape.seed = 5;
    Outcome outcome = PlayTrace(vme_test::MakePacketTrace(shape), VME_JB_MODE_ADAPTIVE);
    EXPECT_EQ(outcome.duplicates, 0U);
    EXPECT_EQ(outcome.played, shape.packets);
}

TEST_F(JbTraceTest, JitterReordersButNothingIsDecodedTwiceOrOutOfTime)
{
    TraceShape shape;
    shape.packets = 300;
    shape.jitterMs = 60;
    shape.seed = 3;
    Outcome outcome = PlayTrace(vme_test::MakePacketTrace(shape), VME_JB_MODE_ADAPTIVE);
    EXPECT_EQ(outcome.duplicates, 0U);
    // Packets overtaken by playout are dropped as late, not played.
    EXPECT_EQ(outcome.played + static_cast<uint32_t>(outcome.jbLost), shape.packets);
    EXPECT_GT(outcome.played, shape.packets * 8 / 10);
}

TEST_F(JbTraceTest, SsrcChangeReinitialisesAndPlayingGoesOn)
{
    TraceShape shape;
    shape.ssrcChangeAt = 100;
    Outcome outcome = PlayTrace(vme_test::MakePacketTrace(shape), VME_JB_MODE_ADAPTIVE);
    EXPECT_EQ(outcome.reinits, 1);
    EXPECT_GE(outcome.played, shape.packets - 2);  // the packet that revealed the change is dropped
}

// The trace itself: sorted by arrival, packets that arrive at the same
// millisecond keep their send order (duplicates right after the first copy),
// across the sequence number wrap.
TEST(PacketTrace, EqualArrivalsKeepSendOrder)
{
    TraceShape shape;
    shape.packets = 400;
    shape.jitterMs = 60;
    shape.duplicatePercent = 20;
    shape.firstSeq = 65400;
    shape.seed = 5;
    std::vector<TraceEntry> trace = vme_test::MakePacketTrace(shape);
    size_t ties = 0;
    for (size_t i = 1; i < trace.size(); ++i) {
        ASSERT_LE(trace[i - 1].arrival, trace[i].arrival) << i;
        if (trace[i - 1].arrival == trace[i].arrival) {
            ++ties;
            // Sent later or the same packet's copy: a forward distance.
            EXPECT_LT(static_cast<uint16_t>(trace[i].seq - trace[i - 1].seq), 0x8000) << i;
        }
    }
    EXPECT_GT(ties, 20U);
}

TEST_F(JbTraceTest, OpusTimestampWrapIsPlayedThrough)
{
    TraceShape shape;
    shape.firstTs = VME_JB_OPUS_TS_WRAP - 100 * 320;
    shape.tsWrap = VME_JB_OPUS_TS_WRAP;
    shape.jitterMs = 30;
    shape.seed = 9;
    Outcome outcome = PlayTrace(vme_test::MakePacketTrace(shape), VME_JB_MODE_ADAPTIVE);
    EXPECT_EQ(outcome.duplicates, 0U);
    EXPECT_EQ(outcome.reinits, 0);
    EXPECT_EQ(outcome.played + static_cast<uint32_t>(outcome.jbLost), shape.packets);
    EXPECT_GT(outcome.played, shape.packets * 9 / 10);
}

}  // namespace
