/* Symbol export control for libDODADAdirev.so.
 * The library is built with hidden visibility; only declarations marked
 * DODADA_API are part of its exported interface. */
#ifndef DODADA_EXPORT_H
#define DODADA_EXPORT_H

#if defined(__GNUC__)
#define DODADA_API __attribute__((visibility("default")))
#else
#define DODADA_API
#endif

#ifdef __cplusplus
#define DODADA_EXTERN_C_BEGIN extern "C" {
#define DODADA_EXTERN_C_END }
#else
#define DODADA_EXTERN_C_BEGIN
#define DODADA_EXTERN_C_END
#endif

#endif
