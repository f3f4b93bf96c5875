// The media framework's entry table over the Debian FFmpeg libraries. Only
// public calls are used; opening goes through one guarded entry. The
// demuxing and decoding calls come from the libraries opened on first use
// (support/rtc_av_library.h): without them there is no table.
#include "platform/media_framework.h"

#include <atomic>

#include "support/rtc_av_library.h"

namespace {

// Plain audio containers; no playlist, concatenation or network demuxer.
constexpr const char *kAudioFormats =
    "wav,flac,ogg,mp3,aiff,au,caf,w64,aac,amr,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm";

// Returns what avformat_open_input returns: 0, or a negative error code, in which case no context
// is left to close. The format is probed from the content, but only among the names in
// kAudioFormats, and a path with a protocol other than file fails to open.
int OpenLocalAudioFile(AVFormatContext **context, const char *path)
{
    // Used without a null check, as in the other wrappers: they are reached through the table,
    // which BuiltInGetter hands out only once the library is open.
    const RtcAvLibrary *av = RtcAvLibraryGet();
    AVDictionary *options = nullptr;
    (void)av->av_dict_set(&options, "protocol_whitelist", "file", 0);
    (void)av->av_dict_set(&options, "format_whitelist", kAudioFormats, 0);
    int ret = av->avformat_open_input(context, path, nullptr, &options);
    // The open call leaves the options it did not use in the dictionary, so it must be freed on
    // success and on failure alike.
    av->av_dict_free(&options);
    return ret;
}

void SetLogCallback(void (*callback)(void *, int, const char *, va_list))
{
    RtcAvLibraryGet()->av_log_set_callback(callback);
}

int ResamplerAlloc(SwrContext **context, const AVChannelLayout *outLayout, enum AVSampleFormat outFormat,
                   int outRate, const AVChannelLayout *inLayout, enum AVSampleFormat inFormat, int inRate)
{
    // The library takes the layouts without const; it only reads them.
    return RtcAvLibraryGet()->swr_alloc_set_opts2(context, const_cast<AVChannelLayout *>(outLayout), outFormat, outRate,
                                                  const_cast<AVChannelLayout *>(inLayout), inFormat, inRate, 0,
                                                  nullptr);
}

int DefaultLayoutCompare(const AVChannelLayout *a, const AVChannelLayout *b)
{
    return RtcAvLibraryGet()->av_channel_layout_compare(a, b);
}

void DefaultLayout(AVChannelLayout *layout, int channels)
{
    RtcAvLibraryGet()->av_channel_layout_default(layout, channels);
}

// Gives 0 at the end of the input as well as for a real zero byte; the byteAtEnd entry tells the
// two apart.
int ReadOneByte(AVIOContext *io)
{
    return RtcAvLibraryGet()->avio_r8(io);
}

// Designated initializers must follow the declaration order of MediaFrameworkOps, and a field left
// out here would silently be null. Entries whose signature matches the library's are copied
// directly; the others go through the wrappers above.
MediaFrameworkOps MakeTable(const RtcAvLibrary &av)
{
    return MediaFrameworkOps {
        .setLogLevel = av.av_log_set_level,
        .setLogCallback = SetLogCallback,
        .openInput = OpenLocalAudioFile,
        .findStreamInfo = av.avformat_find_stream_info,
        .closeInput = av.avformat_close_input,
        .findDecoder = av.avcodec_find_decoder,
        .allocDecoderContext = av.avcodec_alloc_context3,
        .parametersToContext = av.avcodec_parameters_to_context,
        .openDecoder = av.avcodec_open2,
        .freeDecoderContext = av.avcodec_free_context,
        .flushDecoder = av.avcodec_flush_buffers,
        .allocPacket = av.av_packet_alloc,
        .freePacket = av.av_packet_free,
        .readPacket = av.av_read_frame,
        .unrefPacket = av.av_packet_unref,
        .sendPacket = av.avcodec_send_packet,
        .receiveFrame = av.avcodec_receive_frame,
        .seek = av.av_seek_frame,
        .samplesBufferSize = av.av_samples_get_buffer_size,
        .bytesPerSample = av.av_get_bytes_per_sample,
        .defaultChannelLayout = DefaultLayout,
        .copyChannelLayout = av.av_channel_layout_copy,
        .compareChannelLayout = DefaultLayoutCompare,
        .uninitChannelLayout = av.av_channel_layout_uninit,
        .resamplerAlloc = ResamplerAlloc,
        .resamplerInit = av.swr_init,
        .resamplerConvert = av.swr_convert,
        .resamplerFree = av.swr_free,
        .allocFrame = av.av_frame_alloc,
        .freeFrame = av.av_frame_free,
        .unrefFrame = av.av_frame_unref,
        .newStream = av.avformat_new_stream,
        .byteRead = av.avio_read,
        .byteSeek = av.avio_seek,
        .byteSize = av.avio_size,
        .byteAtEnd = av.avio_feof,
        .byteReadOne = ReadOneByte,
        .dictGet = av.av_dict_get,
        .reduce = av.av_reduce,
    };
}

const MediaFrameworkOps *BuiltInGetter()
{
    const RtcAvLibrary *av = RtcAvLibraryGet();
    // Checked before the static below, so a failed attempt does not fix an empty table and a later
    // call can still succeed.
    if (av == nullptr) {
        return nullptr;
    }
    // Built once, even when several threads arrive together, and kept for the rest of the process,
    // so callers may hold on to the pointer.
    static const MediaFrameworkOps table = MakeTable(*av);
    return &table;
}

std::atomic<MediaFrameworkGetter> g_getter {BuiltInGetter};

}  // namespace

const MediaFrameworkOps *MediaFrameworkGet(void)
{
    // The getter runs on each call and its null is passed on to the caller.
    return g_getter.load()();
}

// Affects later MediaFrameworkGet calls only; a table pointer already obtained stays with its
// holder. The stored getter is never null, which is why MediaFrameworkGet can call it unchecked.
void MediaFrameworkSetGetter(MediaFrameworkGetter getter)
{
    g_getter.store(getter != nullptr ? getter : BuiltInGetter);
}
