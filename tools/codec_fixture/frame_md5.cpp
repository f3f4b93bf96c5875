/*
 * Turns pictures into one MD5 each, either by decoding a stream with libavcodec or by stepping
 * through raw I420 bytes. A stream is split into access units, each sent as one packet, and the
 * frames ready by then are drained before the next is sent; an empty packet at the end brings out
 * the rest. Both ways hash through PlanesMd5, so their lists can be compared entry by entry. A
 * decoding failure at any point gives an empty list, not the hashes gathered so far.
 */
#include "frame_md5.h"

#include "plane_md5.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <memory>

namespace dodada_fixture {

namespace {

// The frame must be planar 4:2:0 with 8 bits, which Drain checks first. Line sizes may include
// padding, so they go along as strides.
std::string FrameHash(const AVFrame *frame)
{
    const uint8_t *const planes[3] = {frame->data[0], frame->data[1], frame->data[2]};
    const int strides[3] = {frame->linesize[0], frame->linesize[1], frame->linesize[2]};
    return PlanesMd5(planes, strides, frame->width, frame->height);
}

// The libav free functions take the address of a pointer, which the by-value parameter provides.
struct CodecContextFree {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};

// Drains the decoder's frames into hashes; false on a decoding error or a
// frame that is not I420.
bool Drain(AVCodecContext *context, AVFrame *frame, std::vector<std::string> &hashes)
{
    for (;;) {
        const int ret = avcodec_receive_frame(context, frame);
        // EAGAIN means that the decoder wants another packet, EOF that it has been flushed and is
        // empty; neither is an error.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
            return true;
        }
        if (ret < 0 || frame->format != AV_PIX_FMT_YUV420P) {
            return false;
        }
        hashes.push_back(FrameHash(frame));
        av_frame_unref(frame);
    }
}

}  // namespace

std::vector<std::string> DecodeFrameMd5(const std::vector<uint8_t> &stream, VideoCodec codec)
{
    std::vector<std::string> hashes;
    const AVCodec *decoder = avcodec_find_decoder(codec == VideoCodec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
    if (decoder == nullptr) {
        return {};
    }
    std::unique_ptr<AVCodecContext, CodecContextFree> context(avcodec_alloc_context3(decoder));
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!context || !frame || !packet) {
        return {};
    }
    // Has to be set before avcodec_open2, which sets up the threading.
    context->thread_count = 1;
    if (avcodec_open2(context.get(), decoder, nullptr) < 0) {
        return {};
    }
    for (const std::vector<uint8_t> &unit : SplitAccessUnits(stream, codec)) {
        // Allocates the zeroed padding behind the data that libavcodec's bitstream readers need; a
        // unit's own vector has none.
        if (av_new_packet(packet.get(), static_cast<int>(unit.size())) < 0) {
            return {};
        }
        std::copy(unit.begin(), unit.end(), packet->data);
        const int ret = avcodec_send_packet(context.get(), packet.get());
        // Released before the result is looked at, so the packet is empty again on either path.
        av_packet_unref(packet.get());
        if (ret < 0 || !Drain(context.get(), frame.get(), hashes)) {
            return {};
        }
    }
    // The null packet starts the flush. Without it, frames held back for reordering would be
    // missing from the end of the list.
    if (avcodec_send_packet(context.get(), nullptr) < 0 || !Drain(context.get(), frame.get(), hashes)) {
        return {};
    }
    return hashes;
}

// Chroma sizes round up: a 5x3 picture takes 15 + 2 * (3 * 2) = 27 bytes. Bytes after the last
// whole picture are ignored, and a zero frame size yields an empty list where the loop would
// otherwise never advance.
std::vector<std::string> I420FrameMd5(const std::vector<uint8_t> &clip, int width, int height)
{
    std::vector<std::string> hashes;
    const size_t frameSize = static_cast<size_t>(width) * height + 2 * (static_cast<size_t>((width + 1) / 2) *
                                                                      static_cast<size_t>((height + 1) / 2));
    for (size_t at = 0; frameSize > 0 && at + frameSize <= clip.size(); at += frameSize) {
        const int cw = (width + 1) / 2;
        const uint8_t *y = clip.data() + at;
        const uint8_t *u = y + static_cast<size_t>(width) * height;
        const uint8_t *const planes[3] = {y, u, u + static_cast<size_t>(cw) * ((height + 1) / 2)};
        const int strides[3] = {width, cw, cw};
        hashes.push_back(PlanesMd5(planes, strides, width, height));
    }
    return hashes;
}

}  // namespace dodada_fixture
