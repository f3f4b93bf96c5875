// The engine state's send and receive session records.
#include "video_engine/api/vme_v_session_info.h"

#include <string.h>

#include "video_engine/api/vme_v_dec_channel.h"
#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_v_engine_state.h"

namespace {

// Zero-based, so it is the third byte. The functions that fill an entry and SessionList::Remove
// share this position and must change together.
constexpr uint32_t kChannelIdByte = 2;

// A fixed array of raw records, kept packed: entries 0 to count - 1 are in use and the rest is
// ignored. It has no lock of its own. Both instances below are static and value-initialised, so
// they start empty.
template <uint32_t Count, uint32_t Size>
struct SessionList {
    uint8_t entries[Count][Size];
    uint32_t count;

    // Copies Size bytes, so entry must point to at least that many. A full list answers false and
    // stays unchanged. Duplicates are not looked for; two records of one channel can stand side by
    // side.
    bool Add(const uint8_t *entry)
    {
        if (count >= Count) {
            return false;
        }
        memcpy(entries[count], entry, Size);
        ++count;
        return true;
    }
    void Remove(int32_t channel)
    {
        for (uint32_t index = 0; index < count; ++index) {
            // Only one byte of the id is stored, so the argument is narrowed the same way before
            // comparing. An id of 258 would match a stored 2.
            if (entries[index][kChannelIdByte] != static_cast<uint8_t>(channel)) {
                continue;
            }
            // Closes the gap and keeps the order. With count 3 and a match at index 0, two records
            // move down and count becomes 2. The regions overlap, which memmove allows and memcpy
            // does not. For the last record the length is 0.
            memmove(entries[index], entries[index + 1], static_cast<size_t>(count - index - 1) * Size);
            --count;
            return;
        }
    }
};

SessionList<kVmeVMaxSendSessions, kVmeVSendSessionEntrySize> g_sendSessions{};
SessionList<kVmeVMaxRecvSessions, kVmeVRecvSessionEntrySize> g_recvSessions{};

}  // namespace

// Tests the pointer first and the engine second, the reverse of the receive query, so a null
// encoder gives VME_V_ERR_INVALID_HANDLE even before the engine is initialised. entry must have
// room for kVmeVSendSessionEntrySize bytes, and it is cleared and given the channel id even though
// the answer is a failure.
uint32_t GetSessionSendInfo(void *encoder, uint8_t *entry)
{
    if (encoder == nullptr) {
        VME_V_API_ERROR("pstEncChannelHandle is NULL!");
        return VME_V_ERR_INVALID_HANDLE;
    }
    if (VmeVEngineInited().load() == 0) {
        VME_V_API_ERROR("VME Video Engine is not inited!");
        return VME_V_ERR_NOT_INITED;
    }
    const auto *handle = static_cast<const VME_V_ENC_CHANNEL_HANDLE *>(encoder);
    // The mask tells an encoder handle from other pointers and has to match before the channel id
    // is used.
    if (handle->iEncChannelMask != kVmeVEncoderMagic) {
        VME_V_API_ERROR("ENCODER_CHANNEL_MASK:%p != pstEncChannelHandle->iEncChannelMask:%p",
                        reinterpret_cast<void *>(static_cast<uintptr_t>(kVmeVEncoderMagic)),
                        reinterpret_cast<void *>(static_cast<uintptr_t>(handle->iEncChannelMask)));
        return VME_V_ERR_INVALID_HANDLE;
    }
    memset(entry, 0, kVmeVSendSessionEntrySize);
    entry[kChannelIdByte] = static_cast<uint8_t>(handle->iChannelId);
    // The channel keeps no sending interval, so there is nothing to record.
    VME_V_API_ERROR("senderTimeInterval == 0");
    return VME_V_ERR_FAILED;
}

// With the engine not initialised, even a null decoder answers VME_V_ERR_NOT_INITED. On a valid
// handle the entry is written as in the send query, and the call then ends in VME_V_ERR_FAILED.
uint32_t VME_Video_GetSessionRecvInfo(void *decoder, uint8_t *entry)
{
    if (VmeVEngineInited().load() == 0) {
        VME_V_API_ERROR("VME Video Engine is not inited!");
        return VME_V_ERR_NOT_INITED;
    }
    if (decoder == nullptr) {
        VME_V_API_ERROR("pstDecChannelHandle is NULL!");
        return VME_V_ERR_INVALID_HANDLE;
    }
    const auto *handle = static_cast<const VME_V_DEC_CHANNEL_HANDLE *>(decoder);
    if (handle->iDecChannelMask != kVmeVDecoderMagic) {
        VME_V_API_ERROR("pstDecChannelHandle:%p is not a dec channel!", decoder);
        return VME_V_ERR_INVALID_HANDLE;
    }
    VME_V_API_INFO("pstDecChannelHandle: %p", decoder);
    memset(entry, 0, kVmeVRecvSessionEntrySize);
    entry[kChannelIdByte] = static_cast<uint8_t>(handle->iChannelId);
    VME_V_API_ERROR("recvTimeInterval == 0");
    return VME_V_ERR_FAILED;
}

uint32_t InsertSendSessionInfo(void *encoder)
{
    if (encoder == nullptr) {
        VME_V_API_ERROR("pstEncHandle is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    // The id is read here, before GetSessionSendInfo compares the mask, so the caller must pass a
    // real encoder handle.
    const int32_t channel = static_cast<const VME_V_ENC_CHANNEL_HANDLE *>(encoder)->iChannelId;
    // Accepted ids run from 0 to 31. A negative id is tested separately because the comparison is
    // signed.
    if (channel < 0 || channel >= static_cast<int32_t>(kVmeVMaxSendSessions)) {
        VME_V_API_ERROR("iVEngineChnId:%d >= VME_MAX_VIDEO_CHN_NUM:%d", channel,
                        static_cast<int>(kVmeVMaxSendSessions));
        return VME_V_ERR_NO_RESOURCE;
    }
    // Tested before the query so that a full list is reported as such, and the Add further down
    // has a free slot while the engine mutex is held.
    if (g_sendSessions.count >= kVmeVMaxSendSessions) {
        VME_V_API_ERROR("pstGobalSessionInfo->ucSessionSendNum %d > MAX_USED_ENC_NUM_PER_CHN %d",
                        static_cast<int>(g_sendSessions.count), static_cast<int>(kVmeVMaxSendSessions));
        return VME_V_ERR_NO_RESOURCE;
    }
    uint8_t entry[kVmeVSendSessionEntrySize];
    // The array is not initialised here; the query clears it once its own checks pass. On any
    // other code it is discarded unread.
    const uint32_t result = GetSessionSendInfo(encoder, entry);
    if (result != 0) {
        VME_V_API_ERROR("GetSessionSendInfo failed! pstEncHandle:%p", encoder);
        return result;
    }
    (void)g_sendSessions.Add(entry);
    return 0;
}

uint32_t InsertRecvSessionInfo(void *decoder)
{
    if (decoder == nullptr) {
        VME_V_API_ERROR("pstDecHandle is NULL!");
        return VME_V_ERR_INVALID_HANDLE;
    }
    // The receive side has no test of the channel id's range, only of the list's length.
    if (g_recvSessions.count >= kVmeVMaxRecvSessions) {
        VME_V_API_ERROR("pstGobalSessionInfo->ucSessionRecvNum %d > MAX_USED_DEC_NUM_PER_CHN %d",
                        static_cast<int>(g_recvSessions.count), static_cast<int>(kVmeVMaxRecvSessions));
        return VME_V_ERR_NO_RESOURCE;
    }
    uint8_t entry[kVmeVRecvSessionEntrySize];
    const uint32_t result = VME_Video_GetSessionRecvInfo(decoder, entry);
    if (result != 0) {
        return result;
    }
    (void)g_recvSessions.Add(entry);
    return 0;
}

uint32_t RemoveSessionInfo(int32_t channel, uint32_t selector)
{
    // Any selector other than kVmeVSessionListSend means the receive list. The answer is 0 even if
    // no record carried the channel id.
    if (selector == kVmeVSessionListSend) {
        g_sendSessions.Remove(channel);
    } else {
        g_recvSessions.Remove(channel);
    }
    return 0;
}

void FreeSessionInfo()
{
    // Resetting the counts is enough: the old bytes stay in the arrays but are never read beyond
    // count, and Add overwrites them.
    g_sendSessions.count = 0;
    g_recvSessions.count = 0;
}

uint32_t VmeVSessionCount(uint32_t selector)
{
    return selector == kVmeVSessionListSend ? g_sendSessions.count : g_recvSessions.count;
}
