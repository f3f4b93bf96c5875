/* Posting the audio-mixing and sound-effect payloads: a zeroed payload with
 * room for the path is allocated, its fixed fields filled by the caller,
 * the path and its length copied in, the message posted to the main thread
 * (handle -1) and the payload freed, whatever the post's result. Log lines
 * carry the name of the flat function given as func. (C++ only.) */
#ifndef DODADA_FLAT_API_RTC_API_AUDIO_PAYLOAD_POST_H
#define DODADA_FLAT_API_RTC_API_AUDIO_PAYLOAD_POST_H

#include <cstddef>
#include <cstdint>

#include "control_base/rtc_service_msg.h"
#include "dodada/vl_rtc_api.h"
#include "flat_api/rtc_api_frame.h"
#include "support/kavo_mem.h"
#include "support/securec.h"

namespace rtc_api {

/* paramLen: the payload size for a path of pathLen characters (one of the
 * RTC_API_..._PARAM_LEN sizes); paramName: the payload's type as the
 * allocation failure names it. */
template <typename Param, typename FillFixed>
uint32_t PostAudioPathPayload(const char *func, const char *paramName, uint32_t msgId, const char *filePath,
                              size_t pathLen, size_t paramLen, FillFixed &&fillFixed)
{
    auto *param = static_cast<Param *>(KAVO_MALLOC_ZERO(paramLen));
    if (param == nullptr) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "Failed to malloc %s", paramName);
        return RTC_ERR_CODE_MEMORY_NOT_ENOUGH;
    }
    fillFixed(*param);
    param->filePathLen = static_cast<uint32_t>(pathLen);
    const int copied = strcpy_s(param->filePath, pathLen + 1, filePath);
    if (copied != 0) {
        RTC_API_LOG(func, RTC_LOG_WARNING, "secure func unsuccess, ret = %d", copied);
    }
    const uint32_t ret = RtcServiceMsgAsynSend(msgId, 0, 0, 0, param, static_cast<uint32_t>(paramLen));
    KAVO_FREE(param);
    return ret;
}

}  // namespace rtc_api

#endif
