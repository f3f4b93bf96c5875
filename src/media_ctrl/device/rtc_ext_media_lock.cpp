// The external-media locks. They live with media control, their first
// user, until the external-media module has a library of its own; the
// mutexes exist for the whole process, so a push may take one at any time.
#include "media_ctrl/device/rtc_ext_media_lock.h"

#include <mutex>

namespace {

std::mutex g_extAudioMutex;
std::mutex g_extVideoMutex;
std::mutex g_extDataMutex;

}  // namespace

extern "C" {

void RtcExtMediaAudioLock(void)
{
    g_extAudioMutex.lock();
}

void RtcExtMediaAudioUnLock(void)
{
    g_extAudioMutex.unlock();
}

void RtcExtMediaVideoLock(void)
{
    g_extVideoMutex.lock();
}

void RtcExtMediaVideoUnLock(void)
{
    g_extVideoMutex.unlock();
}

void RtcExtMediaDataLock(void)
{
    g_extDataMutex.lock();
}

void RtcExtMediaDataUnLock(void)
{
    g_extDataMutex.unlock();
}

}  // extern "C"
