// Test helper: BMP files written at test time (any size, bit count and
// height sign, optionally cut short) with a pixel pattern that differs per
// position and channel, and the pixels ffmpeg decodes from such a file.
#ifndef DODADA_TESTS_MEDIA_LAYER_MEDIA_VIDEO_CAPTURE_FIXTURE_H
#define DODADA_TESTS_MEDIA_LAYER_MEDIA_VIDEO_CAPTURE_FIXTURE_H

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace media_test {

struct BmpShape {
    uint32_t width;
    int32_t height;     // negative: a top-down bitmap
    uint16_t bits;      // bits per pixel
    int64_t cut = 0;    // bytes dropped from the end
};

inline void BmpPut16(std::vector<uint8_t> &b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void BmpPut32(std::vector<uint8_t> &b, uint32_t v)
{
    BmpPut16(b, v & 0xFFFFU);
    BmpPut16(b, v >> 16);
}

// The bytes of a BMP: 54-byte headers, then rows without padding (the
// widths used are multiples of 4 or the rows are what the reader expects).
inline std::vector<uint8_t> MakeBmp(const BmpShape &shape)
{
    const uint32_t rows = static_cast<uint32_t>(shape.height < 0 ? -shape.height : shape.height);
    const uint32_t pixels = shape.width * rows * shape.bits / 8;
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    BmpPut32(b, 54 + pixels);
    BmpPut32(b, 0);
    BmpPut32(b, 54);
    BmpPut32(b, 40);
    BmpPut32(b, shape.width);
    BmpPut32(b, static_cast<uint32_t>(shape.height));
    BmpPut16(b, 1);
    BmpPut16(b, shape.bits);
    BmpPut32(b, 0);
    BmpPut32(b, pixels);
    for (int i = 0; i < 4; ++i) {
        BmpPut32(b, 0);
    }
    for (uint32_t i = 0; i < pixels; ++i) {
        const uint32_t pixel = i / 3;
        b.push_back(static_cast<uint8_t>((pixel % shape.width) * 3 + (pixel / shape.width) * 7 + (i % 3) * 85));
    }
    if (shape.cut > 0) {
        b.resize(b.size() - static_cast<size_t>(shape.cut));
    }
    return b;
}

inline void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ffmpeg's decode of the file as top-down bgr24 rows; empty on failure.
inline std::vector<uint8_t> FfmpegBgr24(const std::string &path)
{
    const std::string command =
        "ffmpeg -v error -nostdin -i '" + path + "' -f rawvideo -pix_fmt bgr24 - 2>/dev/null";
    std::vector<uint8_t> out;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    uint8_t chunk[65536];
    size_t n = 0;
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
        out.insert(out.end(), chunk, chunk + n);
    }
    if (pclose(pipe) != 0) {
        out.clear();
    }
    return out;
}

}  // namespace media_test

#endif
