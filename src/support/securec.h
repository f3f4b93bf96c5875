/* The whole bounds-checked family for use inside the library (none of it is
 * exported): the memory, string, formatted-output and formatted-input
 * functions. Every function takes the capacity of the destination next to
 * the destination. */
#ifndef DODADA_SUPPORT_SECUREC_H
#define DODADA_SUPPORT_SECUREC_H

#include <stdarg.h>
#include <stddef.h>
#include <wchar.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Result codes; the 128 bit means the destination was reset. */
typedef enum {
    KAVO_SECUREC_EOK = 0,
    KAVO_SECUREC_EINVAL = 22,                  /* destination pointer is null */
    KAVO_SECUREC_ERANGE = 34,                  /* capacity 0 or above the limit */
    KAVO_SECUREC_EINVAL_AND_RESET = 22 + 128,  /* source null or destination unterminated */
    KAVO_SECUREC_ERANGE_AND_RESET = 34 + 128,  /* count too large or result does not fit */
    KAVO_SECUREC_EOVERLAP_AND_RESET = 54 + 128 /* source and destination overlap */
} KAVO_SECUREC_ERR;

/* Largest capacity and count any bounded function accepts. */
#define KAVO_SECUREC_MAX_LEN ((size_t)0x7FFFFFFF)
/* Largest capacity in wide characters of the wide formatted output. */
#define KAVO_SECUREC_MAX_WIDE_LEN ((size_t)0x1FFFFFFF)

int memcpy_s(void *dest, size_t destMax, const void *src, size_t count);
int memmove_s(void *dest, size_t destMax, const void *src, size_t count);
int memset_s(void *dest, size_t destMax, int c, size_t count);

int memcpy_sOptAsm(void *dest, size_t destMax, const void *src, size_t count);
int memcpy_sOptTc(void *dest, size_t destMax, const void *src, size_t count);
int memset_sOptAsm(void *dest, size_t destMax, int c, size_t count);
int memset_sOptTc(void *dest, size_t destMax, int c, size_t count);

/* Strings (bounded_string.cpp) */
int strcpy_s(char *dest, size_t destMax, const char *src);
int strncpy_s(char *dest, size_t destMax, const char *src, size_t count);
int strcat_s(char *dest, size_t destMax, const char *src);
int strncat_s(char *dest, size_t destMax, const char *src, size_t count);
char *strtok_s(char *token, const char *delimiters, char **context);

/* Formatted output (format_output.cpp); -1 for every failure. */
int sprintf_s(char *dest, size_t destMax, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
int vsprintf_s(char *dest, size_t destMax, const char *format, va_list argList)
    __attribute__((format(printf, 3, 0)));
int snprintf_s(char *dest, size_t destMax, size_t count, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
int vsnprintf_s(char *dest, size_t destMax, size_t count, const char *format, va_list argList)
    __attribute__((format(printf, 4, 0)));
int vswprintf_s(wchar_t *dest, size_t destMax, const wchar_t *format, va_list argList);

/* Formatted input (format_input.cpp); c, s and [ conversions take a size
 * argument (unsigned int) after the destination pointer. */
int sscanf_s(const char *buffer, const char *format, ...);
int vsscanf_s(const char *buffer, const char *format, va_list argList);

DODADA_EXTERN_C_END

#endif
