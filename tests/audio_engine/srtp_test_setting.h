// The wire profile of the tests: AES_CM_128_HMAC_SHA1_80 on RTP and RTCP.
#ifndef DODADA_TESTS_AUDIO_ENGINE_SRTP_TEST_SETTING_H
#define DODADA_TESTS_AUDIO_ENGINE_SRTP_TEST_SETTING_H

#include <srtp2/crypto_types.h>
#include <srtp2/srtp.h>

#include <cstring>

#include "audio_engine/srtp/vme_srtp.h"

// The key must always point to 30 bytes, a 16-byte AES key followed by a 14-byte salt. keyLength
// changes just the stated length, not the copy, so a test can announce a length that does not
// match.
inline VME_SRTP_SETTING_STRU ProfileSetting(const uint8_t key[30], uint32_t ssrc = 0, int32_t keyLength = 30)
{
    VME_SRTP_SETTING_STRU s{};
    s.iCipherType = SRTP_AES_ICM_128;
    s.iCipherKeyLen = keyLength;
    s.iAuthType = SRTP_HMAC_SHA1;
    s.iAuthKeyLen = 20;
    s.iRtpTagLen = 10;
    s.iRtcpTagLen = 10;
    s.iRtpSecServ = sec_serv_conf_and_auth;
    s.iRtcpSecServ = sec_serv_conf_and_auth;
    std::memcpy(s.aucKey, key, 30);
    s.uiSsrc = ssrc;
    return s;
}

#endif
