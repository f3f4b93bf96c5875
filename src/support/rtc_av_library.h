/* libavformat and libavcodec, opened on first use.
 *
 * The two libraries bring about a hundred more shared libraries with them
 * (every codec and protocol the distribution builds in); loading and
 * relocating those costs every process a third of a second under the
 * sanitizers, while only the audio file decoders and the encoder probe
 * ever call them. So they
 * are not linked: the first caller opens them by their sonames (the major
 * versions of the headers the build compiled against) and takes the calls
 * it needs through this table. libavutil and libswresample are small and
 * stay linked as usual. */
#ifndef DODADA_SUPPORT_RTC_AV_LIBRARY_H
#define DODADA_SUPPORT_RTC_AV_LIBRARY_H

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

/* The calls of the two libraries the project makes, typed by the headers. */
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
    /* Packets. */
    decltype(&::av_packet_alloc) av_packet_alloc;
    decltype(&::av_packet_free) av_packet_free;
    decltype(&::av_packet_unref) av_packet_unref;
    /* Bitstream parsers. */
    decltype(&::av_parser_init) av_parser_init;
    decltype(&::av_parser_parse2) av_parser_parse2;
    decltype(&::av_parser_close) av_parser_close;
};

/* The table, opening the libraries on the first call (thread-safe; later
 * calls return the same table). Null when either library or one of the
 * calls is missing; the failure is reported once on standard error and
 * every later call returns null as well. */
const RtcAvLibrary *RtcAvLibraryGet(void);

#endif
