/* SRTCP of the reports sent under the session's up SSRC. The up channel and
 * every down channel of a session send their RTCP under that one SSRC and
 * with the one send key; each engine channel counting SRTCP indices of its
 * own would put several index series (and so repeated keystream) under one
 * SSRC, and the receiver's replay check refuses every repeated index. So
 * this is the one owner of the series: every channel, the up channel
 * included (its engine leaves reports to the transport), hands its reports
 * over in clear and they are protected here. Used from the engine's send
 * thread while the message thread enables and disables it. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_AUDIO_REPORT_SRTP_H
#define DODADA_MEDIA_LAYER_MEDIA_AUDIO_REPORT_SRTP_H

#include <stdint.h>

#include <atomic>

#include "media_layer/common/media_chan_records.h"
#include "media_layer/srtp/media_heartbeat_srtp.h"

/* The longest report taken (an audio channel sends far shorter ones). */
#define MEDIA_AUDIO_REPORT_MAX 1500U

class CRTCAudioReportSrtp {
public:
    /* The send key of the session's audio; 0, or -1 for a key the suite
     * table does not know (then nothing is enabled). */
    int32_t Enable(const MediaSrtpKeyParam *sendKey);
    void Disable();
    bool Enabled() const { return m_bEnabled.load() != 0; }
    /* A report in clear: protected in place in the one series. false:
     * not protected, the report must not be sent. */
    bool Protect(uint8_t *packet, int32_t *length, int32_t capacity);

private:
    HeartBeatSrtp m_srtp;
    std::atomic<uint32_t> m_bEnabled{0};
};

#endif
