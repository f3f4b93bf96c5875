// What the room session and the media features below the service reach of
// it, given to control_base's table of service calls.
#include "control_base/rtc_service_calls.h"
#include "service/rtc_conn_state.h"
#include "service/rtc_media_cfg.h"
#include "service/rtc_pkt_count.h"
#include "service/rtc_service_entry.h"
#include "service/rtc_service_ops.h"

namespace {

// A function of an entry's own type that calls that entry of the table in
// force.
template <auto Entry>
struct OpsForward;

template <typename R, typename... A, R (*RtcServiceOps::*Entry)(A...)>
struct OpsForward<Entry> {
    static R Call(A... args) { return (RtcServiceGetOps()->*Entry)(args...); }
};

// What the room session and the media features below the service reach of
// it (control_base/rtc_service_calls.h): the service's functions, and the
// entries of the table above through the table in force.
constexpr RtcServiceCalls MadeCalls()
{
    RtcServiceCalls calls{};
    calls.RtcServiceConnStateChange = &RtcServiceConnStateChange;
    calls.RtcServiceStartSessionIdReconnectDeadLineTimer = &RtcServiceStartSessionIdReconnectDeadLineTimer;
    calls.RtcServiceStopSessionIdReconnectDeadLineTimer = &RtcServiceStopSessionIdReconnectDeadLineTimer;
    calls.RtcServiceInitStreamPktInfoNotify = &RtcServiceInitStreamPktInfoNotify;
    calls.RtcServiceStartStreamRecvPktCount = &RtcServiceStartStreamRecvPktCount;
    calls.RtcServiceStartStreamSendPktCount = &RtcServiceStartStreamSendPktCount;
    calls.RtcServiceStopPktCountTimer = &RtcServiceStopPktCountTimer;
    calls.RtcMediaConfigApply = &RtcMediaConfigApply;
    calls.RtcServiceLoginOut = &RtcServiceLoginOut;
#define RTC_SERVICE_CALLS_FORWARD(name) calls.name = &OpsForward<&RtcServiceOps::name>::Call;
    RTC_SERVICE_CALLS_FORWARD(RtcServiceJoinRoom)
    RTC_SERVICE_CALLS_FORWARD(RtcServiceLeaveRoom)
    RTC_SERVICE_CALLS_FORWARD(RtcServiceStartRejoin)
    RTC_SERVICE_CALLS_FORWARD(RtcServiceSendWatchMsg)
    RTC_SERVICE_CALLS_FORWARD(RtcServiceStopAudioMixing)
    RTC_SERVICE_CALLS_FORWARD(RtcServiceStopAllEffects)
    RTC_SERVICE_CALLS_FORWARD(RtcServiceTrackPullStreamVideoStats)
    RTC_SERVICE_CALLS_FORWARD(RtcServiceTrackPullStreamAuxStats)
    RTC_SERVICE_CALLS_FORWARD(RtcServiceTrackPullStreamAudioStats)
    RTC_SERVICE_CALLS_FORWARD(KAVO_CreateRelTimer)
    RTC_SERVICE_CALLS_FORWARD(KAVO_StartRelTimer)
    RTC_SERVICE_CALLS_FORWARD(KAVO_StopRelTimer)
    RTC_SERVICE_CALLS_FORWARD(KAVO_FreeRelTimer)
#undef RTC_SERVICE_CALLS_FORWARD
    return calls;
}
constexpr RtcServiceCalls kCalls = MadeCalls();


}  // namespace

extern "C" void RtcServiceProvideCalls(void)
{
    RtcServiceCallsProvide(&kCalls);
}
