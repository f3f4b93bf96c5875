// The SRTP profile media uses on the wire: AES_CM_128_HMAC_SHA1_80 on RTP
// and RTCP (30-byte master key and salt, 20-byte HMAC-SHA1 key, 10-byte
// tags), no MKI.
#ifndef DODADA_AUDIO_ENGINE_SRTP_VME_SRTP_PROFILE_H
#define DODADA_AUDIO_ENGINE_SRTP_VME_SRTP_PROFILE_H

#include <srtp2/crypto_types.h>
#include <srtp2/srtp.h>

#include <cstring>

#include "audio_engine/srtp/vme_srtp.h"

// The setting of that profile with the given 30-byte key, bound to ssrc
// (0: any); keyLength other than 30 only to exercise the length checks.
inline VME_SRTP_SETTING_STRU VME_srtp_ProfileSetting(const uint8_t key[30], uint32_t ssrc = 0,
                                                     int32_t keyLength = 30)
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
