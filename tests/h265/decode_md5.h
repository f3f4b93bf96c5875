// Test helper: a whole stream through the own H.265 decoder as per-picture
// MD5s of the cropped planes (the form of ffmpeg's framemd5 muxer), by
// access units through IVL265D_DecodeAU or in chunks through
// IVL265D_DecodeFrame (with or without each picture's POC), each followed
// by the drain. An error ends the list with "error <code>", a picture
// without planes stands as "no planes".
#ifndef DODADA_TESTS_H265_DECODE_MD5_H
#define DODADA_TESTS_H265_DECODE_MD5_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "annexb_split.h"
#include "decoder_host.h"
#include "plane_md5.h"

namespace h265_test {

inline std::string OutputMd5(const IVL265D_OUTARGS &out)
{
    if (out.apucPlane[0] == nullptr) {
        return "no planes";
    }
    const uint8_t *planes[3] = {out.apucPlane[0], out.apucPlane[1], out.apucPlane[2]};
    const int strides[3] = {static_cast<int>(out.uiYStride), static_cast<int>(out.uiUVStride),
                            static_cast<int>(out.uiUVStride)};
    return dodada_fixture::PlanesMd5(planes, strides, static_cast<int>(out.uiDecWidth),
                                     static_cast<int>(out.uiDecHeight));
}

// One picture as it left: its POC and MD5.
struct PocMd5 {
    int32_t poc;
    std::string md5;
};

// One access unit per IVL265D_DecodeAU call, then the drain.
inline std::vector<PocMd5> DecodeAccessUnitsWithPoc(DecoderHost &host, const std::vector<uint8_t> &stream)
{
    std::vector<PocMd5> pictures;
    for (const std::vector<uint8_t> &au : dodada_fixture::SplitAccessUnits(stream, dodada_fixture::VideoCodec::H265)) {
        const uint32_t result = host.DecodeAU(au);
        if (result != 0) {
            pictures.push_back({-1, "error " + std::to_string(result)});
            return pictures;
        }
        if (host.out.eDecodeStatus == 0) {
            pictures.push_back({host.out.iPoc, OutputMd5(host.out)});
        }
    }
    for (int guard = 0; guard < 64; ++guard) {
        if (host.DecodeFrame(nullptr, 0, 1) != 0 || host.out.eDecodeStatus != 0) {
            break;
        }
        pictures.push_back({host.out.iPoc, OutputMd5(host.out)});
    }
    return pictures;
}

// The MD5s of pictures taken with their POCs, in order.
inline std::vector<std::string> Md5sOf(std::vector<PocMd5> pictures)
{
    std::vector<std::string> md5;
    for (PocMd5 &p : pictures) {
        md5.push_back(std::move(p.md5));
    }
    return md5;
}

inline std::vector<std::string> DecodeByAccessUnits(DecoderHost &host, const std::vector<uint8_t> &stream)
{
    return Md5sOf(DecodeAccessUnitsWithPoc(host, stream));
}

// The stream in chunks of 4000 bytes through IVL265D_DecodeFrame.
inline std::vector<PocMd5> DecodeByChunksWithPoc(DecoderHost &host, const std::vector<uint8_t> &stream)
{
    std::vector<PocMd5> pictures;
    constexpr size_t kChunk = 4000;
    for (size_t start = 0; start < stream.size(); start += kChunk) {
        const size_t size = std::min(kChunk, stream.size() - start);
        size_t pos = 0;
        for (int guard = 0; pos < size && guard < 64; ++guard) {
            const uint32_t result = host.DecodeFrame(stream.data() + start + pos, size - pos);
            if (result == 1) {
                break;
            }
            if (result != 0) {
                pictures.push_back({-1, "error " + std::to_string(result)});
                return pictures;
            }
            pictures.push_back({host.out.iPoc, OutputMd5(host.out)});
            pos += static_cast<size_t>(host.out.iBytesUsed);
        }
    }
    for (int guard = 0; guard < 64; ++guard) {
        if (host.DecodeFrame(nullptr, 0, 1) != 0 || host.out.eDecodeStatus != 0) {
            break;
        }
        pictures.push_back({host.out.iPoc, OutputMd5(host.out)});
    }
    return pictures;
}

inline std::vector<std::string> DecodeByChunks(DecoderHost &host, const std::vector<uint8_t> &stream)
{
    return Md5sOf(DecodeByChunksWithPoc(host, stream));
}

}  // namespace h265_test

#endif
