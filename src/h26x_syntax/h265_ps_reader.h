// What the shared H.265 parameter-set readings (h265_hrd.h and the ones
// beside it) ask of a user's reader, and the two kinds of log line they
// write through it.
//
// The reader is any type with
//   uint32_t U(int32_t n)            n (1..32) bits; whatever the reader gives past the end
//   void Skip(int32_t n)             n bits passed over, as the reader does past the end
//   uint32_t Ue()                    ue(v); kH265UeUnreadable when the code cannot be read
//   int32_t Se()                     se(v); what the reader gives when unreadable
//   uint32_t BitsLeft()              bits not yet read (0 past the end)
//   void Log(H265LogLevel, const char *format, ...)   one line to the user's log
// Each user keeps its own reader (what a read past the end gives, whether a
// failed read leaves it at the end for good) and its own log levels; the
// readings call it in the order the syntax reads and the users checked.
#ifndef DODADA_H26X_SYNTAX_H265_PS_READER_H
#define DODADA_H26X_SYNTAX_H265_PS_READER_H

#include <cstdint>
#include <limits>

namespace dodada::h26x {

// The value both users' ue(v) give for a code they cannot read.
constexpr uint32_t kH265UeUnreadable = 0xFFFFFFFFU;
// The value both users' se(v) give for a code they cannot read.
constexpr int32_t kH265SeUnreadable = 0x7FFFFFFF;

// A coded _div2 offset (beta or tc) doubled: the unreadable value as it is,
// else twice the value saturated to 32 bits, or wrapped to them.
inline int32_t H265_DoubledOffset(int32_t value, bool saturate)
{
    if (value == kH265SeUnreadable) {
        return value;
    }
    const int64_t doubled = int64_t{value} * 2;
    if (!saturate) {
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(doubled)));
    }
    if (doubled > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (doubled < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(doubled);
}

enum class H265LogLevel : uint8_t { kError, kWarning };

}  // namespace dodada::h26x

#endif
