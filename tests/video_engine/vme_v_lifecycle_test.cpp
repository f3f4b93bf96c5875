// Engine life cycle of the video API over the recording fake core: init and
// exit counting, a failure at every initialisation step, teardown order,
// the camera layer the start installs; over the real engine, the RTP
// stack's start and the camera-change callback fed by the engine's device
// monitor.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "fake_capture_device_info.h"
#include "trace_capture.h"
#include "udp_test_util.h"
#include "video_engine/api/vme_v_net_api.h"
#include "video_engine/api/vme_v_msg_api.h"
#include "video_engine/api/vme_video_util.h"
#include "video_engine/capture/camera_device_info.h"
#include "video_engine/capture/scripted_camera_backend.h"
#include "video_engine/core/vie_capturer.h"
#include "video_engine/core/vie_impl.h"
#include "video_engine/utility/device_monitor.h"
#include "vme_v_test_env.h"

namespace {

using vme_test::CountOf;
using vme_test::FakeVideoCore;
using vme_test::ReadWholeFile;

// Fixture that leaves the engine down: each test makes its own inits and exits, because their
// count and order are what is tested. TearDown brings down whatever a test left up, and also runs
// after tests that have already exited.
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
        // Starts at -1 so that a call that does not write the count cannot pass for a count of 0.
        int32_t count = -1;
        EXPECT_EQ(0U, VME_V_Engine_GetInitCount(&count));
        return count;
    }

    // Has to be declared before record_, whose initialiser reads the folder's path.
    vme_test::TempFolder folder_;
    FakeVideoCore core_;
    VME_V_ENGINE_INIT_PARAMS record_ = vme_test::InitRecord(folder_.Path());
};

// Two inits share one engine: the count goes 0, 1, 2 while the engine and its trace thread are
// created once. The exits take it back through 1, where nothing is released, to 0, where
// everything is.
TEST_F(VmeVLifecycleTest, SecondInitIsCountedAndTheLastExitTearsDown)
{
    EXPECT_EQ(0, InitCount());
    ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
    ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
    EXPECT_EQ(2, InitCount());
    EXPECT_EQ(1, core_.Count("VideoEngine::Create"));
    EXPECT_EQ(1, dodada_test::ThreadsNamed("VMEV_Trace"));

    // Taken before the first exit, so that the comparison below concerns only what that exit logs.
    const size_t exitsBefore = CountOf(ApiLog(), "Fxn Out");
    EXPECT_EQ(0U, VME_V_Engine_Exit());
    EXPECT_EQ(1, core_.EnginesAlive());
    const std::string log = ApiLog();
    // The first exit logs the count that remains, 2 - 1 = 1.
    EXPECT_NE(std::string::npos, log.find("iReferenceCount                      1"));
    EXPECT_EQ(exitsBefore, CountOf(log, "Fxn Out")) << "no exit line while the engine stays up";

    EXPECT_EQ(0U, VME_V_Engine_Exit());
    EXPECT_EQ(0, core_.EnginesAlive());
    EXPECT_EQ(0U, VmeVEngineInited().load());
    EXPECT_EQ(0, InitCount());
    EXPECT_EQ(0, dodada_test::ThreadsNamedAfterWait("VMEV_Trace")) << "the trace went with the last exit";
    EXPECT_EQ(1, core_.Count("ViEBase::Release"));
    // Once the last exit is done the light exit is refused as well; both kinds of exit share the
    // same state.
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Engine_Exit_Light());
}

// The count can be read without an engine, which makes it possible to show that refused calls
// leave it at 0.
TEST_F(VmeVLifecycleTest, ExitBeforeInitIsRefusedAndLeavesTheCount)
{
    vme_test::TraceCapture capture;
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Engine_Exit());
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Engine_Exit_Light());
    // One message from each of the two refused exits.
    EXPECT_EQ(2U, capture.Matching("VME Video Engine is not inited!").size());
    EXPECT_EQ(0, InitCount());
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_GetInitCount(nullptr));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_Init(nullptr));
    EXPECT_EQ(0, InitCount()) << "a null record is not counted";
}

// The light exit still deletes the engine instance and clears the inited flag, as the full exit
// does.
TEST_F(VmeVLifecycleTest, ExitLightSkipsOnlyTheGlobalRelease)
{
    ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
    EXPECT_EQ(0U, VME_V_Engine_Exit_Light());
    EXPECT_EQ(0, core_.EnginesAlive());
    EXPECT_EQ(0U, VmeVEngineInited().load());
}

// One row of the failure table: the engine call to fail and the text expected in the API log, or
// null where no text is checked.
struct InitStep {
    const char *op;
    const char *message;
};

// Fails one step at a time, checks that nothing from the earlier steps is left behind, then shows
// that the same process can still initialise.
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
        // The failed init adds one to the count and the successful one below adds another, 0 to 1
        // to 2. A single exit would leave 1 and keep the engine, so each round ends with
        // ExitCompletely.
        const int32_t countBefore = InitCount();
        EXPECT_EQ(VME_V_ERR_FAILED, VME_V_Engine_Init(&record_));
        EXPECT_EQ(countBefore + 1, InitCount()) << "a failed init keeps its count";
        EXPECT_EQ(0U, VmeVEngineInited().load());
        EXPECT_EQ(0, core_.EnginesAlive());
        // The trace is set up early in the init, so its thread must also be gone after a late step
        // fails. The helper waits, because a thread takes a moment to disappear.
        EXPECT_EQ(0, dodada_test::ThreadsNamedAfterWait("VMEV_Trace"));
        // The callback pointers in the engine block must be null again, or a later init would find
        // objects of the failed one.
        const VmeVEngineBlock &engine = VmeVEngine();
        EXPECT_EQ(nullptr, engine.traceCallback);
        EXPECT_EQ(nullptr, engine.traceReportCallback);
        EXPECT_EQ(nullptr, engine.traceKeyLogCallback);
        EXPECT_EQ(nullptr, engine.bweChangedCallback);
        if (step.message != nullptr) {
            EXPECT_NE(std::string::npos, ApiLog().find(step.message));
        }
        // The script stays in force until it is cleared, and the init below passes through the
        // same step.
        core_.ClearScript(step.op);

        EXPECT_EQ(0U, VME_V_Engine_Init(&record_));
        EXPECT_EQ(1U, VmeVEngineInited().load());
        vme_test::ExitCompletely();
        EXPECT_EQ(0, core_.EnginesAlive());
    }
}

// Two troubles the init tolerates: an RTP stack that does not start, which is only logged as an
// error, and a log folder that does not exist.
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
    // The path is reported as it was given, although nothing could be written there.
    EXPECT_STREQ(missing.szLogPath, reported.szLogPath);
    // Looking for the topmost missing folder is enough: had any part of the path been created,
    // this one would exist.
    EXPECT_FALSE(std::filesystem::exists(folder_.File("no")));
}

TEST_F(VmeVLifecycleTest, WithoutAFactoryTheRealEngineStartsTheRtpStackAndItsConnections)
{
    // A factory with no functions set must count as no factory at all, so both forms have to lead
    // to the real engine.
    const vme_engine::VideoEngineFactory empty{};
    // The cast gives both list elements one type; a bare nullptr beside &empty would not allow the
    // list's type to be deduced.
    for (const vme_engine::VideoEngineFactory *factory :
         {&empty, static_cast<const vme_engine::VideoEngineFactory *>(nullptr)}) {
        vme_engine::SetVideoEngineFactory(factory);
        // Set before each init and put back to 0 after the loop, because this fixture's TearDown
        // does not reset the mode.
        ASSERT_EQ(0U, VME_V_Engine_SetNetAdaptMode(1));
        ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
        // The fake core still exists beside the real engine; a count of 0 shows that it was
        // bypassed.
        EXPECT_EQ(0, core_.Count("VideoEngine::Create"));
        EXPECT_EQ(std::string::npos,
                  ReadWholeFile(folder_.File("vme_v_log_error.txt")).find("VrtpConnection_Init failed"));
        // A send connection of the RTP stack, made by the engine's manager
        // over the started stack.
        uint32_t id = 0;
        ASSERT_EQ(0U, VME_V_Connection_Create(&id, VME_V_CONNECTION_SEND));
        EXPECT_NE(nullptr, vme_engine::ViEConnection::GetConnection(VME_V_CONNECTION_SEND, id));
        EXPECT_EQ(0U, VME_V_Connection_Delete(id, VME_V_CONNECTION_SEND));
        // After the delete the lookup by the same id and direction must find nothing.
        EXPECT_EQ(nullptr, vme_engine::ViEConnection::GetConnection(VME_V_CONNECTION_SEND, id));
        vme_test::ExitCompletely();
        EXPECT_EQ(0U, VmeVEngineInited().load());
    }
    ASSERT_EQ(0U, VME_V_Engine_SetNetAdaptMode(0));
}

// A copy of one camera message. Its strings own their text, so nothing in the list refers to the
// payload after the callback has returned.
struct CameraMessage {
    uint64_t user;
    std::string name;
    std::string id;
    int32_t state;
};
// Guards the message list, which the engine's process thread may append to while the test reads
// it.
std::mutex g_cameraLock;
std::vector<CameraMessage> g_cameraMessages;

void OnCameraMessage(uint64_t user, int32_t type, const void *payload)
{
    // The payload's type follows from the message type, so the type is checked before the cast.
    if (type != VME_V_MSG_CAMERA_CHANGED || payload == nullptr) {
        return;
    }
    const auto *info = static_cast<const VME_V_CAMERA_CHANGE_INFO *>(payload);
    std::lock_guard<std::mutex> guard(g_cameraLock);
    g_cameraMessages.push_back({user, info->acCaptureName, info->acCaptureID, info->iState});
}

// Returns a copy made under the lock, so the caller can examine it without holding up the
// callback.
std::vector<CameraMessage> CameraMessages()
{
    std::lock_guard<std::mutex> guard(g_cameraLock);
    return g_cameraMessages;
}

// The application's camera-change callback over the real engine: installed
// with the engine's device monitor, it hears of each camera that comes or
// goes; a new callback replaces it, a null one takes it off, and so does
// the engine's teardown.
TEST_F(VmeVLifecycleTest, CameraChangesReachTheApplicationFromTheRealDeviceMonitor)
{
    vme_test::FakeDeviceList &devices = vme_test::FakeDeviceList::Instance();
    // The device list is one shared object, so what an earlier test left in it is cleared first.
    devices.Reset();
    devices.SetDevices({{"Front", "usb:cam1"}});
    // Installed before the init, so that the engine's device monitor sees this list instead of
    // real cameras.
    vme_engine::SetCaptureDeviceInfoFactory(vme_test::FakeDeviceList::Create);
    vme_engine::SetVideoEngineFactory(nullptr);
    // No lock is needed yet: the engine is down and no callback is installed.
    g_cameraMessages.clear();
    ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
    // This downcast is valid only because the factory was set to null above, which makes the
    // instance a real VideoEngineImpl and not the fake.
    auto &engine = static_cast<vme_engine::VideoEngineImpl &>(*VmeVEngine().videoEngine);
    vme_engine::DeviceMonitorImpl *monitor = engine.device_monitor();
    ASSERT_NE(monitor, nullptr);

    // The monitor also runs on the engine's process thread once a second;
    // the test's own checks make the changes seen without waiting for it.
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(21, VME_V_MSG_CAMERA_CHANGED, nullptr, OnCameraMessage));
    (void)monitor->Process();  // the first check after a registration takes the baseline
    // Against the baseline of Front alone, Side is the one difference, so exactly one message is
    // expected and none for Front.
    devices.SetDevices({{"Front", "usb:cam1"}, {"Side", "usb:cam3"}});
    (void)monitor->Process();
    // Either the check made here or the engine's own thread may find the change first, so the test
    // waits for the message instead of assuming that it is already there.
    ASSERT_TRUE(vme_test::WaitUntil([] { return !CameraMessages().empty(); }));
    std::vector<CameraMessage> got = CameraMessages();
    ASSERT_EQ(1U, got.size());
    EXPECT_EQ(21U, got[0].user);
    EXPECT_EQ("Side", got[0].name);
    EXPECT_EQ("usb:cam3", got[0].id);
    // State 1 reports a camera that came; the removal further down reports 2.
    EXPECT_EQ(1, got[0].state);

    // Replaced: the new user id hears of the next change, once.
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(22, VME_V_MSG_CAMERA_CHANGED, nullptr, OnCameraMessage));
    (void)monitor->Process();
    // Removing Side must give a message with the id of a camera that is no longer in the list, so
    // the monitor has to take it from what it remembered.
    devices.SetDevices({{"Front", "usb:cam1"}});
    (void)monitor->Process();
    ASSERT_TRUE(vme_test::WaitUntil([] { return CameraMessages().size() >= 2; }));
    got = CameraMessages();
    // Two in total, the second for user 22: had the replaced registration stayed active, user 21
    // would have received a third.
    ASSERT_EQ(2U, got.size());
    EXPECT_EQ(22U, got[1].user);
    EXPECT_EQ("usb:cam3", got[1].id);
    EXPECT_EQ(2, got[1].state);

    // Taken off: nobody hears of later changes.
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(22, VME_V_MSG_CAMERA_CHANGED, nullptr, nullptr));
    EXPECT_EQ(nullptr, VmeVEngine().cameraChangeObserver);
    // Back is new, so it would raise the count to 3 if the callback could still be reached.
    devices.SetDevices({{"Front", "usb:cam1"}, {"Back", "usb:cam2"}});
    (void)monitor->Process();
    (void)monitor->Process();
    EXPECT_EQ(2U, CameraMessages().size());

    // Installed again and left for the teardown to remove.
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(23, VME_V_MSG_CAMERA_CHANGED, nullptr, OnCameraMessage));
    EXPECT_NE(nullptr, VmeVEngine().cameraChangeObserver);
    vme_test::ExitCompletely();
    // The teardown must clear the observer itself, since the application never took this
    // registration off.
    EXPECT_EQ(nullptr, VmeVEngine().cameraChangeObserver);
    // The engine's teardown leaves a factory the process installed, so the test has to remove its
    // own.
    vme_engine::SetCaptureDeviceInfoFactory(nullptr);
}

// A module factory that yields no module. The test compares its address to see whose factory is
// installed.
vme_engine::VideoCaptureModule *NoCaptureModule(int32_t, const char *, int32_t *, int32_t, vme_engine::CapFailNotify *)
{
    return nullptr;
}

// The names of the cameras a device list made now shows.
std::vector<std::string> ListedCameras()
{
    std::vector<std::string> names;
    vme_engine::CaptureDeviceInfo *info = vme_engine::CreateDeviceInfo(1);
    // Without any device list the result is empty, the same as for a list without cameras.
    if (info == nullptr) {
        return names;
    }
    for (uint32_t index = 0; index < info->NumberOfDevices(); ++index) {
        char name[256] = {};
        char id[256] = {};
        // Only entries whose query succeeds are listed, so the result can be shorter than the
        // number of devices.
        if (info->GetDeviceName(index, name, sizeof(name), id, sizeof(id), nullptr, 0) == 0) {
            names.emplace_back(name);
        }
    }
    vme_engine::DestroyDeviceInfo(info);
    return names;
}

// The engine's start installs its camera layer (so a process lists the
// platform's cameras without installing anything) unless the process
// installed a device list or a capture module factory of its own; the
// teardown takes off only what the start installed.
TEST_F(VmeVLifecycleTest, TheStartInstallsTheCameraLayerUnlessOneIsInstalled)
{
    using vme_engine::InstalledCaptureDeviceInfoFactory;
    using vme_engine::InstalledCaptureModuleFactory;
    // Both places must be empty at the beginning; a factory left by another test would keep the
    // engine from installing its camera layer.
    ASSERT_EQ(nullptr, InstalledCaptureDeviceInfoFactory());
    ASSERT_EQ(nullptr, InstalledCaptureModuleFactory());
    // The camera layer lists the process's camera backend: one scripted
    // camera here.
    vme_engine::ScriptedCameraBackend backend(false);
    vme_engine::ScriptedCamera camera;
    camera.description.uniqueId = "platform-cam";
    camera.description.name = "Platform camera";
    camera.description.presets[vme_engine::kCameraPreset640x480] = true;
    backend.SetCameras({camera});
    // The backend is a local object and is registered by address, so it must be taken off again
    // before the test returns.
    vme_engine::SetCameraBackendForTest(&backend);
    vme_test::FakeDeviceList &scripted = vme_test::FakeDeviceList::Instance();
    scripted.Reset();
    scripted.SetDevices({{"Scripted", "usb:cam9"}});

    // One starting situation, with the cameras and the module factory expected while the engine
    // runs.
    struct Case {
        const char *name;
        vme_engine::CaptureDeviceInfoFactory list;      // installed before the start
        vme_engine::CaptureModuleFactory module;        // installed before the start
        std::vector<std::string> whileRunning;
        bool moduleWhileRunning;
    };
    // The camera layer is installed as a whole or not at all. With nothing installed both parts
    // come from it; a list of one's own leaves no module factory, and a module factory of one's
    // own leaves no list, hence no cameras.
    const Case cases[] = {
        {"nothing installed", nullptr, nullptr, {"Platform camera"}, true},
        {"a scripted list", vme_test::FakeDeviceList::Create, nullptr, {"Scripted"}, false},
        {"a capture module factory only", nullptr, NoCaptureModule, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // This list belongs to the process, so it is reset before each case to keep one case's
        // cameras out of the next.
        vme_engine::videocapturemodule::VideoCaptureIOSDeviceInfoObjC::ResetProcessListForTest();
        vme_engine::SetCaptureDeviceInfoFactory(c.list);
        vme_engine::SetCaptureModuleFactory(c.module);
        ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
        EXPECT_EQ(c.whileRunning, ListedCameras());
        EXPECT_EQ(c.moduleWhileRunning, InstalledCaptureModuleFactory() != nullptr);
        // A non-null factory is not enough in this case: it must still be the one the process
        // installed, not the camera layer's.
        if (c.module != nullptr) {
            EXPECT_EQ(c.module, InstalledCaptureModuleFactory());
        }
        vme_test::ExitCompletely();
        // The teardown leaves what the process installed and takes off the
        // camera layer.
        EXPECT_EQ(c.list, InstalledCaptureDeviceInfoFactory());
        EXPECT_EQ(c.module, InstalledCaptureModuleFactory());
        // The exit left the process's own factories in place, so they are removed here to give the
        // next case a clean start.
        vme_engine::SetCaptureDeviceInfoFactory(nullptr);
        vme_engine::SetCaptureModuleFactory(nullptr);
    }
    // With the engine down and nothing installed no camera is listed, so the layer has really
    // gone.
    EXPECT_TRUE(ListedCameras().empty());
    vme_engine::SetCameraBackendForTest(nullptr);
    vme_engine::videocapturemodule::VideoCaptureIOSDeviceInfoObjC::ResetProcessListForTest();
}

// Records the teardown's channel calls in order.
std::vector<std::string> g_teardownCalls;
// What the recording encoder delete returns; each case sets it before its exit.
uint32_t g_encoderDeleteCode = 0;
uint32_t g_sendSessionCode = 0;

// The handles in these tests are C strings, so a call is recorded as its name and its channel,
// such as "captureDelete:cap". The 0 lets an operation return this result directly as its success.
uint32_t Record(const char *name, void *handle)
{
    g_teardownCalls.push_back(std::string(name) + ":" + static_cast<const char *>(handle));
    return 0;
}

// Clears each slot holding the handle. The loop variable is a reference to the slot, so the null
// reaches the array itself, and the template accepts slot arrays of any length.
template <typename Slots>
void EmptySlot(Slots &slots, void *handle)
{
    for (void *&slot : slots) {
        if (slot == handle) {
            slot = nullptr;
        }
    }
}

// The entries are positional and must follow the member order of VmeVChannelOps. The started
// queries answer 1, so the teardown treats the channels as running and has to stop them. The
// delete entries empty the slot themselves; the teardown counts on the operation for that, as the
// test without operations shows.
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

// Each case runs a full init and exit with one channel of each kind and expects the same ten
// calls, whatever codes the operations return.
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
    // The arrays serve as handles: each has its own address and a readable name, and being static
    // they outlast any use by the engine. They are not const because the slots hold plain void
    // pointers.
    static char capture[] = "cap", decoder[] = "dec", encoder[] = "enc", render[] = "ren";
    VmeVSetChannelOps(&kRecordingOps);
    for (const Case &one : cases) {
        g_teardownCalls.clear();
        g_sendSessionCode = one.sendSession;
        g_encoderDeleteCode = one.encoderDelete;
        ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
        // The block is not part of the engine instance, so the reference can still be read after
        // the exit to check the slots.
        VmeVEngineBlock &engine = VmeVEngine();
        // The channels sit at 1, 3, 5 and 17, with empty slots before them, so the teardown must
        // search the arrays and not stop at the first null.
        engine.captureSlots[1] = capture;
        engine.decoderSlots[3] = decoder;
        engine.encoderSlots[5] = encoder;
        engine.renderSlots[17] = render;
        // A failing encoder delete does not cut the teardown short: its code is returned at the
        // end, after the render channel and the engine have gone as well.
        EXPECT_EQ(one.expected, VME_V_Engine_Exit());
        // The capture channel goes first. Decoder and encoder are then both stopped before either
        // is deleted, and each session is recorded between the started query and the stop, while
        // its channel is still running.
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

// No channel operations are set here, so a filled render slot cannot be emptied. The exit names
// the channel in the log and returns a failure, but it still completes and clears the inited flag.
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
    // The test fetches this interface and stores it in the engine block itself; the teardown then
    // finds it there, gives back the reference and shuts SRTP down.
    engine.vieEncryption = vme_engine::ViEEncryption::GetInterface(engine.videoEngine);
    ASSERT_NE(nullptr, engine.vieEncryption);
    ASSERT_EQ(0, InitSrtp());
    EXPECT_EQ(1U, VmeVSrtpStarts());
    EXPECT_EQ(0U, VME_V_Engine_Exit());
    EXPECT_EQ(0U, VmeVSrtpStarts());
    EXPECT_EQ(1, core_.Count("ViEEncryption::Release"));
    EXPECT_EQ(0, core_.EnginesAlive()) << "every interface reference was given back";
}

// An engine instance cannot be deleted while one of its interfaces is referenced, and the exit
// must report that instead of hiding it.
TEST_F(VmeVLifecycleTest, AnInterfaceStillReferencedKeepsTheEngineAndFailsTheExit)
{
    ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
    vme_engine::ViECodec *extra = vme_engine::ViECodec::GetInterface(VmeVEngine().videoEngine);
    // Kept from before the exit, because the test has to delete the surviving instance itself
    // afterwards.
    vme_test::FakeVideoEngine *engine = core_.Engine();
    EXPECT_EQ(VME_V_ERR_FAILED, VME_V_Engine_Exit());
    EXPECT_EQ(1, core_.EnginesAlive());
    EXPECT_NE(std::string::npos, ApiLog().find("VideoEngine::Delete() failed!"));
    // The reference has to be given back first; with it still held, Delete would fail as it just
    // did during the exit.
    extra->Release();
    // Delete takes the pointer by reference and sets it to null, so it needs a variable of the
    // base pointer type; the fake's derived pointer could not be bound to it.
    vme_engine::VideoEngine *left = engine;
    EXPECT_TRUE(vme_engine::VideoEngine::Delete(left));
    EXPECT_EQ(nullptr, left);
}

}  // namespace
