#include "support/rtc_srtp_lib.h"

#include <srtp2/srtp.h>

#ifdef DODADA_SRTP_NSS
#include <nss.h>
#endif

#include <atomic>
#include <mutex>

#include "support/rtc_log.h"

namespace {

std::mutex g_srtpLibLock;
uint32_t g_srtpLibUsers = 0;
uint32_t g_srtpLibStarts = 0;
bool g_srtpLogHandler = false;
bool g_srtpEventHandler = false;

// Unprotect calls of this thread that expect libsrtp2 to take their SSRCs
// for collisions (nesting depth), and the collisions they absorbed.
thread_local uint32_t t_expectedCollisionDepth = 0;
std::atomic<uint64_t> g_expectedCollisions{0};

#ifdef DODADA_SRTP_NSS
// libsrtp2's NSS ciphers each open an NSS context when made and close it when
// freed, and closing the last open context shuts NSS down whole: srtp_init's
// self-tests, one cipher after another, then started NSS (its soft token
// loaded, its own self-checks run) and took it down again a dozen times, and
// the first session of every start did once more. The library holds one
// context of its own from before srtp_init until after srtp_shutdown, so NSS
// starts once per start of the library.
NSSInitContext *g_nssContext = nullptr;

void OpenNssContext()
{
    g_nssContext = NSS_InitContext("", "", "", "", nullptr,
                                   NSS_INIT_READONLY | NSS_INIT_NOCERTDB | NSS_INIT_NOMODDB | NSS_INIT_FORCEOPEN |
                                       NSS_INIT_OPTIMIZESPACE);
    if (g_nssContext == nullptr) {
        // libsrtp2 opens its own contexts all the same: only slower.
        RTC_LOG_WARN("SRTPINFO NSS context not opened");
    }
}

void CloseNssContext()
{
    if (g_nssContext != nullptr) {
        (void)NSS_ShutdownContext(g_nssContext);
        g_nssContext = nullptr;
    }
}
#else
void OpenNssContext() {}
void CloseNssContext() {}
#endif

// libsrtp2 keeps one log handler per process: its errors and warnings go to
// the process log, its informational and debug messages are dropped.
void SrtpLogHandler(srtp_log_level_t level, const char *msg, void *)
{
    if (msg == nullptr) {
        return;
    }
    if (level == srtp_log_level_error) {
        RTC_LOG_ERR("libsrtp2: %s", msg);
    } else if (level == srtp_log_level_warning) {
        RTC_LOG_WARN("libsrtp2: %s", msg);
    }
}

const char *EventText(srtp_event_t event)
{
    switch (event) {
        case event_ssrc_collision:
            return "SSRC collision";
        case event_key_soft_limit:
            return "key usage soft limit reached";
        case event_key_hard_limit:
            return "key usage hard limit reached";
        case event_packet_index_limit:
            return "packet index limit reached";
        default:
            return "unknown event reported to handler";
    }
}

// libsrtp2's events, reported as its own reporter words them but on one
// line. A collision inside an unprotect that expects one is counted only:
// such a session's streams all count as outbound, so libsrtp2 raises the
// event for every packet it unprotects.
void SrtpEventHandler(srtp_event_data_t *data)
{
    if (data == nullptr) {
        return;
    }
    if (data->event == event_ssrc_collision && t_expectedCollisionDepth > 0) {
        g_expectedCollisions.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    RTC_LOG_WARN("libsrtp2: srtp: in stream 0x%x: %s", data->ssrc, EventText(data->event));
}

void InstallHandlersOnce()
{
    if (!g_srtpLogHandler) {
        const srtp_err_status_t status = srtp_install_log_handler(&SrtpLogHandler, nullptr);
        g_srtpLogHandler = status == srtp_err_status_ok;
        if (g_srtpLogHandler) {
            RTC_LOG_INF("SRTPINFO register log handle success.");
        } else {
            RTC_LOG_ERR("SRTPINFO register log handle failed.");
        }
    }
    if (!g_srtpEventHandler) {
        g_srtpEventHandler = srtp_install_event_handler(&SrtpEventHandler) == srtp_err_status_ok;
        if (!g_srtpEventHandler) {
            RTC_LOG_ERR("SRTPINFO register event handler failed.");
        }
    }
}

}  // namespace

int32_t RtcSrtpLibAcquire(void)
{
    std::lock_guard<std::mutex> guard(g_srtpLibLock);
    if (g_srtpLibUsers == 0) {
        ++g_srtpLibStarts;
        OpenNssContext();
        const srtp_err_status_t status = srtp_init();
        if (status != srtp_err_status_ok) {
            CloseNssContext();
            return static_cast<int32_t>(status);
        }
        InstallHandlersOnce();
    }
    ++g_srtpLibUsers;
    return 0;
}

int32_t RtcSrtpLibRelease(void)
{
    std::lock_guard<std::mutex> guard(g_srtpLibLock);
    if (g_srtpLibUsers == 0) {
        return -1;
    }
    --g_srtpLibUsers;
    if (g_srtpLibUsers == 0) {
        const srtp_err_status_t status = srtp_shutdown();
        CloseNssContext();
        return static_cast<int32_t>(status);
    }
    return 0;
}

uint32_t RtcSrtpLibUsers(void)
{
    std::lock_guard<std::mutex> guard(g_srtpLibLock);
    return g_srtpLibUsers;
}

uint32_t RtcSrtpLibStarts(void)
{
    std::lock_guard<std::mutex> guard(g_srtpLibLock);
    return g_srtpLibStarts;
}

void RtcSrtpExpectCollisionsBegin(void)
{
    ++t_expectedCollisionDepth;
}

void RtcSrtpExpectCollisionsEnd(void)
{
    if (t_expectedCollisionDepth > 0) {
        --t_expectedCollisionDepth;
    }
}

uint64_t RtcSrtpExpectedCollisions(void)
{
    return g_expectedCollisions.load(std::memory_order_relaxed);
}
