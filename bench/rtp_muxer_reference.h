// The reference side of the RTP benchmarks: libavformat's RTP muxer
// packetising access units into a null I/O context, set up and torn down
// outside the timed part of each iteration.
#ifndef DODADA_BENCH_RTP_MUXER_REFERENCE_H
#define DODADA_BENCH_RTP_MUXER_REFERENCE_H

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <cstdint>
#include <vector>

namespace dodada_bench {

inline int RtpMuxerNullWrite(void *, uint8_t *, int size)
{
    return size;
}

// One timed pass of the muxer over the access units per iteration; the
// payload limit excludes the 12-byte RTP header.
inline void RunRtpMuxer(benchmark::State &state, const std::vector<std::vector<uint8_t>> &accessUnits,
                        AVCodecID codecId, int width, int height, int payloadLimit)
{
    for (auto _ : state) {
        state.PauseTiming();
        AVFormatContext *context = nullptr;
        if (avformat_alloc_output_context2(&context, nullptr, "rtp", nullptr) < 0) {
            state.SkipWithError("no RTP muxer");
            return;
        }
        const int bufferSize = 4096;
        auto *buffer = static_cast<unsigned char *>(av_malloc(bufferSize));
        context->pb = avio_alloc_context(buffer, bufferSize, 1, nullptr, nullptr, &RtpMuxerNullWrite, nullptr);
        // The muxer's payload is the packet size less the 12-byte header.
        context->pb->max_packet_size = payloadLimit + 12;
        AVStream *stream = avformat_new_stream(context, nullptr);
        stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        stream->codecpar->codec_id = codecId;
        stream->codecpar->width = width;
        stream->codecpar->height = height;
        stream->time_base = {1, 90000};
        if (avformat_write_header(context, nullptr) < 0) {
            state.SkipWithError("RTP muxer refused the stream");
            return;
        }
        AVPacket *packet = av_packet_alloc();
        state.ResumeTiming();
        for (size_t i = 0; i < accessUnits.size(); ++i) {
            packet->data = const_cast<uint8_t *>(accessUnits[i].data());
            packet->size = static_cast<int>(accessUnits[i].size());
            packet->pts = static_cast<int64_t>(i) * 3000;
            packet->dts = packet->pts;
            packet->stream_index = 0;
            (void)av_write_frame(context, packet);
        }
        state.PauseTiming();
        av_packet_free(&packet);
        (void)av_write_trailer(context);
        av_freep(&context->pb->buffer);
        avio_context_free(&context->pb);
        avformat_free_context(context);
        state.ResumeTiming();
    }
}

}  // namespace dodada_bench

#endif
