/* String functions, UTF-8 codecs and locale conversions of the OS
 * adaptation layer. Allocated results are released with KAVO_FREE (or
 * free()). */
#ifndef DODADA_SUPPORT_KAVO_STRING_H
#define DODADA_SUPPORT_KAVO_STRING_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Strings. Functions without a stated null rule need valid texts. */
size_t KAVO_StrLen(const char *text); /* 0 for null */
int32_t KAVO_StrCmp(const char *a, const char *b);
int32_t KAVO_StrNCmp(const char *a, const char *b, size_t count);
int32_t KAVO_StrCaseCmp(const char *a, const char *b);
int32_t KAVO_StrNCaseCmp(const char *a, const char *b, size_t count);
/* First occurrence; null when text is null or the pattern is empty. */
char *KAVO_StrStr(const char *text, const char *pattern);
char *KAVO_StrChr(const char *text, int32_t ch);
char *KAVO_StrRChr(const char *text, int32_t ch);
char *KAVO_StrDup(const char *text);
long KAVO_StrToL(const char *text, char **end, int32_t base);
unsigned long KAVO_StrToUL(const char *text, char **end, int32_t base);
/* Base from the prefix (decimal, 0x hex, 0 octal); stores the value and
 * returns 0, or returns 1 (error number reset to 0) on a range error or when
 * no digits were read. */
int32_t KAVO_StrToInt(const char *text, int32_t *value);
int32_t KAVO_Atoi(const char *text);
float KAVO_Atof(const char *text);
int32_t KAVO_ToLower(int32_t ch);
int32_t KAVO_ToUpper(int32_t ch);
/* "%d" of value (formatted as signed, at most 10 characters); the buffer,
 * or null when size is 10 or less. */
char *KAVO_IntToStr(uint32_t value, char *buffer, uint32_t size);
/* "%f" of value (at most 10 characters); the buffer, or null when size is
 * 10 or less. */
char *KAVO_FloatToStr(char *buffer, uint32_t size, float value);
/* "%o" for base 8, "%x" for 16, "%u" otherwise, in at most 12 bytes; number
 * of characters, or -1 when size is 0, formatting fails or it does not fit. */
int32_t KAVO_UIntToStrBase(char *buffer, uint32_t size, uint32_t value, uint32_t base);

/* UTF-8 by lead byte (following bytes not validated). */
/* Decodes the sequence at text's start; its length, 0 for null arguments. */
int32_t KAVO_Utf8DecodeChar(const char *text, uint32_t *codePoint);
/* Writes 1 to 6 bytes; the position after them, null for a null output. */
char *KAVO_Utf8EncodeChar(uint32_t codePoint, char *out);
/* Display width: 1 per 1- or 2-byte character, 2 per 3- or 4-byte one. */
uint32_t KAVO_Utf8Width(const char *text);
/* Zero-terminated code points; null for null input, zero width or no memory. */
uint32_t *KAVO_Utf8ToCodePoints(const char *text);
/* UTF-8 bytes needed for the code points (terminator not counted). */
uint32_t KAVO_CodePointsUtf8Len(const uint32_t *codePoints);
/* null for null input, an empty text or no memory. */
char *KAVO_CodePointsToUtf8(const uint32_t *codePoints);

/* UTF-8 through the checked table (overlong and malformed forms refused). */
/* Decodes one sequence of at most limit bytes; its length or -1. */
int32_t KAVO_Utf8ToWc(wchar_t *out, const char *text, uint32_t limit);
/* Encodes one code point in at most limit bytes; its length, -1 when it
 * does not fit, 0 for a null output. */
int32_t KAVO_WcToUtf8(char *out, wchar_t codePoint, uint32_t limit);
/* Bytes that do not decode are skipped; null for null input or no memory. */
wchar_t *KAVO_Utf8ToWcs(const char *text);
/* Code points that do not encode are skipped; null for null input or no
 * memory. */
char *KAVO_WcsToUtf8(const wchar_t *text);
/* Non-zero bytes of each decoded code point, least significant first. */
char *KAVO_Utf8ToNarrow(const char *text);

/* Locale conversions; they set the process's character-type locale from the
 * environment as a side effect. Null for null input, an unconvertible text or
 * no memory. */
char *KAVO_WcsToMbs(const wchar_t *text);
wchar_t *KAVO_MbsToWcs(const char *text);
char *KAVO_MbsToUtf8(const char *text);
char *KAVO_Utf8ToMbs(const char *text);

/* Cuts text at a character boundary so that it and its terminator fit in
 * limit bytes: 1 when cut (or for a null text or zero limit), 0 when it
 * already fits. */
int32_t KAVO_Utf8Truncate(char *text, uint32_t limit);

DODADA_EXTERN_C_END

#endif
