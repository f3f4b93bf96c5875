// A network adaptation instance on a test clock with a send codec it can
// read and change, and builders of the RTP packets it is fed.
#ifndef DODADA_TESTS_AUDIO_ENGINE_NETATE_FIXTURE_H
#define DODADA_TESTS_AUDIO_ENGINE_NETATE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio_engine/netate/vme_adapt_netate.h"

namespace netate_test {

inline uint32_t g_now = 1000;
inline uint32_t Now()
{
    return g_now;
}

// The send codec the adaptation reads and sets, with a record of sets.
struct Codec {
    VME_CODEC_PARAMS_STRU current{};
    std::vector<VME_CODEC_PARAMS_STRU> sets;
    bool failGet = false;
    bool failSet = false;
};
inline Codec g_codec;

inline uint32_t GetCodec(int32_t, VME_CODEC_PARAMS_STRU *codec)
{
    if (g_codec.failGet) {
        return 1;
    }
    *codec = g_codec.current;
    return 0;
}

inline uint32_t SetCodec(int32_t, const VME_CODEC_PARAMS_STRU *codec)
{
    if (g_codec.failSet) {
        return 1;
    }
    g_codec.current = *codec;
    g_codec.sets.push_back(*codec);
    return 0;
}

inline VME_CODEC_PARAMS_STRU Opus(int32_t rate, int32_t ratebps, int32_t frameMs)
{
    VME_CODEC_PARAMS_STRU c{};
    std::strcpy(c.cCodecName, "opus");
    c.iPayloadType = 111;
    c.iSampleFreq = rate;
    c.iChannels = 1;
    c.iRate = ratebps;
    c.iPacketSize = rate * frameMs / 1000;
    return c;
}

inline void PutBe16(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void PutBe32(uint8_t *p, uint32_t v)
{
    PutBe16(p, v >> 16);
    PutBe16(p + 2, v & 0xFFFF);
}
inline uint32_t Be16(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 8) | p[1];
}
inline uint32_t Be32(const uint8_t *p)
{
    return (Be16(p) << 16) | Be16(p + 2);
}

struct RtpSpec {
    uint16_t seq = 0;
    uint32_t ts = 0;
    uint8_t pt = 111;
    uint32_t ssrc = 0x11223344;
    uint32_t payload = 40;
    // The engine's element extension (level, user id, sequence copy).
    bool extension = false;
    uint8_t level = 0;
};

// Payload bytes carry the sequence number so blocks can be told apart.
inline VME_PACKET_STRU Rtp(const RtpSpec &s)
{
    VME_PACKET_STRU p{};
    uint8_t *d = p.aucData;
    d[0] = static_cast<uint8_t>(0x80 | (s.extension ? 0x10 : 0));
    d[1] = s.pt;
    PutBe16(d + 2, s.seq);
    PutBe32(d + 4, s.ts);
    PutBe32(d + 8, s.ssrc);
    uint32_t at = 12;
    if (s.extension) {
        // 17 bytes of elements and 3 of padding: five words.
        const uint8_t elements[20] = {16, 1, s.level, 17, 8, 1, 2, 3, 4, 5, 6, 7, 8, 19, 2,
                                      static_cast<uint8_t>(s.seq >> 8), static_cast<uint8_t>(s.seq), 0, 0, 0};
        PutBe16(d + at, 0x1000);
        PutBe16(d + at + 2, 5);
        std::memcpy(d + at + 4, elements, sizeof(elements));
        at += 4 + sizeof(elements);
    }
    for (uint32_t i = 0; i < s.payload; ++i) {
        d[at + i] = static_cast<uint8_t>(s.seq + i);
    }
    p.uiLength = at + s.payload;
    p.uiTime = g_now;
    p.u.stRtp.stExt.ucAudioLevel = s.level;
    return p;
}

// An adapter on the test clock over the codec record.
class Adapter {
public:
    explicit Adapter(int32_t channel = 0)
    {
        const VME_NETATE_CODEC_HOOKS_STRU hooks{GetCodec, SetCodec, nullptr, nullptr};
        EXPECT_EQ(VME_AdaptNetATE_Create(&handle_, channel, &hooks), 0U);
        VME_AdaptNetATE_SetClock(handle_, Now);
    }
    ~Adapter() { VME_AdaptNetATE_Destroy(handle_); }
    Adapter(const Adapter &) = delete;
    Adapter &operator=(const Adapter &) = delete;
    VME_HANDLE Get() const { return handle_; }

    // Everything the reorder buffer hands out now.
    std::vector<VME_PACKET_STRU> Drain()
    {
        std::vector<VME_PACKET_STRU> out;
        VME_PACKET_STRU p{};
        while (VME_AdaptNetATE_GetPacket(handle_, &p) == 0) {
            out.push_back(p);
        }
        return out;
    }

private:
    VME_HANDLE handle_ = nullptr;
};

inline uint16_t SeqOf(const VME_PACKET_STRU &p)
{
    return static_cast<uint16_t>(Be16(p.aucData + 2));
}

class NetateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = 1000;
        g_codec = Codec{};
        g_codec.current = Opus(16000, 30000, 20);
    }
};

}  // namespace netate_test

#endif
