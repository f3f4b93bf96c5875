// The stream object: packets routed by type, layered sending switched on
// and off, and the operations-table entries over a real object.
#include <gtest/gtest.h>

#include <cstring>

#include "audio_engine/codec/codec_registry.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/stream/vme_stream.h"

namespace {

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
        EXPECT_EQ(VME_Stream_PutPacket(stream_, Take(2, 20)), VME_STREAM_ERR_PACKET_TYPE);
        EXPECT_EQ(VME_Stream_PutPacket(stream_, Take(VME_PACKET_TYPE_RTCP, 3)), 0u) << "a bad report is only logged";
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
    ASSERT_EQ(VME_Stream_EnableSvc(stream_, 1), 0u);
    EXPECT_EQ(stream_->pstHigh, high) << "made once";
    EXPECT_EQ(stream_->pstMiddle, middle);
    EXPECT_EQ(VME_Stream_SendOfLayer(stream_, 0), middle);
    EXPECT_EQ(VME_Stream_SendOfLayer(stream_, 1), high);
    EXPECT_EQ(VME_Stream_SendOfLayer(stream_, -1), stream_->pstBase);
    ASSERT_EQ(VME_Stream_EnableSvc(stream_, 0), 0u);
    ASSERT_EQ(VME_Stream_EnableSvc(stream_, 0), 0u);
    EXPECT_EQ(stream_->pstHigh, nullptr);
    EXPECT_EQ(VME_Stream_PutFrameTo(stream_, nullptr, 0, 0), -1) << "no high stream";
}

TEST_F(StreamObject, EventPayloadTypeChecked)
{
    EXPECT_EQ(VME_Stream_Set2833Pt(stream_, 95), VME_STREAM_ERR_PARAM);
    EXPECT_EQ(VME_Stream_Set2833Pt(stream_, 128), VME_STREAM_ERR_PARAM);
    ASSERT_EQ(VME_Stream_Set2833Pt(stream_, 120), 0u);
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
    ASSERT_EQ(VME_Codec_Mgr_GetDefaultParams(&record.stCodec, nullptr), 0u);
    ASSERT_EQ(VME_Stream_OpsSetEncoder(stream_, -1, &record), 0u);
    VME_ENCODER_RECORD_STRU read {};
    ASSERT_EQ(VME_Stream_OpsGetEncoder(stream_, -1, &read), 0u);
    EXPECT_STREQ(read.stCodec.cCodecName, "opus");
    EXPECT_EQ(read.iWord1, -1);
    EXPECT_EQ(VME_Stream_OpsGetEncoder(stream_, 1, &read), VME_STREAM_ERR_NULL) << "no high layer";
    EXPECT_EQ(VME_Stream_OpsJbPacketCount(stream_), 0);
}

}  // namespace
