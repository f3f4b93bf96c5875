// The stream object: packets routed by type, layered sending switched on
// and off, and the operations-table entries over a real object.
#include <gtest/gtest.h>

#include <cstring>

#include "audio_engine/codec/codec_registry.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/stream/vme_stream.h"

namespace {

// Exercises one real stream per test, together with the codec manager and a four-packet pool it
// relies on. SetUp builds codec manager, built-in codecs, pool and stream in that order, and stops
// at the first failure. TearDown destroys the stream before the pool and the codec manager, then
// expects no engine memory to be live, so each test is also a leak check. The tests drive the
// stream through its functions and then read its send and receive members directly to see what
// changed.
class StreamObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VME_Codec_Mgr_Create(nullptr), 0u);
        ASSERT_EQ(VME_Codec_Mgr_CallBackRegCodec(nullptr), 0u);
        ASSERT_EQ(VME_PacketPool_Create(&pool_, 4), 0);
        ASSERT_EQ(VME_Stream_Create(&stream_, 1, 0xABCD, 0), 0u);
    }
    void TearDown() override
    {
        VME_Stream_Destroy(stream_);
        VME_PacketPool_Destroy(pool_);
        (void)VME_Codec_Mgr_Delete();
        EXPECT_EQ(VME_OS_LiveCount(VME_OS_RES_MEMORY), 0);
    }
    // Only the type and length are set; the payload keeps whatever the pool buffer held, so tests
    // may rely on those two fields alone. The packet is handed on to VME_Stream_PutPacket, which
    // gives it back to the pool even on refusal, so callers here never free it.
    VME_PACKET_STRU *Take(uint32_t type, uint32_t length)
    {
        VME_PACKET_STRU *packet = nullptr;
        EXPECT_EQ(VME_Packet_GetEmptyPack(pool_, &packet), 0);
        packet->uiPacketType = type;
        packet->uiLength = length;
        return packet;
    }
    VME_PacketPool *pool_ = nullptr;
    VME_STREAM_STRU *stream_ = nullptr;
};

TEST_F(StreamObject, PacketsAreRoutedByTypeAndAlwaysFreed)
{
    // Each refused packet must return to the four-packet pool.
    for (int i = 0; i < 8; ++i) {
        // Eight rounds take 24 packets from a pool of four. If one of these three paths kept its
        // packet, the pool would be empty by the fifth round and Take would fail.
        EXPECT_EQ(VME_Stream_PutPacket(stream_, Take(2, 20)), VME_STREAM_ERR_PACKET_TYPE);
        EXPECT_EQ(VME_Stream_PutPacket(stream_, Take(VME_PACKET_TYPE_RTCP, 3)), 0u) << "a bad report is only logged";
        // Three bytes cannot hold the 12-byte fixed RTP header, so parsing fails. Unlike the bad
        // report above, this error does reach the caller.
        EXPECT_EQ(VME_Stream_PutPacket(stream_, Take(VME_PACKET_TYPE_RTP, 3)), VME_RECV_ERR_PARSE);
    }
}

TEST_F(StreamObject, LayeredSendingTwiceOnOrOffIsHarmless)
{
    ASSERT_EQ(VME_Stream_EnableSvc(stream_, 1), 0u);
    VME_STREAM_SEND_STRU *high = stream_->pstHigh;
    VME_STREAM_SEND_STRU *middle = stream_->pstMiddle;
    ASSERT_NE(high, nullptr);
    ASSERT_NE(middle, nullptr);
    // A second enable must keep the existing send streams. Making new ones would lose their state
    // and leave saved pointers such as high and middle dangling.
    ASSERT_EQ(VME_Stream_EnableSvc(stream_, 1), 0u);
    EXPECT_EQ(stream_->pstHigh, high) << "made once";
    EXPECT_EQ(stream_->pstMiddle, middle);
    // Layer numbers do not follow the order of quality from zero: 0 is the middle stream, 1 the
    // high one, and -1 selects the base stream.
    EXPECT_EQ(VME_Stream_SendOfLayer(stream_, 0), middle);
    EXPECT_EQ(VME_Stream_SendOfLayer(stream_, 1), high);
    EXPECT_EQ(VME_Stream_SendOfLayer(stream_, -1), stream_->pstBase);
    ASSERT_EQ(VME_Stream_EnableSvc(stream_, 0), 0u);
    // The second disable finds the layers already gone and must still report success.
    ASSERT_EQ(VME_Stream_EnableSvc(stream_, 0), 0u);
    EXPECT_EQ(stream_->pstHigh, nullptr);
    EXPECT_EQ(VME_Stream_PutFrameTo(stream_, nullptr, 0, 0), -1) << "no high stream";
}

TEST_F(StreamObject, EventPayloadTypeChecked)
{
    // 95 and 128 lie just outside 96..127, the range RTP leaves for dynamic payload types.
    EXPECT_EQ(VME_Stream_Set2833Pt(stream_, 95), VME_STREAM_ERR_PARAM);
    EXPECT_EQ(VME_Stream_Set2833Pt(stream_, 128), VME_STREAM_ERR_PARAM);
    ASSERT_EQ(VME_Stream_Set2833Pt(stream_, 120), 0u);
    // One call has to update both directions, since received events are recognised and sent events
    // are marked by separate copies of the number.
    EXPECT_EQ(stream_->pstRecv->ucEventPt, 120);
    EXPECT_EQ(stream_->pstBase->ucEventPt, 120);
}

TEST_F(StreamObject, EncoderThroughTheTableEntries)
{
    VME_ENCODER_RECORD_STRU record {};
    EXPECT_EQ(VME_Stream_OpsGetEncoder(stream_, -1, &record), VME_SEND_ERR_NO_ENCODER);
    record.stCodec = VME_CODEC_PARAMS_STRU {};
    std::strcpy(record.stCodec.cCodecName, "opus");
    record.stCodec.iSampleFreq = 16000;
    // Name and sampling rate are the only fields filled in by hand; the defaults call completes
    // the record before it is given to the stream.
    ASSERT_EQ(VME_Codec_Mgr_GetDefaultParams(&record.stCodec, nullptr), 0u);
    ASSERT_EQ(VME_Stream_OpsSetEncoder(stream_, -1, &record), 0u);
    VME_ENCODER_RECORD_STRU read {};
    ASSERT_EQ(VME_Stream_OpsGetEncoder(stream_, -1, &read), 0u);
    EXPECT_STREQ(read.stCodec.cCodecName, "opus");
    // The record was zeroed before the read, so the -1 must have been written by the call.
    EXPECT_EQ(read.iWord1, -1);
    // Layered sending was never enabled, so layer 1 has no send stream. That gives a different
    // code from the base stream at the top, which exists but has no encoder yet.
    EXPECT_EQ(VME_Stream_OpsGetEncoder(stream_, 1, &read), VME_STREAM_ERR_NULL) << "no high layer";
    EXPECT_EQ(VME_Stream_OpsJbPacketCount(stream_), 0);
}

TEST_F(StreamObject, ApplicationDataOneAtATime)
{
    const uint8_t data[4] = {1, 2, 3, 4};
    const VME_APP_DATA_STRU app {1, {'T', 'E', 'S', 'T'}, sizeof(data), data};
    VME_Stream_EnableRtcp(stream_, 1);
    // Success means the data is held for a later report, not that it has left. Until then the slot
    // is taken and a second request is refused.
    ASSERT_EQ(VME_Stream_SendAPPData(stream_, &app), 0u);
    EXPECT_EQ(VME_Stream_SendAPPData(stream_, &app), VME_STREAM_ERR_NO_RTCP) << "one still pending";
    VME_PACKET_STRU packet {};
    // The same code serves for a block still pending and for a missing peer, so a caller cannot
    // tell the two apart by the result.
    EXPECT_EQ(VME_Stream_RtcpPacket(stream_, &packet, 1000), VME_STREAM_ERR_NO_RTCP) << "no peer to report to";
}

TEST_F(StreamObject, DigitsGoInBandOrAsEventsByMode)
{
    ASSERT_EQ(VME_Stream_DtmfSend(stream_, 0, 3), 0u);
    // In-band tones and telephone events are counted separately: mode 0 raises lToneDigitCount
    // only, mode 1 raises lDigitCount.
    EXPECT_EQ(stream_->pstBase->lToneDigitCount, 1);
    EXPECT_EQ(stream_->pstBase->lDigitCount, 0);
    ASSERT_EQ(VME_Stream_DtmfSend(stream_, 1, 3), 0u);
    EXPECT_EQ(stream_->pstBase->lDigitCount, 1);
    EXPECT_EQ(VME_Stream_DtmfSend(stream_, 1, 16), VME_SEND_ERR_PARAM) << "events are 0..15";
    EXPECT_EQ(VME_Stream_DtmfSend(nullptr, 0, 3), VME_STREAM_ERR_NULL);
}

TEST_F(StreamObject, SentStreamUserInfoIsTheSessionUserAtItsUpLinkVolume)
{
    VME_Stream_SetUserId(stream_, 0x1122334455667788ULL);
    VME_USER_ENTRY_STRU entries[2] {};
    // Starts at 9 so that the zero checked below must come from the call, which has to write the
    // count even when it adds nothing.
    uint32_t added = 9;
    ASSERT_EQ(VME_Stream_OpsGetUserInfo(stream_, VME_USERINFO_UP, entries, 2, &added), 0u);
    EXPECT_EQ(added, 0u) << "no frame sent yet";
    // Without the processing hub the meter reads silence.
    VME_Stream_StoreUpUserInfo(stream_);
    ASSERT_EQ(VME_Stream_OpsGetUserInfo(stream_, VME_USERINFO_UP, entries, 2, &added), 0u);
    ASSERT_EQ(added, 1u);
    EXPECT_EQ(entries[0].ullUserId, 0x1122334455667788ULL);
    EXPECT_EQ(entries[0].ucEnergy, 0);
    // Ten loud frames fill the window: -6 dBov is volume 90.
    for (int i = 0; i < 10; ++i) {
        VME_StreamSend_StoreUserInfo(stream_->pstBase, 6);
    }
    ASSERT_EQ(VME_Stream_OpsGetUserInfo(stream_, VME_USERINFO_UP, entries, 2, &added), 0u);
    ASSERT_EQ(added, 1u);
    EXPECT_EQ(entries[0].ucEnergy, 90);
    // A capacity of zero is not an error: the call succeeds and reports no entries, although one
    // was available a moment ago.
    EXPECT_EQ(VME_Stream_OpsGetUserInfo(stream_, VME_USERINFO_UP, entries, 0, &added), 0u);
    EXPECT_EQ(added, 0u) << "no room";
    // The down-link window is the receive stream's own.
    ASSERT_EQ(VME_Stream_OpsGetUserInfo(stream_, VME_USERINFO_DOWN, entries, 2, &added), 0u);
    EXPECT_EQ(added, 0u);
}

TEST_F(StreamObject, OnlyTheBaseStreamTracesItsInput)
{
    EXPECT_EQ(stream_->pstBase->ucPrimary, 1);
    // The layer streams are made later than the base stream, and their flag must stay 0 so that
    // only one of the three counts as primary.
    ASSERT_EQ(VME_Stream_EnableSvc(stream_, 1), 0u);
    EXPECT_EQ(stream_->pstHigh->ucPrimary, 0);
    EXPECT_EQ(stream_->pstMiddle->ucPrimary, 0);
}

TEST_F(StreamObject, AdjustFiguresNeedDecodedPackets)
{
    int32_t net = -1;
    int32_t total = -1;
    int32_t count = -1;
    EXPECT_EQ(VME_Stream_GetJBAdjustFig(stream_, &net, &total, &count), VME_RECV_ERR_JB) << "nothing decoded";
    // A null output pointer and a null stream give the same code as having nothing decoded, so the
    // code alone does not name the cause.
    EXPECT_EQ(VME_Stream_GetJBAdjustFig(stream_, nullptr, &total, &count), VME_RECV_ERR_JB);
    EXPECT_EQ(VME_Stream_GetJBAdjustFig(nullptr, &net, &total, &count), VME_RECV_ERR_JB);
    EXPECT_EQ(VME_Ops_Default()->pfnStreamGetJbAdjustFig(stream_, &net, &total, &count), VME_RECV_ERR_JB)
        << "the table entry forwards to the stream";
}

}  // namespace
