// The WAV device's synthetic echo path (see vme_dev_echo_path.h).
#include "audio_engine/device/vme_dev_echo_path.h"

#include <algorithm>
#include <cmath>

namespace {

// The room response: 6 ms of taps decaying with a 1.5 ms time constant.
constexpr int32_t kResponseMs = 6;
constexpr float kDecayMs = 1.5F;
constexpr uint32_t kSeed = 0x5EED1234U;
// Longest device buffer the ring must hold beside the delay and response.
constexpr uint32_t kMaxBuffer = 8192;

}  // namespace

CDevEchoPath::CDevEchoPath(int32_t rate, int32_t delayMs, float level)
{
    if (rate <= 0 || delayMs <= 0) {
        return;
    }
    delay_ = static_cast<uint32_t>(static_cast<int64_t>(rate) * delayMs / 1000);
    const int32_t taps = std::max(1, rate * kResponseMs / 1000);
    const float decay = static_cast<float>(rate) * kDecayMs / 1000.0F;
    response_.resize(static_cast<size_t>(taps));
    uint32_t seed = kSeed;
    response_[0] = level;
    for (int32_t k = 1; k < taps; ++k) {
        seed = seed * 1664525U + 1013904223U;
        const float noise = static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) / static_cast<float>(1 << 23);
        response_[static_cast<size_t>(k)] = level * noise * std::exp(-static_cast<float>(k) / decay);
    }
    size_t size = 1;
    while (size < delay_ + response_.size() + 2 * kMaxBuffer) {
        size <<= 1U;
    }
    ring_.assign(size, 0.0F);
}

float CDevEchoPath::At(uint64_t position) const
{
    // Positions not rendered yet, or fallen out of the ring, carry nothing.
    if (position >= rendered_ || rendered_ - position > ring_.size()) {
        return 0.0F;
    }
    return ring_[position & (ring_.size() - 1)];
}

void CDevEchoPath::AddEcho(int16_t *captured, uint32_t count)
{
    if (!On() || captured == nullptr) {
        return;
    }
    // The captured buffer lies at the render position of this pass; with
    // no render since the previous capture the render side is stopped.
    const bool rendering = rendered_ != renderedAtCapture_;
    renderedAtCapture_ = rendered_;
    if (!rendering) {
        return;
    }
    const size_t taps = response_.size();
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t now = rendered_ + i;
        if (now < delay_) {
            continue;
        }
        const uint64_t base = now - delay_;
        float echo = 0.0F;
        for (size_t k = 0; k < taps && k <= base; ++k) {
            echo += response_[k] * At(base - k);
        }
        const float sum = static_cast<float>(captured[i]) + echo;
        captured[i] = static_cast<int16_t>(std::lrint(std::clamp(sum, -32768.0F, 32767.0F)));
    }
}

void CDevEchoPath::Rendered(const int16_t *samples, uint32_t count)
{
    if (!On() || samples == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        ring_[(rendered_ + i) & (ring_.size() - 1)] = static_cast<float>(samples[i]);
    }
    rendered_ += count;
}
