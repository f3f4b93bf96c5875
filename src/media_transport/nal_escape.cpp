#include "media_transport/nal_escape.h"

#include <cstring>

namespace {

constexpr uint8_t kEscape = 0x03;
constexpr uint32_t kZeroRun = 2;

// True when the escaped region (length bytes, nonzero) needs the
// end-of-region byte: it ends in 00 followed by any number of 03s.
bool NeedsEndByte(const uint8_t *escaped, uint32_t length)
{
    uint32_t i = length;
    while (i > 0 && escaped[i - 1] == kEscape) {
        --i;
    }
    return i > 0 && escaped[i - 1] == 0;
}

}  // namespace

uint32_t NalEscapeZerosBefore(const uint8_t *data, uint32_t pos, uint32_t floor)
{
    uint32_t zeros = 0;
    while (zeros < kZeroRun && pos > floor && data[pos - 1] == 0) {
        ++zeros;
        --pos;
    }
    return zeros;
}

uint32_t NalEscapeExtra(const uint8_t *src, uint32_t length, uint32_t zerosBefore)
{
    uint32_t extra = 0;
    uint32_t zeros = zerosBefore;
    uint32_t i = 0;
    while (i < length) {
        if (zeros == 0) {
            // Nothing changes until the next zero byte.
            const void *zero = std::memchr(src + i, 0, length - i);
            if (zero == nullptr) {
                break;
            }
            i = static_cast<uint32_t>(static_cast<const uint8_t *>(zero) - src);
        }
        const uint8_t b = src[i++];
        if (zeros >= kZeroRun && b <= kEscape) {
            ++extra;
            zeros = 0;
        }
        zeros = b == 0 ? zeros + 1 : 0;
    }
    // Inserted bytes are 03s that are never last, so the raw tail tells
    // whether the escaped form ends in 00 03*.
    i = length;
    while (i > 0 && src[i - 1] == kEscape) {
        --i;
    }
    return i > 0 && src[i - 1] == 0 ? extra + 1 : extra;
}

uint32_t NalEscapeWrite(const uint8_t *src, uint32_t length, uint32_t zerosBefore, uint8_t *dst)
{
    uint32_t out = 0;
    uint32_t zeros = zerosBefore;
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t b = src[i];
        if (zeros >= kZeroRun && b <= kEscape) {
            dst[out++] = kEscape;
            zeros = 0;
        }
        dst[out++] = b;
        zeros = b == 0 ? zeros + 1 : 0;
    }
    if (out > 0 && NeedsEndByte(dst, out)) {
        dst[out++] = kEscape;
    }
    return out;
}

uint32_t NalEscapeTrimEnd(const uint8_t *data, uint32_t length)
{
    if (length >= 2 && data[length - 1] == kEscape && NeedsEndByte(data, length - 1)) {
        return length - 1;
    }
    return length;
}

uint32_t NalUnescapeInPlace(uint8_t *data, uint32_t length, uint32_t zerosBefore)
{
    uint32_t out = 0;
    uint32_t zeros = zerosBefore;
    uint32_t i = 0;
    while (i < length) {
        if (zeros == 0) {
            // Bytes up to the next zero stay as they are.
            const void *zero = std::memchr(data + i, 0, length - i);
            const uint32_t next =
                zero == nullptr ? length : static_cast<uint32_t>(static_cast<const uint8_t *>(zero) - data);
            if (out != i) {
                std::memmove(data + out, data + i, next - i);
            }
            out += next - i;
            i = next;
            if (i == length) {
                break;
            }
        }
        const uint8_t b = data[i++];
        if (zeros >= kZeroRun && b == kEscape) {
            zeros = 0;
            continue;
        }
        data[out++] = b;
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

int64_t NalEscapeFindTail(const uint8_t *data, uint32_t floor, uint32_t end, uint32_t count, uint8_t *raw)
{
    uint32_t found = 0;
    uint32_t i = end;
    // An inserted byte is a 03 with two zeros in front of it.
    const auto inserted = [&](uint32_t pos) {
        return data[pos] == kEscape && pos >= floor + 2 && data[pos - 1] == 0 && data[pos - 2] == 0;
    };
    while (found < count && i > floor) {
        --i;
        if (inserted(i)) {
            continue;
        }
        ++found;
        if (raw != nullptr) {
            raw[count - found] = data[i];
        }
    }
    if (found < count) {
        return -1;
    }
    return i;
}
