// Bounded formatted output into wide text: vswprintf_s over the wide instance
// of the formatting engine. Narrow characters and strings are widened with
// the platform's multibyte conversion of the current locale.
#include <cstdlib>
#include <cstring>

#include "support/format_output_engine.h"
#include "support/securec.h"

static_assert(sizeof(wchar_t) == 4, "wide text is 32-bit");

namespace fmtout {

namespace {

// Length in bytes of the next character of a narrow text of `available`
// bytes, or 0 when it does not convert.
size_t NarrowCharLength(const char *text, size_t available, wchar_t *wc, mbstate_t *state)
{
    size_t limit = MB_CUR_MAX;
    if (limit > available) {
        limit = available;
    }
    const size_t n = mbrtowc(wc, text, limit, state);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
        return 0;
    }
    return n == 0 ? 1 : n;
}

// A narrow text of len bytes written as wide characters. The first pass
// counts (and fails on a character that does not convert), the second writes.
bool PutNarrowAsWide(FmtStream<wchar_t> *stream, const FmtConvRecord &rec, const char *text, size_t len)
{
    size_t chars = 0;
    mbstate_t state{};
    wchar_t wc = 0;
    for (size_t i = 0; i < len; ++chars) {
        const size_t n = NarrowCharLength(text + i, len - i, &wc, &state);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    const int64_t pad = FmtPadding(rec, chars, 0);
    if (!FmtPutLeading(stream, rec, pad, false, nullptr, 0)) {
        return true;
    }
    state = mbstate_t{};
    for (size_t i = 0; i < len;) {
        i += NarrowCharLength(text + i, len - i, &wc, &state);
        if (!FmtPutChar(stream, wc)) {
            return true;
        }
    }
    (void)FmtPutTrailing(stream, rec, pad);
    return true;
}

}  // namespace

void FmtPutFloatText(FmtStream<wchar_t> *stream, const char *text, size_t len)
{
    // Written unchanged: the platform formatter already padded it. A text
    // that does not widen is dropped (nothing is written before the check),
    // like any other float text that cannot be produced.
    FmtConvRecord plain;
    FmtResetConvRecord(&plain);
    (void)PutNarrowAsWide(stream, plain, text, len);
}

void FmtConvertCharacter(FmtStream<wchar_t> *stream, const FmtConvRecord &rec, wchar_t conv, va_list *argList)
{
    const bool narrow = (conv == 'C') ? rec.charWidth != FMT_CHAR_WIDE : rec.charWidth == FMT_CHAR_NARROW;
    const int value = va_arg(*argList, int);
    wchar_t body = static_cast<wchar_t>(value);
    if (narrow) {
        // Only the low byte exists, so the conversion sees one byte.
        const char byte = static_cast<char>(value);
        mbstate_t state{};
        const size_t n = mbrtowc(&body, &byte, 1, &state);
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
            return;  // the conversion writes nothing
        }
    }
    (void)FmtPutPadded(stream, rec, false, nullptr, 0, &body, 1);
}

bool FmtConvertString(FmtStream<wchar_t> *stream, const FmtConvRecord &rec, wchar_t /*conv*/, va_list *argList)
{
    if (rec.lGiven) {
        const wchar_t *text = va_arg(*argList, const wchar_t *);
        if (text == nullptr) {
            text = FmtTexts<wchar_t>::NULL_STRING;
        }
        const size_t len = rec.precision < 0 ? wcslen(text) : wcsnlen(text, static_cast<size_t>(rec.precision));
        (void)FmtPutPadded(stream, rec, false, nullptr, 0, text, len);
        return true;
    }
    const char *text = va_arg(*argList, const char *);
    if (text == nullptr) {
        const size_t len = rec.precision < 0 || rec.precision > static_cast<int64_t>(FMT_NULL_STRING_LEN)
                               ? FMT_NULL_STRING_LEN
                               : static_cast<size_t>(rec.precision);
        (void)FmtPutPadded(stream, rec, false, nullptr, 0, FmtTexts<wchar_t>::NULL_STRING, len);
        return true;
    }
    const size_t len = rec.precision < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(rec.precision));
    return PutNarrowAsWide(stream, rec, text, len);
}

}  // namespace fmtout

extern "C" int vswprintf_s(wchar_t *dest, size_t destMax, const wchar_t *format, va_list argList)
{
    if (dest == nullptr || format == nullptr || destMax == 0 || destMax > KAVO_SECUREC_MAX_WIDE_LEN) {
        if (dest != nullptr && destMax != 0) {
            dest[0] = L'\0';
        }
        return -1;
    }
    fmtout::FmtStream<wchar_t> stream{static_cast<int32_t>(destMax * sizeof(wchar_t)), dest};
    const int ret = fmtout::FmtEngine(&stream, format, argList);
    if (ret >= 0 && fmtout::FmtPutChar(&stream, L'\0')) {
        return ret;
    }
    dest[destMax - 1] = L'\0';
    dest[0] = L'\0';
    return -1;
}
