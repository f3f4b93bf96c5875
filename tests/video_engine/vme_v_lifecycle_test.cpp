// Engine life cycle of the video API over the recording fake core: init and
// exit counting, a failure at every initialisation step, teardown order.
#include <gtest/gtest.h>

#include <vector>

#include "trace_capture.h"
#include "video_engine/api/vme_v_net_api.h"
#include "video_engine/api/vme_video_util.h"
#include "vme_v_test_env.h"

namespace {

using vme_test::CountOf;
using vme_test::FakeVideoCore;
using vme_test::ReadWholeFile;

class VmeVLifecycleTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        vme_test::ExitCompletely();
        VmeVSetChannelOps(nullptr);
    }
    std::string ApiLog() const
    {
        return ReadWholeFile(folder_.File("vme_v_log_api.txt"));
    }
    int32_t InitCount() const
    {
        int32_t count = -1;
        EXPECT_EQ(0U, VME_V_Engine_GetInitCount(&count));
        return count;
    }

    vme_test::TempFolder folder_;
    FakeVideoCore core_;
    VME_V_ENGINE_INIT_PARAMS record_ = vme_test::InitRecord(folder_.Path());
};

TEST_F(VmeVLifecycleTest, SecondInitIsCountedAndTheLastExitTearsDown)
{
    EXPECT_EQ(0, InitCount());
    ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
    ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
    EXPECT_EQ(2, InitCount());
    EXPECT_EQ(1, core_.Count("VideoEngine::Create"));
    EXPECT_EQ(1, vme_test::ThreadsNamed("VMEV_Trace"));

    const size_t exitsBefore = CountOf(ApiLog(), "Fxn Out");
    EXPECT_EQ(0U, VME_V_Engine_Exit());
    EXPECT_EQ(1, core_.EnginesAlive());
    const std::string log = ApiLog();
    EXPECT_NE(std::string::npos, log.find("iReferenceCount                      1"));
    EXPECT_EQ(exitsBefore, CountOf(log, "Fxn Out")) << "no exit line while the engine stays up";

    EXPECT_EQ(0U, VME_V_Engine_Exit());
    EXPECT_EQ(0, core_.EnginesAlive());
    EXPECT_EQ(0U, VmeVEngineInited().load());
    EXPECT_EQ(0, InitCount());
    EXPECT_EQ(0, vme_test::ThreadsNamedAfterWait("VMEV_Trace")) << "the trace went with the last exit";
    EXPECT_EQ(1, core_.Count("ViEBase::Release"));
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Engine_Exit_Light());
}

TEST_F(VmeVLifecycleTest, ExitBeforeInitIsRefusedAndLeavesTheCount)
{
    vme_test::TraceCapture capture;
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Engine_Exit());
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Engine_Exit_Light());
    EXPECT_EQ(2U, capture.Matching("VME Video Engine is not inited!").size());
    EXPECT_EQ(0, InitCount());
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_GetInitCount(nullptr));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_Init(nullptr));
    EXPECT_EQ(0, InitCount()) << "a null record is not counted";
}

TEST_F(VmeVLifecycleTest, ExitLightSkipsOnlyTheGlobalRelease)
{
    ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
    EXPECT_EQ(0U, VME_V_Engine_Exit_Light());
    EXPECT_EQ(0, core_.EnginesAlive());
    EXPECT_EQ(0U, VmeVEngineInited().load());
}

struct InitStep {
    const char *op;
    const char *message;
};

TEST_F(VmeVLifecycleTest, AFailureAtEveryInitStepReleasesEverythingAndTheNextInitSucceeds)
{
    const InitStep steps[] = {
        {"VideoEngine::SetTraceCallback", nullptr},
        {"VideoEngine::Create", "VideoEngine::Create() failed!"},
        {"ViEBase::GetInterface", "ViEBase::GetInterface() failed!"},
        {"ViEBase::Init", "ViEBase::GetInterface() failed!"},
        {"ViECapture::GetInterface", "ViECapture::GetInterface() failed!"},
        {"ViERTP_RTCP::GetInterface", "ViERTP_RTCP::GetInterface() failed!"},
        {"ViERender::GetInterface", "ViERender::GetInterface() failed!"},
        {"ViECodec::GetInterface", "ViECodec::GetInterface() failed!"},
        {"ViEImageProcess::GetInterface", "ViEImageProcess::GetInterface() failed!"},
        {"ViENetwork::GetInterface", "ViENetwork::GetInterface() failed!"},
        {"ViEFile::GetInterface", "ViEFile::GetInterface() failed!"},
        {"VideoEngine::SetTraceReportCallback", "Register TraceReportCallback failed!"},
        {"VideoEngine::SetTraceKeyLogCB", "Register TraceKeyLogCBImpl failed!"},
    };
    for (const InitStep &step : steps) {
        SCOPED_TRACE(step.op);
        core_.Script(step.op, -1);
        const int32_t countBefore = InitCount();
        EXPECT_EQ(VME_V_ERR_FAILED, VME_V_Engine_Init(&record_));
        EXPECT_EQ(countBefore + 1, InitCount()) << "a failed init keeps its count";
        EXPECT_EQ(0U, VmeVEngineInited().load());
        EXPECT_EQ(0, core_.EnginesAlive());
        EXPECT_EQ(0, vme_test::ThreadsNamedAfterWait("VMEV_Trace"));
        const VmeVEngineBlock &engine = VmeVEngine();
        EXPECT_EQ(nullptr, engine.traceCallback);
        EXPECT_EQ(nullptr, engine.traceReportCallback);
        EXPECT_EQ(nullptr, engine.traceKeyLogCallback);
        EXPECT_EQ(nullptr, engine.bweChangedCallback);
        if (step.message != nullptr) {
            EXPECT_NE(std::string::npos, ApiLog().find(step.message));
        }
        core_.ClearScript(step.op);

        EXPECT_EQ(0U, VME_V_Engine_Init(&record_));
        EXPECT_EQ(1U, VmeVEngineInited().load());
        vme_test::ExitCompletely();
        EXPECT_EQ(0, core_.EnginesAlive());
    }
}

TEST_F(VmeVLifecycleTest, RtpStackFailureAndAMissingFolderDoNotFailInit)
{
    core_.Script("ViEConnection::Init", -1);
    ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
    EXPECT_NE(std::string::npos, ReadWholeFile(folder_.File("vme_v_log_error.txt")).find("VrtpConnection_Init failed"));
    vme_test::ExitCompletely();

    VME_V_ENGINE_INIT_PARAMS missing = vme_test::InitRecord(folder_.File("no/such/folder"));
    ASSERT_EQ(0U, VME_V_Engine_Init(&missing));
    VME_V_ENGINE_INIT_PARAMS reported{};
    ASSERT_EQ(0U, VME_V_Engine_GetInitParams(&reported));
    EXPECT_STREQ(missing.szLogPath, reported.szLogPath);
    EXPECT_FALSE(std::filesystem::exists(folder_.File("no")));
}

TEST_F(VmeVLifecycleTest, WithoutAFactoryTheRealEngineStartsTheRtpStackAndItsConnections)
{
    const vme_engine::VideoEngineFactory empty{};
    for (const vme_engine::VideoEngineFactory *factory :
         {&empty, static_cast<const vme_engine::VideoEngineFactory *>(nullptr)}) {
        vme_engine::SetVideoEngineFactory(factory);
        ASSERT_EQ(0U, VME_V_Engine_SetNetAdaptMode(1));
        ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
        EXPECT_EQ(0, core_.Count("VideoEngine::Create"));
        EXPECT_EQ(std::string::npos,
                  ReadWholeFile(folder_.File("vme_v_log_error.txt")).find("VrtpConnection_Init failed"));
        // A send connection of the RTP stack, made by the engine's manager
        // over the started stack.
        uint32_t id = 0;
        ASSERT_EQ(0U, VME_V_Connection_Create(&id, VME_V_CONNECTION_SEND));
        EXPECT_NE(nullptr, vme_engine::ViEConnection::GetConnection(VME_V_CONNECTION_SEND, id));
        EXPECT_EQ(0U, VME_V_Connection_Delete(id, VME_V_CONNECTION_SEND));
        EXPECT_EQ(nullptr, vme_engine::ViEConnection::GetConnection(VME_V_CONNECTION_SEND, id));
        vme_test::ExitCompletely();
        EXPECT_EQ(0U, VmeVEngineInited().load());
    }
    ASSERT_EQ(0U, VME_V_Engine_SetNetAdaptMode(0));
}

// Records the teardown's channel calls in order.
std::vector<std::string> g_teardownCalls;
uint32_t g_encoderDeleteCode = 0;
uint32_t g_sendSessionCode = 0;

uint32_t Record(const char *name, void *handle)
{
    g_teardownCalls.push_back(std::string(name) + ":" + static_cast<const char *>(handle));
    return 0;
}

template <typename Slots>
void EmptySlot(Slots &slots, void *handle)
{
    for (void *&slot : slots) {
        if (slot == handle) {
            slot = nullptr;
        }
    }
}

const VmeVChannelOps kRecordingOps = {
    [](void *h) { EmptySlot(VmeVEngine().captureSlots, h); return Record("captureDelete", h); },
    [](void *h) { Record("decoderStarted", h); return 1U; },
    [](void *h) { return Record("decoderStop", h); },
    [](void *h) { EmptySlot(VmeVEngine().decoderSlots, h); return Record("decoderDelete", h); },
    [](void *h) { Record("encoderStarted", h); return 1U; },
    [](void *h) { return Record("encoderStop", h); },
    [](void *h) { EmptySlot(VmeVEngine().encoderSlots, h); Record("encoderDelete", h); return g_encoderDeleteCode; },
    [](void *) { return 0U; },
    [](void *h) { EmptySlot(VmeVEngine().renderSlots, h); return Record("renderDelete", h); },
    [](void *h) { return Record("insertRecvSession", h); },
    [](void *h) { Record("insertSendSession", h); return g_sendSessionCode; },
    nullptr,
};

TEST_F(VmeVLifecycleTest, TeardownStopsThenDeletesChannelsInOrder)
{
    struct Case {
        uint32_t sendSession;
        uint32_t encoderDelete;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0, 0},
        {VME_V_ERR_FAILED, 0, 0},  // an unrecorded send session is only traced
        {0, VME_V_ERR_STARTED, VME_V_ERR_STARTED},  // the encoder delete's own code
    };
    static char capture[] = "cap", decoder[] = "dec", encoder[] = "enc", render[] = "ren";
    VmeVSetChannelOps(&kRecordingOps);
    for (const Case &one : cases) {
        g_teardownCalls.clear();
        g_sendSessionCode = one.sendSession;
        g_encoderDeleteCode = one.encoderDelete;
        ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
        VmeVEngineBlock &engine = VmeVEngine();
        engine.captureSlots[1] = capture;
        engine.decoderSlots[3] = decoder;
        engine.encoderSlots[5] = encoder;
        engine.renderSlots[17] = render;
        EXPECT_EQ(one.expected, VME_V_Engine_Exit());
        const std::vector<std::string> expectedCalls = {
            "captureDelete:cap", "decoderStarted:dec", "insertRecvSession:dec", "decoderStop:dec",
            "encoderStarted:enc", "insertSendSession:enc", "encoderStop:enc", "decoderDelete:dec",
            "encoderDelete:enc", "renderDelete:ren",
        };
        EXPECT_EQ(expectedCalls, g_teardownCalls);
        EXPECT_EQ(nullptr, engine.captureSlots[1]);
        EXPECT_EQ(nullptr, engine.renderSlots[17]);
        EXPECT_EQ(0, core_.EnginesAlive());
    }
}

TEST_F(VmeVLifecycleTest, TeardownWithoutChannelCodeReportsTheSlotsItCannotDelete)
{
    static char orphan[] = "orphan";
    ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
    VmeVEngine().renderSlots[0] = orphan;
    EXPECT_EQ(VME_V_ERR_FAILED, VME_V_Engine_Exit());
    EXPECT_NE(std::string::npos, ApiLog().find("Delete Render channel failed, ChannelID=0"));
    EXPECT_EQ(0U, VmeVEngineInited().load());
}

TEST_F(VmeVLifecycleTest, TeardownShutsTheEnginesSrtpStartDownWithItsEncryptionInterface)
{
    ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
    VmeVEngineBlock &engine = VmeVEngine();
    engine.vieEncryption = vme_engine::ViEEncryption::GetInterface(engine.videoEngine);
    ASSERT_NE(nullptr, engine.vieEncryption);
    ASSERT_EQ(0, InitSrtp());
    EXPECT_EQ(1U, VmeVSrtpStarts());
    EXPECT_EQ(0U, VME_V_Engine_Exit());
    EXPECT_EQ(0U, VmeVSrtpStarts());
    EXPECT_EQ(1, core_.Count("ViEEncryption::Release"));
    EXPECT_EQ(0, core_.EnginesAlive()) << "every interface reference was given back";
}

TEST_F(VmeVLifecycleTest, AnInterfaceStillReferencedKeepsTheEngineAndFailsTheExit)
{
    ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
    vme_engine::ViECodec *extra = vme_engine::ViECodec::GetInterface(VmeVEngine().videoEngine);
    vme_test::FakeVideoEngine *engine = core_.Engine();
    EXPECT_EQ(VME_V_ERR_FAILED, VME_V_Engine_Exit());
    EXPECT_EQ(1, core_.EnginesAlive());
    EXPECT_NE(std::string::npos, ApiLog().find("VideoEngine::Delete() failed!"));
    extra->Release();
    vme_engine::VideoEngine *left = engine;
    EXPECT_TRUE(vme_engine::VideoEngine::Delete(left));
    EXPECT_EQ(nullptr, left);
}

}  // namespace
