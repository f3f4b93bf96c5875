// The channel and codec interface over the real run state, conference, hub
// and device layer (WAV device without files), with a stream object that
// remembers what it was handed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "audio_engine/api/vme_api_channel.h"
#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/hub/vme_audio.h"
#include "vme_api_fake_stream.h"
#include "vme_test_env.h"

namespace {

using vme_test::FakeStream;

// The payload type a channel holds for DTMF without any test here setting it: the codec and
// redundancy tests expect 101 to be refused on a fresh channel. The "DtmfPt" row of the receive
// table repeats the number as a literal, so both change together.
constexpr uint32_t kDtmfPt = 101;

// The code starts at 0xFFFF, so if the getter writes nothing the caller sees that value and not a
// zero that could pass for an unset error.
uint32_t LastError()
{
    uint32_t code = 0xFFFF;
    (void)VME_GetLastError(&code);
    return code;
}

// Builds a mono record at 24000 bit/s; every field not named here stays zero from the braces. The
// packet argument counts samples, not milliseconds: 320 at 16000 Hz is 20 ms, 1920 at 48000 Hz is
// 40 ms.
VME_CODEC_PARAMS_STRU Codec(const char *name, int32_t pt, int32_t rate, int32_t packet)
{
    VME_CODEC_PARAMS_STRU codec {};
    (void)snprintf(codec.cCodecName, sizeof(codec.cCodecName), "%s", name);
    codec.iPayloadType = pt;
    codec.iSampleFreq = rate;
    codec.iChannels = 1;
    codec.iRate = 24000;
    codec.iPacketSize = packet;
    return codec;
}

// Runs the engine for one test with a single created channel that has a transport but is neither
// listening, sending nor playing. The members are constructed before SetUp and destroyed after
// TearDown, so the log folder and the fake stream are there before VME_Init and still there while
// VME_Terminate runs.
class ApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment is set before VME_Init, so the engine finds the WAV device and the fast
        // pace from its start; TearDown removes both only after the engine has ended, so that
        // later tests do not inherit them.
        setenv("DODADA_AUDIO_DEVICE", "wav", 1);
        setenv("DODADA_AUDIO_PACE", "fast", 1);
        VME_INIT_PARAMS_STRU params {};
        params.iParaNum = 6;
        params.pfnRegCodec = &field_;
        ASSERT_EQ(VME_Init(&params), 0);
        ASSERT_EQ(VME_CreateChannel(&channel_), 0);
        ASSERT_EQ(VME_SetSendTransport(channel_, &Drop, nullptr), 0);
    }
    // Takes every packet and reports success without sending it. It is static because the
    // transport is a plain function pointer; the user pointer installed with it is null and never
    // read.
    static int32_t Drop(void *, int32_t, const uint8_t *, uint32_t, int32_t) { return 0; }
    void TearDown() override
    {
        // The fixture never deletes its channel, and several tests end while it still sends or
        // listens, so this also checks that the engine can be ended in those states.
        EXPECT_EQ(VME_Terminate(), 0);
        unsetenv("DODADA_AUDIO_DEVICE");
        unsetenv("DODADA_AUDIO_PACE");
    }

    vme_test::LogFolder log_;
    vme_test::FakeStreamOps stream_;
    void *field_ = nullptr;
    int32_t channel_ = -1;
};

// A plain TEST without the fixture, because the fixture's SetUp would initialise the engine.
TEST(ApiStateTest, CallsBeforeInitAreRefusedWithNotInitialised)
{
    int32_t id = -1;
    EXPECT_EQ(VME_CreateChannel(&id), -1);
    EXPECT_EQ(LastError(), VME_ERR_NOTINIT);
    EXPECT_EQ(VME_EnableEncoding(0), -1);
    EXPECT_EQ(LastError(), VME_ERR_NOTINIT);
    // The smallest RTP packet: a fixed header of 12 bytes whose first byte carries version 2, the
    // rest zero.
    const uint8_t packet[12] = {0x80};
    // Only the result is checked. Failures of this call are recorded in the last error only now
    // and then, as PacketRecvTest shows, so an expectation on the code could fail by chance.
    EXPECT_EQ(VME_PacketRecvEX(0, packet, sizeof(packet), 0), -1);
}

// The SSRC is kept unsigned so that the table can name bit patterns; the test casts it to the
// signed parameter at the call.
struct SsrcCase {
    const char *name;
    uint32_t ssrc;
    int32_t result;
    uint32_t error;
};

class CreateSsrcTest : public ApiTest, public ::testing::WithParamInterface<SsrcCase> {};

// The SSRC travels bit for bit in the signed parameter: 0 is refused, all
// ones picks one, every other value is the channel's own SSRC.
TEST_P(CreateSsrcTest, ZeroIsRefusedAllOnesPicksOneAndEveryOtherSsrcIsTaken)
{
    const SsrcCase &c = GetParam();
    int32_t id = -1;
    // The cast keeps the bits: 0x80000000 goes in as the most negative int32_t and 0xFFFFFFFF as
    // -1. A check for negative values inside the call would therefore refuse valid SSRCs, which
    // the "HighestBitSet" row would show.
    EXPECT_EQ(VME_CreateChannelEx(&id, static_cast<int32_t>(c.ssrc)), c.result);
    EXPECT_EQ(LastError(), c.error);
    if (c.result == 0) {
        EXPECT_NE(id, channel_);
        // With all ones the engine picks the SSRC itself, so there is no value known here to
        // compare with.
        if (c.ssrc != UINT32_MAX) {
            EXPECT_EQ(FakeStream().streamSsrc, c.ssrc);
        }
        EXPECT_EQ(VME_DeleteChannel(id), 0);
    } else {
        EXPECT_EQ(id, -1) << "a refused creation leaves the id as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(Ssrc, CreateSsrcTest,
                         ::testing::Values(SsrcCase {"Zero", 0, -1, VME_ERR_INVALPARAM},
                                           SsrcCase {"AllOnesPicksOne", 0xFFFFFFFFU, 0, VME_ERR_OK},
                                           SsrcCase {"Given", 12345, 0, VME_ERR_OK},
                                           SsrcCase {"HighestBitSet", 0x80000000U, 0, VME_ERR_OK},
                                           SsrcCase {"LargestBelowAllOnes", 0xFFFFFFFEU, 0, VME_ERR_OK}),
                         [](const auto &info) { return std::string(info.param.name); });

// Covers both ends of the slot table: what a created channel starts with, and what happens when no
// slot is left.
TEST_F(ApiTest, CreationOpensRtcpAndTheEighteenthSlotIsTheLast)
{
    EXPECT_EQ(FakeStream().rtcp, 1);
    // The SSRC 5 is a valid one, so the refusal can only come from the null id pointer.
    EXPECT_EQ(VME_CreateChannelEx(nullptr, 5), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    int32_t id = -1;
    // Counts from 1 because the fixture's channel already holds a slot; the loop takes the
    // remaining VME_MAX_CHANNELS - 1, and the next creation must fail.
    for (int32_t i = 1; i < VME_MAX_CHANNELS; ++i) {
        ASSERT_EQ(VME_CreateChannel(&id), 0) << i;
    }
    EXPECT_EQ(VME_CreateChannel(&id), -1);
    EXPECT_EQ(LastError(), VME_ERR_RUN_NO_SLOT);
    EXPECT_EQ(VME_DeleteChannel(VME_MAX_CHANNELS), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALCHANNELID);
}

// Start and stop are not symmetric: a second start fails with a status error, while a second stop
// succeeds, so a caller may stop listening without asking for the status first.
TEST_F(ApiTest, ListenTwiceIsRefusedAndStopListenTwiceIsNot)
{
    int32_t status = -1;
    EXPECT_EQ(VME_StartListen(channel_), 0);
    ASSERT_EQ(VME_GetListenStatus(channel_, &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(VME_StartListen(channel_), -1);
    EXPECT_EQ(LastError(), VME_ERR_STATUS);
    EXPECT_EQ(VME_StopListen(channel_), 0);
    EXPECT_EQ(VME_StopListen(channel_), 0);
    // The refused start had left VME_ERR_STATUS behind; reading VME_ERR_OK here shows that a
    // successful stop overwrites it.
    EXPECT_EQ(LastError(), VME_ERR_OK);
    ASSERT_EQ(VME_GetListenStatus(channel_, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(VME_GetListenStatus(channel_, nullptr), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
}

// A repeated start returns 0 and yet records VME_ERR_STATUS, so the return value decides whether
// the call failed, not the last error alone.
TEST_F(ApiTest, SendTwiceRecordsStatusButSucceedsAndRestartsTheRtpState)
{
    // The codec goes straight into the fake stream's encoder record. It has to be there before the
    // start, since the RTP restart is expected to carry its packet size of 320.
    FakeStream().encoder.stCodec = Codec("opus", 96, 16000, 320);
    EXPECT_EQ(VME_StartSend(channel_), 0);
    EXPECT_EQ(FakeStream().rtpSending, 1);
    EXPECT_EQ(FakeStream().restartPacketSize, 320);
    EXPECT_EQ(VME_StartSend(channel_), 0);
    EXPECT_EQ(LastError(), VME_ERR_STATUS);
    int32_t status = 0;
    ASSERT_EQ(VME_GetSendStatus(channel_, &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(VME_StopSend(channel_), 0);
    EXPECT_EQ(VME_StopSend(channel_), 0);
    ASSERT_EQ(VME_GetSendStatus(channel_, &status), 0);
    EXPECT_EQ(status, 0);
}

// A channel already sending and a data type set again are what a working
// caller meets: the calls succeed, record their status as before, and their
// lines are written below error level.
TEST_F(ApiTest, RepeatedStartAndSettingAreLoggedBelowErrorLevel)
{
    // The log is started afresh and pointed at the fixture's folder before the calls under test,
    // because their lines are read back from a file there.
    VME_Log_UnInit();
    ASSERT_EQ(VME_Log_Init(), 0U);
    ASSERT_EQ(VME_Log_SetPath(log_.Path().c_str()), 0U);
    FakeStream().encoder.stCodec = Codec("opus", 96, 16000, 320);
    // A new channel has type 0, so the first call is a real change to 1 and only the second one
    // meets a type that is already set.
    ASSERT_EQ(VME_SetChannelDataType(channel_, 1), 0);
    EXPECT_EQ(VME_SetChannelDataType(channel_, 1), 0);
    EXPECT_EQ(LastError(), VME_ERR_OK);
    ASSERT_EQ(VME_StartSend(channel_), 0);
    EXPECT_EQ(VME_StartSend(channel_), 0);
    EXPECT_EQ(LastError(), VME_ERR_STATUS);
    // A type outside 0 to 3 is refused, which supplies an error line to compare the two milder
    // ones with.
    EXPECT_EQ(VME_SetChannelDataType(channel_, 9), -1);
    constexpr int kInfo = static_cast<int>(VME_LOG_INFO);
    constexpr int kError = static_cast<int>(VME_LOG_ERROR);
    // The logs are closed before the text is read, so the check does not depend on lines still
    // waiting to be written.
    VME_Log_CloseAll();
    const std::string engine = log_.Slot("VME_MediaEngine");
    // The searched texts repeat the engine's messages letter for letter; rewording a message there
    // needs the same change here.
    EXPECT_EQ(vme_test::LevelOfLine(engine, "VME_SetChannelDataType, eChannelDataType has setted."), kInfo)
        << engine;
    EXPECT_EQ(vme_test::LevelOfLine(engine, "VME_StartSend---This Channel is Already Sending"), kInfo);
    EXPECT_EQ(vme_test::LevelOfLine(engine, "VME_SetChannelDataType, INVALID PARAM"), kError)
        << "a refusal stays an error";
}

// A WAV microphone whose file cannot be read: the channel sends all the
// same, and every start of sending says that its microphone failed, also a
// repeated start that tries the microphone again.
class UnreadableMicrophoneTest : public ApiTest {
protected:
    // The file name must be in the environment before the base SetUp runs, as that is where
    // VME_Init is called; TearDown goes in the reverse order.
    void SetUp() override
    {
        setenv("DODADA_AUDIO_IN", "no-such-microphone.wav", 1);
        ApiTest::SetUp();
    }
    void TearDown() override
    {
        ApiTest::TearDown();
        unsetenv("DODADA_AUDIO_IN");
    }
};

// A result of -1 does not mean here that sending is off: the channel is marked as sending after
// the first call. The second start must report the device again, not the plain 0 with
// VME_ERR_STATUS that a repeat gives when the microphone works.
TEST_F(UnreadableMicrophoneTest, EveryStartOfSendingReportsTheDevice)
{
    FakeStream().encoder.stCodec = Codec("opus", 96, 16000, 320);
    EXPECT_EQ(VME_StartSend(channel_), -1);
    EXPECT_EQ(LastError(), VME_ERR_DEVICE);
    int32_t status = 0;
    ASSERT_EQ(VME_GetSendStatus(channel_, &status), 0);
    EXPECT_EQ(status, 1) << "the channel sends without its microphone";
    EXPECT_EQ(VME_StartSend(channel_), -1);
    EXPECT_EQ(LastError(), VME_ERR_DEVICE);
}

TEST_F(ApiTest, TransportNotReadyLeavesTheChannelNotSending)
{
    // The transport's own code reaches the caller unchanged as the last error, and with this code
    // the channel loses its sending mark again.
    FakeStream().transportStartResult = 0x4306;
    EXPECT_EQ(VME_StartSend(channel_), -1);
    EXPECT_EQ(LastError(), 0x4306U);
    int32_t status = -1;
    ASSERT_EQ(VME_GetSendStatus(channel_, &status), 0);
    EXPECT_EQ(status, 0);
    // Any other transport failure leaves it marked, so a repeat restarts.
    FakeStream().transportStartResult = 0x4399;
    // The channel was not sending before this call, so the status of 1 read next comes from this
    // failed start and not from an earlier one.
    EXPECT_EQ(VME_StartSend(channel_), -1);
    ASSERT_EQ(VME_GetSendStatus(channel_, &status), 0);
    EXPECT_EQ(status, 1);
}

// Stopping is stricter here than for listening and sending: StopPlayout on a channel that does not
// play fails with VME_ERR_STATUS. Starting twice behaves like StartSend, succeeding with the
// status recorded.
TEST_F(ApiTest, PlayoutFlagLivesInTheConferenceAndStopWhenNotPlayingIsRefused)
{
    EXPECT_EQ(VME_StopPlayout(channel_), -1);
    EXPECT_EQ(LastError(), VME_ERR_STATUS);
    EXPECT_EQ(VME_StartPlayout(channel_), 0);
    int32_t status = 0;
    ASSERT_EQ(VME_GetPlayoutStatus(channel_, &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(VME_StartPlayout(channel_), 0);
    EXPECT_EQ(LastError(), VME_ERR_STATUS);
    EXPECT_EQ(VME_StopPlayout(channel_), 0);
    ASSERT_EQ(VME_GetPlayoutStatus(channel_, &status), 0);
    EXPECT_EQ(status, 0);
}

TEST_F(ApiTest, SendTransportIsInstalledOnlyWhileNotSending)
{
    // The lambda captures nothing, so it converts to the plain function pointer that the interface
    // takes.
    auto callback = [](void *, int32_t, const uint8_t *, uint32_t, int32_t) -> int32_t { return 0; };
    int user = 0;
    EXPECT_EQ(VME_SetSendTransport(channel_, nullptr, &user), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    EXPECT_EQ(VME_SetSendTransport(channel_, callback, &user), 0);
    EXPECT_EQ(FakeStream().transportUser, &user);
    ASSERT_EQ(VME_StartSend(channel_), 0);
    // Passes a null user on purpose: had the refused call still reached the stream, the user
    // pointer checked below would no longer be the address of the local variable.
    EXPECT_EQ(VME_SetSendTransport(channel_, callback, nullptr), -1);
    EXPECT_EQ(LastError(), VME_ERR_STATUS);
    EXPECT_EQ(FakeStream().transportUser, &user);
}

// One call of VME_PacketRecvEX. The offset is added to the fixture's channel, so 1 names a slot
// that was never created, as the fixture creates just one.
struct RecvCase {
    const char *name;
    bool nullPacket;
    uint32_t length;
    uint32_t type;
    int32_t channelOffset;
    uint32_t refusal; // 0: passes the interface's checks
};

class PacketRecvTest : public ApiTest, public ::testing::WithParamInterface<RecvCase> {};

TEST_P(PacketRecvTest, InterfaceChecksOfAReceivedPacket)
{
    const RecvCase &c = GetParam();
    // One byte longer than the longest accepted packet, so that the refused length of 2001 still
    // lies within the array. The second byte is payload type 96 with the marker bit clear.
    static uint8_t packet[2001] = {0x80, 96};
    uint32_t recorded = 0;
    int32_t ret = 0;
    // Only the first and every 250th failure is recorded: repeat the call
    // until one is, bounded by one throttling period.
    for (int i = 0; i < 251; ++i) {
        // A marker that tells a silent failure from a recorded one: if the call fails and the
        // marker is still there, the failure was throttled and the loop tries again. A success
        // ends the loop at once, since nothing needs to be recorded then.
        VmeApiSetError(0xABCD);
        ret = VME_PacketRecvEX(channel_ + c.channelOffset, c.nullPacket ? nullptr : packet, c.length, c.type);
        recorded = LastError();
        if (ret == 0 || recorded != 0xABCD) {
            break;
        }
    }
    if (c.refusal != 0) {
        EXPECT_EQ(ret, -1);
        EXPECT_EQ(recorded, c.refusal);
    } else {
        // A packet that passes the interface may still fail further down, so the result is left
        // open and only the two codes of the interface's own checks are ruled out.
        EXPECT_NE(recorded, VME_ERR_INVALPARAM);
        EXPECT_NE(recorded, VME_ERR_INVALCHANNELID);
    }
}

// The lengths 2000 and 2001 stand on either side of the limit. The row with length 0 also uses
// type 1, the highest type that passes, against the refused type 2.
INSTANTIATE_TEST_SUITE_P(
    Packets, PacketRecvTest,
    ::testing::Values(RecvCase {"NullPacket", true, 12, 0, 0, VME_ERR_INVALPARAM},
                      RecvCase {"Length2001", false, 2001, 0, 0, VME_ERR_INVALPARAM},
                      RecvCase {"TypeTwo", false, 12, 2, 0, VME_ERR_INVALPARAM},
                      RecvCase {"ChannelNotCreated", false, 12, 0, 1, VME_ERR_INVALCHANNELID},
                      RecvCase {"Length2000Passes", false, 2000, 0, 0, 0},
                      RecvCase {"LengthZeroPasses", false, 0, 1, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The bounds hold wherever the failure count stands when the test starts. From zero, the first and
// the 250th call are recorded, which makes two; from 100, the calls count 101 to 400 and only 250
// is recorded, which makes one.
TEST_F(ApiTest, FailingReceivesRecordAtMostTwiceIn300Calls)
{
    const uint8_t packet[12] = {0x80};
    int recorded = 0;
    for (int i = 0; i < 300; ++i) {
        // Cleared before each call, or a code recorded once would be counted again for every
        // silent failure after it.
        VmeApiSetError(0);
        // Type 7 is refused on a channel that exists. The call must return -1 every time, also
        // when the throttle keeps the failure out of the last error.
        EXPECT_EQ(VME_PacketRecvEX(channel_, packet, sizeof(packet), 7), -1);
        recorded += LastError() == VME_ERR_INVALPARAM ? 1 : 0;
    }
    EXPECT_GE(recorded, 1);
    EXPECT_LE(recorded, 2);
}

// The call writes into the caller's record: 1000 stands nowhere in the values passed in, yet it is
// in the record afterwards and in the one read back, while the initial depth of 40 is kept.
TEST_F(ApiTest, RecvBufModeGetsDepth1000AndIsRefusedWhileListening)
{
    VME_JB_INIT_PARAMS_STRU mode {1, 40, 300, 1, {0, 0}};
    ASSERT_EQ(VME_SetRecvBufMode(channel_, &mode), 0);
    EXPECT_EQ(mode.ulMaxDepth, 1000U);
    VME_JB_INIT_PARAMS_STRU back {};
    ASSERT_EQ(VME_GetCurrentRecvBufMode(channel_, &back), 0);
    EXPECT_EQ(back.ulMaxDepth, 1000U);
    EXPECT_EQ(back.usInitDepth, 40U);
    ASSERT_EQ(VME_StartListen(channel_), 0);
    EXPECT_EQ(VME_SetRecvBufMode(channel_, &mode), -1);
    EXPECT_EQ(LastError(), VME_ERR_STATUS);
    // The channel is still listening, so this also fixes the order of the checks: a null record is
    // reported as a bad parameter before the status is looked at.
    EXPECT_EQ(VME_SetRecvBufMode(channel_, nullptr), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
}

TEST_F(ApiTest, UserIdRoundTrips)
{
    // All eight bytes of the id differ, so a cut to 32 bits or swapped halves would show in the
    // value read back.
    VME_CHANNEL_PARAMS_STRU params {0x1122334455667788ULL};
    ASSERT_EQ(VME_SetChannelParams(channel_, &params), 0);
    uint64_t id = 0;
    ASSERT_EQ(VME_GetChannelParams(channel_, &id), 0);
    EXPECT_EQ(id, params.ullUserId);
    EXPECT_EQ(VME_GetChannelParams(channel_ + 1, &id), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALCHANNELID);
}

struct DataTypeCase {
    const char *name;
    int32_t type;
    int32_t result;
    uint32_t error;
    int32_t rtcp; // what the stream was switched to; -1 untouched
};

class DataTypeTest : public ApiTest, public ::testing::WithParamInterface<DataTypeCase> {};

TEST_P(DataTypeTest, OnlyTheFourTypesAreTakenAndEachSetsRtcp)
{
    const DataTypeCase &c = GetParam();
    // Creation has already switched RTCP on, so the field is reset to -1; otherwise a row that
    // expects the stream untouched could not be told from one that switches it to 1.
    FakeStream().rtcp = -1;
    EXPECT_EQ(VME_SetChannelDataType(channel_, c.type), c.result);
    EXPECT_EQ(LastError(), c.error);
    EXPECT_EQ(FakeStream().rtcp, c.rtcp);
}

// Type 0 is what a new channel has, so setting it changes nothing and the stream is not called.
// Type 1 switches RTCP on, types 2 and 3 switch it off, and a refused type leaves it alone.
INSTANTIATE_TEST_SUITE_P(Types, DataTypeTest,
                         ::testing::Values(DataTypeCase {"SameAsCurrent", 0, 0, VME_ERR_OK, -1},
                                           DataTypeCase {"ReceiveOnly", 1, 0, VME_ERR_OK, 1},
                                           DataTypeCase {"CaptureWithoutRtcp", 2, 0, VME_ERR_OK, 0},
                                           DataTypeCase {"Neither", 3, 0, VME_ERR_OK, 0},
                                           DataTypeCase {"Four", 4, -1, VME_ERR_INVALPARAM, -1},
                                           DataTypeCase {"Negative", -1, -1, VME_ERR_INVALPARAM, -1}),
                         [](const auto &info) { return std::string(info.param.name); });

// Capture can begin after sending did. Under type 1 the start leaves the RTP restart undone; the
// later change to type 0 on the sending channel makes up for it with the codec's packet size of
// 640.
TEST_F(ApiTest, DataTypeWithCaptureOnASendingChannelStartsCapture)
{
    ASSERT_EQ(VME_SetChannelDataType(channel_, 1), 0);
    FakeStream().encoder.stCodec = Codec("opus", 96, 16000, 640);
    ASSERT_EQ(VME_StartSend(channel_), 0);
    EXPECT_EQ(FakeStream().restartPacketSize, -1); // no capture for type 1
    ASSERT_EQ(VME_SetChannelDataType(channel_, 0), 0);
    EXPECT_EQ(FakeStream().restartPacketSize, 640);
    // Without RTCP the quality figures are refused.
    ASSERT_EQ(VME_SetChannelDataType(channel_, 2), 0);
    int32_t quality = 0;
    EXPECT_EQ(VME_GetNetworkQuality(channel_, &quality), -1);
    EXPECT_EQ(LastError(), VME_ERR_STATUS);
}

TEST_F(ApiTest, EncodingSwitchReachesTheHub)
{
    EXPECT_EQ(VME_EnableEncoding(0), 0);
    EXPECT_EQ(VME_Audio_IsEncodingEnabled(), 0);
    // Any value other than 0 is meant as on: 5 goes in and the hub reports 1.
    EXPECT_EQ(VME_EnableEncoding(5), 0);
    EXPECT_EQ(VME_Audio_IsEncodingEnabled(), 1);
}

TEST_F(ApiTest, CodecListDescribesTheRegisteredCodecWithFecAndLossUnset)
{
    int32_t count = 0;
    ASSERT_EQ(VME_GetNofCodecs(&count), 0);
    ASSERT_GE(count, 1);
    VME_CODEC_PARAMS_STRU codec {};
    // Filled with a value other than the expected 0, so that the check below proves the call wrote
    // the field.
    codec.iComplexity = 2;
    VME_ENC_MODE_STRU options {};
    ASSERT_EQ(VME_GetCodecInfor(0, &codec, &options), 0);
    EXPECT_STREQ(codec.cCodecName, "opus");
    EXPECT_EQ(codec.ucFec, VME_CODEC_UNSET);
    EXPECT_EQ(codec.ucLossPercent, VME_CODEC_UNSET);
    EXPECT_EQ(codec.iComplexity, 0);
    EXPECT_EQ(VME_GetCodecInfor(-1, &codec, nullptr), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    // Valid indexes end at count - 1. Which code this refusal records is left open; only
    // VME_ERR_OK is ruled out.
    EXPECT_EQ(VME_GetCodecInfor(count, &codec, nullptr), -1);
    EXPECT_NE(LastError(), VME_ERR_OK);
}

// A send codec may not share its payload type with DTMF or redundancy, whichever was set first;
// RedundancyPtMustDifferFromCodecAndDtmf checks the same rule from the other side.
TEST_F(ApiTest, SendCodecRefusesTheDtmfAndRedPayloadTypes)
{
    VME_CODEC_PARAMS_STRU codec = Codec("opus", static_cast<int32_t>(kDtmfPt), 16000, 320);
    EXPECT_EQ(VME_SetSendCodec(channel_, &codec, nullptr), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    ASSERT_EQ(VME_SetRedundancyPT(channel_, 120), 0);
    codec.iPayloadType = 120;
    EXPECT_EQ(VME_SetSendCodec(channel_, &codec, nullptr), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    codec.iPayloadType = 96;
    // The FEC wish is not refused but replaced in the caller's own record, so a caller that reuses
    // the record passes on the unset mark and not its 1.
    codec.ucFec = 1;
    ASSERT_EQ(VME_SetSendCodec(channel_, &codec, nullptr), 0);
    EXPECT_EQ(codec.ucFec, VME_CODEC_UNSET); // changed in the caller's record
    EXPECT_EQ(FakeStream().encoder.stCodec.iPayloadType, 96);
    // Either pointer may be null, as the next test shows with options alone, but not both.
    EXPECT_EQ(VME_SetSendCodec(channel_, nullptr, nullptr), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
}

TEST_F(ApiTest, OptionsAloneLeaveTheCodecAndReadBackWithIt)
{
    VME_CODEC_PARAMS_STRU codec = Codec("opus", 96, 48000, 960);
    ASSERT_EQ(VME_SetSendCodec(channel_, &codec, nullptr), 0);
    const VME_ENC_MODE_STRU options {{1, 1}};
    ASSERT_EQ(VME_SetSendCodec(channel_, nullptr, &options), 0);
    VME_CODEC_PARAMS_STRU current {};
    VME_ENC_MODE_STRU currentOptions {};
    ASSERT_EQ(VME_GetCurrentSendCodec(channel_, &current, &currentOptions), 0);
    EXPECT_EQ(current.iSampleFreq, 48000);
    // The record set above had a loss percentage of 0 from Codec(); it comes back as the unset
    // mark.
    EXPECT_EQ(current.ucLossPercent, VME_CODEC_UNSET);
    EXPECT_EQ(currentOptions.iOption[0], 1);
    EXPECT_EQ(currentOptions.iOption[1], 1);
}

// The stored rate matters only for accepted rows; the refused ones carry a 0 that is never
// compared.
struct RecvPtCase {
    const char *name;
    const char *codec;
    int32_t pt;
    int32_t rate;
    int32_t result;
    int32_t storedRate;
};

class RecvPayloadTest : public ApiTest, public ::testing::WithParamInterface<RecvPtCase> {};

// The rate is corrected in the caller's record as well as in the stored one, so both are compared
// with the same expected value.
TEST_P(RecvPayloadTest, PayloadTypeChecksAndTheOpusRateDefault)
{
    const RecvPtCase &c = GetParam();
    VME_CODEC_PARAMS_STRU codec = Codec(c.codec, c.pt, c.rate, 320);
    EXPECT_EQ(VME_SetRecvPayloadType(channel_, &codec), c.result);
    if (c.result == 0) {
        EXPECT_EQ(codec.iSampleFreq, c.storedRate);
        VME_CODEC_PARAMS_STRU back {};
        ASSERT_EQ(VME_GetRecvCodec(channel_, &back), 0);
        EXPECT_EQ(back.iSampleFreq, c.storedRate);
        EXPECT_EQ(back.iPayloadType, c.pt);
    } else {
        EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    }
}

// Opus at 32000 falls back to 16000 while 48000 is kept, and "pcma" keeps its 8000, so the default
// touches Opus only. Payload type 128 no longer fits the seven bits RTP has for it.
INSTANTIATE_TEST_SUITE_P(Payloads, RecvPayloadTest,
                         ::testing::Values(RecvPtCase {"Opus32kBecomes16k", "opus", 96, 32000, 0, 16000},
                                           RecvPtCase {"Opus48kKept", "opus", 97, 48000, 0, 48000},
                                           RecvPtCase {"OtherCodecRateKept", "pcma", 8, 8000, 0, 8000},
                                           RecvPtCase {"Pt128", "opus", 128, 16000, -1, 0},
                                           RecvPtCase {"DtmfPt", "opus", 101, 16000, -1, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ApiTest, TimestampFormatAndRedModeTakeZeroOrOne)
{
    EXPECT_EQ(VME_SetRTPTimeStampFormat(channel_, 2), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    ASSERT_EQ(VME_SetRTPTimeStampFormat(channel_, 1), 0);
    EXPECT_EQ(FakeStream().tsFormat, 1U);
    EXPECT_EQ(VME_SetRedundancyPTMode(channel_, 2), -1);
    ASSERT_EQ(VME_SetRedundancyPTMode(channel_, 1), 0);
    EXPECT_EQ(FakeStream().redMode, 1U);
}

TEST_F(ApiTest, RedundancyPtMustDifferFromCodecAndDtmf)
{
    VME_CODEC_PARAMS_STRU codec = Codec("opus", 96, 16000, 320);
    // The codec has to be set first, or 96 would not yet be taken when the loop tries it as the
    // redundancy type.
    ASSERT_EQ(VME_SetSendCodec(channel_, &codec, nullptr), 0);
    // One value for each reason to refuse: 200 is out of range, 96 belongs to the send codec and
    // 101 to DTMF. None of them may reach the stream, which the redSet check after the loop
    // confirms.
    for (uint32_t pt : {200U, 96U, kDtmfPt}) {
        EXPECT_EQ(VME_SetRedundancyPT(channel_, pt), -1) << pt;
        EXPECT_EQ(LastError(), VME_ERR_INVALPARAM) << pt;
    }
    EXPECT_FALSE(FakeStream().redSet);
    ASSERT_EQ(VME_SetRedundancyPT(channel_, 99), 0);
    EXPECT_EQ(FakeStream().redPt, 99U);
}

struct NetateCase {
    const char *name;
    int32_t mode;
    int32_t rate;
    VME_NETATE_PARAMS_STRU expected;
};

class NetatePresetTest : public ApiTest, public ::testing::WithParamInterface<NetateCase> {};

TEST_P(NetatePresetTest, ModeAndRatePickThePreset)
{
    const NetateCase &c = GetParam();
    // The preset depends on the sample rate of the stream's encoder, so the codec is put there
    // before the mode is set. A packet of rate / 50 samples is 20 ms: 320 at 16000 Hz.
    FakeStream().encoder.stCodec = Codec("opus", 96, c.rate, c.rate / 50);
    ASSERT_EQ(VME_EnableNetATE(channel_, c.mode), 0);
    // Compares all ten values at once, so a preset that fills one of the trailing zeros fails too.
    EXPECT_EQ(std::memcmp(&FakeStream().netate, &c.expected, sizeof(c.expected)), 0);
    int32_t mode = -1;
    ASSERT_EQ(VME_GetEnableStatusOfNetATE(channel_, &mode), 0);
    EXPECT_EQ(mode, c.mode);
}

// Modes 2 and 4 share their values at 48000 Hz. At 8000 Hz mode 2 is still accepted and switched
// on, but every value after the first stays zero.
INSTANTIATE_TEST_SUITE_P(
    Presets, NetatePresetTest,
    ::testing::Values(NetateCase {"Off", 0, 48000, {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
                      NetateCase {"Mode1At16k", 1, 16000, {{1, 23000, 7000, 31000, 960, 640, 0, 0, 0, 0}}},
                      NetateCase {"Mode2At48k", 2, 48000, {{1, 64000, 32000, 112000, 2880, 960, 0, 0, 0, 0}}},
                      NetateCase {"Mode3At24k", 3, 24000, {{1, 31000, 22000, 150000, 1440, 480, 0, 0, 0, 0}}},
                      NetateCase {"Mode4At48k", 4, 48000, {{1, 64000, 32000, 112000, 2880, 960, 0, 0, 0, 0}}},
                      NetateCase {"Mode2At8kHasNoRates", 2, 8000, {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}),
    [](const auto &info) { return std::string(info.param.name); });

// Mode 2 is set first, so that a refused 5 that cleared or replaced the mode would be noticed.
TEST_F(ApiTest, NetateModeOutsideZeroToFourIsRefusedAndKeepsTheMode)
{
    ASSERT_EQ(VME_EnableNetATE(channel_, 2), 0);
    EXPECT_EQ(VME_EnableNetATE(channel_, 5), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    int32_t mode = -1;
    ASSERT_EQ(VME_GetEnableStatusOfNetATE(channel_, &mode), 0);
    EXPECT_EQ(mode, 2);
}

TEST_F(ApiTest, NetateParamsRaiseRedundancyAndSetThePacketTime)
{
    VME_NETATE_PARAMS_STRU params {{1, 30000, 7000, 50000, 960, 320, 0, 2, 500, 100}};
    ASSERT_EQ(VME_SetNetATEParams(channel_, &params), 0);
    // Entry 6 went in as 0 and is raised to 1 both in the caller's record and in the stream; no
    // packet time is set along with it.
    EXPECT_EQ(params.aiParam[6], 1);
    EXPECT_EQ(FakeStream().netate.aiParam[6], 1);
    EXPECT_EQ(FakeStream().packetTime, -1);
    // The packet time is worked out from this codec: 1920 samples at 48000 Hz are 40 ms, the value
    // expected after the second record, whose first entry is 0.
    FakeStream().encoder.stCodec = Codec("opus", 96, 48000, 1920);
    VME_NETATE_PARAMS_STRU fixed {{0, 0, 0, 0, 0, 0, 2, 0, 0, 0}};
    ASSERT_EQ(VME_SetNetATEParams(channel_, &fixed), 0);
    EXPECT_EQ(FakeStream().packetTime, 40);
    VME_NETATE_PARAMS_STRU back {};
    ASSERT_EQ(VME_GetNetATEParams(channel_, &back), 0);
    // A redundancy of 2 given by the caller is kept as it is, not brought to 1.
    EXPECT_EQ(back.aiParam[6], 2);
}

// A bandwidth that cannot carry the lowest rate twice gets no redundant
// block it would only queue; one that can (just) keeps the block.
TEST_F(ApiTest, NetateParamsRaiseNoRedundancyTheBandwidthCannotCarry)
{
    // Twice the lowest rate of 10000 is 20000, one more than the 19999 available, so entry 6 stays
    // 0. The second record has exactly 20000, which is enough.
    VME_NETATE_PARAMS_STRU narrow {{1, 10000, 10000, 19999, 640, 640, 0, 10, 950, 50}};
    ASSERT_EQ(VME_SetNetATEParams(channel_, &narrow), 0);
    EXPECT_EQ(narrow.aiParam[6], 0);
    EXPECT_EQ(FakeStream().netate.aiParam[6], 0);
    VME_NETATE_PARAMS_STRU twice {{1, 10000, 10000, 20000, 640, 320, 0, 10, 950, 50}};
    ASSERT_EQ(VME_SetNetATEParams(channel_, &twice), 0);
    EXPECT_EQ(twice.aiParam[6], 1);
    EXPECT_EQ(FakeStream().netate.aiParam[6], 1);
}

struct AppCase {
    const char *name;
    uint8_t subtype;
    bool nullData;
    uint32_t length;
    bool sending;
    int32_t result;
    uint32_t error;
};

class AppDataTest : public ApiTest, public ::testing::WithParamInterface<AppCase> {};

TEST_P(AppDataTest, AppDataChecks)
{
    const AppCase &c = GetParam();
    if (c.sending) {
        ASSERT_EQ(VME_StartSend(channel_), 0);
    }
    // As long as the longest length in the table, so the refused 1004 still describes bytes that
    // exist.
    static const uint8_t bytes[1004] = {0};
    VME_APP_DATA_STRU app {c.subtype, {'t', 'e', 's', 't'}, c.length, c.nullData ? nullptr : bytes};
    EXPECT_EQ(VME_SendAPPData(channel_, &app), c.result);
    EXPECT_EQ(LastError(), c.error);
}

// The accepted lengths are multiples of 4 from 0 to 1000, and the subtype ends at 31, the largest
// value its five bits in the RTCP packet hold. The "NotSending" row has good arguments throughout,
// so its refusal comes from the channel's state.
INSTANTIATE_TEST_SUITE_P(Apps, AppDataTest,
                         ::testing::Values(AppCase {"EmptyIsQueued", 1, false, 0, true, 0, VME_ERR_OK},
                                           AppCase {"Length1000", 31, false, 1000, true, 0, VME_ERR_OK},
                                           AppCase {"LengthSix", 1, false, 6, true, -1, VME_ERR_INVALPARAM},
                                           AppCase {"Length1004", 1, false, 1004, true, -1, VME_ERR_INVALPARAM},
                                           AppCase {"Subtype32", 32, false, 4, true, -1, VME_ERR_INVALPARAM},
                                           AppCase {"NullData", 1, true, 4, true, -1, VME_ERR_INVALPARAM},
                                           AppCase {"NotSending", 1, false, 4, false, -1, VME_ERR_STATUS}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ApiTest, AppDataWithRtcpOffIsRefusedAndASecondPendingOneFails)
{
    ASSERT_EQ(VME_StartSend(channel_), 0);
    static const uint8_t bytes[8] = {0};
    VME_APP_DATA_STRU app {1, {'t', 'e', 's', 't'}, 8, bytes};
    ASSERT_EQ(VME_SendAPPData(channel_, &app), 0);
    // The first APP packet is still waiting to go out, and the channel holds only one, so the
    // second is turned away with a code of its own and not as a bad parameter.
    EXPECT_EQ(VME_SendAPPData(channel_, &app), -1);
    EXPECT_EQ(LastError(), 0x4031U);
    // Sending goes on while RTCP is off, so the status error that follows is due to RTCP and not
    // to a stopped channel.
    ASSERT_EQ(VME_EnableRTCP(channel_, 0), 0);
    EXPECT_EQ(VME_SendAPPData(channel_, &app), -1);
    EXPECT_EQ(LastError(), VME_ERR_STATUS);
}

} // namespace
