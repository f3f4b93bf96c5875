// The generic decoder's decodability check and parameter-set cache on
// arbitrary frames: the input is cut into up to eight frames (a length byte
// and a type byte each) that go in turn through one generic decoder with a
// recording decoder behind it. Every frame handed on must be exactly the
// frame as it came, or the cached SPS and PPS in front of it; nothing may
// read or write outside the buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "video_engine/coding/generic_decoder.h"

namespace {

class CheckingDecoder : public vme_engine::VideoDecoder {
public:
    int32_t InitDecode(const vme_engine::VideoCodec &, int32_t) override { return 0; }
    int32_t Decode(const vme_engine::EncodedImage &image, vme_engine::DecoderOutputInfo &, uint32_t, const void *,
                   int64_t, uint32_t) override
    {
        // An empty frame may come with no buffer at all: nothing to compare.
        if (image._length > image._size || image._length < expected.size() ||
            (!expected.empty() &&
             std::memcmp(image._buffer + (image._length - expected.size()), expected.data(), expected.size()) != 0)) {
            std::abort();
        }
        return image._length % 7 == 0 ? -1 : 0;
    }
    int32_t RegisterDecodeCompleteCallback(vme_engine::DecodedImageCallback *) override { return 0; }
    int32_t Release() override { return 0; }
    int32_t Reset() override { return 0; }
    vme_engine::RawImage *GetDecodedImage() override { return nullptr; }
    std::vector<uint8_t> expected;  // the frame's own bytes end what is decoded
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 65536) {
        return 0;
    }
    CheckingDecoder codec;
    vme_engine::VCMDecodedFrameCallback callback(nullptr, 1);
    vme_engine::VCMGenericDecoder decoder(&codec, 1, 0);
    decoder.RegisterDecodeCompleteCallback(&callback);
    vme_engine::VideoCodec settings{};
    // The first byte picks the codec type (and so the path through Decode).
    static const vme_engine::VideoCodecType kTypes[] = {
        vme_engine::kVideoCodecH264Dec, vme_engine::kVideoCodecH264, vme_engine::kVideoCodecH265HardDec,
        vme_engine::kVideoCodecH265Dec};
    settings.codecType = kTypes[data[0] % 4];
    (void)decoder.InitDecode(settings, 1, data[0] & 0x80 ? 1 : 0);
    size_t position = 1;
    for (int i = 0; i < 8 && position + 2 <= size; ++i) {
        const size_t wanted = static_cast<size_t>(data[position]) * 16 + 1;
        const uint8_t flags = data[position + 1];
        position += 2;
        const size_t length = wanted < size - position ? wanted : size - position;
        vme_engine::VCMEncodedFrame frame;
        if (length > 0 && frame.VerifyAndAllocate(static_cast<uint32_t>(length)) != 0) {
            return 0;
        }
        if (length > 0) {
            std::memcpy(frame._buffer, data + position, length);
        }
        frame._length = static_cast<uint32_t>(length);
        frame._frameType = flags % 4;
        frame._completeFrame = (flags >> 2) & 1;
        frame._missingFrame = (flags >> 3) & 1;
        frame._extValue = (flags >> 4) & 1;
        frame._timeStamp = static_cast<uint32_t>(i) * 3000;
        codec.expected.assign(data + position, data + position + length);
        vme_engine::DecoderOutputInfo info;
        (void)decoder.Decode(frame, info, 0, (flags >> 5) & 1);
        (void)decoder.CanBeDecoded(frame);
        position += length;
    }
    return 0;
}
