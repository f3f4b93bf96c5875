/* Bounds-checked formatted input: sscanf_s and vsscanf_s.
 *
 * One input engine walks the format over a string source. Every c, s and [
 * conversion that assigns takes the element count of its destination as an
 * unsigned int argument after the pointer; nothing is ever written past it.
 * Integer fields are gathered as an unsigned 64-bit magnitude and stored with
 * fixed saturation rules per destination width and signedness; float fields
 * are gathered as text in a scratch area and converted with strtod. */
#include <ctype.h>
#include <limits.h>
#include <locale.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "support/format_input_engine.h"
#include "support/securec.h"

namespace format_input {
namespace {

constexpr size_t kMaxNarrowSize = 0x7FFFFFFF;
constexpr size_t kMaxWideSize = 0x1FFFFFFF;
constexpr int32_t kMaxWidth = INT32_MAX;

/* Internal results of the engine; the interface turns any negative one
 * into -1. */
constexpr int kResultNoDirective = -1;
constexpr int kResultHardFailure = -2;

inline bool IsIntegerLetter(unsigned char c)
{
    return c == 'd' || c == 'i' || c == 'o' || c == 'u' || c == 'x' || c == 'X';
}

inline void ScansetAdd(Scanset *set, unsigned char c)
{
    set->bits[c >> 3] = static_cast<uint8_t>(set->bits[c >> 3] | (1u << (c & 7)));
}

inline bool ScansetHas(const Scanset *set, int ch)
{
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool member = (set->bits[c >> 3] & (1u << (c & 7))) != 0;
    return member != set->complement;
}

/* Reads the scanset whose text starts just after '['; returns the position
 * behind the closing ']' or at the format's terminator when there is none. */
const unsigned char *ParseScanset(const unsigned char *p, Scanset *set)
{
    memset(set->bits, 0, sizeof(set->bits));
    set->complement = false;
    set->terminated = false;
    if (*p == '^') {
        set->complement = true;
        ++p;
    }
    /* A ']' first is a member, and so is a '-' that cannot open a range. */
    bool haveRangeStart = false;
    unsigned char rangeStart = 0;
    if (*p == ']') {
        ScansetAdd(set, ']');
        haveRangeStart = true;
        rangeStart = ']';
        ++p;
    }
    while (*p != '\0' && *p != ']') {
        if (*p == '-' && haveRangeStart && p[1] != '\0' && p[1] != ']' && rangeStart < p[1]) {
            for (unsigned c = rangeStart; c <= p[1]; ++c) {
                ScansetAdd(set, static_cast<unsigned char>(c));
            }
            p += 2;
            haveRangeStart = false;
            continue;
        }
        ScansetAdd(set, *p);
        haveRangeStart = *p != '-';
        rangeStart = *p;
        ++p;
    }
    if (*p == ']') {
        set->terminated = true;
        ++p;
    }
    return p;
}

/* Parses the directive starting just after '%'. Returns the format position
 * after it; d->conv is 0 when the format ends inside the directive. */
const unsigned char *ParseDirective(const unsigned char *p, Directive *d)
{
    d->suppress = false;
    d->widthSet = false;
    d->width = 0;
    d->intBits = 32;
    d->charDest = CharDest::kDefault;
    d->conv = 0;
    d->literal = 0;
    d->wide = false;
    for (;;) {
        const unsigned char c = *p;
        if (c >= '0' && c <= '9') {
            const int32_t digit = c - '0';
            d->width = d->width > (kMaxWidth - digit) / 10 ? kMaxWidth : d->width * 10 + digit;
            d->widthSet = true;
            ++p;
            continue;
        }
        switch (c) {
        case '*':
            d->suppress = true;
            ++p;
            continue;
        case 'F':
        case 'N':
            ++p;
            continue;
        case 'h':
            if (p[1] == 'h') {
                d->intBits = 8;
                ++p;
            } else {
                d->intBits = 16;
            }
            d->charDest = CharDest::kNarrow;
            ++p;
            continue;
        case 'l':
            if (p[1] == 'l') {
                ++p;
            } else {
                d->charDest = CharDest::kWide;
            }
            d->intBits = 64;
            ++p;
            continue;
        case 'L':
        case 'j':
        case 'q':
        case 't':
        case 'z':
            d->intBits = 64;
            ++p;
            continue;
        case 'w':
            d->charDest = CharDest::kWide;
            ++p;
            continue;
        case 'I':
            if (p[1] == '6' && p[2] == '4') {
                d->intBits = 64;
                p += 3;
                continue;
            }
            if (p[1] == '3' && p[2] == '2') {
                d->intBits = 32;
                p += 3;
                continue;
            }
            if (IsIntegerLetter(p[1])) {
                d->intBits = 64;
                ++p;
                continue;
            }
            /* A lone I is itself the conversion: a 64-bit i field. */
            d->intBits = 64;
            d->conv = 'i';
            d->literal = 'I';
            return p + 1;
        default:
            break;
        }
        break;
    }
    const unsigned char c = *p;
    if (c == '\0') {
        return p;
    }
    d->literal = static_cast<char>(c);
    d->conv = static_cast<char>(tolower(c));
    if (c == 'S' || c == 'C') {
        d->wide = d->charDest != CharDest::kNarrow;
    } else if (c == 's' || c == 'c' || c == '[') {
        d->wide = d->charDest == CharDest::kWide;
    }
    if (c == '[') {
        return ParseScanset(p + 1, &d->set);
    }
    return p + 1;
}

/* True when the format at p starts a %n directive. */
bool NextIsCountDirective(const unsigned char *p)
{
    if (*p != '%') {
        return false;
    }
    Directive d;
    (void)ParseDirective(p + 1, &d);
    return d.conv == 'n';
}

/* ---- Character fields (c, s, [) --------------------------------------- */

inline bool IsStringSpace(int ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

inline bool BelongsToField(const Directive *d, int ch)
{
    switch (d->conv) {
    case 'c':
        return true;
    case 's':
        return !IsStringSpace(ch);
    default:
        return ScansetHas(&d->set, ch);
    }
}

/* Turns the multibyte sequence starting at r->ch into one wide character,
 * taking further bytes from the input while the sequence is incomplete. A
 * sequence that does not convert becomes '?'. Leaves r->ch on the last byte
 * of the sequence. */
wchar_t TakeMultibyte(FieldReader *r)
{
    if (r->ch < 0x80) {
        return static_cast<wchar_t>(r->ch);
    }
    char bytes[MB_LEN_MAX];
    size_t n = 0;
    bytes[n++] = static_cast<char>(r->ch);
    const size_t maxLen = MB_CUR_MAX < sizeof(bytes) ? MB_CUR_MAX : sizeof(bytes);
    for (;;) {
        wchar_t wc = 0;
        mbstate_t state;
        memset(&state, 0, sizeof(state));
        const size_t rc = mbrtowc(&wc, bytes, n, &state);
        if (rc != static_cast<size_t>(-1) && rc != static_cast<size_t>(-2)) {
            return wc;
        }
        if (rc == static_cast<size_t>(-1)) {
            if (n > 1) {
                /* The byte that broke the sequence starts the next character. */
                SourceUnget(r->src, static_cast<unsigned char>(bytes[n - 1]));
                r->ch = static_cast<unsigned char>(bytes[n - 2]);
            }
            return L'?';
        }
        if (n >= maxLen) {
            return L'?';
        }
        const int next = SourceGet(r->src);
        if (next == kEndOfInput) {
            return L'?';
        }
        bytes[n++] = static_cast<char>(next);
        r->ch = next;
    }
}

/* Clears the first element of a character destination. */
inline void ClearFirstElement(void *dest, bool wide)
{
    if (wide) {
        *static_cast<wchar_t *>(dest) = L'\0';
    } else {
        *static_cast<char *>(dest) = '\0';
    }
}

/* Narrow field: the run of belonging characters is measured in the text
 * first and copied at once, so a field that does not fit leaves the
 * destination as it was apart from its cleared first byte. */
Outcome ScanNarrowCharacters(Engine *e, const Directive *d, char *dest, size_t size, int first)
{
    InputSource *src = &e->src;
    SourceUnget(src, first);
    const unsigned char *text = src->pos;
    const size_t available = static_cast<size_t>(src->remaining);
    const bool isChar = d->conv == 'c';
    const size_t room = isChar ? size : size - 1;
    size_t limit = available;
    const size_t width = d->widthSet ? static_cast<size_t>(d->width) : (isChar ? 1 : SIZE_MAX);
    if (width < limit) {
        limit = width;
    }
    if (!d->suppress && room + 1 < limit) {
        limit = room + 1;
    }
    size_t count = 0;
    if (isChar) {
        count = limit;
    } else if (d->conv == 's') {
        while (count < limit && !IsStringSpace(text[count])) {
            ++count;
        }
    } else {
        while (count < limit && ScansetHas(&d->set, text[count])) {
            ++count;
        }
    }
    if (!d->suppress && count > room) {
        dest[0] = '\0';
        return Outcome::kStop;
    }
    if (count == 0) {
        return Outcome::kStop;
    }
    if (!d->suppress) {
        /* memmove_s: a caller may parse a text into its own buffer. */
        if (memmove_s(dest, size, text, count) != KAVO_SECUREC_EOK) {
            return Outcome::kStop;
        }
        if (!isChar) {
            dest[count] = '\0';
        }
        ++e->assigned;
    }
    src->pos += count;
    src->remaining -= static_cast<int32_t>(count);
    if (count == available) {
        /* The look-ahead behind the field met the end of the text. */
        src->reachedEnd = true;
    }
    return Outcome::kContinue;
}

/* Takes up to maxCount wide characters of the field, storing them when dest
 * is given; returns how many were taken. */
size_t TakeWideRun(InputSource *src, const Directive *d, wchar_t *dest, size_t maxCount)
{
    const bool isChar = d->conv == 'c';
    FieldReader r{src, SourceGet(src), isChar || d->widthSet, d->widthSet ? d->width : 1};
    size_t count = 0;
    while (count < maxCount && r.ch != kEndOfInput && CanTake(&r) && BelongsToField(d, r.ch)) {
        const wchar_t wc = TakeMultibyte(&r);
        if (dest != nullptr) {
            dest[count] = wc;
        }
        ++count;
        Take(&r);
    }
    FinishField(&r);
    return count;
}

/* Wide field: counted first without storing, then stored from the same
 * place, so a field that does not fit is refused before anything is written. */
Outcome ScanWideCharacters(Engine *e, const Directive *d, wchar_t *dest, size_t size, int first)
{
    SourceUnget(&e->src, first);
    const InputSource start = e->src;
    const bool isChar = d->conv == 'c';
    const size_t room = isChar ? size : size - 1;
    const size_t count = TakeWideRun(&e->src, d, nullptr, d->suppress ? SIZE_MAX : room + 1);
    if (!d->suppress && count > room) {
        /* The character without room is not taken, nor what lies behind it. */
        e->src = start;
        dest[0] = L'\0';
        return Outcome::kStop;
    }
    if (count == 0) {
        return Outcome::kStop;
    }
    if (!d->suppress) {
        e->src = start;
        (void)TakeWideRun(&e->src, d, dest, count);
        if (!isChar) {
            dest[count] = L'\0';
        }
        ++e->assigned;
    }
    return Outcome::kContinue;
}

Outcome ScanCharacters(Engine *e, const Directive *d, void *dest, size_t size, int first)
{
    if (d->conv == '[' && !d->set.terminated) {
        if (!d->suppress) {
            ClearFirstElement(dest, d->wide);
        }
        SourceUnget(&e->src, first);
        return Outcome::kStop;
    }
    if (d->wide) {
        return ScanWideCharacters(e, d, static_cast<wchar_t *>(dest), size, first);
    }
    return ScanNarrowCharacters(e, d, static_cast<char *>(dest), size, first);
}

/* ---- Directive execution ---------------------------------------------- */

inline bool IsCharacterConversion(char conv)
{
    return conv == 'c' || conv == 's' || conv == '[';
}

inline bool TakesDestination(char conv)
{
    switch (conv) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'p':
    case 'e':
    case 'f':
    case 'g':
    case 'c':
    case 's':
    case '[':
    case 'n':
        return true;
    default:
        return false;
    }
}

/* Reads the first character of a field, skipping whitespace unless the
 * conversion takes characters as they come. */
inline int FirstFieldChar(InputSource *src, char conv)
{
    int ch = SourceGet(src);
    if (conv != 'c' && conv != '[') {
        while (ch != kEndOfInput && isspace(ch)) {
            ch = SourceGet(src);
        }
    }
    return ch;
}

Outcome RunDirective(Engine *e, const Directive *d)
{
    void *dest = nullptr;
    size_t size = 0;
    if (!d->suppress && TakesDestination(d->conv)) {
        dest = va_arg(e->args, void *);
        if (dest == nullptr) {
            e->hardFailure = true;
            return Outcome::kStop;
        }
        if (IsCharacterConversion(d->conv)) {
            size = va_arg(e->args, unsigned int);
            /* A destination said to hold no element is never written, not
             * even a terminator: it may well be the end of a full buffer. */
            if (size == 0 || size > (d->wide ? kMaxWideSize : kMaxNarrowSize)) {
                return Outcome::kStop;
            }
        }
    }
    if (d->conv == 'n') {
        if (!d->suppress) {
            StoreInteger(dest, d->intBits, static_cast<uint64_t>(SourceConsumed(&e->src)));
        }
        return Outcome::kContinue;
    }
    const int first = FirstFieldChar(&e->src, d->conv);
    if (first == kEndOfInput) {
        return Outcome::kStop;
    }
    if (d->widthSet && d->width == 0) {
        SourceUnget(&e->src, first);
        return Outcome::kStop;
    }
    switch (d->conv) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'p':
        return ScanInteger(e, d, dest, first);
    case 'e':
    case 'f':
    case 'g':
        return ScanFloat(e, d, dest, first);
    case 'c':
    case 's':
    case '[':
        return ScanCharacters(e, d, dest, size, first);
    default:
        /* Any other letter, '%' included, matches itself. */
        if (first != static_cast<unsigned char>(d->literal)) {
            SourceUnget(&e->src, first);
            e->hardFailure = true;
            return Outcome::kStop;
        }
        return Outcome::kContinue;
    }
}

/* Length in bytes of the multibyte character that starts at p when it is
 * to be compared as a unit, else 1. */
size_t LiteralLength(const unsigned char *p)
{
    const size_t maxLen = MB_CUR_MAX;
    if (maxLen <= 1 || *p < 0x80) {
        return 1;
    }
    mbstate_t state;
    memset(&state, 0, sizeof(state));
    const size_t n = mbrlen(reinterpret_cast<const char *>(p), maxLen, &state);
    if (n < 2 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
        return 1;
    }
    return maxLen > 2 && n >= 3 ? 3 : 2;
}

int RunEngine(Engine *e, const unsigned char *fmt)
{
    while (*fmt != '\0') {
        const unsigned char c = *fmt;
        if (isspace(c)) {
            while (isspace(*fmt)) {
                ++fmt;
            }
            int ch;
            do {
                ch = SourceGet(&e->src);
            } while (ch != kEndOfInput && isspace(ch));
            SourceUnget(&e->src, ch);
            continue;
        }
        if (c != '%') {
            const size_t length = LiteralLength(fmt);
            bool matched = true;
            for (size_t i = 0; i < length; ++i) {
                const int ch = SourceGet(&e->src);
                if (ch != fmt[i]) {
                    SourceUnget(&e->src, ch);
                    matched = false;
                    break;
                }
            }
            if (!matched) {
                break;
            }
            fmt += length;
            continue;
        }
        Directive d;
        fmt = ParseDirective(fmt + 1, &d);
        if (d.conv == 0) {
            break;
        }
        if (RunDirective(e, &d) == Outcome::kStop) {
            break;
        }
        ++e->directivesDone;
        if (e->src.reachedEnd && !NextIsCountDirective(fmt)) {
            break;
        }
    }
    if (e->src.reachedEnd) {
        return e->directivesDone == 0 ? kResultNoDirective : e->assigned;
    }
    return e->hardFailure ? kResultHardFailure : e->assigned;
}

/* ---- Empty or oversized buffer ---------------------------------------- */

/* When the format's first directive writes a string (or, for an empty
 * buffer, characters or a scanset), clears its destination so the caller
 * does not go on with stale text. */
void ClearFirstDestination(const char *format, bool emptyBuffer, va_list argList)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(strchr(format, '%'));
    if (p == nullptr) {
        return;
    }
    ++p;
    CharDest charDest = CharDest::kDefault;
    for (;; ++p) {
        if (*p >= '0' && *p <= '9') {
            continue;
        }
        if (*p == 'h') {
            charDest = CharDest::kNarrow;
        } else if (*p == 'l' || *p == 'w') {
            charDest = CharDest::kWide;
        } else {
            break;
        }
    }
    const unsigned char c = *p;
    bool clears = c == 's' || c == 'S';
    if (emptyBuffer && (c == 'c' || c == 'C')) {
        clears = true;
    }
    if (emptyBuffer && c == '[') {
        Scanset set;
        (void)ParseScanset(p + 1, &set);
        clears = set.terminated;
    }
    if (!clears) {
        return;
    }
    const bool wide = (c == 'S' || c == 'C') ? charDest != CharDest::kNarrow : charDest == CharDest::kWide;
    va_list args;
    va_copy(args, argList);
    void *dest = va_arg(args, void *);
    const unsigned int size = va_arg(args, unsigned int);
    va_end(args);
    if (dest == nullptr || size == 0 || size > kMaxNarrowSize) {
        return;
    }
    ClearFirstElement(dest, wide);
}

}  // namespace
}  // namespace format_input

extern "C" {

int vsscanf_s(const char *buffer, const char *format, va_list argList)
{
    namespace fi = format_input;
    if (buffer == nullptr || format == nullptr) {
        return -1;
    }
    const size_t length = strnlen(buffer, fi::kMaxNarrowSize + 1);
    if (length == 0 || length > fi::kMaxNarrowSize) {
        fi::ClearFirstDestination(format, length == 0, argList);
        return -1;
    }
    fi::Engine e;
    e.src.pos = reinterpret_cast<const unsigned char *>(buffer);
    e.src.remaining = static_cast<int32_t>(length);
    e.src.total = static_cast<int32_t>(length);
    e.src.reachedEnd = false;
    e.assigned = 0;
    e.directivesDone = 0;
    e.hardFailure = false;
    e.scratch.text = e.scratch.local;
    e.scratch.size = sizeof(e.scratch.local);
    e.scratch.used = 0;
    e.scratch.touched = false;
    va_copy(e.args, argList);
    const int result = fi::RunEngine(&e, reinterpret_cast<const unsigned char *>(format));
    va_end(e.args);
    fi::ScratchRelease(&e.scratch);
    return result < 0 ? -1 : result;
}

int sscanf_s(const char *buffer, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vsscanf_s(buffer, format, args);
    va_end(args);
    return result;
}

}  // extern "C"
