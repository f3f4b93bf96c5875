// Test helper for the decoder channels: the encoder fixture (engine over the
// recording fake core) with decoder records and channels configured up to
// any point.
#ifndef DODADA_TESTS_VIDEO_ENGINE_VME_V_DEC_TEST_ENV_H
#define DODADA_TESTS_VIDEO_ENGINE_VME_V_DEC_TEST_ENV_H

#include <gtest/gtest.h>
#include <string.h>

#include "video_engine/api/vme_v_dec_api.h"
#include "video_engine/api/vme_v_dec_channel.h"
#include "vme_v_enc_test_env.h"

namespace vme_test {

// The memset makes fields not set here reach the setter as 0. The TMMBR values keep the order
// minimum 100, rate 800, maximum 1500. The struct comes back by value, so a test can bend single
// fields.
inline VME_V_DEC_PARAMS ValidDecParams(uint32_t type = VME_V_DECODER_H264_SW, uint32_t payloadType = 96)
{
    VME_V_DEC_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.eCodecType = type;
    params.uiPayloadType = payloadType;
    params.uiMaxWidth = 1280;
    params.uiMaxHeight = 720;
    params.uiTMMBRBitRate = 800;
    params.uiTMMBRMinBitRate = 100;
    params.uiTMMBRMaxBitRate = 1500;
    return params;
}

class VmeVDecoderTest : public VmeVEncoderTest {
protected:
    // A failed create is recorded but does not stop the test; the caller then gets whatever the
    // call left in handle, which starts as nullptr.
    VME_V_DEC_HANDLE CreateDec(uint32_t dataType = VME_V_DATATYPE_RTP_RTCP, uint32_t external = 0)
    {
        VME_V_DEC_HANDLE handle = nullptr;
        EXPECT_EQ(0U, VME_V_Decoder_Create(&handle, external, dataType));
        return handle;
    }
    // The opaque handle points at the channel record itself, so the cast is enough. It must be a
    // live handle, since nothing is checked here.
    static VME_V_DEC_CHANNEL_HANDLE *Dec(VME_V_DEC_HANDLE handle)
    {
        return static_cast<VME_V_DEC_CHANNEL_HANDLE *>(handle);
    }
    static int32_t DecChannel(VME_V_DEC_HANDLE handle)
    {
        return Dec(handle)->iChannelId;
    }
    VME_V_DEC_HANDLE ConfiguredDec(uint32_t dataType = VME_V_DATATYPE_RTP_RTCP, uint32_t external = 0)
    {
        VME_V_DEC_HANDLE handle = CreateDec(dataType, external);
        // An RTCP-only channel is returned as created, without codec parameters.
        if (dataType != VME_V_DATATYPE_ONLY_RTCP) {
            const VME_V_DEC_PARAMS params = ValidDecParams();
            EXPECT_EQ(0U, VME_V_Decoder_SetParams(handle, &params));
        }
        return handle;
    }
};

}  // namespace vme_test

#endif
