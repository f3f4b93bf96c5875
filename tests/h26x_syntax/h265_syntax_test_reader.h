// The reader the H.265 syntax tests give the shared readings: zero bits
// past the end, and ue(v) 0xFFFFFFFF and se(v) 0x7FFFFFFF when unreadable,
// the failure values both users' readers give; the log line a reading's
// format and values make, as the users' log functions print it; and the
// reader with a log by level that the parameter-set readings take.
#ifndef DODADA_TESTS_H26X_SYNTAX_H265_SYNTAX_TEST_READER_H
#define DODADA_TESTS_H26X_SYNTAX_H265_SYNTAX_TEST_READER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "h26x_syntax/h26x_bit_reader.h"
#include "h26x_syntax/h26x_exp_golomb.h"
#include "h26x_syntax/h265_ps_reader.h"

namespace h265_syntax_test {

struct Reader {
    dodada::h26x::H26xBitReader bits;
    uint32_t Flag() { return bits.ReadBitsPadded(1); }
    uint32_t U(int32_t n) { return bits.ReadBitsPadded(static_cast<uint32_t>(n)); }
    uint32_t Ue()
    {
        int32_t zeros = 0;
        while (bits.ReadBitsPadded(1) == 0) {
            if (++zeros > 31 || bits.Exhausted()) {
                return 0xFFFFFFFFU;
            }
        }
        return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + (zeros > 0 ? bits.ReadBitsPadded(zeros) : 0));
    }
    int32_t Se()
    {
        const uint32_t code = Ue();
        return code == 0xFFFFFFFFU ? 0x7FFFFFFF : static_cast<int32_t>(dodada::h26x::H26X_SignedCodeNum(code));
    }
    void Skip(int32_t n) { bits.SkipBits(static_cast<uint32_t>(n)); }
    void SkipBytes(uint32_t n) { bits.SkipBits(n * 8); }
    bool InData() const { return !bits.Exhausted(); }
    void SkipExtensionData() { bits.SkipBits(bits.BitsLeft()); }
};

// The readings hand their own literal texts over, as the users' log hooks
// take them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <class... Args>
std::string FormatLine(const char *format, Args... args)
{
    char line[512];
    (void)std::snprintf(line, sizeof line, format, args...);
    return line;
}
#pragma GCC diagnostic pop

// The reader with the one log call by level the parameter-set readings
// take (h265_ps_reader.h): each line kept, "E:" or "W:" before it.
struct LogReader : Reader {
    std::vector<std::string> lines;

    template <class... Args>
    void Log(dodada::h26x::H265LogLevel level, const char *format, Args... args)
    {
        lines.push_back((level == dodada::h26x::H265LogLevel::kError ? "E:" : "W:") + FormatLine(format, args...));
    }
};

}  // namespace h265_syntax_test

#endif
