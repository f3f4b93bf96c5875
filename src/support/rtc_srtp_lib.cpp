#include "support/rtc_srtp_lib.h"

#include <srtp2/srtp.h>

#include <mutex>

namespace {

std::mutex g_srtpLibLock;
uint32_t g_srtpLibUsers = 0;

}  // namespace

int32_t RtcSrtpLibAcquire(void)
{
    std::lock_guard<std::mutex> guard(g_srtpLibLock);
    if (g_srtpLibUsers == 0) {
        const srtp_err_status_t status = srtp_init();
        if (status != srtp_err_status_ok) {
            return static_cast<int32_t>(status);
        }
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
        return static_cast<int32_t>(srtp_shutdown());
    }
    return 0;
}

uint32_t RtcSrtpLibUsers(void)
{
    std::lock_guard<std::mutex> guard(g_srtpLibLock);
    return g_srtpLibUsers;
}
