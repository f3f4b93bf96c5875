// Engine notifications and the device-status service.
#include <gtest/gtest.h>

#include <vector>

#include "audio_engine/notify/vme_notify.h"

namespace {

struct Seen {
    int32_t id;
    bool hasData;
    int32_t words[2];
    uint8_t byte;
};
std::vector<Seen> g_seen;

int32_t Record(const VME_NOTIFY_STRU *notify)
{
    Seen seen {notify->iNotifyId, notify->pData != nullptr, {0, 0}, 0};
    if (notify->pData != nullptr) {
        if (notify->iNotifyId == VME_OUTPUT_VOLUME_NOTIFY) {
            seen.byte = *static_cast<const uint8_t *>(notify->pData);
        } else if (notify->iNotifyId == VME_DEVICE_SYSAPI_ERROR_NOTIFY) {
            seen.words[0] = static_cast<const int32_t *>(notify->pData)[0];
            seen.words[1] = static_cast<const int32_t *>(notify->pData)[1];
        }
    }
    g_seen.push_back(seen);
    return 0;
}

int32_t Other(const VME_NOTIFY_STRU *)
{
    return 0;
}

class VmeNotifyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_seen.clear();
        ASSERT_EQ(VME_Notify_SetCallBack(Record), 0U);
        DeviceNotifyIosCoreAudioErrCodeInit();
        VME_Notify_SetDeviceErrCode(VME_DEVICE_PLAYOUT, 0);
        VME_Notify_SetDeviceErrCode(VME_DEVICE_CAPTURE, 0);
    }
    void TearDown() override
    {
        VME_Notify_ClearCallBack();
        VME_Notify_ClearErrCodeList();
    }
};

TEST_F(VmeNotifyTest, NoCallbackNoDelivery)
{
    VME_Notify_ClearCallBack();
    VME_Notify_SendEvent(VME_MIC_RECORD_ERR_NOTIFY, nullptr);
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(VmeNotifyTest, NullCallbackIsRefusedAndTheOldOneStays)
{
    EXPECT_EQ(VME_Notify_SetCallBack(nullptr), 1U);
    VME_Notify_SendEvent(VME_SPEAKER_PLAY_ERR_NOTIFY, nullptr);
    ASSERT_EQ(g_seen.size(), 1U);
    EXPECT_EQ(g_seen[0].id, VME_SPEAKER_PLAY_ERR_NOTIFY);
}

TEST_F(VmeNotifyTest, VolumeArrivesAsOneBytePercent)
{
    float volume = 0.5F;
    VME_Notify_SendEvent(VME_OUTPUT_VOLUME_NOTIFY, &volume);
    volume = 0.999F;
    VME_Notify_SendEvent(VME_OUTPUT_VOLUME_NOTIFY, &volume);
    VME_Notify_SendEvent(VME_OUTPUT_VOLUME_NOTIFY, nullptr);
    ASSERT_EQ(g_seen.size(), 3U);
    EXPECT_EQ(g_seen[0].byte, 50);
    EXPECT_EQ(g_seen[1].byte, 99);  // toward zero
    EXPECT_FALSE(g_seen[2].hasData);
}

TEST_F(VmeNotifyTest, StateChangesAreReportedOnce)
{
    DeviceNotifyErrCodeReport(VME_DEVICE_PLAYOUT, VME_DEVICE_STATE_WORKING);
    DeviceNotifyErrCodeReport(VME_DEVICE_PLAYOUT, VME_DEVICE_STATE_WORKING);
    DeviceNotifyErrCodeReport(VME_DEVICE_PLAYOUT, VME_DEVICE_STATE_FAILING);
    DeviceNotifyErrCodeReport(2, VME_DEVICE_STATE_FAILING);
    ASSERT_EQ(g_seen.size(), 2U);
    EXPECT_EQ(g_seen[0].words[0], 0);
    EXPECT_EQ(g_seen[0].words[1], 0);
    EXPECT_EQ(g_seen[1].id, VME_DEVICE_SYSAPI_ERROR_NOTIFY);
    EXPECT_EQ(g_seen[1].words[0], 8209);
}

struct StatusCase {
    const char *name;
    int32_t status;
    uint32_t expectedOut;  // 0xFFFF: left untouched
};

class VmeNotifyStatus : public VmeNotifyTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(VmeNotifyStatus, SystemStatusMapsToEngineCode)
{
    uint32_t out = 0xFFFF;
    DeviceNotifySetSysApiReslut(VME_DEVICE_CAPTURE, GetParam().status, &out);
    EXPECT_EQ(out, GetParam().expectedOut);
    DeviceNotifyErrCodeReport(VME_DEVICE_CAPTURE, VME_DEVICE_STATE_FAILING);
    ASSERT_EQ(g_seen.size(), 1U);
    uint32_t reported = GetParam().expectedOut == 0xFFFF ? 8209U : GetParam().expectedOut;
    EXPECT_EQ(static_cast<uint32_t>(g_seen[0].words[0]), reported);
    EXPECT_EQ(g_seen[0].words[1], 1);
}

INSTANTIATE_TEST_SUITE_P(Statuses, VmeNotifyStatus,
                         ::testing::Values(StatusCase {"PriorityListed", 0x21707269, 8225},
                                           StatusCase {"ActivationListed", 0x21616374, 8224},
                                           StatusCase {"Unlisted", 12345, 8209},
                                           StatusCase {"ZeroLeavesOutUntouched", 0, 0xFFFF}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(VmeNotifyTest, WithoutListEveryStatusIsUnknown)
{
    VME_Notify_ClearErrCodeList();
    uint32_t out = 0;
    DeviceNotifySetSysApiReslut(VME_DEVICE_PLAYOUT, 0, &out);
    EXPECT_EQ(out, 8209U);
    EXPECT_EQ(VME_Notify_FindErrCode(nullptr, 0, 0), 8209U);
    const VME_ERRCODE_PAIR_STRU pairs[] = {{7, 70}};
    EXPECT_EQ(VME_Notify_FindErrCode(pairs, 7, 1), 70U);
    EXPECT_EQ(VME_Notify_FindErrCode(pairs, 0, 1), 0U);
    EXPECT_EQ(VME_Notify_SetCallBack(Other), 0U);
}

}  // namespace
