/* The libsrtp2 crypto policy of one packet kind (RTP or RTCP) from the
 * numbers of the engines' SRTP records: cipher 1 AES counter mode, 0 null;
 * authentication 3 HMAC-SHA1, 0 null. The heartbeats and the video streams
 * fill their policies through it. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_SRTP_POLICY_H
#define DODADA_MEDIA_LAYER_MEDIA_SRTP_POLICY_H

#include <srtp2/srtp.h>
#include <stdint.h>

typedef struct MediaSrtpCryptoNumbers {
    uint32_t uiCipherType;
    uint32_t uiCipherKeyLen;
    uint32_t uiAuthType;
    uint32_t uiAuthKeyLen;
    uint32_t uiAuthTagLen;
} MediaSrtpCryptoNumbers;

/* Fills crypto; the security services follow from which of cipher and
 * authentication are on. */
void MediaSrtpFillCrypto(srtp_crypto_policy_t *crypto, const MediaSrtpCryptoNumbers *numbers);

/* The session policy of the media layer's sessions: SSRC any outbound,
 * the two crypto policies, the key (which must outlive the policy's use),
 * no master-key list, the replay window, repeated transmission allowed, no
 * encrypted header extensions. */
void MediaSrtpFillPolicy(srtp_policy_t *policy, const MediaSrtpCryptoNumbers *rtp, const MediaSrtpCryptoNumbers *rtcp,
                         unsigned char *key, uint32_t windowSize);

/* srtp_unprotect and srtp_unprotect_rtcp on a receive session of that
 * policy. Its streams count as outbound, so libsrtp2 raises an SSRC
 * collision for every packet unprotected; those are expected and not
 * logged (rtc_srtp_lib.h). */
srtp_err_status_t MediaSrtpUnprotect(srtp_t session, void *packet, int *length);
srtp_err_status_t MediaSrtpUnprotectRtcp(srtp_t session, void *packet, int *length);

#endif
