// Decoder parameters over the recording fake core: the check table, the
// hardware-decoder limit, the receive-codec record and when it is
// registered, FEC payload derivation, the network-adaptation receive
// parameters and the private FEC payload types.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "vme_v_dec_test_env.h"

namespace vme_test {
namespace {

using DecoderParamsTest = VmeVDecoderTest;

TEST_F(DecoderParamsTest, CheckTable)
{
    // One row gives the values that differ from the valid defaults, the network adaptation mode to
    // run under, and the result; the text only names the row in a failure.
    struct Case {
        const char *what;
        uint32_t type;
        uint32_t payloadType;
        uint32_t width;
        uint32_t height;
        uint32_t antiLoss;
        uint32_t mode;
        uint32_t expected;
    };
    // Most rows step just past a single limit. H.264 types refuse 1921 columns, 1089 rows and 89
    // in either direction, with separate codes for width and height. Software H.265 runs from 90 x
    // 90 to 7680 x 4352 and has one code for both.
    const Case cases[] = {
        {"H.264 capable at the limits", 2001, 127, 1920, 1088, 0, 0, 0},
        {"width one over", 2001, 96, 1921, 1088, 0, 0, VME_V_ERR_DEC_MAX_WIDTH},
        {"height one over", 2001, 96, 1920, 1089, 0, 0, VME_V_ERR_DEC_MAX_HEIGHT},
        {"width under", 2000, 96, 89, 720, 0, 0, VME_V_ERR_DEC_MAX_WIDTH},
        {"height under", 2000, 96, 1280, 89, 0, 0, VME_V_ERR_DEC_MAX_HEIGHT},
        {"H.265 largest", 2031, 96, 7680, 4352, 0, 0, 0},
        {"H.265 one column over", 2031, 96, 7681, 4352, 0, 0, VME_V_ERR_DEC_H265_AREA},
        {"H.265 smallest", 2030, 96, 90, 90, 0, 0, 0},
        {"H.265 under", 2030, 96, 90, 89, 0, 0, VME_V_ERR_DEC_H265_AREA},
        {"H.265 hardware takes H.264 bounds", 2032, 96, 1921, 1080, 0, 0, VME_V_ERR_DEC_MAX_WIDTH},
        {"unknown type", 2010, 96, 1280, 720, 0, 0, VME_V_ERR_DEC_CODEC_TYPE},
        {"encoder type", 1000, 96, 1280, 720, 0, 0, VME_V_ERR_DEC_CODEC_TYPE},
        {"payload type 0", 2000, 0, 1280, 720, 0, 0, VME_V_ERR_DEC_PAYLOAD_TYPE},
        {"payload type 128", 2000, 128, 1280, 720, 0, 0, VME_V_ERR_DEC_PAYLOAD_TYPE},
        {"anti-loss 13", 2000, 96, 1280, 720, 13, 0, VME_V_ERR_DEC_ANTI_LOSS},
        {"anti-loss 34", 2000, 96, 1280, 720, 34, 0, 0},
        {"RERS outside the RTP stack", 2000, 96, 1280, 720, 40, 0, VME_V_ERR_DEC_RERS_MODE},
        {"RERS with the RTP stack", 2000, 96, 1280, 720, 40, 1, 0},
        {"SVC", 2020, 96, 1280, 720, 12, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The mode belongs to the engine and not to a decoder, so each row sets it anew. The last
        // row leaves it at 0 for the checks after the loop.
        ASSERT_EQ(0U, VME_V_Engine_SetNetAdaptMode(static_cast<int32_t>(c.mode)));
        VME_V_DEC_HANDLE handle = CreateDec();
        VME_V_DEC_PARAMS params = ValidDecParams(c.type, c.payloadType);
        params.uiMaxWidth = c.width;
        params.uiMaxHeight = c.height;
        params.eAntiPktLoss = c.antiLoss;
        EXPECT_EQ(c.expected, VME_V_Decoder_SetParams(handle, &params));
        // A refused set must not mark the decoder as configured, since other calls depend on that
        // flag.
        EXPECT_EQ(c.expected == 0 ? 1U : 0U, Dec(handle)->bParamsSet);
        ASSERT_EQ(0U, VME_V_Decoder_Delete(handle));
    }
    VME_V_DEC_HANDLE rtcp = CreateDec(VME_V_DATATYPE_ONLY_RTCP);
    const VME_V_DEC_PARAMS params = ValidDecParams();
    EXPECT_EQ(VME_V_ERR_DEC_ONLY_RTCP, VME_V_Decoder_SetParams(rtcp, &params));
    // The null check comes before the check of the channel's data type, so this gives the
    // parameter error and not the RTCP one.
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_SetParams(rtcp, nullptr));
    // The address of the parameters is not a decoder, so the handle is refused although it is not
    // null.
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Decoder_SetParams(const_cast<VME_V_DEC_PARAMS *>(&params), &params));
    // A stream mode above 3 is accepted and handed on as 0.
    VME_V_DEC_HANDLE handle = CreateDec();
    VME_V_DEC_PARAMS odd = ValidDecParams();
    odd.eChannelMode = 9;
    EXPECT_EQ(0U, VME_V_Decoder_SetParams(handle, &odd));
    EXPECT_EQ(0U, core_.RecvNetParam(DecChannel(handle)).streamMode);
}

TEST_F(DecoderParamsTest, SeventeenthHardwareDecoderIsRefused)
{
    // These types share one limit of 16, whichever kinds are mixed.
    const uint32_t types[] = {2001, 2002, 2003, 2031, 2032};
    std::vector<VME_V_DEC_HANDLE> decoders;
    // Never-configured decoders keep the default type and do not count.
    (void)CreateDec();
    (void)CreateDec();
    for (int index = 0; index < 16; ++index) {
        VME_V_DEC_HANDLE handle = CreateDec();
        // The remainder cycles through the five types, so the 16 decoders include four of type
        // 2001 and three of each other type.
        const VME_V_DEC_PARAMS params = ValidDecParams(types[index % 5]);
        ASSERT_EQ(0U, VME_V_Decoder_SetParams(handle, &params)) << index;
        decoders.push_back(handle);
    }
    VME_V_DEC_HANDLE seventeenth = CreateDec();
    // Each type is refused in turn, which shows that the limit is on the total and not on each
    // type.
    for (uint32_t type : types) {
        const VME_V_DEC_PARAMS params = ValidDecParams(type);
        EXPECT_EQ(VME_V_ERR_DEC_HW_COUNT, VME_V_Decoder_SetParams(seventeenth, &params)) << type;
    }
    const VME_V_DEC_PARAMS software = ValidDecParams(VME_V_DECODER_H264_SW);
    // A software type takes no place, so the same decoder can still be configured.
    EXPECT_EQ(0U, VME_V_Decoder_SetParams(seventeenth, &software));
    // A counted decoder may change its own parameters.
    const VME_V_DEC_PARAMS again = ValidDecParams(2002, 100);
    // All 16 places are taken here, so the count has to leave out the calling decoder or it could
    // no longer change anything.
    EXPECT_EQ(0U, VME_V_Decoder_SetParams(decoders[0], &again));
    ASSERT_EQ(0U, VME_V_Decoder_Delete(decoders[1]));
    const VME_V_DEC_PARAMS hardware = ValidDecParams(2003);
    // Deleting one decoder frees a place, and a decoder configured for software may move into it.
    EXPECT_EQ(0U, VME_V_Decoder_SetParams(seventeenth, &hardware));
}

TEST_F(DecoderParamsTest, ReceiveCodecRecordByType)
{
    struct Case {
        uint32_t type;
        int32_t hardSupport;  // the engine's answer for IsSupportHardCodec(0)
        int32_t engineType;
        const char *name;
        int32_t hardware;
    };
    // For type 2001 the record depends on what the engine reports: support 1 gives the H264_INTEL
    // name without the hardware flag, 4 gives H264 with the flag, and 2 gives H264 without it. The
    // other types are each listed with one answer.
    const Case cases[] = {
        {2000, 0, 9, "H264", 0},        {2001, 1, 10, "H264_INTEL", 0}, {2001, 4, 10, "H264", 1},
        {2001, 2, 10, "H264", 0},       {2002, 0, 11, "H264_INTEL", 1}, {2003, 0, 12, "H264_INTEL", 1},
        {2020, 0, 14, "H264", 0},       {2030, 0, 16, "H265", 0},       {2031, 0, 17, "", 0},
        {2032, 0, 13, "H265", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " support " << c.hardSupport);
        // The answer must be in place before the parameters are set, because the record is built
        // then.
        core_.SetHardCodec(0, c.hardSupport);
        VME_V_DEC_HANDLE handle = CreateDec();
        VME_V_DEC_PARAMS params = ValidDecParams(c.type, 100);
        // 1280 x 720 lies inside the bounds of every type in the table, so only the type affects
        // the outcome.
        params.uiMaxWidth = 1280;
        params.uiMaxHeight = 720;
        params.eCodecDataType = 3;
        ASSERT_EQ(0U, VME_V_Decoder_SetParams(handle, &params));
        const std::vector<vme_engine::VideoCodec> codecs = core_.ReceiveCodecs(DecChannel(handle));
        ASSERT_EQ(1U, codecs.size());
        EXPECT_EQ(c.engineType, static_cast<int32_t>(codecs[0].codecType));
        EXPECT_STREQ(c.name, codecs[0].plName);
        EXPECT_EQ(c.hardware, codecs[0].hardwareDecode);
        EXPECT_EQ(100, codecs[0].plType);
        EXPECT_EQ(1280, codecs[0].width);
        EXPECT_EQ(720, codecs[0].height);
        EXPECT_EQ(3, static_cast<int32_t>(codecs[0].dataType));
        ASSERT_EQ(0U, VME_V_Decoder_Delete(handle));
    }
    vme_engine::VideoCodec codec;
    VME_V_DEC_PARAMS params = ValidDecParams();
    // Data type 3 was passed through in the table above; 4 is not refused but becomes 0.
    params.eCodecDataType = 4;
    VME_V_DEC_HANDLE handle = CreateDec();
    ASSERT_EQ(0U, DecParamsConversion(Dec(handle), &params, &codec));
    EXPECT_EQ(0, static_cast<int32_t>(codec.dataType));
    params.eCodecType = 1000;
    // The conversion is called directly because the public call would refuse type 1000 in its own
    // check first. It has to reject an unknown type by itself too.
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, DecParamsConversion(Dec(handle), &params, &codec));
}

TEST_F(DecoderParamsTest, CodecIsRegisteredOnlyWhenARelevantFieldChanges)
{
    VME_V_DEC_HANDLE handle = CreateDec();
    VME_V_DEC_PARAMS params = ValidDecParams();
    ASSERT_EQ(0U, VME_V_Decoder_SetParams(handle, &params));
    ASSERT_EQ(0U, VME_V_Decoder_SetParams(handle, &params));
    // The second identical set returns success but does not register the codec again.
    EXPECT_EQ(1, core_.Count("ViECodec::SetReceiveCodec"));
    // Fields the codec record does not depend on.
    params.uiTMMBRBitRate = 900;
    params.bRenderBaseTS = 1;
    params.eChannelMode = 1;
    ASSERT_EQ(0U, VME_V_Decoder_SetParams(handle, &params));
    EXPECT_EQ(1, core_.Count("ViECodec::SetReceiveCodec"));
    // Error concealment is part of the codec record, so changing it alone brings the second
    // registration.
    params.bErrorConcealment = 1;
    ASSERT_EQ(0U, VME_V_Decoder_SetParams(handle, &params));
    EXPECT_EQ(2, core_.Count("ViECodec::SetReceiveCodec"));
    // The creation defaults match this record: no registration at all.
    VME_V_DEC_HANDLE fresh = CreateDec();
    VME_V_DEC_PARAMS defaults = ValidDecParams(VME_V_DECODER_H264_SW, 1);
    defaults.uiMaxWidth = 1920;
    defaults.uiMaxHeight = 1088;
    ASSERT_EQ(0U, VME_V_Decoder_SetParams(fresh, &defaults));
    EXPECT_EQ(1U, core_.ReceiveCodecs(DecChannel(fresh)).size());
}

TEST_F(DecoderParamsTest, StoredParametersAndNetworkAdaptationRecord)
{
    VME_V_DEC_HANDLE handle = CreateDec();
    VME_V_DEC_PARAMS out;
    // Reading before the first successful set is an error of call order, not a set of defaults.
    EXPECT_EQ(VME_V_ERR_CALL_ORDER, VME_V_Decoder_GetParams(handle, &out));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_GetParams(handle, nullptr));
    VME_V_DEC_PARAMS params = ValidDecParams(VME_V_DECODER_H265_SW, 98);
    params.bDataChannel = 1;
    params.eChannelMode = 3;
    params.bErrorConcealment = 1;
    params.eAntiPktLoss = 11;
    params.bRenderBaseTS = 1;
    ASSERT_EQ(0U, VME_V_Decoder_SetParams(handle, &params));
    ASSERT_EQ(0U, VME_V_Decoder_GetParams(handle, &out));
    // Compares the whole record byte by byte, so a field that was not stored is noticed even if it
    // is not named here.
    EXPECT_EQ(0, memcmp(&params, &out, sizeof(out)));
    // The same set also fills the engine's network adaptation record for this channel, which is
    // checked field by field below.
    const vme_engine::NetATERecvParam net = core_.RecvNetParam(DecChannel(handle));
    EXPECT_EQ(3U, net.streamMode);
    EXPECT_EQ(2U, net.codecFamily);
    EXPECT_EQ(1U, net.dataChannel);
    EXPECT_EQ(98U, net.payloadType);
    EXPECT_EQ(800U, net.curTmmbr);
    EXPECT_EQ(100U, net.minTmmbr);
    EXPECT_EQ(1500U, net.maxTmmbr);
    EXPECT_EQ(11U, net.protectType);
    EXPECT_EQ(1U, net.errorConcealment);
    // Protection 11 reaches the engine as method 31, and 12 further down as 32.
    EXPECT_EQ((std::vector<int64_t>{DecChannel(handle), 31}), LastArgs("ViECodec::SetReceiveFECMethod"));
    EXPECT_EQ(1U, Dec(handle)->bDataChannelCopy);
    EXPECT_EQ(3U, Dec(handle)->eChannelModeCopy);
    // SVC leaves the codec family as it was.
    VME_V_DEC_PARAMS svc = ValidDecParams(VME_V_DECODER_SVC_SW, 98);
    ASSERT_EQ(0U, VME_V_Decoder_SetParams(handle, &svc));
    // The 2 was left by the H.265 set above. An SVC type writes no family of its own, so the
    // earlier value has to remain.
    EXPECT_EQ(2U, core_.RecvNetParam(DecChannel(handle)).codecFamily);
    svc.eAntiPktLoss = 12;
    ASSERT_EQ(0U, VME_V_Decoder_SetParams(handle, &svc));
    EXPECT_EQ((std::vector<int64_t>{DecChannel(handle), 32}), LastArgs("ViECodec::SetReceiveFECMethod"));
}

TEST_F(DecoderParamsTest, FecModeDerivesPrivatePayloadTypes)
{
    struct Case {
        uint32_t payloadType;
        uint32_t fec;
        uint32_t red;
    };
    // The FEC type is the codec's type plus one and the RED type one more, but a step that reaches
    // 127 or more goes to 1. So 125 gives 126 and then 1, while 126 gives 1 and then 2.
    const Case cases[] = {{100, 101, 102}, {125, 126, 1}, {126, 1, 2}, {127, 1, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.payloadType);
        VME_V_DEC_HANDLE handle = CreateDec();
        VME_V_PRIVATE_FEC_PARAMS fec;
        // The types are derived when the parameters are set, so there is nothing to read before
        // that.
        EXPECT_EQ(VME_V_ERR_CALL_ORDER, VME_V_Decoder_GetPrivateFecParams(handle, &fec));
        VME_V_DEC_PARAMS params = ValidDecParams(VME_V_DECODER_H264_SW, c.payloadType);
        params.eAntiPktLoss = VME_V_ANTI_PACKET_LOSS_FEC;
        ASSERT_EQ(0U, VME_V_Decoder_SetParams(handle, &params));
        ASSERT_EQ(0U, VME_V_Decoder_GetPrivateFecParams(handle, &fec));
        EXPECT_EQ(c.fec, fec.uiFecPktPT);
        EXPECT_EQ(c.red, fec.uiRedPktPT);
        const std::vector<vme_engine::VideoCodec> codecs = core_.ReceiveCodecs(DecChannel(handle));
        // FEC mode registers three records in a fixed order: the codec itself, then RED, then
        // ULPFEC.
        ASSERT_EQ(3U, codecs.size());
        EXPECT_STREQ("RED", codecs[1].plName);
        EXPECT_EQ(21, static_cast<int32_t>(codecs[1].codecType));
        EXPECT_EQ(c.red, codecs[1].plType);
        EXPECT_STREQ("ULPFEC", codecs[2].plName);
        EXPECT_EQ(22, static_cast<int32_t>(codecs[2].codecType));
        EXPECT_EQ(c.fec, codecs[2].plType);
        EXPECT_EQ((std::vector<int64_t>{DecChannel(handle), 1}), LastArgs("ViECodec::SetReceiveFECMethod"));
        ASSERT_EQ(0U, VME_V_Decoder_Delete(handle));
    }
}

TEST_F(DecoderParamsTest, PrivateFecSettingChecksAndRestarts)
{
    VME_V_DEC_HANDLE unconfigured = CreateDec();
    VME_V_PRIVATE_FEC_PARAMS fec{101, 102};
    EXPECT_EQ(VME_V_ERR_CALL_ORDER, VME_V_Decoder_SetPrivateFecParams(unconfigured, &fec));
    VME_V_DEC_HANDLE handle = CreateDec();
    VME_V_DEC_PARAMS params = ValidDecParams(VME_V_DECODER_H264_SW, 100);
    params.eAntiPktLoss = VME_V_ANTI_PACKET_LOSS_FEC;
    ASSERT_EQ(0U, VME_V_Decoder_SetParams(handle, &params));
    // The channel has to be running, or the stop and start around the change could not be seen.
    ASSERT_EQ(0U, VME_V_Decoder_Start(handle));
    struct Case {
        uint32_t fec;
        uint32_t red;
        uint32_t expected;
    };
    // The types may not equal the codec's 100, lie outside 1 to 127, or be the same as each other.
    // The only valid pair comes last, so the refused ones run against the derived types.
    const Case cases[] = {{100, 102, VME_V_ERR_INVALID_PARAM}, {101, 100, VME_V_ERR_INVALID_PARAM},
                          {0, 102, VME_V_ERR_INVALID_PARAM},   {101, 128, VME_V_ERR_INVALID_PARAM},
                          {103, 103, VME_V_ERR_INVALID_PARAM}, {110, 111, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fec << "/" << c.red);
        const VME_V_PRIVATE_FEC_PARAMS record{c.fec, c.red};
        const size_t from = core_.Calls().size();
        EXPECT_EQ(c.expected, VME_V_Decoder_SetPrivateFecParams(handle, &record));
        if (c.expected == 0) {
            // The channel is stopped, two records are registered and the channel is started again.
            // Two and not three, because the codec's own record does not change.
            EXPECT_EQ((std::vector<std::string>{"ViEBase::StopReceive", "ViECodec::SetReceiveCodec",
                                                "ViECodec::SetReceiveCodec", "ViEBase::StartReceive"}),
                      CallsSince(from, {"ViEBase::StopReceive", "ViECodec::SetReceiveCodec",
                                        "ViEBase::StartReceive"}));
            const vme_engine::NetATERecvParam net = core_.RecvNetParam(DecChannel(handle));
            EXPECT_EQ(110U, net.fecPayloadType);
            EXPECT_EQ(111U, net.redPayloadType);
        } else {
            // A refused pair must be caught before anything is registered with the engine.
            EXPECT_TRUE(CallsSince(from, {"ViECodec::SetReceiveCodec"}).empty());
        }
    }
    EXPECT_EQ(1U, Dec(handle)->bStarted);
    // The codec payload type may not collide with the stored FEC types.
    VME_V_DEC_PARAMS clash = ValidDecParams(VME_V_DECODER_H264_SW, 110);
    clash.eAntiPktLoss = VME_V_ANTI_PACKET_LOSS_FEC;
    EXPECT_EQ(VME_V_ERR_DEC_PT_IS_FEC, VME_V_Decoder_SetParams(handle, &clash));
    // A failed registration leaves the channel stopped.
    core_.Script("ViECodec::SetReceiveCodec", -1, 0x55);
    const VME_V_PRIVATE_FEC_PARAMS other{120, 121};
    EXPECT_EQ(0x55U, VME_V_Decoder_SetPrivateFecParams(handle, &other));
    // The stop has already happened when the registration fails, and the start is not reached. A
    // caller that gets this error has to start the decoder again.
    EXPECT_EQ(0U, Dec(handle)->bStarted);
    core_.ClearScript("ViECodec::SetReceiveCodec");
    // A decoder not in FEC mode refuses the setting.
    VME_V_DEC_HANDLE plain = ConfiguredDec();
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_SetPrivateFecParams(plain, &fec));
}

TEST_F(DecoderParamsTest, FailedSetRegistersTheStoredCodecAgain)
{
    VME_V_DEC_HANDLE handle = ConfiguredDec();
    // A copy and not a reference, so that the later comparison would notice a change to the stored
    // record.
    const VME_V_DEC_PARAMS stored = Dec(handle)->stDecParams;
    VME_V_DEC_PARAMS next = ValidDecParams(VME_V_DECODER_H265_SW, 97);
    next.eAntiPktLoss = VME_V_ANTI_PACKET_LOSS_STND;
    // The FEC method is set after the codec is registered, so a failure here leaves the new codec
    // in the engine and something has to be undone.
    core_.Script("ViECodec::SetReceiveFECMethod", -1, 0x66);
    EXPECT_EQ(0x66U, VME_V_Decoder_SetParams(handle, &next));
    VME_V_DEC_PARAMS out;
    ASSERT_EQ(0U, VME_V_Decoder_GetParams(handle, &out));
    EXPECT_EQ(0, memcmp(&stored, &out, sizeof(out)));
    const std::vector<vme_engine::VideoCodec> codecs = core_.ReceiveCodecs(DecChannel(handle));
    // The three records are the first set, the attempt with H.265 and the restored codec.
    ASSERT_EQ(3U, codecs.size());
    EXPECT_STREQ("H265", codecs[1].plName);
    // The engine ends with the stored codec in force again.
    EXPECT_STREQ("H264", codecs[2].plName);
    EXPECT_EQ(96, codecs[2].plType);
    // Nothing to restore before the first successful set.
    VME_V_DEC_HANDLE fresh = CreateDec();
    // The script is still in force, so this set fails at the same step as the one before.
    EXPECT_EQ(0x66U, VME_V_Decoder_SetParams(fresh, &next));
    EXPECT_EQ(1U, core_.ReceiveCodecs(DecChannel(fresh)).size());
}

}  // namespace
}  // namespace vme_test
