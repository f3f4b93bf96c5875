/*
 * Reads the syntax elements of H.264 headers from a bit stream: fixed-length fields, Exp-Golomb
 * codes and scaling lists. The reads advance the shared stream, so callers must make them in the
 * order of the syntax. u_v, ue_v and se_v hide read errors in the value, while the 32-bit variants
 * report them by returning false. more_rbsp_data only looks ahead.
 */
#include "vrtp/h264_ref_internal.h"

namespace vrtp {

int32_t u_v(BitStream &bs, int32_t n)
{
    uint32_t value = 0;
    (void)BsReadNBits(bs, n, value);  // zero bits past the end
    return static_cast<int32_t>(value);
}

int32_t ue_v(BitStream &bs)
{
    // Codes longer than 15 leading zeros are out of range: they read as
    // 65535, which every range check refuses.
    uint32_t value = 0;
    (void)UeV(bs, value);
    return value > 65534U ? 65535 : static_cast<int32_t>(value);
}

int32_t se_v(BitStream &bs)
{
    const auto code = static_cast<uint32_t>(ue_v(bs));
    const auto magnitude = static_cast<int32_t>((code + 1) / 2);
    // Odd codes are positive and even ones negative: 1, 2, 3, 4 become 1, -1, 2, -2. The
    // out-of-range code 65535 becomes 32768.
    return (code & 1U) != 0 ? magnitude : -magnitude;
}

// Counts the leading zeros, then reads as many suffix bits: 00101 has two zeros and suffix 01, so
// the value is 4 - 1 + 1 = 4.
bool get_eg_bit_string_32bit(BitStream &bs, uint32_t &codeNum)
{
    codeNum = 0;
    uint32_t zeros = 0;
    for (;;) {
        uint32_t bit = 0;
        if (BsReadNBits(bs, 1, bit) != 0) {
            return false;
        }
        if (bit != 0) {
            break;
        }
        if (++zeros > 32) {
            return false;
        }
    }
    if (zeros == 0) {
        return true;
    }
    uint64_t suffix = 0;
    uint32_t part = 0;
    // Longer suffixes are read in two parts, high bits first: 20 zeros mean 4 bits and then 16.
    if (zeros > 16) {
        if (BsReadNBits(bs, static_cast<int32_t>(zeros - 16), part) != 0) {
            return false;
        }
        suffix = static_cast<uint64_t>(part) << 16;
        if (BsReadNBits(bs, 16, part) != 0) {
            return false;
        }
        suffix |= part;
    } else {
        if (BsReadNBits(bs, static_cast<int32_t>(zeros), part) != 0) {
            return false;
        }
        suffix = part;
    }
    // With 32 zeros the sum can exceed 32 bits, so it is formed in 64 and capped.
    const uint64_t value = (uint64_t{1} << zeros) - 1 + suffix;
    codeNum = value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
    return true;
}

bool se_v32bit(BitStream &bs, int32_t &value)
{
    uint32_t code = 0;
    if (!get_eg_bit_string_32bit(bs, code)) {
        value = 0;
        return false;
    }
    const int64_t magnitude = (static_cast<int64_t>(code) + 1) / 2;
    const int64_t signedValue = (code & 1U) != 0 ? magnitude : -magnitude;
    value = static_cast<int32_t>(signedValue < INT32_MIN ? INT32_MIN : signedValue);
    return true;
}

bool more_rbsp_data(const BitStream &bs)
{
    const uint32_t total = bs.size * 8;
    const uint32_t left = total > bs.consumed ? total - bs.consumed : 0;
    if (left == 0) {
        return false;
    }
    if (left > 8) {
        return true;
    }
    // The rest is the stop bit followed by zeros: no more data.
    const uint32_t rest = bs.cache >> (32 - left);
    return rest != (1U << (left - 1));
}

void Scaling_List(BitStream &bs, uint8_t *list, int32_t size, uint8_t &useDefault)
{
    int32_t lastScale = 8;
    int32_t nextScale = 8;
    useDefault = 0;
    for (int32_t j = 0; j < size; ++j) {
        // Once nextScale is 0 nothing more is read and the last value fills the rest of the list.
        // A first delta of -8 does this at once and sets useDefault, which later rounds leave
        // alone.
        if (nextScale != 0) {
            const int32_t deltaScale = se_v(bs);
            nextScale = (lastScale + deltaScale + 256) % 256;
            // The remainder is negative for large negative deltas: 8 - 300 + 256 = -36 becomes
            // 220.
            if (nextScale < 0) {
                nextScale += 256;
            }
            useDefault = static_cast<uint8_t>(j == 0 && nextScale == 0);
        }
        list[j] = static_cast<uint8_t>(nextScale == 0 ? lastScale : nextScale);
        lastScale = list[j];
    }
}

}  // namespace vrtp
