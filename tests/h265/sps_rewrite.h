// Test helper: a stream's sequence parameter sets rewritten to carry a
// range extension with intra_smoothing_disabled_flag 1 (and no other
// tool), for a tool no encoder at hand sets.
#ifndef DODADA_TESTS_H265_SPS_REWRITE_H
#define DODADA_TESTS_H265_SPS_REWRITE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace h265_test {

// With no extension, sps_extension_present_flag is the last bit before the
// RBSP's stop bit, and the extension's flags go in its place. Empty when an
// SPS already has extensions.
inline std::vector<uint8_t> WithIntraSmoothingDisabled(const std::vector<uint8_t> &stream)
{
    std::vector<size_t> starts;  // first byte of each NAL unit's header
    for (size_t i = 0; i + 3 <= stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            starts.push_back(i + 3);
        }
    }
    std::vector<uint8_t> out;
    size_t copied = 0;
    for (size_t n = 0; n < starts.size(); ++n) {
        const size_t begin = starts[n];
        size_t end = n + 1 < starts.size() ? starts[n + 1] - 3 : stream.size();
        while (end > begin && stream[end - 1] == 0) {
            --end;  // a zero byte of the next start code
        }
        if (((stream[begin] >> 1) & 0x3F) != 33) {
            continue;
        }
        std::vector<int> bits;  // the RBSP after the 2-byte header, emulation prevention removed
        int zeros = 0;
        for (size_t i = begin + 2; i < end; ++i) {
            if (zeros >= 2 && stream[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = stream[i] == 0 ? zeros + 1 : 0;
            for (int b = 7; b >= 0; --b) {
                bits.push_back((stream[i] >> b) & 1);
            }
        }
        while (!bits.empty() && bits.back() == 0) {
            bits.pop_back();
        }
        if (bits.size() < 2 || bits[bits.size() - 2] != 0) {
            return {};  // not an SPS without extensions
        }
        bits.resize(bits.size() - 2);
        // present, range, multilayer, 3D, SCC, 4 bits; the nine range flags
        // (the sixth is intra_smoothing_disabled_flag); the stop bit.
        for (int b : {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}) {
            bits.push_back(b);
        }
        while (bits.size() % 8 != 0) {
            bits.push_back(0);
        }
        out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(copied),
                   stream.begin() + static_cast<std::ptrdiff_t>(begin + 2));
        zeros = 0;
        for (size_t i = 0; i < bits.size(); i += 8) {
            uint8_t byte = 0;
            for (size_t b = 0; b < 8; ++b) {
                byte = static_cast<uint8_t>((byte << 1) | bits[i + b]);
            }
            if (zeros >= 2 && byte <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(byte);
            zeros = byte == 0 ? zeros + 1 : 0;
        }
        copied = end;
    }
    out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(copied), stream.end());
    return out;
}

}  // namespace h265_test

#endif
