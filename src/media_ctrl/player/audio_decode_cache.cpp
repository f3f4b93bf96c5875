// The decoder's PCM ring cache.
#include "media_ctrl/player/audio_decode_cache.h"

#include <stdlib.h>

#include "support/securec.h"
#include "support/rtc_log.h"

namespace {

// Copies with the result of the bounded copy logged, never fatal.
void CopyLogged(uint8_t *to, uint32_t room, const uint8_t *from, uint32_t count)
{
    int ret = memcpy_s(to, room, from, count);
    if (ret != 0) {
        RTC_LOG_ERR("memcpy_s fail");
        RTC_LOG_ERR("secure func unsuccess, ret = %d", ret);
    }
}

}  // namespace

AudioDecodeCache::~AudioDecodeCache()
{
    free(buffer_);
}

int32_t AudioDecodeCache::init(uint32_t capacity, uint32_t frameSamples, uint32_t bytesPerSample)
{
    if (capacity == 0 || frameSamples == 0 || bytesPerSample == 0) {
        return -1;
    }
    // A repeated init replaces the earlier buffer; on the first call the pointer is null and free
    // does nothing. Zero arguments were refused above, so they leave an existing ring as it was.
    free(buffer_);
    buffer_ = static_cast<uint8_t *>(malloc(capacity));
    if (buffer_ == nullptr) {
        capacity_ = 0;
        return -1;
    }
    capacity_ = capacity;
    frameSamples_ = frameSamples;
    bytesPerSample_ = bytesPerSample;
    frameBytes_ = frameSamples * bytesPerSample;
    clear();
    return 0;
}

uint32_t AudioDecodeCache::freeBytes() const
{
    return capacity_ - used_;
}

uint32_t AudioDecodeCache::availableBytes() const
{
    return used_;
}

int32_t AudioDecodeCache::add(const uint8_t *data, uint32_t length)
{
    uint32_t room = freeBytes();
    if (buffer_ == nullptr || room < length) {
        RTC_LOG_ERR("no cache space available, need %u available %u", length, room);
        return -1;
    }
    // The bytes are copied in up to two parts, split at the end of the ring. With capacity 1000,
    // write_ 900 and length 320, first is 100, the other 220 go to the start, and write_ becomes
    // 220.
    uint32_t first = capacity_ - write_;
    if (first > length) {
        first = length;
    }
    CopyLogged(buffer_ + write_, capacity_ - write_, data, first);
    if (length > first) {
        CopyLogged(buffer_, capacity_, data + first, length - first);
    }
    write_ = (write_ + length) % capacity_;
    used_ += length;
    // Counts whole samples: 640 bytes at 2 bytes each add 320.
    samples_ += length / bytesPerSample_;
    return 0;
}

int32_t AudioDecodeCache::get(uint8_t *out)
{
    // Frames are handed out whole or not at all; a shorter rest stays until more is added.
    if (buffer_ == nullptr || availableBytes() < frameBytes_) {
        RTC_LOG_ERR("no cache to get");
        return -1;
    }
    uint32_t first = capacity_ - read_;
    if (first > frameBytes_) {
        first = frameBytes_;
    }
    CopyLogged(out, frameBytes_, buffer_ + read_, first);
    if (frameBytes_ > first) {
        CopyLogged(out + first, frameBytes_ - first, buffer_, frameBytes_ - first);
    }
    read_ = (read_ + frameBytes_) % capacity_;
    used_ -= frameBytes_;
    samples_ -= frameSamples_;
    return 0;
}

// Resets the positions and counts only; the buffer and frame sizes stay, so the ring can be filled
// again without another init.
void AudioDecodeCache::clear()
{
    read_ = 0;
    write_ = 0;
    used_ = 0;
    samples_ = 0;
}
