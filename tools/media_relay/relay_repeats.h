// Tells a repeated RTP packet (a retransmission) from a new one by its
// sequence number alone, so the relay counts repeats the same way whether
// the leg is protected or in the clear: one window per SSRC of the last
// kWindow sequence numbers below the highest seen (extended across the
// 16-bit rollover). A number older than the window is taken as new.
#ifndef DODADA_TOOLS_RELAY_REPEATS_H
#define DODADA_TOOLS_RELAY_REPEATS_H

#include <bitset>
#include <cstdint>
#include <unordered_map>

namespace media_relay {

class RepeatWindow {
public:
    static constexpr int64_t kWindow = 1024;

    // True when seq was seen already within the window; notes it either way.
    bool Note(uint16_t seq);

private:
    bool started_ = false;
    int64_t highest_ = 0;  // extended sequence number
    std::bitset<kWindow> seen_;
};

// One window per SSRC.
class RepeatCounter {
public:
    bool Note(uint32_t ssrc, uint16_t seq) { return windows_[ssrc].Note(seq); }

private:
    std::unordered_map<uint32_t, RepeatWindow> windows_;
};

}  // namespace media_relay

#endif
