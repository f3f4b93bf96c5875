// The hardware decoders' conversion of Annex B access units into
// length-prefixed NAL units, and the encoders' conversion back, on arbitrary
// bytes: the first byte picks the parameter sets a key frame carries (none,
// two or three). With the buffer sized as the decoders size it, no frame
// may be refused; parameter sets must lie inside the frame; the written
// units must walk back to the output's end; and the way back to Annex B
// must stay inside its buffer.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "video_engine/coding/codecs/hw/h264_hard_encoder.h"
#include "video_engine/coding/codecs/hw/hw_annexb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 20) {
        return 0;
    }
    static const int32_t kSets[] = {0, 2, 3};
    const int32_t sets = kSets[data[0] % 3];
    const uint8_t *frame = data + 1;
    const uint32_t length = static_cast<uint32_t>(size - 1);
    const uint32_t codes = vme_engine::CountStartCodes(frame, length);
    std::vector<uint8_t> out(vme_engine::LengthPrefixedCapacity(length, codes));
    vme_engine::AnnexBConversion result{};
    if (vme_engine::ConvertToLengthPrefixed(frame, length, sets, out.data(), static_cast<uint32_t>(out.size()),
                                            result) != 0) {
        std::abort();
    }
    if (result.outLength > out.size() || result.startCodes != codes || result.setsSeen > sets) {
        std::abort();
    }
    for (int32_t s = 0; s < result.setsSeen; ++s) {
        if (static_cast<uint64_t>(result.setOffset[s]) + result.setSize[s] > length) {
            std::abort();
        }
    }
    uint32_t offset = 0;
    while (offset < result.outLength) {
        if (result.outLength - offset < 4) {
            std::abort();
        }
        const uint32_t unit = (uint32_t{out[offset]} << 24) | (uint32_t{out[offset + 1]} << 16) |
                              (uint32_t{out[offset + 2]} << 8) | out[offset + 3];
        if (unit == 0 || unit > result.outLength - offset - 4) {
            std::abort();
        }
        offset += unit + 4;
    }
    // Back to Annex B, into a buffer that may be too small: refused or
    // written inside it.
    std::vector<uint8_t> back(result.outLength + (data[0] & 0x0F));
    const int32_t written = vme_engine::SampleToAnnexB(out.data(), result.outLength, back.data(),
                                                        static_cast<uint32_t>(back.size()), 0);
    if (written > static_cast<int32_t>(back.size())) {
        std::abort();
    }
    // And the raw bytes taken as a sample.
    std::vector<uint8_t> raw(length + 16);
    const int32_t rawWritten =
        vme_engine::SampleToAnnexB(frame, length, raw.data(), static_cast<uint32_t>(raw.size()), 0);
    if (rawWritten > static_cast<int32_t>(raw.size())) {
        std::abort();
    }
    return 0;
}
