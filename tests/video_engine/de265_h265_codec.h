// Test helper: a stand-in for the H.265 decoder library behind the software
// H.265 decoder wrapper's codec table, over libde265, so that the wrapper
// can be checked with real pictures while the own decoder returns none.
// Each DecodeAU pushes one access unit, ends the frame and decodes; the next
// finished picture (streams without reordering give the unit's own) comes
// back with status 0, else status 2 and result 0. The picture stays valid
// until the next call.
#ifndef DODADA_TESTS_VIDEO_ENGINE_DE265_H265_CODEC_H
#define DODADA_TESTS_VIDEO_ENGINE_DE265_H265_CODEC_H

#include <libde265/de265.h>

#include "dodada/vl265_decoder.h"
#include "video_engine/coding/codecs/h265/h265_soft_decoder.h"

namespace vme_test {

struct De265H265Codec {
    static const vme_engine::H265DecoderCodecApi &Api()
    {
        static const vme_engine::H265DecoderCodecApi api = {Create, DecodeAu, Version, Delete};
        return api;
    }

    static uint32_t Create(IVL265D_HANDLE *handle, IVL265D_INIT_PARAM *)
    {
        de265_decoder_context *context = de265_new_decoder();
        if (context == nullptr) {
            return 0xF0401000;
        }
        de265_set_parameter_int(context, DE265_DECODER_PARAM_ACCELERATION_CODE, de265_acceleration_SCALAR);
        *handle = context;
        return 0;
    }
    static uint32_t DecodeAu(IVL265D_HANDLE handle, IVL265D_INARGS *in, IVL265D_OUTARGS *out)
    {
        auto *context = static_cast<de265_decoder_context *>(handle);
        de265_release_next_picture(context);
        if (de265_push_data(context, in->pStream, static_cast<int>(in->iStreamSize),
                            static_cast<de265_PTS>(in->uiTimeStamp), nullptr) != DE265_OK) {
            out->eDecodeStatus = 2;
            return 0xF0404001;
        }
        de265_push_end_of_frame(context);
        int more = 1;
        while (more != 0) {
            const de265_error error = de265_decode(context, &more);
            if (error == DE265_ERROR_WAITING_FOR_INPUT_DATA) {
                break;
            }
            if (error != DE265_OK) {
                out->eDecodeStatus = 2;
                return 0xF0404002;
            }
            if (de265_peek_next_picture(context) != nullptr) {
                break;
            }
        }
        const de265_image *image = de265_peek_next_picture(context);
        if (image == nullptr) {
            out->eDecodeStatus = 2;
            return 0;
        }
        out->eDecodeStatus = 0;
        out->uiDecWidth = static_cast<uint32_t>(de265_get_image_width(image, 0));
        out->uiDecHeight = static_cast<uint32_t>(de265_get_image_height(image, 0));
        int strides[3] = {0, 0, 0};
        for (int c = 0; c < 3; ++c) {
            out->apucPlane[c] = const_cast<uint8_t *>(de265_get_image_plane(image, c, &strides[c]));
        }
        out->uiYStride = static_cast<uint32_t>(strides[0]);
        out->uiUVStride = static_cast<uint32_t>(strides[1]);
        out->uiTimeStamp = static_cast<uint64_t>(de265_get_image_PTS(image));
        return 0;
    }
    static uint32_t Version(IVL265D_VERSION *version)
    {
        *version = IVL265D_VERSION{};
        return 0;
    }
    static uint32_t Delete(IVL265D_HANDLE handle)
    {
        (void)de265_free_decoder(static_cast<de265_decoder_context *>(handle));
        return 0;
    }
};

}  // namespace vme_test

#endif
