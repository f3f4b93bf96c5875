// Bounded formatted output into narrow text: sprintf_s, vsprintf_s,
// snprintf_s and vsnprintf_s over the narrow instance of the formatting
// engine, plus the floating-point formatting that both engines share.
#include <climits>
#include <cstdio>
#include <cstring>

#include "support/format_output_engine.h"
#include "support/kavo_mem.h"
#include "support/securec.h"

namespace fmtout {

namespace {

// Extra room of a floating-point text over the larger of width and precision:
// enough for the integer digits of the largest double or long double, sign,
// point and exponent.
constexpr int64_t FMT_FLOAT_EXTRA = 349;
constexpr int64_t FMT_LONG_DOUBLE_EXTRA = 4972;
// "%" + five flags + two 10-digit numbers + "." + "L" + letter + NUL.
constexpr size_t FMT_FLOAT_FORMAT_SIZE = 40;

char *AppendDecimal(char *pos, int64_t value)
{
    char digits[24];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n != 0) {
        *pos++ = digits[--n];
    }
    return pos;
}

// Conversion text for the platform formatter with the record's flags, width
// and precision written out (stars already resolved).
void BuildFloatFormat(const FmtConvRecord &rec, char conv, int64_t precision, char *text)
{
    char *pos = text;
    *pos++ = '%';
    if ((rec.flags & FMT_FLAG_LEFT) != 0) {
        *pos++ = '-';
    }
    if ((rec.flags & FMT_FLAG_SIGN) != 0) {
        *pos++ = '+';
    }
    if ((rec.flags & FMT_FLAG_SPACE) != 0) {
        *pos++ = ' ';
    }
    if ((rec.flags & FMT_FLAG_ALTERNATE) != 0) {
        *pos++ = '#';
    }
    if ((rec.flags & FMT_FLAG_ZERO) != 0) {
        *pos++ = '0';
    }
    if (rec.width > 0) {
        pos = AppendDecimal(pos, rec.width);
    }
    *pos++ = '.';
    pos = AppendDecimal(pos, precision);
    if (rec.longDouble) {
        *pos++ = 'L';
    }
    *pos++ = conv;
    *pos = '\0';
}

}  // namespace

bool FmtFormatFloat(const FmtConvRecord &rec, char conv, va_list *argList, FmtFloatText *out)
{
    out->allocated = nullptr;
    out->text = nullptr;
    out->len = 0;

    long double longValue = 0.0L;
    double value = 0.0;
    if (rec.longDouble) {
        longValue = va_arg(*argList, long double);
    } else {
        value = va_arg(*argList, double);
    }

    int64_t precision = rec.precision < 0 ? 6 : rec.precision;
    if ((conv == 'g' || conv == 'G') && precision == 0) {
        precision = 1;
    }
    // The text size must stay a positive int; the width counts as much as the
    // precision there, since either one can make the text long.
    const int64_t larger = rec.width > precision ? rec.width : precision;
    const int64_t extra = rec.longDouble ? FMT_LONG_DOUBLE_EXTRA : FMT_FLOAT_EXTRA;
    if (larger > INT_MAX - extra) {
        return false;
    }
    const int64_t size = larger + extra;

    char *buffer = out->area;
    size_t capacity = sizeof(out->area);
    if (size >= FMT_FLOAT_AREA_SIZE) {
        capacity = static_cast<size_t>(size) + 2;
        out->allocated = static_cast<char *>(KAVO_MALLOC(capacity));
        if (out->allocated == nullptr) {
            return false;
        }
        buffer = out->allocated;
    }

    char text[FMT_FLOAT_FORMAT_SIZE];
    BuildFloatFormat(rec, conv, precision, text);
    const int written = rec.longDouble ? std::snprintf(buffer, capacity, text, longValue)
                                        : std::snprintf(buffer, capacity, text, value);
    if (written < 0 || written > size || static_cast<size_t>(written) >= capacity) {
        return false;
    }
    out->text = buffer;
    out->len = static_cast<size_t>(written);
    return true;
}

void FmtFreeFloatText(FmtFloatText *out)
{
    KAVO_FREE(out->allocated);
    out->allocated = nullptr;
}

void FmtPutFloatText(FmtStream<char> *stream, const char *text, size_t len)
{
    (void)FmtPutText(stream, text, len);
}

void FmtConvertCharacter(FmtStream<char> *stream, const FmtConvRecord &rec, char conv, va_list *argList)
{
    const bool wide = (conv == 'C') ? rec.charWidth != FMT_CHAR_NARROW : rec.charWidth == FMT_CHAR_WIDE;
    char body[MB_LEN_MAX];
    size_t len = 1;
    if (wide) {
        const wint_t wc = va_arg(*argList, wint_t);
        mbstate_t state{};
        len = wcrtomb(body, static_cast<wchar_t>(wc), &state);
        if (len == static_cast<size_t>(-1)) {
            return;  // not representable: the conversion writes nothing
        }
    } else {
        body[0] = static_cast<char>(va_arg(*argList, int));
    }
    (void)FmtPutPadded(stream, rec, false, nullptr, 0, body, len);
}

namespace {

// A wide string written as multibyte text. The first pass measures (and
// fails on a character that does not convert), the second writes.
bool PutWideStringAsNarrow(FmtStream<char> *stream, const FmtConvRecord &rec, const wchar_t *text)
{
    const size_t limit = rec.precision < 0 ? SIZE_MAX : static_cast<size_t>(rec.precision);
    char bytes[MB_LEN_MAX];
    size_t total = 0;
    mbstate_t state{};
    for (size_t i = 0; i < limit && text[i] != L'\0'; ++i) {
        const size_t n = wcrtomb(bytes, text[i], &state);
        if (n == static_cast<size_t>(-1)) {
            return false;
        }
        total += n;
    }
    const int64_t pad = FmtPadding(rec, total, 0);
    if (!FmtPutLeading(stream, rec, pad, false, nullptr, 0)) {
        return true;
    }
    state = mbstate_t{};
    for (size_t i = 0; i < limit && text[i] != L'\0'; ++i) {
        const size_t n = wcrtomb(bytes, text[i], &state);
        if (!FmtPutText(stream, bytes, n)) {
            return true;
        }
    }
    (void)FmtPutTrailing(stream, rec, pad);
    return true;
}

}  // namespace

bool FmtConvertString(FmtStream<char> *stream, const FmtConvRecord &rec, char conv, va_list *argList)
{
    const bool wide = (conv == 'S') ? rec.charWidth != FMT_CHAR_NARROW : rec.charWidth == FMT_CHAR_WIDE;
    const char *text = nullptr;
    if (wide) {
        const wchar_t *wideText = va_arg(*argList, const wchar_t *);
        if (wideText != nullptr) {
            return PutWideStringAsNarrow(stream, rec, wideText);
        }
    } else {
        text = va_arg(*argList, const char *);
    }
    if (text == nullptr) {
        text = FmtTexts<char>::NULL_STRING;
    }
    const size_t len = rec.precision < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(rec.precision));
    (void)FmtPutPadded(stream, rec, false, nullptr, 0, text, len);
    return true;
}

}  // namespace fmtout

using fmtout::FmtStream;

namespace {

// The shared writer: formats into `bytes` bytes of dest and terminates.
// Returns the length, FMT_RESULT_TRUNCATED with the text cut and terminated
// at dest[bytes - 1], or FMT_RESULT_FAILED with dest emptied.
int FormatIntoBuffer(char *dest, size_t bytes, const char *format, va_list argList)
{
    FmtStream<char> stream{static_cast<int32_t>(bytes), dest};
    const int ret = fmtout::FmtEngine(&stream, format, argList);
    if (ret >= 0 && fmtout::FmtPutChar(&stream, '\0')) {
        return ret;
    }
    if (stream.count < 0) {
        dest[bytes - 1] = '\0';
        return fmtout::FMT_RESULT_TRUNCATED;
    }
    dest[0] = '\0';
    return fmtout::FMT_RESULT_FAILED;
}

bool NarrowArgumentsInvalid(char *dest, size_t destMax, const char *format)
{
    if (dest == nullptr || format == nullptr || destMax == 0 || destMax > KAVO_SECUREC_MAX_LEN) {
        if (dest != nullptr && destMax != 0) {
            dest[0] = '\0';
        }
        return true;
    }
    return false;
}

}  // namespace

extern "C" {

int vsprintf_s(char *dest, size_t destMax, const char *format, va_list argList)
{
    if (NarrowArgumentsInvalid(dest, destMax, format)) {
        return -1;
    }
    const int ret = FormatIntoBuffer(dest, destMax, format, argList);
    if (ret < 0) {
        dest[0] = '\0';
        return -1;
    }
    return ret;
}

int sprintf_s(char *dest, size_t destMax, const char *format, ...)
{
    va_list argList;
    va_start(argList, format);
    const int ret = vsprintf_s(dest, destMax, format, argList);
    va_end(argList);
    return ret;
}

int vsnprintf_s(char *dest, size_t destMax, size_t count, const char *format, va_list argList)
{
    if (NarrowArgumentsInvalid(dest, destMax, format)) {
        return -1;
    }
    if (count >= KAVO_SECUREC_MAX_LEN && count != SIZE_MAX) {
        dest[0] = '\0';
        return -1;
    }
    if (count < destMax) {
        // Output beyond count characters is cut, and the cut text is kept.
        const int ret = FormatIntoBuffer(dest, count + 1, format, argList);
        return ret < 0 ? -1 : ret;
    }
    const int ret = FormatIntoBuffer(dest, destMax, format, argList);
    dest[destMax - 1] = '\0';
    if (ret < 0) {
        dest[0] = '\0';
        return -1;
    }
    return ret;
}

int snprintf_s(char *dest, size_t destMax, size_t count, const char *format, ...)
{
    va_list argList;
    va_start(argList, format);
    const int ret = vsnprintf_s(dest, destMax, count, format, argList);
    va_end(argList);
    return ret;
}

}  // extern "C"
