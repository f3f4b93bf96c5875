// Engine run state: channel slots, the engine threads, device restarts,
// layered coding, send-codec hooks, dumps, speakers and external render.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/api/vme_api.h"
#include "audio_engine/notify/vme_notify.h"
#include "audio_engine/run/vme_engine_run.h"
#include "common/process_threads.h"
#include "vme_fake_ops.h"
#include "vme_test_env.h"

namespace {

using vme_test::FakeOps;
using namespace std::chrono_literals;

// Upper bound for each blocking wait here. A wait ends as soon as its condition holds, so the ten
// seconds are spent only when something hangs.
constexpr auto kWaitLimit = 10s;

// Counts events and lets the test wait for a number of them.
class Counter {
public:
    void Add()
    {
        std::lock_guard<std::mutex> guard(lock_);
        count_++;
        // The count changes under the same lock that WaitFor holds while checking it, so an
        // increment cannot slip in between the check and the sleep and go unnoticed.
        cond_.notify_all();
    }
    // Returns true once the total since construction reaches count, at once if it already has, and
    // false after kWaitLimit. The total is not reset, so a test that wants one more event passes
    // an earlier Value() plus one.
    bool WaitFor(int count)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return cond_.wait_for(guard, kWaitLimit, [&] { return count_ >= count; });
    }
    int Value()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return count_;
    }

private:
    std::mutex lock_;
    std::condition_variable cond_;
    int count_ = 0;
};

// Copy of a notification, kept because the test looks at it after the callback has returned. data
// stays {0, 0} except for VME_DEVICE_SYSAPI_ERROR_NOTIFY, where it holds the error code and then
// the device.
struct Notified {
    int32_t id;
    int32_t data[2];
};
std::mutex g_notifyLock;
std::vector<Notified> g_notified;

int32_t RecordNotify(const VME_NOTIFY_STRU *notify)
{
    std::lock_guard<std::mutex> guard(g_notifyLock);
    Notified entry {notify->iNotifyId, {0, 0}};
    // pData is read as two int32_t values for this id alone. For other ids it is not touched,
    // since their payload may have a different layout.
    if (notify->iNotifyId == VME_DEVICE_SYSAPI_ERROR_NOTIFY) {
        const auto *data = static_cast<const int32_t *>(notify->pData);
        entry.data[0] = data[0];
        entry.data[1] = data[1];
    }
    g_notified.push_back(entry);
    return 0;
}

// Runs each test on a freshly initialised engine over the fake operations. fake_ and log_ are
// members, so they exist before SetUp starts the engine and are destroyed after TearDown has ended
// it.
class EngineRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, while TearDown still runs.
        ASSERT_EQ(VME_Init(nullptr), 0);
        // The list is a global and outlives the fixture, so entries of an earlier test would
        // otherwise count in this one.
        g_notified.clear();
    }
    void TearDown() override
    {
        // Some tests leave layered sending on. It is switched off through the highest slot number,
        // 17, while the engine is still up.
        VME_EngineRun_EnableUpstreamSVC(VME_MAX_CHANNELS - 1, 0);
        (void)VME_Terminate();
        // The leak checks come after VME_Terminate because until then the engine may rightly hold
        // threads, locks and memory. A test that leaves channels behind thus also checks that
        // termination releases them.
        EXPECT_EQ(VME_OS_LiveCount(VME_OS_RES_THREAD), 0);
        EXPECT_EQ(VME_OS_LiveCount(VME_OS_RES_LOCK), 0);
        EXPECT_EQ(VME_OS_LiveCount(VME_OS_RES_MEMORY), 0);
        EXPECT_TRUE(fake_.Live().empty());
    }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed
    // creation the test goes on with the id the call left, -1.
    int32_t Create(uint32_t ssrc = 1)
    {
        int32_t id = -1;
        EXPECT_EQ(VME_EngineRun_ChannelCreate(&id, ssrc), 0U);
        return id;
    }
    // Looks the channel up at each use instead of keeping a pointer, so a test that deletes and
    // recreates a slot works on the present occupant.
    VME_CHANNEL_STRU *Channel(int32_t id)
    {
        VME_CHANNEL_STRU *channel = nullptr;
        EXPECT_EQ(VME_EngineRun_GetChannel(&channel, id), 0U);
        return channel;
    }

    vme_test::LogFolder log_;
    FakeOps fake_;
};

TEST_F(EngineRunTest, EighteenChannelsFillTheSlotsInOrderThenNoSlot)
{
    for (int32_t i = 0; i < VME_MAX_CHANNELS; ++i) {
        EXPECT_EQ(Create(), i);
    }
    // Starts at 99 so that the -1 below proves the failed call wrote the id.
    int32_t id = 99;
    EXPECT_EQ(VME_EngineRun_ChannelCreate(&id, 1), VME_ERR_RUN_NO_SLOT);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(VME_EngineRun_GetChannelCount(), 18);
    EXPECT_EQ(VME_CheckChID(17), 0U);
    EXPECT_EQ(VME_CheckChID(18), VME_ERR_RUN_NO_CHANNEL);
}

// Slots 0 to 6 are filled and slot 5 is emptied. The next creation takes 5, the lowest free slot,
// with the counter 77 saved from its former occupant; the one after that takes 7, which has no
// saved counter and reads 0.
TEST_F(EngineRunTest, ReusedSlotRestoresTheSavedReceiveRolloverCounter)
{
    for (int32_t i = 0; i < 7; ++i) {
        Create();
    }
    const uint8_t setting[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_EQ(VME_Channel_EnableSRTPRecv(Channel(5), setting, sizeof(setting)), 0U);
    EXPECT_EQ(fake_.rocsGiven.back(), 0U);
    // Must be set before the deletion, since that is when the slot takes over the session's
    // counter.
    fake_.rocToReport = 77;
    Channel(5)->uiRemoteSsrc = 0x5555;  // the peer's stream came: its counter is kept
    VME_EngineRun_ChannelDelete(5);
    EXPECT_EQ(VME_CheckChID(5), VME_ERR_RUN_NO_CHANNEL);
    EXPECT_EQ(Create(), 5);
    EXPECT_EQ(Channel(5)->uiSavedRoc, 77U);
    ASSERT_EQ(VME_Channel_EnableSRTPRecv(Channel(5), setting, sizeof(setting)), 0U);
    EXPECT_EQ(fake_.rocsGiven.back(), 77U);
    EXPECT_EQ(Create(), 7);
    EXPECT_EQ(Channel(7)->uiSavedRoc, 0U);
}

TEST_F(EngineRunTest, SrtpSlotsRefuseWhileActiveAndMapSessionErrors)
{
    int32_t id = Create();
    const uint8_t setting[8] = {0};
    // The field is set directly, which puts the channel in the sending state without starting a
    // stream or transport.
    Channel(id)->iSending = 1;
    EXPECT_EQ(VME_Channel_EnableSRTPSend(Channel(id), setting, sizeof(setting)), VME_ERR_RUN_BUSY);
    Channel(id)->iSending = 0;
    fake_.Fail("SrtpCreate", 2);
    EXPECT_EQ(VME_Channel_EnableSRTPSend(Channel(id), setting, sizeof(setting)), VME_ERR_RUN_INVALID);
    fake_.Fail("SrtpCreate", 3);
    EXPECT_EQ(VME_Channel_EnableSRTPSend(Channel(id), setting, sizeof(setting)), VME_ERR_RUN_NO_MEMORY);
    // A code other than the 2 and 3 above ends in the general failure.
    fake_.Fail("SrtpCreate", 9);
    EXPECT_EQ(VME_Channel_EnableSRTPSend(Channel(id), setting, sizeof(setting)), VME_ERR_RUN_FAILED);
    fake_.Fail("SrtpCreate", 0);
    // Every creation so far was refused or failed, so there is no send session yet for the MKI to
    // start on.
    EXPECT_EQ(VME_Channel_StartSRTPSendMKI(Channel(id), setting), VME_ERR_RUN_FAILED);
    ASSERT_EQ(VME_Channel_EnableSRTPSend(Channel(id), setting, sizeof(setting)), 0U);
    ASSERT_EQ(VME_Channel_EnableSRTPSend(Channel(id), setting, sizeof(setting)), 0U);
    EXPECT_EQ(fake_.Live()["Srtp"], 1);  // the second session replaced the first
    EXPECT_EQ(VME_Channel_StartSRTPSendMKI(Channel(id), setting), 0U);
    VME_Channel_StopSRTPSendMKI(Channel(id));
    EXPECT_EQ(fake_.Count("SrtpClearMki"), 1);
}

TEST_F(EngineRunTest, EngineThreadsRunNamedAndDeletingTheLastChannelStopsThem)
{
    Counter passes;
    static Counter *s_passes = nullptr;
    // A static local can be used in the lambda without a capture.
    s_passes = &passes;
    fake_.onProcessPass = [] { s_passes->Add(); };
    Create();
    Create();
    EXPECT_EQ(VME_EngineRun_SendRunning(), 1);
    EXPECT_EQ(VME_EngineRun_ProcessRunning(), 1);
    // Each thread names itself once it runs: a loaded machine may not have
    // scheduled it yet. Counted by thread, so a second channel that started
    // a second thread of either shows.
    EXPECT_EQ(dodada_test::WaitThreadsNamed("VMEA_Process", 1), 1);
    EXPECT_EQ(dodada_test::WaitThreadsNamed("VMEA_UDPSend", 1), 1);
    // The process thread may already have made passes by now, so the wait is for one beyond the
    // present total rather than for a fixed number.
    int before = passes.Value();
    VME_EngineRun_WakeProcess();
    EXPECT_TRUE(passes.WaitFor(before + 1));

    VME_EngineRun_ChannelDelete(0);
    EXPECT_EQ(VME_EngineRun_SendRunning(), 1);
    // Drops the calls of the first deletion, so that an empty list afterwards shows the second one
    // reached no part of the engine.
    fake_.Clear();
    VME_EngineRun_ChannelDelete(0);  // empty slot: only logged
    EXPECT_TRUE(fake_.Calls().empty());
    fake_.confMode = 1;  // conference mode keeps the process thread
    VME_EngineRun_ChannelDelete(1);
    // The send thread goes with the last channel whatever the mode, so the single live thread
    // counted below is the process thread.
    EXPECT_EQ(VME_EngineRun_SendRunning(), 0);
    EXPECT_EQ(VME_EngineRun_ProcessRunning(), 1);
    EXPECT_EQ(VME_OS_LiveCount(VME_OS_RES_THREAD), 1);
    s_passes = nullptr;
    fake_.onProcessPass = nullptr;
}

// name becomes the test's suffix and entry is the fake operation made to fail.
struct CreateFailureCase {
    const char *name;
    const char *entry;
};

class ChannelCreateFailureTest : public EngineRunTest, public ::testing::WithParamInterface<CreateFailureCase> {};

TEST_P(ChannelCreateFailureTest, FailingPartReleasesTheChannel)
{
    // An arbitrary code: the creation has to hand back the failing part's own value, not one of
    // the VME_ERR_RUN codes.
    constexpr uint32_t kCode = 0x4007;
    fake_.Fail(GetParam().entry, kCode);
    int32_t id = 5;
    EXPECT_EQ(VME_EngineRun_ChannelCreate(&id, 1), kCode);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(VME_EngineRun_GetChannelCount(), 0);
    // Whichever part fails, those made before it must be gone as well. For example, a failing
    // ConfAddChannel must leave no stream, transport or socket pool.
    EXPECT_TRUE(fake_.Live().count("Stream") == 0 && fake_.Live().count("Transport") == 0 &&
                fake_.Live().count("Netate") == 0 && fake_.Live().count("NetAccessPool") == 0);
    EXPECT_EQ(VME_EngineRun_SendRunning(), 0);
}

INSTANTIATE_TEST_SUITE_P(Parts, ChannelCreateFailureTest,
                         ::testing::Values(CreateFailureCase {"Stream", "StreamCreate"},
                                           CreateFailureCase {"Transport", "TransportCreate"},
                                           CreateFailureCase {"NetworkAdaptation", "NetateCreate"},
                                           CreateFailureCase {"SocketPool", "NetAccessAddPool"},
                                           CreateFailureCase {"Conference", "ConfAddChannel"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EngineRunTest, FailedDumpCreationOnlyLogs)
{
    fake_.Fail("DumpCreate", 1);
    int32_t id = Create();
    EXPECT_EQ(id, 0);
    // Starts non-zero so that the 0 below shows the status was written: the start succeeded
    // although no dump exists to run.
    uint32_t mask = 0xFF;
    EXPECT_EQ(VME_EngineRun_StartDump(id, 0x3F), 0U);
    EXPECT_EQ(VME_EngineRun_GetDumpStatus(id, &mask), 0U);
    EXPECT_EQ(mask, 0U);
}

TEST_F(EngineRunTest, StartReceiveWhileSendingRestartsTheSendSide)
{
    int32_t id = Create();
    Channel(id)->iSending = 1;
    fake_.Clear();
    EXPECT_EQ(VME_EngineRun_StartRecv(id), 0U);
    // The send side stops before receiving starts and resumes after the adaptation has been set up
    // again. Comparing the whole list checks the order and also that nothing else was called.
    std::vector<std::string> expected = {"TransportStopSend", "TransportStartRecv", "NetateReinit",
                                         "TransportStartSend"};
    EXPECT_EQ(fake_.Calls(), expected);
    fake_.Fail("NetateReinit", 0x5501);  // only logged
    EXPECT_EQ(VME_EngineRun_StartRecv(id), 0U);
    // Unlike the adaptation's failure, the transport's code is returned to the caller as it is.
    fake_.Fail("TransportStartRecv", 0x4301);
    EXPECT_EQ(VME_EngineRun_StartRecv(id), 0x4301U);
    EXPECT_EQ(VME_EngineRun_StartRecv(9), VME_ERR_RUN_NO_CHANNEL);
}

TEST_F(EngineRunTest, StopSendDrainsTheUpPool)
{
    int32_t id = Create();
    // One 20 ms frame: 48000 Hz * 0.02 s = 960 mono samples of 2 bytes, 1920 bytes in all.
    uint8_t pcm[1920] = {0};
    VME_AUDIO_FRAME_STRU frame {pcm, sizeof(pcm), 48000, 16, 1, 0, 0, 0, 0};
    // The write has to succeed, or the empty pool below would prove nothing about StopSend.
    ASSERT_EQ(VME_PCMPool_Write(VME_EngineRun_UpPool(), &frame), 0);
    VME_EngineRun_StopSend(id);
    int32_t queued = -1;
    VME_PCMPool_GetCount(VME_EngineRun_UpPool(), &queued);
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(fake_.Count("StreamStopSend"), 1);
}

struct DataTypeCase {
    const char *name;
    uint32_t type;
    int32_t rtcp;
    int32_t captures;
};

// Derives from gtest's class and not from EngineRunTest, because both functions work from the type
// number alone and need no engine.
class DataTypeTest : public ::testing::TestWithParam<DataTypeCase> {};

TEST_P(DataTypeTest, RtcpAndCaptureFollowTheType)
{
    EXPECT_EQ(VME_EngineRun_DataTypeHasRtcp(GetParam().type), GetParam().rtcp);
    EXPECT_EQ(VME_EngineRun_DataTypeCaptures(GetParam().type), GetParam().captures);
}

INSTANTIATE_TEST_SUITE_P(Types, DataTypeTest,
                         ::testing::Values(DataTypeCase {"SendWithRtcp", 0, 1, 1}, DataTypeCase {"ReceiveWithRtcp", 1, 1, 0},
                                           DataTypeCase {"SendNoRtcp", 2, 0, 1}, DataTypeCase {"ReceiveNoRtcp", 3, 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// Calls one to three each restart the device. The fourth finds the three attempts used up and
// sends one notification instead; the fifth neither restarts nor reports again.
TEST_F(EngineRunTest, FourSuspectedCaptureFaultsRestartThreeTimesThenReport)
{
    ASSERT_EQ(VME_NotifyCallBack_Register(RecordNotify), 0);
    for (int i = 0; i < 4; ++i) {
        VME_EngineRun_RestartIosDevice(1, 1);
    }
    EXPECT_EQ(fake_.Count("DeviceRestart"), 3);
    ASSERT_EQ(g_notified.size(), 1U);
    EXPECT_EQ(g_notified[0].id, VME_DEVICE_SYSAPI_ERROR_NOTIFY);
    EXPECT_EQ(g_notified[0].data[0], static_cast<int32_t>(VME_DEVICE_ERR_UNKNOWN));
    EXPECT_EQ(g_notified[0].data[1], static_cast<int32_t>(VME_DEVICE_CAPTURE));
    VME_EngineRun_RestartIosDevice(1, 1);
    EXPECT_EQ(g_notified.size(), 1U);  // state already reported failing

    // Neither call may restart anything, so the count stays at 3.
    VME_EngineRun_RestartIosDevice(1, 0);  // no suspected fault
    VME_EngineRun_RestartIosDevice(3, 1);  // unknown type
    EXPECT_EQ(fake_.Count("DeviceRestart"), 3);

    // Stopping playout (the deletion of the last channel) resets the count.
    VME_EngineRun_ChannelDelete(Create());
    VME_EngineRun_RestartIosDevice(2, 1);
    EXPECT_EQ(fake_.Count("DeviceRestart"), 4);

    // An interrupted device is reactivated instead of restarted, so the restart count stays at 4.
    fake_.deviceInterrupted = 1;
    VME_EngineRun_RestartIosDevice(2, 1);
    EXPECT_EQ(fake_.Count("DeviceReactivate"), 1);
    EXPECT_EQ(fake_.Count("DeviceRestart"), 4);
}

// Lets the hook tell the test that a restart is under way, and g_restartRelease holds it there. A
// promise can be set once, so the hook may serve one restart only; a second set_value would throw.
std::promise<void> *g_restartEntered = nullptr;
std::shared_future<void> g_restartRelease;

TEST_F(EngineRunTest, RestartWhileAnotherHoldsTheLockDoesNothing)
{
    std::promise<void> entered;
    std::promise<void> release;
    g_restartEntered = &entered;
    g_restartRelease = release.get_future().share();
    fake_.onDeviceRestart = [](int32_t) {
        g_restartEntered->set_value();
        g_restartRelease.wait();
    };
    std::thread first([] { VME_EngineRun_RestartIosDevice(1, 1); });
    // Past this point the first restart is known to be inside the device call with the lock held,
    // so the second attempt meets a taken lock without relying on timing.
    ASSERT_EQ(entered.get_future().wait_for(kWaitLimit), std::future_status::ready);
    fake_.onDeviceRestart = nullptr;
    // Has to return at once. If it waited for the lock, the release below, made by this same
    // thread, would never be reached.
    VME_EngineRun_RestartIosDevice(2, 1);
    EXPECT_EQ(fake_.Count("DeviceRestart"), 1);
    release.set_value();
    first.join();
    // With the first thread joined the lock is free again, so the same call now restarts.
    VME_EngineRun_RestartIosDevice(2, 1);
    EXPECT_EQ(fake_.Count("DeviceRestart"), 2);
}

TEST_F(EngineRunTest, FailingLayerEncoderReleasesBothLocks)
{
    int32_t id = Create();
    // Encoder 0 is set after the layered send and the layer hooks, so the failure strikes midway,
    // with both locks held.
    fake_.Fail("StreamSetEncoder0", 0x4010);
    VME_EngineRun_EnableUpstreamSVC(id, 1);
    EXPECT_EQ(fake_.Count("StreamSetLayeredSend"), 1);
    EXPECT_EQ(fake_.Count("NetateSetLayerHooks"), 1);
    EXPECT_EQ(fake_.Count("StreamSetEncoder0"), 1);
    // Deletes from another thread, which would block on a lock left held even if the enabling
    // thread itself could take it again. A timeout therefore means a lock was not released.
    auto deleted = std::async(std::launch::async, [id] { VME_EngineRun_ChannelDelete(id); });
    EXPECT_EQ(deleted.wait_for(kWaitLimit), std::future_status::ready);
    fake_.Clear();
    // 18 is one past the last slot: the call must end before it reaches any operation.
    VME_EngineRun_EnableUpstreamSVC(18, 1);
    EXPECT_TRUE(fake_.Calls().empty());
}

TEST_F(EngineRunTest, SetSendCodecSetsTheLayersOnlyWithLayeredSending)
{
    int32_t id = Create();
    VME_ENCODER_RECORD_STRU codec {0, -1, {"opus", 112, 48000, 1, 32000, 960, 1, 1, 5}};
    ASSERT_EQ(VME_EngineRun_SetSendCodec(Channel(id), &codec), 0U);
    // The number in the recorded name is the layer, and -1 is the ordinary encoder. Without
    // layered sending it is the one encoder set; with it, layers 0 and 1 follow.
    EXPECT_EQ(fake_.Count("StreamSetEncoder-1"), 1);
    EXPECT_EQ(fake_.Count("StreamSetEncoder0"), 0);
    VME_EngineRun_EnableUpstreamSVC(id, 1);
    // Enabling layered sending sets layer encoders itself, and those calls must not mix with the
    // ones checked next.
    fake_.Clear();
    ASSERT_EQ(VME_EngineRun_SetSendCodec(Channel(id), &codec), 0U);
    EXPECT_EQ(fake_.Calls(), (std::vector<std::string> {"StreamSetEncoder-1", "StreamSetEncoder0", "StreamSetEncoder1"}));
}

TEST_F(EngineRunTest, NetworkAdaptationCodecHooks)
{
    int32_t id = Create();
    VME_HANDLE stream = fake_.streamOfChannel[id];
    // Plants the record the fake reports as the codec in use, keyed by stream and layer. Its
    // 30-character name checks that a long name comes back whole.
    fake_.encoders[{stream, -1}] = VME_ENCODER_RECORD_STRU {0, -1, {"opus-with-a-rather-long-name-x", 112, 48000, 1,
                                                                    32000, 960, 2, 1, 10}};
    VME_CODEC_PARAMS_STRU current {};
    ASSERT_EQ(VME_NETATE_GetCurrentSendCodec(id, &current), 0U);
    EXPECT_EQ(std::string(current.cCodecName), "opus-with-a-rather-long-name-x");
    EXPECT_EQ(current.iPayloadType, 112);
    // current was zeroed before the call, so a field the getter skips still reads 0.
    EXPECT_EQ(current.iComplexity, 0);  // not part of the copied fields
    EXPECT_EQ(current.ucLossPercent, 10);

    fake_.Clear();
    EXPECT_EQ(VME_NETATE_SetSendCodec(id, &current), VME_ERR_RUN_INVALID);  // the codec in use, unchanged
    EXPECT_EQ(fake_.Count("StreamSetEncoder-1"), 0);
    // The adaptation changes the rate of the codec in use.
    VME_CODEC_PARAMS_STRU lower = current;
    // One differing field is enough for the codec to count as changed: 32000 becomes 24000 and the
    // encoder is set.
    lower.iRate = 24000;
    ASSERT_EQ(VME_NETATE_SetSendCodec(id, &lower), 0U);
    EXPECT_EQ((fake_.encoders[{stream, -1}].stCodec.iRate), 24000);
    fake_.Clear();
    current.iPayloadType = 111;
    current.iSampleFreq = 16000;
    ASSERT_EQ(VME_NETATE_SetSendCodec(id, &current), 0U);
    const VME_ENCODER_RECORD_STRU &set = fake_.encoders[std::make_pair(stream, -1)];
    // The adaptation passes codec parameters only, so the two leading words of the record are
    // filled in by the setter.
    EXPECT_EQ(set.iWord0, 0);
    EXPECT_EQ(set.iWord1, -1);
    EXPECT_EQ(set.stCodec.iPayloadType, 111);
    EXPECT_EQ(fake_.Count("ConfSetOutFreq"), 1);

    // 18 is outside the slots and 3 is an empty slot. Both give VME_ERR_RUN_INVALID here, not
    // VME_ERR_RUN_NO_CHANNEL.
    EXPECT_EQ(VME_NETATE_GetCurrentSendCodec(18, &current), VME_ERR_RUN_INVALID);
    EXPECT_EQ(VME_NETATE_GetCurrentSendCodec(3, &current), VME_ERR_RUN_INVALID);
    EXPECT_EQ(VME_NETATE_SetSendCodec(id, nullptr), VME_ERR_RUN_INVALID);
    // Layer 1 is stored under its own key, apart from the ordinary encoder at -1, and the getter
    // below reads it back from there.
    ASSERT_EQ(VME_NETATE_SetSvcSendCodec(id, &current, 1), 0U);
    EXPECT_EQ((fake_.encoders[{stream, 1}].stCodec.iPayloadType), 111);
    VME_CODEC_PARAMS_STRU layer {};
    ASSERT_EQ(VME_NETATE_GetSvcSendCodec(id, &layer, 1), 0U);
    EXPECT_EQ(layer.iSampleFreq, 16000);
}

TEST_F(EngineRunTest, SpeakersAreSortedByEnergyFirstOfEqualsFirst)
{
    uint32_t missing = 0;
    VME_USER_INFO_STRU info {};
    EXPECT_EQ(VME_EngineRun_GetMaxSpokesman(&info), VME_ERR_RUN_FAILED);
    // Users 100, 101 and 102 get energies 5, 9 and 9. Sorted, they come out as 101, 102, 100: the
    // two equal ones keep their channel order.
    const uint8_t energies[3] = {5, 9, 9};
    for (uint64_t i = 0; i < 3; ++i) {
        int32_t id = Create();
        Channel(id)->uiDataType = 1;
        Channel(id)->iListening = 1;
        VME_USER_ENTRY_STRU entry {};
        entry.ullUserId = 100 + i;
        entry.ucEnergy = energies[i];
        entry.aucMore[0] = static_cast<uint8_t>(i);
        fake_.userInfo[fake_.streamOfChannel[id]] = {entry};
    }
    // A fourth listening channel whose packets have been missing for a while. It adds no user to
    // the list, and its stream's user information is cleared, which is the single clear call
    // counted below.
    int32_t silent = Create();
    Channel(silent)->uiDataType = 1;
    Channel(silent)->iListening = 1;
    Channel(silent)->iRtpSilenceTime = 1500;
    ASSERT_EQ(VME_EngineRun_GetMaxSpokesman(&info), 0U);
    ASSERT_EQ(info.ucTtlUserCnt, 3);
    EXPECT_EQ(info.ucLocalSpeech, 1);
    EXPECT_EQ(info.astUser[0].ullUserId, 101U);
    EXPECT_EQ(info.astUser[1].ullUserId, 102U);
    EXPECT_EQ(info.astUser[2].ullUserId, 100U);
    EXPECT_EQ(info.astUser[0].ucEnergy, 9);
    EXPECT_EQ(info.astUser[1].ucEnergy, 9);
    EXPECT_EQ(info.astUser[2].ucEnergy, 5);
    // The entry now first came from the channel that stored 1 here. Reading 0 shows that the
    // remaining bytes stay at their position while id and energy change places.
    EXPECT_EQ(info.astUser[0].aucMore[0], 0);  // only id and energy move
    EXPECT_EQ(fake_.Count("StreamClearDownUserInfo"), 1);
    (void)missing;
}

TEST_F(EngineRunTest, DumpMaskStartsOnlyDumpsNotRunning)
{
    int32_t id = Create();
    ASSERT_EQ(VME_EngineRun_StartDump(id, 0x01), 0U);
    ASSERT_EQ(fake_.dumpPaths.size(), 1U);
    EXPECT_EQ(fake_.dumpPaths[0], "/trace/VME_RtpDump_0_RtpPack.rtp");
    ASSERT_EQ(VME_EngineRun_StartDump(id, 0x3F), 0U);
    // One start came from mask 0x01 and five from the other bits of 0x3F. Bit 0 was already
    // running and is not started twice.
    EXPECT_EQ(fake_.Count("DumpStart"), 6);
    EXPECT_EQ(fake_.dumpPaths.back(), "/trace/VME_RtpDump_0_RtpParse.rtp");
    uint32_t mask = 0;
    ASSERT_EQ(VME_EngineRun_GetDumpStatus(id, &mask), 0U);
    EXPECT_EQ(mask, 0x3FU);
    ASSERT_EQ(VME_EngineRun_StopDump(id, 0x06), 0U);
    ASSERT_EQ(VME_EngineRun_GetDumpStatus(id, &mask), 0U);
    // Stopping 0x06 clears bits 1 and 2: 0x3F without 0x06 is 0x39.
    EXPECT_EQ(mask, 0x39U);

    EXPECT_EQ(VME_EngineRun_StartDump(4, 0x01), VME_ERR_RUN_NO_CHANNEL);
    fake_.Fail("HookGetPath", 1);
    // Dump 0x02 was stopped above, so starting it needs a path again. A dump still running would
    // be skipped and the failing lookup not reached.
    EXPECT_EQ(VME_EngineRun_StartDump(id, 0x02), VME_ERR_RUN_FAILED);
    fake_.Fail("HookGetPath", 0);
    fake_.Fail("DumpStart", 1);
    EXPECT_EQ(VME_EngineRun_StartDump(id, 0x06), VME_ERR_RUN_NO_MEMORY);
}

// The render callback captures nothing, so it reaches the test's counter and leaves its results
// through these globals.
Counter *g_rendered = nullptr;
int32_t g_renderedBytes = 0;
int32_t g_renderedType = -1;

TEST_F(EngineRunTest, ExternalRenderPullsFramesAndHandsThemToTheCallback)
{
    Counter rendered;
    g_rendered = &rendered;
    VME_EngineRun_RegExternalRenderCallback(
        [](const VME_PLAY_DATA_STRU *data) {
            g_renderedBytes = data->iBytes;
            g_renderedType = data->iType;
            // Comes after both values are stored: the counter's lock then makes them visible to
            // the test once WaitFor returns.
            g_rendered->Add();
        },
        nullptr);
    EXPECT_EQ(VME_EngineRun_External_InitRender(96000, 1), VME_ERR_RUN_INVALID);
    ASSERT_EQ(VME_EngineRun_External_InitRender(48000, 1), 0U);
    // No channel was created, so both threads belong to the external render.
    EXPECT_EQ(VME_OS_LiveCount(VME_OS_RES_THREAD), 2);
    VME_EngineRun_WakeExternalRender();
    EXPECT_TRUE(rendered.WaitFor(2));  // empty buffers: two frames per wake-up
    // A frame of 10 ms: 48000 Hz * 0.01 s = 480 mono samples of 2 bytes, 960 bytes.
    EXPECT_EQ(g_renderedBytes, 960);
    EXPECT_EQ(g_renderedType, 1);
    // The shutdown has to end both threads before the callback and g_rendered are cleared, since a
    // pull still running would use them.
    EXPECT_EQ(VME_EngineRun_External_Shutdown_Render(), 0U);
    EXPECT_EQ(VME_OS_LiveCount(VME_OS_RES_THREAD), 0);
    VME_EngineRun_RegExternalRenderCallback(nullptr, nullptr);
    g_rendered = nullptr;
}

}  // namespace
