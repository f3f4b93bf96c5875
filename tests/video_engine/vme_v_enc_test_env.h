// Test helper for the encoder channels: an engine initialised over the
// recording fake core, valid parameter records and channels configured up
// to any point.
#ifndef DODADA_TESTS_VIDEO_ENGINE_VME_V_ENC_TEST_ENV_H
#define DODADA_TESTS_VIDEO_ENGINE_VME_V_ENC_TEST_ENV_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "video_engine/api/vme_v_enc_api.h"
#include "video_engine/api/vme_v_enc_channel.h"
#include "vme_v_test_env.h"

namespace vme_test {

// Returns a complete record by value, so a test can change one member and know that the rest is
// still accepted. Clearing the whole record first gives every member not named here a defined
// zero.
inline VME_V_ENC_PARAMS ValidEncParams(uint32_t type = VME_V_ENCODER_H264_SW)
{
    VME_V_ENC_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.eCodecType = type;
    params.uiPayloadType = 96;
    params.uiWidth = 640;
    params.uiHeight = 480;
    params.fFrameRate = 30.0F;
    params.uiBitRate = 800;
    params.uiMaxBitRate = 1500;
    params.uiSendBitRate = 800;
    params.uiMaxPktLen = 1200;
    params.uiResolutionLevel = 1;
    // One resolution level is declared, so only entry 0 is filled, with the same size as the
    // picture itself.
    params.stResolutionArch[0] = {640, 480, 15, 30};
    return params;
}

inline VME_V_SEND_PARAMS ValidSendParams()
{
    VME_V_SEND_PARAMS params;
    memset(&params, 0, sizeof(params));
    // Copying at most size - 1 bytes into a cleared record leaves the last byte zero, so the
    // address stays terminated whatever its length.
    strncpy(params.szLocalIP, "127.0.0.1", sizeof(params.szLocalIP) - 1);
    strncpy(params.szRemoteIP, "127.0.0.2", sizeof(params.szRemoteIP) - 1);
    params.uiLocalPort = 5000;
    params.uiRemotePort = 6000;
    params.iTos = 46;
    return params;
}

inline VME_V_RTCP_PARAMS RtcpParams(const char *cname = "")
{
    VME_V_RTCP_PARAMS params;
    memset(&params, 0, sizeof(params));
    strncpy(params.szRtcpCName, cname, sizeof(params.szRtcpCName) - 1);
    return params;
}

// Fixture with a running engine over the fake core. Tests create channels through it and read back
// what reached the engine with CallsSince and LastArgs.
class VmeVEncoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
    }
    void TearDown() override
    {
        // The engine goes first, since its teardown deletes remaining channels through the channel
        // operations; only then are the hooks and the adapt mode, which outlive a single test, put
        // back.
        ExitCompletely();
        VmeVSetChannelOps(nullptr);
        VmeVSetEncoderPeers(nullptr);
        VME_V_Engine_SetNetAdaptMode(0);
    }
    std::string ApiLog() const
    {
        return ReadWholeFile(folder_.File("vme_v_log_api.txt"));
    }
    VME_V_ENC_HANDLE Create(uint32_t dataType = VME_V_DATATYPE_RTP_RTCP, uint32_t external = 0)
    {
        VME_V_ENC_HANDLE handle = nullptr;
        EXPECT_EQ(0U, VME_V_Encoder_Create(&handle, external, dataType));
        return handle;
    }
    // The public handle is an untyped pointer to the channel record, so the cast holds only for
    // handles of encoder channels that still exist.
    static VME_V_ENC_CHANNEL_HANDLE *Record(VME_V_ENC_HANDLE handle)
    {
        return static_cast<VME_V_ENC_CHANNEL_HANDLE *>(handle);
    }
    static int32_t Channel(VME_V_ENC_HANDLE handle)
    {
        return Record(handle)->iChannelId;
    }
    // A channel of the type with everything it needs to start.
    VME_V_ENC_HANDLE Configured(uint32_t dataType = VME_V_DATATYPE_RTP_RTCP)
    {
        // The data type decides what is set: an RTCP-only channel gets no encoder parameters, an
        // RTP-only one no RTCP name, and each gets send parameters.
        VME_V_ENC_HANDLE handle = Create(dataType);
        if (dataType != VME_V_DATATYPE_ONLY_RTCP) {
            VME_V_ENC_PARAMS params = ValidEncParams();
            EXPECT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
        }
        if (dataType != VME_V_DATATYPE_ONLY_RTP) {
            VME_V_RTCP_PARAMS rtcp = RtcpParams("cam");
            EXPECT_EQ(0U, VME_V_Encoder_SetRtcpParams(handle, &rtcp));
        }
        const VME_V_SEND_PARAMS send = ValidSendParams();
        EXPECT_EQ(0U, VME_V_Encoder_SetSendParams(handle, &send));
        return handle;
    }
    // The names of the recorded calls from the first call named first on,
    // keeping only those in the filter list (all when empty).
    std::vector<std::string> CallsSince(size_t from, const std::vector<std::string> &keep = {}) const
    {
        std::vector<std::string> names;
        // One copy of the list is searched, so calls recorded meanwhile do not disturb the loop. A
        // start at or past its end gives an empty result.
        const std::vector<FakeCall> calls = core_.Calls();
        for (size_t index = from; index < calls.size(); ++index) {
            bool wanted = keep.empty();
            for (const std::string &name : keep) {
                wanted = wanted || calls[index].name == name;
            }
            if (wanted) {
                names.push_back(calls[index].name);
            }
        }
        return names;
    }
    // The arguments of the last recorded call of op.
    std::vector<int64_t> LastArgs(const std::string &op) const
    {
        // Later matches overwrite earlier ones. An operation that was never called gives an empty
        // list, just like one recorded without arguments.
        std::vector<int64_t> args;
        for (const FakeCall &call : core_.Calls()) {
            if (call.name == op) {
                args = call.args;
            }
        }
        return args;
    }

    // Members are initialised in the order of declaration and record_ takes its path from folder_,
    // so folder_ must stay above it.
    TempFolder folder_;
    FakeVideoCore core_;
    VME_V_ENGINE_INIT_PARAMS record_ = InitRecord(folder_.Path());
};

}  // namespace vme_test

#endif
