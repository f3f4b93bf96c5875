/*
 * Pins down the exact output, return value and failure state of the bounded narrow and wide
 * printf-style calls. Table tests format through Fmt or WFmt, which turn a result or a failure
 * into one string, and ExpectRows compares that with a literal or, for floating point, mostly with
 * the text Ref gets from the platform. Capacity tests call thin forwarders instead, because they
 * need the raw return code and a look at the destination bytes. The formatting calls share no
 * buffer between tests; the process locale is the one shared state, and the locale fixture puts it
 * back after each of its tests.
 */
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/securec.h"

namespace {

// Has to exceed the longest text the tables produce. With an 80-bit or 128-bit long double, %Lf of
// LDBL_MAX needs 4933 digits, a point and 6 decimals, 4940 characters in total. Ref also depends
// on this margin, since it trusts the returned length.
constexpr size_t kBufferSize = 8192;
// Stands for a negative return together with an emptied destination, so a row expecting it checks
// both. A failure that leaves text behind yields a different string and the row fails.
const std::string kFail = "<fail>";

// Formats through vsprintf_s into a large buffer. The helper carries no
// format attribute on purpose: the tables below pass formats the platform
// printf does not know (%I64d, %Is, %n...).
std::string Fmt(const char *format, ...)
{
    // The non-zero fill makes the later checks meaningful: in a zeroed buffer a missing terminator
    // or a destination that was never cleared would go unnoticed.
    std::vector<char> buffer(kBufferSize, 'x');
    va_list args;
    va_start(args, format);
    const int ret = vsprintf_s(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (ret < 0) {
        return buffer[0] == '\0' ? kFail : "<fail, destination not cleared>";
    }
    // The return value must be the index of the terminator. A count that is too small lands on a
    // text character, and one that is too large normally lands on the fill.
    if (buffer[static_cast<size_t>(ret)] != '\0') {
        return "<not terminated at the returned length>";
    }
    // Built from the returned length, not by searching for a zero, so embedded zeros survive:
    // "a%cb" with 0 gives three characters.
    return std::string(buffer.data(), static_cast<size_t>(ret));
}

// What the platform's own formatter prints.
std::string Ref(const char *format, ...)
{
    std::vector<char> buffer(kBufferSize);
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the full text needs even when it had to cut it. The string
    // below is therefore valid only while the text fits kBufferSize.
    const int ret = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    return ret < 0 ? "<platform failed>" : std::string(buffer.data(), static_cast<size_t>(ret));
}

// Hands the caller's pointer and capacity straight through, so tests can pass null, zero or a
// capacity that differs from the real array, none of which WFmt allows.
int WideCall(wchar_t *dest, size_t destMax, const wchar_t *format, ...)
{
    va_list args;
    va_start(args, format);
    const int ret = vswprintf_s(dest, destMax, format, args);
    va_end(args);
    return ret;
}

const std::wstring kWideFail = L"<fail>";

std::wstring WFmt(const wchar_t *format, ...)
{
    // Same filled-buffer scheme as in Fmt, with sizes and the returned length counted in wchar_t
    // elements instead of bytes.
    std::vector<wchar_t> buffer(kBufferSize, L'x');
    va_list args;
    va_start(args, format);
    const int ret = vswprintf_s(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (ret < 0) {
        return buffer[0] == L'\0' ? kWideFail : L"<fail, destination not cleared>";
    }
    if (buffer[static_cast<size_t>(ret)] != L'\0') {
        return L"<not terminated at the returned length>";
    }
    return std::wstring(buffer.data(), static_cast<size_t>(ret));
}

// destMax is the size of the destination, while count limits the characters written before the
// terminator. Which of the two is smaller decides what is left behind when the text is too long.
int Snprintf(char *dest, size_t destMax, size_t count, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int ret = vsnprintf_s(dest, destMax, count, format, args);
    va_end(args);
    return ret;
}

// Lets tests pass a null destination, a null format or an out-of-range capacity and still see the
// untouched return code.
int Sprintf(char *dest, size_t destMax, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int ret = vsprintf_s(dest, destMax, format, args);
    va_end(args);
    return ret;
}

// Both texts are computed while the table is being built, so the formatting calls of a table have
// all run before its first comparison. Being std::string, they compare by length and content,
// including embedded zeros.
struct Row {
    const char *what;
    std::string got;
    std::string want;
};

void ExpectRows(const std::vector<Row> &rows)
{
    for (const Row &row : rows) {
        // A non-fatal expectation, so one bad row does not hide the rows after it; the label
        // identifies the row.
        EXPECT_EQ(row.got, row.want) << "case: " << row.what;
    }
}

struct WideRow {
    const char *what;
    std::wstring got;
    std::wstring want;
};

void ExpectRows(const std::vector<WideRow> &rows)
{
    for (const WideRow &row : rows) {
        // Compares inside EXPECT_TRUE, so a failure reports the label and the length obtained, not
        // the wide text itself.
        EXPECT_TRUE(row.got == row.want) << "case: " << row.what << " got " << row.got.size() << " chars";
    }
}

TEST(FormatOutputIntegers, FlagsWidthPrecisionAndPrefixes)
{
    // Precision gives the minimum digit count and switches off zero padding: %05.3d of 7 becomes
    // 007, then two spaces fill the width. The octal # adds a zero only if the digits do not
    // already start with one, so %#.3o of 8 stays 010. Zero with precision 0 prints no digits,
    // except that %#.0o still prints one. Integer precision is capped at 512 digits.
    ExpectRows({
        {"%d", Fmt("%d", 42), "42"},
        {"%d of 0", Fmt("%d", 0), "0"},
        {"%d INT_MIN", Fmt("%d", INT_MIN), "-2147483648"},
        {"%5d", Fmt("%5d", -42), "  -42"},
        {"%-5d|", Fmt("%-5d|", -42), "-42  |"},
        {"%05d", Fmt("%05d", -42), "-0042"},
        {"%-05d", Fmt("%-05d|", 42), "42   |"},
        {"%.3d", Fmt("%.3d", 7), "007"},
        {"%05.3d", Fmt("%05.3d", 7), "  007"},
        {"%.0d of 0", Fmt("[%.0d]", 0), "[]"},
        {"%3.0d of 0", Fmt("[%3.0d]", 0), "[   ]"},
        {"%+d", Fmt("%+d", 5), "+5"},
        {"%+d of 0", Fmt("%+d", 0), "+0"},
        {"% d", Fmt("% d", 5), " 5"},
        {"%+ d", Fmt("%+ d", 5), "+5"},
        {"%+05d", Fmt("%+05d", 42), "+0042"},
        {"%i", Fmt("%i", -9), "-9"},
        {"%u of -1", Fmt("%u", -1), "4294967295"},
        {"%+u", Fmt("%+u", 5), "5"},
        {"%x", Fmt("%x", 0xbeef), "beef"},
        {"%X", Fmt("%X", 0xbeef), "BEEF"},
        {"%x of -1", Fmt("%x", -1), "ffffffff"},
        {"%#x", Fmt("%#x", 255), "0xff"},
        {"%#X", Fmt("%#X", 255), "0XFF"},
        {"%#x of 0", Fmt("%#x", 0), "0"},
        {"%#08x", Fmt("%#08x", 255), "0x0000ff"},
        {"%#8x", Fmt("%#8x", 255), "    0xff"},
        {"%-#8x|", Fmt("%-#8x|", 255), "0xff    |"},
        {"%o", Fmt("%o", 8), "10"},
        {"%#o", Fmt("%#o", 8), "010"},
        {"%#.3o", Fmt("%#.3o", 8), "010"},
        {"%#o of 0", Fmt("%#o", 0), "0"},
        {"%#.0o of 0", Fmt("%#.0o", 0), "0"},
        {"%.0o of 0", Fmt("[%.0o]", 0), "[]"},
        {"%*d", Fmt("%*d", 6, 42), "    42"},
        {"%*d negative", Fmt("%*d|", -6, 42), "42    |"},
        {"%.*d", Fmt("%.*d", 4, 42), "0042"},
        {"%.*d negative", Fmt("%.*d", -4, 42), "42"},
        {"%0.*d negative keeps zero padding", Fmt("%05.*d", -1, 42), "00042"},
        {"%*.*d", Fmt("%*.*d", 6, 3, 7), "   007"},
        {"%.600d caps at 512", Fmt("%.600d", 1), std::string(511, '0') + "1"},
        {"%.512x", Fmt("%.512x", 0xab), std::string(510, '0') + "ab"},
        {"several", Fmt("%s=%d (%c) %x%%", "n", 5, 'z', 255), "n=5 (z) ff%"},
    });
}

TEST(FormatOutputIntegers, SizeModifiers)
{
    // Narrow sizes cut the promoted int before printing: 300 - 256 is 44, 200 - 256 is -56, 70000
    // - 65536 is 4464 and 40000 - 65536 is -25536. The %ld, %lx, %zu and %td rows assume 64-bit
    // types. The %I32d row adds a second %d to show that exactly one int was consumed.
    ExpectRows({
        {"%hhd 300", Fmt("%hhd", 300), "44"},
        {"%hhd 200", Fmt("%hhd", 200), "-56"},
        {"%hhu 300", Fmt("%hhu", 300), "44"},
        {"%hhx", Fmt("%hhx", 0x1ff), "ff"},
        {"%hd 70000", Fmt("%hd", 70000), "4464"},
        {"%hd 40000", Fmt("%hd", 40000), "-25536"},
        {"%hu 70000", Fmt("%hu", 70000), "4464"},
        {"%ld", Fmt("%ld", -5000000000L), "-5000000000"},
        {"%lld min", Fmt("%lld", LLONG_MIN), "-9223372036854775808"},
        {"%llu max", Fmt("%llu", ULLONG_MAX), "18446744073709551615"},
        {"%llx", Fmt("%llx", 0x123456789abcdefULL), "123456789abcdef"},
        {"%#llo max", Fmt("%#llo", ULLONG_MAX), "01777777777777777777777"},
        {"%lx of -1", Fmt("%lx", -1L), "ffffffffffffffff"},
        {"%jd", Fmt("%jd", static_cast<intmax_t>(-5000000000LL)), "-5000000000"},
        {"%zu", Fmt("%zu", static_cast<size_t>(5000000000ULL)), "5000000000"},
        {"%td", Fmt("%td", static_cast<ptrdiff_t>(-5000000000LL)), "-5000000000"},
        {"%qd", Fmt("%qd", -5000000000LL), "-5000000000"},
        {"%Lx", Fmt("%Lx", 0x123456789ULL), "123456789"},
        {"%I64d", Fmt("%I64d", -5000000000LL), "-5000000000"},
        {"%I64X", Fmt("%I64X", 0xABCDEF0123ULL), "ABCDEF0123"},
        {"%Id", Fmt("%Id", -5000000000LL), "-5000000000"},
        {"%Iu", Fmt("%Iu", 5000000000ULL), "5000000000"},
        {"%I32d", Fmt("%I32d|%d", -5, 6), "-5|6"},
        {"%Nd %Zd", Fmt("%Nd %Zd", 1, 2), "1 2"},
    });
}

TEST(FormatOutputIntegers, LiteralIWhenNoSizeFollows)
{
    ExpectRows({
        {"%Is", Fmt("%Is"), "Is"},
        {"%5Is drops the conversion", Fmt("<%5Is>"), "<Is>"},
        {"%I at the end", Fmt("a%I"), "aI"},
        {"%I6d", Fmt("%I6d"), "I6d"},
        {"%If", Fmt("%If"), "If"},
        {"%I then a conversion", Fmt("%I%d", 5), "I5"},
    });
}

TEST(FormatOutputPointers, NilAndHex)
{
    // A null pointer prints as text and is padded with spaces even under the 0 flag. For other
    // values the 0x prefix counts towards the width, so %010p of 0x1234 has room for eight digits,
    // 00001234. The last row needs 64-bit pointers.
    ExpectRows({
        {"%p null", Fmt("%p", nullptr), "(nil)"},
        {"%10p null", Fmt("%10p", nullptr), "     (nil)"},
        {"%010p null pads with spaces", Fmt("%010p", nullptr), "     (nil)"},
        {"%-8p| null", Fmt("%-8p|", nullptr), "(nil)   |"},
        {"%p", Fmt("%p", reinterpret_cast<void *>(0x1234)), "0x1234"},
        {"%010p", Fmt("%010p", reinterpret_cast<void *>(0x1234)), "0x00001234"},
        {"%10p", Fmt("%10p", reinterpret_cast<void *>(0x1234)), "    0x1234"},
        {"%p 64-bit", Fmt("%p", reinterpret_cast<void *>(0xfedcba9876543210ULL)), "0xfedcba9876543210"},
    });
}

TEST(FormatOutputText, CharactersAndStrings)
{
    // Typed null variables make the variadic argument the pointer type that the conversion reads.
    const char *nullText = nullptr;
    const wchar_t *nullWide = nullptr;
    // Has no terminator, so %.3s must stop on its precision and not look for a zero in a fourth
    // byte.
    const char unterminated[3] = {'a', 'b', 'c'};
    // %c keeps the low byte, so 0x141 prints as 0x41, the letter A. The 0 flag does not affect
    // text: %03c and %08s pad with spaces. A null string is replaced by the six characters of
    // (null), which then obey the width, leaving two spaces under %8s. Plain and h forms take
    // narrow text; l, w and the capital letters take wide text, except that h before a capital
    // makes it narrow again.
    ExpectRows({
        {"%c", Fmt("%c", 'A'), "A"},
        {"%c low byte", Fmt("%c", 0x141), "A"},
        {"%3c", Fmt("%3c", 'A'), "  A"},
        {"%-3c|", Fmt("%-3c|", 'A'), "A  |"},
        {"%03c ignores zero", Fmt("%03c", 'A'), "  A"},
        {"%hc", Fmt("%hc", 'B'), "B"},
        {"%hC", Fmt("%hC", 'z'), "z"},
        {"%c of 0", Fmt("a%cb", 0), std::string("a\0b", 3)},
        {"%lc", Fmt("%lc", static_cast<wint_t>(L'x')), "x"},
        {"%wc", Fmt("%wc", static_cast<wint_t>(L'q')), "q"},
        {"%C", Fmt("%C", static_cast<wint_t>(L'y')), "y"},
        {"%s", Fmt("%s", "text"), "text"},
        {"%.3s", Fmt("%.3s", "abcdef"), "abc"},
        {"%.0s", Fmt("[%.0s]", "abc"), "[]"},
        {"%.*s", Fmt("%.*s", 2, "abc"), "ab"},
        {"%.3s of unterminated", Fmt("%.3s", unterminated), "abc"},
        {"%8s", Fmt("%8s", "abc"), "     abc"},
        {"%-8s|", Fmt("%-8s|", "abc"), "abc     |"},
        {"%08s ignores zero", Fmt("%08s", "abc"), "     abc"},
        {"%s null", Fmt("%s", nullText), "(null)"},
        {"%8s null", Fmt("%8s", nullText), "  (null)"},
        {"%hs", Fmt("%hs", "narrow"), "narrow"},
        {"%hS", Fmt("%hS", "narrow"), "narrow"},
        {"%ls", Fmt("%ls", L"wide"), "wide"},
        {"%ws", Fmt("%ws", L"wide"), "wide"},
        {"%S", Fmt("%S", L"wide"), "wide"},
        {"%.2ls", Fmt("%.2ls", L"wide"), "wi"},
        {"%6ls", Fmt("%6ls|", L"wide"), "  wide|"},
        {"%-6ls", Fmt("%-6ls|", L"wide"), "wide  |"},
        {"%ls null", Fmt("%ls", nullWide), "(null)"},
        {"%%", Fmt("100%%"), "100%"},
        {"long literal run", Fmt("a literal text of some length %d and more literal text", 1),
         "a literal text of some length 1 and more literal text"},
        {"long body", Fmt("[%s]", "a body longer than eleven characters"),
         "[a body longer than eleven characters]"},
        {"empty format", Fmt(""), ""},
    });
}

TEST(FormatOutputErrors, MalformedFormatsFailAndEmptyTheDestination)
{
    int n = 0;
    // A failure anywhere discards the whole result, including text already produced, as in the
    // rows where abc comes before the bad conversion. Flags, width, precision and size must come
    // in that order, and a format may not end inside a conversion.
    ExpectRows({
        {"%n", Fmt("abc%n", &n), kFail},
        {"%a", Fmt("%a", 1.0), kFail},
        {"%A", Fmt("%A", 1.0), kFail},
        {"%y", Fmt("text %y"), kFail},
        {"%b", Fmt("%b", 1), kFail},
        {"%5%", Fmt("%5%"), kFail},
        {"%-%", Fmt("%-%"), kFail},
        {"ends in %", Fmt("abc%"), kFail},
        {"ends in width", Fmt("%5"), kFail},
        {"ends in flag", Fmt("%-"), kFail},
        {"ends in dot", Fmt("%."), kFail},
        {"ends in size", Fmt("%hh"), kFail},
        {"ends after I64", Fmt("%I64"), kFail},
        {"star after width digit", Fmt("%5*d", 1, 2), kFail},
        {"digit after size", Fmt("%l5d", 1), kFail},
        {"star after size", Fmt("%h*d", 1, 2), kFail},
        {"flag after dot", Fmt("%.-3d", 1), kFail},
        {"second dot", Fmt("%..3d", 1), kFail},
        {"dot after precision", Fmt("%.3.d", 1), kFail},
        {"ten-digit width", Fmt("%1234567890d", 1), kFail},
        {"ten-digit precision", Fmt("%.1234567890d", 1), kFail},
        {"high byte after %", Fmt("%\xe9"), kFail},
        {"error after output", Fmt("%s%y", "abc"), kFail},
    });
    // %n must be refused without storing through its pointer; a stored count would have been 3
    // here.
    EXPECT_EQ(n, 0);
}

// A format error empties the destination; output that did not fit keeps its
// cut text through snprintf_s. That tells the width limit apart exactly.
TEST(FormatOutputErrors, WidthAndPrecisionDigitLimit)
{
    char buffer[16];
    // Both this call and the next return -1, so only the buffer tells them apart. Width 214748369
    // is accepted, and the padding is cut at count, leaving eight spaces.
    EXPECT_EQ(Snprintf(buffer, sizeof(buffer), 8, "%214748369d", 1), -1);
    EXPECT_STREQ(buffer, "        ");
    // One higher is rejected while the format is read, so nothing is kept.
    EXPECT_EQ(Snprintf(buffer, sizeof(buffer), 8, "%214748370d", 1), -1);
    EXPECT_STREQ(buffer, "");
    // Precision has the same boundary as width. The accepted value shows as eight leading zeros,
    // cut before the digit 1 is reached.
    EXPECT_EQ(Snprintf(buffer, sizeof(buffer), 8, "%.214748369d", 1), -1);
    EXPECT_STREQ(buffer, "00000000");
    EXPECT_EQ(Snprintf(buffer, sizeof(buffer), 8, "%.214748370d", 1), -1);
    EXPECT_STREQ(buffer, "");
    // Widths taken from arguments have no digit limit, including INT_MIN.
    EXPECT_EQ(Snprintf(buffer, sizeof(buffer), 8, "%*d", INT_MAX, 1), -1);
    EXPECT_STREQ(buffer, "        ");
    // A negative width means left alignment, so the digit comes first and seven spaces fill the
    // count of 8. The magnitude of INT_MIN does not fit an int, so it cannot be obtained by plain
    // negation.
    EXPECT_EQ(Snprintf(buffer, sizeof(buffer), 8, "%*d", INT_MIN, 1), -1);
    EXPECT_STREQ(buffer, "1       ");
}

TEST(FormatOutputFloat, MatchesThePlatformFormatter)
{
    const char *formats[] = {
        "%f",     "%e",       "%E",       "%g",       "%G",     "%F",     "%.0f",    "%.3e",
        "%.10g",  "%12.4f",   "%-12.4f|", "%+f",      "% f",    "%#.0f",  "%#g",     "%010.3f",
        "%-010.3f|", "%.0g",  "%.0e",     "%#.0e",    "%+.2E",  "%.15g",  "%lf",     "%25.17e",
        "%#x%g",  "%+ 08.2f", "%#.0G",
    };
    // Chosen for the edges of conversion: both zeros, exact ties such as 0.5 and 2.5 under %.0f, a
    // carry that lengthens the number (9.9999999 becomes 10.000000 under %f), the largest and
    // smallest magnitudes, a subnormal, infinities and NaN.
    const double values[] = {
        0.0, -0.0, 1.0, -1.5, 3.14159265358979, 1e-10, 123456789.125, 0.5, 2.5, 9.9999999,
        1e300, -1e-300, DBL_MAX, DBL_MIN, DBL_TRUE_MIN, INFINITY, -INFINITY, NAN,
    };
    for (const char *format : formats) {
        for (const double value : values) {
            // This format has an integer conversion ahead of the floating one, so it needs an int
            // argument first. The integer also checks that # on one conversion does not leak into
            // the next.
            if (std::strncmp(format, "%#x", 3) == 0) {
                EXPECT_EQ(Fmt(format, 255, value), Ref(format, 255, value)) << format << " of " << value;
            } else {
                EXPECT_EQ(Fmt(format, value), Ref(format, value)) << format << " of " << value;
            }
        }
    }
}

TEST(FormatOutputFloat, ModifiersStarsAndLongDouble)
{
    // L and q read a long double, while ll and the other modifiers here still read a double;
    // reading the wrong type would also upset the arguments that follow. Ref gets the plain
    // equivalent where the modifier has no standard meaning for floating point. A negative *
    // precision counts as none given, so the default of six decimals applies.
    ExpectRows({
        {"%*.*f", Fmt("%*.*f", 10, 2, 3.14159), Ref("%10.2f", 3.14159)},
        {"%*f negative", Fmt("%*f|", -12, 1.5), Ref("%-12f|", 1.5)},
        {"%.*f negative", Fmt("%.*f", -3, 1.5), Ref("%f", 1.5)},
        {"%hf", Fmt("%hf", 2.25), Ref("%f", 2.25)},
        {"%llf reads a double", Fmt("%llf", 2.25), Ref("%f", 2.25)},
        {"%jf %zf %tf", Fmt("%jf %zf %tf", 1.5, 2.5, 3.5), Ref("%f %f %f", 1.5, 2.5, 3.5)},
        {"%Nf %Zf %wf", Fmt("%Nf %Zf %wf", 1.5, 2.5, 3.5), Ref("%f %f %f", 1.5, 2.5, 3.5)},
        {"%I64f", Fmt("%I64f", 1.5), Ref("%f", 1.5)},
        {"%Lf", Fmt("%Lf", 1.0L / 3), Ref("%Lf", 1.0L / 3)},
        {"%.20Lg", Fmt("%.20Lg", 1.0L / 3), Ref("%.20Lg", 1.0L / 3)},
        {"%Le max", Fmt("%Le", LDBL_MAX), Ref("%Le", LDBL_MAX)},
        {"%Lf max (allocated text)", Fmt("%Lf", LDBL_MAX), Ref("%Lf", LDBL_MAX)},
        {"%qf", Fmt("%qf", 2.5L), Ref("%Lf", 2.5L)},
        {"%.600f (allocated text)", Fmt("%.600f", 1.0 / 3), Ref("%.600f", 1.0 / 3)},
        {"%1000.2f (allocated text)", Fmt("%1000.2f", 2.5), Ref("%1000.2f", 2.5)},
        {"%f of DBL_MAX", Fmt("%.3f", DBL_MAX), Ref("%.3f", DBL_MAX)},
        {"arguments stay in step", Fmt("%d %f %s %e %Lg %d", 1, 2.5, "x", 3.5, 4.5L, 6),
         "1 2.500000 x 3.500000e+00 4.5 6"},
    });
}

TEST(FormatOutputFloat, OversizedTextsWriteNothingAndKeepArgumentsInStep)
{
    // Too large a width or precision makes a floating conversion print nothing, yet the call
    // succeeds. The star value and the number are still consumed, which the trailing %d proves by
    // printing 7. Integer conversions differ: with width INT_MAX they pad until the room runs out.
    ExpectRows({
        {"precision 2147483299", Fmt("[%.*f|%d]", 2147483299, 1.5, 7), "[|7]"},
        {"precision INT_MAX", Fmt("[%.*e|%d]", INT_MAX, 1.5, 7), "[|7]"},
        {"long double precision 2147478676", Fmt("[%.*Lf|%d]", 2147478676, 1.5L, 7), "[|7]"},
        {"width INT_MAX", Fmt("[%*f|%d]", INT_MAX, 1.5, 7), "[|7]"},
        {"width INT_MIN", Fmt("[%*f|%d]", INT_MIN, 1.5, 7), "[|7]"},
    });
}

TEST(FormatOutputFloat, TextThatDoesNotFit)
{
    char buffer[10];
    // Capacity 4 leaves room for three characters and the terminator, while the text 1.000000 has
    // eight, so the call fails and empties the buffer.
    EXPECT_EQ(Sprintf(buffer, 4, "%f", 1.0), -1);
    EXPECT_STREQ(buffer, "");
    // The full text would fit these ten bytes, so it is count alone that stops it, and the first
    // four characters stay.
    EXPECT_EQ(Snprintf(buffer, sizeof(buffer), 4, "%f", 1.0), -1);
    EXPECT_STREQ(buffer, "1.00");
}

TEST(FormatOutputSprintf, CapacityAndArguments)
{
    char buffer[32];
    // The terminator counts towards the capacity: nine characters fill ten bytes exactly, and the
    // tenth character in the next call fails.
    EXPECT_EQ(sprintf_s(buffer, 10, "%s", "123456789"), 9);
    EXPECT_STREQ(buffer, "123456789");
    EXPECT_EQ(sprintf_s(buffer, 10, "%s", "1234567890"), -1);
    EXPECT_STREQ(buffer, "");
    // A long body goes in one block: exact fit and one short.
    EXPECT_EQ(sprintf_s(buffer, 13, "%s", "abcdefghijkl"), 12);
    EXPECT_STREQ(buffer, "abcdefghijkl");
    EXPECT_EQ(sprintf_s(buffer, 12, "%s", "abcdefghijkl"), -1);
    EXPECT_STREQ(buffer, "");

    std::memset(buffer, 'x', sizeof(buffer));
    // With capacity 0 not even the first byte belongs to the call, so the fill must survive.
    EXPECT_EQ(Sprintf(buffer, 0, "abc"), -1);
    EXPECT_EQ(buffer[0], 'x');
    // A capacity above INT_MAX is refused, but because it is not zero the first byte is still
    // cleared.
    EXPECT_EQ(Sprintf(buffer, static_cast<size_t>(INT_MAX) + 1, "abc"), -1);
    EXPECT_EQ(buffer[0], '\0');
    // Refilled because the previous call left a zero in the first byte, which would satisfy the
    // next check by itself.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(Sprintf(buffer, sizeof(buffer), nullptr), -1);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(Sprintf(nullptr, sizeof(buffer), "abc"), -1);
    // The largest capacity is accepted (the output is short).
    EXPECT_EQ(Sprintf(buffer, static_cast<size_t>(INT_MAX), "abc"), 3);
    EXPECT_STREQ(buffer, "abc");
}

// One call and its outcome. wantDest is compared as a C string, so bytes after the first
// terminator are not examined here.
struct SnprintfCase {
    const char *what;
    size_t destMax;
    size_t count;
    const char *text;
    int wantRet;
    const char *wantDest;
};

TEST(FormatOutputSnprintf, CountRules)
{
    // Must outlive the table, which keeps only the pointer from c_str().
    const std::string large(40, 'L');
    // With count below destMax, text that is too long returns -1 but keeps its first count
    // characters. With count at or above destMax it is emptied: ten digits into capacity 10 leave
    // 012345678 for count 9 and nothing for count 20. SIZE_MAX is accepted as a count, although
    // 2147483647 and 2147483648 are refused even for a short text.
    const SnprintfCase cases[] = {
        {"fits under count", 10, 9, "012345678", 9, "012345678"},
        {"over count keeps the cut text", 10, 9, "0123456789", -1, "012345678"},
        {"over count cut inside a long body", 64, 20, large.c_str(), -1, "LLLLLLLLLLLLLLLLLLLL"},
        {"count 0 and empty output", 10, 0, "", 0, ""},
        {"count 0 and some output", 10, 0, "abc", -1, ""},
        {"largest size_t fits", 10, SIZE_MAX, "012345678", 9, "012345678"},
        {"largest size_t overflows like sprintf_s", 10, SIZE_MAX, "0123456789", -1, ""},
        {"count above capacity overflows", 10, 20, "0123456789", -1, ""},
        {"count 2147483647 refused", 64, 2147483647, "abc", -1, ""},
        {"count 2147483648 refused", 64, 2147483648u, "abc", -1, ""},
        {"count 2147483646 accepted", 64, 2147483646, "abc", 3, "abc"},
    };
    for (const SnprintfCase &c : cases) {
        // The eight extra bytes lie beyond the stated capacity but inside the vector, so text that
        // ends too late shows up in the comparison.
        std::vector<char> buffer(c.destMax + 8, 'x');
        EXPECT_EQ(snprintf_s(buffer.data(), c.destMax, c.count, "%s", c.text), c.wantRet) << c.what;
        EXPECT_STREQ(buffer.data(), c.wantDest) << c.what;
    }
}

TEST(FormatOutputSnprintf, TerminatorAndResetRules)
{
    char buffer[16];
    // count at least the capacity: the last byte is always terminated.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(snprintf_s(buffer, 8, 100, "%s", "ab"), 2);
    // Byte 2 ends the text, bytes 3 to 6 keep the fill, byte 7 is the forced zero at the end of
    // the capacity, and byte 8 lies outside it and must be untouched.
    EXPECT_EQ(std::string(buffer, 9), std::string("ab\0xxxx\0x", 9));
    EXPECT_EQ(buffer[8], 'x');

    // A format error empties the destination in both count cases.
    std::memset(buffer, 'x', sizeof(buffer));
    // Three characters fit under count 5 before the bad conversion is met, yet they are not kept:
    // a format error overrides the rule that preserves cut text.
    EXPECT_EQ(Snprintf(buffer, 16, 5, "abc%y"), -1);
    EXPECT_EQ(buffer[0], '\0');
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(Snprintf(buffer, 16, 100, "abc%y"), -1);
    EXPECT_EQ(buffer[0], '\0');
    // The engine stops at the first character without room, before it ever
    // reaches the bad conversion.
    EXPECT_EQ(Snprintf(buffer, 16, 5, "%d%y", 123456789), -1);
    EXPECT_STREQ(buffer, "12345");

    std::memset(buffer, 'x', sizeof(buffer));
    // Argument checks give the same results as for Sprintf: capacity 0 leaves the buffer alone,
    // while an oversized capacity or a null format clears the first byte.
    EXPECT_EQ(Snprintf(buffer, 0, 5, "abc"), -1);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(Snprintf(buffer, static_cast<size_t>(INT_MAX) + 1, 5, "abc"), -1);
    EXPECT_EQ(buffer[0], '\0');
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(Snprintf(buffer, sizeof(buffer), 5, nullptr), -1);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(Snprintf(nullptr, sizeof(buffer), 5, "abc"), -1);
}

TEST(FormatOutputWide, Conversions)
{
    const char *nullText = nullptr;
    const wchar_t *nullWide = nullptr;
    // %s reads narrow text here as it does in Fmt, but %S, %C and %ws, which are wide there, are
    // narrow here; l selects wide text. Plain %c and %wc store the argument unchanged, so 0x3bb
    // arrives intact, while %hc and %C convert a byte. In %-12.3e the text -1.234e+03 has ten
    // characters, so two spaces follow it. The U+10064 row relies on wchar_t holding it as one
    // element.
    ExpectRows({
        {"%d", WFmt(L"%d|%5d|%-5d|%05d", 1, -42, -42, -42), L"1|  -42|-42  |-0042"},
        {"%#x %#o", WFmt(L"%#x %#o", 255, 8), L"0xff 010"},
        {"%.600d", WFmt(L"%.600d", 1), std::wstring(511, L'0') + L"1"},
        {"%hhd %I64d", WFmt(L"%hhd %I64d", 300, -5000000000LL), L"44 -5000000000"},
        {"%p null", WFmt(L"%p", nullptr), L"(nil)"},
        {"%10p null", WFmt(L"%10p", nullptr), L"     (nil)"},
        {"%p", WFmt(L"%p", reinterpret_cast<void *>(0x1234)), L"0x1234"},
        {"%s narrow", WFmt(L"%s", "abc"), L"abc"},
        {"%S narrow", WFmt(L"%S", "abc"), L"abc"},
        {"%ws stays narrow", WFmt(L"%ws", "abc"), L"abc"},
        {"%ls wide", WFmt(L"%ls", L"wide"), L"wide"},
        {"%lS wide", WFmt(L"%lS", L"wide"), L"wide"},
        {"%.2s", WFmt(L"%.2s", "abcdef"), L"ab"},
        {"%6s", WFmt(L"%6s|%-6ls|", "ab", L"cd"), L"    ab|cd    |"},
        {"%s null", WFmt(L"%s", nullText), L"(null)"},
        {"%ls null", WFmt(L"%ls", nullWide), L"(null)"},
        {"%c wide unchanged", WFmt(L"%c", 0x3bb), L"\u03bb"},
        {"%wc wide unchanged", WFmt(L"%wc", 0x3bb), L"\u03bb"},
        {"%lC wide unchanged", WFmt(L"%lC", 0x3bb), L"\u03bb"},
        {"%hc narrow", WFmt(L"%hc", 'A'), L"A"},
        {"%C narrow", WFmt(L"%C", 'B'), L"B"},
        {"%3c", WFmt(L"%3c|%-3c|", 'x', 'y'), L"  x|y  |"},
        {"%.2f", WFmt(L"%.2f", 3.14159), L"3.14"},
        {"%-12.3e|", WFmt(L"%-12.3e|", -1234.5), L"-1.234e+03  |"},
        {"%Lg", WFmt(L"%Lg", 0.25L), L"0.25"},
        {"%.600f", WFmt(L"[%.600f]", 0.5), L"[0." + std::wstring(1, L'5') + std::wstring(599, L'0') + L"]"},
        {"%%", WFmt(L"100%%"), L"100%"},
        {"%Is", WFmt(L"%Is"), L"Is"},
        {"wide text outside the classes", WFmt(L"\u00e9\u4e2d%d", 5), L"\u00e9\u4e2d5"},
        {"long literal and body", WFmt(L"wide literal text %ls", L"and a long wide body"),
         L"wide literal text and a long wide body"},
        {"%n", WFmt(L"%n", nullptr), kWideFail},
        {"%5%", WFmt(L"%5%"), kWideFail},
        {"ends in %", WFmt(L"abc%"), kWideFail},
        {"ten-digit width", WFmt(L"%1234567890d", 1), kWideFail},
        // Classes exist only for 0x20..0x7A: 'd' + 0x10000 is not a conversion.
        {"%U+10064", WFmt(L"%\U00010064", 1), kWideFail},
        {"%e-acute", WFmt(L"%\u00e9"), kWideFail},
    });
}

TEST(FormatOutputWide, CapacityAndArguments)
{
    wchar_t buffer[8];
    EXPECT_EQ(WideCall(buffer, 4, L"abc"), 3);
    EXPECT_TRUE(std::wstring(buffer) == L"abc");

    std::fill(std::begin(buffer), std::end(buffer), L'x');
    // Four characters plus a terminator need five elements. The first three are written before the
    // room runs out, then elements 0 and 3 are cleared, which leaves the b in between.
    EXPECT_EQ(WideCall(buffer, 4, L"abcd"), -1);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(buffer[3], L'\0');
    EXPECT_EQ(buffer[1], L'b');  // the characters between the two cleared ones stay

    std::fill(std::begin(buffer), std::end(buffer), L'x');
    // A format error clears the same two places, the first element and the last one of the stated
    // capacity.
    EXPECT_EQ(WideCall(buffer, 8, L"ab%y"), -1);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(buffer[7], L'\0');

    std::fill(std::begin(buffer), std::end(buffer), L'x');
    EXPECT_EQ(WideCall(buffer, 0, L"a"), -1);
    EXPECT_EQ(buffer[0], L'x');
    // With a four-byte wchar_t this is 2147483648 bytes, one more than INT_MAX. The accepted
    // 0x1FFFFFFF further down comes to 2147483644 bytes.
    EXPECT_EQ(WideCall(buffer, 0x20000000, L"a"), -1);
    EXPECT_EQ(buffer[0], L'\0');
    std::fill(std::begin(buffer), std::end(buffer), L'x');
    EXPECT_EQ(WideCall(buffer, 8, nullptr), -1);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(WideCall(nullptr, 8, L"a"), -1);
    // The largest capacity is accepted (the output is short).
    EXPECT_EQ(WideCall(buffer, 0x1FFFFFFF, L"ab"), 2);
    EXPECT_TRUE(std::wstring(buffer) == L"ab");
}

// Conversions between wide and multibyte text follow the current locale.
class FormatOutputLocale : public ::testing::Test {
protected:
    // The locale belongs to the whole process, so it is reset here even after a skipped or failed
    // test; otherwise later tests would convert text differently.
    void TearDown() override
    {
        std::setlocale(LC_ALL, "C");
    }

    void UseUtf8()
    {
        // setlocale returns null for a name the system does not have and leaves the current locale
        // as it was.
        if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
            GTEST_SKIP() << "no C.UTF-8 locale";
        }
    }
};

TEST_F(FormatOutputLocale, Utf8Conversions)
{
    UseUtf8();
    // GTEST_SKIP returns only from UseUtf8, so the test body has to check and leave by itself.
    if (IsSkipped()) {
        return;
    }
    // Width counts output bytes: the accented letter takes two, so %5ls adds three spaces and %3C
    // one. Precision counts source characters instead, so %.1ls writes both bytes of the first
    // letter and never splits it.
    ExpectRows({
        {"%ls", Fmt("%ls", L"h\u00e9"), "h\xc3\xa9"},
        {"%5ls pads by bytes", Fmt("%5ls|", L"\u00e9"), "   \xc3\xa9|"},
        {"%.1ls counts wide characters", Fmt("%.1ls", L"\u00e9\u00e8"), "\xc3\xa9"},
        {"%lc", Fmt("%lc", static_cast<wint_t>(0xe9)), "\xc3\xa9"},
        {"%C", Fmt("%3C", static_cast<wint_t>(0xe9)), " \xc3\xa9"},
    });
    // The units are reversed for wide output. Two source bytes become one character, so %5s adds
    // four spaces, while %.2s spends its precision on those two bytes and never reaches the z. An
    // invalid byte in a string fails the whole call, but a lone lead byte given to %hc only drops
    // that conversion, padding included.
    ExpectRows({
        {"%s widened", WFmt(L"%s", "h\xc3\xa9"), L"h\u00e9"},
        {"%5s pads by characters", WFmt(L"%5s|", "\xc3\xa9"), L"    \u00e9|"},
        {"%.2s counts bytes", WFmt(L"%.2s", "\xc3\xa9z"), L"\u00e9"},
        {"%s invalid byte", WFmt(L"ok%s", "\xff"), kWideFail},
        {"%hc of a lead byte writes nothing", WFmt(L"[%3hc]", 0xc3), L"[]"},
    });
}

TEST_F(FormatOutputLocale, UnconvertibleCharactersInTheCLocale)
{
    // Set explicitly so the test does not depend on the locale in force when it starts.
    std::setlocale(LC_ALL, "C");
    // An unconvertible character in a string fails the call and discards the ok already written.
    // As a single %lc it prints nothing, not even its width of 3, and the call still succeeds.
    ExpectRows({
        {"%ls fails the call", Fmt("ok%ls", L"\u00e9"), kFail},
        {"%lc writes nothing", Fmt("[%3lc]", static_cast<wint_t>(0x4e2d)), "[]"},
        {"%ls ascii", Fmt("%ls", L"plain"), "plain"},
    });
}

}  // namespace
