// The engine's capture interface over the real input manager, capturers,
// encoders and device monitor (a scripted device list and the capture
// module fake below them): allocation codes, the connection rules between
// capturers, channel-fed providers and encoders, the API-level input hooks
// of external frames and the lengths they are shown, the device-change
// observer replaced and removed, and the capture-failure observer's removal.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/fake_capture_module.h"
#include "engine_fixture.h"
#include "fake_capture_device_info.h"
#include "udp_test_util.h"
#include "video_engine/core/vie_capturer.h"

namespace {

using vme_test::FakeDeviceList;

// Each module made, with the capture-failure observer it was given (the
// modules live until their capturers go).
struct MadeModule {
    vme_test::FakeCaptureModule *module;
    vme_engine::CapFailNotify *failNotify;
};
std::vector<MadeModule> g_made;

vme_engine::VideoCaptureModule *MakeModule(int32_t, const char *name, int32_t *, int32_t,
                                           vme_engine::CapFailNotify *failNotify)
{
    auto *module = new vme_test::FakeCaptureModule();
    module->deviceName = name;
    module->releaseResult = -1;  // the capturer destroys it
    g_made.push_back({module, failNotify});
    return module;
}

class CapFail : public vme_engine::CapFailNotify {
public:
    void NotifyDeviceNoPermission(int32_t) override {}
    void NotifyDeviceBusy(int32_t) override {}
    void NotifyAppInBackGround(int32_t) override {}
    void NotifyOpenCameraFailed(int32_t) override {}
    void NotifyMultipleForegroundApp(int32_t) override {}
    void NotifyCaptureDeviceDisconnected(int32_t) override {}
    void NotifyCaptureFailedUnknowError(int32_t) override {}
};

// Installed before the engine is made: its input manager takes the device
// list at construction.
struct CaptureFactories {
    CaptureFactories()
    {
        g_made.clear();
        FakeDeviceList::Instance().Reset();
        FakeDeviceList::Instance().SetDevices({{"Front", "usb:cam1"}, {"Back", "usb:cam2"}});
        vme_engine::SetCaptureDeviceInfoFactory(FakeDeviceList::Create);
        vme_engine::SetCaptureModuleFactory(MakeModule);
    }
    ~CaptureFactories()
    {
        vme_engine::SetCaptureModuleFactory(nullptr);
        vme_engine::SetCaptureDeviceInfoFactory(nullptr);
    }
};

class RecordingHook : public vme_engine::DataHook {
public:
    int32_t OutputHookData(vme_engine::DataHookFrame &frame) override
    {
        lengths.push_back(frame.length);
        return 0;
    }
    void SetHookValues(uint64_t, uint32_t) override {}
    std::vector<uint32_t> lengths;
};

class DeviceChange : public vme_engine::VideoCaptureDeviceChange {
public:
    void OnCapDeviceChange() override {}
    void OnCapDeviceChangeHandle(const vme_engine::VideoCaptureDeviceInfo &) override { changes.fetch_add(1); }
    std::atomic<int> changes{0};
};

class CaptureTest : public vme_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        capture_ = vme_engine::ViECapture::GetInterface(engine_);
        ASSERT_NE(capture_, nullptr);
    }
    void TearDown() override
    {
        if (capture_ != nullptr) {
            EXPECT_EQ(capture_->Release(), 0);
        }
        EngineTest::TearDown();
    }
    bool Registered(int32_t providerId, int32_t channel)
    {
        vme_engine::ViEInputManagerReadScope scope(*Shared().input_manager());
        vme_engine::ViEFrameProviderBase *provider = scope.FrameProvider(providerId);
        return provider != nullptr && provider->IsFrameCallbackRegistered(EncoderOf(channel));
    }

    CaptureFactories factories_;
    vme_engine::ViECapture *capture_ = nullptr;
};

TEST_F(CaptureTest, AllocationAndConnectionRules)
{
    // Parameter check before the initialisation test.
    vme_engine::CaptureCapability capability{};
    EXPECT_EQ(capture_->GetCaptureCapability("usb:cam1", 0, 0, capability), -1);
    EXPECT_EQ(base_->LastError(), 12315u);
    EXPECT_EQ(capture_->AllocateCaptureDevice("usb:cam1", 8, 0x1001, 0), -1);
    EXPECT_EQ(base_->LastError(), 12000u);
    ASSERT_EQ(base_->Init(), 0);
    EXPECT_EQ(capture_->NumberOfCaptureDevices(), 2);

    ASSERT_EQ(capture_->AllocateCaptureDevice("usb:cam1", 8, 0x1001, 0), 0);
    // The same camera again: the code itself, not -1.
    EXPECT_EQ(capture_->AllocateCaptureDevice("usb:cam1", 8, 0x1002, 0), 12306);
    EXPECT_EQ(base_->LastError(), 12306u);
    EXPECT_EQ(capture_->AllocateCaptureDevice("usb:nothing", 11, 0x1002, 0), -1);
    EXPECT_EQ(base_->LastError(), 12301u);
    void *external = nullptr;
    ASSERT_EQ(capture_->AllocateExternalCaptureDevice(0x1002, external), 0);
    EXPECT_NE(external, nullptr);

    const int32_t encoder = Encoder();
    EXPECT_EQ(capture_->ConnectCaptureDevice(0x1003, encoder), -1);
    EXPECT_EQ(base_->LastError(), 12301u);
    EXPECT_EQ(capture_->ConnectCaptureDevice(0x1001, 77), -1);
    EXPECT_EQ(base_->LastError(), 12302u);
    ASSERT_EQ(capture_->ConnectCaptureDevice(0x1001, encoder), 0);
    // Connected twice (to the same or another capturer): 12300, both as
    // they were.
    for (int32_t other : {0x1001, 0x1002}) {
        EXPECT_EQ(capture_->ConnectCaptureDevice(other, encoder), -1);
        EXPECT_EQ(base_->LastError(), 12300u);
    }
    EXPECT_TRUE(Registered(0x1001, encoder));
    EXPECT_FALSE(Registered(0x1002, encoder));

    EXPECT_EQ(capture_->DisconnectCaptureDevice(encoder), 0);
    EXPECT_FALSE(Registered(0x1001, encoder));
    EXPECT_EQ(capture_->DisconnectCaptureDevice(encoder), -1);
    EXPECT_EQ(base_->LastError(), 12303u);
    EXPECT_EQ(capture_->DisconnectCaptureDevice(77), -1);
    EXPECT_EQ(base_->LastError(), 12302u);

    // An encoder fed by a decoder channel: not a capture device's.
    const int32_t decoder = Decoder();
    vme_engine::ViEChannel *feeding = ChannelOf(decoder);
    ASSERT_EQ(feeding->RegisterFrameCallback(encoder, EncoderOf(encoder)), 0);
    EXPECT_EQ(capture_->DisconnectCaptureDevice(encoder), -1);
    EXPECT_EQ(base_->LastError(), 12303u);
    EXPECT_TRUE(feeding->IsFrameCallbackRegistered(EncoderOf(encoder)));
    EXPECT_EQ(feeding->DeregisterFrameCallback(EncoderOf(encoder)), 0);

    EXPECT_EQ(capture_->ReleaseCaptureDevice(0x1002), 0);
    EXPECT_EQ(capture_->ReleaseCaptureDevice(0x1002), -1);
    EXPECT_EQ(base_->LastError(), 12301u);
    EXPECT_EQ(capture_->StartCapture(0x1002), -1);
    EXPECT_EQ(capture_->StopCapture(0x1002), -1);
    EXPECT_EQ(base_->LastError(), 12301u);
    EXPECT_EQ(capture_->ReleaseCaptureDevice(0x1001), 0);
    // The camera is free again.
    EXPECT_EQ(capture_->AllocateCaptureDevice("usb:cam1", 8, 0x1001, 0), 0);
    EXPECT_EQ(capture_->ReleaseCaptureDevice(0x1001), 0);
}

// The API-level input hooks are shown width x height x 4 (RGBA) or x 3/2
// bytes, only for frames in memory whose data length covers that size.
TEST_F(CaptureTest, ExternalFramesReachTheInputHooks)
{
    ASSERT_EQ(base_->Init(), 0);
    void *external = nullptr;
    ASSERT_EQ(capture_->AllocateExternalCaptureDevice(0x1001, external), 0);
    RecordingHook hook;
    RecordingHook preRecord;
    ASSERT_EQ(capture_->SetCapInputDataHook(0x1001, &hook, 1), 0);
    ASSERT_EQ(capture_->SetCapInputPreRecord(0x1001, &preRecord, 1), 0);
    EXPECT_EQ(capture_->SetCapInputDataHook(0x1009, &hook, 1), -1);
    EXPECT_EQ(base_->LastError(), 12301u);

    std::vector<uint8_t> data(640 * 480 * 4, 0x40);
    int handle = 0;
    struct Case {
        const char *what;
        uint32_t width;
        uint32_t height;
        uint32_t rawType;
        uint32_t bufferLength;
        void *extData;
        int32_t extDataLength;
        uint32_t shown;  // 0: the hooks are not called
    };
    const Case cases[] = {
        {"rgba", 640, 480, 15, 1228800, nullptr, 0, 1228800},
        {"i420", 640, 480, 0, 460800, nullptr, 0, 460800},
        {"external handle", 640, 480, 0, 460800, &handle, 1, 0},
        {"handle count only", 640, 480, 0, 460800, nullptr, 2, 0},
        {"one byte short", 640, 480, 15, 1228799, nullptr, 0, 0},
        {"size beyond 32 bits", 65535, 65535, 15, 0xFFFFFFFFu, nullptr, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        hook.lengths.clear();
        preRecord.lengths.clear();
        vme_engine::ViEExternalFrameInfo info{};
        info.width = c.width;
        info.height = c.height;
        info.rawType = c.rawType;
        info.bufferLength = c.bufferLength;
        info.extData = c.extData;
        info.extDataLength = c.extDataLength;
        // Capture not started: the capturer drops the frame and answers 0.
        EXPECT_EQ(capture_->IncomingFrame(0x1001, data.data(), info), 0);
        if (c.shown == 0) {
            EXPECT_TRUE(hook.lengths.empty());
            EXPECT_TRUE(preRecord.lengths.empty());
        } else {
            EXPECT_EQ(hook.lengths, std::vector<uint32_t>{c.shown});
            EXPECT_EQ(preRecord.lengths, std::vector<uint32_t>{c.shown});
        }
    }
    EXPECT_EQ(vme_engine::ViEIncomingFrameLength(65536, 65536, 15), 0u);
    EXPECT_EQ(vme_engine::ViEIncomingFrameLength(65536, 32768, 0), 0xC0000000u);
    EXPECT_EQ(capture_->IncomingFrame(0x1005, data.data(), vme_engine::ViEExternalFrameInfo{}), -1);
    EXPECT_EQ(base_->LastError(), 12301u);
    // Hooks cleared: nothing more.
    ASSERT_EQ(capture_->SetCapInputDataHook(0x1001, nullptr, 1), 0);
    ASSERT_EQ(capture_->SetCapInputPreRecord(0x1001, nullptr, 1), 0);
    hook.lengths.clear();
    vme_engine::ViEExternalFrameInfo info{};
    info.width = 640;
    info.height = 480;
    info.bufferLength = 460800;
    EXPECT_EQ(capture_->IncomingFrame(0x1001, data.data(), info), 0);
    EXPECT_TRUE(hook.lengths.empty());
    EXPECT_EQ(capture_->ReleaseCaptureDevice(0x1001), 0);
}

// One device-change observer at a time: a new one replaces the old; after
// removal nobody hears of changes.
TEST_F(CaptureTest, DeviceChangeObserverReplacedAndRemoved)
{
    ASSERT_EQ(base_->Init(), 0);
    vme_engine::DeviceMonitorImpl *monitor = Shared().device_monitor();
    ASSERT_NE(monitor, nullptr);
    DeviceChange first;
    DeviceChange second;
    ASSERT_EQ(capture_->RegisterCaptureDeviceChange(&first), 0);
    (void)monitor->Process();  // the first snapshot
    FakeDeviceList::Instance().SetDevices({{"Front", "usb:cam1"}});
    (void)monitor->Process();
    EXPECT_TRUE(vme_test::WaitUntil([&] { return first.changes.load() == 1; }));

    ASSERT_EQ(capture_->RegisterCaptureDeviceChange(&second), 0);
    (void)monitor->Process();  // a new observer starts from a new snapshot
    FakeDeviceList::Instance().SetDevices({{"Front", "usb:cam1"}, {"Side", "usb:cam3"}});
    (void)monitor->Process();
    EXPECT_TRUE(vme_test::WaitUntil([&] { return second.changes.load() == 1; }));
    EXPECT_EQ(first.changes.load(), 1);

    ASSERT_EQ(capture_->DeregisterCaptureDeviceChange(), 0);
    FakeDeviceList::Instance().SetDevices({{"Front", "usb:cam1"}});
    (void)monitor->Process();
    EXPECT_EQ(first.changes.load(), 1);
    EXPECT_EQ(second.changes.load(), 1);
}

// The engine-wide capture-failure observer goes to the cameras opened while
// it is set; its removal takes it off the camera that has it and later
// cameras open without it, also when that camera is gone already.
TEST_F(CaptureTest, CaptureFailObserverIsTakenOffItsCamera)
{
    ASSERT_EQ(base_->Init(), 0);
    EXPECT_EQ(capture_->DeregisterCapFail(), 0) << "nothing registered";
    CapFail observer;
    ASSERT_EQ(capture_->RegisterCapFail(&observer), 0);
    ASSERT_EQ(capture_->AllocateCaptureDevice("usb:cam1", 8, 0x1001, 0), 0);
    ASSERT_EQ(g_made.size(), 1u);
    EXPECT_EQ(g_made[0].failNotify, &observer);
    EXPECT_EQ(capture_->DeregisterCapFail(), 0);
    EXPECT_TRUE(g_made[0].module->Called("DeRegisterCaptureFailCallback"));
    ASSERT_EQ(capture_->AllocateCaptureDevice("usb:cam2", 8, 0x1002, 0), 0);
    ASSERT_EQ(g_made.size(), 2u);
    EXPECT_EQ(g_made[1].failNotify, nullptr);
    EXPECT_EQ(capture_->ReleaseCaptureDevice(0x1001), 0);
    EXPECT_EQ(capture_->ReleaseCaptureDevice(0x1002), 0);

    // The camera that had the observer is released before the removal.
    ASSERT_EQ(capture_->RegisterCapFail(&observer), 0);
    ASSERT_EQ(capture_->AllocateCaptureDevice("usb:cam1", 8, 0x1003, 0), 0);
    ASSERT_EQ(g_made.size(), 3u);
    EXPECT_EQ(g_made[2].failNotify, &observer);
    EXPECT_EQ(capture_->ReleaseCaptureDevice(0x1003), 0);
    EXPECT_EQ(capture_->DeregisterCapFail(), 0);
    ASSERT_EQ(capture_->AllocateCaptureDevice("usb:cam1", 8, 0x1004, 0), 0);
    ASSERT_EQ(g_made.size(), 4u);
    EXPECT_EQ(g_made[3].failNotify, nullptr);
    EXPECT_EQ(capture_->ReleaseCaptureDevice(0x1004), 0);
    EXPECT_EQ(Lines("ViECaptureImpl::DeregisterCapFail()"), 3u);
}

}  // namespace
