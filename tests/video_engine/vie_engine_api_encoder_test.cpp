// The video API's encoder set-up over a real engine (coding-module,
// processing and network adaptation fakes below its encoders): the packet
// loss modes 10 to 12 switch the protection on and set the send codec, and
// the ARS set-up hands every switch and range to the encoder's coding
// module, through the codec and RTP/RTCP interfaces.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "video_engine/api/vme_v_enc_channel.h"
#include "vme_v_enc_test_env.h"

namespace {

using vme_test::FakeEncoderCodingModule;

class ApiEncoderOnEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VME_V_Engine_Init(&record_), 0u);
        ASSERT_NE(VmeVEngine().videoEngine, nullptr);
    }
    void TearDown() override { vme_test::ExitCompletely(); }

    VME_V_ENC_HANDLE Create()
    {
        VME_V_ENC_HANDLE handle = nullptr;
        EXPECT_EQ(VME_V_Encoder_Create(&handle, 0, VME_V_DATATYPE_RTP_RTCP), 0u);
        return handle;
    }
    static VME_V_ENC_CHANNEL_HANDLE *Record(VME_V_ENC_HANDLE handle)
    {
        return static_cast<VME_V_ENC_CHANNEL_HANDLE *>(handle);
    }
    FakeEncoderCodingModule *CodingOf(VME_V_ENC_HANDLE handle)
    {
        auto &engine = static_cast<vme_engine::VideoEngineImpl &>(*VmeVEngine().videoEngine);
        return vme_test::FakeEncoderCodingRegistry::Find(vme_engine::ViEId(engine.InstanceId(),
                                                                           Record(handle)->iChannelId));
    }
    static std::vector<std::string> Take(FakeEncoderCodingModule *coding)
    {
        return coding->With([&] {
            std::vector<std::string> taken;
            taken.swap(coding->forwards);
            return taken;
        });
    }
    // The set-up's last step is the network interface's MTU; in a build
    // whose network interface does not carry it yet, that step alone fails
    // (with -1), after everything the codec and RTP/RTCP interfaces do.
    static bool DoneOrOnlyMtuRefused(uint32_t result) { return result == 0 || result == 0xFFFFFFFFU; }

    vme_test::EngineEnvironment env_{0};
    vme_test::TempFolder folder_;
    VME_V_ENGINE_INIT_PARAMS record_ = vme_test::InitRecord(folder_.Path());
};

TEST_F(ApiEncoderOnEngineTest, LossModesSwitchProtectionOnAndSetTheSendCodec)
{
    const struct {
        uint32_t mode;
        std::vector<std::string> forwards;
    } table[] = {
        {VME_V_ANTI_PACKET_LOSS_FEC, {"SetFecType(1)", "EnableProtectionType(1)"}},
        {VME_V_ANTI_PACKET_LOSS_STND, {"SetFecType(31)", "EnableMultiFrameSEC(0)", "EnableProtectionType(1)"}},
        {VME_V_ANTI_PACKET_LOSS_RS, {"SetFecType(32)", "EnableMultiFrameSEC(0)", "EnableProtectionType(1)"}},
    };
    for (const auto &row : table) {
        VME_V_ENC_HANDLE handle = Create();
        ASSERT_NE(handle, nullptr);
        FakeEncoderCodingModule *coding = CodingOf(handle);
        ASSERT_NE(coding, nullptr);
        (void)Take(coding);
        VME_V_ENC_PARAMS params = vme_test::ValidEncParams();
        params.eAntiPktLoss = row.mode;
        const uint32_t result = VME_V_Encoder_SetParams(handle, &params);
        EXPECT_TRUE(DoneOrOnlyMtuRefused(result)) << row.mode << ": " << result;
        EXPECT_EQ(Take(coding), row.forwards) << row.mode;
        // The send codec reached the coding module and the API kept the
        // parameters, which it does only after SetSendCodec succeeded.
        EXPECT_EQ(coding->With([&] { return coding->sendCodec.width; }), 640) << row.mode;
        EXPECT_EQ(Record(handle)->stEncParams.eAntiPktLoss, row.mode);
        EXPECT_EQ(Record(handle)->stEncParams.uiWidth, 640u);
        EXPECT_EQ(VME_V_Encoder_Delete(handle), 0u);
    }
}

TEST_F(ApiEncoderOnEngineTest, ArsSetUpReachesTheCodingModuleInOrder)
{
    VME_V_ENC_HANDLE handle = Create();
    ASSERT_NE(handle, nullptr);
    FakeEncoderCodingModule *coding = CodingOf(handle);
    ASSERT_NE(coding, nullptr);
    VME_V_ENC_PARAMS params = vme_test::ValidEncParams();
    params.bDataChannel = 1;
    params.eRCType = 1;  // a data channel's rate control
    ASSERT_TRUE(DoneOrOnlyMtuRefused(VME_V_Encoder_SetParams(handle, &params)));
    EXPECT_EQ(Take(coding), std::vector<std::string>{"SetDataConfMode(1)"});

    VME_V_ARS_PARAMS ars;
    memset(&ars, 0, sizeof(ars));
    ars.bCtrlResolution = 1;
    ars.bCtrlFrameRate = 1;
    ars.bCtrlFec = 1;
    ars.uiMaxBitRate = 1500;
    ars.uiMinBitRate = 200;
    ars.uiMaxFrameRate = 30;
    ars.uiMinFrameRate = 10;
    EXPECT_TRUE(DoneOrOnlyMtuRefused(VME_V_Encoder_SetArsParams(handle, 1, &ars)));
    const std::vector<std::string> forwards = Take(coding);
    // The ARS switches and ranges in the API's order; the send codec is
    // then set up again (the data-channel flag with it).
    const std::vector<std::string> expected = {"SetRateCtrlValue(1)",
                                               "EnableComplementVideoARS(1)",
                                               "SetAuxValue(1)",
                                               "EnableARSCtrlFrameSize(1)",
                                               "EnableARSCtrlFrameRate(1)",
                                               "SetUserFrameRateRange(30,10)",
                                               "SetScope(1,640,480,15,30)",
                                               "SetDataConfMode(1)"};
    EXPECT_EQ(forwards, expected);
    EXPECT_EQ(Record(handle)->bArsEnable, 1u);

    // Switching off reaches the coding module and nothing else.
    EXPECT_EQ(VME_V_Encoder_SetArsParams(handle, 0, &ars), 0u);
    EXPECT_EQ(Take(coding), std::vector<std::string>{"SetRateCtrlValue(0)"});
    EXPECT_EQ(Record(handle)->bArsEnable, 0u);
    EXPECT_EQ(VME_V_Encoder_Delete(handle), 0u);
}

}  // namespace
