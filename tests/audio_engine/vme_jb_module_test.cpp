// The jitter-buffer module: start parameters, SSRC handling, the startup
// phase, the frame state machine over a recording fake of the PCM process
// (stage counts and the steps asked for), re-initialisation and statistics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_engine/jb/vme_jb.h"
#include "audio_engine/notify/vme_notify.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/vqm/vme_vqm.h"

namespace {

// Runs a real jitter buffer on packets from a real pool, with a clock moved by hand and a fake PCM
// process that counts samples in place of decoding them. Add stores a packet stamped with g_tick;
// Frame has the module produce, which moves counts through the fake's three stages, then takes 80
// samples and moves the clock by 5 ms. The tests read the result from the recorded steps, the
// return codes and the module's own fields. The fake, the clock and the notify log are reached
// through globals, because the hooks are plain functions, so SetUp has to prepare them anew for
// each test.
constexpr uint32_t kRate = 16000;
// 20 ms at 16 kHz: 16000 x 0.02 = 320 samples, or four output frames of 80.
constexpr int32_t kF20 = 320;

// Recording PCM process: stage counts only, every step recorded.
struct FakePcm {
    // Samples waiting after decoding [0], after the concealment step [1] and after time scaling
    // [2], from where they are handed out.
    int32_t stage[3] = {0, 0, 0};
    // Decides how a missing packet is treated: with 1 the module asks for concealment, with 0 it
    // decodes without a payload.
    uint8_t frameType = 1;
    bool failDecode = false;
    // Decoding and concealment still report success but add no samples.
    bool produceNothing = false;
    // One more than the samples handed out since the figures were last read, as it restarts from
    // 1.
    uint32_t output = 1;
    uint32_t concealed = 0;
    std::vector<std::string> steps;
    // The address matters, not the content: Frame compares it to tell the fake's PCM from the
    // module's silence.
    int16_t samples[320] = {0};
    // Borrowed from the module at reset and null until then; decoding and concealment write
    // through it.
    VME_JB_CONFIGURE_STRU *config = nullptr;
};
FakePcm *g_pcm = nullptr;

// Initialised by position, so the order must match VME_JB_PCM_OPS_STRU. The create entry hands out
// the fixture's member, which is why the destroy entry frees nothing.
const VME_JB_PCM_OPS_STRU kFakeOps = {
    []() -> void * { return g_pcm; },
    [](void *) {},
    [](void *, VME_JB_CONFIGURE_STRU *config, uint32_t, VME_JB_DELAY_ESTIMATE_STRU *) -> int32_t {
        g_pcm->config = config;
        g_pcm->steps.push_back("reset");
        return 0;
    },
    [](void *, int32_t stage) -> int32_t {
        // A stage other than VME_JB_STAGE_ALL is used as an index and must lie between 0 and 2.
        return stage == VME_JB_STAGE_ALL ? g_pcm->stage[0] + g_pcm->stage[1] + g_pcm->stage[2] : g_pcm->stage[stage];
    },
    [](void *, void *, VME_PACKET_STRU *packet) -> int32_t {
        // Noted before the failure check, so a failed decode is still seen in the steps.
        g_pcm->steps.push_back(packet != nullptr ? "decode" : "decode-empty");
        if (g_pcm->failDecode) {
            return -1;
        }
        g_pcm->stage[0] += g_pcm->produceNothing ? 0 : kF20;
        // As the PCM process does: the frame length of the decoded packet,
        // and time moving on without one.
        g_pcm->config->lFrameLength = kF20;
        if (packet == nullptr) {
            g_pcm->config->ulPlayTs += kF20;
        }
        return 0;
    },
    [](void *, uint32_t) {},
    [](void *) -> uint8_t { return g_pcm->frameType; },
    [](void *, void *, int32_t kind, uint16_t, uint32_t) -> int32_t {
        g_pcm->steps.push_back("plc" + std::to_string(kind));
        // Concealment makes 320 new samples and moves the play time on by as much; the other kinds
        // pass on what was decoded, {320, 0, 0} becoming {0, 320, 0}.
        if (kind == VME_JB_PLC_CONCEAL) {
            g_pcm->stage[1] += g_pcm->produceNothing ? 0 : kF20;
            g_pcm->concealed += kF20;
            g_pcm->config->ulPlayTs += kF20;
        } else {
            g_pcm->stage[1] += g_pcm->stage[0];
            g_pcm->stage[0] = 0;
        }
        return 0;
    },
    [](void *) -> int32_t { return 0; },
    [](void *, uint16_t, int32_t kind) -> int32_t {
        g_pcm->steps.push_back("tsm" + std::to_string(kind));
        // One packet's 320 samples arrive here together and then last for four frames: 240, 160,
        // 80, 0.
        g_pcm->stage[2] += g_pcm->stage[1];
        g_pcm->stage[1] = 0;
        return 0;
    },
    [](void *, int16_t **samples, int32_t count) -> int32_t {
        g_pcm->stage[2] -= count;
        g_pcm->output += static_cast<uint32_t>(count);
        *samples = g_pcm->samples;
        return 0;
    },
    [](void *, uint32_t *output, uint32_t *concealed) {
        *output = g_pcm->output;
        *concealed = g_pcm->concealed;
        // Reading the figures starts a new period.
        g_pcm->output = 1;
        g_pcm->concealed = 0;
    },
    [](void *, float) {},
    nullptr,
    nullptr,
};

uint32_t g_tick = 0;
std::vector<uint64_t> g_firstPackets;

int32_t RecordNotify(const VME_NOTIFY_STRU *notify)
{
    // The data is read as a 64-bit user id only for this notify; other ids may come with data of
    // another shape.
    if (notify->iNotifyId == VME_AUDIO_DECODE_FIRST_PKT_NOTIFY) {
        g_firstPackets.push_back(*static_cast<const uint64_t *>(notify->pData));
    }
    return 0;
}

class JbModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake and the clock are in place before the module is created, so whichever call
        // reaches them first finds them.
        g_pcm = &pcm_;
        g_tick = 1000;
        VME_OS_SetTickHook([] { return g_tick; });
        VME_JB_SetPcmOps(&kFakeOps);
        ASSERT_EQ(VME_PacketPool_Create(&pool_, 64), 0);
        ASSERT_EQ(VME_JB_Create(&jb_), 0);
        // A global that outlives the fixture; without this a test would see the ids of the one
        // before.
        g_firstPackets.clear();
        ASSERT_EQ(VME_Notify_SetCallBack(RecordNotify), 0U);
    }
    void TearDown() override
    {
        // The module goes before the pool its packets came from, and while the fake operations are
        // still installed. The memory count comes last, so each test on this fixture also checks
        // for leaks.
        VME_JB_Destroy(jb_);
        VME_PacketPool_Destroy(pool_);
        VME_JB_SetPcmOps(nullptr);
        VME_OS_SetTickHook(nullptr);
        VME_Notify_ClearCallBack();
        EXPECT_EQ(VME_OS_LiveCount(VME_OS_RES_MEMORY), 0);
    }
    int32_t Init(uint32_t mode, uint32_t initDepth = 40, uint32_t keep = 0)
    {
        // The maximum depth is fixed at 1000 here; tests of the limits call VME_JB_Init
        // themselves. Mode 0 is static, mode 1 adaptive, and keep 1 carries the stored count over
        // a re-initialisation.
        VME_JB_INIT_PARAMS_STRU params {mode, initDepth, 1000, 0, {0, 0}};
        return VME_JB_Init(jb_, &params, kRate, keep);
    }
    int32_t Add(uint16_t seq, uint32_t ssrc = 0x1234, uint64_t user = 7)
    {
        VME_PACKET_STRU *packet = nullptr;
        // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_EQ(VME_Packet_GetEmptyPack(pool_, &packet), 0);
        packet->u.stRtp.usSeq = seq;
        // The timestamp follows the sequence number, so a gap of two numbers is also a gap of 40
        // ms.
        packet->u.stRtp.uiTimeStamp = static_cast<uint32_t>(kF20) * seq;
        packet->u.stRtp.uiSsrc = ssrc;
        packet->u.stRtp.ucPayloadType = 111;
        packet->u.stRtp.uiArrivalTime = g_tick;
        packet->u.stRtp.stExt.ullUserId = user;
        return VME_JB_AddPacket(jb_, packet);
    }
    // Adaptive buffer with one packet stored and the startup frame handed
    // out: the next call produces PCM.
    void StartRunning()
    {
        // An ASSERT that fails in here leaves this helper, not the test that called it.
        ASSERT_EQ(Init(1), 0);
        ASSERT_EQ(Add(0), 0);
        int16_t *samples = nullptr;
        int32_t count = 0;
        ASSERT_EQ(VME_JB_GetFrame(jb_, &samples, &count), 0);
    }
    // One 5 ms frame: produce, hand out; true when it was the fake's PCM.
    bool Frame()
    {
        EXPECT_EQ(VME_JB_CheckBufStatus(jb_), 0);
        int16_t *samples = nullptr;
        int32_t count = 0;
        EXPECT_EQ(VME_JB_GetFrame(jb_, &samples, &count), 0);
        EXPECT_EQ(count, 80);
        // 80 samples at 16 kHz are 5 ms, so the clock keeps pace with the audio taken out.
        g_tick += 5;
        return samples == pcm_.samples;
    }
    int Count(const std::string &step) const
    {
        int n = 0;
        for (const std::string &s : pcm_.steps) {
            n += s == step ? 1 : 0;
        }
        return n;
    }

    FakePcm pcm_;
    VME_PacketPool *pool_ = nullptr;
    VME_JB_MODULE_STRU *jb_ = nullptr;
};

struct ParamCase {
    const char *name;
    VME_JB_INIT_PARAMS_STRU params;
    int32_t result;
};

class JbParams : public JbModuleTest, public ::testing::WithParamInterface<ParamCase> {};

TEST_P(JbParams, StartParametersAreChecked)
{
    // Bypasses the Init helper, which would replace the maximum depth and the concealment mode.
    EXPECT_EQ(VME_JB_Init(jb_, &GetParam().params, kRate, 0), GetParam().result);
}

// The depth cases break one rule each: 1501 is one over the highest maximum, 1001 one over the
// highest initial depth though below its maximum of 1500, and 400 over 300 are both in range but
// in the wrong order.
INSTANTIATE_TEST_SUITE_P(
    Params, JbParams,
    ::testing::Values(ParamCase {"Adaptive", {1, 40, 1000, 0, {0, 0}}, 0},
                      ParamCase {"ModeTwo", {2, 40, 1000, 0, {0, 0}}, VME_JB_ERR_MODE},
                      ParamCase {"MaxDepthOver1500", {1, 40, 1501, 0, {0, 0}}, VME_JB_ERR_DEPTH},
                      ParamCase {"MaxBelowInitial", {1, 400, 300, 0, {0, 0}}, VME_JB_ERR_DEPTH},
                      ParamCase {"InitialOver1000", {0, 1001, 1500, 0, {0, 0}}, VME_JB_ERR_DEPTH},
                      ParamCase {"ConcealModeTwo", {1, 40, 1000, 2, {0, 0}}, VME_JB_ERR_CONCEAL}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(JbModuleTest, CallsBeforeInitAreRefusedAndThePacketFreed)
{
    EXPECT_EQ(Add(1), VME_JB_ERR_NOT_INIT);
    EXPECT_EQ(VME_JB_CheckBufStatus(jb_), VME_JB_ERR_NOT_INIT);
    // The null check comes before the check for initialisation, so the answer differs from the two
    // above.
    EXPECT_EQ(VME_JB_AddPacket(jb_, nullptr), VME_JB_ERR_NULL);
}

TEST_F(JbModuleTest, FirstPacketFixesTheSsrcAndAnotherAsksForReinit)
{
    ASSERT_EQ(Init(1), 0);
    EXPECT_EQ(Add(1, 0x1111), 0);
    EXPECT_EQ(Add(2, 0x2222), VME_JB_ERR_REINIT);
    // The module has already taken over the new SSRC when it asks for the re-initialisation, so
    // the next packet from that source is accepted.
    EXPECT_EQ(jb_->ulSsrc, 0x2222U);
    ASSERT_EQ(Init(1, 40, 1), 0);
    EXPECT_EQ(jb_->ulStoredPackets, 1U);  // kept across the re-initialisation
    EXPECT_EQ(Add(3, 0x2222), 0);
}

TEST_F(JbModuleTest, StaticStartupHandsOutSilenceForTheInitialDepth)
{
    ASSERT_EQ(Init(0, 60), 0);
    ASSERT_EQ(Add(0), 0);
    for (int i = 0; i < 12; ++i) {
        EXPECT_FALSE(Frame()) << i;  // 12 x 5 ms = 60 ms of silence
    }
    EXPECT_EQ(Count("decode"), 0);
    // The 13th frame is the first to decode.
    EXPECT_TRUE(Frame());
    EXPECT_EQ(Count("decode"), 1);
}

TEST_F(JbModuleTest, SteadyStreamDecodesOnePacketPerFourFrames)
{
    ASSERT_EQ(Init(1), 0);
    uint16_t seq = 0;
    ASSERT_EQ(Add(seq++), 0);
    (void)Frame();  // startup ends with the first frame in adaptive mode
    // Drops the steps of the startup, so the counts below cover just the 40 frames.
    pcm_.steps.clear();
    int played = 0;
    for (int frame = 0; frame < 40; ++frame) {
        if (frame % 4 == 0) {
            ASSERT_EQ(Add(seq++), 0);
        }
        played += Frame() ? 1 : 0;
    }
    EXPECT_EQ(played, 40);
    // 40 frames of 80 samples are 3200, which is ten packets of 320; each passes once through plc3
    // and once through tsm2.
    EXPECT_EQ(Count("decode"), 10);
    EXPECT_EQ(Count("plc3"), 10);
    EXPECT_EQ(Count("tsm2"), 10);
    EXPECT_EQ(Count("plc1"), 0);
    EXPECT_EQ(g_firstPackets, (std::vector<uint64_t> {7}));  // one user id, one notify
}

struct LossCase {
    const char *name;
    uint8_t frameType;
    const char *step;
};

class JbLoss : public JbModuleTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(JbLoss, MissingPacketsAreConcealedOrDecodedWithoutPayload)
{
    ASSERT_EQ(Init(1), 0);
    ASSERT_EQ(Add(0), 0);
    for (int frame = 0; frame < 4; ++frame) {
        (void)Frame();
    }
    pcm_.steps.clear();
    pcm_.frameType = GetParam().frameType;
    // The first of the four frames above was startup silence, so packet 0 has 80 of its 320
    // samples left. They fill one of these eight frames; the other seven need 560 samples, hence
    // two steps of 320.
    for (int frame = 0; frame < 8; ++frame) {
        EXPECT_TRUE(Frame());
    }
    EXPECT_EQ(Count(GetParam().step), 2);
    EXPECT_EQ(Count("decode"), 0);
}

INSTANTIATE_TEST_SUITE_P(FrameTypes, JbLoss,
                         ::testing::Values(LossCase {"ConcealmentNeeded", 1, "plc1"},
                                           LossCase {"DecoderGoesOn", 0, "decode-empty"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(JbModuleTest, DecodeFailureEndsTheCallAndForcesTheNextPacket)
{
    StartRunning();
    pcm_.failDecode = true;
    // The fake's own -1, passed on to the caller.
    EXPECT_EQ(VME_JB_CheckBufStatus(jb_), -1);
    EXPECT_EQ(jb_->stManager.ucForce, 1);
}

TEST_F(JbModuleTest, PcmProcessThatProducesNothingIsGivenUpOn)
{
    StartRunning();
    pcm_.produceNothing = true;
    // With no samples gained from the stored packet the module goes on to decode without payload,
    // which succeeds and yields nothing either; the call must end instead of asking forever.
    pcm_.frameType = 0;
    EXPECT_EQ(VME_JB_CheckBufStatus(jb_), -1);
}

TEST_F(JbModuleTest, TwoHundredFramesWithoutDecodingAfterManyLatePacketsAskForReinit)
{
    ASSERT_EQ(Init(1), 0);
    ASSERT_EQ(Add(50), 0);
    for (int frame = 0; frame < 4; ++frame) {
        (void)Frame();  // plays packet 50
    }
    // Timestamps 320 to 4800, against 16000 for packet 50. Adding them still answers 0; they show
    // only in the too-late counter.
    for (uint16_t seq = 1; seq <= 15; ++seq) {
        ASSERT_EQ(Add(seq), 0);  // all behind the play timestamp: too late
    }
    EXPECT_EQ(jb_->ulConsecutiveTooLate, 15U);
    int32_t result = 0;
    int frames = 0;
    int16_t *samples = nullptr;
    int32_t count = 0;
    // The bound of 260 ends the loop if the request does not come. g_tick stands still here, so
    // the limit is reached by counting frames and not by the clock.
    for (; frames < 260 && result == 0; ++frames) {
        result = VME_JB_CheckBufStatus(jb_);
        ASSERT_EQ(VME_JB_GetFrame(jb_, &samples, &count), 0);
    }
    EXPECT_EQ(result, VME_JB_ERR_REINIT);
    EXPECT_GT(frames + 3, 200);  // three frames had passed since packet 50 was decoded
}

TEST_F(JbModuleTest, StatisticsPeriodGivesLossRates)
{
    ASSERT_EQ(Init(1), 0);
    ASSERT_EQ(Add(0), 0);
    ASSERT_EQ(Add(1), 0);
    ASSERT_EQ(Add(4), 0);  // two lost
    VME_JB_ComputeStatInfo(jb_);
    // Numbers 0 to 4 make five expected packets, of which 2 and 3 are missing: 2 / 5 = 0.4.
    EXPECT_FLOAT_EQ(jb_->TotalLossRate, 2.0F / 5.0F);
    EXPECT_FLOAT_EQ(jb_->TooLateToLossRate, 0.0F);
    EXPECT_EQ(VME_JB_GetBufferedValue(jb_), 3);
    int32_t net = 0;
    int32_t total = 0;
    uint32_t decoded = 0;
    EXPECT_EQ(VME_JB_GetAverages(jb_, &net, &total, &decoded), -1);
    char version[32];
    EXPECT_EQ(VME_JB_Version(version, sizeof(version)), 0);
    EXPECT_STREQ(version, "VME JB version 1.0.0");
    // The text has 20 characters and needs a 21st byte for the terminator.
    EXPECT_EQ(VME_JB_Version(version, 20), -1);
}

TEST_F(JbModuleTest, StoredPacketsReportBufferingAndTotalsToTheMonitor)
{
    ASSERT_EQ(VME_VQM_CreateModule(), 0U);
    (void)VME_VQM_ChannelStatusChangeReport(3, VME_VQM_CH_CREATED);
    // Set before StartRunning, so that packet 0, stored in there, is reported to channel 3 as
    // well.
    jb_->lChannel = 3;
    StartRunning();
    g_tick += 30;  // the first packet waits 30 ms before it is decoded
    for (int i = 0; i < 4; ++i) {
        (void)Frame();
    }
    ASSERT_EQ(Add(1), 0);
    ASSERT_EQ(Add(4), 0);  // two lost
    ASSERT_EQ(Add(4), 0);  // a repeat: refused, reports nothing
    VME_VQM_CHANNEL_STATS_STRU stats {};
    ASSERT_EQ(VME_VQM_GetChannelStats(3, &stats), 0U);
    VME_VQM_DestroyModule();
    // Packets 0, 1 and 4; the repeated 4 changes neither this count nor the lost one.
    EXPECT_EQ(stats.aiRecvPlain[0], 3) << "received";
    EXPECT_EQ(stats.aiRecvPlain[1], 2) << "lost";
    EXPECT_EQ(stats.iRecvValue, static_cast<int32_t>(jb_->lRealBufferingDelay));
    EXPECT_GE(stats.iRecvMax, 30) << "the buffering delay of the decoded packet";
    // Packet 0 is stored before anything is decoded and adds 0, packets 1 and 4 add the delay
    // measured since: at 30 ms, 0 + 30 + 30 = 60.
    EXPECT_EQ(stats.llRecvSum, static_cast<int64_t>(stats.iRecvMax) * 2) << "one report per stored packet";
}

}  // namespace
