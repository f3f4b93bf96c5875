// Placeholders of the media transport's frame encryption. Keys of the
// right length are refused as not offered, so no room ever believes its
// frames are encrypted; the transforms report failure, so a caller that
// reaches them drops the frame instead of sending it in clear.
#include "media_transport/media_frame_crypt.h"

#include "dodada/rtc_error.h"
#include "support/rtc_log.h"

namespace {

constexpr uint32_t kFrameKeyLen = 16;

}  // namespace

int32_t VideoFrameSetEncryptKey(const char *key, uint32_t length)
{
    (void)key;
    if (length != kFrameKeyLen) {
        return -1;
    }
    RTC_LOG_WARN("%s is not built", __func__);
    return static_cast<int32_t>(RTC_ERR_CODE_SYSTEM_ERROR);
}

uint32_t AudioFrameSetEncryptKey(const char *key, uint32_t length)
{
    (void)key;
    if (length != kFrameKeyLen) {
        return 2;
    }
    RTC_LOG_WARN("%s is not built", __func__);
    return RTC_ERR_CODE_SYSTEM_ERROR;
}

int32_t VideoFrameEncryptFrame(uint8_t *data, uint32_t *length)
{
    (void)data, (void)length;
    RTC_LOG_WARN("%s is not built", __func__);
    return -1;
}

int32_t VideoFrameDecryptFrame(uint8_t *data, uint32_t *length)
{
    (void)data, (void)length;
    RTC_LOG_WARN("%s is not built", __func__);
    return -1;
}

int32_t AudioFrameEncrypt(uint8_t *data, uint32_t *length)
{
    (void)data, (void)length;
    RTC_LOG_WARN("%s is not built", __func__);
    return -1;
}

int32_t AudioFrameDecrypt(uint8_t *data, uint32_t *length)
{
    (void)data, (void)length;
    RTC_LOG_WARN("%s is not built", __func__);
    return -1;
}
