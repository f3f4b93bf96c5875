#include "de265_decode.h"

#include <libde265/de265.h>

#include <algorithm>
#include <memory>

#include "annexb_split.h"
#include "plane_md5.h"

namespace dodada_fixture {

namespace {

struct DecoderFree {
    void operator()(de265_decoder_context *context) const { (void)de265_free_decoder(context); }
};

// Takes every picture that is ready; false when one is not 8-bit 4:2:0.
bool TakePictures(de265_decoder_context *context, De265Result *result)
{
    while (const de265_image *image = de265_get_next_picture(context)) {
        if (de265_get_chroma_format(image) != de265_chroma_420 || de265_get_bits_per_pixel(image, 0) != 8) {
            result->error = "not an 8-bit 4:2:0 picture";
            return false;
        }
        const uint8_t *planes[3];
        int strides[3];
        for (int c = 0; c < 3; ++c) {
            planes[c] = de265_get_image_plane(image, c, &strides[c]);
        }
        result->md5.push_back(
            PlanesMd5(planes, strides, de265_get_image_width(image, 0), de265_get_image_height(image, 0)));
    }
    return true;
}

// The stream without the SPS units that repeat the SPS unit before them
// byte for byte (encoders repeat their parameter sets before each random
// access point). Such a unit changes nothing for a conforming decoder, but
// libde265 1.0.11 reads fields of its new SPS record that it never set
// (memcheck reports it at each repeated SPS), so its result hung on what
// the heap left in that block: with glibc's recycled blocks, the leading
// pictures of an open GOP's second CRA picture came out wrong, with
// "non-existing reference picture accessed"; with a fresh or filled block
// (AddressSanitizer's allocator) they came out right.
std::vector<uint8_t> WithoutRepeatedSps(const std::vector<uint8_t> &stream)
{
    constexpr uint32_t kSpsType = 33;
    const std::vector<NalSpan> units = SplitNalUnits(stream.data(), stream.size());
    if (units.empty()) {
        return stream;
    }
    // The units cover the stream from the first start code to its end.
    std::vector<uint8_t> out(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(units[0].startCode));
    const uint8_t *lastSps = nullptr;
    size_t lastSpsSize = 0;
    for (const NalSpan &unit : units) {
        const uint8_t *header = stream.data() + unit.offset;
        if (unit.size > 0 && ((header[0] >> 1) & 0x3F) == kSpsType) {
            if (lastSps != nullptr && unit.size == lastSpsSize && std::equal(header, header + unit.size, lastSps)) {
                continue;
            }
            lastSps = header;
            lastSpsSize = unit.size;
        }
        out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(unit.startCode),
                   stream.begin() + static_cast<std::ptrdiff_t>(unit.offset + unit.size));
    }
    return out;
}

}  // namespace

De265Result De265FrameMd5(const std::vector<uint8_t> &stream)
{
    De265Result result;
    std::unique_ptr<de265_decoder_context, DecoderFree> context(de265_new_decoder());
    if (!context) {
        result.error = "no decoder";
        return result;
    }
    // No worker threads are started; portable kernels only.
    de265_set_parameter_int(context.get(), DE265_DECODER_PARAM_ACCELERATION_CODE, de265_acceleration_SCALAR);
    const std::vector<uint8_t> input = WithoutRepeatedSps(stream);
    de265_error error = de265_push_data(context.get(), input.data(), static_cast<int>(input.size()), 0, nullptr);
    if (error == DE265_OK) {
        error = de265_flush_data(context.get());
    }
    int more = 1;
    while (error == DE265_OK && more != 0) {
        error = de265_decode(context.get(), &more);
        if (error == DE265_ERROR_WAITING_FOR_INPUT_DATA) {
            error = DE265_OK;
            break;
        }
        if (error == DE265_OK && !TakePictures(context.get(), &result)) {
            return result;
        }
    }
    if (error != DE265_OK) {
        result.error = de265_get_error_text(error);
        return result;
    }
    if (!TakePictures(context.get(), &result)) {
        return result;
    }
    for (de265_error warning = de265_get_warning(context.get()); warning != DE265_OK;
         warning = de265_get_warning(context.get())) {
        result.error += std::string(de265_get_error_text(warning)) + "; ";
    }
    result.ok = result.error.empty();
    return result;
}

}  // namespace dodada_fixture
