// Masked copies of request texts before they are logged or recorded.
#include "signalling/rtc_adapter_mask.h"

#include <string.h>

#include "signalling/rtc_addr_mask.h"
#include "signalling/rtc_adapter_hooks.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/kavo_mem.h"
#include "support/kavo_string.h"
#include "support/rtc_log.h"

namespace {

constexpr uint32_t kMaskRoom = 200;

}  // namespace

extern "C" {

uint32_t RtcAdapterMaskJoinText(const char *text, char **masked)
{
    *masked = nullptr;
    int32_t len = 0;
    uint32_t ret = RTC_TRANS_Replace_ipaddr_str(text, masked, &len);
    if (ret != 0) {
        RTC_LOG_ERR("RTC_TRANS_Filter_ipaddr_str fail");
        return ret;
    }
    if (*masked == nullptr) {
        RTC_LOG_ERR("maskContent is null");
        return 1;
    }
    (void)RTC_TRANS_MaskKeyValue(*masked, "\"key\":", "\n", 0);
    (void)RTC_TRANS_MaskKeyValue(*masked, "\\\"key\\\"", "\\n", 0);
    return 0;
}

char *RtcAdapterMaskMemberLine(const char *text, const char *quotedName)
{
    char *copy = KAVO_StrDup(text);
    if (copy != nullptr) {
        (void)RTC_TRANS_MaskKeyValue(copy, quotedName, "\n", 0);
    }
    return copy;
}

void RtcAdapterPrintSignalSendContent(uint32_t kind, const char *text)
{
    if (text == nullptr) {
        return;
    }
    const char *key = nullptr;
    if (kind == RTC_SIGNAL_JOIN_ROOM || kind == RTC_SIGNAL_APP_DATA) {
        key = "nickname";
    } else if (kind == RTC_SIGNAL_SUBS_STREAM) {
        key = "pUserId";
    }
    if (key == nullptr) {
        RTC_LOG_DBG("content : %s", text);
        return;
    }
    uint32_t len = (uint32_t)strlen(text);
    char *buffer = static_cast<char *>(KAVO_MALLOC_ZERO(len + kMaskRoom));
    if (buffer == nullptr) {
        RTC_LOG_ERR("malloc failed!");
        return;
    }
    // The filter masks only at the debug level, the one level at which the
    // content is written at all; a text it could not mask is left out.
    if (RtcAdapterGetHooks()->filterUserInfo(text, len, key, (uint32_t)strlen(key), buffer,
                                             len + kMaskRoom) == 0) {
        RTC_LOG_DBG("content : %s", buffer);
    }
    KAVO_FREE(buffer);
}

}  // extern "C"
