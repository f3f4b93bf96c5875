// The video engine's JPEG decoder on arbitrary bytes from memory, into a
// fresh output and into one holding a small buffer, with the aligned
// allocator capped (capped_memory.h). With
// DODADA_FUZZ_SEED_DIR set, small pictures of every sampling kind (and the
// refused progressive, 4:4:0 and CMYK ones) are written there first as seeds.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <turbojpeg.h>

#include "capped_memory.h"
#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/jpeg_coder.h"

namespace {

void WriteSeed(const std::string &dir, const std::string &name, int width, int height, int sampling, int format,
               int flags)
{
    const int channels = tjPixelSize[format];
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * channels);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<unsigned char>((i * 7) ^ (i >> 5));
    }
    tjhandle handle = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(handle, pixels.data(), width, 0, height, format, &jpeg, &size, sampling, 75, flags) == 0) {
        std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char *>(jpeg), size);
    }
    tjFree(jpeg);
    tjDestroy(handle);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    vme_engine::SetAlignedAllocatorForTest(dodada_fuzz::CappedMalloc, dodada_fuzz::CappedFree);
    const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR");
    if (dir != nullptr) {
        WriteSeed(dir, "420_99x50.jpg", 99, 50, TJSAMP_420, TJPF_RGB, 0);
        WriteSeed(dir, "422_64x64.jpg", 64, 64, TJSAMP_422, TJPF_RGB, 0);
        WriteSeed(dir, "444_22x18.jpg", 22, 18, TJSAMP_444, TJPF_RGB, 0);
        WriteSeed(dir, "440_32x32.jpg", 32, 32, TJSAMP_440, TJPF_RGB, 0);
        WriteSeed(dir, "progressive.jpg", 48, 32, TJSAMP_420, TJPF_RGB, TJFLAG_PROGRESSIVE);
        WriteSeed(dir, "cmyk.jpg", 16, 16, TJSAMP_444, TJPF_CMYK, 0);
        WriteSeed(dir, "grey.jpg", 40, 24, TJSAMP_GRAY, TJPF_RGB, 0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    vme_engine::EncodedImage input;
    input._buffer = copy.data();
    input._size = static_cast<uint32_t>(copy.size());
    input._length = input._size;

    vme_engine::JpegDecoder decoder;
    vme_engine::RawImage fresh;
    (void)decoder.Decode(input, fresh);
    vme_engine::AlignedFree(fresh._buffer);

    vme_engine::RawImage small;
    small._buffer = static_cast<uint8_t *>(vme_engine::AlignedMalloc(64));
    small._size = small._buffer != nullptr ? 64 : 0;
    (void)decoder.Decode(input, small);
    vme_engine::AlignedFree(small._buffer);
    if (dodada_fuzz::CappedLive() != 0) {
        std::abort();  // the decoder lost a block
    }
    return 0;
}
