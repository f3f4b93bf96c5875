/* Start and stop of the service: RtcInit brings everything up in a fixed
 * order and starts the service's three threads (the message process of the
 * bus, the service main thread on queue "RtcMain" and the notify thread on
 * queue "RtcNty"); RtcUnInit takes it all down again. Start and stop of the
 * threads are handshaked through the state record g_rtcServiceManager with
 * bounded 10 ms polls.
 *
 * Every failure of RtcInit unwinds what was started (threads included, which
 * are joined) and leaves the service idle, so RtcInit may be called again.
 * RtcInit and RtcUnInit may be called from several application threads at
 * once: one of them acts, the others see the state it set. Neither may be
 * called from a service thread (a notify callback, for example). */
#ifndef DODADA_SERVICE_RTC_SERVICE_LIFECYCLE_H
#define DODADA_SERVICE_RTC_SERVICE_LIFECYCLE_H

#include <stdint.h>

#include "control_base/rtc_service_settings.h"
#include "dodada/export.h"
#include "dodada/rtc_init_config.h"
#include "dodada/rtc_net_proxy_config.h"
#include "dodada/rtc_notify_func.h"

/* Service states. */
#define RTC_SERVICE_STATE_IDLE 0U
#define RTC_SERVICE_STATE_INITIALISING 1U
#define RTC_SERVICE_STATE_INITIALISED 2U
#define RTC_SERVICE_STATE_UNINITIALISING 3U

/* Statuses of the main and notify threads. */
#define RTC_SERVICE_THREAD_STOPPED 0U
#define RTC_SERVICE_THREAD_STARTING 1U
#define RTC_SERVICE_THREAD_RUNNING 2U
#define RTC_SERVICE_THREAD_FAILED 3U

/* RtcInit's result when the service already ran. */
#define RTC_SERVICE_ALREADY_INITED 2U

/* Queues of the service threads. */
#define RTC_SERVICE_QUEUE_BYTES 0x20000U
#define RTC_SERVICE_QUEUE_MSG_COUNT 128U

/* Polls of the handshakes: every 10 ms, at most this many. */
#define RTC_SERVICE_POLL_MS 10U
#define RTC_SERVICE_THREAD_START_POLLS 1000U
#define RTC_SERVICE_INIT_WAIT_POLLS 3100U
#define RTC_SERVICE_LEAVE_WAIT_POLLS 300U

#define RTC_SERVICE_SDK_VERSION "2.0.1.300"
#define RTC_SERVICE_PLATFORM "Linux"

DODADA_EXTERN_C_BEGIN

/* 0 when the service runs; 2 when it already ran (domain and application id
 * updated); 90000005 without configuration or application id; 90000010
 * while a start-up runs; 90000011 while a shutdown runs; 90000001 (or
 * the configuration's code) for any other failure. proxy, when not null,
 * replaces the process-wide proxy settings; null keeps them. */
uint32_t RtcInit(const RtcInitConfig *config, const RtcNetProxyConfig *proxy, RTCNotifyFunc notifyFunc);
/* 0 when the service is down or was never up; 90000011 while a shutdown
 * runs; 90000010 when a start-up did not finish within the wait; 90000001
 * when called on a service thread (nothing changes) or when a thread could
 * not be joined (the service is still taken down). */
uint32_t RtcUnInit(void);

/* Stores the callback and starts the notify thread: 0; 90000005 for an
 * absent callback or a notify thread that is starting or running; the
 * thread-creation error otherwise. */
uint32_t RtcServiceRegisterNotifyCallBack(RTCNotifyFunc notifyFunc);

/* The handshakes: 0 when the thread is up, 1 when it did not come up. */
uint32_t RtcServiceWaitMsgpInit(void);
uint32_t RtcServiceWaitMainThreadStart(void);
uint32_t RtcServiceWaitNotifyThreadStart(void);
/* Waits while a start-up is in progress (at most 3100 polls). */
void RtcServiceWaitingToServiceInit(void);
/* Posts a leave to every room that is not idle and waits (at most 300
 * polls) until all are idle. */
void RtcServiceWaitingToLeaveRoom(void);

/* Passes the audio scheme to media control on the caller's thread. */
void RtcSetAudioScheme(uint32_t scheme);

/* Views of g_rtcServiceManager. */
uint32_t RtcServiceGetState(void);
uint32_t RtcServiceGetMainThreadStatus(void);
uint32_t RtcServiceGetNotifyThreadStatus(void);
/* 1 from the moment RtcUnInit begins the shutdown. */
uint32_t RtcServiceIsUninitializing(void);
RTCNotifyFunc RtcServiceGetNotifyCallBack(void);
/* 1 when the default media player opened at start-up (never cleared) and
 * the media framework it plays through is there; the first question opens
 * the framework. */
uint32_t RtcServiceIsMediaPlayerReady(void);


DODADA_EXTERN_C_END

#endif
