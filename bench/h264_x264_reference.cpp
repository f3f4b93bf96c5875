// libx264 as an in-process reference encoder for the H.264 encoder
// benchmark (kept apart from the openh264 headers, whose NAL names clash).
#include "h264_x264_reference.h"

#include <cstdio>
#include <cstdlib>

extern "C" {
#include <x264.h>
}

namespace dodada_bench {

// Encodes tightly packed I420 frames with one libx264 instance and returns the whole stream in one
// buffer. The settings are completed before the encoder opens, frames then go in one at a time in
// order, and delayed ones are drained before closing. A failed open ends the process.
std::vector<uint8_t> EncodeX264(const uint8_t *i420, int width, int height, int kbps, int frames, float fps,
                                const char *profile, bool assembly)
{
    x264_param_t p;
    x264_param_default_preset(&p, "veryfast", "zerolatency");
    p.cpu = assembly ? p.cpu : 0;
    p.i_threads = 1;
    p.i_lookahead_threads = 1;
    // The zerolatency tune turns sliced threads on, so this has to follow the preset call.
    p.b_sliced_threads = 0;
    p.i_width = width;
    p.i_height = height;
    p.i_csp = X264_CSP_I420;
    p.i_fps_num = static_cast<uint32_t>(fps);
    p.i_fps_den = 1;
    p.i_bframe = 0;
    p.i_keyint_max = X264_KEYINT_MAX_INFINITE;
    p.rc.i_rc_method = X264_RC_ABR;
    p.rc.i_bitrate = kbps;
    p.b_annexb = 1;
    p.b_repeat_headers = 1;
    p.i_log_level = X264_LOG_NONE;
    x264_param_apply_profile(&p, profile);
    x264_t *enc = x264_encoder_open(&p);
    if (enc == nullptr) {
        std::fprintf(stderr, "x264: open failed\n");
        std::exit(1);
    }
    std::vector<uint8_t> stream;
    x264_picture_t in;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_I420;
    in.img.i_plane = 3;
    const size_t luma = static_cast<size_t>(width) * height;
    x264_picture_t out;
    x264_nal_t *nals = nullptr;
    int count = 0;
    for (int f = 0; f < frames; f++) {
        // Frames lie back to back at luma * 3 / 2 bytes: at 640x360 luma is 230400, so frame 2
        // starts at 691200. Chroma planes of luma / 4 need even dimensions.
        auto *y = const_cast<uint8_t *>(i420 + luma * 3 / 2 * static_cast<size_t>(f));
        in.img.plane[0] = y;
        in.img.plane[1] = y + luma;
        in.img.plane[2] = y + luma + luma / 4;
        in.img.i_stride[0] = width;
        in.img.i_stride[1] = width / 2;
        in.img.i_stride[2] = width / 2;
        in.i_pts = f;
        const int bytes = x264_encoder_encode(enc, &nals, &count, &in, &out);
        if (bytes > 0) {
            // libx264 lays the payloads of one call end to end, so copying from the first NAL
            // takes them all.
            stream.insert(stream.end(), nals[0].p_payload, nals[0].p_payload + bytes);
        }
    }
    while (x264_encoder_delayed_frames(enc) > 0) {
        const int bytes = x264_encoder_encode(enc, &nals, &count, nullptr, &out);
        if (bytes > 0) {
            stream.insert(stream.end(), nals[0].p_payload, nals[0].p_payload + bytes);
        }
    }
    x264_encoder_close(enc);
    return stream;
}

}  // namespace dodada_bench
