// Masked copies of strings and IP addresses for log lines.
#include <string.h>

#include "support/securec.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// Builds copies of text for log lines with part of the content replaced by stars. A general string
// is masked in one function, between its braces or over its second half. An IP address is checked
// for length, copied to a local buffer and classed as IPv4 or IPv6, then split into parts and
// printed again with some of them starred. The public functions return nothing, so a failure shows
// only as a trace line or in what the destination holds.
constexpr uint32_t kIpTextSize = 46;  // longest IPv6 text and its zero
constexpr size_t kIpMinLength = 7;
constexpr size_t kIpMaxLength = 45;
constexpr size_t kIpv4MaxLength = 15;
constexpr size_t kIpv6MinLength = 15;
// Holds four characters, the longest IPv6 group, and the terminating zero.
constexpr size_t kPartSlot = 5;

#define MASK_FAIL(text) VME_TRACE(kTraceArgument, kTraceError, -1, text)

// Splits work at sep (empty parts skipped) into at most maxParts slots of
// kPartSlot bytes; parts longer than maxPartLength, or more parts than
// maxParts, fail. stopAtDot: the first part holding a "." ends the split
// (it is not stored). The part count, or -1 after a traced failure.
int SplitParts(char *work, char sep, char (*parts)[kPartSlot], int maxParts, size_t maxPartLength, bool stopAtDot)
{
    int count = 0;
    char *cursor = work;
    while (*cursor != '\0') {
        char *end = strchr(cursor, sep);
        const size_t length = end != nullptr ? static_cast<size_t>(end - cursor) : strlen(cursor);
        if (length != 0) {
            if (stopAtDot && memchr(cursor, '.', length) != nullptr) {
                break;
            }
            // Both limits are tested before the copy, so count is still a valid index and the part
            // fits its slot with the zero.
            if (length > maxPartLength || count >= maxParts) {
                MASK_FAIL("source ip invalid");
                return -1;
            }
            if (strncpy_s(parts[count], kPartSlot, cursor, length) != 0) {
                MASK_FAIL("strncpy_s failed");
                return -1;
            }
            ++count;
        }
        if (end == nullptr) {
            break;
        }
        cursor = end + 1;
    }
    return count;
}

void MaskIpv4(char *work, char *destination, uint32_t size)
{
    char parts[4][kPartSlot] = {};
    const int count = SplitParts(work, '.', parts, 4, 3, false);
    if (count < 0) {
        return;
    }
    if (count != 4) {
        MASK_FAIL("source ip invalid");
        return;
    }
    if (snprintf_s(destination, size, size - 1, "%s.%s.%s.%s", parts[0], "***", "***", parts[3]) < 0) {
        MASK_FAIL("snprintf_s failed");
    }
}

void MaskIpv6(char *work, char *destination, uint32_t size)
{
    char groups[8][kPartSlot] = {};
    const int count = SplitParts(work, ':', groups, 8, 4, true);
    if (count < 0) {
        return;
    }
    int written = 0;
    if (count == 8) {
        written = snprintf_s(destination, size, size - 1, "%s:%s:%s:%s:%s:%s:%s:%s", groups[0], groups[1], "****",
                             "****", "****", "****", groups[6], groups[7]);
    } else if (count == 6) {
        // The longest result, six groups of four characters and the starred tail, has 45
        // characters and just fits the 46 bytes that MaskIPAddress demands.
        written = snprintf_s(destination, size, size - 1, "%s:%s:%s:%s:%s:%s:%s.%s.%s.%s", groups[0], groups[1],
                             groups[2], groups[3], groups[4], groups[5], "***", "***", "***", "***");
    } else {
        MASK_FAIL("source ip invalid");
        return;
    }
    if (written < 0) {
        MASK_FAIL("snprintf_s failed");
    }
}

}  // namespace

// The source must not overlap the destination, which is cleared before the source is read.
void GetMaskStr(const char *source, char *destination, uint32_t size)
{
    if (source == nullptr || destination == nullptr) {
        return;
    }
    const size_t length = strlen(source);
    // The 5 covers the four stars and the zero, so the appends below cannot run out of room.
    if (length + 5 >= size) {
        // Too long to mask here: leave an empty text rather than whatever the
        // buffer held, which a caller would log.
        if (size > 0) {
            destination[0] = '\0';
        }
        return;
    }
    (void)memset_s(destination, size, 0, size);
    // Pairs the first opening brace with the last closing one, so everything between them goes:
    // ab{x}c{y}d becomes ab{****}d.
    const char *open = strchr(source, '{');
    const char *close = strrchr(source, '}');
    if (open != nullptr && close != nullptr && open < close) {
        if (strncat_s(destination, size, source, static_cast<size_t>(open - source) + 1) != 0 ||
            strcat_s(destination, size, "****") != 0 || strcat_s(destination, size, close) != 0) {
            MASK_FAIL("strcat_s failed");
        }
        return;
    }
    // Without a brace pair the first half stays, rounded down: abcde becomes ab****, and a single
    // character becomes just the stars.
    if (strncat_s(destination, size, source, length / 2) != 0 || strcat_s(destination, size, "****") != 0) {
        MASK_FAIL("strcat_s failed");
    }
}

void MaskIPAddress(const char *source, char *destination, uint32_t size)
{
    if (source == nullptr || destination == nullptr || size < kIpTextSize) {
        MASK_FAIL("params invalid");
        return;
    }
    // Reads at most 46 characters, enough to tell that a text is too long without looking for its
    // end.
    const size_t length = strnlen(source, kIpMaxLength + 1);
    if (length < kIpMinLength || length > kIpMaxLength) {
        MASK_FAIL("source ip length invalid");
        return;
    }
    char work[kIpTextSize];
    if (strncpy_s(work, sizeof(work), source, length) != 0) {
        MASK_FAIL("strncpy_s failed");
        return;
    }
    // The colon is tested first because an IPv6 text with an IPv4 tail holds dots too.
    const bool ipv6 = strchr(work, ':') != nullptr;
    const bool ipv4 = !ipv6 && strchr(work, '.') != nullptr;
    if (!ipv4 && !ipv6) {
        MASK_FAIL("unknow protocol");
        return;
    }
    // From here on only the work copy is read, so source and destination may be the same buffer.
    if (memset_s(destination, size, 0, size) != 0) {
        MASK_FAIL("memset_s failed");
        return;
    }
    // An IPv4 text over 15 characters or an IPv6 text under 15, such as fe80::1, matches neither
    // branch and leaves the destination empty without a trace line. Eight one-digit groups with
    // their colons make exactly 15.
    if (ipv4 && length <= kIpv4MaxLength) {
        MaskIpv4(work, destination, size);
    } else if (ipv6 && length >= kIpv6MinLength) {
        MaskIpv6(work, destination, size);
    }
}

}  // namespace vme_engine
