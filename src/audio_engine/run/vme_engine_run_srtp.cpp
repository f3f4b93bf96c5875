// Per-channel SRTP session slots; the receive side keeps its rollover
// counter across the deletion and re-creation of the channel.
#include <cstring>

#include "audio_engine/run/vme_engine_run_internal.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kSettingMax = 1024;

// Takes only non-zero results, since 0 would come out as VME_ERR_RUN_FAILED like any other code. 2
// becomes VME_ERR_RUN_INVALID, 3 becomes VME_ERR_RUN_NO_MEMORY, and 7, say, becomes
// VME_ERR_RUN_FAILED.
uint32_t MapSessionError(uint32_t ret)
{
    if (ret == 2) {
        return VME_ERR_RUN_INVALID;
    }
    return ret == 3 ? VME_ERR_RUN_NO_MEMORY : VME_ERR_RUN_FAILED;
}

// Creates a session and puts it in place of the old one under the lock.
uint32_t InstallSession(VME_OS_LOCK lock, VME_HANDLE &slot, int32_t direction, const void *setting, uint32_t size,
                        uint32_t roc)
{
    VME_HANDLE session = nullptr;
    // Created before the lock is taken and before the old session is touched, so a failed creation
    // leaves the slot as it was and the lock is held only for the swap.
    uint32_t ret = VME_Ops()->pfnSrtpCreate(direction, setting, size, roc, &session);
    if (ret != 0) {
        return MapSessionError(ret);
    }
    VmeLocks guard {lock};
    if (slot != nullptr) {
        VME_Ops()->pfnSrtpDelete(slot);
    }
    slot = session;
    return 0;
}

// The send flag only picks the log text. A null mki is passed on as it is, which makes the same
// call as StopMki.
uint32_t StartMki(VME_OS_LOCK lock, VME_HANDLE session, const void *mki, bool send)
{
    VmeLocks guard {lock};
    if (session == nullptr) {
        if (send) {
            VME_RUN_LOG(VME_LOG_ERROR, ". VME_Channel_StartSRTPSendMKI, NULL SENSSION");
        } else {
            VME_RUN_LOG(VME_LOG_ERROR, ". VME_Channel_StartSRTPRecvMKI, NULL SENSSION");
        }
        return VME_ERR_RUN_FAILED;
    }
    return VME_Ops()->pfnSrtpSetMki(session, mki) == 0 ? 0 : VME_ERR_RUN_FAILED;
}

void StopMki(VME_OS_LOCK lock, VME_HANDLE session, bool send)
{
    VmeLocks guard {lock};
    // Stopping without a session is harmless, so it is logged as information and not as an error,
    // unlike in StartMki.
    if (session == nullptr) {
        if (send) {
            VME_RUN_LOG(VME_LOG_INFO, ". VME_Channel_StopSRTPSendMKI, NULL SENSSION");
        } else {
            VME_RUN_LOG(VME_LOG_INFO, ". VME_Channel_StopSRTPRecvMKI, NULL SENSSION");
        }
        return;
    }
    (void)VME_Ops()->pfnSrtpSetMki(session, nullptr);
}

}  // namespace

uint32_t VME_Channel_EnableSRTPSend(VME_CHANNEL_STRU *channel, const void *setting, uint32_t size)
{
    if (channel == nullptr || setting == nullptr || size == 0 || size > kSettingMax) {
        return VME_ERR_RUN_INVALID;
    }
    // The session can't be replaced while the channel sends; the caller has to stop sending first.
    if (channel->iSending == 1) {
        return VME_ERR_RUN_BUSY;
    }
    // The send side keeps no counter between sessions, so each new one starts with a rollover
    // counter of 0.
    return InstallSession(channel->hSendLock, channel->hSrtpSend, VME_SRTP_SEND, setting, size, 0);
}

uint32_t VME_Channel_EnableSRTPRecv(VME_CHANNEL_STRU *channel, const void *setting, uint32_t size)
{
    // The lower limit is four bytes, not one as on the send side, because the last four bytes of
    // the setting may be overwritten below.
    if (channel == nullptr || setting == nullptr || size < sizeof(uint32_t) || size > kSettingMax) {
        return VME_ERR_RUN_INVALID;
    }
    if (channel->iListening == 1) {
        return VME_ERR_RUN_BUSY;
    }
    // The caller's setting is const, so the change to its tail is made in a local copy, which
    // holds the largest size let through above.
    uint8_t copy[kSettingMax];
    if (memcpy_s(copy, sizeof(copy), setting, size) != 0) {
        return VME_ERR_RUN_INVALID;
    }
    // With no saved counter the last word of the setting is cleared: for a size of 48 that is
    // bytes 44 to 47. With a saved counter the word stays as the caller gave it, and the counter
    // itself goes to InstallSession.
    if (channel->uiSavedRoc == 0) {
        (void)memset_s(copy + size - sizeof(uint32_t), sizeof(uint32_t), 0, sizeof(uint32_t));
    }
    return InstallSession(channel->hRecvLock, channel->hSrtpRecv, VME_SRTP_RECV, copy, size, channel->uiSavedRoc);
}

uint32_t VME_Channel_StartSRTPSendMKI(VME_CHANNEL_STRU *channel, const void *mki)
{
    return channel == nullptr ? VME_ERR_RUN_INVALID : StartMki(channel->hSendLock, channel->hSrtpSend, mki, true);
}

uint32_t VME_Channel_StartSRTPRecvMKI(VME_CHANNEL_STRU *channel, const void *mki)
{
    return channel == nullptr ? VME_ERR_RUN_INVALID : StartMki(channel->hRecvLock, channel->hSrtpRecv, mki, false);
}

void VME_Channel_StopSRTPSendMKI(VME_CHANNEL_STRU *channel)
{
    if (channel != nullptr) {
        StopMki(channel->hSendLock, channel->hSrtpSend, true);
    }
}

void VME_Channel_StopSRTPRecvMKI(VME_CHANNEL_STRU *channel)
{
    if (channel != nullptr) {
        StopMki(channel->hRecvLock, channel->hSrtpRecv, false);
    }
}

uint32_t VME_Channel_SetReportsByTransport(VME_CHANNEL_STRU *channel, uint32_t enable)
{
    // Only 0 and 1 are accepted; any other value leaves the field unchanged.
    if (channel == nullptr || enable > 1) {
        return VME_ERR_RUN_INVALID;
    }
    VmeLocks guard {channel->hSendLock};
    channel->uiReportsByTransport = enable;
    return 0;
}

void VME_Channel_StopSRTPSend(VME_CHANNEL_STRU *channel)
{
    if (channel == nullptr) {
        return;
    }
    VmeLocks guard {channel->hSendLock};
    // The slot is nulled after the deletion, so a second stop finds nothing to delete and the MKI
    // calls see that there is no session.
    if (channel->hSrtpSend != nullptr) {
        VME_Ops()->pfnSrtpDelete(channel->hSrtpSend);
        channel->hSrtpSend = nullptr;
    }
}

void VME_Channel_StopSRTPRecv(VME_CHANNEL_STRU *channel)
{
    if (channel == nullptr) {
        return;
    }
    VmeLocks guard {channel->hRecvLock};
    if (channel->hSrtpRecv != nullptr) {
        // Only a stream that came has a counter to keep: a channel that
        // never took RTP (the up-link, which listens for reports only) has
        // no remote SSRC, and asking for one would only fail.
        uint32_t roc = 0;
        // The counter has to be read while the session still exists, so this comes before the
        // deletion. If the query fails, the value saved earlier stays and
        // VME_Channel_EnableSRTPRecv starts the next session from it.
        if (channel->uiRemoteSsrc != 0 &&
            VME_Ops()->pfnSrtpGetRoc(channel->hSrtpRecv, channel->uiRemoteSsrc, &roc) == 0) {
            channel->uiSavedRoc = roc;
        }
        VME_Ops()->pfnSrtpDelete(channel->hSrtpRecv);
        channel->hSrtpRecv = nullptr;
    }
}
