// The neighbour table of the signalling adapter: defaults are the
// neighbours' own functions; a table installed by a test replaces entries
// one by one.
#include "signalling/rtc_adapter_hooks.h"

#include "service/rtc_user_mask.h"
#include "signalling/rtc_signal_parse_json.h"
#include "signalling/rtc_signal_req_json.h"
#include "signalling/rtc_signal_request.h"
#include "stats/rtc_join_qos.h"
#include "stats/rtc_signal_track.h"
#include "stats/rtc_tavi.h"
#include "support/kavo_time.h"

#include <string.h>

namespace {

const RtcAdapterHooks g_defaultHooks = {
    RTC_TRANS_RegisterCallBack,
    RTC_TRANS_Init,
    RTC_TRANS_Uinit,
    RTC_TRANS_SetUp,
    RTC_TRANS_SendMsg,
    RTC_TRANS_ShutDown,
    RTC_TRANS_SetProxy,
    RTC_TRANS_IsFastReconnect,
    RTC_TRANS_GetLocalIp,

    KAVO_CreateRelTimer,
    KAVO_StartRelTimer,
    KAVO_StopRelTimer,
    KAVO_FreeRelTimer,
    KAVO_GetTimeMs,
    KAVO_GetTimeUs,

    RtcJoinQosDestroy,
    RtcJoinQosSetState,
    RtcJoinQosSetErr,
    RtcJoinQosSetLastData,
    RtcJoinQosSetDomain,
    RtcJoinQosSetRedirectAddr,
    RtcTaviGenerate32,
    RtcTaviGenerate16,
    RtcTaviTraceSendSignal,
    RtcServiceTrackSignalRequest,
    RtcServiceTrackSignalResponse,
    RtcServiceTrackWatch,

    RtcFilterUserInfo,

    RtcAdapterJsonParseData,
    RtcAdapterRequestListAddNode,
    RtcAdapterStartCheckRequestTimeOutTimer,
    RtcAdapterStopCheckRequestTimeOutTimer,
    RtcAdaptCheckRequestTimerDeal,

    RtcAdapterJsonJoin,
    RtcAdapterJsonReNego,
    RtcAdapterJsonUpdate,
    RtcAdapterJsonEvent,
    RtcAdapterJsonGetUserInfo,
    RtcAdapterJsonAppData,
    RtcAdapterJsonAux,
    RtcAdapterJsonAppSet,
    RtcAdapterJsonWatch,
    RtcAdapterJsonBatchWatch,
    RtcAdapterJsonMediaStatus,
    RtcAdapterJsonResponse,
    RtcAdapterJsonAudioPolicy,
    RtcAdapterJsonStartRtmp,
    RtcAdapterJsonUpdateRtmp,
    RtcAdapterJsonStopRtmp,
};

RtcAdapterHooks g_hooks = g_defaultHooks;

// Every member of the table is a function pointer; a null one takes the
// default in the same place.
using AnyFn = void (*)(void);
static_assert(sizeof(RtcAdapterHooks) % sizeof(AnyFn) == 0, "hook table holds only functions");

}  // namespace

extern "C" {

void RtcAdapterSetHooks(const RtcAdapterHooks *hooks)
{
    g_hooks = g_defaultHooks;
    if (hooks == nullptr) {
        return;
    }
    constexpr size_t count = sizeof(RtcAdapterHooks) / sizeof(AnyFn);
    AnyFn given[count];
    AnyFn merged[count];
    static_assert(sizeof(given) == sizeof(RtcAdapterHooks));
    memcpy(given, hooks, sizeof(given));
    memcpy(merged, &g_defaultHooks, sizeof(merged));
    for (size_t i = 0; i < count; ++i) {
        if (given[i] != nullptr) {
            merged[i] = given[i];
        }
    }
    memcpy(&g_hooks, merged, sizeof(g_hooks));
}

const RtcAdapterHooks *RtcAdapterGetHooks(void)
{
    return &g_hooks;
}

}  // extern "C"
