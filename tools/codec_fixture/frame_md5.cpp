#include "frame_md5.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/md5.h>
#include <libavutil/pixfmt.h>
}

#include <fstream>
#include <memory>

namespace dodada_fixture {

namespace {

std::string Hex(const uint8_t digest[16])
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        out.push_back(kDigits[digest[i] >> 4]);
        out.push_back(kDigits[digest[i] & 15]);
    }
    return out;
}

std::string FrameHash(const AVFrame *frame)
{
    AVMD5 *md5 = av_md5_alloc();
    if (md5 == nullptr) {
        return "";
    }
    av_md5_init(md5);
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane == 0 ? frame->width : (frame->width + 1) / 2;
        const int h = plane == 0 ? frame->height : (frame->height + 1) / 2;
        for (int y = 0; y < h; ++y) {
            av_md5_update(md5, frame->data[plane] + static_cast<ptrdiff_t>(y) * frame->linesize[plane],
                          static_cast<size_t>(w));
        }
    }
    uint8_t digest[16];
    av_md5_final(md5, digest);
    av_free(md5);
    return Hex(digest);
}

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
    context->thread_count = 1;
    if (avcodec_open2(context.get(), decoder, nullptr) < 0) {
        return {};
    }
    for (const std::vector<uint8_t> &unit : SplitAccessUnits(stream, codec)) {
        if (av_new_packet(packet.get(), static_cast<int>(unit.size())) < 0) {
            return {};
        }
        std::copy(unit.begin(), unit.end(), packet->data);
        const int ret = avcodec_send_packet(context.get(), packet.get());
        av_packet_unref(packet.get());
        if (ret < 0 || !Drain(context.get(), frame.get(), hashes)) {
            return {};
        }
    }
    if (avcodec_send_packet(context.get(), nullptr) < 0 || !Drain(context.get(), frame.get(), hashes)) {
        return {};
    }
    return hashes;
}

std::vector<std::string> I420FrameMd5(const std::vector<uint8_t> &clip, int width, int height)
{
    std::vector<std::string> hashes;
    const size_t frameSize = static_cast<size_t>(width) * height + 2 * (static_cast<size_t>((width + 1) / 2) *
                                                                      static_cast<size_t>((height + 1) / 2));
    for (size_t at = 0; frameSize > 0 && at + frameSize <= clip.size(); at += frameSize) {
        uint8_t digest[16];
        av_md5_sum(digest, clip.data() + at, static_cast<int>(frameSize));
        hashes.push_back(Hex(digest));
    }
    return hashes;
}

std::vector<std::string> ReadFrameMd5File(const std::string &path)
{
    std::vector<std::string> hashes;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::string::size_type comma = line.rfind(',');
        std::string hash = comma == std::string::npos ? line : line.substr(comma + 1);
        const std::string::size_type first = hash.find_first_not_of(' ');
        hashes.push_back(first == std::string::npos ? "" : hash.substr(first));
    }
    return hashes;
}

}  // namespace dodada_fixture
