// The device managers over the flat device functions, answered by a main
// thread that holds a list of devices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/vrtc_device_managers.h"
#include "api_fixture.h"
#include "flat_api/flat_media_fixture.h"

namespace {

using namespace api_test;
using flat_media_test::MediaHarness;

[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

std::vector<RtcDeviceInfo> Devices(size_t n)
{
    std::vector<RtcDeviceInfo> out(n);
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(out[i].deviceName, sizeof(out[i].deviceName), "device %zu", i);
        std::snprintf(out[i].deviceId, sizeof(out[i].deviceId), "id-%zu", i);
    }
    return out;
}

struct ListRow {
    const char *name;
    int list;  // 0 playback, 1 record, 2 video
    uint32_t capacity;
    size_t present;
    uint32_t written;
};

const ListRow kLists[] = {
    {"playback capacity 3 of 5", 0, 3, 5, 3},
    {"record capacity 8 of 5", 1, 8, 5, 5},
    {"video capacity 8 of 5", 2, 8, 5, 5},
    {"no device", 0, 4, 0, 0},
};

class DeviceLists : public ::testing::TestWithParam<ListRow> {};

TEST_P(DeviceLists, WriteTheSmallerOfCapacityAndDevices)
{
    const ListRow &row = GetParam();
    MediaHarness harness;
    harness.SetDevices(Devices(row.present));
    VRTCAudioDeviceManager audio;
    VRTCVideoDeviceManager video;
    std::vector<VRTCDeviceInfo> array(row.capacity);
    for (auto &d : array) {
        std::strcpy(d.deviceId, "untouched");
    }
    uint32_t count = row.capacity;
    const uint32_t ret = row.list == 0   ? audio.getPlaybackDevices(array.data(), &count)
                         : row.list == 1 ? audio.getRecordDevices(array.data(), &count)
                                         : video.getVideoDevices(array.data(), &count);
    ASSERT_EQ(ret, 0U);
    EXPECT_EQ(count, row.written);
    for (uint32_t i = 0; i < row.capacity; ++i) {
        EXPECT_STREQ(array[i].deviceId, i < row.written ? ("id-" + std::to_string(i)).c_str() : "untouched") << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DeviceLists, ::testing::ValuesIn(kLists), RowNamer());

TEST(DeviceManagers, NullArgumentsAreRefusedWithoutAsking)
{
    MediaHarness harness;
    VRTCAudioDeviceManager audio;
    VRTCVideoDeviceManager video;
    VRTCDeviceInfo one{};
    uint32_t count = 1;
    EXPECT_EQ(audio.getPlaybackDevices(nullptr, &count), 0xFFFFFFFFU);
    EXPECT_EQ(audio.getRecordDevices(&one, nullptr), 0xFFFFFFFFU);
    EXPECT_EQ(video.getVideoDevices(nullptr, &count), 90000005U);
    EXPECT_EQ(audio.getPlaybackDeviceMuteState(nullptr), 90000005U);
    EXPECT_EQ(harness.Delivered(), MediaHarness::kNoDelivery) << "no list was asked for";
}

TEST(DeviceManagers, MuteStateReadsTheServiceAnswer)
{
    MediaHarness harness;
    const uint32_t muted = 7;
    harness.SetReply(flat_media_test::ReplyOf(0, std::string(reinterpret_cast<const char *>(&muted), sizeof(muted))));
    VRTCAudioDeviceManager audio;
    bool mute = false;
    ASSERT_EQ(audio.getRecordDeviceMuteState(&mute), 0U);
    EXPECT_TRUE(mute);
}

TEST(DeviceManagers, CollectionIsRefilledOnEachCall)
{
    MediaHarness harness;
    VRTCVideoDeviceManager video;
    harness.SetDevices(Devices(5));
    IVideoDeviceCollection *collection = video.getVideoDeviceCollection();
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->getCount(), 5);
    EXPECT_STREQ(collection->getDevice(4)->deviceName, "device 4");
    EXPECT_EQ(collection->getDevice(-1), nullptr);
    EXPECT_EQ(collection->getDevice(5), nullptr);

    harness.SetDevices(Devices(2));
    EXPECT_EQ(video.getVideoDeviceCollection(), collection) << "the manager's own collection";
    EXPECT_EQ(collection->getCount(), 2);
    EXPECT_EQ(collection->getDevice(2), nullptr);
    collection->clear();
    EXPECT_EQ(collection->getCount(), 0);
}

}  // namespace
