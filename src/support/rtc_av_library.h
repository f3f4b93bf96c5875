/* The FFmpeg libraries (libavformat, libavcodec, libavutil, libswresample),
 * opened on first use.
 *
 * The two libraries bring about a hundred more shared libraries with them
 * (every codec and protocol the distribution builds in); loading and
 * relocating those costs every process a third of a second under the
 * sanitizers, while only the audio file decoders and the encoder probe
 * ever call them. So they
 * are not linked: the first caller opens them by their sonames (the major
 * versions of the headers the build compiled against) and takes the calls
 * it needs through this table. libavutil and libswresample come the same
 * way: libavutil alone brings some fifteen libraries (video acceleration,
 * X11, OpenCL) that only the file decoders' processes need. */
#ifndef DODADA_SUPPORT_RTC_AV_LIBRARY_H
#define DODADA_SUPPORT_RTC_AV_LIBRARY_H

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

/* The calls of the libraries the project makes, typed by the headers. */
struct RtcAvLibrary {
    /* Demuxing. */
    decltype(&::avformat_open_input) avformat_open_input;
    decltype(&::avformat_find_stream_info) avformat_find_stream_info;
    decltype(&::avformat_close_input) avformat_close_input;
    decltype(&::avformat_new_stream) avformat_new_stream;
    decltype(&::av_find_best_stream) av_find_best_stream;
    decltype(&::av_read_frame) av_read_frame;
    decltype(&::av_seek_frame) av_seek_frame;
    /* Byte I/O of a demuxer's context. */
    decltype(&::avio_read) avio_read;
    decltype(&::avio_seek) avio_seek;
    decltype(&::avio_size) avio_size;
    decltype(&::avio_feof) avio_feof;
    decltype(&::avio_r8) avio_r8;
    /* Decoding. */
    decltype(&::avcodec_find_decoder) avcodec_find_decoder;
    decltype(&::avcodec_find_encoder_by_name) avcodec_find_encoder_by_name;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
    decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context;
    decltype(&::avcodec_open2) avcodec_open2;
    decltype(&::avcodec_free_context) avcodec_free_context;
    decltype(&::avcodec_flush_buffers) avcodec_flush_buffers;
    decltype(&::avcodec_send_packet) avcodec_send_packet;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame;
    /* Encoding. */
    decltype(&::avcodec_send_frame) avcodec_send_frame;
    decltype(&::avcodec_receive_packet) avcodec_receive_packet;
    /* Packets. */
    decltype(&::av_packet_alloc) av_packet_alloc;
    decltype(&::av_packet_free) av_packet_free;
    decltype(&::av_packet_unref) av_packet_unref;
    /* Bitstream parsers. */
    decltype(&::av_parser_init) av_parser_init;
    decltype(&::av_parser_parse2) av_parser_parse2;
    decltype(&::av_parser_close) av_parser_close;
    /* Options, logging, frames, samples and channel layouts (libavutil). */
    decltype(&::av_dict_set) av_dict_set;
    decltype(&::av_dict_get) av_dict_get;
    decltype(&::av_dict_free) av_dict_free;
    decltype(&::av_log_set_level) av_log_set_level;
    decltype(&::av_log_set_callback) av_log_set_callback;
    decltype(&::av_frame_alloc) av_frame_alloc;
    decltype(&::av_frame_free) av_frame_free;
    decltype(&::av_frame_unref) av_frame_unref;
    decltype(&::av_frame_get_buffer) av_frame_get_buffer;
    decltype(&::av_samples_get_buffer_size) av_samples_get_buffer_size;
    decltype(&::av_get_bytes_per_sample) av_get_bytes_per_sample;
    decltype(&::av_channel_layout_default) av_channel_layout_default;
    decltype(&::av_channel_layout_copy) av_channel_layout_copy;
    decltype(&::av_channel_layout_compare) av_channel_layout_compare;
    decltype(&::av_channel_layout_uninit) av_channel_layout_uninit;
    decltype(&::av_reduce) av_reduce;
    /* Resampling (libswresample). */
    decltype(&::swr_alloc_set_opts2) swr_alloc_set_opts2;
    decltype(&::swr_init) swr_init;
    decltype(&::swr_convert) swr_convert;
    decltype(&::swr_get_out_samples) swr_get_out_samples;
    decltype(&::swr_free) swr_free;
};

/* The table, opening the libraries on the first call (thread-safe; later
 * calls return the same table). Null when a library or one of the
 * calls is missing; the failure is reported once on standard error and
 * every later call returns null as well. */
const RtcAvLibrary *RtcAvLibraryGet(void);

/* The mono channel layout, with the fields AV_CHANNEL_LAYOUT_MONO gives it.
 * The macro's initializer leaves its last field out, which clang reports
 * (under -Werror) in every file that expands it. */
inline AVChannelLayout RtcAvMonoLayout(void)
{
    AVChannelLayout layout{};
    layout.order = AV_CHANNEL_ORDER_NATIVE;
    layout.nb_channels = 1;
    layout.u.mask = AV_CH_LAYOUT_MONO;
    return layout;
}

#endif
