// Packets pushed by the application into an external-receive decoder, and
// the decoder table and receive locks they take instead of the engine mutex.
#include <atomic>
#include <cstring>
#include <shared_mutex>

#include "video_engine/api/vie_network_input_impl.h"
#include "video_engine/api/vme_v_dec_channel.h"
#include "video_engine/api/vme_video_util.h"
#include "video_engine/common/video_times.h"

namespace {

#define INPUT_API_ERROR(...) VME_TRACE(::vme_engine::kTraceArgument, ::vme_engine::kTraceError, 0, __VA_ARGS__)

// Builds the value from network byte order, so 00 00 01 02 reads as 258. Each byte is widened
// before its shift; without the cast, a first byte of 0x80 or more would be shifted into the sign
// bit of an int. The caller must have four readable bytes.
uint32_t ReadBig32(const uint8_t *bytes)
{
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

// One lock for each slot index rather than for each decoder: it outlives a deleted decoder, and a
// later decoder in the same slot uses the same lock.
std::mutex g_decoderRecvLocks[kVmeVDecoderSlots];

// The checks of a received packet before any lock: 0 or the code.
uint32_t CheckPacket(VME_V_DEC_HANDLE hDecHandle, const void *pcPacket, int32_t iPktLen, bool rtcp)
{
    if (pcPacket == nullptr) {
        INPUT_API_ERROR("input params: pcPacket is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    // RTCP needs at least 8 bytes and RTP at least 12, which covers the header fields read later.
    // Zero and negative lengths also end here, so the later cast to uint32_t cannot turn them into
    // huge sizes.
    if (iPktLen <= (rtcp ? 7 : 11)) {
        INPUT_API_ERROR("params: iPktLen=%d is invalid!", iPktLen);
        return VME_V_ERR_INVALID_PARAM;
    }
    if (iPktLen > static_cast<int32_t>(ViENetworkInputImpl::kMaxPktLen)) {
        INPUT_API_ERROR("params: iPktLen=%d > MAX_PKT_LEN(%d)!", iPktLen,
                        static_cast<int>(ViENetworkInputImpl::kMaxPktLen));
        return VME_V_ERR_INVALID_PARAM;
    }
    // An early answer without any lock. LockReceiving asks again once it holds the receive lock,
    // because the engine may be shut down in between.
    if (VmeVEngineInited().load() == 0) {
        INPUT_API_ERROR("VME Video Engine is not inited!");
        return VME_V_ERR_NOT_INITED;
    }
    if (hDecHandle == nullptr) {
        INPUT_API_ERROR("hDecHandle is NULL!");
        return VME_V_ERR_INVALID_HANDLE;
    }
    return 0;
}

// The decoder of a received packet with its receive lock held in recv:
// found under the table lock, started and receiving externally; 0 with
// *input, or the code.
uint32_t LockReceiving(VME_V_DEC_HANDLE hDecHandle, std::unique_lock<std::mutex> &recv, ViENetworkInputImpl **input)
{
    {
        std::shared_lock<std::shared_mutex> table(VmeVDecoderTableLock());
        // The handle is only compared with the table entries here, not read, so a pointer to a
        // deleted decoder gets an error code instead of being followed.
        const int32_t slot = FindHandleSlot(VmeVEngine().decoderSlots, kVmeVDecoderSlots, hDecHandle);
        if (slot == kVmeVDecoderSlots) {
            INPUT_API_ERROR("hDecHandle(%p) has been deleted by another thread, or hDecHandle is not invalid decode "
                            "handle.",
                            hDecHandle);
            return VME_V_ERR_INVALID_HANDLE;
        }
        // Taken while the table lock is still held, so that the decoder cannot leave its slot and
        // be deleted between lookup and lock. A packet waiting here keeps the table lock shared,
        // so code holding a receive lock must not wait for the table lock exclusively: both would
        // wait forever.
        recv = std::unique_lock<std::mutex>(VmeVDecoderRecvLock(slot));
    }
    if (VmeVEngineInited().load() == 0) {
        INPUT_API_ERROR("VME Video Engine is not inited!");
        return VME_V_ERR_NOT_INITED;
    }
    auto *handle = static_cast<VME_V_DEC_CHANNEL_HANDLE *>(hDecHandle);
    // bStarted is a plain integer, so the atomic_ref makes this load atomic. On this and the other
    // late refusals recv stays locked until the caller's unique_lock goes out of scope.
    if (std::atomic_ref<uint32_t>(handle->bStarted).load() == 0) {
        INPUT_API_ERROR("Dec channel(%p) has not startedd!", hDecHandle);
        return VME_V_ERR_NOT_STARTED;
    }
    *input = static_cast<ViENetworkInputImpl *>(handle->pNetworkInput);
    if (handle->bExternalRecv == 0 || *input == nullptr) {
        INPUT_API_ERROR("Dec channel(%p) receive type is not EXTERNAL decoder!", hDecHandle);
        return VME_V_ERR_INVALID_HANDLE;
    }
    return 0;
}

// What the engine notes of a received RTP packet (bytes as queued): the
// bandwidth estimator's look in the data-channel modes and the trace line
// of a new timestamp. Under the decoder's receive lock.
void NoteReceivedRtp(VME_V_DEC_CHANNEL_HANDLE *handle, const uint8_t *bytes, uint32_t length)
{
    if (handle->eChannelModeCopy == 2 || handle->eChannelModeCopy == 3) {
        (void)VmeVEngine().vieNetwork->InspectReceivedPacket(bytes, static_cast<int32_t>(length), handle->ucCvoId,
                                                            handle->ucHarqExtId,
                                                            static_cast<int32_t>(handle->bDataChannelCopy));
    }
    if (length >= 12) {
        vme_engine::VideoTimesNote("arrived", vme_engine::VideoTimesRtpTimestamp(bytes));
    }
    if (length < ViENetworkInputImpl::kMaxPktLen) {
        // Reads up to bytes[11], relying on InputPacket to pass packets of at least 12 bytes only.
        const uint32_t timestamp = ReadBig32(bytes + 4);
        // Traces one line for each change of timestamp instead of one for each packet: after an
        // earlier different value, 3000, 3000, 6000 gives two lines.
        if (timestamp != handle->uiLastRecvTimestamp) {
            VME_TRACE(vme_engine::kTracePacket, vme_engine::kTraceInfo, 0, "R# id(%d) ssrc(%lu) sn(%d) len(%d) ts(%lu)",
                      handle->iChannelId, static_cast<unsigned long>(ReadBig32(bytes + 8)),
                      (static_cast<int>(bytes[2]) << 8) | bytes[3], static_cast<int>(length),
                      static_cast<unsigned long>(timestamp));
            handle->uiLastRecvTimestamp = timestamp;
        }
    }
}

// Runs the lock-free checks, locks the decoder, reserves a ring node, copies and optionally
// rewrites the packet there, notes it and publishes it. The receive lock is held from
// LockReceiving until return.
uint32_t InputPacket(VME_V_DEC_HANDLE hDecHandle, const void *pcPacket, int32_t iPktLen, uint32_t bRtcpPacket,
                     VME_V_PACKET_REWRITE rewrite, void *context)
{
    const bool rtcp = bRtcpPacket != 0;
    const uint32_t checked = CheckPacket(hDecHandle, pcPacket, iPktLen, rtcp);
    if (checked != 0) {
        return checked;
    }
    std::unique_lock<std::mutex> recv;
    ViENetworkInputImpl *input = nullptr;
    const uint32_t locked = LockReceiving(hDecHandle, recv, &input);
    if (locked != 0) {
        return locked;
    }
    auto *handle = static_cast<VME_V_DEC_CHANNEL_HANDLE *>(hDecHandle);
    // Declared after recv and so destroyed before it: whatever the slot's destructor does still
    // happens under the receive lock.
    ViENetworkInputImpl::Slot slot;
    uint32_t code = input->Reserve(rtcp, slot);
    uint32_t length = static_cast<uint32_t>(iPktLen);
    if (code == 0) {
        // The one copy: into the ring node the receive thread hands on.
        memcpy(slot.Data(), pcPacket, length);
        if (rewrite != nullptr) {
            uint32_t rewritten = 0;
            // The rewrite works in place and may grow the packet up to the node's capacity. A
            // non-zero answer, a zero length or a length above the capacity drops the packet
            // without publishing it. The callback runs under this decoder's receive lock, which is
            // not recursive, so calling a function such as VME_V_Decoder_SetCVOID on the same
            // decoder from it would deadlock.
            if (rewrite(context, slot.Data(), length, ViENetworkInputImpl::Slot::Capacity(), &rewritten) != 0 ||
                rewritten == 0 || rewritten > ViENetworkInputImpl::Slot::Capacity()) {
                return VME_V_ERR_PACKET_DROPPED;
            }
            length = rewritten;
        }
        // The length is tested again because a rewrite may shorten the packet: 40 bytes rewritten
        // to 10 are still published but not noted.
        if (!rtcp && length >= 12) {
            NoteReceivedRtp(handle, slot.Data(), length);
        }
        // Comes after the note, since the receive side may take the node once it is published.
        code = slot.Publish(length);
    }
    if (code != 0) {
        INPUT_API_ERROR("Dec channel(%p) Receive packet Failed, bRtcpPacket=%d!", hDecHandle,
                        static_cast<int>(bRtcpPacket));
        return code;
    }
    return 0;
}

}  // namespace

std::shared_mutex &VmeVDecoderTableLock()
{
    static std::shared_mutex lock;
    return lock;
}

std::mutex &VmeVDecoderRecvLock(int32_t slot)
{
    // No range check: slot must be an index below kVmeVDecoderSlots, not the "not found" value of
    // FindHandleSlot.
    return g_decoderRecvLocks[slot];
}

std::unique_lock<std::mutex> VmeVLockDecoderRecv(const void *handle)
{
    // The table is read without its own lock; that holds because slot writers also need the engine
    // mutex, which the caller has.
    const int32_t slot = FindHandleSlot(VmeVEngine().decoderSlots, kVmeVDecoderSlots, handle);
    if (slot == kVmeVDecoderSlots) {
        return {};
    }
    return std::unique_lock<std::mutex>(g_decoderRecvLocks[slot]);
}

uint32_t VME_V_Decoder_InputPacket(VME_V_DEC_HANDLE hDecHandle, const void *pcPacket, int32_t iPktLen,
                                   uint32_t bRtcpPacket)
{
    return InputPacket(hDecHandle, pcPacket, iPktLen, bRtcpPacket, nullptr, nullptr);
}

uint32_t VME_V_Decoder_InputPacketRewritten(VME_V_DEC_HANDLE hDecHandle, const void *pcPacket, int32_t iPktLen,
                                            uint32_t bRtcpPacket, VME_V_PACKET_REWRITE fxnRewrite, void *pContext)
{
    return InputPacket(hDecHandle, pcPacket, iPktLen, bRtcpPacket, fxnRewrite, pContext);
}
