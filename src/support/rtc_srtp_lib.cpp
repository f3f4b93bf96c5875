#include "support/rtc_srtp_lib.h"

#include <srtp2/srtp.h>

#ifdef DODADA_SRTP_NSS
#include <nss.h>
#endif

#include <mutex>

#include "support/rtc_log.h"

namespace {

std::mutex g_srtpLibLock;
uint32_t g_srtpLibUsers = 0;
uint32_t g_srtpLibStarts = 0;
bool g_srtpLogHandler = false;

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

void InstallLogHandlerOnce()
{
    if (g_srtpLogHandler) {
        return;
    }
    const srtp_err_status_t status = srtp_install_log_handler(&SrtpLogHandler, nullptr);
    g_srtpLogHandler = status == srtp_err_status_ok;
    if (g_srtpLogHandler) {
        RTC_LOG_INF("SRTPINFO register log handle success.");
    } else {
        RTC_LOG_ERR("SRTPINFO register log handle failed.");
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
        InstallLogHandlerOnce();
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
