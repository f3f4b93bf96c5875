// The neighbour table of the signalling adapter: defaults are the
// neighbours' own functions (the statistics entries through the statistics
// sink); a table installed by a test replaces entries one by one.
#include "signalling/rtc_adapter_hooks.h"

#include "control_base/rtc_stats_sink.h"
#include "control_base/rtc_user_mask.h"
#include "signalling/rtc_signal_parse_json.h"
#include "signalling/rtc_signal_req_json.h"
#include "signalling/rtc_signal_request.h"
#include "support/kavo_time.h"
#include "support/rtc_hook_table.h"


namespace {

// Entries are matched to RtcAdapterHooks by position, so this list must keep the order of the
// struct. Neighbouring entries often share a signature: swapping
// RtcAdapterStartCheckRequestTimeOutTimer with the stop entry below it would still compile and
// call the wrong function. An entry left off the end would become null, leaving no default to fall
// back on.
constexpr RtcAdapterHooks g_defaultHooks = {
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

    &RtcStatsSinkForward<&RtcStatsSink::RtcJoinQosDestroy>::Call,
    &RtcStatsSinkForward<&RtcStatsSink::RtcJoinQosSetState>::Call,
    &RtcStatsSinkForward<&RtcStatsSink::RtcJoinQosSetErr>::Call,
    &RtcStatsSinkForward<&RtcStatsSink::RtcJoinQosSetLastData>::Call,
    &RtcStatsSinkForward<&RtcStatsSink::RtcJoinQosSetDomain>::Call,
    &RtcStatsSinkForward<&RtcStatsSink::RtcJoinQosSetRedirectAddr>::Call,
    &RtcStatsSinkForward<&RtcStatsSink::RtcTaviGenerate32>::Call,
    &RtcStatsSinkForward<&RtcStatsSink::RtcTaviGenerate16>::Call,
    &RtcStatsSinkForward<&RtcStatsSink::RtcTaviTraceSendSignal>::Call,
    &RtcStatsSinkForward<&RtcStatsSink::RtcServiceTrackSignalRequest>::Call,
    &RtcStatsSinkForward<&RtcStatsSink::RtcServiceTrackSignalResponse>::Call,
    &RtcStatsSinkForward<&RtcStatsSink::RtcServiceTrackWatch>::Call,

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

// constinit makes the compiler reject any initializer that needs code at start-up, so the defaults
// are in place before constructors of other files run.
constinit rtc_service::HookTable<RtcAdapterHooks> g_hooks(g_defaultHooks);

}  // namespace

extern "C" {

// Swapping tables while a link or timer exists would split its life between two tables: a timer
// made by one createRelTimer would be stopped and freed by the other table's functions.
void RtcAdapterSetHooks(const RtcAdapterHooks *hooks)
{
    g_hooks.Install(hooks);
}

// Callers such as RtcAdapterSendMsg call entries with no null check, relying on every entry being
// set. They fetch the table per call, so a newly installed one takes effect from the next fetch.
const RtcAdapterHooks *RtcAdapterGetHooks(void)
{
    return g_hooks.Get();
}

}  // extern "C"
