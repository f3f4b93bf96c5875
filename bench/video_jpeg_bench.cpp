// The video engine's JPEG glue against TurboJPEG on the same pictures:
// I420 to JPEG (libjpeg's default quality 75, 4:2:0) and 4:2:0 JPEG back to
// I420. The glue writes the JPEG over its input, so both sides copy the
// picture into their input buffer first.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "ratio_report.h"
#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/jpeg_coder.h"

namespace {

using namespace vme_engine;

using dodada_bench::Pair;

// The glue's encoder is given no quality in this bench, so the reference has to use the glue's
// default for both to do equal work. The JPEG that both sides decode is made with it too.
constexpr int kQuality = 75;

struct Picture {
    int width;
    int height;
    std::vector<uint8_t> i420;
    std::vector<uint8_t> work;
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> decoded;
    // Kept here rather than in the callable, so the same image object is passed to every decode.
    RawImage decodedImage;
    tjhandle compressor;
    tjhandle decompressor;
};

Picture *MakePicture(int width, int height)
{
    auto *p = new Picture();
    p->width = width;
    p->height = height;
    p->i420.resize(static_cast<size_t>(width) * height * 3 / 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A diagonal ramp with a fine texture of 0 to 15 on top, wrapping at 256: x = 10, y =
            // 5 gives 5 + 2 = 7.
            p->i420[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>((x + y) / 3 + ((x * y) & 15));
        }
    }
    for (size_t i = static_cast<size_t>(width) * height; i < p->i420.size(); ++i) {
        // Both chroma planes stay near neutral, cycling through 100 to 128.
        p->i420[i] = static_cast<uint8_t>(100 + (i % 29));
    }
    p->work.resize(p->i420.size());
    p->decoded.resize(p->i420.size());
    p->compressor = tjInitCompress();
    p->decompressor = tjInitDecompress();
    // A null pointer makes TurboJPEG allocate the output itself, which is why it goes back through
    // tjFree once the bytes are copied into the vector.
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompressFromYUV(p->compressor, p->i420.data(), width, 1, height, TJSAMP_420, &jpeg, &size, kQuality, 0) !=
        0) {
        fprintf(stderr, "reference compression failed\n");
    }
    p->jpeg.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    return p;
}

void RegisterSize(int width, int height)
{
    Picture *p = MakePicture(width, height);  // lives as long as the process
    std::string tag = "_";  // appended: GCC 12 at -O3 misreads "x" + string
    tag += std::to_string(width);
    tag += 'x';
    tag += std::to_string(height);
    Pair(
        "jpeg_encode" + tag,
        [p] {
            memcpy(p->work.data(), p->i420.data(), p->i420.size());
            RawImage image;
            image._buffer = p->work.data();
            image._width = static_cast<uint32_t>(p->width);
            image._height = static_cast<uint32_t>(p->height);
            image._size = static_cast<uint32_t>(p->work.size());
            image._length = image._size;
            // The encoder object is built on every iteration and its cost is counted, while the
            // reference reuses one compressor handle.
            JpegEncoder encoder;
            benchmark::DoNotOptimize(encoder.Encode(image));
        },
        [p] {
            // TurboJPEG leaves its source unchanged; the copy is here only to match the other
            // side's work.
            memcpy(p->work.data(), p->i420.data(), p->i420.size());
            // Starting from null each time puts the allocation and release of the output inside
            // the measured work.
            unsigned char *jpeg = nullptr;
            unsigned long size = 0;
            benchmark::DoNotOptimize(tjCompressFromYUV(p->compressor, p->work.data(), p->width, 1, p->height,
                                                       TJSAMP_420, &jpeg, &size, kQuality, 0));
            tjFree(jpeg);
        });
    Pair(
        "jpeg_decode" + tag,
        [p] {
            EncodedImage input;
            // The vector keeps ownership of these bytes. Neither side copies them first, so
            // decoding must leave them intact for the next iteration.
            input._buffer = p->jpeg.data();
            input._size = static_cast<uint32_t>(p->jpeg.size());
            JpegDecoder decoder;
            benchmark::DoNotOptimize(decoder.Decode(input, p->decodedImage));
        },
        [p] {
            // A row padding of 1 means tightly packed planes, so the output fits decoded exactly:
            // 460800 bytes at 640x480.
            benchmark::DoNotOptimize(tjDecompressToYUV2(p->decompressor, p->jpeg.data(), p->jpeg.size(),
                                                        p->decoded.data(), p->width, 1, p->height, 0));
        });
}

}  // namespace

int main(int argc, char **argv)
{
    // Both sizes are multiples of 16 each way, so 4:2:0 coding has no partial blocks at the edges.
    RegisterSize(640, 480);
    RegisterSize(1280, 720);
    return dodada_bench::RunWithRatios(argc, argv);
}
