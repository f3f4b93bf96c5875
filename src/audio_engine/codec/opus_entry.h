// The engine's own Opus interface over libopus. Each function matches the
// libopus function of the same suffix except where noted:
//  - create only allocates; init must follow;
//  - encode takes its frame size from request 4044 and reports a per-frame
//    indicator;
//  - control functions come in a value form and a pointer form;
//  - the decoder has a delayed in-band FEC mode (4012/4013) in which its
//    output lags one packet so that a lost packet can be rebuilt from the
//    FEC data of the next, and a post-processing concealment stage
//    (4046/4047);
//  - decoder gain is read with 4035 (4045 is not answered); at 24 and
//    48 kHz the encoder's DTX request (4016/4017) is only stored.
#ifndef DODADA_AUDIO_ENGINE_OPUS_ENTRY_H
#define DODADA_AUDIO_ENGINE_OPUS_ENTRY_H

#include <opus/opus.h>

#include "dodada/export.h"

#include <cstdint>

struct VL_ZRT_OPUS_DECODER;
struct VL_ZRT_OPUS_ENCODER;
using VL_ZRT_OPUS_REPACKETIZER = OpusRepacketizer;

// Requests of this layer that differ from libopus.
enum : int32_t {
    VL_ZRT_OPUS_SET_DELAYED_FEC = 4012,
    VL_ZRT_OPUS_GET_DELAYED_FEC = 4013,
    VL_ZRT_OPUS_GET_GAIN = 4035,
    VL_ZRT_OPUS_SET_FRAME_LENGTH = 4044,
    VL_ZRT_OPUS_GET_FRAME_LENGTH = 4045,
    VL_ZRT_OPUS_SET_POSTPROCESS = 4046,
    VL_ZRT_OPUS_GET_POSTPROCESS = 4047,
};

// Longest packet the delayed-FEC mode keeps (the engine's packet limit).
constexpr int32_t kVlZrtOpusStoredPacketMax = 1500;

DODADA_EXTERN_C_BEGIN

DODADA_API int VL_ZRT_OPUS_decoder_get_size(int channels);
DODADA_API int VL_ZRT_OPUS_decoder_init(VL_ZRT_OPUS_DECODER *st, int32_t sampleRate, int channels);
DODADA_API VL_ZRT_OPUS_DECODER *VL_ZRT_OPUS_decoder_create(int channels, int *error);
DODADA_API int VL_ZRT_OPUS_decode(VL_ZRT_OPUS_DECODER *st, const unsigned char *data, int32_t len, int16_t *pcm,
                       int frameSize, int lost);
DODADA_API int VL_ZRT_OPUS_decoder_ctl(VL_ZRT_OPUS_DECODER *st, int request, int32_t value);
DODADA_API int VL_ZRT_OPUS_decoder_ctl_ptr(VL_ZRT_OPUS_DECODER *st, int request, void *pointer);
DODADA_API void VL_ZRT_OPUS_decoder_destroy(VL_ZRT_OPUS_DECODER *st);
DODADA_API int VL_ZRT_OPUS_decoder_get_nb_samples(const VL_ZRT_OPUS_DECODER *st, const unsigned char *packet, int32_t len);

DODADA_API int VL_ZRT_OPUS_encoder_get_size(int channels);
DODADA_API int VL_ZRT_OPUS_encoder_init(VL_ZRT_OPUS_ENCODER *st, int32_t sampleRate, int channels, int application);
DODADA_API VL_ZRT_OPUS_ENCODER *VL_ZRT_OPUS_encoder_create(int channels, int *error);
DODADA_API int32_t VL_ZRT_OPUS_encode(VL_ZRT_OPUS_ENCODER *st, const int16_t *pcm, unsigned char *data, int32_t maxBytes,
                           uint32_t *frameIndicator);
DODADA_API int VL_ZRT_OPUS_encoder_ctl(VL_ZRT_OPUS_ENCODER *st, int request, int32_t value);
DODADA_API int VL_ZRT_OPUS_encoder_ctl_ptr(VL_ZRT_OPUS_ENCODER *st, int request, void *pointer);
DODADA_API void VL_ZRT_OPUS_encoder_destroy(VL_ZRT_OPUS_ENCODER *st);

DODADA_API int VL_ZRT_OPUS_packet_get_bandwidth(const unsigned char *data);
DODADA_API int VL_ZRT_OPUS_packet_get_samples_per_frame(const unsigned char *data, int32_t sampleRate);
DODADA_API int VL_ZRT_OPUS_packet_get_nb_channels(const unsigned char *data);
DODADA_API int VL_ZRT_OPUS_packet_get_nb_frames(const unsigned char *packet, int32_t len);
DODADA_API int VL_ZRT_OPUS_packet_get_nb_samples(const unsigned char *packet, int32_t len, int32_t sampleRate);
DODADA_API int VL_ZRT_OPUS_packet_parse(const unsigned char *data, int32_t len, unsigned char *outToc,
                             const unsigned char *frames[48], int16_t size[48], int *payloadOffset);
DODADA_API int VL_ZRT_OPUS_packet_pad(unsigned char *data, int32_t len, int32_t newLen);

DODADA_API int VL_ZRT_OPUS_repacketizer_get_size();
DODADA_API VL_ZRT_OPUS_REPACKETIZER *VL_ZRT_OPUS_repacketizer_init(VL_ZRT_OPUS_REPACKETIZER *rp);
DODADA_API int VL_ZRT_OPUS_repacketizer_cat(VL_ZRT_OPUS_REPACKETIZER *rp, const unsigned char *data, int32_t len);
DODADA_API int VL_ZRT_OPUS_repacketizer_get_nb_frames(VL_ZRT_OPUS_REPACKETIZER *rp);
DODADA_API int32_t VL_ZRT_OPUS_repacketizer_out_range(VL_ZRT_OPUS_REPACKETIZER *rp, int begin, int end, unsigned char *data,
                                           int32_t maxLen);
DODADA_API int32_t VL_ZRT_OPUS_repacketizer_out(VL_ZRT_OPUS_REPACKETIZER *rp, unsigned char *data, int32_t maxLen);

DODADA_API const char *VL_ZRT_OPUS_strerror(int error);
DODADA_API const char *VL_ZRT_OPUS_get_version_string();

DODADA_EXTERN_C_END

#endif
