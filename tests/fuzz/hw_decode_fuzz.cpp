// The hardware decoders over the platform stand-in (libavcodec's h264 and
// hevc decoders) on arbitrary access units: the Annex B to length-prefixed
// conversion, the session made from each key frame's parameter sets, the
// decoding, the NV12 picture and its I420 copy. One decoder of each codec
// lives across inputs, as a receiving channel's decoder lives across a
// call. Input: a codec byte (bit 0: H.265), then records of
// [u8 kind: bit 0 key frame][u16 big-endian length][access unit].
// With DODADA_FUZZ_SEED_DIR set, access units of small libx264 and libx265
// streams (when ffmpeg is at hand) are written there first as seeds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "kind_records.h"
#include "scratch_dir.h"
#include "video_engine/coding/codecs/hw/h264_hard_decoder.h"
#include "video_engine/coding/codecs/hw/h265_hard_decoder.h"
#include "video_engine/coding/frame_types.h"
#include "video_engine/common/metal_device.h"

namespace {

using Bytes = std::vector<uint8_t>;

class CheckingSink : public vme_engine::DecodedImageCallback {
public:
    int32_t Decoded(vme_engine::RawImage &image) override
    {
        if (image._length > image._size || image._width == 0 || image._height == 0) {
            std::abort();
        }
        return 0;
    }
    int32_t DecodedTexture(const vme_engine::TextureFrame &) override { return 0; }
    int32_t DecodedSizeChanged(uint32_t, uint32_t) override { return 0; }
    int32_t DecodedPixelBuffer(const vme_engine::PixelBufferFrame &) override { return 0; }
};

bool IsKey(const Bytes &au, bool hevc)
{
    for (const auto &span : dodada_fixture::SplitNalUnits(au.data(), au.size())) {
        const uint8_t header = au[span.offset];
        if (hevc ? ((header >> 1) & 0x3F) == 32 : (header & 0x1F) == 7) {
            return true;
        }
    }
    return false;
}

void WriteSeeds(const std::string &dir)
{
    try {
        dodada_scratch::ScratchDir scratch("hw_decode_seeds");
        int index = 0;
        for (const bool hevc : {false, true}) {
            dodada_fixture::EncodeSettings s;
            s.name = "seed";
            s.codec = hevc ? dodada_fixture::VideoCodec::H265 : dodada_fixture::VideoCodec::H264;
            s.width = 64;
            s.height = 48;
            s.frames = 4;
            s.keyint = 3;
            s.slices = hevc ? 1 : 2;
            s.x265Extra = ":info=0";
            const Bytes stream = dodada_fixture::MakeStream(scratch.Path(), s);
            Bytes input{static_cast<uint8_t>(hevc ? 1 : 0)};
            for (const Bytes &au : dodada_fixture::SplitAccessUnits(stream, s.codec)) {
                fuzz_records::AppendRecord(input, IsKey(au, hevc) ? 1 : 0, au);
            }
            if (input.size() > 1) {
                fuzz_records::WriteSeed(dir + "/hw_decode_" + std::to_string(index++), input);
            }
        }
    } catch (...) {
        // No scratch folder: no seeds.
    }
}

struct Decoders {
    CheckingSink sink;
    vme_engine::H264HardDecoderDriver h264;
    vme_engine::H265HardDecoderDriver h265;
};

Decoders &State()
{
    static Decoders *decoders = [] {
        // The pictures go through the I420 copy, not the GPU textures.
        vme_engine::MetalDevice::Instance().SetOptimalFlowEnable(0);
        auto *d = new Decoders();
        const vme_engine::VideoCodec settings{};
        (void)d->h264.InitDecode(settings, 1);
        (void)d->h265.InitDecode(settings, 1);
        (void)d->h264.RegisterDecodeCompleteCallback(&d->sink);
        (void)d->h265.RegisterDecodeCompleteCallback(&d->sink);
        return d;
    }();
    return *decoders;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    (void)State();
    const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR");
    if (dir != nullptr) {
        WriteSeeds(dir);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    Decoders &state = State();
    vme_engine::VideoDecoder &decoder =
        (data[0] & 1) != 0 ? static_cast<vme_engine::VideoDecoder &>(state.h265) : state.h264;
    uint32_t timeStamp = 0;
    fuzz_records::ForEachRecord(data + 1, size - 1, [&](uint8_t kind, Bytes &unit) {
        vme_engine::EncodedImage image;
        image._buffer = unit.empty() ? nullptr : unit.data();
        image._length = static_cast<uint32_t>(unit.size());
        image._size = image._length;
        image._frameType = (kind & 1) != 0 ? vme_engine::kKeyFrame : vme_engine::kDeltaFrame;
        image._timeStamp = timeStamp;
        timeStamp += 3000;
        vme_engine::DecoderOutputInfo info;
        (void)decoder.Decode(image, info, 0, nullptr, 0, 0);
    });
    return 0;
}
