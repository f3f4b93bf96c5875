// Bandwidth-estimation settings, network statistics, connections and the
// session recorders over the recording fake core: records copied field by
// field from distinct values, the refusals in order, the 620 estimate
// message and an engine exit with a started encoder.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "statistics_fill.h"
#include "video_engine/api/vme_v_msg_api.h"
#include "video_engine/api/vme_v_net_api.h"
#include "video_engine/api/vme_v_session_info.h"
#include "vme_v_dec_test_env.h"
#include "vrtp/interface/vrtp_interface.h"

namespace {

using vme_test::VmeVDecoderTest;

// Adds nothing to its base and just gives these tests a suite name of their own.
class VmeVNetStatisticsTest : public VmeVDecoderTest {};

TEST_F(VmeVNetStatisticsTest, BweSettingsReachTheEngineAsACopy)
{
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_SetBWEParam(nullptr));
    // The null check comes ahead of the trace of the arguments, so the log does not even hold the
    // function's name.
    EXPECT_EQ(std::string::npos, ApiLog().find("VME_V_Engine_SetBWEParam")) << "refused without a trace line";
    VME_V_BWE_PARAMS seen{};
    // The fill hook gets the record the API handed to the engine, and here it is used the other
    // way round: it copies that record out, so the test can compare it after the call.
    core_.SetFill("ViEBase::SetBWEParams", [&seen](void *record) { seen = *static_cast<VME_V_BWE_PARAMS *>(record); });
    // Mostly different values, so that fields exchanged on the way would show in the comparison.
    const VME_V_BWE_PARAMS params{1, 800, 100, 1500, 7, VME_V_CONNECTION_RECV};
    core_.Script("ViEBase::SetBWEParams", -1);
    EXPECT_EQ(0U, VME_V_Engine_SetBWEParam(&params)) << "the engine's answer is not looked at";
    EXPECT_EQ(0, memcmp(&params, &seen, sizeof(params)));
    // The recorded argument is the size of the record, which the engine is given along with it.
    EXPECT_EQ(std::vector<int64_t>{sizeof(VME_V_BWE_PARAMS)}, LastArgs("ViEBase::SetBWEParams"));
    EXPECT_NE(std::string::npos, ApiLog().find("uiBWEMaxBitRate"));
    vme_test::ExitCompletely();
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Engine_SetBWEParam(&params));
}

// The engine fills 16 words, 100 to 115, of which the API passes on the first five, 100 to 104.
TEST_F(VmeVNetStatisticsTest, EstimatorStateTakesTheFirstFiveValues)
{
    core_.SetFill("ViEBase::GetNetInfoStatistics", [](void *buffer) {
        // Writes 64 bytes, so the buffer the API gives the engine must hold at least 16 words,
        // although the caller's record has five.
        for (uint32_t index = 0; index < 16; ++index) {
            static_cast<uint32_t *>(buffer)[index] = 100 + index;
        }
    });
    core_.Script("ViEBase::GetNetInfoStatistics", -1);
    // The guard word sits directly behind the 20-byte record. A copy one word too long would turn
    // it from 0xCAFE into 105.
    struct {
        VME_V_NET_INFO_STATISTICS info;
        uint32_t after;
    } out{};
    out.after = 0xCAFE;
    ASSERT_EQ(0U, VME_V_Engine_GetNetInfoStatistics(&out.info)) << "whatever the engine reported";
    for (uint32_t index = 0; index < 5; ++index) {
        EXPECT_EQ(100 + index, out.info.auiValues[index]);
    }
    EXPECT_EQ(0xCAFEU, out.after) << "20 bytes written, no more";
    // Null answers VME_V_ERR_FAILED here, while the send and receive statistics below answer
    // VME_V_ERR_INVALID_PARAM.
    EXPECT_EQ(VME_V_ERR_FAILED, VME_V_Engine_GetNetInfoStatistics(nullptr));
    vme_test::ExitCompletely();
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Engine_GetNetInfoStatistics(&out.info));
}

// Spells out which field of the stack's record lands in which field of the API's. The names differ
// in places: the target bandwidth becomes uiTmmbr, and the packet buffers become the buffer pool
// counts.
void ExpectSendStatistics(const VrtpConnectionSendStatistic &stack, const VME_V_SEND_NET_INFO_STATS &out)
{
    EXPECT_EQ(stack.totalBytes, out.ullTotalBytes);
    EXPECT_EQ(stack.totalPacketNum, out.uiTotalPacketNum);
    EXPECT_EQ(stack.sendBitrate, out.uiSendBitRate);
    EXPECT_EQ(stack.targetBandwidth, out.uiTmmbr);
    EXPECT_EQ(stack.cachedDataByte, out.uiCachedBytes);
    EXPECT_EQ(stack.streamCount, out.uiStreamNum);
    EXPECT_EQ(stack.maxPacketBuffers, out.uiBufferPoolTotalNum);
    EXPECT_EQ(stack.freePacketBuffers, out.uiBufferPoolCurNum);
}

TEST_F(VmeVNetStatisticsTest, SendStatisticsOfAConnection)
{
    VME_V_SEND_NET_INFO_STATS out;
    // Filled with a non-zero pattern, so a field the API leaves unwritten fails the comparison
    // with zero.
    memset(&out, 0xAB, sizeof(out));
    // No fill hook is set yet, so the engine call writes nothing. The zeros expected below mean
    // that the API clears its buffer before the call and does not hand out leftover memory.
    ASSERT_EQ(0U, VME_V_Engine_GetSendNetInfoStats(3, &out));
    {
        SCOPED_TRACE("the estimator's manager leaves the buffer zero");
        ExpectSendStatistics(VrtpConnectionSendStatistic{}, out);
    }
    VrtpConnectionSendStatistic stack{};
    // Gives the fields different values, so two of them swapped in the copy can't go unnoticed.
    vme_test::FillDistinct(stack, 0x99);
    core_.SetFill("ViEBase::GetSendNetInfoStatistics", [&stack](void *buffer) { memcpy(buffer, &stack, sizeof(stack)); });
    ASSERT_EQ(0U, VME_V_Engine_GetSendNetInfoStats(3, &out));
    EXPECT_EQ(std::vector<int64_t>{3}, LastArgs("ViEBase::GetSendNetInfoStatistics"));
    ExpectSendStatistics(stack, out);
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_GetSendNetInfoStats(3, nullptr));
}

// Checks the field mapping for a receive connection, where one output field is left as the caller
// set it.
TEST_F(VmeVNetStatisticsTest, ReceiveStatisticsLeaveTheCachedBytesAlone)
{
    VrtpConnectionRecvStatistic stack{};
    vme_test::FillDistinct(stack, 0x77);
    core_.SetFill("ViEBase::GetRecvNetInfoStatistics", [&stack](void *buffer) { memcpy(buffer, &stack, sizeof(stack)); });
    VME_V_RECV_NET_INFO_STATS out{};
    // A marker wider than 32 bits. The API has no value for this field and must leave all eight
    // bytes alone, so a caller who needs it defined has to initialise it.
    out.ullCachedBytes = 0x1122334455ULL;
    ASSERT_EQ(0U, VME_V_Engine_GetRecvNetInfoStats(5, &out));
    EXPECT_EQ(stack.totalBytes, out.ullTotalRecvBytes);
    EXPECT_EQ(stack.totalPacketNum, out.uiTotalPacketNum);
    EXPECT_EQ(stack.recvBitrate, out.uiRecvBitRate);
    EXPECT_EQ(stack.estimatedBandwidth, out.uiTmmbr);
    // The stack's net state and average delay have types of their own; the API stores both as
    // unsigned 32-bit values.
    EXPECT_EQ(static_cast<uint32_t>(stack.netState), out.uiNetState);
    EXPECT_EQ(stack.lostRate, out.uiLostRate);
    EXPECT_EQ(stack.longTermLost, out.uiLongTermLossRate);
    EXPECT_EQ(static_cast<uint32_t>(stack.aveDelay), out.uiAvgDelay);
    EXPECT_EQ(0x1122334455ULL, out.ullCachedBytes);
    EXPECT_EQ(stack.streamCount, out.uiStreamNum);
    EXPECT_EQ(stack.maxPacketBuffers, out.uiBufferPoolTotalNum);
    EXPECT_EQ(stack.freePacketBuffers, out.uiBufferPoolCurNum);
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_GetRecvNetInfoStats(5, nullptr));
}

TEST_F(VmeVNetStatisticsTest, ConnectionsPassTheEngineAnswerOn)
{
    uint32_t id = 0xFFFF;
    core_.Script("ViEBase::CreateConnection", -1);  // the estimator's manager has no connections
    // The engine's -1 is passed on unchanged and reads as 0xFFFFFFFF in the unsigned result.
    EXPECT_EQ(0xFFFFFFFFU, VME_V_Connection_Create(&id, VME_V_CONNECTION_SEND));
    core_.ClearScript("ViEBase::CreateConnection");
    const int created = core_.Count("ViEBase::CreateConnection");
    // A null id gives the same 0xFFFFFFFF as a refusal by the engine, so only the call count can
    // tell the two apart.
    EXPECT_EQ(0xFFFFFFFFU, VME_V_Connection_Create(nullptr, VME_V_CONNECTION_SEND));
    EXPECT_EQ(created, core_.Count("ViEBase::CreateConnection")) << "a null id reaches no engine call";
    ASSERT_EQ(0U, VME_V_Connection_Create(&id, VME_V_CONNECTION_RECV));
    // The id started as 0xFFFF; a different value means that the API stored the new connection's
    // id.
    EXPECT_NE(0xFFFFU, id);
    EXPECT_NE(std::string::npos, ApiLog().find("connectionId"));
    ASSERT_EQ(0U, VME_V_Connection_Delete(id, VME_V_CONNECTION_RECV));
    // The second argument, 1, is VME_V_CONNECTION_RECV as the engine receives it.
    EXPECT_EQ((std::vector<int64_t>{id, 1}), LastArgs("ViEBase::DeleteConnection"));
    core_.Script("ViEBase::DeleteConnection", -1);
    EXPECT_EQ(0xFFFFFFFFU, VME_V_Connection_Delete(id, VME_V_CONNECTION_RECV));
}

TEST_F(VmeVNetStatisticsTest, StreamsNeedAConnectedEncoder)
{
    using Operation = uint32_t (*)(uint32_t, uint32_t, VME_V_ENC_HANDLE, VME_V_DEC_HANDLE);
    // Adding and removing a stream have the same signature and the same refusals, so both run
    // through the same checks, each paired with the engine call it should make.
    const std::vector<std::pair<Operation, std::string>> operations = {
        {VME_V_Connection_AddStream, "ViEBase::AddConnectionStream"},
        {VME_V_Connection_RemoveStream, "ViEBase::RemoveConnectionStream"}};
    VME_V_ENC_HANDLE encoder = Configured();
    VME_V_DEC_HANDLE decoder = ConfiguredDec();
    VME_V_DEC_HANDLE other = ConfiguredDec();
    for (const auto &operation : operations) {
        SCOPED_TRACE(operation.second);
        // Both handles are valid and of the right kind here, so the missing connection of the
        // encoder is the sole reason for the refusal.
        EXPECT_EQ(VME_V_ERR_NOT_CONNECTED, operation.first(4, VME_V_CONNECTION_RECV, encoder, decoder));
        // With the handles in the wrong places the answer is the handle error although the encoder
        // is not connected either, so the kinds are checked before the connection.
        EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, operation.first(4, VME_V_CONNECTION_RECV, decoder, decoder));
        EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, operation.first(4, VME_V_CONNECTION_RECV, encoder, encoder));
        EXPECT_EQ(0, core_.Count(operation.second));
    }
    ASSERT_EQ(0U, VME_V_Encoder_Connect(encoder, decoder));
    for (const auto &operation : operations) {
        SCOPED_TRACE(operation.second);
        // The encoder was connected to decoder, not to other. The encoder must have a connection,
        // but the decoder named here need not be its partner.
        ASSERT_EQ(0U, operation.first(4, VME_V_CONNECTION_RECV, encoder, other)) << "any decoder once connected";
        // The engine works with channel numbers, so the two handles arrive as their channels
        // behind the connection id and the direction.
        EXPECT_EQ((std::vector<int64_t>{4, 1, Channel(encoder), DecChannel(other)}), LastArgs(operation.second));
        core_.Script(operation.second, -1);
        EXPECT_EQ(0xFFFFFFFFU, operation.first(4, VME_V_CONNECTION_SEND, encoder, decoder));
    }
    ASSERT_EQ(0U, VME_V_Encoder_Delete(encoder));
    // The engine call is still scripted to fail with -1. Getting the handle error instead shows
    // that the refusal happens before the engine is asked.
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Connection_AddStream(4, VME_V_CONNECTION_RECV, encoder, decoder))
        << "a deleted encoder";
}

// One 620 message, reduced to the first two 32-bit words of its payload.
struct Message {
    uint64_t user;
    int32_t type;
    uint32_t first;
    uint32_t estimate;
};
std::mutex g_messagesLock;
std::vector<Message> g_messages;

// Reads two words from the payload without a null check, so it must be registered just for kinds
// that deliver at least eight bytes. Here that is 620.
void OnMessage(uint64_t user, int32_t type, const void *data)
{
    const auto *words = static_cast<const uint32_t *>(data);
    std::lock_guard<std::mutex> guard(g_messagesLock);
    g_messages.push_back({user, type, words[0], words[1]});
}

TEST_F(VmeVNetStatisticsTest, EstimateChangesBecomeBitrateReports)
{
    {
        // The list is global and outlives a test, so it is emptied before use.
        std::lock_guard<std::mutex> guard(g_messagesLock);
        g_messages.clear();
    }
    // The engine holds this observer before any 620 callback is registered. Registering and
    // removing the message switches the reporting, while the observer stays the same.
    vme_engine::BWEChangedCallback *observer = core_.Engine()->bweCallback;
    ASSERT_NE(nullptr, observer);
    // Three estimates in turn: 700 before the registration, 1500 during it and 900 after the
    // removal. Just the 1500 may arrive.
    core_.RunOnCoreThread([observer] { observer->OnBWEChanged(700, 0x1234); });
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(42, 620, nullptr, OnMessage));
    core_.RunOnCoreThread([observer] { observer->OnBWEChanged(1500, 0x1234); });
    ASSERT_EQ(0U, VME_V_Engine_SetMsgCallback(42, 620, nullptr, nullptr));
    core_.RunOnCoreThread([observer] { observer->OnBWEChanged(900, 0x1234); });
    // Held to the end of the test, which works because nothing is delivered from here on;
    // OnMessage takes the same lock.
    std::lock_guard<std::mutex> guard(g_messagesLock);
    ASSERT_EQ(1U, g_messages.size()) << "only while registered";
    EXPECT_EQ(42U, g_messages[0].user);
    EXPECT_EQ(620, g_messages[0].type);
    EXPECT_EQ(0U, g_messages[0].first);
    EXPECT_EQ(1500U, g_messages[0].estimate) << "the estimate in the second word";
}

// The fake engine gives no figures, so the session functions fail late. The test checks what they
// have written by then and that no failed insert leaves an entry behind.
TEST_F(VmeVNetStatisticsTest, SessionRecordersRefuseAndTheEngineReportsNoFigures)
{
    // The two recorders answer null differently: the send side calls it a bad parameter, the
    // receive side a bad handle.
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, InsertSendSessionInfo(nullptr));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, InsertRecvSessionInfo(nullptr));
    VME_V_ENC_HANDLE encoder = Configured();
    VME_V_DEC_HANDLE decoder = ConfiguredDec();
    // Sized for the receive entry and used for both kinds. The send entry is shorter, so the byte
    // right behind it still lies inside the array.
    uint8_t entry[kVmeVRecvSessionEntrySize];
    memset(entry, 0xEE, sizeof(entry));
    EXPECT_EQ(VME_V_ERR_FAILED, GetSessionSendInfo(encoder, entry));
    // The entry is written although the call fails: byte 2 holds the low byte of the channel. The
    // error code therefore does not mean that the caller's buffer is untouched.
    EXPECT_EQ(static_cast<uint8_t>(Channel(encoder)), entry[2]);
    EXPECT_EQ(0U, entry[0]);
    EXPECT_EQ(0xEEU, entry[kVmeVSendSessionEntrySize]) << "20 bytes written";
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, GetSessionSendInfo(decoder, entry)) << "the encoder's magic word";
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_Video_GetSessionRecvInfo(encoder, entry)) << "the decoder's magic word";
    EXPECT_EQ(VME_V_ERR_FAILED, VME_Video_GetSessionRecvInfo(decoder, entry));
    EXPECT_EQ(static_cast<uint8_t>(DecChannel(decoder)), entry[2]);
    EXPECT_EQ(VME_V_ERR_FAILED, InsertSendSessionInfo(encoder));
    EXPECT_EQ(VME_V_ERR_FAILED, InsertRecvSessionInfo(decoder));
    // Both inserts above failed, and neither list has grown.
    EXPECT_EQ(0U, VmeVSessionCount(kVmeVSessionListSend));
    EXPECT_EQ(0U, VmeVSessionCount(kVmeVSessionListRecv));
    // Removing a channel that is not in the list counts as success, so a caller need not know
    // whether the insert worked.
    EXPECT_EQ(0U, RemoveSessionInfo(Channel(encoder), kVmeVSessionListSend));
    vme_test::ExitCompletely();
    EXPECT_EQ(VME_V_ERR_NOT_INITED, GetSessionSendInfo(encoder, entry));
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_Video_GetSessionRecvInfo(nullptr, entry)) << "init checked first";
}

// With both sides started, the exit runs into recorders that can't compute their figures. It must
// trace that and still answer 0.
TEST_F(VmeVNetStatisticsTest, ExitWithAStartedEncoderSucceeds)
{
    VME_V_ENC_HANDLE encoder = Configured();
    ASSERT_EQ(0U, VME_V_Encoder_Start(encoder));
    VME_V_DEC_HANDLE decoder = ConfiguredDec();
    ASSERT_EQ(0U, VME_V_Decoder_Start(decoder));
    const std::string log = folder_.File("vme_v_log_api.txt");
    EXPECT_EQ(0U, VME_V_Engine_Exit());
    // Read after the exit, since the lines looked for are written while the engine shuts down.
    const std::string text = vme_test::ReadWholeFile(log);
    EXPECT_NE(std::string::npos, text.find("InsertSendSessionInfo err ChannelID=")) << "the failure is traced";
    // Both recorders give up on an interval of zero, the send side here and the receive side
    // below.
    EXPECT_NE(std::string::npos, text.find("senderTimeInterval == 0"));
    EXPECT_NE(std::string::npos, text.find("recvTimeInterval == 0"));
}

}  // namespace
