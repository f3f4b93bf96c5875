// DTMF, conference status, mute and volume scales over the whole engine:
// refusals leave the settings as they were, accepted values read back, and
// a telephone-event digit reaches the send transport.
#include <gtest/gtest.h>

#include <string>

#include "audio_engine/api/vme_api_dtmf_volume.h"
#include "audio_engine/api/vme_api_frame.h"
#include "vme_real_engine.h"
#include "vme_test_env.h"

namespace {

using vme_test::LastError;

constexpr uint32_t kStreamParamError = 0x4002;
constexpr int32_t kNoChannel = 18;

class DtmfVolumeTest : public vme_test::RealEngineTest {
protected:
    // The device keeps its clock: run as fast as it can, its capture
    // thread starved the engine's own threads on a loaded machine, and no
    // frame (so no telephone event) was encoded for seconds.
    DtmfVolumeTest() { pace_ = "realtime"; }

    vme_test::LogFolder log_;
};

struct SendDtmfCase {
    const char *name;
    uint32_t digit;
    uint32_t mode;
    bool sending;
    int32_t channelOffset;  // added to the channel id
    uint32_t error;
};

class SendDtmfRefusalTest : public DtmfVolumeTest, public ::testing::WithParamInterface<SendDtmfCase> {};

TEST_P(SendDtmfRefusalTest, BadDigitModeChannelOrStateIsRefusedWithItsCode)
{
    const SendDtmfCase &c = GetParam();
    if (c.sending) {
        ASSERT_EQ(VME_StartSend(channel_), 0);
    }
    const int32_t channel = c.channelOffset == 0 ? channel_ : kNoChannel;
    EXPECT_EQ(VME_SendDTMF(channel, c.digit, c.mode), -1);
    EXPECT_EQ(LastError(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, SendDtmfRefusalTest,
    ::testing::Values(SendDtmfCase {"DigitSixteen", 16, VME_DTMF_EVENT, true, 0, VME_ERR_INVALPARAM},
                      SendDtmfCase {"ModeTwo", 5, 2, true, 0, VME_ERR_INVALPARAM},
                      SendDtmfCase {"ChannelNotSending", 5, VME_DTMF_EVENT, false, 0, VME_ERR_STATUS},
                      SendDtmfCase {"ChannelOutOfRange", 5, VME_DTMF_INBAND, true, 1, VME_ERR_INVALCHANNELID}),
    [](const auto &info) { return std::string(info.param.name); });

// The event digit travels as an RTP packet of the telephone-event payload
// type whose first payload byte is the digit.
TEST_F(DtmfVolumeTest, EventDigitReachesTheTransportWithTheChosenPayloadType)
{
    ASSERT_EQ(VME_SetDTMFPayloadType(channel_, 110), 0);
    ASSERT_EQ(VME_StartSend(channel_), 0);
    ASSERT_EQ(VME_SendDTMF(channel_, 7, VME_DTMF_EVENT), 0);
    EXPECT_EQ(LastError(), VME_ERR_OK);
    EXPECT_TRUE(sink_.WaitFor([](const std::vector<uint8_t> &packet) {
        const size_t offset = vme_test::RtpPayloadOffset(packet);
        return vme_test::RtpPayloadType(packet) == 110 && offset != 0 && packet[offset] == 7;
    })) << "no telephone event with digit 7 and payload type 110 was sent";
}

TEST_F(DtmfVolumeTest, InbandDigitIsAcceptedWhileSending)
{
    ASSERT_EQ(VME_StartSend(channel_), 0);
    EXPECT_EQ(VME_SendDTMF(channel_, 15, VME_DTMF_INBAND), 0);
    EXPECT_EQ(LastError(), VME_ERR_OK);
}

struct PayloadTypeCase {
    const char *name;
    int32_t payloadType;
    int32_t result;
    uint32_t error;
};

class DtmfPayloadTypeTest : public DtmfVolumeTest, public ::testing::WithParamInterface<PayloadTypeCase> {};

// A refused type leaves the channel's telephone-event type; an accepted
// one becomes it, so the codec interface refuses it as a send type.
TEST_P(DtmfPayloadTypeTest, OnlyDynamicTypesAreTakenAndTheCodecInterfaceThenAvoidsThem)
{
    const PayloadTypeCase &c = GetParam();
    EXPECT_EQ(VME_SetDTMFPayloadType(channel_, c.payloadType), c.result);
    EXPECT_EQ(LastError(), c.error);
    VME_CHANNEL_STRU *record = nullptr;
    ASSERT_EQ(VME_EngineRun_GetChannel(&record, channel_), 0U);
    EXPECT_EQ(record->uiDtmfPayloadType, c.result == 0 ? static_cast<uint32_t>(c.payloadType) : 101U);
    if (c.result == 0) {
        VME_CODEC_PARAMS_STRU codec = vme_test::OpusCodec(c.payloadType);
        EXPECT_EQ(VME_SetSendCodec(channel_, &codec, nullptr), -1);
        EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    }
}

INSTANTIATE_TEST_SUITE_P(PayloadTypes, DtmfPayloadTypeTest,
                         ::testing::Values(PayloadTypeCase {"BelowDynamic95", 95, -1, kStreamParamError},
                                           PayloadTypeCase {"Above127", 128, -1, kStreamParamError},
                                           PayloadTypeCase {"Dynamic100", 100, 0, VME_ERR_OK}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DtmfVolumeTest, ToneParametersReadBackAndARefusedSetChangesNothing)
{
    VME_DTMF_PARAMS_STRU read {};
    ASSERT_EQ(VME_GetDTMFParams(channel_, &read), 0);
    EXPECT_EQ(read.iTimeOn, 120);
    EXPECT_EQ(read.iTimeOff, 120);
    EXPECT_EQ(read.iLevel, 10);
    const VME_DTMF_PARAMS_STRU wanted {80, 60, 12};
    ASSERT_EQ(VME_SetDTMFParams(channel_, &wanted), 0);
    const VME_DTMF_PARAMS_STRU tooShort {30, 60, 12};
    EXPECT_EQ(VME_SetDTMFParams(channel_, &tooShort), -1);
    EXPECT_EQ(LastError(), kStreamParamError);
    const VME_DTMF_PARAMS_STRU negative {-80, 60, 12};
    EXPECT_EQ(VME_SetDTMFParams(channel_, &negative), -1);
    ASSERT_EQ(VME_GetDTMFParams(channel_, &read), 0);
    EXPECT_EQ(read.iTimeOn, 80);
    EXPECT_EQ(read.iTimeOff, 60);
    EXPECT_EQ(read.iLevel, 12);
    EXPECT_EQ(VME_SetDTMFParams(channel_, nullptr), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
}

TEST_F(DtmfVolumeTest, EventParametersReadBackAndARefusedSetChangesNothing)
{
    VME_2833_PARAMS_STRU read {};
    ASSERT_EQ(VME_Get2833Params(channel_, &read), 0);
    EXPECT_EQ(read.iTimeOn, 120);
    EXPECT_EQ(read.iLevel, 10);
    const VME_2833_PARAMS_STRU wanted {160, 20};
    ASSERT_EQ(VME_Set2833Params(channel_, &wanted), 0);
    const VME_2833_PARAMS_STRU tooLoud {160, 64};
    EXPECT_EQ(VME_Set2833Params(channel_, &tooLoud), -1);
    EXPECT_EQ(LastError(), kStreamParamError);
    ASSERT_EQ(VME_Get2833Params(channel_, &read), 0);
    EXPECT_EQ(read.iTimeOn, 160);
    EXPECT_EQ(read.iLevel, 20);
    EXPECT_EQ(VME_Get2833Params(kNoChannel, &read), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALCHANNELID);
}

struct ScaleCase {
    const char *name;
    float level;
    int32_t result;
};

class VolumeScaleTest : public DtmfVolumeTest, public ::testing::WithParamInterface<ScaleCase> {};

// Both scales take 0.0 .. 10.0; a refused value leaves the earlier one.
TEST_P(VolumeScaleTest, ScalesWithinZeroToTenAreKeptOthersRefused)
{
    const ScaleCase &c = GetParam();
    ASSERT_EQ(VME_SetChannelOutputVolumeScale(channel_, 2.0f), 0);
    ASSERT_EQ(VME_SetChannelInputVolumeScale(channel_, 3.0f), 0);
    EXPECT_EQ(VME_SetChannelOutputVolumeScale(channel_, c.level), c.result);
    EXPECT_EQ(LastError(), c.result == 0 ? VME_ERR_OK : VME_ERR_INVALPARAM);
    EXPECT_EQ(VME_SetChannelInputVolumeScale(channel_, c.level), c.result);
    float out = -1.0f;
    float in = -1.0f;
    ASSERT_EQ(VME_GetChannelOutputVolumeScale(channel_, &out), 0);
    ASSERT_EQ(VME_GetChannelInputVolumeScale(channel_, &in), 0);
    EXPECT_FLOAT_EQ(out, c.result == 0 ? c.level : 2.0f);
    EXPECT_FLOAT_EQ(in, c.result == 0 ? c.level : 3.0f);
}

INSTANTIATE_TEST_SUITE_P(Scales, VolumeScaleTest,
                         ::testing::Values(ScaleCase {"Ten", 10.0f, 0}, ScaleCase {"Zero", 0.0f, 0},
                                           ScaleCase {"TenAndAHalf", 10.5f, -1},
                                           ScaleCase {"MinusOneTenth", -0.1f, -1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DtmfVolumeTest, MuteAndConferenceStatusAreReportedAsZeroOrOne)
{
    ASSERT_EQ(VME_SetChannelMute(channel_, 7), 0);
    int32_t value = -1;
    ASSERT_EQ(VME_GetChannelMute(channel_, &value), 0);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(VME_SetChannelMute(channel_, 0), 0);
    ASSERT_EQ(VME_GetChannelMute(channel_, &value), 0);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(VME_SetConferenceStatus(channel_, 5), 0);
    ASSERT_EQ(VME_GetConferenceStatus(channel_, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(VME_SetChannelMute(kNoChannel, 1), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALCHANNELID);
    EXPECT_EQ(VME_GetChannelMute(channel_, nullptr), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
}

TEST(DtmfVolumeStateTest, EveryCallBeforeInitialisationIsRefusedWithNotInitialised)
{
    int32_t value = 0;
    float level = 0;
    const int32_t results[] = {
        VME_SendDTMF(0, 1, 1),           VME_SetDTMFPayloadType(0, 100),  VME_SetChannelMute(0, 1),
        VME_GetChannelMute(0, &value),   VME_SetConferenceStatus(0, 1),   VME_SetChannelInputVolumeScale(0, 1),
        VME_GetChannelOutputVolumeScale(0, &level),
    };
    for (int32_t result : results) {
        EXPECT_EQ(result, -1);
    }
    EXPECT_EQ(LastError(), VME_ERR_NOTINIT);
}

}  // namespace
