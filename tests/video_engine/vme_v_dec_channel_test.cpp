// Decoder channels over the recording fake core: creation limits and
// failures, start and stop, delete, pause and resume, the stream id, TMMBR
// and extended attributes, and the pairing with an encoder channel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vme_v_dec_test_env.h"

namespace vme_test {
namespace {

using DecoderChannelTest = VmeVDecoderTest;

TEST_F(DecoderChannelTest, CreateRefusesBadArgumentsAndA32ndDecoder)
{
    VME_V_DEC_HANDLE handle = nullptr;
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_Create(nullptr, 0, 0));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_Create(&handle, 0, 3));
    std::vector<VME_V_DEC_HANDLE> made;
    for (int index = 0; index < kVmeVDecoderSlots; ++index) {
        made.push_back(CreateDec(static_cast<uint32_t>(index % 3)));
    }
    EXPECT_EQ(VME_V_ERR_NO_RESOURCE, VME_V_Decoder_Create(&handle, 0, 0));
    EXPECT_EQ(nullptr, handle);
    for (VME_V_DEC_HANDLE one : made) {
        EXPECT_EQ(0U, FindDecbDeletedInVideoEngine(one));
        EXPECT_EQ(kVmeVDecoderMagic, Dec(one)->iDecChannelMask);
        EXPECT_EQ(kVmeVDefaultArqLatencyMs, Dec(one)->uiArqLatency);
    }
    EXPECT_EQ(0U, VME_V_Decoder_Delete(made[4]));
    EXPECT_EQ(0U, VME_V_Decoder_Create(&handle, 0, 0));
}

TEST_F(DecoderChannelTest, CreateFailuresLeaveNoSlotTaken)
{
    VME_V_DEC_HANDLE handle = nullptr;
    core_.Script("ViEBase::CreateDecChannel", -1, 0x1234);
    EXPECT_EQ(0x1234U, VME_V_Decoder_Create(&handle, 0, 0));
    core_.ClearScript("ViEBase::CreateDecChannel");
    core_.Script("ViENetwork::SetReceiveType", -1, 0x4321);
    EXPECT_EQ(0x4321U, VME_V_Decoder_Create(&handle, 1, 0));
    EXPECT_EQ(1, core_.Count("ViEBase::DeleteDecChannel"));
    EXPECT_EQ(nullptr, handle);
    for (void *slot : VmeVEngine().decoderSlots) {
        EXPECT_EQ(nullptr, slot);
    }
    core_.ClearScript("ViENetwork::SetReceiveType");
    handle = CreateDec(VME_V_DATATYPE_RTP_RTCP, 1);
    EXPECT_EQ((std::vector<int64_t>{DecChannel(handle), 1, 0}), LastArgs("ViENetwork::SetReceiveType"));
    const VME_V_DEC_PARAMS &defaults = Dec(handle)->stDecParams;
    EXPECT_EQ(static_cast<uint32_t>(VME_V_DECODER_H264_SW), defaults.eCodecType);
    EXPECT_EQ(1U, defaults.uiPayloadType);
    EXPECT_EQ(1920U, defaults.uiMaxWidth);
    EXPECT_EQ(1200U, defaults.uiMaxHeight);
}

TEST_F(DecoderChannelTest, StartNeedsParametersUnlessRtcpOnly)
{
    struct Case {
        uint32_t dataType;
        bool configure;
        uint32_t expected;
    };
    const Case cases[] = {
        {VME_V_DATATYPE_RTP_RTCP, false, VME_V_ERR_CALL_ORDER}, {VME_V_DATATYPE_ONLY_RTP, false, VME_V_ERR_CALL_ORDER},
        {VME_V_DATATYPE_ONLY_RTCP, false, 0},                   {VME_V_DATATYPE_RTP_RTCP, true, 0},
        {VME_V_DATATYPE_ONLY_RTP, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.dataType << " configured " << c.configure);
        VME_V_DEC_HANDLE handle = c.configure ? ConfiguredDec(c.dataType) : CreateDec(c.dataType);
        const int before = core_.Count("ViEBase::StartReceive");
        EXPECT_EQ(c.expected, VME_V_Decoder_Start(handle));
        EXPECT_EQ(c.expected == 0 ? 1U : 0U, Dec(handle)->bStarted);
        EXPECT_EQ(before + (c.expected == 0 ? 1 : 0), core_.Count("ViEBase::StartReceive"));
        // A second start is a no-op.
        if (c.expected == 0) {
            EXPECT_EQ(0U, VME_V_Decoder_Start(handle));
            EXPECT_EQ(before + 1, core_.Count("ViEBase::StartReceive"));
        }
    }
}

TEST_F(DecoderChannelTest, EngineRefusalsKeepTheStartedFlag)
{
    VME_V_DEC_HANDLE handle = ConfiguredDec();
    core_.Script("ViEBase::StartReceive", -1, 0x77);
    EXPECT_EQ(0x77U, VME_V_Decoder_Start(handle));
    EXPECT_EQ(0U, Dec(handle)->bStarted);
    core_.ClearScript("ViEBase::StartReceive");
    ASSERT_EQ(0U, VME_V_Decoder_Start(handle));
    core_.Script("ViEBase::StopReceive", -1, 0x78);
    EXPECT_EQ(0x78U, VME_V_Decoder_Stop(handle));
    EXPECT_EQ(1U, Dec(handle)->bStarted);
    core_.ClearScript("ViEBase::StopReceive");
    EXPECT_EQ(0U, VME_V_Decoder_Stop(handle));
    EXPECT_EQ(0U, Dec(handle)->bStarted);
    EXPECT_EQ(0U, VME_V_Decoder_Stop(handle));
}

TEST_F(DecoderChannelTest, DataChannelStatusFollowsStartAndStop)
{
    VME_V_DEC_HANDLE handle = CreateDec();
    VME_V_DEC_PARAMS params = ValidDecParams();
    params.bDataChannel = 1;
    params.eChannelMode = 2;
    ASSERT_EQ(0U, VME_V_Decoder_SetParams(handle, &params));
    ASSERT_EQ(0U, VME_V_Decoder_Start(handle));
    EXPECT_EQ(std::vector<int64_t>{1}, LastArgs("ViEBase::SetDataChannelStatus"));
    ASSERT_EQ(0U, VME_V_Decoder_Stop(handle));
    EXPECT_EQ(std::vector<int64_t>{0}, LastArgs("ViEBase::SetDataChannelStatus"));
    VME_V_DEC_HANDLE plain = ConfiguredDec();
    const int before = core_.Count("ViEBase::SetDataChannelStatus");
    ASSERT_EQ(0U, VME_V_Decoder_Start(plain));
    EXPECT_EQ(before, core_.Count("ViEBase::SetDataChannelStatus"));
}

TEST_F(DecoderChannelTest, DeleteStopsAStartedChannelAndInvalidatesTheHandle)
{
    VME_V_DEC_HANDLE handle = ConfiguredDec();
    ASSERT_EQ(0U, VME_V_Decoder_Start(handle));
    const int32_t channel = DecChannel(handle);
    const size_t from = core_.Calls().size();
    VME_V_DEC_HANDLE copy = handle;
    EXPECT_EQ(0U, VME_V_Decoder_Delete(copy));
    EXPECT_EQ((std::vector<std::string>{"ViEBase::StopReceive", "ViEBase::DeleteDecChannel"}),
              CallsSince(from, {"ViEBase::StopReceive", "ViEBase::DeleteDecChannel"}));
    EXPECT_EQ(std::vector<int64_t>{channel}, LastArgs("ViEBase::DeleteDecChannel"));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, FindDecbDeletedInVideoEngine(handle));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Decoder_Delete(handle));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Decoder_Start(handle));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Decoder_Start(nullptr));
}

TEST_F(DecoderChannelTest, DeleteGoesOnPastEngineFailuresAndReportsTheLast)
{
    VME_V_DEC_HANDLE handle = ConfiguredDec();
    ASSERT_EQ(0U, VME_V_Decoder_Start(handle));
    core_.Script("ViEBase::StopReceive", -1, 0x11);
    core_.Script("ViEBase::DeleteDecChannel", -1, 0x22);
    EXPECT_EQ(0x22U, VME_V_Decoder_Delete(handle));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, FindDecbDeletedInVideoEngine(handle));
}

TEST_F(DecoderChannelTest, PauseAndResumeSwitchOnlyTheDecodeThread)
{
    struct Case {
        bool started;
        int32_t alive;
        bool pause;
        uint32_t expected;
        const char *call;  // the engine call made, or null
    };
    const Case cases[] = {
        {false, 1, true, VME_V_ERR_FAILED, nullptr},  {false, 0, false, VME_V_ERR_FAILED, nullptr},
        {true, 1, true, 0, "ViEBase::StopDecode"},    {true, 0, true, 0, nullptr},
        {true, 0, false, 0, "ViEBase::StartDecode"},  {true, 1, false, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "started " << c.started << " alive " << c.alive << " pause " << c.pause);
        VME_V_DEC_HANDLE handle = ConfiguredDec();
        if (c.started) {
            ASSERT_EQ(0U, VME_V_Decoder_Start(handle));
        }
        core_.Script("ViEBase::IsDecodeThreadAlive", c.alive);
        const size_t from = core_.Calls().size();
        EXPECT_EQ(c.expected, c.pause ? VME_V_Decoder_Pause(handle) : VME_V_Decoder_Resume(handle));
        const std::vector<std::string> made = CallsSince(from, {"ViEBase::StopDecode", "ViEBase::StartDecode"});
        EXPECT_EQ(c.call == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.call}, made);
        EXPECT_EQ(c.started ? 1U : 0U, Dec(handle)->bStarted);
        ASSERT_EQ(0U, VME_V_Decoder_Delete(handle));
    }
    VME_V_DEC_HANDLE handle = ConfiguredDec();
    ASSERT_EQ(0U, VME_V_Decoder_Start(handle));
    core_.Script("ViEBase::IsDecodeThreadAlive", 1);
    core_.Script("ViEBase::StopDecode", -1, 0x99);
    EXPECT_EQ(0x99U, VME_V_Decoder_Pause(handle));
}

TEST_F(DecoderChannelTest, StreamIdAndTmmbrPassOnAndAnswerZero)
{
    VME_V_DEC_HANDLE handle = CreateDec();
    core_.Script("ViEBase::SetStreamIDLastest", -1, 5);
    EXPECT_EQ(0U, VME_V_Decoder_SetStreamID(handle, 0x123456789ULL));
    EXPECT_EQ((std::vector<int64_t>{DecChannel(handle), 0x123456789LL}), LastArgs("ViEBase::SetStreamIDLastest"));
    EXPECT_EQ(0U, VME_V_Decoder_SetAssignedTMMBR(handle, 2000));
    EXPECT_EQ((std::vector<int64_t>{DecChannel(handle), 102, 2000}), LastArgs("ViEBase::SetNETATERecvTMMBR"));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Decoder_SetStreamID(nullptr, 1));
    ExitCompletely();
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Decoder_SetStreamID(handle, 1));
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Decoder_SetAssignedTMMBR(handle, 1));
}

TEST_F(DecoderChannelTest, ExtendedAttributeTable)
{
    VME_V_DEC_HANDLE handle = CreateDec();
    const int64_t channel = DecChannel(handle);
    struct Case {
        uint32_t type;
        uint32_t value;
        uint32_t expected;
        const char *call;
        std::vector<int64_t> args;
    };
    const std::vector<Case> cases = {
        {100, 1, VME_V_ERR_INVALID_PARAM, nullptr, {}},
        {105, 1, VME_V_ERR_INVALID_PARAM, nullptr, {}},
        {101, 0, VME_V_ERR_INVALID_PARAM, nullptr, {}},
        {101, 15, VME_V_ERR_INVALID_PARAM, nullptr, {}},
        {101, 1, 0, "ViEBase::SetNETATERecvRTPExtHeadHARQID", {channel, 101, 1}},
        {102, 3000, 0, "ViEBase::SetNETATERecvTMMBR", {channel, 102, 3000}},
        {103, 0, 0, nullptr, {}},
        {103, 9, 0, "ViEBase::SetInitFirSeq", {channel, 9}},
        {104, 14, 0, "ViEBase::SetNETATERecvRTPExtHeadStreamID", {channel, 104, 14}},
        {104, 0, VME_V_ERR_INVALID_PARAM, nullptr, {}},
    };
    const std::vector<std::string> watched = {"ViEBase::SetNETATERecvRTPExtHeadHARQID", "ViEBase::SetNETATERecvTMMBR",
                                              "ViEBase::SetInitFirSeq", "ViEBase::SetNETATERecvRTPExtHeadStreamID"};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " value " << c.value);
        const size_t from = core_.Calls().size();
        // 8-bit ids are read as one byte, the bit rate as 32 bits.
        const uint8_t narrow = static_cast<uint8_t>(c.value);
        const void *param = c.type == 102 ? static_cast<const void *>(&c.value) : &narrow;
        EXPECT_EQ(c.expected, VME_V_Decoder_SetHighExtAttribute(handle, c.type, param));
        const std::vector<std::string> made = CallsSince(from, watched);
        if (c.call == nullptr) {
            EXPECT_TRUE(made.empty());
        } else {
            EXPECT_EQ(std::vector<std::string>{c.call}, made);
            EXPECT_EQ(c.args, LastArgs(c.call));
        }
    }
    EXPECT_EQ(1U, Dec(handle)->ucHarqExtId);
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_SetHighExtAttribute(handle, 101, nullptr));
    core_.Script("ViEBase::UpdateRemoteStreamStatus", 7);
    EXPECT_EQ(7U, VME_V_Decoder_UpdateRemoteStreamStatus(handle, 3));
    EXPECT_EQ((std::vector<int64_t>{channel, 3}), LastArgs("ViEBase::UpdateRemoteStreamStatus"));
}

TEST_F(DecoderChannelTest, ConnectAndDisconnectStopAndRestartTheStartedDecoder)
{
    VME_V_DEC_HANDLE decoder = ConfiguredDec();
    ASSERT_EQ(0U, VME_V_Decoder_Start(decoder));
    VME_V_ENC_HANDLE encoder = Configured();
    const std::vector<std::string> watched = {"ViEBase::StopReceive", "ViEBase::StartReceive",
                                              "ViEBase::ConnectEncDecChannel", "ViEBase::DisconnectEncDecChannel",
                                              "ViEBase::StopSend", "ViEBase::StartSend"};
    size_t from = core_.Calls().size();
    ASSERT_EQ(0U, VME_V_Encoder_Connect(encoder, decoder));
    EXPECT_EQ((std::vector<std::string>{"ViEBase::StopReceive", "ViEBase::ConnectEncDecChannel",
                                        "ViEBase::StartReceive"}),
              CallsSince(from, watched));
    EXPECT_EQ((std::vector<int64_t>{Channel(encoder), DecChannel(decoder)}),
              LastArgs("ViEBase::ConnectEncDecChannel"));
    EXPECT_EQ(encoder, Dec(decoder)->hEncHandle);
    EXPECT_EQ(1U, Dec(decoder)->bStarted);

    // A second encoder cannot take the same decoder.
    VME_V_ENC_HANDLE other = Configured();
    EXPECT_EQ(VME_V_ERR_CONNECTED, VME_V_Encoder_Connect(other, decoder));
    EXPECT_EQ(encoder, Dec(decoder)->hEncHandle);

    ASSERT_EQ(0U, VME_V_Encoder_Start(encoder));
    from = core_.Calls().size();
    ASSERT_EQ(0U, VME_V_Encoder_Disconnect(encoder));
    EXPECT_EQ((std::vector<std::string>{"ViEBase::StopReceive", "ViEBase::StopSend",
                                        "ViEBase::DisconnectEncDecChannel", "ViEBase::StartReceive",
                                        "ViEBase::StartSend"}),
              CallsSince(from, watched));
    EXPECT_EQ(nullptr, Dec(decoder)->hEncHandle);
    EXPECT_EQ(nullptr, Record(encoder)->ahDecHandle);
}

TEST_F(DecoderChannelTest, DeletingAConnectedDecoderDisconnectsIt)
{
    VME_V_DEC_HANDLE decoder = ConfiguredDec();
    VME_V_ENC_HANDLE encoder = Configured();
    ASSERT_EQ(0U, VME_V_Encoder_Connect(encoder, decoder));
    ASSERT_EQ(0U, VME_V_Decoder_Delete(decoder));
    EXPECT_EQ(1, core_.Count("ViEBase::DisconnectEncDecChannel"));
    EXPECT_EQ(nullptr, Record(encoder)->ahDecHandle);
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_Connect(encoder, decoder));
    // The encoder pairs again with a new decoder.
    VME_V_DEC_HANDLE next = ConfiguredDec();
    EXPECT_EQ(0U, VME_V_Encoder_Connect(encoder, next));
}

TEST_F(DecoderChannelTest, EngineExitStopsAndDeletesDecoders)
{
    VME_V_DEC_HANDLE started = ConfiguredDec();
    ASSERT_EQ(0U, VME_V_Decoder_Start(started));
    (void)CreateDec(VME_V_DATATYPE_ONLY_RTCP);
    ExitCompletely();
    EXPECT_EQ(1, core_.Count("ViEBase::StopReceive"));
    EXPECT_EQ(2, core_.Count("ViEBase::DeleteDecChannel"));
    ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
    for (void *slot : VmeVEngine().decoderSlots) {
        EXPECT_EQ(nullptr, slot);
    }
}

}  // namespace
}  // namespace vme_test
