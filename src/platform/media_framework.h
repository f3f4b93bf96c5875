/* The media framework the audio file decoder runs on: demuxing, decoding
 * and resampling of audio files, reached only through this entry table of
 * the framework's public calls. The table is obtained at run time; a null
 * table means the framework is not there, and every user must cope with
 * that (the audio file player is then unavailable).
 *
 * Opening is restricted to the local file protocol and plain audio
 * containers: a path can never make the framework fetch from the network,
 * follow a playlist or concatenate other files. */
#ifndef DODADA_PLATFORM_MEDIA_FRAMEWORK_H
#define DODADA_PLATFORM_MEDIA_FRAMEWORK_H

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <stdint.h>

/* One entry per role the decoder uses. */
typedef struct MediaFrameworkOps {
    /* Logging. */
    void (*setLogLevel)(int level);
    void (*setLogCallback)(void (*callback)(void *, int, const char *, va_list));
    /* Input: open (local files of plain audio containers only), stream
     * information, close. */
    int (*openInput)(AVFormatContext **context, const char *path);
    int (*findStreamInfo)(AVFormatContext *context, AVDictionary **options);
    void (*closeInput)(AVFormatContext **context);
    /* Decoder. */
    const AVCodec *(*findDecoder)(enum AVCodecID id);
    AVCodecContext *(*allocDecoderContext)(const AVCodec *codec);
    int (*parametersToContext)(AVCodecContext *context, const AVCodecParameters *parameters);
    int (*openDecoder)(AVCodecContext *context, const AVCodec *codec, AVDictionary **options);
    void (*freeDecoderContext)(AVCodecContext **context);
    void (*flushDecoder)(AVCodecContext *context);
    /* Decoding. */
    AVPacket *(*allocPacket)(void);
    void (*freePacket)(AVPacket **packet);
    int (*readPacket)(AVFormatContext *context, AVPacket *packet);
    void (*unrefPacket)(AVPacket *packet);
    int (*sendPacket)(AVCodecContext *context, const AVPacket *packet);
    int (*receiveFrame)(AVCodecContext *context, AVFrame *frame);
    /* Seeking (stream index or -1, time stamp, flags). */
    int (*seek)(AVFormatContext *context, int streamIndex, int64_t timestamp, int flags);
    /* Sizes. */
    int (*samplesBufferSize)(int *lineSize, int channels, int samples, enum AVSampleFormat format, int align);
    int (*bytesPerSample)(enum AVSampleFormat format);
    void (*defaultChannelLayout)(AVChannelLayout *layout, int channels);
    int (*copyChannelLayout)(AVChannelLayout *to, const AVChannelLayout *from);
    int (*compareChannelLayout)(const AVChannelLayout *a, const AVChannelLayout *b);
    void (*uninitChannelLayout)(AVChannelLayout *layout);
    /* Resampler. */
    int (*resamplerAlloc)(SwrContext **context, const AVChannelLayout *outLayout, enum AVSampleFormat outFormat,
                          int outRate, const AVChannelLayout *inLayout, enum AVSampleFormat inFormat, int inRate);
    int (*resamplerInit)(SwrContext *context);
    int (*resamplerConvert)(SwrContext *context, uint8_t **out, int outCount, const uint8_t **in, int inCount);
    void (*resamplerFree)(SwrContext **context);
    /* Frames. */
    AVFrame *(*allocFrame)(void);
    void (*freeFrame)(AVFrame **frame);
    void (*unrefFrame)(AVFrame *frame);
    /* The ADTS header reader. */
    AVStream *(*newStream)(AVFormatContext *context, const AVCodec *codec);
    int (*byteRead)(AVIOContext *io, unsigned char *buffer, int size);
    int64_t (*byteSeek)(AVIOContext *io, int64_t offset, int whence);
    int64_t (*byteSize)(AVIOContext *io);
    int (*byteAtEnd)(AVIOContext *io);
    int (*byteReadOne)(AVIOContext *io);
    AVDictionaryEntry *(*dictGet)(const AVDictionary *dict, const char *key, const AVDictionaryEntry *prev,
                                  int flags);
    int (*reduce)(int *num, int *den, int64_t numIn, int64_t denIn, int64_t max);
} MediaFrameworkOps;

/* The framework's entry table, or null when it is not there. */
const MediaFrameworkOps *MediaFrameworkGet(void);

/* Test seam: replaces how the table is obtained (a getter returning null
 * stands for a missing framework); null restores the built-in one. */
typedef const MediaFrameworkOps *(*MediaFrameworkGetter)(void);
void MediaFrameworkSetGetter(MediaFrameworkGetter getter);

#endif
