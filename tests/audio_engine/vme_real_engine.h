// Test helper: the whole engine with its own modules (no fakes), on the WAV
// device running as fast as it can without files (silence in, nothing
// kept), and a send transport that keeps the packets it is handed so a
// test can wait for one that matches.
#ifndef DODADA_TESTS_AUDIO_ENGINE_VME_REAL_ENGINE_H
#define DODADA_TESTS_AUDIO_ENGINE_VME_REAL_ENGINE_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

#include "audio_engine/api/vme_api.h"
#include "audio_engine/api/vme_api_channel.h"

namespace vme_test {

inline uint32_t LastError()
{
    uint32_t code = 0xFFFF;
    (void)VME_GetLastError(&code);
    return code;
}

// Packets a channel's send transport was handed.
class PacketSink {
public:
    static int32_t Send(void *user, int32_t, const uint8_t *data, uint32_t length, int32_t type)
    {
        auto *sink = static_cast<PacketSink *>(user);
        {
            std::lock_guard<std::mutex> guard(sink->lock_);
            if (type == 0) {
                sink->rtp_.emplace_back(data, data + length);
            }
        }
        sink->changed_.notify_all();
        return 0;
    }

    // Waits (bounded) until an RTP packet satisfies match.
    bool WaitFor(const std::function<bool(const std::vector<uint8_t> &)> &match,
                 std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, limit, [&] {
            for (const auto &packet : rtp_) {
                if (match(packet)) {
                    return true;
                }
            }
            return false;
        });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::vector<uint8_t>> rtp_;
};

// RTP payload type and the payload's offset past the header, CSRCs and
// header extension (0 when the packet is too short).
inline uint8_t RtpPayloadType(const std::vector<uint8_t> &packet)
{
    return packet.size() >= 12 ? static_cast<uint8_t>(packet[1] & 0x7F) : 0xFF;
}

inline size_t RtpPayloadOffset(const std::vector<uint8_t> &packet)
{
    if (packet.size() < 12) {
        return 0;
    }
    size_t offset = 12 + 4 * static_cast<size_t>(packet[0] & 0x0F);
    if ((packet[0] & 0x10) != 0) {
        if (packet.size() < offset + 4) {
            return 0;
        }
        offset += 4 + 4 * ((static_cast<size_t>(packet[offset + 2]) << 8) | packet[offset + 3]);
    }
    return offset < packet.size() ? offset : 0;
}

// The engine's Opus description at 16 kHz with 20 ms packets.
inline VME_CODEC_PARAMS_STRU OpusCodec(int32_t payloadType)
{
    VME_CODEC_PARAMS_STRU codec {};
    (void)VME_GetCodecInfor(0, &codec, nullptr);
    codec.iPayloadType = payloadType;
    codec.iSampleFreq = 16000;
    codec.iChannels = 1;
    codec.iPacketSize = 320;
    return codec;
}

class RealEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("DODADA_AUDIO_DEVICE", "wav", 1);
        setenv("DODADA_AUDIO_PACE", pace_, 1);
        VME_INIT_PARAMS_STRU params {};
        params.iParaNum = 6;
        params.pfnRegCodec = &codecField_;
        ASSERT_EQ(VME_Init(&params), 0);
        ASSERT_EQ(VME_CreateChannel(&channel_), 0);
        ASSERT_EQ(VME_SetSendTransport(channel_, &PacketSink::Send, &sink_), 0);
        VME_CODEC_PARAMS_STRU codec = OpusCodec(96);
        ASSERT_EQ(VME_SetSendCodec(channel_, &codec, nullptr), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(VME_Terminate(), 0);
        unsetenv("DODADA_AUDIO_DEVICE");
        unsetenv("DODADA_AUDIO_PACE");
    }

    // "fast" runs the device as fast as it can; "realtime" keeps its clock.
    const char *pace_ = "fast";
    void *codecField_ = nullptr;
    PacketSink sink_;
    int32_t channel_ = -1;
};

}  // namespace vme_test

#endif
