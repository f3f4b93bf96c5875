// Device restarts, RTP dump switches, the loudest-speaker query and the
// play-data callback.
#include "audio_engine/notify/vme_notify.h"
#include "audio_engine/run/vme_engine_run_internal.h"
#include "support/securec.h"

namespace {

// Compared with "greater than" before the count is raised; see the numbers at the test.
constexpr uint8_t kMaxRestarts = 2;
constexpr uint32_t kTracePathMax = 251;
// Leaves 49 bytes more than the folder buffer for the separator, channel id, label and extension.
constexpr size_t kDumpNameMax = 300;

// Separate from the external render callback, but guarded by the same callbackLock, together with
// its user pointer.
VME_PlayDataCallback g_playData = nullptr;
void *g_playDataUser = nullptr;

// Adds the stream's user info of one direction after the entries so far.
void AddUserInfo(VME_CHANNEL_STRU *channel, int32_t direction, VME_USER_INFO_STRU &info, uint32_t &count)
{
    // The stream writes straight into the array behind the entries already there, and is told how
    // many places are left.
    uint32_t added = 0;
    uint32_t ret = VME_Ops()->pfnStreamGetUserInfo(channel->hStream, direction, &info.astUser[count],
                                                    VME_MAX_CHANNELS - count, &added);
    if (ret != 0) {
        if (direction == VME_USERINFO_UP) {
            VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_ERROR, "err>>VME_Stream_GetUpUserInfo failed, iRet(%d)",
                    static_cast<int>(ret));
        } else {
            VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_ERROR, "err>>VME_Stream_GetDownUserInfo[%d] failed, iRet(%d)",
                    static_cast<int>(channel->uiIndex), static_cast<int>(ret));
        }
        return;
    }
    // Bounds the total even if the stream reports more than it had room for: with 3 places left
    // and 5 reported, the count grows by 3.
    count += added <= VME_MAX_CHANNELS - count ? added : VME_MAX_CHANNELS - count;
}

// Highest energy first; the first of equal entries stays first. Only the
// user id and the energy move.
void SortByEnergy(VME_USER_INFO_STRU &info)
{
    // Selection sort. Energies 10, 40, 40: the strict comparison picks the first 40 and swaps it
    // to the front, giving 40, 10, 40; the next round swaps the last two, giving 40, 40, 10.
    for (uint32_t j = 0; j < info.ucTtlUserCnt; ++j) {
        uint32_t best = j;
        for (uint32_t k = j + 1; k < info.ucTtlUserCnt; ++k) {
            if (info.astUser[k].ucEnergy > info.astUser[best].ucEnergy) {
                best = k;
            }
        }
        VME_USER_ENTRY_STRU &entry = info.astUser[j];
        if (best == j) {
            VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_DEBUG, "VME_SortUserInfoArray 1, i(%d) ullUserId(%llu), ucEnergy(%d)",
                    static_cast<int>(j), static_cast<unsigned long long>(entry.ullUserId), entry.ucEnergy);
            continue;
        }
        VME_USER_ENTRY_STRU &other = info.astUser[best];
        uint64_t id = entry.ullUserId;
        uint8_t energy = entry.ucEnergy;
        entry.ullUserId = other.ullUserId;
        entry.ucEnergy = other.ucEnergy;
        other.ullUserId = id;
        other.ucEnergy = energy;
        VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_DEBUG, "VME_SortUserInfoArray 2, i(%d) ullUserId(%llu), ucEnergy(%d)",
                static_cast<int>(j), static_cast<unsigned long long>(entry.ullUserId), entry.ucEnergy);
    }
}

}  // namespace

// Type 1 is capture and type 2 is playout; other values are ignored. An interruption is dealt with
// first, and only without one can a suspected failure lead to a restart or a report.
void VME_EngineRun_RestartIosDevice(int32_t type, int32_t suspected)
{
    if (type != 1 && type != 2) {
        return;
    }
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    // Tested before the suspicion, so a call with suspected at 0 can still reactivate an
    // interrupted device. This path leaves the restart count alone.
    if (ops->pfnDeviceInterrupted() != 0) {
        ops->pfnDeviceReactivate();
        return;
    }
    // The suspicion is tested first so that the lock is not taken on a path that returns without
    // releasing it. A thread that finds the lock held gives up instead of waiting, as another one
    // is already handling the restart.
    if (suspected == 0 || VME_OS_CriticalSection_TryLock(g_vmeRun.restartLock) != 1) {
        return;
    }
    // At counts 0, 1 and 2 the device is restarted and the count raised; from 3 on, the failure is
    // reported instead. The count is shared by both device types.
    if (g_vmeRun.restartCount > kMaxRestarts) {
        DeviceNotifyErrCodeReport(type == 1 ? VME_DEVICE_CAPTURE : VME_DEVICE_PLAYOUT, VME_DEVICE_STATE_FAILING);
    } else {
        g_vmeRun.restartCount++;
        VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_KEY_INFO,
                "mic(1) or play(2) err, type[%d], restart input device, times=%d", type,
                static_cast<int>(g_vmeRun.restartCount));
        (void)ops->pfnDeviceRestart(type);
    }
    (void)VME_OS_CriticalSection_Unlock(g_vmeRun.restartLock);
}

// Bit i of the mask selects dump i of the channel: mask 5 starts dumps 0 and 2. Each selected dump
// is tried on its own, so a nonzero result can still mean that some were started.
uint32_t VME_EngineRun_StartDump(int32_t id, uint32_t mask)
{
    VME_CHANNEL_STRU *channel = nullptr;
    if (VME_EngineRun_GetChannel(&channel, id) != 0) {
        return VME_ERR_RUN_NO_CHANNEL;
    }
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    char folder[kTracePathMax] = {0};
    if (ops->pfnHookGetPath(folder, sizeof(folder)) != 0) {
        VME_RUN_LOG(VME_LOG_ERROR, "VME_EngineRun_StartDump---VME_ADHook_GetCurrentPath err");
        return VME_ERR_RUN_FAILED;
    }
    uint32_t result = 0;
    for (uint32_t i = 0; i < VME_DUMP_COUNT; ++i) {
        VME_HANDLE dump = channel->ahDump[i];
        // A dump that is not created or already runs is passed over without an error, so a
        // repeated call does not disturb a recording in progress.
        if ((mask & (1U << i)) == 0 || dump == nullptr || ops->pfnDumpIsRunning(dump) != 0) {
            continue;
        }
        char name[kDumpNameMax];
        // For folder F, channel 3 and dump 0 this builds F/VME_RtpDump_3_RtpPack.rtp. A name that
        // does not fit gives a negative result, and that dump is skipped rather than written under
        // a cut-off name.
        if (snprintf_s(name, sizeof(name), sizeof(name) - 1, "%s%sVME_RtpDump_%d_%s.rtp", folder, "/", id,
                       VmeDumpLabel(i)) < 0) {
            VME_RUN_LOG(VME_LOG_ERROR, "VME_EngineRun_StartDump sprintf_s failed");
            result = VME_ERR_RUN_NO_MEMORY;
            continue;
        }
        // Keeps the error for the return value, then goes on with the next dump.
        if (ops->pfnDumpStart(dump, name) != 0) {
            VME_RUN_LOG(VME_LOG_ERROR, "VME_EngineRun_StartDump---VME_RtpDump_Start err, pos is %s", VmeDumpLabel(i));
            result = VME_ERR_RUN_NO_MEMORY;
        }
    }
    return result;
}

// Returns 0 once the channel is found, even if stopping a dump failed; such a failure shows only
// in the log.
uint32_t VME_EngineRun_StopDump(int32_t id, uint32_t mask)
{
    VME_CHANNEL_STRU *channel = nullptr;
    if (VME_EngineRun_GetChannel(&channel, id) != 0) {
        return VME_ERR_RUN_NO_CHANNEL;
    }
    for (uint32_t i = 0; i < VME_DUMP_COUNT; ++i) {
        if ((mask & (1U << i)) != 0 && channel->ahDump[i] != nullptr &&
            VME_Ops()->pfnDumpStop(channel->ahDump[i]) != 0) {
            VME_RUN_LOG(VME_LOG_ERROR, "VME_EngineRun_StopDump---VME_RtpDump_Stop err");
        }
    }
    return 0;
}

uint32_t VME_EngineRun_GetDumpStatus(int32_t id, uint32_t *mask)
{
    VME_CHANNEL_STRU *channel = nullptr;
    // A null result pointer and an unknown channel give the same code. When the lookup fails, the
    // caller's mask is not written.
    if (mask == nullptr || VME_EngineRun_GetChannel(&channel, id) != 0) {
        return VME_ERR_RUN_NO_CHANNEL;
    }
    *mask = 0;
    // Uses the same bit positions as starting and stopping: with dumps 1 and 3 running the mask is
    // 0xA.
    for (uint32_t i = 0; i < VME_DUMP_COUNT; ++i) {
        if (channel->ahDump[i] != nullptr && VME_Ops()->pfnDumpIsRunning(channel->ahDump[i]) != 0) {
            *mask |= 1U << i;
        }
    }
    return 0;
}

// Collects the entries in the engine's own record, sorts them by energy and copies the whole
// record out at the end. On each earlier return the caller's record is untouched.
uint32_t VME_EngineRun_GetMaxSpokesman(VME_USER_INFO_STRU *out)
{
    VME_USER_INFO_STRU *info = g_vmeRun.userInfo;
    if (info == nullptr || out == nullptr) {
        return VME_ERR_RUN_NO_MEMORY;
    }
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    *info = VME_USER_INFO_STRU{};
    info->ucLocalSpeech = ops->pfnAudioLocalSpeech();
    uint32_t count = 0;
    {
        // Keeps holders of processLock from changing the slots while the streams are asked.
        // Sorting and copying work on the collected entries and need no channel.
        VmeLocks guard {g_vmeRun.processLock};
        for (VME_CHANNEL_STRU *channel : g_vmeSlots) {
            // A full array ends the collecting here, so AddUserInfo is not called with an index
            // behind the last entry.
            if (channel == nullptr || channel->hStream == nullptr || count >= VME_MAX_CHANNELS) {
                continue;
            }
            // A capturing channel counts only while it sends, and then with its upward entries;
            // its listening state is not looked at.
            if (VME_EngineRun_IsCapturing(channel) == 1) {
                if (channel->iSending == 1) {
                    AddUserInfo(channel, VME_USERINFO_UP, *info, count);
                }
            } else if (channel->iListening == 1) {
                // A nonzero silence time means CheckTimeout has found RTP missing for longer than
                // the channel's limit. The stream's old entries are then cleared, so that a
                // speaker who has gone quiet is not listed with the last energy.
                if (channel->iRtpSilenceTime != 0) {
                    ops->pfnStreamClearDownUserInfo(channel->hStream);
                } else {
                    AddUserInfo(channel, VME_USERINFO_DOWN, *info, count);
                }
            }
        }
    }
    // No entries is reported as a failure, not as an empty list.
    if (count == 0) {
        return VME_ERR_RUN_FAILED;
    }
    // Has to be set before SortByEnergy, which takes its loop bounds from this field.
    info->ucTtlUserCnt = static_cast<uint8_t>(count);
    VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_DEBUG, "VME_GetChannelUserInfo, ucTtlUserCnt(%d)", static_cast<int>(count));
    SortByEnergy(*info);
    int32_t ret = memcpy_s(out, sizeof(*out), info, sizeof(*info));
    if (ret != 0) {
        VME_RUN_LOG(VME_LOG_ERROR, "Call end: VME_EngineRun_GetMaxSpokesman, VME_mmcy failed");
        return static_cast<uint32_t>(ret);
    }
    return 0;
}

void VME_EngineRun_RegPlayDataCallback(VME_PlayDataCallback callback, void *user)
{
    VmeLocks guard {g_vmeRun.callbackLock};
    g_playData = callback;
    g_playDataUser = user;
}

void VME_EngineRun_PlayDataCallback(const VME_AUDIO_FRAME_STRU *frame)
{
    if (frame == nullptr) {
        return;
    }
    // Held during the call as well, so the callback and its user pointer stay a pair, and a new
    // registration waits until the running call has ended.
    VmeLocks guard {g_vmeRun.callbackLock};
    if (g_playData == nullptr) {
        return;
    }
    // The first value is 0 here and 1 in the external render path. The third is derived from the
    // rate: 16000 gives 160.
    VME_PLAY_DATA_STRU data {0,           g_playDataUser,      frame->iFrequency / 100,
                             frame->pData, frame->iBytes,       frame->iFrequency,
                             frame->iBitsPerSample, frame->iChannels};
    g_playData(&data);
}
