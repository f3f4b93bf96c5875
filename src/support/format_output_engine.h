/* Formatting engine shared by the bounded formatted-output functions.
 *
 * One table-driven state machine walks the format, fetches the arguments and
 * writes into an output stream that knows how much room is left. The machine
 * is a template over the character width: format_output.cpp instantiates it
 * for narrow text and format_output_wide.cpp for wide text, each supplying the
 * conversions that depend on the width (characters, strings, the writing of a
 * floating-point text). Integers, pointers and padding are produced here. */
#ifndef DODADA_SUPPORT_FORMAT_OUTPUT_ENGINE_H
#define DODADA_SUPPORT_FORMAT_OUTPUT_ENGINE_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <wchar.h>

#include <array>

#include "support/securec.h"

namespace fmtout {

/* Results of the shared writer: the output did not fit, or any other
 * failure. Only the bounded count functions act on the difference. */
constexpr int FMT_RESULT_FAILED = -1;
constexpr int FMT_RESULT_TRUNCATED = -2;

/* A width or precision digit arriving while the value already exceeds this
 * fails the call, so the value can never overflow. */
constexpr int64_t FMT_MAX_WIDTH_DIGITS_VALUE = 21474836;
/* Integer conversions never pad to more digits than this. */
constexpr int64_t FMT_MAX_INT_PRECISION = 512;
/* Bodies longer than this are copied in one block when they fit. */
constexpr size_t FMT_BLOCK_COPY_MIN = 12;
/* Floating-point texts shorter than this are built in the engine's own area. */
constexpr int FMT_FLOAT_AREA_SIZE = 512;

/* Output stream: the room left in bytes (a wide character takes
 * sizeof(wchar_t) of it) and the write position. */
template <typename CharT>
struct FmtStream {
    int32_t count;
    CharT *cur;
};

/* Writes one character: the room is taken first; a stream that had none
 * left takes no character and stays negative, which stops the engine. */
template <typename CharT>
inline bool FmtPutChar(FmtStream<CharT> *stream, CharT ch)
{
    stream->count -= static_cast<int32_t>(sizeof(CharT));
    if (stream->count < 0) {
        return false;
    }
    *stream->cur++ = ch;
    return true;
}

/* Writes len characters: one block copy for long texts that fit, otherwise
 * one character at a time with the room check. */
template <typename CharT>
inline bool FmtPutText(FmtStream<CharT> *stream, const CharT *text, size_t len)
{
    if (len >= FMT_BLOCK_COPY_MIN && stream->count > 0 &&
        len <= static_cast<size_t>(stream->count) / sizeof(CharT)) {
        /* memmove_s: an argument that overlaps the destination still copies
         * correctly instead of resetting the output. */
        if (memmove_s(stream->cur, static_cast<size_t>(stream->count), text, len * sizeof(CharT)) == 0) {
            stream->cur += len;
            stream->count -= static_cast<int32_t>(len * sizeof(CharT));
            return true;
        }
    }
    for (size_t i = 0; i < len; ++i) {
        if (!FmtPutChar(stream, text[i])) {
            return false;
        }
    }
    return true;
}

template <typename CharT>
inline bool FmtPutRepeated(FmtStream<CharT> *stream, CharT ch, int64_t times)
{
    for (int64_t i = 0; i < times; ++i) {
        if (!FmtPutChar(stream, ch)) {
            return false;
        }
    }
    return true;
}

/* ---- Character classes and states -------------------------------------- */

enum FmtClass : uint8_t {
    FMT_CLASS_OTHER = 0,
    FMT_CLASS_PERCENT = 1,
    FMT_CLASS_DOT = 2,
    FMT_CLASS_STAR = 3,
    FMT_CLASS_ZERO = 4,
    FMT_CLASS_DIGIT = 5,
    FMT_CLASS_FLAG = 6,
    FMT_CLASS_SIZE = 7,
    FMT_CLASS_TYPE = 8,
    FMT_CLASS_COUNT = 9
};

enum FmtState : uint8_t {
    FMT_STATE_NORMAL = 0,
    FMT_STATE_PERCENT = 1,
    FMT_STATE_FLAG = 2,
    FMT_STATE_WIDTH = 3,
    FMT_STATE_DOT = 4,
    FMT_STATE_PRECISION = 5,
    FMT_STATE_SIZE = 6,
    FMT_STATE_TYPE = 7,
    FMT_STATE_INVALID = 8,
    FMT_STATE_COUNT = 9
};

/* Classes are defined for the characters 0x20 to 0x7A; all others are class
 * other. */
constexpr uint32_t FMT_CLASS_FIRST_CHAR = 0x20;
constexpr uint32_t FMT_CLASS_LAST_CHAR = 0x7A;
constexpr size_t FMT_TABLE_SIZE = FMT_CLASS_LAST_CHAR - FMT_CLASS_FIRST_CHAR + 1;

constexpr FmtClass FmtClassOfAscii(char ch)
{
    switch (ch) {
        case '%':
            return FMT_CLASS_PERCENT;
        case '.':
            return FMT_CLASS_DOT;
        case '*':
            return FMT_CLASS_STAR;
        case '0':
            return FMT_CLASS_ZERO;
        case ' ': case '#': case '+': case '-':
            return FMT_CLASS_FLAG;
        case 'I': case 'L': case 'N': case 'Z': case 'h': case 'j':
        case 'l': case 'q': case 't': case 'w': case 'z':
            return FMT_CLASS_SIZE;
        case 'C': case 'E': case 'F': case 'G': case 'S': case 'X': case 'c': case 'd':
        case 'e': case 'f': case 'g': case 'i': case 'o': case 'p': case 's': case 'u': case 'x':
            return FMT_CLASS_TYPE;
        default:
            return (ch >= '1' && ch <= '9') ? FMT_CLASS_DIGIT : FMT_CLASS_OTHER;
    }
}

/* Next state by class (rows) and current state (columns). */
constexpr uint8_t FMT_NEXT_STATE[FMT_CLASS_COUNT][FMT_STATE_COUNT] = {
    /* other   */ {0, 8, 8, 8, 8, 8, 8, 0, 0},
    /* percent */ {1, 0, 8, 8, 8, 8, 8, 1, 0},
    /* dot     */ {0, 4, 4, 4, 8, 8, 8, 0, 0},
    /* star    */ {0, 3, 3, 8, 5, 8, 8, 0, 0},
    /* zero    */ {0, 2, 2, 3, 5, 5, 8, 0, 0},
    /* digit   */ {0, 3, 3, 3, 5, 5, 8, 0, 0},
    /* flag    */ {0, 2, 2, 2, 8, 8, 8, 0, 0},
    /* size    */ {0, 6, 6, 6, 6, 6, 6, 0, 0},
    /* type    */ {0, 7, 7, 7, 7, 7, 7, 0, 0},
};

/* Both tables in one byte array: the low four bits of the entry of a
 * character hold its class, the high four bits of the entry at
 * 9 * class + state hold the next state. */
constexpr std::array<uint8_t, FMT_TABLE_SIZE> FmtBuildTable()
{
    std::array<uint8_t, FMT_TABLE_SIZE> table{};
    for (size_t i = 0; i < FMT_TABLE_SIZE; ++i) {
        table[i] = FmtClassOfAscii(static_cast<char>(FMT_CLASS_FIRST_CHAR + i));
    }
    for (size_t cls = 0; cls < FMT_CLASS_COUNT; ++cls) {
        for (size_t state = 0; state < FMT_STATE_COUNT; ++state) {
            table[cls * FMT_STATE_COUNT + state] =
                static_cast<uint8_t>(table[cls * FMT_STATE_COUNT + state] | (FMT_NEXT_STATE[cls][state] << 4));
        }
    }
    return table;
}

inline constexpr std::array<uint8_t, FMT_TABLE_SIZE> FMT_TABLE = FmtBuildTable();

inline uint32_t FmtCodeOf(char ch)
{
    return static_cast<unsigned char>(ch);
}

inline uint32_t FmtCodeOf(wchar_t ch)
{
    return static_cast<uint32_t>(ch);
}

template <typename CharT>
inline FmtState FmtNextState(CharT ch, FmtState state)
{
    const uint32_t code = FmtCodeOf(ch);
    uint32_t cls = FMT_CLASS_OTHER;
    if (code >= FMT_CLASS_FIRST_CHAR && code <= FMT_CLASS_LAST_CHAR) {
        cls = FMT_TABLE[code - FMT_CLASS_FIRST_CHAR] & 0x0Fu;
    }
    return static_cast<FmtState>(FMT_TABLE[cls * FMT_STATE_COUNT + state] >> 4);
}

/* ---- The conversion record --------------------------------------------- */

enum FmtFlag : uint32_t {
    FMT_FLAG_LEFT = 0x01,
    FMT_FLAG_SIGN = 0x02,
    FMT_FLAG_SPACE = 0x04,
    FMT_FLAG_ALTERNATE = 0x08,
    FMT_FLAG_ZERO = 0x10
};

/* Character width chosen by the size modifiers for c, s, C and S. */
enum FmtCharWidth : uint8_t {
    FMT_CHAR_DEFAULT = 0,
    FMT_CHAR_NARROW = 1, /* h */
    FMT_CHAR_WIDE = 2    /* l or w */
};

struct FmtConvRecord {
    uint32_t flags;
    int64_t width;
    int64_t precision;   /* -1: none */
    bool is64;           /* l, ll, L, q, j, z, t, I64, I before an integer */
    uint8_t shortLevel;  /* 1: h, 2: hh */
    bool longDouble;     /* L, q */
    bool lGiven;         /* l seen (selects wide strings in the wide engine) */
    FmtCharWidth charWidth;
};

inline void FmtResetConvRecord(FmtConvRecord *rec)
{
    rec->flags = 0;
    rec->width = 0;
    rec->precision = -1;
    rec->is64 = false;
    rec->shortLevel = 0;
    rec->longDouble = false;
    rec->lGiven = false;
    rec->charWidth = FMT_CHAR_DEFAULT;
}

inline constexpr char FMT_DIGITS_UPPER[] = "0123456789ABCDEFX";
inline constexpr char FMT_DIGITS_LOWER[] = "0123456789abcdefx";

/* Fixed texts in both widths. */
template <typename CharT>
struct FmtTexts;

template <>
struct FmtTexts<char> {
    static constexpr const char *NULL_STRING = "(null)";
    static constexpr const char *NULL_POINTER = "(nil)";
};

template <>
struct FmtTexts<wchar_t> {
    static constexpr const wchar_t *NULL_STRING = L"(null)";
    static constexpr const wchar_t *NULL_POINTER = L"(nil)";
};

constexpr size_t FMT_NULL_STRING_LEN = 6;
constexpr size_t FMT_NULL_POINTER_LEN = 5;

/* ---- Padding ----------------------------------------------------------- */

/* What comes before the body: spaces unless left-justified or zero-padded,
 * then the prefix, then zeros when zero-padded and not left-justified. */
template <typename CharT>
inline bool FmtPutLeading(FmtStream<CharT> *stream, const FmtConvRecord &rec, int64_t pad, bool zeroPad,
                          const char *prefix, size_t prefixLen)
{
    const bool left = (rec.flags & FMT_FLAG_LEFT) != 0;
    if (!left && !zeroPad && !FmtPutRepeated(stream, static_cast<CharT>(' '), pad)) {
        return false;
    }
    for (size_t i = 0; i < prefixLen; ++i) {
        if (!FmtPutChar(stream, static_cast<CharT>(prefix[i]))) {
            return false;
        }
    }
    if (zeroPad && !left && !FmtPutRepeated(stream, static_cast<CharT>('0'), pad)) {
        return false;
    }
    return true;
}

/* What comes after the body: spaces when left-justified. */
template <typename CharT>
inline bool FmtPutTrailing(FmtStream<CharT> *stream, const FmtConvRecord &rec, int64_t pad)
{
    if ((rec.flags & FMT_FLAG_LEFT) != 0) {
        return FmtPutRepeated(stream, static_cast<CharT>(' '), pad);
    }
    return true;
}

inline int64_t FmtPadding(const FmtConvRecord &rec, size_t bodyLen, size_t prefixLen)
{
    const uint64_t used = static_cast<uint64_t>(bodyLen) + prefixLen;
    if (rec.width <= 0 || used >= static_cast<uint64_t>(rec.width)) {
        return 0;
    }
    return rec.width - static_cast<int64_t>(used);
}

/* Writes prefix and body with the padding of the record. */
template <typename CharT>
inline bool FmtPutPadded(FmtStream<CharT> *stream, const FmtConvRecord &rec, bool zeroPad, const char *prefix,
                         size_t prefixLen, const CharT *body, size_t bodyLen)
{
    const int64_t pad = FmtPadding(rec, bodyLen, prefixLen);
    return FmtPutLeading(stream, rec, pad, zeroPad, prefix, prefixLen) && FmtPutText(stream, body, bodyLen) &&
           FmtPutTrailing(stream, rec, pad);
}

/* ---- Integers and pointers --------------------------------------------- */

/* Digits are built backwards here: the precision cap plus the octal 0. */
constexpr size_t FMT_INT_AREA_SIZE = FMT_MAX_INT_PRECISION + 8;

template <typename CharT>
inline void FmtConvertInteger(FmtStream<CharT> *stream, const FmtConvRecord &rec, CharT conv, va_list *argList)
{
    uint64_t value = 0;
    bool negative = false;
    unsigned base = 10;
    const char *digits = FMT_DIGITS_LOWER;
    const bool isSigned = (conv == 'd' || conv == 'i');

    if (conv == 'p') {
        value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(va_arg(*argList, void *)));
        if (value == 0) {
            (void)FmtPutPadded(stream, rec, false, nullptr, 0, FmtTexts<CharT>::NULL_POINTER,
                               FMT_NULL_POINTER_LEN);
            return;
        }
        base = 16;
    } else if (isSigned) {
        int64_t signedValue = rec.is64 ? static_cast<int64_t>(va_arg(*argList, long long))
                                        : static_cast<int64_t>(va_arg(*argList, int));
        if (rec.shortLevel == 2) {
            signedValue = static_cast<signed char>(signedValue);
        } else if (rec.shortLevel == 1) {
            signedValue = static_cast<short>(signedValue);
        }
        negative = signedValue < 0;
        value = negative ? 0 - static_cast<uint64_t>(signedValue) : static_cast<uint64_t>(signedValue);
    } else {
        value = rec.is64 ? static_cast<uint64_t>(va_arg(*argList, unsigned long long))
                          : static_cast<uint64_t>(va_arg(*argList, unsigned int));
        if (rec.shortLevel == 2) {
            value = static_cast<unsigned char>(value);
        } else if (rec.shortLevel == 1) {
            value = static_cast<unsigned short>(value);
        }
        if (conv == 'o') {
            base = 8;
        } else if (conv == 'x' || conv == 'X') {
            base = 16;
            digits = (conv == 'X') ? FMT_DIGITS_UPPER : FMT_DIGITS_LOWER;
        }
    }

    int64_t precision = 0;
    if (conv != 'p') {
        precision = rec.precision < 0 ? 1 : rec.precision;
        if (precision > FMT_MAX_INT_PRECISION) {
            precision = FMT_MAX_INT_PRECISION;
        }
    }
    const bool zeroPad = (rec.flags & FMT_FLAG_ZERO) != 0 && (rec.precision < 0 || conv == 'p');

    CharT area[FMT_INT_AREA_SIZE];
    CharT *const end = area + FMT_INT_AREA_SIZE;
    CharT *p = end;
    if (value <= UINT32_MAX && base == 10) {
        /* 32-bit division is cheaper for the common case. */
        uint32_t v32 = static_cast<uint32_t>(value);
        while (v32 != 0) {
            *--p = static_cast<CharT>(digits[v32 % 10]);
            v32 /= 10;
        }
    } else {
        while (value != 0) {
            *--p = static_cast<CharT>(digits[value % base]);
            value /= base;
        }
    }
    const bool nonZero = (p != end);
    while (end - p < precision) {
        *--p = static_cast<CharT>('0');
    }
    if (conv == 'o' && (rec.flags & FMT_FLAG_ALTERNATE) != 0 && (p == end || *p != static_cast<CharT>('0'))) {
        *--p = static_cast<CharT>('0');
    }

    char prefix[2];
    size_t prefixLen = 0;
    if (isSigned) {
        if (negative) {
            prefix[prefixLen++] = '-';
        } else if ((rec.flags & FMT_FLAG_SIGN) != 0) {
            prefix[prefixLen++] = '+';
        } else if ((rec.flags & FMT_FLAG_SPACE) != 0) {
            prefix[prefixLen++] = ' ';
        }
    } else if (nonZero && (conv == 'p' || ((conv == 'x' || conv == 'X') && (rec.flags & FMT_FLAG_ALTERNATE) != 0))) {
        prefix[prefixLen++] = '0';
        prefix[prefixLen++] = digits[16];
    }
    (void)FmtPutPadded(stream, rec, zeroPad, prefix, prefixLen, p, static_cast<size_t>(end - p));
}

/* ---- Floating point ---------------------------------------------------- */

/* Text of one floating-point conversion made by the platform's formatter.
 * Short texts live in the area, longer ones in an allocated block. */
struct FmtFloatText {
    char area[FMT_FLOAT_AREA_SIZE];
    char *allocated;
    const char *text;
    size_t len;
};

/* Fetches the value and formats it with the record's flags, width and
 * precision. Returns false when the conversion writes nothing (size beyond
 * the limits, failed allocation, text longer than its computed size); the
 * argument is consumed either way. Release with FmtFreeFloatText. */
bool FmtFormatFloat(const FmtConvRecord &rec, char conv, va_list *argList, FmtFloatText *out);
void FmtFreeFloatText(FmtFloatText *out);

/* ---- Width-specific conversions (one set per engine) ------------------- */

/* c and C. Never fails the call. */
void FmtConvertCharacter(FmtStream<char> *stream, const FmtConvRecord &rec, char conv, va_list *argList);
void FmtConvertCharacter(FmtStream<wchar_t> *stream, const FmtConvRecord &rec, wchar_t conv, va_list *argList);
/* s and S. False fails the call: a character that does not convert. */
bool FmtConvertString(FmtStream<char> *stream, const FmtConvRecord &rec, char conv, va_list *argList);
bool FmtConvertString(FmtStream<wchar_t> *stream, const FmtConvRecord &rec, wchar_t conv, va_list *argList);
/* Writes a narrow floating-point text unchanged (widened for wide text). */
void FmtPutFloatText(FmtStream<char> *stream, const char *text, size_t len);
void FmtPutFloatText(FmtStream<wchar_t> *stream, const char *text, size_t len);

template <typename CharT>
inline void FmtConvertFloat(FmtStream<CharT> *stream, const FmtConvRecord &rec, CharT conv, va_list *argList)
{
    FmtFloatText out;
    if (FmtFormatFloat(rec, static_cast<char>(conv), argList, &out)) {
        FmtPutFloatText(stream, out.text, out.len);
    }
    FmtFreeFloatText(&out);
}

/* ---- The state machine ------------------------------------------------- */

template <typename CharT>
inline bool FmtIsIntegerLetter(CharT ch)
{
    return ch == 'd' || ch == 'i' || ch == 'o' || ch == 'u' || ch == 'x' || ch == 'X';
}

/* Applies one size modifier. Returns false when an I that starts no size
 * modifier was written as an ordinary character instead; *format is moved
 * past the digits of I64 and I32. */
template <typename CharT>
inline bool FmtApplySize(FmtStream<CharT> *stream, FmtConvRecord *rec, const CharT **format)
{
    const CharT *fmt = *format;
    switch (*fmt) {
        case 'h':
            rec->shortLevel = (rec->shortLevel != 0) ? 2 : 1;
            rec->charWidth = FMT_CHAR_NARROW;
            break;
        case 'l':
            rec->is64 = true;
            rec->lGiven = true;
            rec->charWidth = FMT_CHAR_WIDE;
            break;
        case 'w':
            rec->charWidth = FMT_CHAR_WIDE;
            break;
        case 'L':
        case 'q':
            rec->is64 = true;
            rec->longDouble = true;
            break;
        case 'j':
        case 'z':
        case 't':
            rec->is64 = true;
            break;
        case 'I':
            if (fmt[1] == '6' && fmt[2] == '4') {
                rec->is64 = true;
                *format = fmt + 2;
            } else if (fmt[1] == '3' && fmt[2] == '2') {
                rec->is64 = false;
                *format = fmt + 2;
            } else if (FmtIsIntegerLetter(fmt[1])) {
                rec->is64 = true;
            } else {
                (void)FmtPutChar(stream, static_cast<CharT>('I'));
                return false;
            }
            break;
        default: /* N, Z: accepted, no effect */
            break;
    }
    return true;
}

/* Digit of a width or precision; false when the value is already beyond the
 * limit. */
inline bool FmtAccumulate(int64_t *value, uint32_t digit)
{
    if (*value > FMT_MAX_WIDTH_DIGITS_VALUE) {
        return false;
    }
    *value = *value * 10 + digit;
    return true;
}

/* First % or the terminator. */
inline const char *FmtFindPercent(const char *text)
{
    return strchrnul(text, '%');
}

inline const wchar_t *FmtFindPercent(const wchar_t *text)
{
    return wcschrnul(text, L'%');
}

/* Runs the machine over format. Returns the number of characters written or
 * FMT_RESULT_FAILED; a stream left with a negative count means the output did
 * not fit. */
template <typename CharT>
int FmtRun(FmtStream<CharT> *stream, const CharT *format, va_list *argList)
{
    CharT *const begin = stream->cur;
    FmtConvRecord rec;
    FmtResetConvRecord(&rec);
    FmtState state = FMT_STATE_NORMAL;

    for (const CharT *fmt = format; *fmt != 0; ++fmt) {
        const CharT ch = *fmt;
        const FmtState previous = state;
        state = FmtNextState(ch, state);
        switch (state) {
            case FMT_STATE_NORMAL:
                if (ch == '%') {
                    (void)FmtPutChar(stream, ch);
                } else {
                    /* Everything up to the next % stays in the normal state. */
                    const CharT *runEnd = FmtFindPercent(fmt + 1);
                    (void)FmtPutText(stream, fmt, static_cast<size_t>(runEnd - fmt));
                    fmt = runEnd - 1;
                }
                break;
            case FMT_STATE_PERCENT:
                FmtResetConvRecord(&rec);
                break;
            case FMT_STATE_FLAG:
                switch (ch) {
                    case ' ':
                        rec.flags |= FMT_FLAG_SPACE;
                        break;
                    case '#':
                        rec.flags |= FMT_FLAG_ALTERNATE;
                        break;
                    case '+':
                        rec.flags |= FMT_FLAG_SIGN;
                        break;
                    case '-':
                        rec.flags |= FMT_FLAG_LEFT;
                        break;
                    default: /* '0' */
                        rec.flags |= FMT_FLAG_ZERO;
                        break;
                }
                break;
            case FMT_STATE_WIDTH:
                if (ch == '*') {
                    const int width = va_arg(*argList, int);
                    if (width < 0) {
                        rec.flags |= FMT_FLAG_LEFT;
                        rec.width = -static_cast<int64_t>(width);
                    } else {
                        rec.width = width;
                    }
                } else {
                    if (previous != FMT_STATE_WIDTH) {
                        rec.width = 0;
                    }
                    if (!FmtAccumulate(&rec.width, static_cast<uint32_t>(ch - '0'))) {
                        return FMT_RESULT_FAILED;
                    }
                }
                break;
            case FMT_STATE_DOT:
                rec.precision = 0;
                break;
            case FMT_STATE_PRECISION:
                if (ch == '*') {
                    const int precision = va_arg(*argList, int);
                    rec.precision = precision < 0 ? -1 : precision;
                } else {
                    /* Digits after a negative * precision (none) start anew. */
                    if (previous != FMT_STATE_PRECISION || rec.precision < 0) {
                        rec.precision = 0;
                    }
                    if (!FmtAccumulate(&rec.precision, static_cast<uint32_t>(ch - '0'))) {
                        return FMT_RESULT_FAILED;
                    }
                }
                break;
            case FMT_STATE_SIZE:
                if (!FmtApplySize(stream, &rec, &fmt)) {
                    state = FMT_STATE_NORMAL;
                }
                break;
            case FMT_STATE_TYPE:
                switch (ch) {
                    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'p':
                        FmtConvertInteger(stream, rec, ch, argList);
                        break;
                    case 'c': case 'C':
                        FmtConvertCharacter(stream, rec, ch, argList);
                        break;
                    case 's': case 'S':
                        if (!FmtConvertString(stream, rec, ch, argList)) {
                            return FMT_RESULT_FAILED;
                        }
                        break;
                    default: /* e, E, f, F, g, G */
                        FmtConvertFloat(stream, rec, ch, argList);
                        break;
                }
                break;
            default: /* FMT_STATE_INVALID */
                return FMT_RESULT_FAILED;
        }
        if (stream->count < 0) {
            return FMT_RESULT_FAILED;
        }
    }
    if (state != FMT_STATE_NORMAL && state != FMT_STATE_TYPE) {
        return FMT_RESULT_FAILED;
    }
    return static_cast<int>(stream->cur - begin);
}

/* The engine over a copy of the caller's argument list. */
template <typename CharT>
int FmtEngine(FmtStream<CharT> *stream, const CharT *format, va_list argList)
{
    va_list args;
    va_copy(args, argList);
    const int ret = FmtRun(stream, format, &args);
    va_end(args);
    return ret;
}

}  // namespace fmtout

#endif
