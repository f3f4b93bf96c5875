// The input manager over a scripted device list and the capture module
// fake: camera allocation by unique-id prefix, the creation results, the
// other capture kinds, destruction against open read scopes and remaining
// sinks, the lookups and their id ranges, and the device-list queries.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "common/fake_capture_module.h"
#include "fake_capture_device_info.h"
#include "trace_capture.h"
#include "video_engine/core/vie_input_manager.h"

namespace {

using vme_engine::CaptureCapability;
using vme_engine::ViEInputManager;
using vme_engine::ViEInputManagerReadScope;
using vme_test::FakeDeviceList;

// Status the capture module factory gives when it fails; 0: it succeeds.
std::atomic<int32_t> g_moduleFailure{0};

// Stands in for the capture module factory. With g_moduleFailure at 0 it makes a fake that carries
// the requested name; otherwise it gives no module and reports the status through error.
vme_engine::VideoCaptureModule *MakeModule(int32_t, const char *name, int32_t *error, int32_t,
                                           vme_engine::CapFailNotify *)
{
    if (g_moduleFailure.load() != 0) {
        // The caller may pass no place for the status, so the pointer is tested before the write.
        if (error != nullptr) {
            *error = g_moduleFailure.load();
        }
        return nullptr;
    }
    auto *module = new vme_test::FakeCaptureModule();
    // The allocation tests depend on this name: for a camera it is the unique id as requested,
    // which later shows up as the capturer's CurrentDeviceName.
    module->deviceName = name;
    module->releaseResult = -1;  // the capturer destroys it
    return module;
}

// A sink that notes its provider going away.
class Sink : public vme_engine::ViEFrameCallback {
public:
    void DeliverFrame(int, vme_engine::VideoFrame &, vme_engine::VideoFrame &, int, const uint32_t *, int *) override
    {
    }
    void DeliverTextureFrame(int, vme_engine::ViETextureFrame *, int, const uint32_t *, int *) override {}
    void DeliverPixelBufferFrame(int, vme_engine::ViEPixelBufferFrame *, int, const uint32_t *, int *) override {}
    void DeliverCodedFrame(int, vme_engine::ViECodedFrame *, int, const uint32_t *) override {}
    void OnProviderDelay(int, int) override {}
    int GetCallbackParam(int &) override { return -1; }
    int GetPreferedFrameSettings(int &, int &, int &) override { return -1; }
    // Keeps the id of the deleted provider; 0 means no call has come. The value is atomic because
    // the destruction test has this called on a second thread.
    void OnProviderDeleted(int id) override { deletedId.store(id); }
    std::atomic<int> deletedId{0};
};

// Builds a manager for engine id 3 over a scripted list of three cameras. The device list and both
// factories are process-wide, so SetUp resets or installs them and TearDown removes the factories.
class InputManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeDeviceList::Instance().Reset();
        // usb:cam1 is a prefix of usb:cam12, and the longer id is listed first, so the prefix
        // tests meet an ambiguous request.
        FakeDeviceList::Instance().SetDevices({{"Front", "usb:cam12"}, {"Back", "usb:cam1"}, {"Other", "pci:7"}});
        // Both factories have to be in place before the manager is made, as it gets its device
        // list through the first.
        vme_engine::SetCaptureDeviceInfoFactory(FakeDeviceList::Create);
        vme_engine::SetCaptureModuleFactory(MakeModule);
        g_moduleFailure.store(0);
        processThread_ = vme_engine::CreateProcessThread();
        manager_ = std::make_unique<ViEInputManager>(3);
        manager_->SetModuleProcessThread(processThread_);
    }
    void TearDown() override
    {
        // The manager goes first, while the process thread it was given still exists. Some tests
        // have already reset it, and resetting an empty unique_ptr does nothing.
        manager_.reset();
        vme_engine::DestroyProcessThread(processThread_);
        vme_engine::SetCaptureModuleFactory(nullptr);
        vme_engine::SetCaptureDeviceInfoFactory(nullptr);
    }
    int32_t Camera(const std::string &id, int32_t captureId)
    {
        // The length excludes the terminating zero.
        return manager_->CreateCaptureDevice(id.c_str(), static_cast<uint32_t>(id.size()), captureId, 0, nullptr);
    }
    // The read scope closes on return, so the pointer stays good only as long as nothing destroys
    // that capture; a test that runs a destroyer in parallel must hold its own scope.
    vme_engine::ViECapturer *Capture(int32_t captureId)
    {
        ViEInputManagerReadScope scope(*manager_);
        return scope.Capture(captureId);
    }
    uint32_t Count()
    {
        uint32_t count = 0;
        // Starts at 7 so that the 0 checked below must have been written by the call.
        uint32_t second = 7;
        manager_->GetChannelNum(count, second);
        EXPECT_EQ(second, 0u);
        return count;
    }

    vme_test::TraceCapture trace_;
    vme_engine::ProcessThread *processThread_ = nullptr;
    std::unique_ptr<ViEInputManager> manager_;
};

TEST_F(InputManagerTest, DeviceListIsMadeForTheEngine)
{
    // For engine 3 this is 196608 + 65535 = 262143: the engine id in the upper half and 0xFFFF in
    // the lower.
    EXPECT_EQ(FakeDeviceList::Instance().madeIds, std::vector<int32_t>{(3 << 16) + 0xFFFF});
    EXPECT_EQ(manager_->NumberOfCaptureDevices(), 3);
    char name[256] = {};
    char id[1024] = {};
    // Index 2 is the third scripted device. The last pair of arguments shows that a null buffer of
    // length 0 is accepted.
    EXPECT_EQ(manager_->GetDeviceName(2, name, sizeof(name), id, sizeof(id), nullptr, 0), 0);
    EXPECT_STREQ(name, "Other");
    EXPECT_STREQ(id, "pci:7");
    EXPECT_EQ(manager_->AddExtCameraDev(2, 3), 5);
}

// Cameras are found by unique-id prefix; a camera whose capturer's device
// name begins the requested id is taken.
TEST_F(InputManagerTest, CamerasAreAllocatedByUniqueIdPrefix)
{
    struct Case {
        const char *request;
        int32_t captureId;
        int32_t result;
        const char *text;
    };
    // The rows build on each other: usb:cam123 is longer than any listed id and finds nothing,
    // usb:cam1 is then allocated, and the next two requests both begin with that allocated name.
    // pci matches pci:7 and conflicts with neither.
    const Case cases[] = {
        {"usb:cam123", 0x1001, vme_engine::kViECaptureDeviceDoesNotExist, "Capture device NOT found by unique ID"},
        {"usb:cam1", 0x1001, 0, "Capture device was found by unique ID"},
        {"usb:cam1", 0x1002, vme_engine::kViECaptureDeviceAlreadyAllocated, "AlreadyAllocated!"},
        // The other camera's id begins with the allocated name as well.
        {"usb:cam12", 0x1002, vme_engine::kViECaptureDeviceAlreadyAllocated, "AlreadyAllocated!"},
        {"pci", 0x1002, 0, "Capture device was found by unique ID"},
    };
    for (const Case &c : cases) {
        // Rows share texts, so without clearing, a line from an earlier row could satisfy the
        // wait.
        trace_.Clear();
        EXPECT_EQ(Camera(c.request, c.captureId), c.result) << c.request;
        EXPECT_TRUE(trace_.WaitForText(c.text)) << c.request;
    }
    ASSERT_NE(Capture(0x1001), nullptr);
    EXPECT_STREQ(Capture(0x1001)->CurrentDeviceName(), "usb:cam1");
    // The capturer carries the requested prefix, not the full pci:7 of the device.
    EXPECT_STREQ(Capture(0x1002)->CurrentDeviceName(), "pci");
    EXPECT_EQ(Count(), 2u);
    // Unique ids reach the log masked only.
    ASSERT_TRUE(trace_.Flush());
    EXPECT_TRUE(trace_.Matching("usb:cam1").empty());
}

TEST_F(InputManagerTest, FailedCameraModulesGiveTheirCodesAndStoreNothing)
{
    // Factory status and the creation result it becomes: -2 and 111 mean the module is
    // unavailable, while -1 and 5 end as the unknown error.
    const std::pair<int32_t, int32_t> cases[] = {
        {-2, vme_engine::kViECaptureDeviceModuleUnavailable},
        {111, vme_engine::kViECaptureDeviceModuleUnavailable},
        {-1, vme_engine::kViECaptureDeviceUnknownError},
        {5, vme_engine::kViECaptureDeviceUnknownError},
    };
    for (const auto &c : cases) {
        g_moduleFailure.store(c.first);
        EXPECT_EQ(Camera("usb:cam1", 0x1001), c.second) << c.first;
        EXPECT_EQ(Capture(0x1001), nullptr);
        EXPECT_EQ(Count(), 0u);
    }
    EXPECT_TRUE(trace_.WaitForText(" Could not create capture module for "));
    g_moduleFailure.store(0);
    // The id and the camera from the failed attempts are still free, which would not hold if a
    // failure had left an entry behind.
    EXPECT_EQ(Camera("usb:cam1", 0x1001), 0);
}

TEST_F(InputManagerTest, OtherCaptureKindsAreStoredUnderTheirIds)
{
    vme_test::FakeCaptureModule given;
    EXPECT_EQ(manager_->CreateCaptureDevice(&given, 0x1001), 0);
    vme_engine::ViEExternalCapture *external = nullptr;
    EXPECT_EQ(manager_->CreateExternalCaptureDevice(external, 0x1002), 0);
    // The pointer handed out is the stored capturer itself, not a separate object.
    EXPECT_EQ(external, Capture(0x1002));
    struct Source : vme_engine::ViEFrameSource {
        int32_t GetFrame(uint8_t *, uint32_t, vme_engine::VideoCaptureCapability &) override { return -1; }
    } source;
    EXPECT_EQ(manager_->CreateExternalCaptureDevice(&source, 0x1003), 0);
    EXPECT_EQ(manager_->CreateScreenCaptureDevice(0x1004), 0);
    EXPECT_STREQ(Capture(0x1004)->CurrentDeviceName(), "screen_capture");
    EXPECT_EQ(Count(), 4u);

    g_moduleFailure.store(-2);
    // The same status -2 that gives a camera ModuleUnavailable gives a screen capture the unknown
    // error.
    EXPECT_EQ(manager_->CreateScreenCaptureDevice(0x1005), vme_engine::kViECaptureDeviceUnknownError);
    EXPECT_EQ(Capture(0x1005), nullptr);
    // A camera creation skips a given module's capturer whose module has
    // another name.
    g_moduleFailure.store(0);
    EXPECT_EQ(Camera("usb:cam1", 0x1005), 0);
    EXPECT_EQ(Count(), 5u);
    // Done here and not left to TearDown, because given and source are locals that the stored
    // capturers may still use, and the Release call has to be seen while given exists.
    manager_.reset();
    EXPECT_TRUE(given.Called("Release"));
}

TEST_F(InputManagerTest, LookupsKeepToTheirRanges)
{
    vme_engine::ViEExternalCapture *external = nullptr;
    // Creation accepts ids that Capture will not look up: 0x1000 and 0x1020 are stored but lie
    // outside its range, so of these three it finds just 0x1001.
    ASSERT_EQ(manager_->CreateExternalCaptureDevice(external, 0x1001), 0);
    ASSERT_EQ(manager_->CreateExternalCaptureDevice(external, 0x1020), 0);
    ASSERT_EQ(manager_->CreateExternalCaptureDevice(external, 0x1000), 0);
    // Held to the end of the test, which keeps the provider pointers valid; a destruction on this
    // thread would wait for it forever.
    ViEInputManagerReadScope scope(*manager_);
    EXPECT_NE(scope.Capture(0x1001), nullptr);
    EXPECT_EQ(scope.Capture(0x1000), nullptr);
    EXPECT_EQ(scope.Capture(0x1020), nullptr);
    EXPECT_EQ(scope.Capture(0x1002), nullptr);
    // The providers themselves are found by id.
    EXPECT_NE(scope.FrameProvider(0x1020), nullptr);
    EXPECT_EQ(scope.FrameProvider(0x1021), nullptr);
    EXPECT_TRUE(trace_.WaitForText("mapItem == NULL"));

    Sink sink;
    EXPECT_EQ(scope.FrameProvider(&sink), nullptr);
    ASSERT_EQ(scope.FrameProvider(0x1020)->RegisterFrameCallback(0, &sink), 0);
    EXPECT_EQ(scope.FrameProvider(&sink), scope.FrameProvider(0x1020));
    ASSERT_EQ(scope.FrameProvider(0x1001)->RegisterFrameCallback(0, &sink), 0);
    // With the sink on two providers, the lookup gives the one with the lower id, although 0x1020
    // was registered first.
    EXPECT_EQ(scope.FrameProvider(&sink), scope.FrameProvider(0x1001));
    // The sink is a local and the providers live until TearDown, so it has to leave both of them
    // here.
    EXPECT_EQ(scope.FrameProvider(0x1001)->DeregisterFrameCallback(&sink), 0);
    EXPECT_EQ(scope.FrameProvider(0x1020)->DeregisterFrameCallback(&sink), 0);
}

std::atomic<int> g_writeScopes{0};
// Runs on the thread that asks for the write scope, and before that thread is let in: the
// destruction test expects a count of 1 while a read scope is still open.
void CountWriteScope(const vme_engine::ViEManagerBase *)
{
    g_writeScopes.fetch_add(1);
}

TEST_F(InputManagerTest, DestructionWaitsForScopesAndTellsRemainingSinks)
{
    EXPECT_EQ(manager_->DestroyCaptureDevice(0x1001), vme_engine::kViECaptureDeviceDoesNotExist);
    EXPECT_TRUE(trace_.WaitForText("No such capture device id"));
    ASSERT_EQ(Camera("usb:cam1", 0x1001), 0);
    Sink sink;
    ASSERT_EQ(Capture(0x1001)->RegisterFrameCallback(0, &sink), 0);

    // The counter is zeroed and the hook installed after the camera has been created, so the one
    // write scope counted below is the destroyer's.
    g_writeScopes.store(0);
    vme_engine::SetManagerWriteScopeHookForTest(CountWriteScope);
    std::atomic<bool> destroyed{false};
    // Declared outside the block so that it can be joined after the read scope has closed; joining
    // inside would deadlock.
    std::thread destroyer;
    {
        ViEInputManagerReadScope scope(*manager_);
        vme_engine::ViECapturer *capturer = scope.Capture(0x1001);
        ASSERT_NE(capturer, nullptr);
        destroyer = std::thread([&] {
            EXPECT_EQ(manager_->DestroyCaptureDevice(0x1001), 0);
            destroyed.store(true);
        });
        // Waits until the destroyer has reached the write scope, for 10000 sleeps of 1 ms at most,
        // so a hang ends as a failure.
        for (int i = 0; i < 10000 && g_writeScopes.load() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(g_writeScopes.load(), 1);
        // Gives a destruction that did not wait for the reader time to finish, so that the next
        // check would catch it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(destroyed.load());
        EXPECT_STREQ(capturer->CurrentDeviceName(), "usb:cam1");
    }
    destroyer.join();
    // Removed before the next creation, and so that later tests do not run with it.
    vme_engine::SetManagerWriteScopeHookForTest(nullptr);
    EXPECT_TRUE(destroyed.load());
    EXPECT_EQ(sink.deletedId.load(), 0x1001);
    EXPECT_TRUE(trace_.WaitForText("1 registered callbacks when destroying capture device"));
    EXPECT_EQ(Count(), 0u);

    // The camera is free again; the manager's destructor deletes what is left.
    ASSERT_EQ(Camera("usb:cam1", 0x1003), 0);
    Sink last;
    ASSERT_EQ(Capture(0x1003)->RegisterFrameCallback(0, &last), 0);
    // Reset in the body because last must still exist when the manager's destructor notifies it.
    manager_.reset();
    EXPECT_EQ(last.deletedId.load(), 0x1003);
}

TEST_F(InputManagerTest, OrientationCodesBecomeDegrees)
{
    // Each step of 5 in the code is a quarter turn, so 15 gives 270. Other codes give -1,
    // including 90, which is not taken as degrees already, and the call itself still answers 0.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {5, 90}, {10, 180}, {15, 270}, {7, -1}, {90, -1}};
    for (const auto &c : cases) {
        FakeDeviceList::Instance().rotation = c.first;
        int32_t degrees = -1;
        EXPECT_EQ(manager_->GetOrientation("usb:cam1", degrees), 0);
        EXPECT_EQ(degrees, c.second) << c.first;
    }
}

TEST_F(InputManagerTest, CapabilityQueries)
{
    auto &list = FakeDeviceList::Instance();
    list.bestMatch.maxFPS = 24;
    uint32_t rate = 99;
    EXPECT_EQ(manager_->QueryCameraCapability("usb:cam1", 640, 480, rate), 0);
    EXPECT_EQ(rate, 24u);
    ASSERT_EQ(list.requests.size(), 1u);
    EXPECT_EQ(list.requests[0].width, 640u);
    EXPECT_EQ(list.requests[0].height, 480u);
    EXPECT_EQ(list.requests[0].maxFPS, 30u);
    EXPECT_EQ(list.requests[0].rawType, 99);
    EXPECT_EQ(list.requests[0].codecType, 23);
    // Any detail in the device list's negative status is lost: -3 comes back as -1, and the rate
    // is set to 0 instead of keeping the earlier 24.
    list.bestMatchResult = -3;
    EXPECT_EQ(manager_->QueryCameraCapability("usb:cam1", 640, 480, rate), -1);
    EXPECT_EQ(rate, 0u);

    list.capability.width = 1280;
    list.capability.height = 720;
    list.capability.maxFPS = 30;
    list.capability.rawType = 2;
    list.capability.codecType = 23;
    list.capability.interlaced = 4;
    list.capability.eCapSource = 6;
    // This result is passed through unchanged, unlike the best-match status above.
    list.capabilityResult = 7;
    CaptureCapability capability{};
    trace_.Clear();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(manager_->GetCaptureCapability("usb:cam1", 1, capability), 7);
    }
    EXPECT_EQ(list.requests.back().rawType, 99);
    EXPECT_EQ(list.requests.back().codecType, 23);
    EXPECT_EQ(capability.width, 1280u);
    EXPECT_EQ(capability.height, 720u);
    EXPECT_EQ(capability.maxFPS, 30u);
    EXPECT_EQ(capability.rawType, 2u);
    EXPECT_EQ(capability.codecType, 23u);
    // The public struct carries interlaced in reserved[0] and eCapSource in reserved[1], so 4 and
    // 6 arrive there.
    EXPECT_EQ(capability.reserved[0], 4u);
    EXPECT_EQ(capability.reserved[1], 6u);
    // Logged once per unique-id length.
    EXPECT_EQ(manager_->GetCaptureCapability("pci:7", 0, capability), 7);
    ASSERT_TRUE(trace_.Flush());
    EXPECT_EQ(trace_.Matching("deviceCapabilityNumber: 1").size(), 1u);
    EXPECT_EQ(trace_.Matching("deviceCapabilityNumber: 0").size(), 1u);
    EXPECT_EQ(manager_->NumberOfCaptureCapabilities("usb:cam1"), 3);
}

}  // namespace
