// Opens the FFmpeg libraries at the first call and resolves the calls
// of RtcAvLibrary; see the header for why they are not linked.
#include "support/rtc_av_library.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "support/rtc_log.h"

namespace {

#define RTC_AV_TEXT2(x) #x
#define RTC_AV_TEXT(x) RTC_AV_TEXT2(x)

constexpr const char *kFormatSoname = "libavformat.so." RTC_AV_TEXT(LIBAVFORMAT_VERSION_MAJOR);
constexpr const char *kCodecSoname = "libavcodec.so." RTC_AV_TEXT(LIBAVCODEC_VERSION_MAJOR);
constexpr const char *kUtilSoname = "libavutil.so." RTC_AV_TEXT(LIBAVUTIL_VERSION_MAJOR);
constexpr const char *kResampleSoname = "libswresample.so." RTC_AV_TEXT(LIBSWRESAMPLE_VERSION_MAJOR);

// Resolves one call; false (and the name reported) when it is missing.
template <typename Fn>
bool Resolve(void *library, const char *name, Fn &slot)
{
    slot = reinterpret_cast<Fn>(dlsym(library, name));
    if (slot == nullptr) {
        RTC_LOG_WARN("media libraries: no %s", name);
        return false;
    }
    return true;
}

bool Open(RtcAvLibrary &av)
{
    // The handles stay open for the life of the process: decoders may run
    // until exit, and the libraries keep global state of their own.
    const char *names[] = {kUtilSoname, kResampleSoname, kCodecSoname, kFormatSoname};
    void *handles[4] = {};
    for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i) {
        handles[i] = dlopen(names[i], RTLD_NOW | RTLD_GLOBAL);
        if (handles[i] == nullptr) {
            RTC_LOG_WARN("media libraries: cannot open %s: %s", names[i], dlerror());
            return false;
        }
    }
    void *util = handles[0];
    void *resample = handles[1];
    void *codec = handles[2];
    void *format = handles[3];
#define RTC_AV_RESOLVE(lib, name) Resolve(lib, #name, av.name)
    return RTC_AV_RESOLVE(format, avformat_open_input) && RTC_AV_RESOLVE(format, avformat_find_stream_info) &&
           RTC_AV_RESOLVE(format, avformat_close_input) && RTC_AV_RESOLVE(format, avformat_new_stream) &&
           RTC_AV_RESOLVE(format, av_find_best_stream) && RTC_AV_RESOLVE(format, av_read_frame) &&
           RTC_AV_RESOLVE(format, av_seek_frame) && RTC_AV_RESOLVE(format, avio_read) &&
           RTC_AV_RESOLVE(format, avio_seek) && RTC_AV_RESOLVE(format, avio_size) &&
           RTC_AV_RESOLVE(format, avio_feof) && RTC_AV_RESOLVE(format, avio_r8) &&
           RTC_AV_RESOLVE(codec, avcodec_find_decoder) &&
           RTC_AV_RESOLVE(codec, avcodec_find_encoder_by_name) && RTC_AV_RESOLVE(codec, avcodec_alloc_context3) &&
           RTC_AV_RESOLVE(codec, avcodec_parameters_to_context) && RTC_AV_RESOLVE(codec, avcodec_open2) &&
           RTC_AV_RESOLVE(codec, avcodec_free_context) && RTC_AV_RESOLVE(codec, avcodec_flush_buffers) &&
           RTC_AV_RESOLVE(codec, avcodec_send_packet) && RTC_AV_RESOLVE(codec, avcodec_receive_frame) &&
           RTC_AV_RESOLVE(codec, avcodec_send_frame) && RTC_AV_RESOLVE(codec, avcodec_receive_packet) &&
           RTC_AV_RESOLVE(codec, av_packet_alloc) && RTC_AV_RESOLVE(codec, av_packet_free) &&
           RTC_AV_RESOLVE(codec, av_packet_unref) && RTC_AV_RESOLVE(codec, av_parser_init) &&
           RTC_AV_RESOLVE(codec, av_parser_parse2) && RTC_AV_RESOLVE(codec, av_parser_close) &&
           RTC_AV_RESOLVE(util, av_dict_set) && RTC_AV_RESOLVE(util, av_dict_get) &&
           RTC_AV_RESOLVE(util, av_dict_free) && RTC_AV_RESOLVE(util, av_log_set_level) &&
           RTC_AV_RESOLVE(util, av_log_set_callback) && RTC_AV_RESOLVE(util, av_frame_alloc) &&
           RTC_AV_RESOLVE(util, av_frame_free) && RTC_AV_RESOLVE(util, av_frame_unref) &&
           RTC_AV_RESOLVE(util, av_frame_get_buffer) &&
           RTC_AV_RESOLVE(util, av_samples_get_buffer_size) && RTC_AV_RESOLVE(util, av_get_bytes_per_sample) &&
           RTC_AV_RESOLVE(util, av_channel_layout_default) && RTC_AV_RESOLVE(util, av_channel_layout_copy) &&
           RTC_AV_RESOLVE(util, av_channel_layout_compare) && RTC_AV_RESOLVE(util, av_channel_layout_uninit) &&
           RTC_AV_RESOLVE(util, av_reduce) && RTC_AV_RESOLVE(resample, swr_alloc_set_opts2) &&
           RTC_AV_RESOLVE(resample, swr_init) && RTC_AV_RESOLVE(resample, swr_convert) &&
           RTC_AV_RESOLVE(resample, swr_get_out_samples) && RTC_AV_RESOLVE(resample, swr_free);
#undef RTC_AV_RESOLVE
}

// The libraries' own log, which by default goes to the standard error,
// goes to the service log until a user installs a callback of its own:
// fatal lines as errors; their errors and warnings as warnings (a decoder's
// "no frame!" on a stream joined between key pictures is a condition a
// working call meets); information as debug lines; the rest dropped.
void AvLogToService(void *, int level, const char *format, va_list args)
{
    if (level > AV_LOG_INFO || format == nullptr) {
        return;
    }
    char text[1024];
    const int written = std::vsnprintf(text, sizeof(text), format, args);
    if (written <= 0) {
        return;
    }
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) {
        text[--length] = '\0';
    }
    const uint32_t serviceLevel = level <= AV_LOG_FATAL     ? RTC_LOG_ERROR
                                  : level <= AV_LOG_WARNING ? RTC_LOG_WARNING
                                                            : RTC_LOG_DEBUG;
    RTC_LOG(serviceLevel, "media libraries: %s", text);
}

bool OpenAndRouteLog(RtcAvLibrary &av)
{
    if (!Open(av)) {
        return false;
    }
    av.av_log_set_callback(&AvLogToService);
    return true;
}

}  // namespace

const RtcAvLibrary *RtcAvLibraryGet(void)
{
    // Opened once; a failed opening is not retried (the libraries do not
    // appear while the process runs).
    static RtcAvLibrary av {};
    static const bool opened = OpenAndRouteLog(av);
    return opened ? &av : nullptr;
}
