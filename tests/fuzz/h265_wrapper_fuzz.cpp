// The software H.265 decoder wrapper over the own decoder on arbitrary bytes
// taken as one access unit, with one decoder kept across inputs as a
// receiving channel keeps it across a call: parameter sets, reference
// pictures and output state left by earlier inputs meet the next one. A
// fatal answer resets the decoder, as the coding module does. Delivered
// pictures must fit the wrapper's buffer.
// With DODADA_FUZZ_SEED_DIR set, access units of small libx265 streams (when
// ffmpeg is at hand) are written there first.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "scratch_dir.h"
#include "video_engine/coding/codecs/h265/h265_soft_decoder.h"
#include "video_engine/coding/frame_types.h"

namespace {

constexpr uint16_t kMaxWidth = 176;
constexpr uint16_t kMaxHeight = 144;

void WriteSeeds(const std::string &dir)
{
    try {
        dodada_scratch::ScratchDir scratch("h265_wrapper_seeds");
        const std::vector<std::string> extras = {"", ":bframes=2:b-adapt=0:ref=2", ":ctu=16:wpp=1:slices=2",
                                                 ":keyint=2:min-keyint=2:open-gop=1:bframes=1"};
        int index = 0;
        for (size_t i = 0; i < extras.size(); ++i) {
            dodada_fixture::EncodeSettings s;
            s.name = "seed";
            s.codec = dodada_fixture::VideoCodec::H265;
            s.width = i % 2 == 0 ? 64 : kMaxWidth;
            s.height = i % 2 == 0 ? 48 : kMaxHeight;
            s.frames = 4;
            s.keyint = 3;
            s.x265Extra = ":info=0" + extras[i];
            const auto stream = dodada_fixture::MakeStream(scratch.Path(), s);
            for (const auto &au : dodada_fixture::SplitAccessUnits(stream, dodada_fixture::VideoCodec::H265)) {
                std::ofstream out(dir + "/seed_" + std::to_string(index++), std::ios::binary);
                out.write(reinterpret_cast<const char *>(au.data()), static_cast<std::streamsize>(au.size()));
            }
        }
    } catch (...) {
        // No scratch folder: no seeds.
    }
}

class CheckingSink : public vme_engine::DecodedImageCallback {
public:
    int32_t Decoded(vme_engine::RawImage &image) override
    {
        if (image._length > image._size || image._width > kMaxWidth || image._height > kMaxHeight) {
            std::abort();
        }
        return 0;
    }
    int32_t DecodedTexture(const vme_engine::TextureFrame &) override { return 0; }
    int32_t DecodedSizeChanged(uint32_t, uint32_t) override { return 0; }
    int32_t DecodedPixelBuffer(const vme_engine::PixelBufferFrame &) override { return 0; }
};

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
    static CheckingSink sink;
    static vme_engine::H265SoftDecoder *decoder = [] {
        auto *d = new vme_engine::H265SoftDecoder();
        vme_engine::VideoCodec settings{};
        settings.width = kMaxWidth;
        settings.height = kMaxHeight;
        d->RegisterDecodeCompleteCallback(&sink);
        (void)d->InitDecode(settings, 1);
        return d;
    }();
    // The codec rewrites its input: a copy of exactly the input's bytes.
    std::vector<uint8_t> frame(data, data + size);
    vme_engine::EncodedImage image;
    image._buffer = frame.empty() ? nullptr : frame.data();
    image._length = static_cast<uint32_t>(frame.size());
    image._size = image._length;
    image._completeFrame = 1;
    // An access unit that starts with a VPS is a key frame.
    image._frameType = size > 4 && ((data[4] >> 1) & 0x3F) == 32 ? vme_engine::kKeyFrame : vme_engine::kDeltaFrame;
    vme_engine::DecoderOutputInfo info;
    if (decoder->Decode(image, info, 0, nullptr, 0, 0) == vme_engine::VCM_DECODER_FATAL) {
        (void)decoder->Reset();
    }
    return 0;
}
