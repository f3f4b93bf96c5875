// Engine settings and queries and the codec enumeration of the video API,
// over the recording fake core.
#include <gtest/gtest.h>

#include <string>

#include "trace_capture.h"
#include "video_engine/api/vme_v_settings.h"
#include "video_engine/api/vme_v_version.h"
#include "video_engine/common/metal_device.h"
#include "vme_v_test_env.h"

namespace {

using vme_test::FakeVideoCore;

class VmeVSettingsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        vme_test::ExitCompletely();
        VME_V_Engine_SetNetAdaptMode(0);
    }
    void Init()
    {
        ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
    }

    vme_test::TempFolder folder_;
    FakeVideoCore core_;
    VME_V_ENGINE_INIT_PARAMS record_ = vme_test::InitRecord(folder_.Path());
};

TEST_F(VmeVSettingsTest, VersionNeedsAHundredBytes)
{
    char version[100];
    memset(version, 'z', sizeof(version));
    ASSERT_EQ(0U, VME_V_Engine_GetVersion(version, sizeof(version)));
    const std::string expected = std::string(kVmeVProductString) + kVmeVVersionString + " " + VmeVBuildDate() + " " +
                                 VmeVBuildTime();
    EXPECT_EQ(expected, version);
    char shortBuffer[99];
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_GetVersion(shortBuffer, sizeof(shortBuffer)));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_GetVersion(nullptr, 100));
}

TEST_F(VmeVSettingsTest, AppStateIsCheckedBeforeTheEngineAndPassedOn)
{
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_SetAppState(3));
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Engine_SetAppState(2));
    Init();
    EXPECT_EQ(0U, VME_V_Engine_SetAppState(2));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_SetAppState(3));
    core_.Script("ViEBase::SetAppState", -1);
    EXPECT_EQ(VME_V_ERR_FAILED, VME_V_Engine_SetAppState(0));
    std::vector<int64_t> states;
    for (const vme_test::FakeCall &call : core_.Calls()) {
        if (call.name == "ViEBase::SetAppState") {
            states.push_back(call.args.at(0));
        }
    }
    EXPECT_EQ((std::vector<int64_t>{2, 0}), states);
}

TEST_F(VmeVSettingsTest, ModesAreStoredWithoutTheEngineAndSurviveIt)
{
    EXPECT_EQ(0U, VME_V_Engine_SetNetAdaptMode(1));
    EXPECT_EQ(0U, VME_V_Engine_SetCameraMode(-7));
    EXPECT_EQ(1, VmeVNetAdaptMode().load());
    EXPECT_EQ(-7, VmeVCameraMode());
    Init();
    vme_test::ExitCompletely();
    EXPECT_EQ(1, VmeVNetAdaptMode().load());
    EXPECT_EQ(0U, VME_V_Engine_SetNetAdaptMode(5));
    EXPECT_EQ(5, VmeVNetAdaptMode().load());
}

TEST_F(VmeVSettingsTest, EngineWideCallsNeedTheEngine)
{
    VME_V_ALGO_ABILITY ability{};
    ability.uiAlgoMask = 0x15;
    ability.uiSuperResolutionAbilityMask = 9;
    VME_V_ALGO_INIT_PARAMS algo{};
    int codecEngine = 0;

    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_GetAlgoAbility(nullptr));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_AlgoInit(nullptr));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_RegisterCodecEngine(nullptr));
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Engine_GetAlgoAbility(&ability));
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Engine_AlgoInit(&algo));
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Engine_AlgoUninit(1));
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Engine_RegisterCodecEngine(&codecEngine));
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Engine_UnRegisterCodecEngine());
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Engine_SetOptimalFlowEnable(1));

    Init();
    EXPECT_EQ(0U, VME_V_Engine_GetAlgoAbility(&ability));
    EXPECT_EQ(0x15U, ability.uiAlgoMask);
    EXPECT_EQ(9, ability.uiSuperResolutionAbilityMask) << "the caller's masks come back unchanged";
    EXPECT_EQ(0U, VME_V_Engine_AlgoInit(&algo));
    EXPECT_EQ(0U, VME_V_Engine_AlgoUninit(1));
    EXPECT_EQ(0U, VME_V_Engine_RegisterCodecEngine(&codecEngine));
    EXPECT_EQ(0U, VME_V_Engine_UnRegisterCodecEngine());
    // The switch is the GPU device's, which the camera reads to choose
    // between its pixel-buffer and memory flows.
    vme_engine::MetalDevice &device = vme_engine::MetalDevice::Instance();
    EXPECT_EQ(0U, VME_V_Engine_SetOptimalFlowEnable(0));
    EXPECT_EQ(0U, device.GetOptimalFlowEnable());
    EXPECT_EQ(0U, VmeVOptimalFlowEnabled());
    EXPECT_FALSE(device.CaptureUsesGpuFlow());
    EXPECT_EQ(0U, VME_V_Engine_SetOptimalFlowEnable(7));
    EXPECT_EQ(1U, device.GetOptimalFlowEnable());
    EXPECT_EQ(1U, VmeVOptimalFlowEnabled());
}

TEST_F(VmeVSettingsTest, CallsOfOtherPlatformsRefuse)
{
    vme_test::TraceCapture capture;
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Engine_OpenLogcat());
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_DetectPerformance());
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Engine_SetAndroidObjects());
    EXPECT_EQ(1U, capture.Matching("Plaform is not surpport !").size());
    EXPECT_EQ(1U, capture.Matching("fuc not support").size());
}

struct CountCase {
    int32_t h264;
    int32_t h265;
    uint32_t count;
};

TEST_F(VmeVSettingsTest, CodecCountFollowsTheHardwareProbe)
{
    uint32_t count = 0;
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Engine_GetCodecCount(&count));
    const CountCase cases[] = {{0, 0, 6}, {0x100, 0, 8}, {0, 0x100, 7}, {0x100, 0x100, 9}, {0xFF, 0x200, 6}};
    for (const CountCase &one : cases) {
        SCOPED_TRACE(testing::Message() << one.h264 << "/" << one.h265);
        core_.SetHardCodec(0, one.h264);
        core_.SetHardCodec(1, one.h265);
        Init();
        ASSERT_EQ(0U, VME_V_Engine_GetCodecCount(&count));
        EXPECT_EQ(one.count, count);
        EXPECT_EQ(one.count, VmeVEngine().codecCount);
        vme_test::ExitCompletely();
    }
    Init();
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_GetCodecCount(nullptr));
}

struct EnumRow {
    uint32_t type;
    uint32_t width;
    uint32_t height;
    uint32_t instances;
    uint32_t layers;
};

TEST_F(VmeVSettingsTest, EnumerationReportsTheDatabaseEntries)
{
    VME_V_CODEC_INFO info{};
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_EnumCodec(0, nullptr));
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Engine_EnumCodec(0, &info));
    core_.SetHardCodec(0, 0x100);
    core_.SetHardCodec(1, 0x100);
    Init();
    // Index 0 before any count query builds the list itself.
    ASSERT_EQ(0U, VME_V_Engine_EnumCodec(0, &info));
    EXPECT_EQ(9U, VmeVEngine().codecCount);
    const EnumRow rows[] = {
        {1000, 1920, 1088, 4, 3}, {1020, 1920, 1088, 1, 0}, {2000, 1920, 1088, 1, 0},
        {2020, 1920, 1088, 1, 0}, {1030, 4096, 2176, 1, 0}, {2030, 4096, 2176, 1, 0},
        {1001, 1920, 1088, 1, 0}, {2001, 1920, 1088, 1, 0}, {1031, 4096, 2176, 1, 3},
    };
    for (uint32_t index = 0; index < 9; ++index) {
        SCOPED_TRACE(index);
        memset(&info, 0xAB, sizeof(info));
        ASSERT_EQ(0U, VME_V_Engine_EnumCodec(index, &info));
        EXPECT_EQ(rows[index].type, static_cast<uint32_t>(info.eCodecType));
        EXPECT_EQ(rows[index].width, info.uiMaxWidth);
        EXPECT_EQ(rows[index].height, info.uiMaxHeight);
        EXPECT_EQ(30U, info.uiMaxFps);
        EXPECT_EQ(rows[index].instances, info.uiMaxInstanceNum);
        EXPECT_EQ(rows[index].layers, info.uiHierarchicalLayer);
        EXPECT_EQ(0U, info.uiExtParam);
        EXPECT_EQ(0U, info.ulExtValue);
    }
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_EnumCodec(9, &info));
    EXPECT_NE(std::string::npos,
              vme_test::ReadWholeFile(folder_.File("vme_v_log_api.txt")).find("Codec index(9) >= total codec num(9)!"));
}

TEST_F(VmeVSettingsTest, EnumerationPassesTheEnginesErrorOn)
{
    Init();
    uint32_t count = 0;
    ASSERT_EQ(0U, VME_V_Engine_GetCodecCount(&count));
    ASSERT_EQ(6U, count);
    VME_V_CODEC_INFO info{};
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_EnumCodec(6, &info));
    core_.Script("ViECodec::GetCodec", -1, vme_engine::kViECodecInvalidListId);
    EXPECT_EQ(vme_engine::kViECodecInvalidListId, VME_V_Engine_EnumCodec(2, &info));
    const std::string log = vme_test::ReadWholeFile(folder_.File("vme_v_log_api.txt"));
    EXPECT_NE(std::string::npos, log.find("GetCodec(uiCodecIndex[2]) failed!"));
    EXPECT_NE(std::string::npos, log.find("GetCodecFromInnerEngine fail!"));
}

}  // namespace
