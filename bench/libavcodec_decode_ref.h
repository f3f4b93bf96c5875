// The reference side of the decoder benchmarks: libavcodec decoding the same
// access units single-threaded, each call from a freshly opened decoder (as
// the own decoders are measured), with its kernels chosen by the CPU flags
// (assembly false: the portable C code).
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
}

// Decodes the access units once from a freshly opened decoder and returns
// the pictures it gave (-1 when it cannot open).
inline int LibavcodecDecodeOnce(AVCodecID id, const std::vector<std::vector<uint8_t>> &accessUnits, bool assembly)
{
    const AVCodec *codec = avcodec_find_decoder(id);
    if (accessUnits.empty() || codec == nullptr) {
        return -1;
    }
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // The decoder picks its kernels from the CPU flags when it opens and
    // again when the first parameter sets arrive (the bit depth chooses
    // them), so the flags stay forced until it is freed.
    av_force_cpu_flags(assembly ? -1 : 0);
    AVCodecContext *context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    int frames = -1;
    if (avcodec_open2(context, codec, nullptr) == 0) {
        frames = 0;
        auto drain = [&]() {
            while (avcodec_receive_frame(context, frame) == 0) {
                ++frames;
                av_frame_unref(frame);
            }
        };
        for (const auto &au : accessUnits) {
            packet->data = const_cast<uint8_t *>(au.data());
            packet->size = static_cast<int>(au.size());
            (void)avcodec_send_packet(context, packet);
            drain();
        }
        (void)avcodec_send_packet(context, nullptr);
        drain();
    }
    avcodec_free_context(&context);
    av_force_cpu_flags(-1);
    packet->data = nullptr;
    packet->size = 0;
    av_packet_free(&packet);
    av_frame_free(&frame);
    return frames;
}
