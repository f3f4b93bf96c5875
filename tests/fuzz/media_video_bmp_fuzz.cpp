// Arbitrary bytes into the capture's BMP reader, as the content of a picture
// file: the probe without a buffer, then the copy into a buffer of exactly
// the size the probe reported (and one byte short, which must copy nothing).
// Every call gets exactly the input's bytes, so a read past them is caught.
// With DODADA_FUZZ_SEED_DIR set, 24-bit pictures (and one 16-bit and one
// top-down header) are written there first as seeds.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "media_layer/video/media_video_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes &b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes &b, uint32_t v)
{
    Put16(b, v & 0xFFFFU);
    Put16(b, v >> 16);
}

Bytes Bmp(uint32_t width, uint32_t height, uint16_t bits)
{
    const uint32_t pixels = width * (height & 0x7FFFFFFFU) * bits / 8;
    Bytes b;
    b.push_back('B');
    b.push_back('M');
    Put32(b, 54 + pixels);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, width);
    Put32(b, height);
    Put16(b, 1);
    Put16(b, bits);
    for (int i = 0; i < 6; ++i) {
        Put32(b, 0);
    }
    for (uint32_t i = 0; i < pixels; ++i) {
        b.push_back(static_cast<uint8_t>(i * 7));
    }
    return b;
}

void WriteSeeds()
{
    const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR");
    if (dir == nullptr || dir[0] == '\0') {
        return;
    }
    const Bytes seeds[] = {Bmp(16, 16, 24), Bmp(96, 96, 24), Bmp(3, 5, 24), Bmp(16, 16, 16),
                           Bmp(16, static_cast<uint32_t>(-16), 24)};
    int n = 0;
    for (const Bytes &seed : seeds) {
        std::ofstream out(std::string(dir) + "/bmp_" + std::to_string(n++), std::ios::binary);
        out.write(reinterpret_cast<const char *>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    WriteSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > UINT32_MAX) {
        return 0;
    }
    Bytes input(data, data + size);
    VideoBmpInfo info{};
    if (VideoBmpParse(input.data(), static_cast<uint32_t>(input.size()), nullptr, 0, &info) != 0) {
        return 0;
    }
    const size_t need = static_cast<size_t>(info.uiWidth) * info.uiHeight * 3;
    Bytes out(need, 0);
    (void)VideoBmpParse(input.data(), static_cast<uint32_t>(input.size()), out.data(),
                        static_cast<uint32_t>(out.size()), &info);
    if (need > 1) {
        Bytes shorter(need - 1, 0);
        (void)VideoBmpParse(input.data(), static_cast<uint32_t>(input.size()), shorter.data(),
                            static_cast<uint32_t>(shorter.size()), &info);
        for (uint8_t byte : shorter) {
            if (byte != 0) {
                std::abort();  // a buffer too short for the picture gets nothing
            }
        }
    }
    return 0;
}
