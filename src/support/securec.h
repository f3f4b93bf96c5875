/* The whole bounds-checked family for use inside the library: the exported
 * memory functions plus the internal string, formatted-output and
 * formatted-input functions. */
#ifndef DODADA_SUPPORT_SECUREC_H
#define DODADA_SUPPORT_SECUREC_H

#include <stdarg.h>
#include <stddef.h>
#include <wchar.h>

#include "dodada/securec.h"

DODADA_EXTERN_C_BEGIN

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
