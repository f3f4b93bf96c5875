/* The audio file decoder's PCM ring cache between the decoder's output and
 * the fixed 10 ms frames it hands on. */
#ifndef DODADA_MEDIA_CTRL_AUDIO_DECODE_CACHE_H
#define DODADA_MEDIA_CTRL_AUDIO_DECODE_CACHE_H

#include <stdint.h>

class AudioDecodeCache {
public:
    AudioDecodeCache() = default;
    ~AudioDecodeCache();
    AudioDecodeCache(const AudioDecodeCache &) = delete;
    AudioDecodeCache &operator=(const AudioDecodeCache &) = delete;

    /* capacity in bytes; frame size in samples; bytes per sample. 0 or -1. */
    int32_t init(uint32_t capacity, uint32_t frameSamples, uint32_t bytesPerSample);
    /* Adds length bytes: 0, or -1 when they do not fit. */
    int32_t add(const uint8_t *data, uint32_t length);
    /* Takes one frame (frame bytes) into out: 0, or -1 with too little. */
    int32_t get(uint8_t *out);
    void clear();

    uint32_t samples() const { return samples_; }
    uint32_t frameSamples() const { return frameSamples_; }
    uint32_t frameBytes() const { return frameBytes_; }
    uint32_t capacity() const { return capacity_; }
    uint32_t freeBytes() const;
    uint32_t availableBytes() const;

private:
    uint8_t *buffer_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t read_ = 0;
    uint32_t write_ = 0;
    uint32_t samples_ = 0;
    uint32_t frameSamples_ = 0;
    uint32_t frameBytes_ = 0;
    uint32_t bytesPerSample_ = 0;
    uint32_t used_ = 0;  // bytes held: tells a full ring from an empty one
};

#endif
