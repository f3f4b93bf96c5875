// Flat function of the parameters JSON text. The text is handed to the
// main thread as given; what the log and the trace show of it has every
// secret masked, and a text that is not JSON is not shown at all.
#include <cstring>

#include "control_base/rtc_service_msg.h"
#include "dodada/vl_rtc_api.h"
#include "flat_api/rtc_api_frame.h"
#include "flat_api/rtc_api_secret_mask.h"
#include "support/kavo_mem.h"

namespace {

using namespace rtc_api;

// The masked text as a trace value; "void" when the text is absent or is
// not JSON.
RtcJson *MaskedConfigs(const char *configs)
{
    char *masked = RtcApiMaskSecretsInJson(configs);
    RtcJson *node = Text(masked);
    KAVO_FREE(masked);
    return node;
}

}  // namespace

extern "C" {

static uint32_t VL_RTC_SetParameters_Real(const char *configs)
{
    if (configs == nullptr) {
        RTC_LOG_ERR("invalid param, configs is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    char *masked = RtcApiMaskSecretsInJson(configs);
    if (masked != nullptr) {
        RTC_LOG_INF("VL_RTC_SetParameters interface called, %s", masked);
        KAVO_FREE(masked);
    } else {
        RTC_LOG_INF("VL_RTC_SetParameters interface called, %zu characters that are not JSON", strlen(configs));
    }
    // The text travels without its terminator.
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_PARAMETERS, 0, 0, 0, configs,
                                 static_cast<uint32_t>(strlen(configs)));
}

uint32_t VL_RTC_SetParameters(const char *configs)
{
    return RtcApiCall(
        __func__, [&] { return Struct("configs", MaskedConfigs(configs)); },
        [&] { return VL_RTC_SetParameters_Real(configs); });
}

}  // extern "C"
