// Padding data of the channel over the RTP stack, the receive-stream status
// and the decoded-size and stream-change messages.
//
// Padding data travels in RTP padding (the P bit set): 0xBE 0xDE, then per
// id with data (increasing ids 1 to 15) a byte id * 16 + length and the
// length data bytes, then the padding count (bytes appended, itself
// included). Id 1 carries the service stream id (8 bytes, big-endian), id 2
// the stream type (1 byte).
#include <string.h>

#include "support/securec.h"
#include "video_engine/channel/vie_vrtp_channel.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

// The same two bytes that introduce one-byte RTP header extensions, here placed at the start of
// the padding. ParseRTPPadding drops padding that does not begin with them.
constexpr uint8_t kPaddingMarker0 = 0xBE;
constexpr uint8_t kPaddingMarker1 = 0xDE;
// Bit in the first RTP byte, directly below the two version bits.
constexpr uint8_t kRtpPaddingBit = 0x20;
constexpr uint32_t kRtpFixedHeader = 12;

}  // namespace

// The flag governs AddPaddingData alone. Entries can still be set, and received padding is still
// parsed, while it is off.
int32_t ViEVrtpChannel::SetChannelFlag(int32_t flag)
{
    std::lock_guard<std::recursive_mutex> guard(paddingLock_);
    paddingEnabled_ = flag != 0;
    return 0;
}

// Common entry for locally set data and for elements found by ParseRTPPadding. It notifies only
// when an entry really changes, so the same padding repeated in packet after packet causes one
// callback. The callback runs with paddingLock_ held; the mutex is recursive, so it may call back
// into these methods on the same thread.
int32_t ViEVrtpChannel::SetPaddingData(uint32_t id, const uint8_t *data, uint32_t length)
{
    std::lock_guard<std::recursive_mutex> guard(paddingLock_);
    // Id 0 is not usable, and kPaddingIds is an exclusive bound.
    if (id < 1 || id >= kPaddingIds) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "padding id invalid");
        return -1;
    }
    // The element header has four bits for the length, so the format cannot carry more than 15
    // bytes per id.
    if (length > kPaddingMaxLength) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "padding length invalid");
        return -1;
    }
    // Null is accepted together with length 0, which is how an entry gets cleared.
    if (data == nullptr && length != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "padding data is NULL, length:%u", length);
        return -1;
    }
    PaddingEntry &entry = padding_[id];
    // The lengths are compared first and 0 is caught before memcmp, so memcmp never sees the null
    // pointer of a clearing call.
    if (length == entry.length && (length == 0 || memcmp(entry.data, data, length) == 0)) {
        return 0;
    }
    if (length == 0) {
        (void)memset_s(entry.data, sizeof(entry.data), 0, sizeof(entry.data));
        entry.length = 0;
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "padding id:%d length:0 reset channel type:%d",
                  static_cast<int>(id), ChannelType());
    } else {
        if (memcpy_s(entry.data, sizeof(entry.data), data, length) != 0) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "memcpy_s failed");
            return -1;
        }
        entry.length = length;
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "padding id:%d length:%d last data:0x%02x channel type:%d",
                  static_cast<int>(id), static_cast<int>(length), static_cast<unsigned>(data[length - 1]),
                  ChannelType());
    }
    if (paddingCallbacks_[id] != nullptr) {
        // Passes a pointer into the entry itself, whose bytes change with the next update, so a
        // callback that needs them later must copy them. After a reset the pointer is still not
        // null; only the length of 0 tells that the data is gone.
        paddingCallbacks_[id]->PaddingDataChangeNotify(id, entry.data, entry.length);
    }
    return 0;
}

int32_t ViEVrtpChannel::RegisterPaddingDataChangeNotifyCallback(uint32_t id, PaddingDataChangeNotifyCallback *callback)
{
    if (id < 1 || id >= kPaddingIds) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "padding id invalid");
        return -1;
    }
    // Callbacks are kept for channel type 1 only. Other types get 0 as well, so success does not
    // prove that a callback was stored.
    if (ChannelType() != 1) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "channel type:%d no need register padding callback",
                  ChannelType());
        return 0;
    }
    std::lock_guard<std::recursive_mutex> guard(paddingLock_);
    // One slot per id: a second registration replaces the first.
    paddingCallbacks_[id] = callback;
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "channel type:%d register padding callback", ChannelType());
    return 0;
}

int32_t ViEVrtpChannel::DeRegisterPaddingDataChangeNotifyCallback(uint32_t id)
{
    if (id < 1 || id >= kPaddingIds) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "padding id invalid");
        return -1;
    }
    if (ChannelType() != 1) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "channel type:%d no need deregister padding callback",
                  ChannelType());
        return 0;
    }
    // SetPaddingData calls back under this same lock, so once it is obtained here no other thread
    // is still inside the callback.
    std::lock_guard<std::recursive_mutex> guard(paddingLock_);
    paddingCallbacks_[id] = nullptr;
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "channel type:%d deregister padding callback", ChannelType());
    return 0;
}

// Appends the stored entries behind the packet and returns the new length, or the old length if
// nothing was added, so the result can be used as packet length either way. With ids 1 (8 bytes)
// and 2 (1 byte) on a 100-byte packet it adds 2 marker, 9, 2 and 1 count bytes: 14 in all, giving
// 114.
uint32_t ViEVrtpChannel::AddPaddingData(uint8_t *buffer, uint32_t length, uint32_t capacity, bool includeId1)
{
    std::lock_guard<std::recursive_mutex> guard(paddingLock_);
    if (!paddingEnabled_ || buffer == nullptr || length < 1 || length > capacity) {
        return length;
    }
    // The whole padding, count byte included, must fit.
    uint32_t end = length;
    auto append = [&](const uint8_t *bytes, uint32_t count) {
        // One byte stays free for the count.
        if (count > capacity - end || capacity - end - count < 1) {
            return false;
        }
        if (count != 0 && memcpy_s(buffer + end, capacity - end, bytes, count) != 0) {
            return false;
        }
        end += count;
        return true;
    };
    const uint8_t marker[2] = {kPaddingMarker0, kPaddingMarker1};
    if (!append(marker, 2)) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "memcpy_s failed");
        return length;
    }
    uint32_t elements = 0;
    for (uint32_t id = 1; id < kPaddingIds; ++id) {
        const PaddingEntry &entry = padding_[id];
        // Empty entries are skipped, and the service stream id is sent only if the caller asks for
        // it.
        if (entry.length < 1 || entry.length > kPaddingMaxLength || (id == 1 && !includeId1)) {
            continue;
        }
        // Id in the high four bits, length in the low four: id 2 with one byte gives 0x21, id 1
        // with eight bytes 0x18.
        const uint8_t header = static_cast<uint8_t>(id * 16 + entry.length);
        if (!append(&header, 1) || !append(entry.data, entry.length)) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "memcpy_s failed");
            return length;
        }
        ++elements;
    }
    // The marker is already in the buffer here, but beyond the returned length and without the P
    // bit, so it is not part of the packet.
    if (elements == 0) {
        return length;
    }
    // The count includes its own byte: with length 100 and end 113 it is 14.
    buffer[end] = static_cast<uint8_t>(end - length + 1);
    ++end;
    // Set last, so that every earlier return leaves the header as it was and the packet valid at
    // its old length.
    buffer[0] = static_cast<uint8_t>(buffer[0] | kRtpPaddingBit);
    return end;
}

// Reads the padding of a received packet and makes the stored entries match it: ids present are
// updated, ids absent are cleared. A packet without the P bit therefore clears them all, while one
// whose count or marker is wrong returns early and changes nothing.
void ViEVrtpChannel::ParseRTPPadding(const uint8_t *packet, uint32_t length)
{
    if (packet == nullptr || length < kRtpFixedHeader) {
        return;
    }
    bool seen[kPaddingIds] = {};
    if ((packet[0] & kRtpPaddingBit) != 0) {
        const uint32_t count = packet[length - 1];
        // Marker and count byte need 3 bytes at least, and a count above the packet length would
        // place the start before the buffer.
        if (count < 3 || count > length) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "packet length invalid");
            return;
        }
        const uint8_t *p = packet + (length - count);
        if (p[0] != kPaddingMarker0 || p[1] != kPaddingMarker1) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "padding start flag invalid");
            return;
        }
        p += 2;
        // What is left for elements once marker and count byte are taken off. A count of 14 leaves
        // 11, used up by elements of 9 and 2 bytes.
        uint32_t remaining = count - 3;
        while (remaining != 0) {
            const uint8_t element = p[0];
            const uint32_t elementLength = element & 0x0FU;
            // An element takes its header plus elementLength bytes. If fewer remain, parsing
            // stops, and the elements already read stay valid.
            if (remaining <= elementLength) {
                break;
            }
            // Four bits give 0 to 15, so seen must have a slot for each. SetPaddingData refuses id
            // 0.
            const uint32_t id = element >> 4;
            (void)SetPaddingData(id, p + 1, elementLength);
            seen[id] = true;
            p += 1 + elementLength;
            remaining -= elementLength + 1;
        }
    }
    for (uint32_t id = 1; id < kPaddingIds; ++id) {
        // Clearing an entry that is already empty is a no-op in SetPaddingData, so its callback
        // hears of a vanished id once, not with every packet.
        if (!seen[id]) {
            (void)SetPaddingData(id, nullptr, 0);
        }
    }
}

void ViEVrtpChannel::PaddingDataChangeNotify(uint32_t id, const uint8_t *data, uint32_t length)
{
    if (id == 2) {
        // An emptied entry counts as stream type 0, so the type falls back when the sender stops
        // including id 2.
        const uint32_t value = (data != nullptr && length != 0) ? data[0] : 0;
        if (value < 3) {
            VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "change _streamType:%d to streamType:%u, len:%d, ",
                      static_cast<int>(streamType_.load()), value, static_cast<int>(length));
            // Must be stored before FreezeDecision, which reads the member again. Values of 3 and
            // up are logged and leave the current type in force.
            streamType_.store(value);
            FreezeDecision();
        } else {
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "streamType out of range:%u", value);
        }
        return;
    }
    if (id == 1) {
        // Only a full 8-byte id is accepted. A cleared entry has length 0 and ends here, so the
        // last known id survives packets without id 1.
        if (length != 8 || data == nullptr) {
            return;
        }
        uint64_t value = 0;
        for (uint32_t i = 0; i < 8; ++i) {
            // The first byte ends up highest: six zero bytes followed by 01 02 give 258.
            value = (value << 8) | data[i];
        }
        if (value == streamIdLastest_.load()) {
            return;
        }
        // Only the latest id moves here. The user's message follows from DecoderFrameChange, which
        // compares it with streamIdReported_.
        streamIdLastest_.store(value);
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "new streamid:%lld", static_cast<long long>(value));
        return;
    }
    VME_TRACE(kTraceModule, kTraceWarning, TraceId(), "padding data changed, unknown id:%d", static_cast<int>(id));
}

// Recomputes the freeze flag from three atomics, so each place that changes one must store it
// first and then call this. The result is on only for type 0, status 0 and a nonzero enable value;
// type 2 turns it off whatever the others are.
void ViEVrtpChannel::FreezeDecision()
{
    const uint32_t type = streamType_.load();
    const int32_t status = remoteStreamStatus_.load();
    const int32_t enable = enableRcvRemoteStream_.load();
    const bool calc = type == 0 && status == 0 && enable != 0;
    freezeCalc_.store(calc);
    (void)SetCaculateFreezeTimeFlag(calc ? 1 : 0);
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "freeze decode calc:%d, %s:%d, %s:%d, %s:%d", calc ? 1 : 0,
              "_streamType", static_cast<int>(type), "_remoteStreamStatus", static_cast<int>(status),
              "_enableRcvRemoteStream", static_cast<int>(enable));
}

int32_t ViEVrtpChannel::UpdateRemoteStreamStatus(int32_t status)
{
    remoteStreamStatus_.store(status);
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "set _remoteStreamStatus:%d", status);
    FreezeDecision();
    return 0;
}

int32_t ViEVrtpChannel::EnableRcvRemoteStream(int32_t enable)
{
    enableRcvRemoteStream_.store(enable);
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "set _enableRcvRemoteStream:%d", enable);
    FreezeDecision();
    return 0;
}

// Reports size and stream changes to the user. Both callbacks run with messageLock_ held, and that
// mutex is not recursive, so they must not register callbacks or call SetStreamIDLastest on the
// same thread. If both things change at once, the size message comes first, and both messages
// carry the new id and the new size.
void ViEVrtpChannel::DecoderFrameChange(int32_t, uint32_t width, uint32_t height)
{
    std::lock_guard<std::mutex> guard(messageLock_);
    const uint64_t streamId = streamIdLastest_.load();
    if (frameChgCallback_ != nullptr && (width != reportedWidth_ || height != reportedHeight_)) {
        // Lives on the stack, so the pointer handed over is good only during the callback.
        ChannelStreamSizeRecord record{streamId, width, height};
        frameChgCallback_(frameChgUser_, kMsgDecodeSizeChanged, &record);
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(),
                  "[VRTP]CallbackDecodeSizeChange channel(%d) before(%d*%d) now(%d*%d) streamId: %lld", ChannelId(),
                  static_cast<int>(reportedWidth_), static_cast<int>(reportedHeight_), static_cast<int>(width),
                  static_cast<int>(height), static_cast<long long>(streamId));
    }
    // Updated even with no callback registered, so one added later hears of the next change, not
    // of the current size. It has to follow the trace above, which still prints the old size.
    reportedWidth_ = width;
    reportedHeight_ = height;
    if (streamId != streamIdReported_ && streamChgCallback_ != nullptr) {
        ChannelStreamSizeRecord record{streamId, reportedWidth_, reportedHeight_};
        streamChgCallback_(streamChgUser_, kMsgRecvStreamChanged, &record);
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(),
                  "[VRTP]callbackStreamChange channel(%d) streamId1 :%lld streamId2 :%lld resolution (%d*%d)",
                  ChannelId(), static_cast<long long>(streamIdReported_), static_cast<long long>(streamId),
                  static_cast<int>(width), static_cast<int>(height));
        // Unlike the size, the id is marked as reported only after a callback has received it. A
        // change that finds no callback stays pending and goes out with the first decoder call
        // after registration.
        streamIdReported_ = streamId;
    }
}

int32_t ViEVrtpChannel::RecvStreamChangeCallback(uint64_t userId, ChannelMsgCallback callback)
{
    std::lock_guard<std::mutex> guard(messageLock_);
    // User value and callback are swapped under the lock DecoderFrameChange holds, so it cannot
    // pair one with the other's predecessor. A null callback switches the message off.
    streamChgUser_ = userId;
    streamChgCallback_ = callback;
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "[VRTP]StreamChangeCallback registered succ, fxnCallback %p",
              reinterpret_cast<void *>(callback));
    return 0;
}

int32_t ViEVrtpChannel::RecvDecoderFrameChgCallback(uint64_t userId, ChannelMsgCallback callback)
{
    // Registration is refused with -1 while there is no coding module, and an earlier callback
    // then stays in place.
    if (CodingModule() == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "[VRTP]DecoderFrameChgCallback registered failed, _vcm invalid!");
        return -1;
    }
    std::lock_guard<std::mutex> guard(messageLock_);
    frameChgUser_ = userId;
    frameChgCallback_ = callback;
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "[VRTP]DecoderFrameChgCallback registered succ, fxnCallback: %p",
              reinterpret_cast<void *>(callback));
    return 0;
}

// Keeps only the callback and ignores the user value. Without eventCallback_ it stores nothing and
// returns 0, so the result does not tell the two cases apart.
int32_t ViEVrtpChannel::RecvStreamIdChangeCallback(uint64_t, ChannelMsgCallback callback)
{
    if (eventCallback_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(),
                  "[VRTP]StreamIdChangeCallback registered failed, m_eventCallback:%p error", nullptr);
        return 0;
    }
    std::lock_guard<std::mutex> guard(messageLock_);
    streamIdChgCallback_ = callback;
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "[VRTP]StreamIdChangeCallback registered succ, fxnCallback: %p",
              reinterpret_cast<void *>(callback));
    return 0;
}

}  // namespace vme_engine
