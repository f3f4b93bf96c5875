#include "de265_decode.h"

#include <libde265/de265.h>

#include <memory>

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
    de265_error error = de265_push_data(context.get(), stream.data(), static_cast<int>(stream.size()), 0, nullptr);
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
