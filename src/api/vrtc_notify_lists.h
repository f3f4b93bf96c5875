/* List copies of the notify dispatch: statistics lists become arrays of
 * the interface's entries for the duration of a handler call. */
#ifndef DODADA_API_VRTC_NOTIFY_LISTS_H
#define DODADA_API_VRTC_NOTIFY_LISTS_H

#include <cstdint>
#include <cstdlib>

#include "dodada/rtc_error.h"
#include "support/rtc_log.h"

/* The leading fields of one per-stream packet-count entry of the media
 * transport (152 bytes each) that the stream packet notify reads. */
struct VRTCStreamPktEntryHead {
    char userId[65];
    uint64_t recvPacketCount;
};
constexpr size_t kVRTCStreamPktEntryLen = 152;
static_assert(sizeof(VRTCStreamPktEntryHead) <= kVRTCStreamPktEntryLen, "entry head fits an entry");

/* A zero-filled array of count entries converted from the body's entries
 * (count bounded by the body's capacity); null for a count of 0 or less.
 * ok is false when the allocation failed. Freed with the object. */
template <typename Out>
class VRTCListCopy {
public:
    template <typename In, typename Copy>
    VRTCListCopy(const char *function, const char *failText, uint32_t count, uint32_t capacity, const In *entries,
                 Copy copy)
        : count_(count < capacity ? count : capacity)
    {
        if (count_ == 0) {
            return;
        }
        items_ = static_cast<Out *>(std::calloc(count_, sizeof(Out)));
        if (items_ == nullptr) {
            RtcLogGetLogFunc()("rtc", RTC_LOG_ERROR, function, __FILE__, static_cast<uint32_t>(__LINE__), "%s",
                               failText);
            ok_ = false;
            return;
        }
        for (uint32_t i = 0; i < count_; ++i) {
            copy(&items_[i], &entries[i]);
        }
    }
    ~VRTCListCopy() { std::free(items_); }
    VRTCListCopy(const VRTCListCopy &) = delete;
    VRTCListCopy &operator=(const VRTCListCopy &) = delete;

    bool ok() const { return ok_; }
    const Out *items() const { return items_; }
    int count() const { return static_cast<int>(count_); }

private:
    uint32_t count_;
    Out *items_ = nullptr;
    bool ok_ = true;
};

#endif
