// Test double of the platform's capture device list: a device list the test
// changes at will (shared with the object the engine made and owns), a fetch
// that can be made to fail for one index, a rotation code, capabilities and
// a best match answered from a script, and the requests recorded. Install
// FakeDeviceList::Create with vme_engine::SetCaptureDeviceInfoFactory.
#ifndef DODADA_TESTS_VIDEO_ENGINE_FAKE_CAPTURE_DEVICE_INFO_H
#define DODADA_TESTS_VIDEO_ENGINE_FAKE_CAPTURE_DEVICE_INFO_H

#include <stdint.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "video_engine/capture/capture_device_info.h"

namespace vme_test {

// Scripted device list plus the engine-facing objects that answer from it. One process-wide list
// holds both the script and the records, and the objects that Create hands out keep only a
// reference to it, so a change made by the test shows in the next query even on objects made
// earlier. Because the list outlives a test, Reset has to run between tests, or devices and
// failures of one carry into the next.
struct FakeDevice {
    std::string name;
    std::string uniqueId;
};

class FakeDeviceList {
public:
    static FakeDeviceList &Instance()
    {
        static FakeDeviceList list;
        return list;
    }
    static vme_engine::CaptureDeviceInfo *Create(int32_t id);

    void Reset()
    {
        std::lock_guard<std::mutex> guard(mutex);
        devices.clear();
        failIndex = -1;
        reportedCount = -1;
        rotation = 0;
        capability = {};
        capabilityResult = 0;
        bestMatch = {};
        bestMatchResult = 0;
        requests.clear();
        madeIds.clear();
    }
    void SetDevices(std::vector<FakeDevice> list)
    {
        std::lock_guard<std::mutex> guard(mutex);
        devices = std::move(list);
    }

    // Guards the fields below, which are public. A test that touches one directly while the engine
    // may be querying takes this lock itself, and must not call Reset or SetDevices while holding
    // it, since the mutex is not recursive.
    std::mutex mutex;
    std::vector<FakeDevice> devices;
    int32_t failIndex = -1;      // GetDeviceName of this index answers -1
    // Lets the count disagree with the list: with two devices and 5 here, callers are told 5 while
    // GetDeviceName fails for indexes 2 to 4.
    int32_t reportedCount = -1;  // NumberOfDevices answers this when >= 0
    int32_t rotation = 0;
    vme_engine::VideoCaptureCapability capability{};
    int32_t capabilityResult = 0;
    vme_engine::VideoCaptureCapability bestMatch{};
    int32_t bestMatchResult = 0;
    std::vector<vme_engine::VideoCaptureCapability> requests;  // GetBestMatchedCapability and GetCapability
    std::vector<int32_t> madeIds;
};

class FakeDeviceInfo : public vme_engine::CaptureDeviceInfo {
public:
    uint32_t NumberOfDevices() override
    {
        std::lock_guard<std::mutex> guard(list_.mutex);
        return list_.reportedCount >= 0 ? static_cast<uint32_t>(list_.reportedCount)
                                        : static_cast<uint32_t>(list_.devices.size());
    }
    int32_t GetDeviceName(uint32_t index, char *name, uint32_t nameSize, char *uniqueId, uint32_t uniqueIdSize,
                          char *, uint32_t) override
    {
        std::lock_guard<std::mutex> guard(list_.mutex);
        if (static_cast<int32_t>(index) == list_.failIndex || index >= list_.devices.size()) {
            return -1;
        }
        const FakeDevice &device = list_.devices[index];
        // Equal sizes fail too, because the terminating zero needs a byte: a 32-character name
        // does not fit a 32-byte buffer. Both lengths are checked before either copy, so a failure
        // leaves both outputs untouched.
        if (device.name.size() >= nameSize || device.uniqueId.size() >= uniqueIdSize) {
            return -1;
        }
        memcpy(name, device.name.c_str(), device.name.size() + 1);
        memcpy(uniqueId, device.uniqueId.c_str(), device.uniqueId.size() + 1);
        return 0;
    }
    int32_t Refresh() override { return 0; }
    int32_t AddExternalCamera(int32_t first, int32_t second) override { return first + second; }
    int32_t NumberOfCapabilities(const char *) override { return 3; }
    int32_t GetCapability(const char *, uint32_t, vme_engine::VideoCaptureCapability &capability) override
    {
        std::lock_guard<std::mutex> guard(list_.mutex);
        // The argument is input and output at once; it is recorded before the next line overwrites
        // what the caller asked for.
        list_.requests.push_back(capability);
        capability = list_.capability;
        return list_.capabilityResult;
    }
    int32_t GetOrientation(const char *, int32_t &rotation) override
    {
        std::lock_guard<std::mutex> guard(list_.mutex);
        rotation = list_.rotation;
        return 0;
    }
    int32_t GetBestMatchedCapability(const char *, const vme_engine::VideoCaptureCapability &requested,
                                     vme_engine::VideoCaptureCapability &result) override
    {
        std::lock_guard<std::mutex> guard(list_.mutex);
        list_.requests.push_back(requested);
        // Written even when the scripted result reports a failure.
        result = list_.bestMatch;
        return list_.bestMatchResult;
    }
    int32_t DisplayCaptureSettingsDialogBox(const char *, const char *, void *, uint32_t, uint32_t) override
    {
        return 0;
    }

private:
    FakeDeviceList &list_ = FakeDeviceList::Instance();
};

inline vme_engine::CaptureDeviceInfo *FakeDeviceList::Create(int32_t id)
{
    {
        // The inner scope drops the lock before the object is built. The caller owns the returned
        // object.
        std::lock_guard<std::mutex> guard(Instance().mutex);
        Instance().madeIds.push_back(id);
    }
    return new FakeDeviceInfo();
}

}  // namespace vme_test

#endif
