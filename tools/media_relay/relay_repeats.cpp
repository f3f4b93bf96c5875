#include "relay_repeats.h"

namespace media_relay {

namespace {

constexpr int64_t kStart = int64_t{1} << 20;

size_t Bit(int64_t extended)
{
    return static_cast<size_t>(extended % RepeatWindow::kWindow);
}

}  // namespace

bool RepeatWindow::Note(uint16_t seq)
{
    if (!started_) {
        started_ = true;
        // Started well above 0, so that numbers below the first one stay
        // non-negative.
        highest_ = kStart + seq;
        seen_.set(Bit(highest_));
        return false;
    }
    const auto delta = static_cast<int16_t>(static_cast<uint16_t>(seq - static_cast<uint16_t>(highest_)));
    if (delta > 0) {
        if (delta >= kWindow) {
            seen_.reset();
        } else {
            for (int64_t step = 1; step <= delta; ++step) {
                seen_.reset(Bit(highest_ + step));
            }
        }
        highest_ += delta;
        seen_.set(Bit(highest_));
        return false;
    }
    if (-static_cast<int64_t>(delta) >= kWindow) {
        return false;
    }
    const size_t bit = Bit(highest_ + delta);
    if (seen_.test(bit)) {
        return true;
    }
    seen_.set(bit);
    return false;
}

}  // namespace media_relay
