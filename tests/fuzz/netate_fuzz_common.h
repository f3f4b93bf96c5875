// Shared by the network adaptation's fuzz targets: an adapter with the
// adaptation on over a fixed Opus send codec, and seeds it builds itself.
#ifndef DODADA_TESTS_FUZZ_NETATE_FUZZ_COMMON_H
#define DODADA_TESTS_FUZZ_NETATE_FUZZ_COMMON_H

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "audio_engine/netate/vme_adapt_netate.h"

namespace netate_fuzz {

// Gives the same settings for any channel, and 0 for success.
inline uint32_t GetCodec(int32_t, VME_CODEC_PARAMS_STRU *codec)
{
    *codec = VME_CODEC_PARAMS_STRU{};
    std::strcpy(codec->cCodecName, "opus");
    codec->iSampleFreq = 16000;
    codec->iRate = 30000;
    codec->iPacketSize = 320;
    return 0;
}

// Accepts a change but drops it, so GetCodec's answer stays fixed.
inline uint32_t SetCodec(int32_t, const VME_CODEC_PARAMS_STRU *)
{
    return 0;
}

// The caller owns the handle and ends it with VME_AdaptNetATE_Destroy; nullptr means creation
// failed.
inline VME_HANDLE MakeAdapter()
{
    const VME_NETATE_CODEC_HOOKS_STRU hooks{GetCodec, SetCodec, nullptr, nullptr};
    VME_HANDLE adapter = nullptr;
    if (VME_AdaptNetATE_Create(&adapter, 0, &hooks) != 0) {
        return nullptr;
    }
    VME_NETATE_PARAMS_STRU params{};
    const int32_t p[10] = {1, 30000, 7000, 150000, 640, 320, 2, 6, 950, 50};
    std::memcpy(params.aiParam, p, sizeof(p));
    (void)VME_AdaptNetATE_SetParams(adapter, &params);
    return adapter;
}

// The caller must keep 24 + payload within aucData.
inline VME_PACKET_STRU Rtp(uint16_t seq, uint32_t payload)
{
    VME_PACKET_STRU p{};
    // Version 2 with the extension bit and no CSRCs, so the extension starts at byte 12.
    p.aucData[0] = 0x90;
    p.aucData[1] = 111;
    p.aucData[2] = static_cast<uint8_t>(seq >> 8);
    p.aucData[3] = static_cast<uint8_t>(seq);
    // Seq 3 gives 960, stored high byte first.
    const uint32_t ts = seq * 320u;
    for (int i = 0; i < 4; ++i) {
        p.aucData[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
    }
    p.aucData[8] = 1;
    // Two-byte-header form, two words long: element 16 holds 5, element 19 holds two zero bytes,
    // and one byte pads. 4 + 8 bytes put the payload at 24.
    const uint8_t ext[] = {0x10, 0x00, 0x00, 0x02, 16, 1, 5, 19, 2, 0, 0, 0};
    std::memcpy(p.aucData + 12, ext, sizeof(ext));
    for (uint32_t i = 0; i < payload; ++i) {
        p.aucData[24 + i] = static_cast<uint8_t>(i);
    }
    p.uiLength = 24 + payload;
    return p;
}

// Replaces an existing file; the directory must already exist.
inline void WriteSeed(const std::string &path, const uint8_t *data, uint32_t length)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(data), length);
}

}  // namespace netate_fuzz

#endif
