// The conference's local play slots: each holds an open file (through the
// record-and-play layer) whose frames join the loudspeaker mix.
#include "audio_engine/conf/vme_conf_play.h"

#include <mutex>

#include "audio_engine/conf/vme_conf.h"
#include "audio_engine/log/vme_log.h"
#include "audio_engine/notify/vme_notify.h"
#include "audio_engine/os/vme_os_guard.h"

namespace {

std::mutex g_lock;  // guards creation and release of the slots
VME_PLAY_COMMON_STRU g_slots[VME_CONF_PLAY_SLOTS];
bool g_ready = false;

// The slots, created on first use; null when they cannot be.
VME_PLAY_COMMON_STRU *Slots()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_ready) {
        // A failure at slot k leaves g_ready false, so the next call starts again from slot 0.
        for (int32_t k = 0; k < VME_CONF_PLAY_SLOTS; ++k) {
            if (VME_PlaySlot_Init(&g_slots[k]) != 0) {
                // The slot that failed is released with the ones before it: a failure at k = 2
                // releases 0, 1 and 2.
                for (int32_t j = 0; j <= k; ++j) {
                    VME_PlaySlot_Release(&g_slots[j]);
                }
                return nullptr;
            }
        }
        g_ready = true;
    }
    return g_slots;
}

// The range is checked before Slots(), so a bad index does not create the slots. Null stands for a
// bad index and for failed creation alike; the calls below answer VME_CONF_ERR_ARGS to both.
VME_PLAY_COMMON_STRU *Slot(int32_t index)
{
    if (index < 0 || index >= VME_CONF_PLAY_SLOTS) {
        return nullptr;
    }
    VME_PLAY_COMMON_STRU *slots = Slots();
    return slots != nullptr ? &slots[index] : nullptr;
}

// Reads the flag under the slot's own lock, not g_lock. The slot must not be null.
bool Paused(VME_PLAY_COMMON_STRU *slot)
{
    VmeLockGuard guard(slot->hLock);
    return slot->bPaused != 0;
}

}  // namespace

uint32_t VME_Conf_PlayPCM(const VME_AUDIO_FILE_STRU *source, const VME_PLAY_FILE_PARAMS_STRU *params, int32_t *index)
{
    if (index == nullptr) {
        return VME_CONF_ERR_ARGS;
    }
    const uint32_t ret = VME_Conf_AllocPlayPcmIndex(index);
    // The allocator's result is passed on as it is, so *index is what tells the caller whether a
    // slot was found.
    if (ret != 0 || *index == VME_CONF_PLAY_SLOTS) {
        return ret;
    }
    return VME_Conf_PlayPCM_Index(*index, source, params);
}

uint32_t VME_Conf_PlayPCM_Index(int32_t index, const VME_AUDIO_FILE_STRU *source,
                                const VME_PLAY_FILE_PARAMS_STRU *params)
{
    if (VME_Conf_Exists() == 0) {
        return VME_CONF_ERR_NO_CONF;
    }
    VME_PLAY_COMMON_STRU *slot = Slot(index);
    if (slot == nullptr) {
        return VME_CONF_ERR_ARGS;
    }
    uint32_t state = 0;
    (void)VME_MultdEroro_IsPlayingFile(slot, &state);
    // A busy slot is refused before the start, so the clean-up of a failed start below does not
    // free the index of a file already playing.
    if (state != 0) {
        return VME_CONF_ERR_ARGS;
    }
    const uint32_t ret = VME_MultdEroro_StartPlayingFileCommon(slot, source, params);
    if (ret != 0) {
        VME_Conf_StopPlayPCM(index);  // the index can be used again
    }
    return ret;
}

uint32_t VME_Conf_IsPlayingFile(int32_t index, uint32_t *state)
{
    if (VME_Conf_Exists() == 0) {
        return VME_CONF_ERR_NO_CONF;
    }
    VME_PLAY_COMMON_STRU *slot = Slot(index);
    return slot != nullptr ? VME_MultdEroro_IsPlayingFile(slot, state) : VME_CONF_ERR_ARGS;
}

uint32_t VME_Conf_PausePlayingFile(int32_t index, int32_t pause)
{
    if (VME_Conf_Exists() == 0) {
        return VME_CONF_ERR_NO_CONF;
    }
    VME_PLAY_COMMON_STRU *slot = Slot(index);
    return slot != nullptr ? VME_MultdEroro_PausePlayingFile(slot, pause != 0 ? 1 : 0) : VME_CONF_ERR_ARGS;
}

uint32_t VME_Conf_SetFilePlayoutScaling(int32_t index, float scale)
{
    if (VME_Conf_Exists() == 0) {
        return VME_CONF_ERR_NO_CONF;
    }
    VME_PLAY_COMMON_STRU *slot = Slot(index);
    return slot != nullptr ? VME_MultdEroro_SetFilePlayoutScaling(slot, scale) : VME_CONF_ERR_ARGS;
}

// Index 5 matches each k, 0 to 4 one slot, and other values none. The index stays allocated;
// freeing it is a separate call, as in VME_ConfPlay_ReadFrames.
void VME_ConfPlay_Stop(int32_t index)
{
    for (int32_t k = 0; k < VME_CONF_PLAY_SLOTS; ++k) {
        if (index == VME_CONF_PLAY_SLOTS || index == k) {
            (void)VME_MultdEroro_StopPlayingFileCommon(Slot(k));
        }
    }
}

int32_t VME_ConfPlay_AnyFile(void)
{
    {
        // The inner block drops g_lock before the loop: Slot() takes the same non-recursive mutex
        // and would deadlock. Returning early also keeps a mere query from creating the slots.
        std::lock_guard<std::mutex> guard(g_lock);
        if (!g_ready) {
            return 0;
        }
    }
    for (int32_t k = 0; k < VME_CONF_PLAY_SLOTS; ++k) {
        uint32_t state = 0;
        (void)VME_MultdEroro_IsPlayingFile(Slot(k), &state);
        if (state != 0) {
            return 1;
        }
    }
    return 0;
}

void VME_ConfPlay_ReadFrames(uint32_t rate, int16_t frames[][480], const int16_t **list, int32_t *count)
{
    if (VME_ConfPlay_AnyFile() == 0) {
        return;
    }
    for (int32_t k = 0; k < VME_CONF_PLAY_SLOTS; ++k) {
        // A paused slot is not read in this round and adds nothing to the list.
        if (Paused(Slot(k))) {
            continue;
        }
        // The second value is the length in bytes of 10 ms of 16-bit mono: at 48000 Hz, 960 bytes
        // for 480 samples. That fills a row of frames, so rate must not exceed 48000.
        VME_AUDIO_FRAME_STRU frame {frames[k], static_cast<int32_t>(rate / 50), static_cast<int32_t>(rate), 16, 1,
                                    0, 0, 0, 0};
        const uint32_t ret = VME_MultdEroro_LocalPlaying(Slot(k), &frame);
        if (ret == 0) {
            // The list has no gaps although frames is indexed by slot: with *count 2 on entry and
            // slots 1 and 3 delivering, list[2] is frames[1], list[3] is frames[3] and *count ends
            // at 4.
            list[(*count)++] = frames[k];
        } else if (ret == VME_FILE_END) {
            // The file is closed before its index is freed, so whoever gets the index next does
            // not find the slot still busy. Results other than 0 and VME_FILE_END leave the slot
            // as it is.
            VME_ConfPlay_Stop(k);
            VME_Conf_StopPlayPCM(k);
            int32_t index = k;
            VME_Notify_SendEvent(VME_PLAY_PCM_END_NOTIFY, &index);
        }
    }
}

// Does nothing when the slots were not created. Clearing g_ready makes the next Slots() call
// initialise them again.
void VME_ConfPlay_Release(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_ready) {
        for (VME_PLAY_COMMON_STRU &slot : g_slots) {
            VME_PlaySlot_Release(&slot);
        }
        g_ready = false;
    }
}
