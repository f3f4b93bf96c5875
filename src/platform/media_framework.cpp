// The media framework's entry table over the Debian FFmpeg libraries. Only
// public calls are used; opening goes through one guarded entry.
#include "platform/media_framework.h"

#include <atomic>

namespace {

// Plain audio containers; no playlist, concatenation or network demuxer.
constexpr const char *kAudioFormats =
    "wav,flac,ogg,mp3,aiff,au,caf,w64,aac,amr,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm";

int OpenLocalAudioFile(AVFormatContext **context, const char *path)
{
    AVDictionary *options = nullptr;
    (void)av_dict_set(&options, "protocol_whitelist", "file", 0);
    (void)av_dict_set(&options, "format_whitelist", kAudioFormats, 0);
    int ret = avformat_open_input(context, path, nullptr, &options);
    av_dict_free(&options);
    return ret;
}

void SetLogCallback(void (*callback)(void *, int, const char *, va_list))
{
    av_log_set_callback(callback);
}

int ResamplerAlloc(SwrContext **context, const AVChannelLayout *outLayout, enum AVSampleFormat outFormat,
                   int outRate, const AVChannelLayout *inLayout, enum AVSampleFormat inFormat, int inRate)
{
    // The library takes the layouts without const; it only reads them.
    return swr_alloc_set_opts2(context, const_cast<AVChannelLayout *>(outLayout), outFormat, outRate,
                               const_cast<AVChannelLayout *>(inLayout), inFormat, inRate, 0, nullptr);
}

int DefaultLayoutCompare(const AVChannelLayout *a, const AVChannelLayout *b)
{
    return av_channel_layout_compare(a, b);
}

void DefaultLayout(AVChannelLayout *layout, int channels)
{
    av_channel_layout_default(layout, channels);
}

int ReadOneByte(AVIOContext *io)
{
    return avio_r8(io);
}

const MediaFrameworkOps kFfmpegOps = {
    .setLogLevel = av_log_set_level,
    .setLogCallback = SetLogCallback,
    .openInput = OpenLocalAudioFile,
    .findStreamInfo = avformat_find_stream_info,
    .closeInput = avformat_close_input,
    .findDecoder = avcodec_find_decoder,
    .allocDecoderContext = avcodec_alloc_context3,
    .parametersToContext = avcodec_parameters_to_context,
    .openDecoder = avcodec_open2,
    .freeDecoderContext = avcodec_free_context,
    .flushDecoder = avcodec_flush_buffers,
    .allocPacket = av_packet_alloc,
    .freePacket = av_packet_free,
    .readPacket = av_read_frame,
    .unrefPacket = av_packet_unref,
    .sendPacket = avcodec_send_packet,
    .receiveFrame = avcodec_receive_frame,
    .seek = av_seek_frame,
    .samplesBufferSize = av_samples_get_buffer_size,
    .bytesPerSample = av_get_bytes_per_sample,
    .defaultChannelLayout = DefaultLayout,
    .copyChannelLayout = av_channel_layout_copy,
    .compareChannelLayout = DefaultLayoutCompare,
    .uninitChannelLayout = av_channel_layout_uninit,
    .resamplerAlloc = ResamplerAlloc,
    .resamplerInit = swr_init,
    .resamplerConvert = swr_convert,
    .resamplerFree = swr_free,
    .allocFrame = av_frame_alloc,
    .freeFrame = av_frame_free,
    .unrefFrame = av_frame_unref,
    .newStream = avformat_new_stream,
    .byteRead = avio_read,
    .byteSeek = avio_seek,
    .byteSize = avio_size,
    .byteAtEnd = avio_feof,
    .byteReadOne = ReadOneByte,
    .dictGet = av_dict_get,
    .reduce = av_reduce,
};

const MediaFrameworkOps *BuiltInGetter()
{
    return &kFfmpegOps;
}

std::atomic<MediaFrameworkGetter> g_getter {BuiltInGetter};

}  // namespace

const MediaFrameworkOps *MediaFrameworkGet(void)
{
    return g_getter.load()();
}

void MediaFrameworkSetGetter(MediaFrameworkGetter getter)
{
    g_getter.store(getter != nullptr ? getter : BuiltInGetter);
}
