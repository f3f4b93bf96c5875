// The software H.264 decoder wrapper's unit splitting and decoding, and the
// H.264 stream parameter parsing, on arbitrary bytes taken as one Annex B
// frame: the chunk walk must stay inside the frame, the parsers must only
// point into it, and the wrapper must decode (or refuse) without fault.
// With DODADA_FUZZ_SEED_DIR set, access units of a libx264 stream (when
// ffmpeg is at hand) are written there first.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "scratch_dir.h"
#include "video_engine/coding/codecs/h264/h264_decoder.h"
#include "video_engine/coding/codecs/h264/h264_parse.h"
#include "video_engine/coding/frame_types.h"

namespace {

void WriteSeeds(const std::string &dir)
{
    try {
        dodada_scratch::ScratchDir scratch("h264_wrapper_seeds");
        dodada_fixture::EncodeSettings s;
        s.name = "seed";
        s.frames = 4;
        s.slices = 2;
        s.keyint = 2;
        s.x264Extra = ":cabac=0:weightp=0";
        int index = 0;
        const auto stream = dodada_fixture::MakeStream(scratch.Path(), s);
        for (const auto &au : dodada_fixture::SplitAccessUnits(stream, dodada_fixture::VideoCodec::H264)) {
            std::ofstream out(dir + "/seed_" + std::to_string(index++), std::ios::binary);
            out.write(reinterpret_cast<const char *>(au.data()), static_cast<std::streamsize>(au.size()));
        }
    } catch (...) {
        // No scratch folder: no seeds.
    }
}

class NullSink : public vme_engine::DecodedImageCallback {
public:
    int32_t Decoded(vme_engine::RawImage &image) override
    {
        if (image._length > image._size) {
            std::abort();
        }
        return 0;
    }
    int32_t DecodedTexture(const vme_engine::TextureFrame &) override { return 0; }
    int32_t DecodedSizeChanged(uint32_t, uint32_t) override { return 0; }
    int32_t DecodedPixelBuffer(const vme_engine::PixelBufferFrame &) override { return 0; }
};

void CheckInside(const uint8_t *p, int32_t length, const uint8_t *data, size_t size)
{
    if (p != nullptr && (p < data || length < 0 || p + length > data + size)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR");
    if (dir != nullptr) {
        WriteSeeds(dir);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536) {
        return 0;
    }
    const auto length = static_cast<int32_t>(size);
    // Chunks cover the frame exactly.
    uint32_t position = 0;
    while (position < size) {
        uint32_t chunk = vme_engine::H264SplitPoint(data + position, static_cast<uint32_t>(size) - position);
        if (chunk > size - position) {
            std::abort();
        }
        position += chunk == 0 ? static_cast<uint32_t>(size) - position : chunk;
    }
    int32_t offset = 0;
    int32_t codeLength = 0;
    const uint8_t *code = vme_engine::FindStartCode(data, length, &offset, &codeLength);
    CheckInside(code, codeLength, data, size);
    const uint8_t *sps = nullptr;
    const uint8_t *pps = nullptr;
    int32_t spsLength = 0;
    int32_t ppsLength = 0;
    (void)vme_engine::_Dec_ParseSpsPps(data, length, &sps, &spsLength, &pps, &ppsLength);
    CheckInside(sps, spsLength, data, size);
    CheckInside(pps, ppsLength, data, size);
    int32_t width = 0;
    int32_t height = 0;
    int32_t profile = 0;
    int32_t level = 0;
    int32_t log2 = 0;
    int32_t first = 0;
    (void)vme_engine::_Dec_ParseSpsInfo(data, length, &width, &height, &profile, &level, &log2, &first);
    uint32_t firstMb = 0;
    uint32_t frameNum = 0;
    (void)vme_engine::_DecodeSliceHeader(data, length, log2 > 4 ? log2 - 4 : 0, 1, &firstMb, &frameNum);

    // The wrapper over the own decoder, on a writable copy.
    static NullSink sink;
    static vme_engine::H264Decoder *decoder = [] {
        auto *d = new vme_engine::H264Decoder();
        vme_engine::VideoCodec settings{};
        settings.width = 176;
        settings.height = 144;
        d->RegisterDecodeCompleteCallback(&sink);
        (void)d->InitDecode(settings, 1);
        return d;
    }();
    std::vector<uint8_t> frame(data, data + size);
    vme_engine::EncodedImage image;
    image._buffer = frame.empty() ? nullptr : frame.data();
    image._length = static_cast<uint32_t>(frame.size());
    image._completeFrame = 1;
    image._frameType = size > 4 && (data[4] & 0x1F) == 7 ? vme_engine::kKeyFrame : vme_engine::kDeltaFrame;
    vme_engine::DecoderOutputInfo info;
    if (decoder->Decode(image, info, 0, nullptr, 0, 0) == vme_engine::VCM_DECODER_FATAL) {
        (void)decoder->Reset();
    }
    return 0;
}
