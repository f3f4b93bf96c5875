// The video objects' SRTP switches over the session's per-SSRC sessions.
#include <cstring>

#include "media_layer/common/media_log.h"
#include "media_layer/video/media_video_base.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "support/securec.h"

namespace {

// Turns negotiated keys into video SRTP records and switches each direction on or off. EnableSRTP
// takes send, then receive, through EnableUnidirectionalSRTP, which looks the suite up in this
// table, hands the filled record to the CRTCVideoSrtp object and sets the direction's atomic flag
// only when the sessions exist. The disable calls free the sessions and then clear the flag.
constexpr VideoSrtpSuiteEntry kSuites[] = {
    {MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80, 1, 3, 20, 10, MEDIA_SRTP_SECURITY_ENCRYPT_AUTH},
    {MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_32, 1, 3, 20, 4, MEDIA_SRTP_SECURITY_ENCRYPT_AUTH},
    {MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80, 0, 3, 20, 10, MEDIA_SRTP_SECURITY_AUTH_ONLY},
    {MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_32, 0, 3, 20, 4, MEDIA_SRTP_SECURITY_AUTH_ONLY},
};

// Gives a reference, so the caller can both read and set the flag; a direction other than send
// means receive.
std::atomic<uint32_t> &FlagOf(uint32_t direction, std::atomic<uint32_t> &send, std::atomic<uint32_t> &recv)
{
    return direction == VIDEO_SRTP_DIR_SEND ? send : recv;
}

}  // namespace

const VideoSrtpSuiteEntry *VideoSrtpFindSuite(uint32_t suite, uint32_t security)
{
    for (const auto &row : kSuites) {
        // Both values must match: the same suite gives cipher 1 with encryption and cipher 0 with
        // authentication only.
        if (row.iCryptoSuiteType == suite && row.iSecurity == security) {
            return &row;
        }
    }
    return nullptr;
}

bool VideoSrtpFillParams(const MediaSrtpKeyParam *key, VME_V_SRTP_PARAMS *params)
{
    if (key == nullptr || params == nullptr) {
        return false;
    }
    const VideoSrtpSuiteEntry *row = VideoSrtpFindSuite(key->uiCryptoSuite, key->uiSecurity);
    if (row == nullptr) {
        // An unknown pair would give neither cipher nor authentication.
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "unknown SRTP suite %u security %u refused", key->uiCryptoSuite,
                   key->uiSecurity);
        return false;
    }
    // The length must be exact here, while VideoSrtpParamsOfKey takes a key up to the size of its
    // record.
    if (key->uiKeyLen != MEDIA_SRTP_MASTER_KEY_SALT_LEN) {
        // Any other length would leave part of the key field zero.
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SRTP key of %u bytes refused", key->uiKeyLen);
        return false;
    }
    *params = VME_V_SRTP_PARAMS{};
    params->eCipherType = row->iCipherType == 1 ? 1U : 0U;
    params->uiCipherKeyLen = key->uiKeyLen;
    params->eAuthType = row->iAuthType == 3 ? 3U : 0U;
    params->uiAuthKeyLen = row->uiAuthKeyLen;
    params->uiAuthTagLen = row->uiAuthTagLen;
    std::memcpy(params->aucSrtpKey, key->aucKey, key->uiKeyLen);
    params->bAllowRepeatTx = 1;
    params->uiWindowSize = VIDEO_SRTP_WINDOW;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "stSrtpParamsSuite > iCryptoSuiteType : %u, iSecurity : %u, iCipherType : %u, "
               "iAuthType : %u", row->iCryptoSuiteType, row->iSecurity, row->iCipherType, row->iAuthType);
    return true;
}

int32_t CRTCVideoBase::EnableSRTP(const MediaSrtpParam *params)
{
    if (params == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "pstSrtpParams is null!");
        return -1;
    }
    // Send comes first, and a receive failure does not undo it: after -1 the send direction may be
    // on until DisableSRTP.
    if (EnableUnidirectionalSRTP(VIDEO_SRTP_DIR_SEND, &params->stSendKey) != 0) {
        return -1;
    }
    return EnableUnidirectionalSRTP(VIDEO_SRTP_DIR_RECV, &params->stRecvKey) != 0 ? -1 : 0;
}

int32_t CRTCVideoBase::DisableSRTP()
{
    (void)DisableUnidirectionalSRTP(VIDEO_SRTP_DIR_SEND);
    (void)DisableUnidirectionalSRTP(VIDEO_SRTP_DIR_RECV);
    return 0;
}

int32_t CRTCVideoBase::EnableUnidirectionalSRTP(uint32_t direction, const MediaSrtpKeyParam *key)
{
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Enter, bSend:%u", direction);
    VME_V_SRTP_PARAMS params;
    if (!VideoSrtpFillParams(key, &params)) {
        return -1;
    }
    // The shared pointer held here keeps the object alive for the whole call.
    const std::shared_ptr<CRTCVideoSrtp> srtp = VideoSrtp();
    std::atomic<uint32_t> &flag = FlagOf(direction, bSendSrtp, bRecvSrtp);
    int32_t ret = 0;
    if (srtp == nullptr) {
        // Without the session's SRTP object the stream would run in clear.
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>no video SRTP object, bSend:%u", direction);
        ret = -1;
    } else {
        // Enabling alone would replace the sessions but keep the SSRC bindings and receive
        // statistics; disabling first drops these too.
        if (flag.load() == 1) {
            (void)srtp->VME_DisableSvcSrtp(direction);
        }
        // The result is kept instead of returned at once, so that the key copy in params is wiped
        // on failure as well.
        ret = srtp->VME_EnableSvcSrtp(&params, direction);
    }
    (void)memset_s(&params, sizeof(params), 0, sizeof(params));
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME_EnableSvcSrtp:ret(%u)", static_cast<uint32_t>(ret));
        return -1;
    }
    flag.store(1);
    return 0;
}

int32_t CRTCVideoBase::DisableUnidirectionalSRTP(uint32_t direction)
{
    const std::shared_ptr<CRTCVideoSrtp> srtp = VideoSrtp();
    if (srtp != nullptr) {
        (void)srtp->VME_DisableSvcSrtp(direction);
    }
    // The flag is cleared even when there is no SRTP object, so disabling twice or before enabling
    // does no harm.
    FlagOf(direction, bSendSrtp, bRecvSrtp).store(0);
    return 0;
}
