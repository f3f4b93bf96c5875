// The device monitor over a scripted device list and a manual clock: the
// one-second period, the baseline after a registration, unplug and replug
// records, removals before additions in one check, a failed fetch reporting
// nothing and the next check comparing with the older snapshot, the limit of
// 30 devices and 30 changes, deregistration, and the monitor on a running
// process thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "fake_capture_device_info.h"
#include "tick_clock_fixture.h"
#include "trace_capture.h"
#include "video_engine/common/process_thread.h"
#include "video_engine/utility/device_monitor.h"

namespace {

using vme_engine::DeviceMonitorImpl;
using vme_test::FakeDevice;
using vme_test::FakeDeviceList;

struct Record {
    std::string name;
    std::string id;
    int32_t state;
    bool operator==(const Record &other) const
    {
        return name == other.name && id == other.id && state == other.state;
    }
};

class RecordingObserver : public vme_engine::VideoCaptureDeviceChange {
public:
    void OnCapDeviceChange() override {}
    void OnCapDeviceChangeHandle(const vme_engine::VideoCaptureDeviceInfo &device) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        records_.push_back({device.captureName, device.deviceId, device.state});
        changed_.notify_all();
    }
    std::vector<Record> Take()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        std::vector<Record> taken;
        taken.swap(records_);
        return taken;
    }
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return records_.size() >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Record> records_;
};

std::vector<FakeDevice> Devices(int count, const char *prefix = "cam")
{
    std::vector<FakeDevice> devices;
    for (int i = 0; i < count; ++i) {
        devices.push_back({std::string("Camera ") + std::to_string(i), prefix + std::to_string(i)});
    }
    return devices;
}

class DeviceMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeDeviceList::Instance().Reset();
        deviceInfo_.reset(FakeDeviceList::Create(0));
        monitor_.SetDeviceInfo(deviceInfo_.get());
    }
    void Set(std::vector<FakeDevice> devices) { FakeDeviceList::Instance().SetDevices(std::move(devices)); }
    // One period later, one Process.
    std::vector<Record> Tick()
    {
        clock_.AdvanceMs(1000);
        EXPECT_EQ(monitor_.TimeUntilNextProcess(), 0);
        EXPECT_EQ(monitor_.Process(), 0);
        EXPECT_EQ(monitor_.TimeUntilNextProcess(), 1000);
        return observer_.Take();
    }

    vme_test::ManualTickClock clock_;
    vme_test::TraceCapture trace_;
    std::unique_ptr<vme_engine::CaptureDeviceInfo> deviceInfo_;
    DeviceMonitorImpl monitor_;
    RecordingObserver observer_;
};

TEST_F(DeviceMonitorTest, RunsOncePerSecond)
{
    EXPECT_EQ(monitor_.TimeUntilNextProcess(), 1000);
    clock_.AdvanceMs(400);
    EXPECT_EQ(monitor_.TimeUntilNextProcess(), 600);
    clock_.AdvanceMs(700);
    EXPECT_EQ(monitor_.TimeUntilNextProcess(), 0);
    EXPECT_EQ(monitor_.Process(), 0);
    EXPECT_EQ(monitor_.TimeUntilNextProcess(), 1000);
}

TEST_F(DeviceMonitorTest, UnplugAndReplugAreReportedAfterTheBaseline)
{
    const FakeDevice front{"Front", "usb:front"};
    const FakeDevice back{"Back", "usb:back"};
    Set({front, back});
    // Nothing is checked without an observer.
    EXPECT_TRUE(Tick().empty());
    ASSERT_EQ(monitor_.RegisterDeviceChangeCallback(&observer_), 0);
    EXPECT_TRUE(Tick().empty());
    EXPECT_TRUE(Tick().empty());

    Set({front});
    EXPECT_EQ(Tick(), (std::vector<Record>{{"Back", "usb:back", 2}}));
    EXPECT_TRUE(Tick().empty());
    Set({back, front});
    EXPECT_EQ(Tick(), (std::vector<Record>{{"Back", "usb:back", 1}}));
    // A new name under the same id is no change.
    Set({{"Rear", "usb:back"}, front});
    EXPECT_TRUE(Tick().empty());
    // Replaced within one period: the old one first, then the new one.
    Set({{"Side", "usb:side"}, front});
    EXPECT_EQ(Tick(), (std::vector<Record>{{"Rear", "usb:back", 2}, {"Side", "usb:side", 1}}));
    // Device ids reach the log masked.
    ASSERT_TRUE(trace_.Flush());
    EXPECT_FALSE(trace_.Matching("OnCapDeviceChangeHandle acCaptureName:Side").empty());
    EXPECT_TRUE(trace_.Matching("usb:side").empty());
}

TEST_F(DeviceMonitorTest, AFailedFetchReportsNothingAndKeepsTheOlderSnapshot)
{
    Set(Devices(3));
    ASSERT_EQ(monitor_.RegisterDeviceChangeCallback(&observer_), 0);
    EXPECT_TRUE(Tick().empty());

    // Camera 2 leaves while the list is read badly: nothing this time.
    Set(Devices(2));
    FakeDeviceList::Instance().failIndex = 1;
    EXPECT_TRUE(Tick().empty());
    EXPECT_TRUE(trace_.WaitForText("device changing, need retry, num: 2"));
    // An empty name counts as a failed fetch too.
    FakeDeviceList::Instance().failIndex = -1;
    Set({{"", "cam0"}, {"Camera 1", "cam1"}});
    EXPECT_TRUE(Tick().empty());
    // The next good check compares with the snapshot before the failures.
    Set(Devices(2));
    EXPECT_EQ(Tick(), (std::vector<Record>{{"Camera 2", "cam2", 2}}));

    // A failed first check after a registration keeps the baseline pending.
    ASSERT_EQ(monitor_.RegisterDeviceChangeCallback(&observer_), 0);
    FakeDeviceList::Instance().failIndex = 0;
    EXPECT_TRUE(Tick().empty());
    FakeDeviceList::Instance().failIndex = -1;
    Set(Devices(1));
    EXPECT_TRUE(Tick().empty());
    Set({});
    EXPECT_EQ(Tick(), (std::vector<Record>{{"Camera 0", "cam0", 2}}));
}

TEST_F(DeviceMonitorTest, ThirtyDevicesAndThirtyChangesAtMost)
{
    Set(Devices(35));
    ASSERT_EQ(monitor_.RegisterDeviceChangeCallback(&observer_), 0);
    EXPECT_TRUE(Tick().empty());
    EXPECT_TRUE(trace_.WaitForText("device number: 35"));
    // Devices beyond the 30th are not watched.
    auto devices = Devices(35);
    devices.resize(30);
    devices.push_back({"Late", "late"});
    Set(devices);
    EXPECT_TRUE(Tick().empty());

    // 20 leave and 20 arrive in one check: the first 30 changes are
    // reported, removals first.
    std::vector<FakeDevice> next = Devices(10);
    const auto fresh = Devices(20, "new");
    next.insert(next.end(), fresh.begin(), fresh.end());
    Set(next);
    const auto records = Tick();
    ASSERT_EQ(records.size(), 30u);
    for (size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(records[i], (Record{"Camera " + std::to_string(i + 10), "cam" + std::to_string(i + 10), 2}));
    }
    for (size_t i = 20; i < 30; ++i) {
        EXPECT_EQ(records[i], (Record{"Camera " + std::to_string(i - 20), "new" + std::to_string(i - 20), 1}));
    }
    EXPECT_TRUE(trace_.WaitForText("device changes: 40, reported: 30"));
    // The snapshot holds all 30 devices, so the next check is quiet.
    EXPECT_TRUE(Tick().empty());
}

TEST_F(DeviceMonitorTest, DeregistrationStopsChecksAndRegistrationTakesANewBaseline)
{
    Set(Devices(2));
    ASSERT_EQ(monitor_.RegisterDeviceChangeCallback(&observer_), 0);
    EXPECT_TRUE(Tick().empty());
    ASSERT_EQ(monitor_.DeregisterDeviceChangeCallback(), 0);
    Set(Devices(1));
    EXPECT_TRUE(Tick().empty());
    Set({});
    ASSERT_EQ(monitor_.RegisterDeviceChangeCallback(&observer_), 0);
    EXPECT_TRUE(Tick().empty());
    Set(Devices(1));
    EXPECT_EQ(Tick(), (std::vector<Record>{{"Camera 0", "cam0", 1}}));

    // Without a device list only the time is stamped.
    DeviceMonitorImpl bare;
    ASSERT_EQ(bare.RegisterDeviceChangeCallback(&observer_), 0);
    clock_.AdvanceMs(1000);
    EXPECT_EQ(bare.Process(), 0);
    EXPECT_EQ(bare.TimeUntilNextProcess(), 1000);
}

// On the engine's process thread the monitor reports an unplugged camera by
// itself (the manual clock is advanced until the thread has run it).
TEST_F(DeviceMonitorTest, ProcessThreadRunsTheChecks)
{
    Set(Devices(2));
    ASSERT_EQ(monitor_.RegisterDeviceChangeCallback(&observer_), 0);
    ASSERT_EQ(monitor_.Process(), 0);  // baseline
    Set(Devices(1));
    vme_engine::ProcessThread *thread = vme_engine::CreateProcessThread();
    ASSERT_EQ(thread->RegisterModule(&monitor_), 0);
    ASSERT_EQ(thread->Start(), 0);
    bool reported = false;
    for (int i = 0; i < 200 && !reported; ++i) {
        clock_.AdvanceMs(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reported = !observer_.Take().empty() || reported;
    }
    EXPECT_TRUE(reported);
    EXPECT_EQ(thread->Stop(), 0);
    EXPECT_EQ(thread->DeRegisterModule(&monitor_), 0);
    vme_engine::DestroyProcessThread(thread);
}

}  // namespace
