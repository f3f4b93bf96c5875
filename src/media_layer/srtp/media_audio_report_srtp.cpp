// One SRTCP index series for the reports under the session's up SSRC (see
// media_audio_report_srtp.h).
#include "media_layer/srtp/media_audio_report_srtp.h"

#include <cstring>

#include "media_layer/common/media_log.h"
#include "support/securec.h"

int32_t CRTCAudioReportSrtp::Enable(const MediaSrtpKeyParam *sendKey)
{
    Disable();
    HeartBeatSrtpParams params{};
    if (!HeartBeatSrtpParamsOfKey(sendKey, &params)) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "report SRTCP refused: suite %u security %u",
                   sendKey != nullptr ? sendKey->uiCryptoSuite : 0U, sendKey != nullptr ? sendKey->uiSecurity : 0U);
        return -1;
    }
    // Only this context protects reports under the key: the engine leaves
    // the up channel's reports to it.
    const int32_t ret = m_srtp.HeartBeatEnableSvcSrtp(&params, 1);
    (void)memset_s(&params, sizeof(params), 0, sizeof(params));
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "report SRTCP not enabled: %d", ret);
        Disable();
        return -1;
    }
    m_bEnabled.store(1);
    return 0;
}

void CRTCAudioReportSrtp::Disable()
{
    m_bEnabled.store(0);
    (void)m_srtp.HeartBeatDisableSvcSrtp(1);
}

bool CRTCAudioReportSrtp::Protect(uint8_t *packet, int32_t *length, int32_t capacity)
{
    return Enabled() && m_srtp.HeartBeatSrtpProtectRtcp(packet, length, capacity) == 0;
}
