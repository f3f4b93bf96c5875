// The local description of the default media configuration, shared by the
// media description tests: opus 112 (1 channel, 16000 Hz), H264 122 for
// video and screen share, 4096000 / 64000 / 4096000 / 2048000 bit/s; with
// SRTP a 30-byte key and salt whose bytes are 7 * i + 1. Header only.
#ifndef DODADA_TESTS_MEDIA_CTRL_MEDIA_CTRL_OFFER_FIXTURE_H
#define DODADA_TESTS_MEDIA_CTRL_MEDIA_CTRL_OFFER_FIXTURE_H

#include "control_base/media_ctrl_sdp.h"

namespace dodada_test {

inline MediaCtrlLocalSdp DefaultLocalSdp(bool srtp)
{
    MediaCtrlLocalSdp local{};
    local.bandwidths = 4096000;
    if (srtp) {
        local.srtp.local.enabled = 1;
        local.srtp.local.keyType = MEDIA_CTRL_KEY_TYPE_SRTP;
        local.srtp.local.keySaltLen = MEDIA_CTRL_KEY_SALT_LEN;
        for (uint32_t i = 0; i < MEDIA_CTRL_KEY_SALT_LEN; ++i) {
            local.srtp.local.keySalt[i] = static_cast<uint8_t>(i * 7 + 1);
        }
    }
    local.audio.bandwidth = 64000;
    local.audio.codecs[0] = {1, 0, 112, 1, 16000};
    local.video.bandwidth = 4096000;
    local.video.codecs[0] = {1, 0, 122};
    local.aux.bandwidth = 2048000;
    local.aux.codecs[0] = {1, 0, 122};
    return local;
}

}  // namespace dodada_test

#endif
